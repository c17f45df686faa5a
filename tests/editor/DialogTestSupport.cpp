/*
 * Drives desktop dialogs in tests by pumping the message loop until a condition holds. It also
 * finds the front modal message box, reads its text, presses its buttons by label and dismisses
 * whatever is left, so one test's dialogs do not leak into the next.
 */
#include "editor/DialogTestSupport.h"

namespace vokra_test
{

bool hasDisplay()
{
    // Without a primary display there is nowhere to open windows, so callers can skip dialog
    // tests.
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

juce::Component* waitForColourPicker (juce::Point<int> screenPoint)
{
    juce::Component* overlay = nullptr;
    const auto isPicker = [&]
    {
        // The component under the point is looked up again on every poll, because the overlay
        // appears only after earlier windows have closed; polling gives up after 5000 ms.
        overlay = juce::Desktop::getInstance().findComponentAt (screenPoint);
        return overlay != nullptr && overlay->getComponentID() == "screenColourPicker";
    };
    return runMessagesUntil (isPicker, 5000) ? overlay : nullptr;
}

void runPendingMessages()
{
    runMessagesUntil ([] { return true; });
}

void press (juce::Button& button)
{
    button.triggerClick();
    runPendingMessages();
}

juce::AlertWindow* frontAlert()
{
    auto& desktop = juce::Desktop::getInstance();
    // Searches from the last desktop component backwards and returns the first one that is a modal
    // message box.
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
            if (alert->isCurrentlyModal())
                return alert;
    return nullptr;
}

// The box reads its title and message out through one hidden label: "Title. Message".
juce::String alertMessage (juce::AlertWindow& alert)
{
    // The first non-empty label holds the text; a leading "Title. " is cut off so only the message
    // is returned.
    const auto titlePrefix = alert.getName() + ". ";
    for (auto* child : alert.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child);
            label != nullptr && label->getText().isNotEmpty())
            return label->getText().startsWith (titlePrefix)
                       ? label->getText().substring (titlePrefix.length())
                       : label->getText();
    return {};
}

bool pressAlertButton (juce::AlertWindow& alert, const juce::String& text)
{
    for (auto* child : alert.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child);
            button != nullptr && button->getButtonText() == text)
        {
            press (*button);
            // Waits up to 2000 ms for the box to close, so the caller sees the state after the
            // answer.
            runMessagesUntil ([&] { return frontAlert() == nullptr; }, 2000);
            return true;
        }
    return false;
}

void closeAlerts()
{
    while (auto* alert = frontAlert())
    {
        // Leaving the modal state closes the box without pressing any of its buttons; the loop
        // repeats until no modal box is left.
        alert->exitModalState (0);
        runPendingMessages();
    }
}

void writePreset (PresetManager& store, const juce::String& category, const juce::String& name)
{
    store.savePreset ({ name, category, juce::String ("c3RhdGU=") });
}

} // namespace vokra_test
