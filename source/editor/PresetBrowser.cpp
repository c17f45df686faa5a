/*
 * Drives the preset browser: two list boxes fed by ListModel objects whose behaviour is set
 * entirely by callbacks installed in the constructor, with the category column deciding what the
 * preset column shows. refresh rebuilds both columns from the PresetManager, and the members
 * selectedCategory, showingFavorites, selectedRow, selectedPreset and favoriteEntries carry the
 * current choice between the selection, star, load and delete handlers. Every deletion goes
 * through showConfirm, which lays a ConfirmOverlay over the browser; the overlay is owned by the
 * overlay member and its done callback resets that member. Loading hands the preset to onLoad and
 * then dismisses the enclosing call-out.
 */
#include "editor/PresetBrowser.h"

#include "editor/CallOutHandle.h"
#include "editor/UpperCase.h"
#include "editor/VokraLookAndFeel.h"

#include <cmath>

namespace
{
using cv::vokra::VokraLookAndFeel;

constexpr juce::uint32 kStarGold = 0xffffcc00;
constexpr juce::uint8 kCategoryStarAlpha = 0xd9;
constexpr juce::uint8 kEmptyStarAlpha = 0x99;
constexpr juce::uint32 kRowSelection = 0xffa8404c;
constexpr juce::uint8 kSelectionFillAlpha = 0x73;
constexpr juce::uint8 kRowTextAlpha = 0xe0;
// Share of the way from the dialog accent towards the ink colour used for the list backgrounds;
// 0.08 gives a background 8% towards the ink.
constexpr float kInkShare = 0.08f;
// Radius of the star's inner corners as a share of its outer radius.
constexpr float kStarInnerShare = 0.42f;
// Used both for the CATEGORY header label and for the category list, so the two stay aligned.
constexpr int kCategoryColumnWidth = 160;
// Non-zero because a popup menu reports 0 when it is dismissed without a choice.
constexpr int kRemoveFromFavoritesId = 1;
const juce::String kFavoritesRow { "Favorites" };
const juce::String kQuote { "\"" };

// A five-pointed star, the first point straight up, clockwise on screen.
void drawStar (juce::Graphics& g, float cx, float cy, float radius, bool filled,
               juce::Colour colour)
{
    // Ten corners 36 degrees apart, alternating outer (even k) and inner radius; with r = 6, k = 1
    // lands at (cx + 1.48, cy - 2.04).
    juce::Path star;
    for (int k = 0; k < 10; ++k)
    {
        const auto rho = (k % 2 == 0) ? radius : kStarInnerShare * radius;
        const auto angle = juce::degreesToRadians (36.0f * static_cast<float> (k));
        // x takes sin and y subtracts cos, so k = 0 sits at (cx, cy - radius) and growing angles
        // move right, which is clockwise with y pointing down.
        const juce::Point<float> point { cx + rho * std::sin (angle), cy - rho * std::cos (angle) };
        if (k == 0)
            star.startNewSubPath (point);
        else
            star.lineTo (point);
    }
    star.closeSubPath();

    g.setColour (colour);
    // Filled for a set star, otherwise a 1 px outline.
    if (filled)
        g.fillPath (star);
    else
        g.strokePath (star, juce::PathStrokeType (1.0f));
}

// The question laid over the whole browser before anything is deleted. Clicks outside its box
// reach nothing.
class ConfirmOverlay : public juce::Component
{
public:
    ConfirmOverlay (const juce::String& text, std::function<void()> confirmed,
                    std::function<void()> done)
        : onConfirm (std::move (confirmed)), onDone (std::move (done)), message (text)
    {
        confirmButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff7a2a2a));
        cancelButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff333333));
        // The box is dark whatever the theme, so its buttons keep light text.
        for (auto* button : { &confirmButton, &cancelButton })
            button->setColour (juce::TextButton::textColourOffId, juce::Colours::white);
        setTitle (text); // read out by screen readers
        confirmButton.setComponentID ("confirmDelete");
        cancelButton.setComponentID ("cancelDelete");

        // onDone deletes this overlay, so both run from copies.
        confirmButton.onClick = [this]
        {
            // The confirm action runs before finish; after finish() the lambda touches no member,
            // because the overlay is gone by then.
            const auto confirm = onConfirm;
            const auto finish = onDone;
            if (confirm)
                confirm();
            if (finish)
                finish();
        };
        cancelButton.onClick = [this]
        {
            const auto finish = onDone;
            if (finish)
                finish();
        };
        addAndMakeVisible (confirmButton);
        addAndMakeVisible (cancelButton);
    }

    void paint (juce::Graphics& g) override
    {
        constexpr float kCorner = 8.0f;
        g.fillAll (juce::Colours::black.withAlpha (static_cast<juce::uint8> (0x99)));
        g.setColour (juce::Colour (0xff2a2a2a));
        g.fillRoundedRectangle (box, kCorner);
        g.setColour (juce::Colour (0xff555555));
        g.drawRoundedRectangle (box, kCorner, 1.0f);

        // The text sits 16 px inside the box, at most 60 px high and up to three lines; jmax keeps
        // the sizes from going negative in a narrow box.
        const int x = juce::roundToInt (box.getX());
        const int y = juce::roundToInt (box.getY());
        const int textWidth = juce::jmax (juce::roundToInt (box.getWidth()) - 32, 0);
        const int textHeight =
            juce::jmin (juce::jmax (juce::roundToInt (box.getHeight()) - 32, 0), 60);
        g.setColour (juce::Colours::white);
        g.setFont (VokraLookAndFeel::inter (13.0f, false));
        g.drawFittedText (message, x + 16, y + 16, textWidth, textHeight,
                          juce::Justification::centredTop, 3);
    }

    void resized() override
    {
        constexpr int kButtonWidth = 96;
        constexpr int kButtonHeight = 30;
        constexpr int kButtonGap = 10;
        const int w = getWidth();
        const int h = getHeight();
        // The box is 360 px wide, or 40 px narrower than the overlay when the overlay is under 400
        // px; it is 140 px tall and centred.
        const float boxWidth = w < 400 ? static_cast<float> (w - 40) : 360.0f;
        box = { static_cast<float> (w / 2) - boxWidth / 2.0f, static_cast<float> (h / 2 - 70),
                boxWidth, 140.0f };

        // With a 520 x 420 browser the box starts at (80, 140): left is 96, the buttons sit at y
        // 234 and inner is 328, so Cancel spans 328..424 and Delete spans 222..318.
        const int left = juce::roundToInt (box.getX()) + 16;
        const int top = juce::roundToInt (box.getY()) + 94;
        const int inner = juce::jmax (juce::roundToInt (boxWidth) - 32, 0);
        const int cancelWidth = juce::jmin (inner, kButtonWidth);
        cancelButton.setBounds (left + inner - cancelWidth, top, cancelWidth, kButtonHeight);

        // On a cramped box the gap and then the Delete button shrink towards zero width instead of
        // going negative.
        const int rest = inner - cancelWidth;
        const int confirmRight = rest - juce::jmin (rest, kButtonGap);
        const int confirmWidth = juce::jmin (confirmRight, kButtonWidth);
        confirmButton.setBounds (left + confirmRight - confirmWidth, top, confirmWidth,
                                 kButtonHeight);
    }

    juce::TextButton confirmButton { "Delete" };
    juce::TextButton cancelButton { "Cancel" };
    std::function<void()> onConfirm;
    std::function<void()> onDone;
    juce::String message;
    juce::Rectangle<float> box;
};
} // namespace

