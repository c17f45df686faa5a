#pragma once

#include "editor/CallOutHandle.h"
#include "files/VokraSettings.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace cv::vokra
{

// Lets the user pick one pixel anywhere on the screen. Calls back exactly once, on the message
// thread, with the colour as opaque ARGB, or with 0 when nothing was picked (cancelled, or no
// screen to sample, in which case the call comes at once).
void pickColorFromScreen (std::function<void (uint32_t)> callback);
// The whole screen as the display server holds it, in physical pixels; null without a screen to
// read.
juce::Image grabScreen();

// The eyedropper button of the preferences. Message thread only.
class PipetteButton : public juce::Button
{
public:
    PipetteButton() : juce::Button ("Eyedropper") {}

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                      bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PipetteButton)
};

// The preferences page: the interface colour (selector, hex field, paste, eyedropper, reset),
// the export folder, format, bit depth and rate, and whether sample names are read loosely. Every
// change goes straight into the settings and out through the callbacks, which apply and save it.
// Message thread only.
class SettingsPage : public juce::Component
{
public:
    explicit SettingsPage (VokraSettings& settings);
    ~SettingsPage() override;

    void applyColour (juce::Colour c);
    // Applies the field's text when it is six hex digits after an optional "#"; otherwise shows
    // the current colour again.
    void applyHexInput();
    // What PASTE does with the clipboard's text: the same rule, but bad text is ignored.
    void applyPastedText (const juce::String& text);
    void chooseFolder();
    // Where the folder chooser starts: the export folder, or the user's music folder.
    juce::File chooserStartFolder() const;
    // The chooser's answer.
    void folderChosen (const juce::File& folder);
    void openColourPicker();

    void lookAndFeelChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    // "#RRGGBB" in capitals.
    static juce::String hexText (juce::Colour c);

    std::function<void (juce::Colour)> onColourChanged;
    std::function<void()> onSettingsChanged;
    std::function<void()> onPickScreenColour;
    // After the matching choice changed the settings, before onSettingsChanged.
    std::function<void (tags::Matching)> onMatchingChanged;

    // The open colour selector, or null while it is closed.
    juce::Component* colourSelector() const;

private:
    VokraSettings& settings;
    juce::Label titleLabel;
    juce::TextButton swatchButton;
    juce::TextEditor hexEditor;
    juce::TextButton pasteButton { "PASTE" };
    PipetteButton pipetteButton;
    juce::TextButton resetButton { "RESET" };
    juce::Label folderLabel;
    juce::TextButton folderButton;
    juce::Label formatLabel;
    juce::ComboBox formatBox;
    juce::Label bitDepthLabel;
    juce::ComboBox bitDepthBox;
    juce::Label rateLabel;
    juce::ComboBox rateBox;
    juce::ComboBox matchingBox;
    juce::Colour colour;

    // Runs its callback on every change of the open colour selector.
    struct ColourListener : juce::ChangeListener
    {
        std::function<void (juce::ChangeBroadcaster*)> callback;
        void changeListenerCallback (juce::ChangeBroadcaster* source) override
        {
            if (callback)
                callback (source);
        }
    };
    std::unique_ptr<ColourListener> colourListener;
    std::unique_ptr<juce::FileChooser> chooser;
    // The open colour selector; it goes when the page goes.
    CallOutHandle colourBox;

    void setUpColourRow();
    void setUpExportRows();
    void setUpMatchingChoice();
    static void setUpChoice (juce::ComboBox& box, const juce::StringArray& names, int index,
                             std::function<void (int)> store);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsPage)
};

// The preferences window's content: one tab, "SETTINGS", holding the page. Message thread only.
class PreferencesTabs : public juce::TabbedComponent
{
public:
    static constexpr int kTabBarDepth = 30;
    static constexpr int kWidth = 540;
    static constexpr int kPageHeight = 330;

    explicit PreferencesTabs (VokraSettings& settings);
    ~PreferencesTabs() override;

    SettingsPage page;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PreferencesTabs)
};

} // namespace cv::vokra
