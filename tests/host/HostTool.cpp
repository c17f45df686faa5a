// Helper for the host tests, which judge what other programs made of the plug-in:
//   probe <audio file>            shape, peak and the onsets of separate hits
//   compare <audio a> <audio b>   the largest difference between two renders
//   fixtures <folder>             four slot folders of drum samples and a state that uses them
//   parameters                    every parameter as "id|name|lower|upper|default|kind", the way
//                                 LV2 hosts should see it
//   lv2-encode <state file>       a saved state in the text form the LV2 wrapper stores
//   lv2-decode <text> <state file> that text back into the saved state
#include "processor/PluginProcessor.h"

#include <iostream>

namespace
{
constexpr float kOnsetThreshold = 1.0e-3f; // -60 dB, above any dither of a 16-bit export
constexpr int kMinGapBetweenHits = 4800;   // 0.1 s of quiet separates two hits at 48 kHz

// Returns null when no registered format can open the file, and in that case sampleRate is left
// untouched. Otherwise every channel is read over its whole length, with the length cast to int.
std::unique_ptr<juce::AudioBuffer<float>> readAudio (const juce::String& path, double& sampleRate)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (juce::File (path)));
    if (reader == nullptr)
        return nullptr;
    auto audio = std::make_unique<juce::AudioBuffer<float>> (
        static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    reader->read (audio.get(), 0, audio->getNumSamples(), 0, true, true);
    sampleRate = reader->sampleRate;
    return audio;
}

// The loudest channel decides the level of a frame, so a hit on either side of a stereo file
// counts.
float frameLevel (const juce::AudioBuffer<float>& audio, int i)
{
    float level = 0.0f;
    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        level = std::max (level, std::abs (audio.getSample (channel, i)));
    return level;
}

int probe (const juce::String& path)
{
    double rate = 0.0;
    const auto audio = readAudio (path, rate);
    if (audio == nullptr)
        return 1;

    float peak = 0.0f;
    juce::StringArray onsets;
    // quiet starts at the gap so that a sound in the very first frame counts as an onset.
    int quiet = kMinGapBetweenHits;
    for (int i = 0; i < audio->getNumSamples(); ++i)
    {
        const float level = frameLevel (*audio, i);
        peak = std::max (peak, level);
        // A new onset needs at least kMinGapBetweenHits quiet frames before it. Example: loud up
        // to frame 3000, then quiet; a loud frame 7000 follows 3999 quiet frames and is not an
        // onset, while one at 7801 would be.
        if (level > kOnsetThreshold && quiet >= kMinGapBetweenHits)
            onsets.add (juce::String (i));
        quiet = level > kOnsetThreshold ? 0 : quiet + 1;
    }

    std::cout << "channels=" << audio->getNumChannels() << " rate=" << rate
              << " length=" << audio->getNumSamples() << " peak=" << peak << " onsets="
              << (onsets.isEmpty() ? juce::String ("none") : onsets.joinIntoString (",")) << "\n";
    return 0;
}

int compare (const juce::String& first, const juce::String& second)
{
    double rateA = 0.0, rateB = 0.0;
    const auto a = readAudio (first, rateA);
    const auto b = readAudio (second, rateB);
    // Unreadable files or differing channel or sample counts give exit code 1 with nothing
    // printed.
    if (a == nullptr || b == nullptr || a->getNumChannels() != b->getNumChannels() ||
        a->getNumSamples() != b->getNumSamples())
        return 1;
    // The result is the largest absolute sample difference over all channels; 0 means the renders
    // match sample for sample.
    float difference = 0.0f;
    for (int channel = 0; channel < a->getNumChannels(); ++channel)
        for (int i = 0; i < a->getNumSamples(); ++i)
            difference = std::max (
                difference, std::abs (a->getSample (channel, i) - b->getSample (channel, i)));
    std::cout << "difference=" << difference << "\n";
    return 0;
}

// Writes a 0.4 s stereo 24-bit WAV at 44.1 kHz (17640 frames): a decaying sine mixed with noise by
// the noise share. The mix stays within [-1, 1], so the peak is at most 0.8.
bool writeHit (const juce::File& file, double frequency, float noise, double decaySeconds)
{
    constexpr double rate = 44100.0;
    const int frames = static_cast<int> (rate * 0.4);
    juce::AudioBuffer<float> audio (2, frames);
    // The random generator is seeded from the frequency, so each layer's noise, and its file, is
    // the same on every run.
    juce::Random random (static_cast<juce::int64> (frequency));
    for (int i = 0; i < frames; ++i)
    {
        const double t = i / rate;
        const auto tone = std::sin (juce::MathConstants<double>::twoPi * frequency * t);
        const auto value =
            static_cast<float> (0.8 * std::exp (-t / decaySeconds) *
                                ((1.0f - noise) * tone + noise * (random.nextFloat() * 2.0 - 1.0)));
        audio.setSample (0, i, value);
        audio.setSample (1, i, value);
    }
    file.getParentDirectory().createDirectory();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (file.createOutputStream().release(), rate, 2, 24, {}, 0));
    return writer != nullptr && writer->writeFromAudioSampleBuffer (audio, 0, frames);
}