//==============================================================================
int PresetBrowser::ListModel::getNumRows()
{
    return rows.size();
}

void PresetBrowser::ListModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height,
                                                 bool selected)
{
    // Rows outside the current list are not painted.
    if (! juce::isPositiveAndBelow (row, rows.size()))
        return;

    if (selected)
        g.fillAll (rowSelectionColour.withAlpha (kSelectionFillAlpha));

    g.setColour (rowTextColour.withAlpha (kRowTextAlpha));
    g.setFont (VokraLookAndFeel::inter (12.0f, false));
    // The text stops 32 px short of the right edge, so it never runs under the star, which spans
    // width-19 to width-7.
    g.drawText (cv::vokra::upperCased (rows[row]), 6, 0, width - 32, height,
                juce::Justification::centredLeft, true);

    // The overlay is painted after the text, so the star sits on top of the row.
    if (paintOverlay)
        paintOverlay (row, g, width, height, selected);
}

void PresetBrowser::ListModel::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    // A right click goes only to onRightClick; any other click goes to onItemClick with the event,
    // so the receiver can check where in the row the click landed.
    if (row < 0)
        return;
    if (e.mods.isRightButtonDown())
    {
        if (onRightClick)
            onRightClick (row);
    }
    else if (onItemClick)
    {
        onItemClick (row, e);
    }
}

