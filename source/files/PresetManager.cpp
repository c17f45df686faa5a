/*
 * Keeps a preset library as one folder per category of XML files under a root, plus a favourites
 * list in one XML file beside them. Saving runs the typed category and name through sanitize and
 * writes through safefiles::writeAtomically. Loading, listing and deleting take names as they
 * appear on disk, and listedChild lets them match only a single entry. Favourites are held in
 * memory as category, tab, name keys; the constructor reads them once and every setFavorite
 * rewrites the whole file.
 */
#include "files/PresetManager.h"

#include "files/SafeFiles.h"
#include "files/XmlFiles.h"

#include "library/WordCharacters.h"

namespace
{
// writeFavorites splits each key at its first tab to get back the "cat" and "name" attributes.
constexpr juce::juce_wchar kFavoriteSeparator = '\t';

juce::File defaultRoot()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Corvane")
        .getChildFile ("Vokra")
        .getChildFile ("Presets");
}

bool keepsInName (juce::juce_wchar c)
{
    // In sanitize, every character this rejects becomes "_".
    return cv::vokra::tags::isWordCharacter (c) || juce::String (" %()-_").containsChar (c);
}

juce::String favoriteKey (const juce::String& category, const juce::String& name)
{
    return category + juce::String::charToString (kFavoriteSeparator) + name;
}

// A listed name used as it is, as long as it names one entry of the folder and nothing beyond.
juce::File listedChild (const juce::File& folder, const juce::String& name)
{
    // An empty name, "." or "..", a path separator or an embedded NUL would resolve to something
    // other than one child of the folder. These give the default File, which callers compare
    // against juce::File().
    if (name.isEmpty() || name == "." || name == ".." || name.containsAnyOf ("/\\") ||
        name.containsChar (0))
        return {};
    return folder.getChildFile (name);
}

// Cuts at a character boundary, so the name stays valid UTF-8.
juce::String limitBytes (const juce::String& text, int maxBytes)
{
    juce::String result;
    int bytes = 0;
    // Each character's UTF-8 length is added before it is appended. With maxBytes 200 and 199
    // bytes so far, a two-byte character makes 201, so it and everything after it are dropped.
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        bytes += static_cast<int> (juce::CharPointer_UTF8::getBytesRequiredFor (c));
        if (bytes > maxBytes)
            break;
        result += juce::String::charToString (c);
    }
    return result;
}

juce::StringArray childNames (const juce::File& folder, int whatToLookFor,
                              const juce::String& pattern, bool withoutExtension)
{
    juce::StringArray names;
    // Not recursive, and symlinks are not followed.
    for (const auto& entry :
         folder.findChildFiles (whatToLookFor, false, pattern, juce::File::FollowSymlinks::no))
        names.add (withoutExtension ? entry.getFileNameWithoutExtension() : entry.getFileName());
    names.sort (false); // by code point: upper-case initials before lower-case ones
    return names;
}
} // namespace

PresetManager::PresetManager() : PresetManager (defaultRoot()) {}

PresetManager::PresetManager (const juce::File& rootFolder)
    : root (rootFolder), favoritesFile (rootFolder.getChildFile ("favorites.xml"))
{
    loadFavorites();
}

juce::String PresetManager::sanitize (const juce::String& text)
{
    juce::String result;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        result += keepsInName (c) ? juce::String::charToString (c) : juce::String ("_");
    }
    // For example, " -Kick " trims to "-Kick", and the loop below strips the "-" to leave "Kick".
    result = result.trim();

    // Leading dots, underscores and hyphens are stripped, so the result can't be "." or "..". A
    // name made only of these ends empty and becomes "untitled".
    while (result.isNotEmpty() && juce::String ("._-").containsChar (result[0]))
        result = result.substring (1);
    // trimEnd runs again because the byte cut can leave a trailing space.
    result = limitBytes (result, kMaxNameBytes).trimEnd();

    return result.isEmpty() ? juce::String ("untitled") : result;
}

juce::File PresetManager::presetFile (const juce::String& category, const juce::String& name) const
{
    return root.getChildFile (sanitize (category)).getChildFile (sanitize (name) + ".xml");
}

juce::String PresetManager::savedName (const juce::String& category, const juce::String& name)
{
    return sanitize (category) + "/" + sanitize (name);
}

