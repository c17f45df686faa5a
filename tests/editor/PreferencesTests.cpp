/*
 * Tests the preferences page on its own and inside a running editor: its row layout, how typed,
 * pasted, picked and chosen values reach VokraSettings and get reported, and the screen colour
 * picker behind the eyedropper. PageOnSettings builds a SettingsPage over its own settings object
 * and records every colour and settings report, so a test can read back both what was written and
 * how often it was announced. EditorWithPreferences instead opens the real editor and its
 * Preferences window through the options button, so theme, settings file and window handling can
 * be checked end to end. Tests that need a window server skip when hasDisplay() is false, and they
 * run the message loop before checking, so that work posted by clicks and pickers has happened.
 */
#include "editor/DialogTestSupport.h"
#include "editor/EditorTestSupport.h"
#include "editor/PreferencesPanel.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vokra_test
{
namespace
{
using cv::vokra::PreferencesTabs;
using cv::vokra::SettingsPage;
using cv::vokra::VokraSettings;

// A page on its own, recording what it reports.
struct PageOnSettings
{
    // The tests read p.settings back after acting on the page, so the page must be built over this
    // member; settings is declared before page and initialised first. The callbacks capture this,
    // so a PageOnSettings is only used where it was constructed.
    explicit PageOnSettings (VokraSettings initial = {}) : settings (std::move (initial))
    {
        page = std::make_unique<SettingsPage> (settings);
        // 540 by 300 is the size at which RowsAtTheirPlaces expects its fixed row bounds.
        page->setSize (540, 300);
        // Colours are kept in the order reported and settings reports are only counted, so a test
        // can check which colour came first and that both counts agree.
        page->onColourChanged = [this] (juce::Colour c) { colours.push_back (c); };
        page->onSettingsChanged = [this] { ++settingsChanges; };
    }

    VokraSettings settings;
    std::unique_ptr<SettingsPage> page;
    std::vector<juce::Colour> colours;
    int settingsChanges = 0;
};

TEST (SettingsPage, RowsAtTheirPlaces)
{
    PageOnSettings p;
    auto& page = *p.page;
    // Full-width rows span 540 less two 18-pixel margins, 504 wide. Each label is 16 high and its
    // control starts right under it: folderLabel at 74 puts folderButton at 90, which ends at 116,
    // and after a 10-pixel gap formatLabel starts at 126. The colour row instead packs swatch, hex
    // field and buttons from x 18 with 8-pixel gaps, e.g. swatch 18 + 26 + 8 gives the hex field
    // at 52.
    const std::pair<juce::Component*, juce::Rectangle<int>> expected[] {
        { &control<juce::Label> (page, "titleLabel"), { 18, 16, 504, 16 } },
        { &control<juce::TextButton> (page, "swatchButton"), { 18, 33, 26, 26 } },
        { &control<juce::TextEditor> (page, "hexEditor"), { 52, 34, 92, 24 } },
        { &control<juce::TextButton> (page, "pasteButton"), { 152, 34, 64, 24 } },
        { &control<cv::vokra::PipetteButton> (page, "pipetteButton"), { 224, 33, 28, 26 } },
        { &control<juce::TextButton> (page, "resetButton"), { 260, 34, 64, 24 } },
        { &control<juce::Label> (page, "folderLabel"), { 18, 74, 504, 16 } },
        { &control<juce::TextButton> (page, "folderButton"), { 18, 90, 504, 26 } },
        { &control<juce::Label> (page, "formatLabel"), { 18, 126, 504, 16 } },
        { &control<juce::ComboBox> (page, "formatBox"), { 18, 142, 504, 26 } },
        { &control<juce::Label> (page, "bitDepthLabel"), { 18, 178, 504, 16 } },
        { &control<juce::ComboBox> (page, "bitDepthBox"), { 18, 194, 504, 26 } },
        { &control<juce::Label> (page, "rateLabel"), { 18, 230, 504, 16 } },
        { &control<juce::ComboBox> (page, "rateBox"), { 18, 246, 504, 26 } },
    };
    // Each row's component ID is streamed with a failure so the row that moved is named.
    for (const auto& [component, bounds] : expected)
        EXPECT_EQ (component->getBounds(), bounds) << component->getComponentID();

    // A short page gives the last rows what is left.
    page.setSize (540, 200);
    // At 200 high the rows no longer fit: the last two boxes keep their width but get zero height
    // rather than a negative one.
    EXPECT_EQ (control<juce::ComboBox> (page, "bitDepthBox").getBounds(),
               juce::Rectangle<int> (18, 184, 504, 0));
    EXPECT_EQ (control<juce::ComboBox> (page, "rateBox").getHeight(), 0);

    // The tab bar takes the top 30 pixels, so tabs 330 high leave the page exactly the 300 used
    // above.
    PreferencesTabs tabs (p.settings);
    tabs.setSize (540, 330);
    EXPECT_EQ (tabs.getNumTabs(), 1);
    EXPECT_EQ (tabs.getTabNames()[0], "SETTINGS");
    EXPECT_EQ (tabs.page.getBounds(), juce::Rectangle<int> (0, 30, 540, 300));
}

// Each case gives the typed text, the accent expected afterwards and what the field must then
// show.
TEST (SettingsPage, TypedHexAppliesSixDigitsAndOtherwiseShowsTheColourAgain)
{
    struct Case
    {
        const char* typed;
        juce::uint32 accent;
        const char* shown;
    };
    // Only six hex digits, with or without a leading #, are applied, as an opaque colour shown in
    // upper case with #. Three digits, five digits or a bare # keep the starting accent
    // 0xffebebeb, and the field is rewritten to show it again as #EBEBEB.
    const Case cases[] {
        { "#1a2b3c", 0xff1a2b3c, "#1A2B3C" }, { "00FF80", 0xff00ff80, "#00FF80" },
        { "abc", 0xffebebeb, "#EBEBEB" },     { "#12345", 0xffebebeb, "#EBEBEB" },
        { "#", 0xffebebeb, "#EBEBEB" },
    };
    for (const auto& c : cases)
    {
        PageOnSettings p;
        control<juce::TextEditor> (*p.page, "hexEditor").setText (c.typed, false);
        p.page->applyHexInput();
        EXPECT_EQ (p.settings.accent, c.accent) << c.typed;
        EXPECT_EQ (control<juce::TextEditor> (*p.page, "hexEditor").getText(), c.shown) << c.typed;
        // A colour report goes out only when an entry is applied; a rejected one reports nothing,
        // so here one report means the accent left 0xffebebeb.
        EXPECT_EQ (p.colours.size(), c.accent != 0xffebebeb ? 1u : 0u) << c.typed;
    }
}

// The Return path goes through the field's own key handling rather than applyHexInput, and pending
// messages are run so that any work the key press posted has taken place before the checks.
TEST (SettingsPage, ReturnInTheHexFieldApplies)
{
    PageOnSettings p;
    control<juce::TextEditor> (*p.page, "hexEditor").setText ("#1a2b3c", false);
    control<juce::TextEditor> (*p.page, "hexEditor")
        .keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    runPendingMessages();
    EXPECT_EQ (p.settings.accent, 0xff1a2b3cu);
    // Applying also recolours the swatch and sends exactly one settings report.
    EXPECT_EQ (control<juce::TextButton> (*p.page, "swatchButton")
                   .findColour (juce::TextButton::buttonColourId),
               juce::Colour (0xff1a2b3c));
    EXPECT_EQ (p.settingsChanges, 1);
}

TEST (SettingsPage, PasteTakesSixHexDigitsAndIgnoresAnythingElse)
{
    // Pasted text is trimmed of surrounding spaces and must then be six hex digits after at most
    // one #; eight digits, five digits, a doubled # and empty text all leave 0xffebebeb. Either
    // way the field ends up showing hexText of the resulting accent.
    const std::pair<const char*, juce::uint32> cases[] {
        { " #00ff00 ", 0xff00ff00 }, { "00FF00", 0xff00ff00 },   { "11223344", 0xffebebeb },
        { "#00ff0", 0xffebebeb },    { "##00ff00", 0xffebebeb }, { "", 0xffebebeb },
    };
    for (const auto& [pasted, accent] : cases)
    {
        PageOnSettings p;
        p.page->applyPastedText (pasted);
        EXPECT_EQ (p.settings.accent, accent) << pasted;
        EXPECT_EQ (control<juce::TextEditor> (*p.page, "hexEditor").getText(),
                   cv::vokra::SettingsPage::hexText (juce::Colour (accent)))
            << pasted;
    }
}

// Unlike applyPastedText, the button reads the system clipboard, which needs a display; the spaces
// around the text are trimmed as in a direct paste.
TEST (SettingsPage, PasteButtonReadsTheClipboard)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    PageOnSettings p;
    juce::SystemClipboard::copyTextToClipboard (" #00ff00 ");
    press (control<juce::TextButton> (*p.page, "pasteButton"));
    EXPECT_EQ (p.settings.accent, 0xff00ff00u);
}

TEST (SettingsPage, OutOfRangeIndicesSelectNothing)
{
    // Stored indices outside a box's items select nothing, giving selected ID 0: format 3 against
    // three items and bitDepth -1. A rate of 2 is within the rate box's list and shows as 96 KHZ.
    VokraSettings odd;
    odd.format = 3;
    odd.bitDepth = -1;
    odd.rate = 2;
    PageOnSettings p (odd);
    EXPECT_EQ (control<juce::ComboBox> (*p.page, "formatBox").getSelectedId(), 0);
    EXPECT_EQ (control<juce::ComboBox> (*p.page, "bitDepthBox").getSelectedId(), 0);
    EXPECT_EQ (control<juce::ComboBox> (*p.page, "rateBox").getText(), "96 KHZ");
    EXPECT_EQ (control<juce::ComboBox> (*p.page, "formatBox").getNumItems(), 3);
    EXPECT_EQ (control<juce::ComboBox> (*p.page, "bitDepthBox").getNumItems(), 2);
}

// Each combo writes its item index into its own field and sends one settings report per change,
// and no colour report.
TEST (SettingsPage, EachChoiceWritesItsSettingAndReportsOnce)
{
    PageOnSettings p;
    control<juce::ComboBox> (*p.page, "formatBox")
        .setSelectedItemIndex (2, juce::sendNotificationSync);
    control<juce::ComboBox> (*p.page, "bitDepthBox")
        .setSelectedItemIndex (1, juce::sendNotificationSync);
    control<juce::ComboBox> (*p.page, "rateBox")
        .setSelectedItemIndex (1, juce::sendNotificationSync);
    EXPECT_EQ (p.settings.format, 2);
    EXPECT_EQ (p.settings.bitDepth, 1);
    EXPECT_EQ (p.settings.rate, 1);
    EXPECT_EQ (p.settingsChanges, 3);
    EXPECT_TRUE (p.colours.empty());
}

TEST (SettingsPage, MatchingChoiceShowsWritesAndReportsTheLevel)
{
    using cv::vokra::tags::Matching;
    // The matching box's item index equals the Matching value, and each level is switched to the
    // next one modulo 3, so from index 2 the test wraps to 0.
    for (const auto initially : { Matching::words, Matching::names, Matching::sound })
    {
        VokraSettings settings;
        settings.matching = initially;
        PageOnSettings p (settings);
        std::vector<Matching> reported;
        p.page->onMatchingChanged = [&] (Matching level) { reported.push_back (level); };
        // At the size PreferencesTabs gives its page, the matching box must lie wholly inside the
        // page and below the rate box.
        p.page->setSize (PreferencesTabs::kWidth, PreferencesTabs::kPageHeight);

        auto& box = control<juce::ComboBox> (*p.page, "matchingBox");
        EXPECT_EQ (box.getSelectedItemIndex(), static_cast<int> (initially));
        EXPECT_TRUE (p.page->getLocalBounds().contains (box.getBounds()));
        EXPECT_GE (box.getY(), control<juce::ComboBox> (*p.page, "rateBox").getBottom());

        const auto next = static_cast<Matching> ((static_cast<int> (initially) + 1) % 3);
        box.setSelectedItemIndex (static_cast<int> (next), juce::sendNotificationSync);
        EXPECT_EQ (p.settings.matching, next);
        // Exactly one matching report with the new level and one settings report are expected per
        // change.
        EXPECT_EQ (reported, std::vector<Matching> { next });
        EXPECT_EQ (p.settingsChanges, 1);
    }
}

TEST (SettingsPage, ExportFolderButtonAndChooserStart)
{
    // With no export folder the button reads CHOOSE... and the chooser starts in the user's music
    // directory.
    PageOnSettings none;
    EXPECT_EQ (control<juce::TextButton> (*none.page, "folderButton").getButtonText(), "CHOOSE...");
    EXPECT_EQ (none.page->chooserStartFolder(),
               juce::File::getSpecialLocation (juce::File::userMusicDirectory));

    TempFolder temp;
    // Once a folder is chosen, its full path is stored, shown as the button text and used as the
    // next chooser start, with a single settings report.
    none.page->folderChosen (temp.path());
    EXPECT_EQ (none.settings.exportFolder, temp.path().getFullPathName());
    EXPECT_EQ (control<juce::TextButton> (*none.page, "folderButton").getButtonText(),
               temp.path().getFullPathName());
    EXPECT_EQ (none.page->chooserStartFolder(), temp.path());
    EXPECT_EQ (none.settingsChanges, 1);

    // Settings that already name a folder show it on the button from construction.
    VokraSettings chosen;
    chosen.exportFolder = temp.path().getFullPathName();
    PageOnSettings some (chosen);
    EXPECT_EQ (control<juce::TextButton> (*some.page, "folderButton").getButtonText(),
               chosen.exportFolder);
}

TEST (SettingsPage, ColourSelectorChangesApplyOpaqueAndReportEachTime)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    PageOnSettings p;
    // The page is put on the desktop and made visible before the colour picker is opened.
    p.page->addToDesktop (0);
    p.page->setVisible (true);
    p.page->openColourPicker();
    ASSERT_TRUE (p.page->colourSelector() != nullptr);
    auto& selector = dynamic_cast<juce::ColourSelector&> (*p.page->colourSelector());
    // The selector opens on the current accent, here the starting 0xffebebeb.
    EXPECT_EQ (selector.getCurrentColour(), juce::Colour (0xffebebeb));

    // A translucent choice, alpha 0x80, is reported and applied with full alpha, so 0x80102030
    // arrives as 0xff102030.
    selector.setCurrentColour (juce::Colour (0x80102030));
    runPendingMessages();
    selector.setCurrentColour (juce::Colour (0xff405060));
    runPendingMessages();
    EXPECT_EQ (p.settings.accent, 0xff405060u);
    // The selector may send any number of reports, so only a lower bound is checked, with every
    // colour report matched by one settings report.
    ASSERT_GE (p.colours.size(), 2u);
    EXPECT_EQ (p.colours.front(), juce::Colour (0xff102030));
    EXPECT_EQ (p.settingsChanges, static_cast<int> (p.colours.size()));
}

