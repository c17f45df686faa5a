/*
 * Builds a toggle button whose on/off state follows one parameter of the state tree through a
 * button attachment, shows its label in capitals in its own off and on colours, and fills the
 * whole component.
 */
#include "editor/ToggleChip.h"

namespace cv::vokra
{

ToggleChip::ToggleChip (juce::AudioProcessorValueTreeState& state, const juce::String& paramId,
                        const juce::String& label, const juce::String& tooltip,
                        juce::Colour offColour, juce::Colour onColour)
{
    button.setButtonText (label.toUpperCase());
    button.setClickingTogglesState (true);
    button.setColour (juce::TextButton::buttonColourId, offColour);
    button.setColour (juce::TextButton::buttonOnColourId, onColour);
    if (tooltip.isNotEmpty())
        button.setTooltip (tooltip);
    addAndMakeVisible (button);
    if (auto* parameter = state.getParameter (paramId))
        button.setTitle (parameter->getName (64)); // "MUTE" alone does not say whose
    // Made after the button is set up, so the attachment takes over a fully configured button and
    // sets its state from the parameter.
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
        state, paramId, button);
}

ToggleChip::~ToggleChip() = default;

void ToggleChip::resized()
{
    button.setBounds (getLocalBounds());
}

} // namespace cv::vokra
