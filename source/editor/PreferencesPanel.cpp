/*
 * Builds the preferences window: a hand-drawn eyedropper button, a settings page whose controls
 * write straight into the shared VokraSettings and then fire its callbacks, and a one-tab
 * container that holds the page. Every colour edit ends in applyColour, whether it comes from the
 * swatch's pop-up selector, the hex field, the clipboard or the reset button. applyColour updates
 * the stored accent, the swatch, the field text and the theme, then notifies the owner. The export
 * format, bit depth, rate and matching boxes all go through one helper that passes the selected
 * index to a setter. The folder chooser and the colour selector answer asynchronously, so the page
 * owns both and shuts them down in its destructor before its members go.
 */
#include "editor/PreferencesPanel.h"

#include "editor/IconButtons.h"
#include "editor/VokraLookAndFeel.h"

namespace cv::vokra
{
namespace
{
// In the order of tags::Matching; the row has no label of its own, so each choice names the row.
const juce::StringArray kMatchingChoices { "SAMPLE TYPES: WHOLE WORDS",
                                           "SAMPLE TYPES: ANY NAME FORM",
                                           "SAMPLE TYPES: NAME AND SOUND" };
// All five row labels share this height.
constexpr float kLabelFontHeight = 12.0f;
// The hex field's background is the accent blended 8% towards the ink, so it sits just off the
// page colour.
constexpr float kInkShare = 0.08f;
constexpr juce::uint32 kDefaultColour = 0xffebebeb;
constexpr int kHexDigits = 6;
// Seven characters leaves room for a leading "#" before the six digits.
constexpr int kMaxHexFieldLength = 7;
// Together with "#", this is also the hex field's input restriction, so the editor refuses other
// keys before parseHexColour ever sees them.
const juce::String kHexCharacters { "0123456789ABCDEFabcdef" };
constexpr int kSelectorWidth = 300;
constexpr int kSelectorHeight = 280;

// Disabled draws at 0.3, idle at 0.9, highlighted at full strength (see paintButton).
constexpr float kPipetteDisabledAlpha = 0.3f;
constexpr float kPipetteIdleAlpha = 0.9f;
// The icon box is inset from the pill by 24% of the pill's height on every side.
constexpr float kPipetteInset = 0.24f;

// Six hex digits after an optional "#", as an opaque colour.
bool parseHexColour (const juce::String& text, juce::Colour& result)
{
    // Trimming lets pasted text with surrounding spaces or a trailing newline still parse.
    auto digits = text.trim();
    if (digits.startsWithChar ('#'))
        digits = digits.substring (1);
    // For example, "#1a2B3c" becomes "1a2B3c" and is accepted, while "#FFF" or "12345G" are
    // rejected; on rejection, result is left untouched.
    if (digits.length() != kHexDigits || ! digits.containsOnly (kHexCharacters))
        return false;
    // Six digits give 0x00RRGGBB with a zero alpha byte, so the alpha is forced opaque: "1A2B3C"
    // becomes 0x001A2B3C, then 0xFF1A2B3C.
    result = juce::Colour (static_cast<juce::uint32> (digits.getHexValue32()))
                 .withAlpha (static_cast<juce::uint8> (0xff));
    return true;
}
} // namespace

//==============================================================================
void PipetteButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    juce::Rectangle<float> pill;
    // pill is passed by reference and read below as the area the icon is fitted into.
    iconbtn::paintPill (g, *this, pill, highlighted, down);

    const auto ink = themeInk (*this);
    // Disabled takes precedence over highlighted, so a disabled button stays faint even under the
    // mouse.
    g.setColour (ink.withAlpha (! isEnabled() ? kPipetteDisabledAlpha
                                              : (highlighted ? 1.0f : kPipetteIdleAlpha)));

    // Example: a 28x20 pill is inset by 4.8 on each side, giving an 18.4x10.4 box, so s is 10.4
    // and the square is centred in the box.
    const auto box = pill.reduced (kPipetteInset * pill.getHeight());
    const auto s = juce::jmin (box.getWidth(), box.getHeight());
    const auto square = juce::Rectangle<float> (s, s).withCentre (box.getCentre());
    // Maps unit coordinates onto the square: (0,0) is its top-left corner and (1,1) its
    // bottom-right.
    const auto at = [&] (float x, float y)
    { return square.getPosition() + juce::Point<float> (x * s, y * s); };