void PresetBrowser::ListModel::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    if (onDoubleClick)
        onDoubleClick (row);
}

void PresetBrowser::ListModel::selectedRowsChanged (int lastRowSelected)
{
    // Only a non-negative row is passed on.
    if (lastRowSelected >= 0 && onSelectionChanged)
        onSelectionChanged (lastRowSelected);
}

//==============================================================================
PresetBrowser::PresetBrowser (PresetManager& presetManager, const juce::String& category)
    : manager (presetManager), initialCategory (category)
{
    // Both lists share the same row height and outline.
    for (auto* list : { &categoryListBox, &presetListBox })
    {
        list->setRowHeight (kRowHeight);
        list->setOutlineThickness (1);
        addAndMakeVisible (list);
    }
    categoryListBox.setComponentID ("categories");
    presetListBox.setComponentID ("presets");
    // Only the category column allows several rows at once; the browser uses that only to delete
    // several categories together.
    categoryListBox.setMultipleSelectionEnabled (true);

    categoryLabel.setText ("CATEGORY", juce::dontSendNotification);
    presetLabel.setText ("PRESETS", juce::dontSendNotification);
    for (auto* label : { &categoryLabel, &presetLabel })
    {
        label->setFont (VokraLookAndFeel::inter (10.5f, true));
        label->setJustificationType (juce::Justification::centred);
        addAndMakeVisible (label);
    }

    // The row is ignored; categorySelectionChanged reads the whole selection itself.
    categoryModel.onSelectionChanged = [this] (int) { categorySelectionChanged(); };
    categoryModel.onRightClick = [this] (int row) { categoryRightClicked (row); };
    // Row 0 is always the Favorites row that refresh inserts, so it alone gets a filled star, 5 px
    // in radius and 13 px from the right.
    categoryModel.paintOverlay = [] (int row, juce::Graphics& g, int width, int height, bool)
    {
        if (row == 0)
            drawStar (g, static_cast<float> (width - 13), static_cast<float> (height) / 2.0f, 5.0f,
                      true, juce::Colour (kStarGold).withAlpha (kCategoryStarAlpha));
    };
    presetModel.onSelectionChanged = [this] (int row) { presetSelectionChanged (row); };
    presetModel.onDoubleClick = [this] (int) { loadSelectedPreset(); };
    presetModel.onRightClick = [this] (int row) { presetRightClicked (row); };
    // Every single click on a preset row comes here; starClicked acts only on clicks in the star
    // strip.
    presetModel.onItemClick = [this] (int row, const juce::MouseEvent& e) { starClicked (row, e); };
    presetModel.paintOverlay = [this] (int row, juce::Graphics& g, int width, int height, bool)
    { paintPresetStar (row, g, width, height); };

    loadButton.setComponentID ("loadButton");
    deleteButton.setComponentID ("deleteButton");
    loadButton.onClick = [this] { loadSelectedPreset(); };
    deleteButton.onClick = [this] { deleteClicked(); };
    addAndMakeVisible (loadButton);
    addAndMakeVisible (deleteButton);

    // The category rows must exist before selectInitialCategory searches them; selecting a row
    // there triggers categorySelectionChanged, which then fills the preset column.
    refresh();
    selectInitialCategory();
    setSize (kWidth, kHeight);
}

// The list boxes keep pointers to the models; they go first.
PresetBrowser::~PresetBrowser()
{
    overlay.reset();
    categoryListBox.setModel (nullptr);
    presetListBox.setModel (nullptr);
}

// The search starts at row 1, so the Favorites row never matches. It ignores case and the first
// match wins; with no match nothing is selected.
void PresetBrowser::selectInitialCategory()
{
    if (initialCategory.isEmpty())
        return;
    for (int row = 1; row < categoryModel.rows.size(); ++row)
        if (categoryModel.rows[row].equalsIgnoreCase (initialCategory))
        {
            // Selects without scrolling and deselects any other row first.
            categoryListBox.selectRow (row, true, true);
            return;
        }
}

