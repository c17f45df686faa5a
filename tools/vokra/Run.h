#pragma once

#include "vokra/Options.h"

// One run of "vokra render" (and each entry of "vokra pack"): its batches, one per type, their
// takes rendered here or by worker processes, published in order under their names, and the
// count of what was written, failed and skipped. Main thread only.
namespace cv::vokra::cli
{

struct Totals
{
    int written = 0, failed = 0, skipped = 0;
};

// Renders the run the arguments describe (what follows "render"); options is what they parse
// to. Adds to totals; false when the run stopped at a failure with --fail-fast.
bool runTakes (const RenderOptions& options, const juce::StringArray& arguments, Totals& totals);

// The last line of a run: what it wrote, what failed, what it skipped and how long it took.
void printSummary (const Totals& totals, double seconds, bool json);

} // namespace cv::vokra::cli
