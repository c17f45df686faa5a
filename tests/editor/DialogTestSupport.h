#pragma once

#include "files/PresetManager.h"
#include "TestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vokra_test
{

// Dialogs, call-out boxes and message boxes are desktop windows: tests that open them need a
// display with a window manager (scripts/test.sh runs them under Xvfb).
bool hasDisplay();

// Runs every message already queued.
void runPendingMessages();

// The eyedropper's overlay at this screen point, once it is up (it comes after the preferences
// window has gone and the editor has repainted); null when it does not come.
juce::Component* waitForColourPicker (juce::Point<int> screenPoint);

// Presses the button as a click would, and lets the click arrive.
void press (juce::Button& button);

// The message box in front, or null.
juce::AlertWindow* frontAlert();
// Its message text.
juce::String alertMessage (juce::AlertWindow& alert);
// Presses its button with this text; false when there is none.
bool pressAlertButton (juce::AlertWindow& alert, const juce::String& text);
// Closes every open message box without answering.
void closeAlerts();

// Writes a preset file as the store would, with a state that is not a real session.
void writePreset (PresetManager& store, const juce::String& category, const juce::String& name);

} // namespace vokra_test
