#pragma once

#include "engine/OfflineComposite.h"
#include "files/VokraSettings.h"
#include "processor/TakeLevel.h"
#include "processor/TakeRecipe.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace cv::vokra
{

class VokraProcessor;

// The part of a render that an export keeps: from the first audible sample, a fraction of the rest.
struct ExportRange
{
    int start = 0;
    int length = 1;
};

ExportRange exportRange (int numSamples, int startSample, float crop);

// The sample-type label reduced to "A-Z0-9" for file names; "HIT" when there is no label.
juce::String tagWord (const juce::String& tagText);
juce::String exportTimeStamp (juce::Time time);
juce::String extensionForFormat (int format);
double targetRateForIndex (int rateIndex);

// Gain that brings the peak to -3 dB, within 0.01 ... 4; 1 for silence.
float normalisationGain (const juce::AudioBuffer<float>& buffer);
// Index of the first sample louder than -60 dB, searched in the first 90 % only.
int findStartSample (const juce::AudioBuffer<float>& buffer);

// The end of a take cut inside its sound: the last few milliseconds fade out on a raised cosine to
// exactly zero, so the file ends in silence instead of a step that clicks. A take whose last
// milliseconds are already below -60 dB is left exactly as it is.
inline constexpr double kEndFadeSeconds = 0.005;
void fadeOutCutEnd (juce::AudioBuffer<float>& buffer, double sampleRate);

// A copy of the range; a buffer flagged as clear copies as silence. At least one channel.
juce::AudioBuffer<float> copyRange (const juce::AudioBuffer<float>& source, ExportRange range);
// Each channel through a fresh Lagrange interpolator; unchanged when the rates are within 1 Hz.
juce::AudioBuffer<float> convertSampleRate (const juce::AudioBuffer<float>& source,
                                            double sourceRate, double targetRate);

// The file an export writes, never one that exists: "TAG_STAMP", then "_2", "_3"... within the
// same second; with round-robin numbering, the first free "_RRnnn" of this second.
juce::File exportFile (const juce::File& folder, const juce::String& tag, const juce::String& stamp,
                       int format, bool roundRobin);
// The number-th take of a batch, "TAG_STAMP_RRnnn", whether or not it exists.
juce::File batchFile (const juce::File& folder, const juce::String& tag, const juce::String& stamp,
                      int format, int number);

// Writes the buffer as the file, or leaves everything as it was. The bytes go to a hidden
// temporary file beside it, which is flushed and checked and only then renamed to the final
// name, so a full disk or a file-size limit never leaves a short file behind or damages the
// file it was to replace. Without replaceExisting an existing file of that name is refused.
// format: 0 WAV, 1 AIFF, 2 FLAC; bitDepth: 0 24-bit, 1 32-bit float (WAV only; the others
// fall back to 24-bit). The recipe, when given, goes into the file's metadata.
bool writeAudioFile (const juce::File& file, const juce::AudioBuffer<float>& buffer,
                     double sampleRate, int format, int bitDepth, bool replaceExisting = true,
                     const TakeRecipe* recipe = nullptr);
// The file's bytes as writeAudioFile writes them; false when the writer refused.
bool encodeAudioFile (juce::MemoryBlock& bytes, const juce::AudioBuffer<float>& buffer,
                      double sampleRate, int format, int bitDepth, const TakeRecipe* recipe);

// The folder a dragged-out file is written to: private to the user (mode 0700) under the user's
// runtime or cache folder, where no other local user can put a link in its place. Creates it;
// gives File() when it is a link, belongs to someone else or cannot be made.
juce::File dragOutFolder();

// Turns the current sound into audio: renders it offline and normalises it for the waveform,
// the live output level and the preview, and writes the kept part as an export file. Message
// thread only; the editor and the command-line tool each own one.
class ExportRenderer
{
public:
    static constexpr double kRenderSeconds = 3.0;
    static constexpr double kFallbackRate = 48000.0;
    static constexpr float kDefaultCrop = 0.13f;

    // What the waveform shows and the exports take their range from.
    struct Waveform
    {
        juce::AudioBuffer<float> buffer;
        double sampleRate = kFallbackRate;
        int startSample = 0;
        float crop = kDefaultCrop;
    };

    // The file an export wrote, or why it wrote none; the peak and length of what it wrote.
    struct Outcome
    {
        juce::File file;
        juce::String error;
        float peak = 0.0f;
        int length = 0;                 // frames at the file's rate
        std::optional<TakeLevel> level; // measured when levelling or asked to
        bool succeeded() const { return error.isEmpty(); }
        static Outcome failure (const juce::File& file, const juce::String& why)
        {
            Outcome outcome;
            outcome.file = file;
            outcome.error = why;
            return outcome;
        }
    };

    explicit ExportRenderer (VokraProcessor& owner);

    // Renders three seconds, normalises them to -3 dB and hands the gain and the render to the
    // processor's live output and preview.
    void renderOfflineToWaveform();
    // Renders again and writes the kept part into the export folder in the chosen format.
    Outcome doExport();
    // Writes the kept part of the last render as the file, in the given format and rate, resampled
    // from the rate that render used. The folder in choice is not consulted.
    Outcome writeRender (const juce::File& file, const VokraSettings::ExportChoice& choice,
                         bool replaceExisting) const;

    // What the next export is made from, as its file will carry it.
    TakeRecipe recipe() const;
    // Who made the take and from which seed, for the recipe; the plug-in's name and no seed
    // unless told otherwise.
    void setSoftware (const juce::String& name) { software = name; }
    void setSeed (std::optional<juce::int64> takeSeed) { seed = takeSeed; }
    // The level exports are brought to after the render, before the cut end's fade; and whether
    // an export measures its level even when it levels nothing.
    void setLevelTarget (const LevelTarget& target) { levelTarget = target; }
    void setMeasureLevel (bool on) noexcept { measureLevel = on; }

    // The label of the current sample type, upper-cased.
    juce::String currentTagText() const;
    double renderRate() const;

    // The last render as it came out of the chain, before normalising.
    const juce::AudioBuffer<float>& lastRender() const noexcept { return renderBuffer; }
    // What the waveform shows: the normalised render, where the hit starts and the kept part.
    const Waveform& waveform() const noexcept { return shown; }
    // The part of the hit the exports keep, 0.05 ... 1.
    void setCrop (float crop) noexcept { shown.crop = crop; }
    // With round-robin numbering, exports are named "_RRnnn" instead of "_2", "_3"...
    void setRoundRobinExport (bool on) noexcept { rrExport = on; }

private:
    juce::AudioBuffer<float> renderBuffer;
    Waveform shown;
    bool rrExport = false;
    juce::String software;
    std::optional<juce::int64> seed;
    LevelTarget levelTarget;
    bool measureLevel = false;

    CompositeSetup makeSetup() const;
    juce::File resolveExportFolder();

    VokraProcessor& processor;
    OfflineComposite composite;
    bool exporting = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExportRenderer)
};

} // namespace cv::vokra
