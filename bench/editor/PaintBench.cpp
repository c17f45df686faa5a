// How much of a 60 Hz frame one full repaint of the editor takes, at its design size.
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double kFrameSeconds = 1.0 / 60.0;

// fromScratch: every component repaints (a new accent colour, a resize); otherwise only what a
// repaint of the whole window costs once nothing has changed.
void paintWholeEditor (benchmark::State& state, bool fromScratch)
{
    cv::vokra::VokraProcessor processor;
    auto editor = std::make_unique<cv::vokra::VokraEditor> (processor);
    editor->setSize (1400, 1036);
    juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
    auto* canvas = editor->findChildWithID ("canvas");

    for (auto _ : state)
    {
        if (fromScratch && canvas != nullptr)
            canvas->repaint();
        juce::Graphics g (image);
        editor->paintEntireComponent (g, true);
    }

    // Frames of 16.7 ms per second of painting: the share of a frame one paint takes is its
    // inverse.
    state.counters["frame_share"] =
        benchmark::Counter (static_cast<double> (state.iterations()) * kFrameSeconds,
                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    processor.editorBeingDeleted (editor.get());
}

void PaintWholeEditorFromScratch (benchmark::State& state)
{
    paintWholeEditor (state, true);
}
void PaintWholeEditorUnchanged (benchmark::State& state)
{
    paintWholeEditor (state, false);
}
} // namespace

BENCHMARK (PaintWholeEditorFromScratch)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (PaintWholeEditorUnchanged)->Unit (benchmark::kMillisecond)->UseRealTime();