// The preferences of an open editor, in their window.
struct EditorWithPreferences
{
    // The editor must be visible and on the desktop for the options button to open the Preferences
    // window; running pending messages lets the window appear.
    EditorWithPreferences()
    {
        open.editor->setVisible (true);
        open.editor->addToDesktop (0);
        click (open.get<juce::Button> ("optionsButton"));
        runPendingMessages();
    }

    // Returns null while no preferences window is open, which the tests use to see it closed or
    // reopened.
    SettingsPage* page() const
    {
        auto* tabs = dynamic_cast<PreferencesTabs*> (open.editor->preferencesContent());
        return tabs != nullptr ? &tabs->page : nullptr;
    }

    // dynamic_cast to a reference throws std::bad_cast if the editor's look-and-feel is not a
    // VokraLookAndFeel.
    juce::Colour editorAccent() const
    {
        return dynamic_cast<cv::vokra::VokraLookAndFeel&> (open.editor->getLookAndFeel()).accent;
    }

    OpenEditor open;
};

TEST (Preferences, OptionsOpensOneWindowAndAClickElsewhereClosesIt)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    EditorWithPreferences e;
    auto* page = e.page();
    ASSERT_NE (page, nullptr);
    auto* window = page->getTopLevelComponent();
    EXPECT_EQ (window->getName(), "Preferences");
    EXPECT_EQ (window->getWidth() >= 540, true);
    EXPECT_TRUE (window->isAlwaysOnTop());

    // A second options click must bring back the same page, not build another window.
    click (e.open.get<juce::Button> ("optionsButton"));
    runPendingMessages();
    EXPECT_EQ (e.page(), page); // the same window, brought to the front

    // A mouse down on another part of the editor closes the preferences window.
    e.open.editor->mouseDown (mouseEvent (e.open.get<juce::Component> ("tagBox"),
                                          juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (e.page(), nullptr);
}

TEST (Preferences, ResetReThemesTheEditorAndRewritesTheSettingsFile)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    EditorWithPreferences e;
    auto* page = e.page();
    ASSERT_NE (page, nullptr);
    const auto settingsFile = e.open.processor.userSettings().settingsFile();

    // A dark accent re-themes the editor: ink turns white, so the page's title label is white text
    // and the window background takes the accent.
    page->applyPastedText ("#202020");
    EXPECT_EQ (e.editorAccent(), juce::Colour (0xff202020));
    EXPECT_EQ (e.open.processor.userSettings().accent, 0xff202020u);
    EXPECT_EQ (dynamic_cast<cv::vokra::VokraLookAndFeel&> (e.open.editor->getLookAndFeel()).ink(),
               juce::Colours::white);
    EXPECT_EQ (control<juce::Label> (*page, "titleLabel").findColour (juce::Label::textColourId),
               juce::Colours::white);
    EXPECT_EQ (page->getTopLevelComponent()->findColour (juce::ResizableWindow::backgroundColourId),
               juce::Colour (0xff202020));

    // Reset returns the accent to 0xffebebeb in the processor's settings, the editor theme and the
    // hex field, and writes the settings file.
    press (control<juce::TextButton> (*page, "resetButton"));
    EXPECT_EQ (e.open.processor.userSettings().accent, 0xffebebebu);
    EXPECT_EQ (e.editorAccent(), juce::Colour (0xffebebeb));
    EXPECT_EQ (control<juce::TextEditor> (*page, "hexEditor").getText(), "#EBEBEB");
    const auto xml = juce::parseXML (settingsFile);
    ASSERT_NE (xml, nullptr);
    // The accent is read as a double because 0xffebebeb, 4293651435, is above the int range of
    // getIntAttribute.
    EXPECT_EQ (static_cast<juce::uint32> (xml->getDoubleAttribute ("accent")), 0xffebebebu);

    // Any choice, not only the accent, is written straight to the settings file: format index 1 is
    // read back at once.
    control<juce::ComboBox> (*page, "formatBox")
        .setSelectedItemIndex (1, juce::sendNotificationSync);
    EXPECT_EQ (juce::parseXML (settingsFile)->getIntAttribute ("format"), 1);
}

