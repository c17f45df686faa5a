/*
 * Tests PresetManager's store in a temporary folder. sanitize turns any typed text into one safe
 * path component. savePreset writes a VokraPreset XML file at sanitised category and name, while
 * its attributes keep the typed names. Listing, loading and deleting work on the names as they
 * appear on disk, so loading by typed names fails. Anything that is not a well-formed preset makes
 * loadPreset fail, leaving the output preset's name as it was. Favourites are kept in
 * favorites.xml at the root, one "category<TAB>name" entry each.
 */
#include "files/PresetManager.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace
{

TEST (PresetStore, SanitizeKeepsEveryNameInsideItsFolder)
{
    // As the table shows, separators, colons, backslashes and control characters become "_".
    // Leading dots, dashes and underscores go, but not a leading space ("_ x" gives " x").
    // Anything left empty becomes "untitled". Accented and CJK letters stay, while the four-byte
    // emoji becomes a single "_".
    const std::vector<std::pair<juce::String, juce::String>> cases {
        { "Kick / Snare", "Kick _ Snare" },
        { "...", "untitled" },
        { "-_My Kit", "My Kit" },
        { "_ x", " x" },
        { "", "untitled" },
        { "../../etc/passwd", "etc_passwd" },
        { "..", "untitled" },
        { "C:\\Windows", "C__Windows" },
        { "a\tb\nc\x01"
          "d",
          "a_b_c_d" },
        { "Big: One", "Big_ One" },
        { "(50%) hi-hat_2", "(50%) hi-hat_2" },
        { juce::String::fromUTF8 ("K\xc3\xa4"
                                  "de \xe5\xa4\xaa\xe9\xbc\x93"),
          juce::String::fromUTF8 ("K\xc3\xa4"
                                  "de \xe5\xa4\xaa\xe9\xbc\x93") },
        { juce::String::fromUTF8 ("kick \xf0\x9f\x94\xa5"), "kick _" },
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ (PresetManager::sanitize (input), expected) << input;

    // 150 copies of "a/", 300 characters: no slash may survive, wherever the name is cut.
    const auto longName = PresetManager::sanitize (juce::String::repeatedString ("a/", 150));
    EXPECT_FALSE (longName.containsChar ('/'));
    // Long names stop at the byte limit, never inside a character.
    for (const char* piece : { "a", "\xc3\xa4", "\xe5\xa4\xaa", "x\xc3\xa4" })
    {
        const auto capped = PresetManager::sanitize (
            juce::String::repeatedString (juce::String::fromUTF8 (piece), 300));
        const auto bytes = static_cast<int> (capped.getNumBytesAsUTF8());
        EXPECT_LE (bytes, PresetManager::kMaxNameBytes) << piece;
        EXPECT_GT (bytes, PresetManager::kMaxNameBytes - 4) << piece;
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (capped.toRawUTF8(), bytes)) << piece;
        EXPECT_TRUE (juce::String::fromUTF8 (capped.toRawUTF8())
                         .startsWith (juce::String::fromUTF8 (piece)));
    }

    vokra_test::TempFolder temp;
    PresetManager presets (temp.path());
    // Each hostile string is used as both category and name. The result must still be exactly
    // root/category/file, two levels down.
    for (const juce::String hostile : { "../x", "/abs/path", "..", ".hidden", "a/../../b" })
    {
        const auto file = presets.presetFile (hostile, hostile);
        EXPECT_TRUE (file.isAChildOf (temp.path())) << hostile;
        EXPECT_EQ (file.getParentDirectory().getParentDirectory(), temp.path()) << hostile;
    }
}

TEST (PresetStore, SavesUnderSanitisedNamesAndLoadsTheListedNames)
{
    vokra_test::TempFolder temp;
    PresetManager presets (temp.path());
    // The fields are name, category and state, in that order; the state is opaque text.
    EXPECT_TRUE (presets.savePreset ({ "Big: One", "Drums/808", "c3RhdGU=" }));

    const auto file = temp.file ("Drums_808/Big_ One.xml");
    ASSERT_TRUE (file.existsAsFile());
    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "VokraPreset");
    // Attributes are written in this fixed order.
    const juce::StringArray order { "version", "name", "category", "state" };
    for (int i = 0; i < order.size(); ++i)
        EXPECT_EQ (xml->getAttributeName (i), order[i]);

    EXPECT_EQ (presets.getCategories(), juce::StringArray ("Drums_808"));
    EXPECT_EQ (presets.getPresetsInCategory ("Drums_808"), juce::StringArray ("Big_ One"));

    PresetManager::Preset loaded;
    // The typed names do not resolve; only the sanitised names from the lists do.
    EXPECT_FALSE (presets.loadPreset ("Drums/808", "Big: One", loaded)); // typed, not listed
    ASSERT_TRUE (presets.loadPreset ("Drums_808", "Big_ One", loaded));
    EXPECT_EQ (loaded.name, "Big: One");
    EXPECT_EQ (loaded.category, "Drums/808");
    EXPECT_EQ (loaded.state, "c3RhdGU=");
}

