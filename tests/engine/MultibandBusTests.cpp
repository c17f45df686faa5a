/*
 * Tests MultibandBus: how slope choices map to stage counts, each band's frequency response,
 * order-independent crossovers, OTHER passing audio unchanged, bit-exact agreement with a cascade
 * of JUCE state-variable filters, and that processing all slots together matches processing each
 * slot alone. The helpers build seeded stereo test signals. runBus feeds a signal through slot 0
 * in kBlock chunks. preparedBus must run before any processing, and gainDb turns one band's
 * response to a sine into decibels.
 */
#include "engine/MultibandBus.h"
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

namespace cv::vokra
{
namespace
{
using namespace vokra_test;

// Used both as the maximum block size given to prepare and as the chunk length runBus uses.
constexpr int kBlock = 128;
// Crossover frequencies in Hz, so the MID band spans three octaves, from 500 to 4000.
constexpr float kLow = 500.0f, kHigh = 4000.0f;
constexpr XoverSlope kSlopes[] { XoverSlope::dB12, XoverSlope::dB24, XoverSlope::dB48 };
// OTHER is left out here because it is tested as a pass-through.
constexpr Band kFilteredBands[] { Band::LOW, Band::MID, Band::HIGH };

// Both channels carry the same 0.5-amplitude sine. Phase comes from the sample index, so every
// call starts at zero phase.
juce::AudioBuffer<float> stereoSine (double hz, int numSamples)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i,
                              0.5f * static_cast<float> (std::sin (
                                         juce::MathConstants<double>::twoPi * hz * i / kRate)));
    return buffer;
}

// Uniform noise in [-1, 1). Channels draw successive values from one seeded generator, so they
// differ but repeat from run to run.
juce::AudioBuffer<float> stereoNoise (int numSamples, int seed)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (2, numSamples);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);
    return buffer;
}

// Runs a whole signal through one slot of a bus, block by block as the processor does.
juce::AudioBuffer<float> runBus (MultibandBus& bus, const juce::AudioBuffer<float>& input,
                                 Band band, XoverSlope slope, float xoverLow = kLow,
                                 float xoverHigh = kHigh)
{
    // The output starts as a copy of the input and is overwritten chunk by chunk in place.
    juce::AudioBuffer<float> output (input);
    juce::AudioBuffer<float> block (2, kBlock);
    for (int start = 0; start < input.getNumSamples(); start += kBlock)
    {
        // The last chunk may be short. With 300 samples, for example, the chunks are 128, 128 and
        // 44.
        const int n = std::min (kBlock, input.getNumSamples() - start);
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, output, c, start, n);
        // Always slot 0, so filter state carries from one chunk to the next within this bus.
        bus.processSlot (0, band, block, n, xoverLow, xoverHigh, slope);
        for (int c = 0; c < 2; ++c)
            output.copyFrom (c, start, block, c, 0, n);
    }
    return output;
}

MultibandBus& preparedBus (MultibandBus& bus)
{
    // reset follows prepare so each test starts from cleared filter state.
    bus.prepare (kRate, kBlock);
    bus.reset();
    return bus;
}

// Returns the band's gain in dB for a one-second tone at hz, on a fresh bus.
double gainDb (Band band, XoverSlope slope, double hz)
{
    MultibandBus bus;
    const int length = samplesFor (1.0);
    const auto input = stereoSine (hz, length);
    const auto output = runBus (preparedBus (bus), input, band, slope);
    // Measured once the filters have settled.
    const int from = length / 2;
    // The -300 dB floor keeps a fully silent output finite instead of negative infinity.
    return juce::Decibels::gainToDecibels (output.getRMSLevel (0, from, length - from) /
                                               input.getRMSLevel (0, from, length - from),
                                           -300.0f);
}

TEST (MultibandBus, SlopeChoiceSetsTheNumberOfStages)
{
    EXPECT_EQ (slopeStages (XoverSlope::dB12), 1);
    EXPECT_EQ (slopeStages (XoverSlope::dB24), 2);
    EXPECT_EQ (slopeStages (XoverSlope::dB48), 4);
    // An out-of-range slope value falls back to two stages.
    EXPECT_EQ (slopeStages (static_cast<XoverSlope> (7)), 2);
}

