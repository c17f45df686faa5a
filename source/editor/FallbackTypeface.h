#pragma once

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <vector>

namespace cv::vokra
{

// An embedded face that draws what its font has and every other character in a system font
// that has it, found through fontconfig one character at a time: a preset named "☃ Кик 日本"
// shows all of its letters although the embedded faces hold Latin only. The framework's own
// fallback cannot do this here: it knows one fallback family, and our look routes every family
// name back to the embedded faces.
//
// Glyph numbers are character codes, as in every face the framework loads on Linux, so a glyph
// is drawn by the face that covers its character. Used by the message thread; the caches are
// locked so that measuring text elsewhere is safe too.
class FallbackTypeface : public juce::Typeface
{
public:
    // The face for an embedded font file, or null when the data is no font. bold asks the
    // system for bold faces for the characters the font lacks.
    static juce::Typeface::Ptr fromFontData (const void* data, size_t size, bool bold);

    float getAscent() const override;
    float getDescent() const override;
    float getHeightToPointsFactor() const override;
    float getStringWidth (const juce::String& text) override;
    void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs,
                            juce::Array<float>& xOffsets) override;
    bool getOutlineForGlyph (int glyphNumber, juce::Path& path) override;
    juce::EdgeTable* getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform,
                                           float fontHeight) override;

    // True when the embedded font itself has the character.
    bool covers (juce::juce_wchar character) const;

private:
    FallbackTypeface (juce::Typeface::Ptr embedded, std::vector<juce::juce_wchar> coverage,
                      bool bold);

    // The face that draws the character: the embedded one, a system face, or null when no
    // installed font has it.
    juce::Typeface::Ptr faceFor (juce::juce_wchar character);
    juce::Typeface::Ptr systemFaceFor (juce::juce_wchar character);

    const juce::Typeface::Ptr embedded;
    const std::vector<juce::juce_wchar> coverage; // sorted
    const bool bold;

    juce::CriticalSection lock;
    std::map<juce::juce_wchar, juce::Typeface::Ptr> faceByCharacter;
    std::map<juce::String, juce::Typeface::Ptr> faceByFile;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FallbackTypeface)
};

} // namespace cv::vokra