TEST (Preferences, TheEyedropperClosesTheWindowAndComesBackWithThePickedColourApplied)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    EditorWithPreferences e;
    ASSERT_NE (e.page(), nullptr);
    // The eyedropper closes the preferences window first, so e.page() is null while the overlay is
    // up.
    press (control<cv::vokra::PipetteButton> (*e.page(), "pipetteButton"));
    runPendingMessages();
    EXPECT_EQ (e.page(), nullptr);

    // waitForColourPicker gives the overlay once it is shown, and a click at (5, 5) picks the
    // screen colour there.
    auto* overlay = waitForColourPicker ({ 5, 5 });
    ASSERT_NE (overlay, nullptr);
    overlay->mouseDown (
        mouseEvent (*overlay, juce::ModifierKeys::leftButtonModifier, { 5.0f, 5.0f }));
    runPendingMessages();

    // The picked colour arrives opaque and is the same value in the editor theme, the processor's
    // settings and the settings file.
    EXPECT_TRUE (e.editorAccent().isOpaque());
    EXPECT_EQ (e.editorAccent().getARGB(), e.open.processor.userSettings().accent);
    const auto xml = juce::parseXML (e.open.processor.userSettings().settingsFile());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (static_cast<juce::uint32> (xml->getDoubleAttribute ("accent")),
               e.open.processor.userSettings().accent);
    // The preferences are back, their swatch and field showing the picked colour.
    ASSERT_NE (e.page(), nullptr);
    EXPECT_EQ (control<juce::TextButton> (*e.page(), "swatchButton")
                   .findColour (juce::TextButton::buttonColourId),
               e.editorAccent());
    // The hex field shows # and the upper-case colour without alpha.
    EXPECT_EQ (control<juce::TextEditor> (*e.page(), "hexEditor").getText(),
               "#" + e.editorAccent().toDisplayString (false).toUpperCase());
}

