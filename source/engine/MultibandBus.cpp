#include "engine/MultibandBus.h"

#include "engine/StateVariableLanes.h"

#include <cmath>

namespace cv::vokra
{
namespace
{
constexpr float kMinCrossoverHz = 20.0f, kMaxCrossoverHz = 20000.0f;
// Keeps the cutoffs below Nyquist at rates under 40.8 kHz, where 20 kHz would be unstable.
constexpr double kMaxCutoffPerRate = 0.49;
// Every section keeps the framework filter's default resonance: a Butterworth section.
const float kButterworthResonance = static_cast<float> (1.0 / std::sqrt (2.0));
constexpr int kMaxChannels = 2;

using statevariable::runSection;
using statevariable::snapToZero;
using LaneCoefficients = statevariable::Coefficients;
using Output = statevariable::Output;

using StageStates = std::array<std::array<float, 2>, 4>;

// numHigh highpass sections followed by numLow lowpass ones, left channel in lane 0 and right in
// lane 1; lanes 2 and 3 carry whatever the caller's shuffles leave there and are never read.
template <size_t numHigh, size_t numLow> struct SectionChain
{
    LaneCoefficients high {}, low {};
    std::array<Float4, numHigh> highS1 {}, highS2 {};
    std::array<Float4, numLow> lowS1 {}, lowS2 {};

    Float4 run (Float4 x) noexcept
    {
        for (size_t st = 0; st < numHigh; ++st)
            x = runSection<Output::highpass> (x, highS1[st], highS2[st], high);
        for (size_t st = 0; st < numLow; ++st)
            x = runSection<Output::lowpass> (x, lowS1[st], lowS2[st], low);
        return x;
    }
};

template <size_t numStages>
void loadStates (std::array<Float4, numStages>& lanes, const StageStates& states) noexcept
{
    for (size_t st = 0; st < numStages; ++st)
        lanes[st] = Float4::lanes (states[st][0], states[st][1], 0.0f, 0.0f);
}

template <size_t numStages>
void storeStates (const std::array<Float4, numStages>& lanes, StageStates& states,
                  int numChannels) noexcept
{
    for (size_t st = 0; st < numStages; ++st)
    {
        states[st][0] = lanes[st].lane0();
        snapToZero (states[st][0]);
        if (numChannels > 1)
        {
            states[st][1] = lanes[st].lane1();
            snapToZero (states[st][1]);
        }
    }
}

template <typename Chain> void runMono (Chain& chain, float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        samples[i] = chain.run (Float4::broadcast (samples[i])).lane0();
}

struct CascadeRef
{
    float g, h, r2;
    StageStates* s1;
    StageStates* s2;
};

// A cascade of 2 * numVectors sections as a wavefront: section j takes, at step t, what
// section j - 1 gave at step t - 1, so it works on sample t - j and no section waits for another
// within a step. Vector v holds section 2v for the left and right channel in lanes 0 and 1 and
// section 2v + 1 in lanes 2 and 3. The first numHighpass sections are highpass, the rest
// lowpass; neither kind shares a vector with the other.
template <size_t numVectors, size_t numHighpass> struct Wavefront
{
    static constexpr int kLag = 2 * static_cast<int> (numVectors) - 1;

    static constexpr bool isHighpass (size_t v) { return 2 * v < numHighpass; }
    static_assert (numHighpass % 2 == 0, "a vector holds sections of one kind");

    LaneCoefficients high {}, low {};
    std::array<Float4, numVectors> s1 {}, s2 {}, out {};

    // One step; lanes 2 and 3 of the result are the cascade's output for sample t - kLag.
    Float4 step (Float4 x) noexcept
    {
        std::array<Float4, numVectors> in;
        in[0] = Float4::lowHalves (x, out[0]);
        for (size_t v = 1; v < numVectors; ++v)
            in[v] = Float4::highThenLow (out[v - 1], out[v]);
        for (size_t v = 0; v < numVectors; ++v)
            out[v] = isHighpass (v) ? runSection<Output::highpass> (in[v], s1[v], s2[v], high)
                                    : runSection<Output::lowpass> (in[v], s1[v], s2[v], low);
        return out[numVectors - 1];
    }

    // A step at either end of a block of numSamples, where only the sections whose sample
    // t - j lies inside the block may change their states.
    Float4 edgeStep (Float4 x, int t, int numSamples) noexcept
    {
        const auto oldS1 = s1, oldS2 = s2;
        const Float4 y = step (x);
        const auto first = Float4::broadcast (static_cast<float> (t - numSamples) + 0.5f);
        const auto last = Float4::broadcast (static_cast<float> (t) + 0.5f);
        for (size_t v = 0; v < numVectors; ++v)
        {
            const auto j = static_cast<float> (2 * v);
            const auto section = Float4::lanes (j, j, j + 1.0f, j + 1.0f);
            const auto active = Float4::bitAnd (Float4::lessThan (first, section),
                                                Float4::lessThan (section, last));
            s1[v] = Float4::select (active, s1[v], oldS1[v]);
            s2[v] = Float4::select (active, s2[v], oldS2[v]);
        }
        return y;
    }
};

template <typename Chain>
void runWavefront (Chain& chain, float* left, float* right, int numSamples) noexcept
{
    constexpr int lag = Chain::kLag;
    const auto input = [&] (int t)
    {
        return t < numSamples ? Float4::lanes (left[t], right[t], 0.0f, 0.0f)
                              : Float4::broadcast (0.0f);
    };
    const auto output = [&] (int t, Float4 y)
    {
        if (t >= lag)
        {
            left[t - lag] = y.lane2();
            right[t - lag] = y.lane3();
        }
    };

    int t = 0;
    for (; t < lag; ++t)
        output (t, chain.edgeStep (input (t), t, numSamples));

    // Every section has a sample: four at a time, turned into left/right pairs and back.
    for (; t + 4 <= numSamples; t += 4)
        statevariable::stepFourStereoFrames<true> (
            left + t, right + t, left + t - lag, right + t - lag,
            [&chain] (Float4 pair) { return chain.step (pair); });
    for (; t < numSamples; ++t)
        output (t, chain.step (input (t)));

    for (; t < numSamples + lag; ++t)
        output (t, chain.edgeStep (input (t), t, numSamples));
}

// Runs numHighpass sections of high and then the rest of 2 * numVectors sections from low
// through a Wavefront; a single cascade is passed as both.
template <size_t numVectors, size_t numHighpass>
void runWavefrontPair (float* left, float* right, int numSamples, const CascadeRef& high,
                       const CascadeRef& low) noexcept
{
    Wavefront<numVectors, numHighpass> chain;
    chain.high = LaneCoefficients::of (high.g, high.h, high.r2);
    chain.low = LaneCoefficients::of (low.g, low.h, low.r2);

    // Section j of the wavefront is section j of the highpass cascade, or of the lowpass one
    // counted from where the highpass ones end.
    const auto locate = [&] (size_t j, bool firstState) -> std::array<float, 2>&
    {
        const bool isHigh = j < numHighpass;
        const auto& ref = isHigh ? high : low;
        const size_t index = isHigh ? j : j - numHighpass;
        return (firstState ? *ref.s1 : *ref.s2)[index];
    };

    for (size_t v = 0; v < numVectors; ++v)
        for (bool firstState : { true, false })
        {
            const auto& a = locate (2 * v, firstState);
            const auto& b = locate (2 * v + 1, firstState);
            (firstState ? chain.s1 : chain.s2)[v] = Float4::lanes (a[0], a[1], b[0], b[1]);
        }

    runWavefront (chain, left, right, numSamples);

    for (size_t v = 0; v < numVectors; ++v)
        for (bool firstState : { true, false })
        {
            const Float4 lanes = (firstState ? chain.s1 : chain.s2)[v];
            auto& a = locate (2 * v, firstState);
            auto& b = locate (2 * v + 1, firstState);
            a = { lanes.lane0(), lanes.lane1() };
            b = { lanes.lane2(), lanes.lane3() };
            for (float* state : { &a[0], &a[1], &b[0], &b[1] })
                snapToZero (*state);
        }
}

template <size_t numHigh, size_t numLow>
void runChain (float* const* channels, int numChannels, int numSamples, const CascadeRef& high,
               const CascadeRef& low) noexcept
{
    // Local copies let the compiler keep every state in a register for the whole block.
    SectionChain<numHigh, numLow> chain;
    if constexpr (numHigh > 0)
    {
        chain.high = LaneCoefficients::of (high.g, high.h, high.r2);
        loadStates (chain.highS1, *high.s1);
        loadStates (chain.highS2, *high.s2);
    }
    if constexpr (numLow > 0)
    {
        chain.low = LaneCoefficients::of (low.g, low.h, low.r2);
        loadStates (chain.lowS1, *low.s1);
        loadStates (chain.lowS2, *low.s2);
    }

    if (numChannels > 1)
        statevariable::runStereoPairs (chain, channels[0], channels[1], numSamples);
    else
        runMono (chain, channels[0], numSamples);

    if constexpr (numHigh > 0)
    {
        storeStates (chain.highS1, *high.s1, numChannels);
        storeStates (chain.highS2, *high.s2, numChannels);
    }
    if constexpr (numLow > 0)
    {
        storeStates (chain.lowS1, *low.s1, numChannels);
        storeStates (chain.lowS2, *low.s2, numChannels);
    }
}

template <size_t numStages>
void runBand (float* const* channels, int numChannels, int numSamples, const CascadeRef* high,
              const CascadeRef* low) noexcept
{
    // The plain chain fills two of the four lanes; the wavefront fills all four but pays for
    // filling and draining at each end of the block, which is worth it from four sections on.
    const bool stereo = numChannels > 1;
    if (high != nullptr && low != nullptr)
    {
        if constexpr (numStages >= 2)
        {
            if (stereo)
            {
                runWavefrontPair<numStages, numStages> (channels[0], channels[1], numSamples, *high,
                                                        *low);
                return;
            }
        }
        runChain<numStages, numStages> (channels, numChannels, numSamples, *high, *low);
    }
    else if (high != nullptr)
    {
        if constexpr (numStages >= 4)
        {
            if (stereo)
            {
                runWavefrontPair<numStages / 2, numStages> (channels[0], channels[1], numSamples,
                                                            *high, *high);
                return;
            }
        }
        runChain<numStages, 0> (channels, numChannels, numSamples, *high, *high);
    }
    else if (low != nullptr)
    {
        if constexpr (numStages >= 4)
        {
            if (stereo)
            {
                runWavefrontPair<numStages / 2, 0> (channels[0], channels[1], numSamples, *low,
                                                    *low);
                return;
            }
        }
        runChain<0, numStages> (channels, numChannels, numSamples, *low, *low);
    }
}
// Two slots' cascades of numStages sections each, side by side: the first slot's left and
// right channel in lanes 0 and 1, the second's in lanes 2 and 3. Each lane keeps its own
// cascade's coefficients and output (highpass or lowpass), so each gives that cascade's bits.
template <size_t numStages> struct CascadePair
{
    LaneCoefficients k {};
    Float4 highpassLanes {};
    std::array<Float4, numStages> s1 {}, s2 {};

    Float4 run (Float4 x) noexcept
    {
        for (size_t st = 0; st < numStages; ++st)
        {
            const Float4 yHP = k.h * (x - s1[st] * k.gPlusR2 - s2[st]);
            const Float4 yBP = yHP * k.g + s1[st];
            s1[st] = yHP * k.g + yBP;
            const Float4 yLP = yBP * k.g + s2[st];
            s2[st] = yBP * k.g + yLP;
            x = Float4::select (highpassLanes, yHP, yLP);
        }
        return x;
    }
};

// Four samples of four channels, turned into four steps of all four channels and back.
template <typename Chain>
void runFourChannels (Chain& chain, std::array<float*, 4> channels, int numSamples) noexcept
{
    int i = 0;
    for (; i + 4 <= numSamples; i += 4)
    {
        const auto a = Float4::load (channels[0] + i), b = Float4::load (channels[1] + i);
        const auto c = Float4::load (channels[2] + i), d = Float4::load (channels[3] + i);
        const auto ab01 = Float4::interleaveLow (a, b), cd01 = Float4::interleaveLow (c, d);
        const auto ab23 = Float4::interleaveHigh (a, b), cd23 = Float4::interleaveHigh (c, d);
        const auto y0 = chain.run (Float4::lowHalves (ab01, cd01));
        const auto y1 = chain.run (Float4::highHalves (ab01, cd01));
        const auto y2 = chain.run (Float4::lowHalves (ab23, cd23));
        const auto y3 = chain.run (Float4::highHalves (ab23, cd23));
        const auto ab0 = Float4::interleaveLow (y0, y1), cd0 = Float4::interleaveHigh (y0, y1);
        const auto ab1 = Float4::interleaveLow (y2, y3), cd1 = Float4::interleaveHigh (y2, y3);
        Float4::lowHalves (ab0, ab1).store (channels[0] + i);
        Float4::highHalves (ab0, ab1).store (channels[1] + i);
        Float4::lowHalves (cd0, cd1).store (channels[2] + i);
        Float4::highHalves (cd0, cd1).store (channels[3] + i);
    }
    for (; i < numSamples; ++i)
    {
        const auto y = chain.run (
            Float4::lanes (channels[0][i], channels[1][i], channels[2][i], channels[3][i]));
        channels[0][i] = y.lane0();
        channels[1][i] = y.lane1();
        channels[2][i] = y.lane2();
        channels[3][i] = y.lane3();
    }
}

template <size_t numStages>
void runPair (const CascadeRef& first, bool firstIsHighpass, const CascadeRef& second,
              bool secondIsHighpass, std::array<float*, 4> channels, int numSamples) noexcept
{
    CascadePair<numStages> pair;
    pair.k = { Float4::lanes (first.g, first.g, second.g, second.g),
               Float4::lanes (first.h, first.h, second.h, second.h),
               Float4::lanes (first.g + first.r2, first.g + first.r2, second.g + second.r2,
                              second.g + second.r2) };
    pair.highpassLanes = Float4::equal (
        Float4::lanes (firstIsHighpass, firstIsHighpass, secondIsHighpass, secondIsHighpass),
        Float4::broadcast (1.0f));
    for (size_t st = 0; st < numStages; ++st)
    {
        pair.s1[st] = Float4::lanes ((*first.s1)[st][0], (*first.s1)[st][1], (*second.s1)[st][0],
                                     (*second.s1)[st][1]);
        pair.s2[st] = Float4::lanes ((*first.s2)[st][0], (*first.s2)[st][1], (*second.s2)[st][0],
                                     (*second.s2)[st][1]);
    }

    runFourChannels (pair, channels, numSamples);

    for (size_t st = 0; st < numStages; ++st)
    {
        (*first.s1)[st] = { pair.s1[st].lane0(), pair.s1[st].lane1() };
        (*second.s1)[st] = { pair.s1[st].lane2(), pair.s1[st].lane3() };
        (*first.s2)[st] = { pair.s2[st].lane0(), pair.s2[st].lane1() };
        (*second.s2)[st] = { pair.s2[st].lane2(), pair.s2[st].lane3() };
        for (auto* states : { first.s1, first.s2, second.s1, second.s2 })
            for (float& state : (*states)[st])
                snapToZero (state);
    }
}
} // namespace

int slopeStages (XoverSlope slope)
{
    switch (slope)
    {
    case XoverSlope::dB12:
        return 1;
    case XoverSlope::dB24:
        return 2;
    case XoverSlope::dB48:
        return 4;
    }
    return 2;
}

void MultibandBus::Cascade::prepare (double newSampleRate, bool isHighpass)
{
    sampleRate = newSampleRate;
    highpass = isHighpass;
    reset();
    // Recompute for the new rate, as the framework filter does when prepared.
    const float hz = cutoff;
    cutoff = -1.0f;
    setCutoff (hz);
}

void MultibandBus::Cascade::reset()
{
    for (auto* state : { &s1, &s2 })
        for (auto& stage : *state)
            stage.fill (0.0f);
}

void MultibandBus::Cascade::setCutoff (float hz)
{
    if (hz == cutoff)
        return;
    // Same types and order as the framework filter's coefficient update.
    cutoff = hz;
    g = static_cast<float> (std::tan (juce::MathConstants<double>::pi * cutoff / sampleRate));
    r2 = static_cast<float> (1.0 / kButterworthResonance);
    h = static_cast<float> (1.0 / (1.0 + r2 * g + g * g));
}

void MultibandBus::runCascades (float* const* channels, int numChannels, int numSamples,
                                int numStages, Cascade* highpass, Cascade* lowpass)
{
    // Audio thread: allocates nothing, takes no locks, touches no files.
    if (numChannels <= 0 || numSamples <= 0)
        return;

    const auto refer = [] (Cascade& c) { return CascadeRef { c.g, c.h, c.r2, &c.s1, &c.s2 }; };
    CascadeRef high {}, low {};
    if (highpass != nullptr)
        high = refer (*highpass);
    if (lowpass != nullptr)
        low = refer (*lowpass);
    const auto* highRef = highpass != nullptr ? &high : nullptr;
    const auto* lowRef = lowpass != nullptr ? &low : nullptr;
    numChannels = std::min (numChannels, kMaxChannels);

    switch (numStages)
    {
    case 1:
        runBand<1> (channels, numChannels, numSamples, highRef, lowRef);
        break;
    case 2:
        runBand<2> (channels, numChannels, numSamples, highRef, lowRef);
        break;
    case 4:
        runBand<4> (channels, numChannels, numSamples, highRef, lowRef);
        break;
    default:
        break;
    }
}

bool MultibandBus::Cascade::isSilent (int numStages) const noexcept
{
    for (int stage = 0; stage < numStages; ++stage)
        for (size_t c = 0; c < s1[0].size(); ++c)
            if (s1[static_cast<size_t> (stage)][c] != 0.0f ||
                s2[static_cast<size_t> (stage)][c] != 0.0f)
                return false;
    return true;
}

bool MultibandBus::isSilent (int slot, Band band, XoverSlope slope) const noexcept
{
    if (band == Band::OTHER || ! juce::isPositiveAndBelow (slot, static_cast<int> (slots.size())))
        return true;

    const int stages = slopeStages (slope);
    const auto& filters = slots[static_cast<size_t> (slot)];
    switch (band)
    {
    case Band::LOW:
        return filters.lowLowpass.isSilent (stages);
    case Band::MID:
        return filters.midHighpass.isSilent (stages) && filters.midLowpass.isSilent (stages);
    case Band::HIGH:
        return filters.highHighpass.isSilent (stages);
    case Band::OTHER:
        break;
    }
    return true;
}

void MultibandBus::prepare (double newSampleRate, int blockSize)
{
    // Block size does not matter to these filters: they keep no per-block storage.
    juce::ignoreUnused (blockSize);
    sampleRate = newSampleRate;
    for (auto& filters : slots)
    {
        filters.lowLowpass.prepare (newSampleRate, false);
        filters.midHighpass.prepare (newSampleRate, true);
        filters.midLowpass.prepare (newSampleRate, false);
        filters.highHighpass.prepare (newSampleRate, true);
    }
}

void MultibandBus::reset()
{
    for (auto& filters : slots)
        for (auto* cascade : { &filters.lowLowpass, &filters.midHighpass, &filters.midLowpass,
                               &filters.highHighpass })
            cascade->reset();
}

float MultibandBus::clampCutoff (float hz) const
{
    const auto maxHz = static_cast<float> (
        std::min (static_cast<double> (kMaxCrossoverHz), sampleRate * kMaxCutoffPerRate));
    // A NaN would pass the limit and become a NaN coefficient.
    return std::isfinite (hz) ? juce::jlimit (kMinCrossoverHz, maxHz, hz) : kMinCrossoverHz;
}

MultibandBus::Cascade* MultibandBus::singleCascade (int slot, Band band, float xoverLow,
                                                    float xoverHigh)
{
    auto& filters = slots[static_cast<size_t> (slot)];
    if (band == Band::LOW)
    {
        filters.lowLowpass.setCutoff (clampCutoff (std::min (xoverLow, xoverHigh)));
        return &filters.lowLowpass;
    }
    if (band == Band::HIGH)
    {
        filters.highHighpass.setCutoff (clampCutoff (std::max (xoverLow, xoverHigh)));
        return &filters.highHighpass;
    }
    return nullptr;
}

void MultibandBus::runCascadePair (Cascade& first, juce::AudioBuffer<float>& firstBuffer,
                                   Cascade& second, juce::AudioBuffer<float>& secondBuffer,
                                   int numSamples, int numStages)
{
    // Audio thread: allocates nothing, takes no locks, touches no files.
    const auto refer = [] (Cascade& c) { return CascadeRef { c.g, c.h, c.r2, &c.s1, &c.s2 }; };
    const std::array<float*, 4> channels { firstBuffer.getWritePointer (0),
                                           firstBuffer.getWritePointer (1),
                                           secondBuffer.getWritePointer (0),
                                           secondBuffer.getWritePointer (1) };
    if (numStages == 1)
        runPair<1> (refer (first), first.highpass, refer (second), second.highpass, channels,
                    numSamples);
    else
        runPair<2> (refer (first), first.highpass, refer (second), second.highpass, channels,
                    numSamples);
}

void MultibandBus::processSlots (const std::array<Band, 4>& bands,
                                 std::array<juce::AudioBuffer<float>, 4>& buffers, int numSamples,
                                 float xoverLow, float xoverHigh, XoverSlope slope)
{
    // Audio thread: allocates nothing, takes no locks, touches no files.
    // A single cascade of one or two sections fills two of the vector's four lanes (steeper ones
    // already fill four), so two such slots run together; the rest run as processSlot runs them.
    const int stages = slopeStages (slope);
    int waiting = -1;
    for (int i = 0; i < static_cast<int> (buffers.size()); ++i)
    {
        const auto index = static_cast<size_t> (i);
        auto& buffer = buffers[index];
        const bool pairable = (bands[index] == Band::LOW || bands[index] == Band::HIGH) &&
                              stages <= 2 && buffer.getNumChannels() >= 2 && numSamples > 0 &&
                              ! (buffer.hasBeenCleared() && isSilent (i, bands[index], slope));
        if (! pairable)
            processSlot (i, bands[index], buffer, numSamples, xoverLow, xoverHigh, slope);
        else if (waiting < 0)
            waiting = i;
        else
        {
            const auto other = static_cast<size_t> (waiting);
            runCascadePair (*singleCascade (waiting, bands[other], xoverLow, xoverHigh),
                            buffers[other], *singleCascade (i, bands[index], xoverLow, xoverHigh),
                            buffer, numSamples, stages);
            waiting = -1;
        }
    }
    if (waiting >= 0)
        processSlot (waiting, bands[static_cast<size_t> (waiting)],
                     buffers[static_cast<size_t> (waiting)], numSamples, xoverLow, xoverHigh,
                     slope);
}

void MultibandBus::processSlot (int slot, Band band, juce::AudioBuffer<float>& buffer,
                                int numSamples, float xoverLow, float xoverHigh, XoverSlope slope)
{
    // Audio thread: allocates nothing, takes no locks, touches no files.
    if (band == Band::OTHER || ! juce::isPositiveAndBelow (slot, static_cast<int> (slots.size())))
        return;

    // Silence into filters at rest gives silence and leaves them at rest; the buffer stays
    // marked clear, so the mix passes it over too. A cutoff change waits for the next sound.
    if (buffer.hasBeenCleared() && isSilent (slot, band, slope))
        return;

    const int stages = slopeStages (slope);
    const float lo = clampCutoff (std::min (xoverLow, xoverHigh));
    const float hi = clampCutoff (std::max (xoverLow, xoverHigh));

    const int numChannels = std::min (kMaxChannels, buffer.getNumChannels());
    // Write pointers mark the buffer as not clear: the filters' tails ring on after a note.
    float* const* channels = buffer.getArrayOfWritePointers();
    auto& filters = slots[static_cast<size_t> (slot)];

    switch (band)
    {
    case Band::LOW:
        filters.lowLowpass.setCutoff (lo);
        runCascades (channels, numChannels, numSamples, stages, nullptr, &filters.lowLowpass);
        break;
    case Band::MID:
        filters.midHighpass.setCutoff (lo);
        filters.midLowpass.setCutoff (hi);
        runCascades (channels, numChannels, numSamples, stages, &filters.midHighpass,
                     &filters.midLowpass);
        break;
    case Band::HIGH:
        filters.highHighpass.setCutoff (hi);
        runCascades (channels, numChannels, numSamples, stages, &filters.highHighpass, nullptr);
        break;
    case Band::OTHER:
        break;
    }
}

} // namespace cv::vokra