void PresetBrowser::refresh()
{
    categoryModel.rows = manager.getCategories();
    // Disk categories shift down by one; throughout this file category row 0 means Favorites.
    categoryModel.rows.insert (0, kFavoritesRow);
    categoryListBox.updateContent();
    categoryListBox.repaint();

    // In the favourites view favoriteEntries runs parallel to presetModel.rows, so a row index
    // finds its category and name there.
    favoriteEntries.clear();
    presetModel.rows.clear();
    if (showingFavorites)
    {
        for (const auto& key : manager.getFavorites())
        {
            // A favourite key is "category\tname"; a key without a tab, or with an empty category
            // (tab at 0), is skipped.
            const int tab = key.indexOfChar ('\t');
            if (tab <= 0)
                continue;
            FavoriteDisplayEntry entry { key.substring (0, tab), key.substring (tab + 1) };
            // Favourites whose file is gone stay in the list on disk but are not shown.
            if (! manager.getRoot()
                      .getChildFile (entry.category)
                      .getChildFile (entry.name + ".xml")
                      .existsAsFile())
                continue;
            // For the key "Bass\tDeep" the row reads "Deep  [Bass]", which is why lookups in this
            // view use favoriteEntries and not the row text.
            presetModel.rows.add (entry.name + "  [" + entry.category + "]");
            favoriteEntries.push_back (entry);
        }
    }
    else if (selectedCategory.isNotEmpty())
    {
        // With neither Favorites nor a category selected, the preset column stays empty.
        presetModel.rows = manager.getPresetsInCategory (selectedCategory);
    }
    presetListBox.updateContent();
    presetListBox.repaint();
}

void PresetBrowser::categorySelectionChanged()
{
    // The preset choice is cleared first, so load and delete can never act on a row from the
    // previous category.
    selectedRow = -1;
    selectedPreset = {};
    const int count = categoryListBox.getNumSelectedRows();

    if (count == 1)
    {
        const int row = categoryListBox.getSelectedRow (0);
        if (! juce::isPositiveAndBelow (row, categoryModel.rows.size()))
            return;
        showingFavorites = row == 0;
        selectedCategory = row == 0 ? juce::String() : categoryModel.rows[row];
        refresh();
        // The rows were rebuilt, so no old row index may stay highlighted.
        presetListBox.deselectAllRows();
    }
    else if (count > 1)
    {
        // Several categories are only ever deleted together; none is shown.
        showingFavorites = false;
        selectedCategory = {};
        presetModel.rows.clear();
        favoriteEntries.clear();
        presetListBox.updateContent();
        presetListBox.repaint();
        presetListBox.deselectAllRows();
    }
    else
    {
        // Nothing selected: the preset column empties through refresh.
        showingFavorites = false;
        selectedCategory = {};
        refresh();
    }
}

// The name is kept only in the category view. In the favourites view selectedPreset keeps its old
// value, which a category change has already cleared.
void PresetBrowser::rememberPresetRow (int row)
{
    selectedRow = row;
    if (! showingFavorites && juce::isPositiveAndBelow (row, presetModel.rows.size()))
        selectedPreset = presetModel.rows[row];
}

void PresetBrowser::presetSelectionChanged (int row)
{
    rememberPresetRow (row);
}

// Maps a row to its category and name in either view; returns false for an out-of-range row or
// when no category is shown.
bool PresetBrowser::resolvePresetRow (int row, FavoriteDisplayEntry& entry) const
{
    if (showingFavorites)
    {
        if (! juce::isPositiveAndBelow (row, static_cast<int> (favoriteEntries.size())))
            return false;
        entry = favoriteEntries[static_cast<size_t> (row)];
        return true;
    }
    if (selectedCategory.isEmpty() || ! juce::isPositiveAndBelow (row, presetModel.rows.size()))
        return false;
    entry = { selectedCategory, presetModel.rows[row] };
    return true;
}

void PresetBrowser::paintPresetStar (int row, juce::Graphics& g, int width, int height)
{
    FavoriteDisplayEntry entry;
    if (! resolvePresetRow (row, entry))
        return;
    const auto cx = static_cast<float> (width - 13);
    const auto cy = static_cast<float> (height) / 2.0f;
    // A favourite gets a filled gold star; any other preset gets an outline in the theme's ink,
    // both 6 px in radius.
    if (manager.isFavorite (entry.category, entry.name))
        drawStar (g, cx, cy, 6.0f, true, juce::Colour (kStarGold));
    else
        drawStar (g, cx, cy, 6.0f, false, cv::vokra::themeInk (*this).withAlpha (kEmptyStarAlpha));
}