// A window of one colour, to be picked from the screen; left alone by the window manager.
struct ColourWindow : juce::Component
{
    explicit ColourWindow (juce::Colour c) : colour (c)
    {
        // Opaque and filling itself in one colour, so every pixel inside the window is exactly
        // that colour on screen.
        setOpaque (true);
        setBounds (200, 200, 300, 200);
        addToDesktop (juce::ComponentPeer::windowIsTemporary);
        setVisible (true);
    }
    void paint (juce::Graphics& g) override
    {
        g.fillAll (colour);
        // Paints are counted so the test can wait until the window has drawn at least once.
        ++paints;
    }
    juce::Colour colour;
    int paints = 0;
};

TEST (ScreenColourPicker, AClickPicksThePixelUnderItAndEscapeCancels)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    ColourWindow window (juce::Colour (0xff12ab34));
    ASSERT_TRUE (runMessagesUntil ([&] { return window.paints > 0; }, 5000));
    runMessagesUntil ([] { return false; },
                      500); // lets the window manager place it and the server show it
    const auto centre = window.getScreenBounds().getCentre();

    std::vector<uint32_t> picked;
    cv::vokra::pickColorFromScreen ([&] (uint32_t c) { picked.push_back (c); });
    // The picker is one overlay spanning the union of all displays, found under the window's
    // centre by its ID.
    auto* overlay = juce::Desktop::getInstance().findComponentAt (centre);
    ASSERT_NE (overlay, nullptr);
    ASSERT_EQ (overlay->getComponentID(), "screenColourPicker");
    EXPECT_EQ (overlay->getBounds(),
               juce::Desktop::getInstance().getDisplays().getTotalBounds (false));
    // A left click at the centre picks the window's colour 0xff12ab34 exactly.
    overlay->mouseDown (
        mouseEvent (*overlay, juce::ModifierKeys::leftButtonModifier, centre.toFloat()));
    runPendingMessages();
    EXPECT_EQ (picked, std::vector<uint32_t> ({ 0xff12ab34 }));

    cv::vokra::pickColorFromScreen ([&] (uint32_t c) { picked.push_back (c); });
    overlay = juce::Desktop::getInstance().findComponentAt (centre);
    ASSERT_NE (overlay, nullptr);
    // Escape cancels: the callback gets 0 and the overlay no longer sits under the centre.
    overlay->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    runPendingMessages();
    EXPECT_EQ (picked, std::vector<uint32_t> ({ 0xff12ab34, 0 }));
    EXPECT_NE (juce::Desktop::getInstance().findComponentAt (centre), overlay);
}