    // A tapered body from the bulb down-left to the tip.
    const auto tip = at (0.18f, 0.76f);
    const auto top = at (0.78f, 0.18f);
    // This is the tip-to-top direction turned by 90 degrees. With top - tip = (0.6s, -0.58s),
    // across = (-0.58s, -0.6s), and their dot product is zero.
    const auto across = juce::Point<float> (top.y - tip.y, tip.x - top.x);
    // Scaled to length 0.11 s, so the body is 0.22 s wide at the bulb end and narrows to a point
    // at the tip.
    const auto halfWidth = across * (0.11f * s / across.getDistanceFromOrigin());
    juce::Path body;
    body.startNewSubPath (top + halfWidth);
    body.lineTo (top - halfWidth);
    body.lineTo (tip);
    body.closeSubPath();
    // A bulb of diameter 0.34 s, centred on the top point, covers the flat end of the triangle.
    body.addEllipse (juce::Rectangle<float> (0.34f * s, 0.34f * s).withCentre (top));
    g.fillPath (body);
}

//==============================================================================
SettingsPage::SettingsPage (VokraSettings& userSettings)
    : settings (userSettings), colour (userSettings.accent)
{
    titleLabel.setText ("BACKGROUND COLOUR", juce::dontSendNotification);
    titleLabel.setComponentID ("titleLabel");
    setUpColourRow();
    setUpExportRows();
    setUpMatchingChoice();

    // All five labels get the same font here; the hex field sets its own font separately.
    for (auto* label : { &titleLabel, &folderLabel, &formatLabel, &bitDepthLabel, &rateLabel })
        label->setFont (VokraLookAndFeel::inter (kLabelFontHeight, true));

    for (auto* child : std::initializer_list<juce::Component*> {
             &titleLabel, &swatchButton, &hexEditor, &pasteButton, &pipetteButton, &resetButton,
             &folderLabel, &folderButton, &formatLabel, &formatBox, &bitDepthLabel, &bitDepthBox,
             &rateLabel, &rateBox, &matchingBox })
        addAndMakeVisible (child);
    // Called once by hand so the labels and hex field take their ink from the accent before any
    // look-and-feel change arrives.
    lookAndFeelChanged();
}

// The selector and the chooser report to this page; they go first. A selector delivers its
// pending change as it goes, and that change must not reach a page that is going too.
SettingsPage::~SettingsPage()
{
    // Clearing the callback first means a change the selector delivers while closing finds nothing
    // to call, since ColourListener checks for an empty callback.
    if (colourListener != nullptr)
        colourListener->callback = nullptr;
    colourBox.close();
    chooser.reset();
}

void SettingsPage::setUpColourRow()
{
    swatchButton.setComponentID ("swatchButton");
    // Both colour ids are set so the swatch shows the same colour in either toggle state;
    // applyColour keeps them in step.
    swatchButton.setColour (juce::TextButton::buttonColourId, colour);
    swatchButton.setColour (juce::TextButton::buttonOnColourId, colour);
    swatchButton.setTooltip ("Choose the interface background colour.");
    swatchButton.onClick = [this] { openColourPicker(); };

    hexEditor.setComponentID ("hexEditor");
    hexEditor.setInputRestrictions (kMaxHexFieldLength, "#" + kHexCharacters);
    hexEditor.setFont (VokraLookAndFeel::inter (12.0f, false));
    hexEditor.setText (hexText (colour), false);
    // Both Return and losing focus commit the field; text that does not parse is replaced by the
    // current colour.
    hexEditor.onReturnKey = [this] { applyHexInput(); };
    hexEditor.onFocusLost = [this] { applyHexInput(); };

    pasteButton.setComponentID ("pasteButton");
    pasteButton.setTooltip ("Paste a #RRGGBB colour from the clipboard and apply it.");
    pasteButton.onClick = [this]
    { applyPastedText (juce::SystemClipboard::getTextFromClipboard()); };

    pipetteButton.setComponentID ("pipetteButton");
    pipetteButton.setTooltip (juce::String::fromUTF8 (
        "Eyedropper \xe2\x80\x94 click, then click anywhere on screen to pick that colour."));
    pipetteButton.onClick = [this]
    {
        // The page does not sample the screen itself; without an owner-supplied handler, the
        // button does nothing.
        if (onPickScreenColour)
            onPickScreenColour();
    };

    resetButton.setComponentID ("resetButton");
    resetButton.setTooltip ("Reset the background to the default colour (#EBEBEB).");
    // Reset goes through applyColour, so the settings, field, swatch and callbacks update exactly
    // as they do for a picked colour.
    resetButton.onClick = [this] { applyColour (juce::Colour (kDefaultColour)); };
}

