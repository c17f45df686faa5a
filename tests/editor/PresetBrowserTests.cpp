/*
 * Drives PresetBrowser against a real PresetManager kept in a temporary folder. The checks cover
 * its layout, which category it opens on, the Favorites row and its stars, the delete questions
 * shown in an overlay, and loading through onLoad. Each test builds a BrowserOnLibrary, which
 * writes four presets before it constructs the browser, so the first lists already contain them.
 * Favourites set afterwards only show once refresh runs or a category row is selected. Questions
 * are inspected through browser->overlay, and they are answered by finding the button with ID
 * "confirmDelete" or "cancelDelete".
 */
#include "editor/DialogTestSupport.h"
#include "editor/EditorTestSupport.h"
#include "editor/PresetBrowser.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vokra_test
{
namespace
{

// A library in a temporary folder and a browser on it.
struct BrowserOnLibrary
{
    // The presets are written first so the browser lists them as soon as it is constructed; the
    // 520 by 420 size is the one the layout test measures against.
    explicit BrowserOnLibrary (const juce::String& initialCategory = {})
    {
        for (const auto& [category, name] : presets)
            writePreset (store, category, name);
        browser = std::make_unique<PresetBrowser> (store, initialCategory);
        browser->setSize (520, 420);
    }

    // This is null while no question is shown, so tests compare it with nullptr to check that a
    // question closed.
    juce::Component* overlay() const { return browser->overlay.get(); }

    juce::String overlayMessage() const
    {
        // With no overlay this returns an empty string, so a message check fails instead of
        // dereferencing null.
        return overlay() != nullptr ? overlay()->getTitle() : juce::String();
    }

    void confirm (const juce::String& buttonId)
    {
        // A failed ASSERT here only returns from this helper, so the calling test keeps running
        // its later checks.
        ASSERT_NE (overlay(), nullptr);
        auto* button = dynamic_cast<juce::Button*> (overlay()->findChildWithID (buttonId));
        ASSERT_NE (button, nullptr);
        press (*button);
    }

    void rightClick (PresetBrowser::ListModel& model, juce::ListBox& list, int row)
    {
        // The model's click handler is called directly with a right-button event rather than going
        // through real mouse dispatch.
        model.listBoxItemClicked (row, mouseEvent (list, juce::ModifierKeys::rightButtonModifier));
    }

    TempFolder temp;
    PresetManager store { temp.path() };
    // Sorted, the categories are Bass, Drums and Kick, which sit at rows 1 to 3 below Favorites.
    // Drums holds two presets so rows 0 and 1 can be told apart. "Kick" is a category name and
    // also begins two preset names in Drums.
    std::vector<std::pair<juce::String, juce::String>> presets {
        { "Bass", "Sub" }, { "Drums", "Kick A" }, { "Drums", "Kick B" }, { "Kick", "Punch" }
    };
    std::unique_ptr<PresetBrowser> browser;
};

TEST (PresetBrowser, LayoutAt520By420WithTheQuestionBoxInTheMiddle)
{
    BrowserOnLibrary library;
    auto& b = *library.browser;
    // At 520 by 420, for example, the buttons span y 390 to 414, which leaves 6 pixels below them.
    const std::pair<juce::Component*, juce::Rectangle<int>> expected[] {
        { &b.loadButton, { 7, 390, 78, 24 } },       { &b.deleteButton, { 93, 390, 78, 24 } },
        { &b.categoryLabel, { 6, 5, 160, 16 } },     { &b.presetLabel, { 166, 5, 348, 16 } },
        { &b.categoryListBox, { 6, 21, 160, 364 } }, { &b.presetListBox, { 170, 21, 344, 364 } },
    };
    for (const auto& [component, bounds] : expected)
        EXPECT_EQ (component->getBounds(), bounds) << component->getName();

    // An empty action is enough here because only the geometry of the question is checked.
    b.showConfirm ("Delete?", [] {});
    ASSERT_NE (library.overlay(), nullptr);
    EXPECT_EQ (library.overlay()->getBounds(), b.getLocalBounds());
    EXPECT_EQ (library.overlay()->findChildWithID ("confirmDelete")->getBounds(),
               juce::Rectangle<int> (222, 234, 96, 30));
    EXPECT_EQ (library.overlay()->findChildWithID ("cancelDelete")->getBounds(),
               juce::Rectangle<int> (328, 234, 96, 30));
    EXPECT_EQ (b.categoryListBox.getRowHeight(), 22);
    EXPECT_EQ (b.categoryLabel.getText(), "CATEGORY");
    EXPECT_EQ (b.presetLabel.getText(), "PRESETS");
}

TEST (PresetBrowser, OpensOnTheCategoryNamedLikeTheSampleTypeInAnyCase)
{
    // An unmatched tag ("SNARE") and an empty tag both leave nothing selected and the preset list
    // empty. "KICK" lists Punch, not Kick A or Kick B, so the match is made on the category name.
    const std::pair<const char*, juce::StringArray> cases[] {
        { "KICK", { "Punch" } },
        { "drums", { "Kick A", "Kick B" } },
        { "SNARE", {} },
        { "", {} },
    };
    for (const auto& [tag, listed] : cases)
    {
        BrowserOnLibrary library (tag);
        EXPECT_EQ (library.browser->categoryListBox.getNumSelectedRows(), listed.isEmpty() ? 0 : 1)
            << tag;
        EXPECT_EQ (library.browser->presetModel.rows, listed) << tag;
    }
}

TEST (PresetBrowser, FavoritesAreRowZeroAndListNameAndCategoryWhileTheFileExists)
{
    BrowserOnLibrary library;
    library.store.setFavorite ("Drums", "Kick B", true);
    library.store.setFavorite ("Bass", "Sub", true);
    // Gone/Ghost has no preset file, so it must never appear in the list.
    library.store.setFavorite ("Gone", "Ghost", true);
    auto& b = *library.browser;
    // The favourites were set after construction, so refresh is needed to pick them up.
    b.refresh();

    EXPECT_EQ (b.categoryModel.rows, juce::StringArray ({ "Favorites", "Bass", "Drums", "Kick" }));
    b.categoryListBox.selectRow (0);
    EXPECT_TRUE (b.showingFavorites);
    // Favourite rows read as the name, two spaces, then the category in brackets.
    EXPECT_EQ (b.presetModel.rows, juce::StringArray ({ "Kick B  [Drums]", "Sub  [Bass]" }));

    // A favourite whose file goes disappears from the list but stays in the favourites file.
    library.store.presetFile ("Bass", "Sub").deleteFile();
    // Refresh checks the files again, which drops Sub, while the favourite entry itself is kept.
    b.refresh();
    EXPECT_EQ (b.presetModel.rows, juce::StringArray ({ "Kick B  [Drums]" }));
    EXPECT_TRUE (library.store.isFavorite ("Bass", "Sub"));

    // No menu and no question on the Favorites row.
    library.rightClick (b.categoryModel, b.categoryListBox, 0);
    EXPECT_EQ (library.overlay(), nullptr);
}

TEST (PresetBrowser, StarTogglesOnlyForClicksAtTheRightEdgeOfTheRow)
{
    BrowserOnLibrary library ("Drums");
    auto& b = *library.browser;
    // Clicks at x values from edge onward fall in the star zone.
    const int edge = b.presetListBox.getWidth() - PresetBrowser::kStarHitWidth;

    // favoriteAfter is the state after all clicks so far. The first click, just left of the edge,
    // leaves Kick B off. The second turns it on, and the third, at edge + 20, turns it off again.
    const std::pair<int, bool> clicks[] { { edge - 1, false },
                                          { edge, true },
                                          { edge + 20, false } };
    for (const auto& [x, favoriteAfter] : clicks)
    {
        b.presetModel.listBoxItemClicked (1, mouseEvent (b.presetListBox,
                                                         juce::ModifierKeys::leftButtonModifier,
                                                         { static_cast<float> (x), 5.0f }));
        EXPECT_EQ (library.store.isFavorite ("Drums", "Kick B"), favoriteAfter) << x;
    }

    // In the favourites view a removed favourite leaves the list at once.
    library.store.setFavorite ("Drums", "Kick A", true);
    // Kick B was switched off above, so Kick A is the only favourite and the list has one row.
    b.categoryListBox.selectRow (0);
    ASSERT_EQ (b.presetModel.rows.size(), 1);
    b.presetModel.listBoxItemClicked (0, mouseEvent (b.presetListBox,
                                                     juce::ModifierKeys::leftButtonModifier,
                                                     { static_cast<float> (edge + 5), 5.0f }));
    EXPECT_TRUE (b.presetModel.rows.isEmpty());
}

TEST (PresetBrowser, DeletingAPresetAsksFirstAndCancelChangesNothing)
{
    BrowserOnLibrary library ("Drums");
    auto& b = *library.browser;
    const auto file = library.store.presetFile ("Drums", "Kick A");

    for (const bool viaRightClick : { true, false })
    {
        // Row 0 is selected again on each pass, so both paths act on Kick A.
        b.presetListBox.selectRow (0);
        if (viaRightClick)
            library.rightClick (b.presetModel, b.presetListBox, 0);
        else
            press (b.deleteButton);
        EXPECT_EQ (library.overlayMessage(), "Are you sure you want to delete \"Kick A\"?");
        library.confirm ("cancelDelete");
        EXPECT_EQ (library.overlay(), nullptr);
        EXPECT_TRUE (file.existsAsFile());
    }

    // Row 0 is still selected from the loop.
    library.rightClick (b.presetModel, b.presetListBox, 0);
    library.confirm ("confirmDelete");
    EXPECT_EQ (library.overlay(), nullptr);
    EXPECT_FALSE (file.exists());
    EXPECT_EQ (b.presetModel.rows, juce::StringArray ({ "Kick B" }));
    // The list shrinks and the selection is cleared to -1.
    EXPECT_EQ (b.selectedRow, -1);

    // Nothing is selected now, so LOAD does nothing.
    bool loaded = false;
    b.onLoad = [&] (const PresetManager::Preset&) { loaded = true; };
    press (b.loadButton);
    EXPECT_FALSE (loaded);
}

TEST (PresetBrowser, DeletingCategoriesAsksFirstAndNeverTouchesFavorites)
{
    BrowserOnLibrary library;
    auto& b = *library.browser;
    library.store.setFavorite ("Drums", "Kick A", true);

    // Right-click on one of three selected categories asks about all three.
    b.categoryListBox.selectRow (1);
    b.categoryListBox.selectRow (2, true, false);
    b.categoryListBox.selectRow (3, true, false);
    // While several categories are selected, no presets are listed.
    EXPECT_TRUE (b.presetModel.rows.isEmpty());
    // Row 2 is part of the selection, so the question counts all three categories.
    library.rightClick (b.categoryModel, b.categoryListBox, 2);
    EXPECT_EQ (library.overlayMessage(), "Delete 3 categories and all their presets?");
    library.confirm ("cancelDelete");
    EXPECT_EQ (library.store.getCategories().size(), 3);

    // An unselected category is asked about alone.
    b.categoryListBox.selectRow (1);
    library.rightClick (b.categoryModel, b.categoryListBox, 3);
    EXPECT_EQ (library.overlayMessage(), "Delete category \"Kick\" and all its presets?");
    library.confirm ("confirmDelete");
    EXPECT_EQ (library.store.getCategories(), juce::StringArray ({ "Bass", "Drums" }));

    // DELETE with the Favorites row selected deletes nothing at all.
    b.categoryListBox.selectRow (0);
    press (b.deleteButton);
    // The question still appears for the Favorites row, but confirming it removes no category and
    // no favourite file.
    EXPECT_EQ (library.overlayMessage(), "Delete this category and all its presets?");
    library.confirm ("confirmDelete");
    EXPECT_EQ (library.store.getCategories(), juce::StringArray ({ "Bass", "Drums" }));
    EXPECT_TRUE (library.store.presetFile ("Drums", "Kick A").existsAsFile());
    EXPECT_TRUE (b.presetModel.rows.isEmpty());

    // Selected categories with the Favorites row among them: Favorites stays.
    b.categoryListBox.selectRow (0);
    // Rows are now Favorites, Bass and Drums. The message counts the Favorites row among its two,
    // yet only Bass is deleted.
    b.categoryListBox.selectRow (1, true, false);
    press (b.deleteButton);
    EXPECT_EQ (library.overlayMessage(), "Delete 2 categories and all their presets?");
    library.confirm ("confirmDelete");
    EXPECT_EQ (library.store.getCategories(), juce::StringArray ({ "Drums" }));
    EXPECT_EQ (b.categoryModel.rows, juce::StringArray ({ "Favorites", "Drums" }));
}

TEST (PresetBrowser, OnlyOneQuestionAtATimeAndItsDimmedAreaSwallowsClicks)
{
    BrowserOnLibrary library ("Drums");
    auto& b = *library.browser;
    int confirmed = 0;
    // The browser must be visible for getComponentAt to find anything under a point.
    b.setVisible (true);
    b.showConfirm ("first", [&] { confirmed += 1; });
    b.showConfirm ("second", [&] { confirmed += 10; });
    // Six laid-out components plus one overlay make seven, so the first overlay has been removed.
    EXPECT_EQ (b.getNumChildComponents(), 7);
    EXPECT_EQ (library.overlayMessage(), "second");
    // (20, 395) lies inside the LOAD button's bounds, yet the overlay is what is found there, so
    // it sits on top and takes the click.
    EXPECT_EQ (b.getComponentAt (20, 395), library.overlay()); // over LOAD
    library.confirm ("confirmDelete");
    // A result of 10 rather than 11 shows that only the second question's action ran.
    EXPECT_EQ (confirmed, 10);
    EXPECT_EQ (library.overlay(), nullptr);
}

TEST (PresetBrowser, LoadHandsOnTheLoadedPresetAndAFailedLoadLeavesAllAsItWas)
{
    BrowserOnLibrary library ("Drums");
    auto& b = *library.browser;
    std::vector<PresetManager::Preset> loaded;
    b.onLoad = [&] (const PresetManager::Preset& preset) { loaded.push_back (preset); };

    b.presetListBox.selectRow (1);
    press (b.loadButton);
    ASSERT_EQ (loaded.size(), 1u);
    EXPECT_EQ (loaded[0].name, "Kick B");
    EXPECT_EQ (loaded[0].category, "Drums");

    // A double click loads too; a file that is not a preset loads nothing.
    library.store.presetFile ("Drums", "Kick A").replaceWithText ("<Other/>");
    b.presetListBox.selectRow (0);
    // The double-click path also fails on the file that is not a preset. loaded stays at one entry
    // and selectedPreset still names Kick A.
    b.presetModel.listBoxItemDoubleClicked (
        0, mouseEvent (b.presetListBox, juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (loaded.size(), 1u);
    EXPECT_EQ (b.selectedPreset, "Kick A");

    // From the favourites view.
    library.store.setFavorite ("Bass", "Sub", true);
    // Sub is the only favourite, so row 0 of the favourites view is Sub.
    b.categoryListBox.selectRow (0);
    b.presetListBox.selectRow (0);
    press (b.loadButton);
    ASSERT_EQ (loaded.size(), 2u);
    EXPECT_EQ (loaded[1].name, "Sub");
}

TEST (PresetBrowser, RemovingAFavoriteKeepsItsPresetFile)
{
    BrowserOnLibrary library;
    auto& b = *library.browser;
    library.store.setFavorite ("Bass", "Sub", true);
    b.categoryListBox.selectRow (0);
    b.presetListBox.selectRow (0);
    // This is called directly. In the favourites view it removes the favourite and keeps the file.
    b.deleteSelectedPreset();

    EXPECT_FALSE (library.store.isFavorite ("Bass", "Sub"));
    EXPECT_TRUE (library.store.presetFile ("Bass", "Sub").existsAsFile());
    EXPECT_TRUE (b.presetModel.rows.isEmpty());
    EXPECT_EQ (b.selectedRow, -1);
}

TEST (PresetBrowser, RightClickInFavoritesOffersRemoveFromFavorites)
{
    // A popup menu needs a real display.
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    BrowserOnLibrary library;
    auto& b = *library.browser;
    // Putting the browser on the desktop gives the popup menu a window to attach to.
    b.addToDesktop (0);
    b.setVisible (true);
    library.store.setFavorite ("Bass", "Sub", true);
    b.categoryListBox.selectRow (0);
    library.rightClick (b.presetModel, b.presetListBox, 0);
    // Pending messages are run so the asynchronously shown menu has opened.
    runPendingMessages();

    EXPECT_EQ (library.overlay(), nullptr); // no question for a favourite
    // This returns true only if an open menu was dismissed, which proves the right-click showed
    // one.
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    runPendingMessages();
    EXPECT_TRUE (library.store.isFavorite ("Bass", "Sub")); // dismissed without a choice
}

TEST (PresetBrowser, ScreenshotWithFavoritesAndTheQuestion)
{
    BrowserOnLibrary library ("Drums");
    // The shared font routing is held for the length of the test.
    const juce::SharedResourcePointer<cv::vokra::FontRoutingDefault> fonts; // as inside the editor
    cv::vokra::VokraLookAndFeel look;
    // A near-white accent makes the check of the fill colour unambiguous.
    look.accent = juce::Colour (0xffebebeb);
    look.updateThemeColours();
    auto& b = *library.browser;
    b.setLookAndFeel (&look);
    library.store.setFavorite ("Drums", "Kick B", true);
    b.presetListBox.selectRow (1);

    const auto plain = saveScreenshot (b, "preset-browser");
    EXPECT_TRUE (plain.existsAsFile());
    const auto image = juce::ImageFileFormat::loadFrom (plain);
    EXPECT_EQ (image.getPixelAt (2, 2), juce::Colour (0xffebebeb)); // filled with the accent

    // The empty star of a preset that is not a favourite stands out from its row.
    const auto row = b.getLocalArea (&b.presetListBox, b.presetListBox.getRowPosition (0, true));
    const auto rowColour = image.getPixelAt (row.getX() + 4, row.getCentreY());
    float strongest = 0.0f;
    // This scans a 13 by 13 pixel box, from 7 to 19 pixels in from the row's right edge, where the
    // star is drawn, and keeps the largest brightness difference from the row colour.
    for (int y = row.getCentreY() - 6; y <= row.getCentreY() + 6; ++y)
        for (int x = row.getRight() - 19; x <= row.getRight() - 7; ++x)
            strongest = juce::jmax (strongest, std::abs (image.getPixelAt (x, y).getBrightness() -
                                                         rowColour.getBrightness()));
    EXPECT_GT (strongest, 0.3f);

    b.showConfirm ("Are you sure you want to delete \"Kick B\"?", [] {});
    EXPECT_TRUE (saveScreenshot (b, "preset-browser-question").existsAsFile());
    // The look-and-feel object is destroyed before the browser, so it is detached here first.
    b.setLookAndFeel (nullptr);
}

} // namespace
} // namespace vokra_test