// The screen is sampled once the editor has painted itself where the preferences window was: the
// eyedropper picks the editor's own colour there, not an empty screen.
TEST (ScreenColourPicker, TheEyedropperSeesTheEditorWhereThePreferencesWere)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    EditorWithPreferences e;
    ASSERT_NE (e.page(), nullptr);
    // The sample point is the centre of the preferences page on screen. It must fall inside the
    // editor so that the editor's own one-pixel snapshot there gives the colour to expect.
    const auto where = e.page()->getScreenBounds().getCentre();
    const auto local = e.open.editor->getLocalPoint (nullptr, where);
    ASSERT_TRUE (e.open.editor->getLocalBounds().contains (local));
    const auto painted =
        e.open.editor->createComponentSnapshot ({ local.x, local.y, 1, 1 }).getPixelAt (0, 0);

    press (control<cv::vokra::PipetteButton> (*e.page(), "pipetteButton"));
    auto* overlay = waitForColourPicker (where);
    ASSERT_NE (overlay, nullptr);
    overlay->mouseDown (mouseEvent (*overlay, juce::ModifierKeys::leftButtonModifier,
                                    overlay->getLocalPoint (nullptr, where).toFloat()));
    runPendingMessages();

    const auto picked = juce::Colour (e.open.processor.userSettings().accent);
    // Red, green and blue may each differ by up to 24 from the snapshot; alpha is not compared.
    for (const auto& [a, b] : { std::pair { picked.getRed(), painted.getRed() },
                                std::pair { picked.getGreen(), painted.getGreen() },
                                std::pair { picked.getBlue(), painted.getBlue() } })
        EXPECT_NEAR (a, b, 24) << picked.toDisplayString (false) << " against "
                               << painted.toDisplayString (false);
}

