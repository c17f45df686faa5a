#pragma once

#include "files/PresetManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

// Finds, loads, stars and deletes the presets of the library: a category column whose first row
// is "Favorites", a preset column with a star on every row, LOAD and DELETE, right-click actions
// and an in-place question before anything is deleted. Lives in a call-out box and closes
// itself. Message thread only.
class PresetBrowser : public juce::Component
{
public:
    static constexpr int kWidth = 520;
    static constexpr int kHeight = 420;
    static constexpr int kRowHeight = 22;
    static constexpr int kStarHitWidth = 26;

    struct FavoriteDisplayEntry
    {
        juce::String category;
        juce::String name;
    };

    // A list model whose behaviour is entirely in its callbacks.
    class ListModel : public juce::ListBoxModel
    {
    public:
        int getNumRows() override;
        void paintListBoxItem (int row, juce::Graphics& g, int width, int height,
                               bool selected) override;
        void listBoxItemClicked (int row, const juce::MouseEvent& e) override;
        void listBoxItemDoubleClicked (int row, const juce::MouseEvent& e) override;
        void selectedRowsChanged (int lastRowSelected) override;

        juce::StringArray rows;
        juce::Colour rowTextColour { juce::Colours::white };
        juce::Colour rowSelectionColour { 0xff2979ff };
        std::function<void (int)> onSelectionChanged;
        std::function<void (int)> onDoubleClick;
        std::function<void (int)> onRightClick;
        std::function<void (int, const juce::MouseEvent&)> onItemClick;
        std::function<void (int, juce::Graphics&, int, int, bool)> paintOverlay;
    };

    PresetBrowser (PresetManager& manager, const juce::String& initialCategory);
    ~PresetBrowser() override;

    // Rebuilds both columns from disk; changes no selection.
    void refresh();
    // Covers the browser with a question; onConfirm runs only when "Delete" is pressed.
    void showConfirm (const juce::String& message, std::function<void()> onConfirm);
    void deleteSelectedPreset();
    void deleteSelectedCategories();
    void loadSelectedPreset();
    // What the DELETE button does.
    void deleteClicked();

    void paint (juce::Graphics& g) override;
    void resized() override;
    void lookAndFeelChanged() override;

    std::function<void (const PresetManager::Preset&)> onLoad;
    std::unique_ptr<juce::Component> overlay;

    PresetManager& manager;
    juce::String initialCategory;
    juce::String selectedCategory;
    juce::String selectedPreset;
    int selectedRow = -1;
    bool showingFavorites = false;
    std::vector<FavoriteDisplayEntry> favoriteEntries;

    ListModel categoryModel, presetModel;
    juce::Label categoryLabel, presetLabel;
    juce::ListBox categoryListBox { "categories", &categoryModel };
    juce::ListBox presetListBox { "presets", &presetModel };
    juce::TextButton loadButton { "LOAD" }, deleteButton { "DELETE" };

private:
    void categorySelectionChanged();
    void presetSelectionChanged (int row);
    void categoryRightClicked (int row);
    void presetRightClicked (int row);
    void starClicked (int row, const juce::MouseEvent& e);
    void paintPresetStar (int row, juce::Graphics& g, int width, int height);
    void selectInitialCategory();
    bool resolvePresetRow (int row, FavoriteDisplayEntry& entry) const;
    void rememberPresetRow (int row);
    static juce::String deletePresetQuestion (const juce::String& name);
    static juce::String deleteCategoriesQuestion (int count);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBrowser)
};