TEST (MultibandBus, ToneFarInsideABandPassesAndOtherBandsCutItAsTheSlopePromises)
{
    constexpr double kTones[] { 62.5, 125.0, 250.0, 1000.0, 1414.0, 2000.0, 8000.0, 16000.0 };
    constexpr double kFarInsideOctaves = 1.5;
    // Deep stopband demands are capped at 90 dB, so a 48 dB slope two octaves out must show 90 dB,
    // not 96.
    constexpr double kFloorDb = 90.0; // below this the promise is beyond what we need to show

    for (auto slope : kSlopes)
        for (auto band : kFilteredBands)
            for (double hz : kTones)
            {
                // LOW has no lower edge: log2(0 / hz) is -infinity, so the lower edge never
                // decides its distance.
                const double lower = band == Band::LOW ? 0.0 : band == Band::MID ? kLow : kHigh;
                // A 1e9 Hz upper edge leaves HIGH effectively unbounded above.
                const double upper = band == Band::LOW ? kLow : band == Band::MID ? kHigh : 1.0e9;
                const double below = std::log2 (lower / hz), above = std::log2 (hz / upper);
                // outside is the signed distance in octaves to the nearest edge, negative inside
                // the band. For MID at 1000 Hz, below is -1 and above is -2, so outside is -1.
                const double outside = std::max (below, above);
                const double slopeDb = 12.0 * slopeStages (slope);
                const double gain = gainDb (band, slope, hz);
                SCOPED_TRACE (juce::String (slopeDb) + " dB/oct, band " +
                              juce::String (static_cast<int> (band)) + ", " + juce::String (hz) +
                              " Hz: " + juce::String (gain) + " dB");

                // Tones between 1.5 octaves inside and 1 octave outside lie in the transition
                // region and are not checked.
                if (-outside >= kFarInsideOctaves)
                {
                    EXPECT_NEAR (gain, 0.0, 1.0);
                }
                else if (outside >= 1.0)
                {
                    // For MID at 16000 Hz with dB24, outside is 2, so the gain must be at most -48
                    // dB. With dB48 it would be 96, capped to -90.
                    EXPECT_LE (gain, -std::min (slopeDb * outside, kFloorDb));
                }
            }
}

TEST (MultibandBus, SwappedCrossoversBehaveAsOrdered)
{
    // One seeded noise input is shared by every slope and band.
    const auto input = stereoNoise (samplesFor (0.2), 3);
    for (auto slope : kSlopes)
        for (auto band : kFilteredBands)
        {
            // Two fresh buses, so neither inherits state. memcmp demands that swapped crossover
            // arguments give bit-identical output, not just close output.
            MultibandBus ordered, swapped;
            const auto a = runBus (preparedBus (ordered), input, band, slope, kLow, kHigh);
            const auto b = runBus (preparedBus (swapped), input, band, slope, kHigh, kLow);
            for (int c = 0; c < 2; ++c)
                ASSERT_EQ (
                    std::memcmp (a.getReadPointer (c), b.getReadPointer (c),
                                 sizeof (float) * static_cast<size_t> (input.getNumSamples())),
                    0);
        }
}

TEST (MultibandBus, OtherIsBitIdenticalToItsInput)
{
    const auto input = stereoNoise (samplesFor (0.1), 5);
    for (auto slope : kSlopes)
    {
        MultibandBus bus;
        // Extreme crossovers show that OTHER ignores them.
        const auto output = runBus (preparedBus (bus), input, Band::OTHER, slope, 20.0f, 20000.0f);
        for (int c = 0; c < 2; ++c)
            ASSERT_EQ (std::memcmp (input.getReadPointer (c), output.getReadPointer (c),
                                    sizeof (float) * static_cast<size_t> (input.getNumSamples())),
                       0);
    }
}

// The crossover as a chain of the framework's own filter, stage after stage over each block.
struct FrameworkCascade
{
    // Each of the four stages is prepared for stereo at kRate and kBlock with one fixed filter
    // type.
    explicit FrameworkCascade (juce::dsp::StateVariableTPTFilterType type)
    {
        for (auto& stage : stages)
        {
            stage.prepare ({ kRate, static_cast<juce::uint32> (kBlock), 2 });
            stage.setType (type);
        }
    }

