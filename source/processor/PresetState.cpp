/*
 * Turns the processor's state into a preset's base64 text and back; apply tells a refused load by
 * whether the session's refusal count changed across setStateInformation.
 */
#include "processor/PresetState.h"

#include "processor/PluginProcessor.h"

namespace cv::vokra::presetstate
{

PresetManager::Preset capture (VokraProcessor& processor, const juce::String& category,
                               const juce::String& name)
{
    // Named before saving, so the captured state carries this preset's name.
    processor.session().setPresetIdentity ({ category, name, false });
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return { name, category, state.toBase64Encoding() };
}

juce::String apply (VokraProcessor& processor, const PresetManager::Preset& preset)
{
    juce::MemoryBlock state;
    if (! state.fromBase64Encoding (preset.state))
        return "the preset holds no readable state";
    // Counted before the load: a change afterwards means this load was refused, not an earlier
    // one.
    const int refusals = processor.session().stateRefusals();
    processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    return processor.session().stateRefusals() != refusals ? processor.session().stateRefusal()
                                                           : juce::String();
}

} // namespace cv::vokra::presetstate
