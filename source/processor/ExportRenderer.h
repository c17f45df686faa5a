#pragma once

#include "engine/OfflineComposite.h"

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

// A copy of the range; a buffer flagged as clear copies as silence. At least one channel.
juce::AudioBuffer<float> copyRange (const juce::AudioBuffer<float>& source, ExportRange range);
// Each channel through a fresh Lagrange interpolator; unchanged when the rates are within 1 Hz.
juce::AudioBuffer<float> convertSampleRate (const juce::AudioBuffer<float>& source,
                                            double sourceRate, double targetRate);

// The file an export writes: with round-robin numbering, the first free "_RRnnn" of this second.
juce::File exportFile (const juce::File& folder, const juce::String& tag, const juce::String& stamp,
                       int format, bool roundRobin);

// Writes the buffer as a new file, replacing any file of that name (never appending to it).
// format: 0 WAV, 1 AIFF, 2 FLAC; bitDepth: 0 24-bit, 1 32-bit float (WAV only; the others
// fall back to 24-bit).
bool writeAudioFile (const juce::File& file, const juce::AudioBuffer<float>& buffer,
                     double sampleRate, int format, int bitDepth);

// Turns the current sound into audio: renders it offline and normalises it for the waveform,
// the live output level and the preview, writes the kept part as an export file, and writes the
// temporary file that is dragged into the host. Message thread only; the editor and the
// command-line tool each own one.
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

    // The file an export wrote, or why it wrote none.
    struct Outcome
    {
        juce::File file;
        juce::String error;
        bool succeeded() const { return error.isEmpty(); }
    };

    explicit ExportRenderer (VokraProcessor& owner);

    // Renders three seconds, normalises them to -3 dB and hands the gain and the render to the
    // processor's live output and preview.
    void renderOfflineToWaveform();
    // Renders again and writes the kept part into the export folder in the chosen format.
    Outcome doExport();
    // Writes the kept part of the waveform as a 24-bit WAV into the temporary "VOKRA" folder.
    Outcome writeDragOutFile() const;

    // The label of the current sample type, upper-cased.
    juce::String currentTagText() const;
    double renderRate() const;

    juce::AudioBuffer<float> renderBuffer;
    Waveform waveform;
    bool rrExport = false;

private:
    CompositeSetup makeSetup() const;
    juce::File resolveExportFolder();

    VokraProcessor& processor;
    OfflineComposite composite;
    bool exporting = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExportRenderer)
};

} // namespace cv::vokra