void PresetBrowser::starClicked (int row, const juce::MouseEvent& e)
{
    // Only the rightmost kStarHitWidth pixels count: with the 344 px preset list of the default
    // size, a click needs x >= 318, around the star centred at 331.
    if (e.x < presetListBox.getWidth() - kStarHitWidth)
        return;
    FavoriteDisplayEntry entry;
    if (! resolvePresetRow (row, entry))
        return;
    manager.setFavorite (entry.category, entry.name,
                         ! manager.isFavorite (entry.category, entry.name));
    presetListBox.repaint();
    // In the favourites view an unstarred preset must leave the list, so the rows are rebuilt;
    // elsewhere a repaint is enough.
    if (showingFavorites)
        refresh();
}

juce::String PresetBrowser::deletePresetQuestion (const juce::String& name)
{
    return "Are you sure you want to delete " + kQuote + name + kQuote + "?";
}

juce::String PresetBrowser::deleteCategoriesQuestion (int count)
{
    return "Delete " + juce::String (count) + " categories and all their presets?";
}

void PresetBrowser::categoryRightClicked (int row)
{
    // The Favorites row has no menu.
    if (row < 1 || row >= categoryModel.rows.size())
        return;

    const int count = categoryListBox.getNumSelectedRows();
    // A right click inside a multi-selection offers to delete every selected category; otherwise
    // only the clicked row is offered, even when others are selected.
    if (count > 1 && categoryListBox.isRowSelected (row))
    {
        showConfirm (deleteCategoriesQuestion (count), [this] { deleteSelectedCategories(); });
        return;
    }

    // The name is captured by value, so the question deletes the category as it was named when the
    // click happened.
    const auto category = categoryModel.rows[row];
    showConfirm ("Delete category " + kQuote + category + kQuote + " and all its presets?",
                 [this, category]
                 {
                     manager.deleteCategory (category);
                     selectedCategory = {};
                     showingFavorites = false;
                     refresh();
                 });
}

void PresetBrowser::presetRightClicked (int row)
{
    if (row < 0)
        return;
    // Stored first, so deleteSelectedPreset, which runs later from the menu or the overlay, acts
    // on this row.
    rememberPresetRow (row);

    if (showingFavorites)
    {
        juce::PopupMenu menu;
        menu.addItem (kRemoveFromFavoritesId, "Remove from Favorites");
        // The answer arrives asynchronously; the SafePointer drops it when the browser has gone in
        // the meantime.
        menu.showMenuAsync (
            juce::PopupMenu::Options().withTargetComponent (&presetListBox),
            [safeThis = juce::Component::SafePointer<PresetBrowser> (this)] (int result)
            {
                if (safeThis != nullptr && result == kRemoveFromFavoritesId)
                    safeThis->deleteSelectedPreset();
            });
        return;
    }

    // An out-of-range row leaves an empty name in the question.
    const auto name = juce::isPositiveAndBelow (row, presetModel.rows.size())
                          ? presetModel.rows[row]
                          : juce::String();
    showConfirm (deletePresetQuestion (name), [this] { deleteSelectedPreset(); });
}

void PresetBrowser::deleteClicked()
{
    // A selected preset takes precedence; only without one does DELETE turn to the categories.
    if (selectedRow >= 0 && selectedPreset.isNotEmpty())
    {
        showConfirm (deletePresetQuestion (selectedPreset), [this] { deleteSelectedPreset(); });
        return;
    }
    const int count = categoryListBox.getNumSelectedRows();
    // With nothing selected the question is still shown, but deleteSelectedCategories returns at
    // once.
    showConfirm (count > 1 ? deleteCategoriesQuestion (count)
                           : juce::String ("Delete this category and all its presets?"),
                 [this] { deleteSelectedCategories(); });
}

void PresetBrowser::loadSelectedPreset()
{
    if (selectedRow < 0 || ! onLoad)
        return;

    FavoriteDisplayEntry entry;
    if (showingFavorites)
    {
        if (! juce::isPositiveAndBelow (selectedRow, static_cast<int> (favoriteEntries.size())))
            return;
        entry = favoriteEntries[static_cast<size_t> (selectedRow)];
    }
    else
    {
        // In the category view the load uses the stored name, not the row text.
        if (selectedCategory.isEmpty() || selectedPreset.isEmpty())
            return;
        entry = { selectedCategory, selectedPreset };
    }

    PresetManager::Preset preset;
    // When the load fails nothing happens and the browser stays open.
    if (! manager.loadPreset (entry.category, entry.name, preset))
        return;
    onLoad (preset);
    // onLoad runs before the call-out closes, since closing it may destroy this browser.
    cv::vokra::dismissEnclosingCallOut (*this);
}

