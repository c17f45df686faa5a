// Prints what a listener would check first about an audio file: its shape, its peak, and where
// the first sound starts. Used by the host tests to judge renders made by other programs.
#include <juce_audio_formats/juce_audio_formats.h>

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: vokra_audio_probe <audio file>\n";
        return 2;
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (juce::File (argv[1])));
    if (reader == nullptr)
    {
        std::cerr << "cannot read " << argv[1] << "\n";
        return 1;
    }

    const auto length = static_cast<int> (reader->lengthInSamples);
    const auto channels = static_cast<int> (reader->numChannels);
    juce::AudioBuffer<float> audio (channels, length);
    reader->read (&audio, 0, length, 0, true, true);

    constexpr float kOnsetThreshold = 1.0e-4f; // -80 dB
    float peak = 0.0f;
    int onset = -1;
    for (int i = 0; i < length; ++i)
        for (int channel = 0; channel < channels; ++channel)
        {
            const float magnitude = std::abs (audio.getSample (channel, i));
            peak = std::max (peak, magnitude);
            if (onset < 0 && magnitude > kOnsetThreshold)
                onset = i;
        }

    std::cout << "channels=" << channels << " rate=" << reader->sampleRate << " length=" << length
              << " peak=" << peak << " onset=" << onset << "\n";
    return 0;
}
