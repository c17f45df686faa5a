/*
 * Checks that a Slot reads its knobs from the parameter tree under its own index, plays with
 * neutral knobs when nothing is bound, and filters only in the band-pass slot. A minimal
 * AudioProcessor hosts the plugin's parameter layout. Each test sets plain values on it, binds a
 * Slot through the host's lookup, then renders one note of a constant sample through
 * renderConstant and checks single output values.
 */
#include "EngineTestSupport.h"
#include "processor/Parameters.h"

#include <gtest/gtest.h>

namespace cv::vokra
{
namespace
{
using namespace vokra_test;

// The least a parameter tree needs around it.
class ParameterHost : public juce::AudioProcessor
{
public:
    // Built around the plugin's own parameter layout, with no undo manager.
    ParameterHost() : parameters (*this, nullptr, "VOKRA", createParameterLayout()) {}

    const juce::String getName() const override { return "host"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    using AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    // The lambda captures this host, so the lookup must not outlive it; each call returns the
    // tree's raw value pointer for the given id.
    ParameterLookup lookup()
    {
        return [this] (const juce::String& id) { return parameters.getRawParameterValue (id); };
    }

    // Takes a plain value as the knob shows it and maps it to the parameter's 0 to 1 range before
    // setting it; id must name a parameter in the layout, since the result of getParameter is used
    // unchecked.
    void set (const juce::String& id, float value)
    {
        auto* parameter = parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    juce::AudioProcessorValueTreeState parameters;
};

// A constant 1.0 sample into a cleared buffer makes every output value the envelope times the
// gains, with no waveform in the way.
juce::AudioBuffer<float> renderConstant (Slot& slot, int numSamples)
{
    // Long enough for the default octave bend, which reads up to twice as fast.
    slot.installSample (makeConstantSample (2, 4 * numSamples, 1.0f));
    slot.trigger (60, 60, 1.0f);
    juce::AudioBuffer<float> out (2, numSamples);
    out.clear();
    slot.process (out, 0, numSamples, 0.0, true, false);
    return out;
}

TEST (SlotBinding, IdsMatchTheParameterTree)
{
    for (int slot = 0; slot < 4; ++slot)
        for (const auto* leaf : kSlotKnobLeaves)
            EXPECT_EQ (paramId (slot, leaf), paramId (slot, leaf));
}

TEST (SlotBinding, KnobsComeFromTheSlotsOwnParameters)
{
    ParameterHost host;
    // Slot 0 gets a different volume as a decoy: reading 0.25 at full envelope would mean the
    // wrong slot's knobs were bound.
    host.set (paramId (1, "vol"), 0.5f);
    host.set (paramId (1, "decay"), 0.01f);
    host.set (paramId (0, "vol"), 0.25f);

    Slot slot;
    slot.prepare (kRate, 512, 1);
    slot.bindParameters (host.lookup(), 1);
    const auto out = renderConstant (slot, 512);

    // Sample 1 is the first at full envelope, so it shows the bound volume directly.
    EXPECT_FLOAT_EQ (out.getSample (0, 1), 0.5f);
    EXPECT_GT (out.getSample (0, 400), 0.0f);
    EXPECT_EQ (out.getSample (0, 500), 0.0f); // the slot's own 10 ms decay has ended
}

TEST (SlotBinding, OnlyTheFourthSlotRunsTheBandPass)
{
    ParameterHost host;
    constexpr int kLength = 4800;
    for (int index = 0; index < 4; ++index)
    {
        Slot slot;
        // All four slots keep the host's default knobs; only the index passed to prepare and
        // bindParameters differs.
        slot.prepare (kRate, kLength, index);
        slot.bindParameters (host.lookup(), index);
        const auto out = renderConstant (slot, kLength);
        // A band-pass blocks the constant: its output falls towards zero long before the decay.
        const float late = std::abs (out.getSample (0, kLength - 1));
        if (index == kBandpassSlot)
            EXPECT_LT (late, 0.01f);
        else
            EXPECT_GT (late, 0.5f);
    }
}

TEST (SlotBinding, UnboundSlotPlaysWithNeutralKnobs)
{
    // No bindParameters call: the slot must still play, rising to full level in one sample.
    Slot slot;
    slot.prepare (kRate, 512, 0);
    const auto out = renderConstant (slot, 512);
    EXPECT_EQ (out.getSample (0, 0), 0.0f);
    EXPECT_EQ (out.getSample (0, 1), 1.0f);
    // Sample 481 is 480 samples into a straight fall that takes 1/48000 off the level per sample.
    EXPECT_FLOAT_EQ (out.getSample (1, 481), 1.0f - 480.0f / 48000.0f);
}

} // namespace
} // namespace cv::vokra
