/*
 * Wraps a typeface loaded from embedded font data so that characters its map lacks are drawn by an
 * installed sans-serif face that fontconfig picks. At creation FreeType lists the embedded
 * characters into a sorted table. Each layout or glyph request asks faceFor, which answers from
 * that table, else from a per-character cache, else by matching and loading a system font, with
 * faces also cached per file. Runs drawn by one face are laid out by it and placed end to end. A
 * thread-local depth counter stops a system face's fallback, which returns here, from starting
 * another lookup.
 */
#include "editor/FallbackTypeface.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <memory>

namespace cv::vokra
{
namespace
{
// A system face that lacks a character asks the framework's fallback, which our look routes
// back to an embedded face: inside such a nested call no further system face is looked up, so
// the chain ends with nothing drawn instead of going round.
thread_local int nestedLookups = 0;

// The outermost call of this typeface counts as one, so only a depth above one means the lookup is
// already inside another.
struct NestedLookup
{
    NestedLookup() { ++nestedLookups; }
    ~NestedLookup() { --nestedLookups; }
    static bool active() { return nestedLookups > 1; }
};

std::vector<juce::juce_wchar> charactersIn (const void* data, size_t size)
{
    std::vector<juce::juce_wchar> characters;
    FT_Library library = nullptr;
    if (FT_Init_FreeType (&library) != 0)
        return characters;

    FT_Face face = nullptr;
    if (FT_New_Memory_Face (library, static_cast<const FT_Byte*> (data),
                            static_cast<FT_Long> (size), 0, &face) == 0)
    {
        FT_UInt glyph = 0;
        // Walks the character map until FreeType reports glyph index 0; the list is then sorted
        // for binary search, and comes back empty if FreeType or the face fails to load.
        for (auto code = FT_Get_First_Char (face, &glyph); glyph != 0;
             code = FT_Get_Next_Char (face, code, &glyph))
            characters.push_back (static_cast<juce::juce_wchar> (code));
        FT_Done_Face (face);
    }
    FT_Done_FreeType (library);
    std::sort (characters.begin(), characters.end());
    return characters;
}

struct PatternDeleter
{
    void operator() (FcPattern* pattern) const { FcPatternDestroy (pattern); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;

struct SystemFont
{
    juce::String file, family, style;
    int index = 0;
};

juce::String stringOf (FcPattern* pattern, const char* object)
{
    FcChar8* value = nullptr;
    if (FcPatternGetString (pattern, object, 0, &value) != FcResultMatch || value == nullptr)
        return {};
    return juce::String::fromUTF8 (reinterpret_cast<const char*> (value));
}

// The installed sans-serif font that fontconfig prefers for the character, if any has it.
std::optional<SystemFont> systemFontWith (juce::juce_wchar character, bool bold)
{
    // Asks for sans-serif with the one character and regular or bold weight, letting fontconfig
    // fill in configured and default properties before matching.
    Pattern wanted (FcNameParse (reinterpret_cast<const FcChar8*> ("sans-serif")));
    if (wanted == nullptr)
        return std::nullopt;

    auto* characters = FcCharSetCreate();
    FcCharSetAddChar (characters, static_cast<FcChar32> (character));
    FcPatternAddCharSet (wanted.get(), FC_CHARSET, characters);
    FcCharSetDestroy (characters);
    FcPatternAddInteger (wanted.get(), FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcConfigSubstitute (nullptr, wanted.get(), FcMatchPattern);
    FcDefaultSubstitute (wanted.get());

    FcResult result = FcResultNoMatch;
    Pattern match (FcFontMatch (nullptr, wanted.get(), &result));
    if (match == nullptr || result != FcResultMatch)
        return std::nullopt;

    // The best match is only the closest font; it need not have the character.
    FcCharSet* has = nullptr;
    if (FcPatternGetCharSet (match.get(), FC_CHARSET, 0, &has) != FcResultMatch ||
        ! FcCharSetHasChar (has, static_cast<FcChar32> (character)))
        return std::nullopt;

    SystemFont font;
    font.file = stringOf (match.get(), FC_FILE);
    font.family = stringOf (match.get(), FC_FAMILY);
    font.style = stringOf (match.get(), FC_STYLE);
    FcPatternGetInteger (match.get(), FC_INDEX, 0, &font.index);
    return font;
}

bool draws (juce::Typeface& face, juce::juce_wchar character)
{
    // Counts as nested, so a system face that falls back here while being tested ends the chain
    // instead of searching again.
    const NestedLookup nested;
    juce::Path outline;
    return face.getOutlineForGlyph (static_cast<int> (character), outline);
}

// The framework finds installed faces by family and style; a font outside the folders it scans
// is read from its file instead (the first face of a collection only).
juce::Typeface::Ptr loadSystemFace (const SystemFont& font, juce::juce_wchar character)
{
    auto byName =
        juce::Typeface::createSystemTypefaceFor (juce::Font (font.family, font.style, 10.0f));
    if (byName != nullptr && byName->getName().isNotEmpty() && draws (*byName, character))
        return byName;

    // Only the first face in a file can be loaded from its data here; any other index gives up.
    if (font.index != 0)
        return nullptr;
    juce::MemoryBlock data;
    if (! juce::File (font.file).loadFileAsData (data) || data.isEmpty())
        return nullptr;
    auto fromFile = juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
    return fromFile != nullptr && draws (*fromFile, character) ? fromFile : nullptr;
}
} // namespace

juce::Typeface::Ptr FallbackTypeface::fromFontData (const void* data, size_t size, bool bold)
{
    auto embedded = juce::Typeface::createSystemTypefaceFor (data, size);
    if (embedded == nullptr)
        return nullptr;
    auto coverage = charactersIn (data, size);
    // Without a character list the embedded face is returned as it is, with no fallback.
    if (coverage.empty())
        return embedded;
    return new FallbackTypeface (std::move (embedded), std::move (coverage), bold);
}

FallbackTypeface::FallbackTypeface (juce::Typeface::Ptr embeddedFace,
                                    std::vector<juce::juce_wchar> characters, bool boldFaces)
    : juce::Typeface (embeddedFace->getName(), embeddedFace->getStyle()),
      embedded (std::move (embeddedFace)), coverage (std::move (characters)), bold (boldFaces)
{
}

float FallbackTypeface::getAscent() const
{
    return embedded->getAscent();
}
float FallbackTypeface::getDescent() const
{
    return embedded->getDescent();
}
float FallbackTypeface::getHeightToPointsFactor() const
{
    return embedded->getHeightToPointsFactor();
}

bool FallbackTypeface::covers (juce::juce_wchar character) const
{
    return std::binary_search (coverage.begin(), coverage.end(), character);
}

float FallbackTypeface::getStringWidth (const juce::String& text)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    getGlyphPositions (text, glyphs, offsets);
    // The last offset is where the final glyph ends, the whole advance; 0 for empty text.
    return offsets.getLast();
}

void FallbackTypeface::getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs,
                                          juce::Array<float>& xOffsets)
{
    const NestedLookup nested;
    // Offsets hold one more entry than glyphs: each glyph's start, then the last glyph's end.
    xOffsets.add (0.0f);
    float x = 0.0f;

    // Runs of characters one face draws keep that face's kerning.
    for (auto next = text.getCharPointer(); ! next.isEmpty();)
    {
        const auto start = next;
        // Consecutive characters are grouped by comparing face pointers; two embedded letters
        // followed by a character only a system face draws make two runs.
        const auto face = faceFor (*next);
        while (! next.isEmpty() && faceFor (*next) == face)
            ++next;

        if (face == nullptr)
        {
            // Characters no face draws keep their character codes as glyphs with zero advance,
            // keeping offsets aligned.
            for (auto missing = start; missing != next; ++missing)
            {
                glyphs.add (static_cast<int> (*missing));
                xOffsets.add (x);
            }
            continue;
        }

        juce::Array<int> runGlyphs;
        juce::Array<float> runOffsets;
        face->getGlyphPositions (juce::String (start, next), runGlyphs, runOffsets);
        for (int i = 0; i < runGlyphs.size(); ++i)
        {
            glyphs.add (runGlyphs[i]);
            // A run's offsets are shifted by the width laid out so far; entry i + 1 is where glyph
            // i ends.
            xOffsets.add (x + runOffsets[i + 1]);
        }
        x += runOffsets.getLast();
    }
}

bool FallbackTypeface::getOutlineForGlyph (int glyphNumber, juce::Path& path)
{
    const NestedLookup nested;
    // The glyph number is looked up as a character code to choose the face; with no face there is
    // no outline.
    auto face = faceFor (static_cast<juce::juce_wchar> (glyphNumber));
    return face != nullptr && face->getOutlineForGlyph (glyphNumber, path);
}

juce::EdgeTable* FallbackTypeface::getEdgeTableForGlyph (int glyphNumber,
                                                         const juce::AffineTransform& transform,
                                                         float fontHeight)
{
    const NestedLookup nested;
    auto face = faceFor (static_cast<juce::juce_wchar> (glyphNumber));
    return face != nullptr ? face->getEdgeTableForGlyph (glyphNumber, transform, fontHeight)
                           : nullptr;
}

juce::Typeface::Ptr FallbackTypeface::faceFor (juce::juce_wchar character)
{
    // The embedded table is fixed after construction and read without the lock; only the caches
    // take it.
    if (covers (character))
        return embedded;
    if (NestedLookup::active())
        return nullptr;

    const juce::ScopedLock locked (lock);
    // Found and missing faces alike are cached per character, so a character no system font draws
    // is not matched again.
    if (auto known = faceByCharacter.find (character); known != faceByCharacter.end())
        return known->second;
    auto face = systemFaceFor (character);
    faceByCharacter.emplace (character, face);
    return face;
}

juce::Typeface::Ptr FallbackTypeface::systemFaceFor (juce::juce_wchar character)
{
    const auto font = systemFontWith (character, bold);
    if (! font.has_value())
        return nullptr;

    // Faces are shared per file and face index, yet a cached face must still draw this character
    // before it is returned.
    const auto key = font->file + "#" + juce::String (font->index);
    if (auto known = faceByFile.find (key); known != faceByFile.end())
        return known->second != nullptr && draws (*known->second, character) ? known->second
                                                                             : nullptr;
    auto face = loadSystemFace (*font, character);
    faceByFile.emplace (key, face);
    return face;
}

} // namespace cv::vokra