    // The cutoff is set before every block so moving crossovers are followed. Only the first
    // numStages stages run; the rest stay idle.
    void process (juce::AudioBuffer<float>& buffer, int n, float hz, int numStages)
    {
        juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(),
                                            static_cast<size_t> (buffer.getNumChannels()),
                                            static_cast<size_t> (n));
        for (int i = 0; i < numStages; ++i)
        {
            stages[static_cast<size_t> (i)].setCutoffFrequency (hz);
            stages[static_cast<size_t> (i)].process (
                juce::dsp::ProcessContextReplacing<float> (block));
        }
    }

    // Four stages cover the steepest slope, dB48.
    std::array<juce::dsp::StateVariableTPTFilter<float>, 4> stages;
};

TEST (MultibandBus, MatchesTheFrameworkFilterToTheBit)
{
    using Type = juce::dsp::StateVariableTPTFilterType;
    // Noise, then a long silence in which the tails decay far enough to be snapped to zero.
    auto input = stereoNoise (samplesFor (1.0), 9);
    // Keeps the first 0.05 s of noise and silences everything after it.
    input.clear (samplesFor (0.05), input.getNumSamples() - samplesFor (0.05));
    // The crossovers jump once, keyed to the block's start sample, so cutoff changes are compared
    // as well.
    const auto lowAt = [] (int start) { return start < samplesFor (0.02) ? 300.0f : 700.0f; };
    const auto highAt = [] (int start) { return start < samplesFor (0.03) ? 5000.0f : 3000.0f; };
    // Hosts send any block length; short ones are shorter than the filters' internal pipeline.
    constexpr int kBlockLengths[] { kBlock, 1, 3, 7, 64, 301, 2, 5, 4, 6 };

    // Mono runs check that the bus handles a single-channel buffer the same way the reference
    // cascade does.
    for (int numChannels : { 2, 1 })
        for (auto slope : kSlopes)
            for (auto band : kFilteredBands)
            {
                SCOPED_TRACE (juce::String (numChannels) + " channels, " +
                              juce::String (slopeStages (slope)) + " stages, band " +
                              juce::String (static_cast<int> (band)));
                const int stages = slopeStages (slope);
                MultibandBus bus;
                preparedBus (bus);
                // The cascades mirror the bands: LOW is a lowpass at the low crossover, HIGH a
                // highpass at the high one, and MID a highpass at the low crossover followed by a
                // lowpass at the high one.
                FrameworkCascade highpassLow (Type::highpass), lowpassLow (Type::lowpass),
                    highpassHigh (Type::highpass), lowpassHigh (Type::lowpass);

                bool tailReachedZero = false;
                int start = 0;
                for (size_t block = 0; start < input.getNumSamples(); ++block)
                {
                    // Block lengths cycle through the list, including 301, which is longer than
                    // kBlock. The final block is clipped to what remains.
                    const int n = std::min (kBlockLengths[block % std::size (kBlockLengths)],
                                            input.getNumSamples() - start);
                    juce::AudioBuffer<float> ours (numChannels, n), theirs (numChannels, n);
                    for (int c = 0; c < numChannels; ++c)
                    {
                        ours.copyFrom (c, 0, input, c, start, n);
                        theirs.copyFrom (c, 0, input, c, start, n);
                    }
                    const float lo = lowAt (start), hi = highAt (start);
                    bus.processSlot (0, band, ours, n, lo, hi, slope);
                    if (band == Band::LOW)
                        lowpassLow.process (theirs, n, lo, stages);
                    if (band == Band::MID)
                    {
                        highpassLow.process (theirs, n, lo, stages);
                        lowpassHigh.process (theirs, n, hi, stages);
                    }
                    if (band == Band::HIGH)
                        highpassHigh.process (theirs, n, hi, stages);

                    for (int c = 0; c < numChannels; ++c)
                        for (int i = 0; i < n; ++i)
                            ASSERT_EQ (ours.getSample (c, i), theirs.getSample (c, i))
                                << "at " << start + i;
                    // Only channel 0 is checked. The test requires at least one block whose output
                    // is exactly zero, showing that the tails are flushed to zero.
                    tailReachedZero = tailReachedZero || ours.getMagnitude (0, n) == 0.0f;
                    start += n;
                }
                EXPECT_TRUE (tailReachedZero);
            }
}