void PresetBrowser::deleteSelectedPreset()
{
    if (selectedRow < 0)
        return;

    if (showingFavorites)
    {
        if (! juce::isPositiveAndBelow (selectedRow, static_cast<int> (favoriteEntries.size())))
            return;
        const auto entry = favoriteEntries[static_cast<size_t> (selectedRow)];
        // In the favourites view, deleting only unstars the preset.
        manager.setFavorite (entry.category, entry.name, false); // the preset file stays
    }
    else
    {
        if (selectedCategory.isEmpty() || selectedPreset.isEmpty())
            return;
        // The file is removed directly; refresh then rebuilds the column from disk.
        manager.presetFile (selectedCategory, selectedPreset).deleteFile();
        selectedPreset = {};
    }
    selectedRow = -1;
    refresh();
}

void PresetBrowser::deleteSelectedCategories()
{
    const auto selection = categoryListBox.getSelectedRows();
    if (selection.isEmpty())
        return;

    // Every name is collected before anything is deleted, and refresh, which renumbers the rows,
    // runs only after the last deletion. Row 0, Favorites, is never collected.
    juce::StringArray doomed;
    for (int i = 0; i < selection.size(); ++i)
        if (const int row = selection[i]; row >= 1 && row < categoryModel.rows.size())
            doomed.add (categoryModel.rows[row]);
    for (const auto& category : doomed)
        manager.deleteCategory (category);

    selectedCategory = {};
    showingFavorites = false;
    refresh();
}

void PresetBrowser::showConfirm (const juce::String& message, std::function<void()> onConfirm)
{
    // A new question replaces any open one. The done callback resets the owning pointer, which
    // destroys the overlay from inside its own button handler.
    overlay = std::make_unique<ConfirmOverlay> (message, std::move (onConfirm),
                                                [this] { overlay.reset(); });
    overlay->setComponentID ("confirmOverlay");
    addAndMakeVisible (*overlay);
    // The overlay covers the whole browser; resized keeps it that way.
    overlay->setBounds (getLocalBounds());
    overlay->toFront (false);
}

void PresetBrowser::paint (juce::Graphics& g)
{
    g.fillAll (cv::vokra::dialogAccent (*this));
}

void PresetBrowser::resized()
{
    // At 520 x 420 the working area is 508 x 410. The bottom 26 px hold LOAD and DELETE, 80 px
    // each with a 6 px gap, then come a 4 px gap and a 16 px header. The category list takes 160
    // px, a 4 px gap follows, and the preset list takes the remaining 344 px.
    auto area = getLocalBounds().reduced (6, 5);

    auto buttons = area.removeFromBottom (26);
    loadButton.setBounds (buttons.removeFromLeft (80).reduced (1));
    buttons.removeFromLeft (6);
    deleteButton.setBounds (buttons.removeFromLeft (80).reduced (1));
    area.removeFromBottom (4);

    auto header = area.removeFromTop (16);
    categoryLabel.setBounds (header.removeFromLeft (kCategoryColumnWidth));
    presetLabel.setBounds (header);

    categoryListBox.setBounds (area.removeFromLeft (kCategoryColumnWidth));
    area.removeFromLeft (4);
    presetListBox.setBounds (area);

    if (overlay != nullptr)
        overlay->setBounds (getLocalBounds());
}

void PresetBrowser::lookAndFeelChanged()
{
    // List colours follow the dialog accent: the background moves 8% towards the ink and the
    // outline is faint ink. The selection colour stays the same in every theme.
    const auto accent = cv::vokra::dialogAccent (*this);
    const auto ink = cv::vokra::inkFor (accent);

    for (auto* list : { &categoryListBox, &presetListBox })
    {
        list->setColour (juce::ListBox::backgroundColourId,
                         accent.interpolatedWith (ink, kInkShare));
        list->setColour (juce::ListBox::outlineColourId,
                         ink.withAlpha (VokraLookAndFeel::kFaintAlpha));
    }
    for (auto* label : { &categoryLabel, &presetLabel })
        label->setColour (juce::Label::textColourId, ink);
    for (auto* model : { &categoryModel, &presetModel })
    {
        model->rowTextColour = ink;
        model->rowSelectionColour = juce::Colour (kRowSelection);
    }
    repaint();
}