// Writes the four hits into their own subfolders and points slot i at layers[i]'s folder and file.
// It then saves the processor state as state.bin in the same folder. Exit code 1 means a hit or
// the state could not be written.
int fixtures (const juce::String& path)
{
    const juce::File folder (path);
    struct Layer
    {
        const char* name;
        double frequency;
        float noise;
        double decay;
    };
    const Layer layers[] { { "low/Kick_Deep.wav", 55.0, 0.0f, 0.12 },
                           { "mid/Kick_Punch.wav", 180.0, 0.2f, 0.05 },
                           { "high/Kick_Click.wav", 2500.0, 0.7f, 0.01 },
                           { "top/Perc_Tick.wav", 900.0, 0.5f, 0.03 } };

    // The framework is initialised before the processor is built, and the processor is destroyed
    // first.
    juce::ScopedJuceInitialiser_GUI juce;
    cv::vokra::VokraProcessor processor;
    for (int slot = 0; slot < 4; ++slot)
    {
        const auto file = folder.getChildFile (layers[slot].name);
        if (! writeHit (file, layers[slot].frequency, layers[slot].noise, layers[slot].decay))
            return 1;
        processor.library().setSlotFolder (slot, file.getParentDirectory().getFullPathName());
        processor.library().setSlotFile (slot, file.getFullPathName());
    }

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return folder.getChildFile ("state.bin").replaceWithData (state.getData(), state.getSize()) ? 0
                                                                                                : 1;
}
juce::String formatNumber (float value)
{
    char text[32];
    // %g prints the shortest form up to six significant digits, for example 0.5 or 20000, with no
    // trailing zeros.
    std::snprintf (text, sizeof (text), "%g", static_cast<double> (value));
    return text;
}

int parameters()
{
    juce::ScopedJuceInitialiser_GUI juce;
    cv::vokra::VokraProcessor processor;
    for (auto* parameter : processor.getParameters())
    {
        // A parameter that is not ranged ends the listing with exit code 1, after the lines
        // already printed.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            return 1;
        const auto& range = ranged->getNormalisableRange();
        // Boolean is checked before discrete, so a switch is reported as a switch even if it also
        // counts as discrete.
        const char* kind = ranged->isBoolean()    ? "switch"
                           : ranged->isDiscrete() ? "integer"
                                                  : "continuous";
        std::cout << ranged->getParameterID() << "|" << ranged->getName (1024) << "|"
                  << formatNumber (range.start) << "|" << formatNumber (range.end) << "|"
                  << formatNumber (ranged->convertFrom0to1 (ranged->getDefaultValue())) << "|"
                  << kind << "\n";
    }
    return 0;
}

int lv2Encode (const juce::String& path)
{
    juce::MemoryBlock state;
    if (! juce::File (path).loadFileAsData (state))
        return 1;
    // Uses MemoryBlock's own text encoding, which fromBase64Encoding in lv2Decode reads back.
    std::cout << state.toBase64Encoding() << "\n";
    return 0;
}

int lv2Decode (const juce::String& text, const juce::String& path)
{
    juce::MemoryBlock state;
    // Trimming first lets text carrying a trailing newline, as it comes from a shell, decode.
    if (! state.fromBase64Encoding (text.trim()))
        return 1;
    return juce::File (path).replaceWithData (state.getData(), state.getSize()) ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    // Each command must have exactly its own number of arguments. Any other call prints the usage
    // and returns 2, and a command that fails returns 1.
    const juce::String command = argc > 1 ? argv[1] : "";
    if (command == "probe" && argc == 3)
        return probe (argv[2]);
    if (command == "compare" && argc == 4)
        return compare (argv[2], argv[3]);
    if (command == "fixtures" && argc == 3)
        return fixtures (argv[2]);
    if (command == "parameters" && argc == 2)
        return parameters();
    if (command == "lv2-encode" && argc == 3)
        return lv2Encode (argv[2]);
    if (command == "lv2-decode" && argc == 4)
        return lv2Decode (argv[2], argv[3]);

    std::cerr << "usage: vokra_host_tool probe <audio> | compare <audio> <audio> | fixtures "
                 "<folder> | parameters"
                 " | lv2-encode <state file> | lv2-decode <text> <state file>\n";
    return 2;
}