TEST (ScreenColourPicker, WithoutADisplayCallsBackWithZeroAtOnce)
{
    // With DISPLAY unset the picker calls back at once with 0. DISPLAY is put back, only if it was
    // set, before the check, so a failure cannot leave it unset for later tests.
    const juce::String display (std::getenv ("DISPLAY"));
    unsetenv ("DISPLAY");
    std::vector<uint32_t> picked;
    cv::vokra::pickColorFromScreen ([&] (uint32_t c) { picked.push_back (c); });
    if (display.isNotEmpty())
        setenv ("DISPLAY", display.toRawUTF8(), 1);
    EXPECT_EQ (picked, std::vector<uint32_t> ({ 0 }));
}

TEST (Preferences, Screenshot)
{
    VokraSettings settings;
    settings.exportFolder = "/home/user/Music/VOKRA EXPORTS";
    settings.format = 2;
    // The shared font routing object is held for the life of the test, as the editor holds it, so
    // text is drawn with the editor's fonts.
    const juce::SharedResourcePointer<cv::vokra::FontRoutingDefault> fonts; // as inside the editor
    cv::vokra::VokraLookAndFeel look;
    // Theme colours are derived from the accent only when updateThemeColours is called, so the
    // accent is set first.
    look.accent = juce::Colour (settings.accent);
    look.updateThemeColours();
    PreferencesTabs tabs (settings);
    tabs.setLookAndFeel (&look);
    // Tabs sized to the tab bar plus one page, as the preferences window shows them.
    tabs.setSize (PreferencesTabs::kWidth,
                  PreferencesTabs::kTabBarDepth + PreferencesTabs::kPageHeight);
    const auto file = saveScreenshot (tabs, "preferences");
    EXPECT_TRUE (file.existsAsFile());
    // The look-and-feel is cleared from the tabs before either goes out of scope.
    tabs.setLookAndFeel (nullptr);
}

} // namespace
} // namespace vokra_test