void SettingsPage::setUpChoice (juce::ComboBox& box, const juce::StringArray& names, int index,
                                std::function<void (int)> store)
{
    // Item ids start at 1 because a ComboBox uses 0 for "no selection"; indices stay zero-based,
    // so a settings value maps directly to a row.
    box.addItemList (names, 1);
    // An index outside the list selects nothing.
    box.setSelectedItemIndex (index, juce::dontSendNotification);
    // The box is captured by reference: every box passed in is a member of the page, so it
    // outlives the lambda stored in it.
    box.onChange = [&box, store] { store (box.getSelectedItemIndex()); };
}

void SettingsPage::setUpExportRows()
{
    folderLabel.setText ("EXPORT FOLDER", juce::dontSendNotification);
    folderLabel.setComponentID ("folderLabel");
    folderButton.setComponentID ("folderButton");
    // An empty export folder shows a prompt instead of a path.
    folderButton.setButtonText (settings.exportFolder.isEmpty() ? juce::String ("CHOOSE...")
                                                                : settings.exportFolder);
    folderButton.onClick = [this] { chooseFolder(); };

    formatLabel.setText ("FORMAT", juce::dontSendNotification);
    bitDepthLabel.setText ("BIT DEPTH", juce::dontSendNotification);
    rateLabel.setText ("SAMPLE RATE", juce::dontSendNotification);
    formatLabel.setComponentID ("formatLabel");
    bitDepthLabel.setComponentID ("bitDepthLabel");
    rateLabel.setComponentID ("rateLabel");
    formatBox.setComponentID ("formatBox");
    bitDepthBox.setComponentID ("bitDepthBox");
    rateBox.setComponentID ("rateBox");

    // onSettingsChanged is looked up at call time, so a handler assigned after construction is
    // still reached.
    const auto changed = [this]
    {
        if (onSettingsChanged)
            onSettingsChanged();
    };
    // Each setter receives the zero-based row index, so the order of the names lists must match
    // what the setters expect.
    setUpChoice (formatBox, VokraSettings::formatNames(), settings.format,
                 [this, changed] (int index)
                 {
                     settings.setFormat (index);
                     changed();
                 });
    setUpChoice (bitDepthBox, VokraSettings::bitDepthNames(), settings.bitDepth,
                 [this, changed] (int index)
                 {
                     settings.setBitDepth (index);
                     changed();
                 });
    setUpChoice (rateBox, VokraSettings::rateNames(), settings.rate,
                 [this, changed] (int index)
                 {
                     settings.setRate (index);
                     changed();
                 });
}

void SettingsPage::setUpMatchingChoice()
{
    matchingBox.setComponentID ("matchingBox");
    matchingBox.setTooltip (
        "How a slot reads a sample's type. Whole words: the type's word stands alone in the "
        "name (\"Kick_01\"). Any name form: also \"kick01\", \"HatClosed\" and the short "
        "names of drum machines (\"CHH\", \"SN3\", \"t1\"), with lengths measured on what "
        "is heard. Name and sound: a name that says no type takes the type its sound gives.");
    // The enum's value doubles as the starting row, so kMatchingChoices must stay in the enum's
    // order.
    setUpChoice (matchingBox, kMatchingChoices, static_cast<int> (settings.matching),
                 [this] (int index)
                 {
                     settings.matching = static_cast<tags::Matching> (
                         juce::jlimit (0, static_cast<int> (kMatchingChoices.size()) - 1, index));
                     if (onMatchingChanged)
                         onMatchingChanged (settings.matching);
                     if (onSettingsChanged)
                         onSettingsChanged();
                 });
}

