#pragma once

#include <juce_core/juce_core.h>

// The user's preset library on disk: one folder per category, one XML file per preset, and the
// favourites list in its own file. Message thread only.
class PresetManager
{
public:
    struct Preset
    {
        juce::String name;
        juce::String category;
        juce::String state; // the session state, base64
    };

    // Uses "Corvane/Vokra/Presets" under the user's application-data folder. Creates nothing until
    // something is saved.
    PresetManager();
    // For tests and tools that keep their presets elsewhere.
    explicit PresetManager (const juce::File& rootFolder);

    // A name the user typed made safe as one file or folder name: it can never climb out of its
    // folder, and it fits in kMaxNameBytes of UTF-8.
    static juce::String sanitize (const juce::String& text);
    static constexpr int kMaxNameBytes = 200;

    // Where a preset of typed names is saved, and its name as lists show it ("Drums/Kick A").
    // Different typed names can come to one file: "Sa:me" and "Sa*me" are both "Sa_me".
    juce::File presetFile (const juce::String& category, const juce::String& name) const;
    static juce::String savedName (const juce::String& category, const juce::String& name);
    // False when nothing was written. Without replaceExisting a preset already saved under the
    // same file name is left as it is, and false returned; the check and the write are one step.
    bool savePreset (const Preset& preset, bool replaceExisting = true);

    // These take the names as the lists give them, which are the names on disk: two folders that
    // sanitise alike stay two folders. A name that is no single file name matches nothing.
    bool loadPreset (const juce::String& category, const juce::String& name, Preset& preset);
    juce::StringArray getCategories() const;
    juce::StringArray getPresetsInCategory (const juce::String& category) const;
    bool deleteCategory (const juce::String& category);

    bool isFavorite (const juce::String& category, const juce::String& name) const;
    void setFavorite (const juce::String& category, const juce::String& name, bool on);
    const juce::StringArray& getFavorites() const { return favorites; }

    const juce::File& getRoot() const { return root; }

private:
    void loadFavorites();
    void writeFavorites() const;

    juce::File root;
    juce::File favoritesFile;
    juce::StringArray favorites; // category + tab + name

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManager)
};