TEST (MultibandBus, SlotsProcessedTogetherSoundAsEachAlone)
{
    // Layouts where slots share a pass, where one is left over and where none can pair; each
    // slot's own noise, with silent stretches in which tails settle and restart, odd block
    // lengths and a moving crossover.
    const std::array<Band, 4> kLayouts[] { { Band::LOW, Band::MID, Band::HIGH, Band::OTHER },
                                           { Band::LOW, Band::HIGH, Band::LOW, Band::HIGH },
                                           { Band::HIGH, Band::HIGH, Band::LOW, Band::MID },
                                           { Band::MID, Band::MID, Band::OTHER, Band::LOW } };
    // The same block-length cycle as the framework comparison.
    constexpr int kBlockLengths[] { kBlock, 1, 3, 7, 64, 301, 2, 5, 4, 6 };
    const int length = samplesFor (0.5);

    for (const auto& bands : kLayouts)
        for (auto slope : kSlopes)
        {
            SCOPED_TRACE (juce::String (slopeStages (slope)) + " stages, bands " +
                          juce::String (static_cast<int> (bands[0])) +
                          juce::String (static_cast<int> (bands[1])) +
                          juce::String (static_cast<int> (bands[2])) +
                          juce::String (static_cast<int> (bands[3])));
            MultibandBus together, alone;
            preparedBus (together);
            preparedBus (alone);
            std::array<juce::AudioBuffer<float>, 4> inputs;
            for (int slot = 0; slot < 4; ++slot)
            {
                inputs[static_cast<size_t> (slot)] = stereoNoise (length, slot + 20);
                // Each slot falls silent at its own time, one of them never.
                const int silentFrom = samplesFor (0.05 * (slot + 1));
                if (slot != 2)
                    inputs[static_cast<size_t> (slot)].clear (silentFrom, length - silentFrom);
            }

            int start = 0;
            for (size_t block = 0; start < length; ++block)
            {
                const int n =
                    std::min (kBlockLengths[block % std::size (kBlockLengths)], length - start);
                // Only the low crossover moves, from 300 to 700 Hz at 0.1 s; the high one stays at
                // kHigh.
                const float lo = start < samplesFor (0.1) ? 300.0f : 700.0f;
                std::array<juce::AudioBuffer<float>, 4> ours;
                for (size_t slot = 0; slot < 4; ++slot)
                {
                    ours[slot].setSize (2, n);
                    ours[slot].clear();
                    // A silent block arrives marked clear, as a slot that plays nothing leaves it.
                    if (inputs[slot].getMagnitude (start, n) > 0.0f)
                        for (int c = 0; c < 2; ++c)
                            ours[slot].copyFrom (c, 0, inputs[slot], c, start, n);
                }
                // All four slots go in one call, each slot's index being its array position.
                together.processSlots (bands, ours, n, lo, kHigh, slope);

                for (size_t slot = 0; slot < 4; ++slot)
                {
                    juce::AudioBuffer<float> theirs (2, n);
                    for (int c = 0; c < 2; ++c)
                        theirs.copyFrom (c, 0, inputs[slot], c, start, n);
                    // The second bus runs each slot separately under the same index. Its input is
                    // copied even when silent, so a block cleared in place must still match
                    // exactly.
                    alone.processSlot (static_cast<int> (slot), bands[slot], theirs, n, lo, kHigh,
                                       slope);
                    for (int c = 0; c < 2; ++c)
                        for (int i = 0; i < n; ++i)
                            ASSERT_EQ (ours[slot].getSample (c, i), theirs.getSample (c, i))
                                << "slot " << slot << " at " << start + i;
                }
                start += n;
            }
        }
}

} // namespace
} // namespace cv::vokra