juce::String SettingsPage::hexText (juce::Colour c)
{
    // Alpha is dropped: Colour 0xFF1A2B3C gives "#1A2B3C".
    return juce::String::formatted ("#%02X%02X%02X", c.getRed(), c.getGreen(), c.getBlue());
}

void SettingsPage::applyColour (juce::Colour c)
{
    colour = c;
    // The accent is stored as a 32-bit ARGB value; PreferencesTabs reads it back in the same form.
    settings.accent = c.getARGB();
    swatchButton.setColour (juce::TextButton::buttonColourId, c);
    swatchButton.setColour (juce::TextButton::buttonOnColourId, c);
    // Passing false sends no text-change message, so updating the field does not trigger another
    // commit.
    hexEditor.setText (hexText (c), false);
    if (onColourChanged)
        onColourChanged (c);
    if (onSettingsChanged)
        onSettingsChanged();
    // This makes lookAndFeelChanged run again, which re-derives the label and hex field colours
    // from the new accent.
    sendLookAndFeelChange();
    repaint();
}

void SettingsPage::applyHexInput()
{
    juce::Colour parsed;
    if (parseHexColour (hexEditor.getText(), parsed))
        applyColour (parsed);
    else
        hexEditor.setText (hexText (colour), false);
}

void SettingsPage::applyPastedText (const juce::String& text)
{
    juce::Colour parsed;
    // Unlike typed input, bad clipboard text leaves both the field and the colour as they were.
    if (parseHexColour (text, parsed))
        applyColour (parsed);
}

juce::File SettingsPage::chooserStartFolder() const
{
    // The stored path is used as it is, whether or not that folder still exists.
    if (settings.exportFolder.isNotEmpty())
        return juce::File (settings.exportFolder);
    return juce::File::getSpecialLocation (juce::File::userMusicDirectory);
}

void SettingsPage::chooseFolder()
{
    // launchAsync returns at once, so the chooser is kept as a member until its callback runs.
    chooser =
        std::make_unique<juce::FileChooser> ("Export folder", chooserStartFolder(), juce::String());
    chooser->launchAsync (juce::FileBrowserComponent::openMode |
                              juce::FileBrowserComponent::canSelectDirectories,
                          [this] (const juce::FileChooser& finished)
                          {
                              const auto result = finished.getResult();
                              // Cancelling gives a default File, which leaves the settings and
                              // button unchanged.
                              if (result != juce::File())
                                  folderChosen (result);
                              // Releases the chooser once it has answered; the next click creates
                              // a new one.
                              chooser.reset();
                          });
}

void SettingsPage::folderChosen (const juce::File& folder)
{
    settings.setExportFolder (folder.getFullPathName());
    // The button is compared with the value the settings now hold, not with the chosen path, and
    // repainted only when its text actually changes.
    if (folderButton.getButtonText() != settings.exportFolder)
    {
        folderButton.setButtonText (settings.exportFolder);
        folderButton.repaint();
    }
    if (onSettingsChanged)
        onSettingsChanged();
}

void SettingsPage::openColourPicker()
{
    // The old selector reports to the old listener until it is gone.
    colourBox.close();
    auto selector = std::make_unique<juce::ColourSelector> (
        juce::ColourSelector::showColourAtTop | juce::ColourSelector::showSliders |
            juce::ColourSelector::showColourspace,
        4, 7);
    // Setting the starting colour without notification means opening the selector applies nothing.
    selector->setCurrentColour (colour, juce::dontSendNotification);
    selector->setSize (kSelectorWidth, kSelectorHeight);

    // A fresh listener replaces the old one only after the old selector has been closed above.
    colourListener = std::make_unique<ColourListener>();
    colourListener->callback = [this] (juce::ChangeBroadcaster* source)
    {
        if (auto* changed = dynamic_cast<juce::ColourSelector*> (source))
            applyColour (changed->getCurrentColour().withAlpha (static_cast<juce::uint8> (0xff)));
    };
    selector->addChangeListener (colourListener.get());
    // The selector opens as a pop-up anchored to the swatch.
    colourBox.launch (std::move (selector), swatchButton);
}