TEST (PresetStore, EmptyNameOrCategoryWritesNothing)
{
    vokra_test::TempFolder temp;
    PresetManager presets (temp.path());
    EXPECT_FALSE (presets.savePreset ({ "", "Drums", "x" }));
    EXPECT_FALSE (presets.savePreset ({ "Name", "", "x" }));
    EXPECT_TRUE (presets.getCategories().isEmpty());
    // Not even a category folder is created.
    EXPECT_EQ (temp.path().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST (PresetStore, LoadRejectsMissingForeignAndBrokenFiles)
{
    vokra_test::TempFolder temp;
    PresetManager presets (temp.path());
    // Root tags are matched case-sensitively, so "vokrapreset" is refused like any foreign tag.
    const std::vector<std::pair<const char*, juce::String>> files {
        { "wrongcase", "<vokrapreset name=\"n\" category=\"c\" state=\"s\"/>" },
        { "foreign", "<Other name=\"n\"/>" },
        { "empty", "" },
        { "garbage", "this is not xml" },
    };
    for (const auto& [name, text] : files)
    {
        // create makes the missing Cat folder before the text is written.
        ASSERT_TRUE (presets.presetFile ("Cat", name).create());
        ASSERT_TRUE (presets.presetFile ("Cat", name).replaceWithText (text));
    }
    // A directory at the preset file's path, plus "missing", which never exists.
    presets.presetFile ("Cat", "folder").createDirectory();

    for (const char* name : { "wrongcase", "foreign", "empty", "garbage", "folder", "missing" })
    {
        // A name still "untouched" afterwards shows a failed load did not change the preset's
        // name.
        PresetManager::Preset preset { "untouched", "untouched", "untouched" };
        EXPECT_FALSE (presets.loadPreset ("Cat", name, preset)) << name;
        EXPECT_EQ (preset.name, "untouched") << name;
    }
}

TEST (PresetStore, ListsAreSortedByCodePointAndHoldOnlyPresetFiles)
{
    vokra_test::TempFolder temp;
    // Code-point order puts "Alpha" before "alpha", because upper-case letters come first.
    for (const char* folder : { "beta", "Alpha", "alpha" })
        temp.file (folder).createDirectory();
    // Categories are folders only, so loose.xml at the root is ignored. Presets are regular .xml
    // files, so c.txt and the folder d.xml are left out.
    temp.file ("Alpha/a.xml").create();
    temp.file ("Alpha/c.txt").create();
    temp.file ("Alpha/d.xml").createDirectory();
    temp.file ("loose.xml").create();

    PresetManager presets (temp.path());
    EXPECT_EQ (presets.getCategories(), juce::StringArray ({ "Alpha", "alpha", "beta" }));
    EXPECT_EQ (presets.getPresetsInCategory ("Alpha"), juce::StringArray ("a"));
    EXPECT_TRUE (presets.getPresetsInCategory ("nowhere").isEmpty());
}

TEST (PresetStore, SavingReportsAFolderItCannotWriteTo)
{
    vokra_test::TempFolder temp;
    // A plain file stands where the category folder must go, so the save cannot create it.
    ASSERT_TRUE (temp.file ("Drums").replaceWithText ("a file where the folder would go"));
    PresetManager presets (temp.path());
    EXPECT_FALSE (presets.savePreset ({ "Kick", "Drums", "s" }));
}

// Names that sanitise alike ("Drums.Old" and "Drums_Old") are two folders on disk, and the one
// the list showed is the one that is loaded or deleted.
TEST (PresetStore, LoadAndDeleteActOnExactlyTheListedFolder)
{
    vokra_test::TempFolder temp;
    // Writes preset files directly, bypassing sanitize, so several on-disk spellings coexist.
    const auto writePreset = [&] (const juce::String& path, const juce::String& state)
    {
        ASSERT_TRUE (temp.file (path).create());
        ASSERT_TRUE (temp.file (path).replaceWithText ("<VokraPreset version=\"1\" name=\"n\" "
                                                       "category=\"c\" state=\"" +
                                                       state + "\"/>"));
    };
    writePreset ("Drums.Old/Kick.A.xml", "dot");
    writePreset ("Drums_Old/Kick_A.xml", "underscore");
    writePreset ("Drums_Old/Kick.A.xml", "underscore dot");
    PresetManager presets (temp.path());
    ASSERT_EQ (presets.getCategories(), juce::StringArray ({ "Drums.Old", "Drums_Old" }));

    const struct
    {
        const char* category;
        const char* name;
        const char* state;
    } cases[] = { { "Drums.Old", "Kick.A", "dot" },
                  { "Drums_Old", "Kick_A", "underscore" },
                  { "Drums_Old", "Kick.A", "underscore dot" } };
    for (const auto& c : cases)
    {
        ASSERT_TRUE (presets.getPresetsInCategory (c.category).contains (c.name));
        PresetManager::Preset preset;
        ASSERT_TRUE (presets.loadPreset (c.category, c.name, preset)) << c.category << c.name;
        EXPECT_EQ (preset.state, c.state);
    }
    // Empty and relative names that would reach the root or beyond are refused for both load and
    // delete, and the root must survive them.
    EXPECT_FALSE (presets.deleteCategory (""));
    for (const char* outside : { "..", ".", "Drums.Old/..", "../x" })
    {
        PresetManager::Preset preset;
        EXPECT_FALSE (presets.loadPreset (outside, "Kick.A", preset)) << outside;
        EXPECT_FALSE (presets.deleteCategory (outside)) << outside;
    }
    EXPECT_TRUE (temp.path().isDirectory());

    // Deleting one spelling leaves the other folder and both of its presets.
    EXPECT_TRUE (presets.deleteCategory ("Drums.Old"));
    EXPECT_EQ (presets.getCategories(), juce::StringArray ("Drums_Old"));
    EXPECT_EQ (presets.getPresetsInCategory ("Drums_Old").size(), 2);
}

TEST (PresetStore, FavouritesAreUniqueAndRewrittenOnEveryChange)
{
    vokra_test::TempFolder temp;
    const auto file = temp.file ("favorites.xml");
    {
        PresetManager presets (temp.path());
        presets.setFavorite ("Drums", "Big", true);
        const auto firstWrite = file.getLastModificationTime();
        // Moving the time back an hour shows that re-adding an existing favourite still rewrites
        // the file.
        file.setLastModificationTime (firstWrite - juce::RelativeTime::hours (1));
        presets.setFavorite ("Drums", "Big", true);
        EXPECT_GT (file.getLastModificationTime(), firstWrite - juce::RelativeTime::hours (1));
        EXPECT_EQ (presets.getFavorites().size(), 1);
        presets.setFavorite ("Perc", "Shaker", true);
        presets.setFavorite ("Drums", "Big", false);
        EXPECT_FALSE (presets.isFavorite ("Drums", "Big"));
        EXPECT_TRUE (presets.isFavorite ("Perc", "Shaker"));
    }
    PresetManager reopened (temp.path());
    // Each entry is category and name joined by a tab, and only the last state is kept on disk.
    EXPECT_EQ (reopened.getFavorites(), juce::StringArray ("Perc\tShaker"));
}

TEST (PresetStore, FavouritesFileToleratesOddEntries)
{
    vokra_test::TempFolder temp;
    // Entries without a cat attribute are skipped, as is any element other than F or f. Duplicates
    // in the file are kept as read.
    temp.file ("favorites.xml")
        .replaceWithText (
            "<CubtrixFavorites version=\"1\"><F name=\"nocat\"/><f cat=\"A\" name=\"lower\"/>"
            "<F cat=\"A\" name=\"dup\"/><F cat=\"A\" name=\"dup\"/><G cat=\"B\" name=\"other\"/>"
            "</CubtrixFavorites>");
    PresetManager presets (temp.path());
    EXPECT_EQ (presets.getFavorites(), juce::StringArray ({ "A\tlower", "A\tdup", "A\tdup" }));

    // An empty file, a wrong-case root tag, or text that is not XML each yield no favourites.
    for (const char* text :
         { "", "<cubtrixfavorites><F cat=\"A\" name=\"b\"/></cubtrixfavorites>", "garbage" })
    {
        temp.file ("favorites.xml").replaceWithText (text);
        EXPECT_TRUE (PresetManager (temp.path()).getFavorites().isEmpty()) << text;
    }
}

} // namespace