bool PresetManager::savePreset (const Preset& preset, bool replaceExisting)
{
    // Empty names are refused here; sanitize would otherwise save them as "untitled".
    if (preset.name.isEmpty() || preset.category.isEmpty())
        return false;

    const auto file = presetFile (preset.category, preset.name);
    // The category folder must exist first, because the temporary file is written beside the
    // target.
    if (! file.getParentDirectory().createDirectory())
        return false;

    juce::XmlElement xml ("VokraPreset");
    xml.setAttribute ("version", "1");
    xml.setAttribute ("name", preset.name);
    xml.setAttribute ("category", preset.category);
    xml.setAttribute ("state", preset.state);
    juce::MemoryOutputStream text;
    xml.writeTo (text);
    return cv::vokra::safefiles::writeAtomically (file, text.getMemoryBlock(), replaceExisting);
}

bool PresetManager::loadPreset (const juce::String& category, const juce::String& name,
                                Preset& preset)
{
    const auto folder = listedChild (root, category);
    // ".xml" is appended before the check, so name is the listed name without its extension.
    const auto file = folder == juce::File() ? juce::File() : listedChild (folder, name + ".xml");
    if (file == juce::File() || ! file.existsAsFile())
        return false;

    const auto xml = cv::vokra::parseXmlFile (file);
    // The preset's fields come from the file's attributes, not from the folder and file names, so
    // they can differ from the sanitised names on disk.
    if (xml == nullptr || xml->getTagName() != "VokraPreset")
        return false;

    preset.name = xml->getStringAttribute ("name");
    preset.category = xml->getStringAttribute ("category");
    preset.state = xml->getStringAttribute ("state");
    return true;
}

juce::StringArray PresetManager::getCategories() const
{
    return childNames (root, juce::File::findDirectories, "*", false);
}

juce::StringArray PresetManager::getPresetsInCategory (const juce::String& category) const
{
    const auto folder = listedChild (root, category);
    if (folder == juce::File() || ! folder.isDirectory())
        return {};
    return childNames (folder, juce::File::findFiles, "*.xml", true);
}

bool PresetManager::deleteCategory (const juce::String& category)
{
    const auto folder = listedChild (root, category);
    // deleteRecursively removes the folder together with every preset in it.
    return folder != juce::File() && folder.isDirectory() && folder.deleteRecursively();
}

bool PresetManager::isFavorite (const juce::String& category, const juce::String& name) const
{
    return favorites.contains (favoriteKey (category, name));
}

void PresetManager::setFavorite (const juce::String& category, const juce::String& name, bool on)
{
    const auto key = favoriteKey (category, name);
    if (on)
        favorites.addIfNotAlreadyThere (key);
    else
        favorites.removeString (key);
    // The whole file is rewritten on every call, even when the key was already present or already
    // absent.
    writeFavorites();
}

void PresetManager::loadFavorites()
{
    // Clearing first means a missing, unreadable or differently tagged file leaves the list empty.
    favorites.clear();
    if (! favoritesFile.existsAsFile())
        return;

    const auto xml = cv::vokra::parseXmlFile (favoritesFile);
    if (xml == nullptr || xml->getTagName() != "CubtrixFavorites")
        return;

    for (const auto* child : xml->getChildIterator())
    {
        // The tag is compared ignoring case, and entries missing either attribute are dropped.
        if (! child->getTagName().equalsIgnoreCase ("F"))
            continue;
        const auto category = child->getStringAttribute ("cat");
        const auto name = child->getStringAttribute ("name");
        if (category.isNotEmpty() && name.isNotEmpty())
            favorites.add (favoriteKey (category, name));
    }
}

void PresetManager::writeFavorites() const
{
    juce::XmlElement xml ("CubtrixFavorites");
    xml.setAttribute ("version", "1");
    for (const auto& key : favorites)
    {
        const int separator = key.indexOfChar (kFavoriteSeparator);
        // Skips keys with no tab or with an empty category.
        if (separator <= 0)
            continue;
        auto* entry = xml.createNewChildElement ("F");
        entry->setAttribute ("cat", key.substring (0, separator));
        entry->setAttribute ("name", key.substring (separator + 1));
    }
    // The root is created here because a favourite can be set before any preset has been saved.
    // writeTo writes favorites.xml directly, not through writeAtomically.
    if (root.createDirectory())
        xml.writeTo (favoritesFile);
}