void SettingsPage::lookAndFeelChanged()
{
    const auto accent = dialogAccent (*this);
    // The ink comes from the accent, so text colours follow every change of the background.
    const auto ink = inkFor (accent);
    for (auto* label : { &titleLabel, &folderLabel, &formatLabel, &bitDepthLabel, &rateLabel })
        label->setColour (juce::Label::textColourId, ink);

    hexEditor.setColour (juce::TextEditor::textColourId, ink);
    // setColour only affects text typed afterwards, so the existing text is recoloured explicitly.
    hexEditor.applyColourToAllText (ink);
    hexEditor.setColour (juce::TextEditor::backgroundColourId,
                         accent.interpolatedWith (ink, kInkShare));
    hexEditor.setColour (juce::TextEditor::outlineColourId,
                         ink.withAlpha (VokraLookAndFeel::kFaintAlpha));
}

void SettingsPage::paint (juce::Graphics& g)
{
    g.fillAll (dialogAccent (*this));
    g.setColour (juce::Colours::black);
    // The frame is drawn by the page, 2 px outside the swatch's bounds, so it encloses the swatch
    // rather than being clipped by it.
    g.drawRoundedRectangle (swatchButton.getBounds().expanded (2).toFloat(), 5.0f, 1.6f);
}

void SettingsPage::resized()
{
    constexpr int kLabelHeight = 16;
    constexpr int kFieldHeight = 26;
    constexpr int kGap = 8;

    // Margins are 18 px left and right and 16 px top and bottom; jmax keeps the size from going
    // negative when the page is smaller than 36x32.
    auto area = juce::Rectangle<int> (18, 16, juce::jmax (getWidth() - 36, 0),
                                      juce::jmax (getHeight() - 32, 0));
    titleLabel.setBounds (area.removeFromTop (kLabelHeight));

    auto colourRow = area.removeFromTop (28);
    // Each control takes its width from the left and is inset vertically, then a gap follows. The
    // five widths plus five gaps come to 314 px, the trailing gap included.
    const auto place = [&colourRow] (juce::Component& c, int width, int inset)
    {
        c.setBounds (colourRow.removeFromLeft (width).reduced (0, inset));
        colourRow.removeFromLeft (kGap);
    };
    place (swatchButton, 26, 1);
    place (hexEditor, 92, 2);
    place (pasteButton, 64, 2);
    place (pipetteButton, 28, 1);
    place (resetButton, 64, 2);

    area.removeFromTop (14);
    folderLabel.setBounds (area.removeFromTop (kLabelHeight));
    folderButton.setBounds (area.removeFromTop (kFieldHeight));

    // Each remaining row is a 10 px gap, a 16 px label and a 26 px box; removeFromTop clamps, so a
    // page that is too short leaves the lower rows with zero height.
    for (auto [label, box] :
         { std::pair<juce::Label*, juce::ComboBox*> { &formatLabel, &formatBox },
           { &bitDepthLabel, &bitDepthBox },
           { &rateLabel, &rateBox } })
    {
        area.removeFromTop (10);
        label->setBounds (area.removeFromTop (kLabelHeight));
        box->setBounds (area.removeFromTop (kFieldHeight));
    }

    area.removeFromTop (10);
    matchingBox.setBounds (area.removeFromTop (kFieldHeight));
}

//==============================================================================
PreferencesTabs::PreferencesTabs (VokraSettings& settings)
    : juce::TabbedComponent (juce::TabbedButtonBar::TabsAtTop), page (settings)
{
    // The tab colour is taken from the settings once, at construction.
    const auto accent = juce::Colour (settings.accent);
    setTabBarDepth (kTabBarDepth);
    setOutline (0);
    setColour (juce::TabbedComponent::backgroundColourId, accent);
    // Passing false keeps the tabs from deleting the page, which is a member of this component.
    addTab ("SETTINGS", accent, &page, false);
    setCurrentTabIndex (0);
}

PreferencesTabs::~PreferencesTabs()
{
    // Detaches the page from the tabs while it is still alive, since the page member is destroyed
    // after this body runs and before the base class.
    clearTabs();
}

juce::Component* SettingsPage::colourSelector() const
{
    // Returns whatever colourBox currently holds.
    return colourBox.content();
}

} // namespace cv::vokra
