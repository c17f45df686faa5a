/*
 * Checks the editor's look-and-feel against what it returns and what it paints: the ink picked for
 * a colour, the colour table that updateThemeColours rebuilds after the accent changes, the
 * embedded typefaces found for family and style names, and the pixels drawn for buttons and
 * sliders. Drawing tests paint one look-and-feel call into an offscreen image and sample chosen
 * pixels. Text tests count the lit pixels under each glyph's box. Tests that compare against
 * faces() skip themselves when any face is missing, and one test runs only when the faces are
 * absent. Each test that needs a look-and-feel builds its own, so accent changes never carry
 * between tests.
 */
#include "editor/VokraLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace cv::vokra
{
namespace
{

// The dark ink expected on bright colours, kept as a Colour so it compares directly with
// findColour and inkFor results.
const juce::Colour kDark { VokraLookAndFeel::kDarkInk };

// True only when all six roles hold a face. Without this check, a build lacking the files would
// compare null with null and prove nothing.
bool allFacesEmbedded()
{
    const auto& embedded = faces();
    return embedded.book != nullptr && embedded.bold != nullptr && embedded.black != nullptr &&
           embedded.ultra != nullptr && embedded.monoRegular != nullptr &&
           embedded.monoMedium != nullptr;
}

// Paints one look-and-feel operation into a transparent image of the given size.
template <typename Paint> juce::Image paintInto (int width, int height, Paint paint)
{
    // The last argument clears the image to transparent, so any pixel the paint call leaves alone
    // reads alpha zero; the transparent-button test relies on this.
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    paint (g);
    return image;
}

TEST (Theme, InkIsDarkOnBrightColoursAndWhiteOnDarkOnes)
{
    const struct
    {
        juce::uint32 colour;
        juce::Colour ink;
    } cases[] = {
        { 0xffebebeb, kDark },
        { 0xff202020, juce::Colours::white },
        { 0xff808080, kDark },
        { 0xff7f7f7f, juce::Colours::white },
        { 0xfffbf6ec, kDark },
        { 0xff000000, juce::Colours::white },
        { 0xff00ff00, kDark }, // green carries most of the brightness
        { 0xff0000ff, juce::Colours::white },
    };
    // The cases 0xff808080 and 0xff7f7f7f differ by one step in every channel yet expect opposite
    // inks, so together they pin the switch point exactly. The pure green and blue cases show that
    // the channels are weighted unequally rather than averaged.
    for (const auto& c : cases)
        EXPECT_EQ (inkFor (juce::Colour (c.colour)), c.ink)
            << juce::Colour (c.colour).toDisplayString (true);
}

TEST (Theme, ThemeUpdateSetsTheInkOfTheAccent)
{
    VokraLookAndFeel lookAndFeel;
    // A fresh look-and-feel already holds dark ink for the button-on colour before any call to
    // updateThemeColours.
    EXPECT_EQ (lookAndFeel.accent, juce::Colour (0xfffbf6ec));
    EXPECT_EQ (lookAndFeel.findColour (juce::TextButton::buttonOnColourId), kDark);

    // One dark and one light accent, so each text colour has to flip between the inks rather than
    // happen to match a constant.
    for (const auto accent : { juce::Colour (0xff202020), juce::Colour (0xffebebeb) })
    {
        lookAndFeel.accent = accent;
        // The colours are read only after this call, which rebuilds the table from the new accent.
        lookAndFeel.updateThemeColours();
        const auto ink = inkFor (accent);
        for (const int id : std::initializer_list<int> {
                 juce::Label::textColourId, juce::ComboBox::textColourId,
                 juce::ComboBox::arrowColourId, juce::TextButton::textColourOffId,
                 juce::Slider::textBoxTextColourId, juce::PopupMenu::textColourId })
            EXPECT_EQ (lookAndFeel.findColour (id), ink);
        // Highlighted menu text stays white on both accents, unlike the other text colours above.
        EXPECT_EQ (lookAndFeel.findColour (juce::PopupMenu::highlightedTextColourId),
                   juce::Colours::white);
        // faintInk is the accent's ink at a fixed partial alpha, so it flips with the theme as
        // well.
        EXPECT_EQ (lookAndFeel.faintInk(), ink.withAlpha (static_cast<juce::uint8> (0x29)));
    }
}

// The framework's own widgets follow the theme: a light field on a light theme, a dark one on a
// dark theme, and their text legible on it.
TEST (Theme, TextFieldsWarningsAndTooltipsFollowTheTheme)
{
    // Relative luminance: each channel is linearised with the sRGB transfer curve, then weighted
    // by its share of perceived brightness.
    const auto luminance = [] (juce::Colour c)
    {
        const auto linear = [] (float v)
        { return v <= 0.03928f ? v / 12.92f : std::pow ((v + 0.055f) / 1.055f, 2.4f); };
        return 0.2126f * linear (c.getFloatRed()) + 0.7152f * linear (c.getFloatGreen()) +
               0.0722f * linear (c.getFloatBlue());
    };
    // Ratio of the lighter luminance to the darker, each offset by 0.05. It runs from 1 for equal
    // colours up to (1 + 0.05) / (0 + 0.05) = 21 for white on black.
    const auto contrast = [&] (juce::Colour a, juce::Colour b)
    {
        const auto la = luminance (a), lb = luminance (b);
        return (juce::jmax (la, lb) + 0.05f) / (juce::jmin (la, lb) + 0.05f);
    };
    // A tooltip may stand out dark on a light theme; the rest keep the theme's side.
    const struct
    {
        int background, text;
        // When themeSide is false, the background may sit on either side of the theme, but its
        // text must still pass the contrast check.
        bool themeSide;
    } pairs[] = {
        { juce::TextEditor::backgroundColourId, juce::TextEditor::textColourId, true },
        { juce::AlertWindow::backgroundColourId, juce::AlertWindow::textColourId, true },
        { juce::ListBox::backgroundColourId, juce::ListBox::textColourId, true },
        { juce::ResizableWindow::backgroundColourId, juce::Label::textColourId, true },
        { juce::TooltipWindow::backgroundColourId, juce::TooltipWindow::textColourId, false },
    };
    VokraLookAndFeel lookAndFeel;
    // The default accent takes dark ink and 0xff202020 takes white, so these four accents cover
    // both light and dark themes.
    for (const auto accent : { juce::Colour (0xfffbf6ec), juce::Colour (0xffebebeb),
                               juce::Colour (0xff202020), juce::Colour (0xff3050a0) })
    {
        lookAndFeel.accent = accent;
        lookAndFeel.updateThemeColours();
        // The theme counts as light whenever its accent takes any ink other than white.
        const bool lightTheme = inkFor (accent) != juce::Colours::white;
        for (const auto& pair : pairs)
        {
            const auto background = lookAndFeel.findColour (pair.background);
            const auto text = lookAndFeel.findColour (pair.text);
            if (pair.themeSide)
            {
                // A background is on the light side when its own ink is not white, so this holds
                // each field to the accent's side.
                EXPECT_EQ (inkFor (background) != juce::Colours::white, lightTheme)
                    << accent.toDisplayString (false) << " "
                    << juce::String::toHexString (pair.background);
            }
            // Every pair, the tooltip included, needs a contrast above 4.5.
            EXPECT_GT (contrast (background, text), 4.5f)
                << accent.toDisplayString (false) << " " << juce::String::toHexString (pair.text);
        }
    }
}

TEST (EmbeddedFaces, FontsByNameAndStyleFindTheirRole)
{
    if (! allFacesEmbedded())
        GTEST_SKIP() << "fonts were not embedded in this build";

    const auto& embedded = faces();
    const struct
    {
        const char* name;
        const char* style;
        juce::Typeface::Ptr face;
    } cases[] = {
        { "<Sans-Serif>", "Regular", embedded.book },
        { "Gotham", "Ultra", embedded.ultra },
        { "Gotham", "Black", embedded.black },
        { "Gotham", "Bold", embedded.bold },
        { "Gotham", "Ultra Bold", embedded.ultra },
        { "IBMPlexMono", "Bold", embedded.monoMedium },
        { "IBMPlexMono", "Regular", embedded.monoRegular },
        { "<Monospaced>", "Italic", embedded.monoRegular },
    };
    VokraLookAndFeel lookAndFeel;
    // getTypefaceForFont must map each family and style to its role. A Bold request on the mono
    // family gets the medium face. An unlisted style such as Italic falls to the regular mono
    // face. The placeholder names for generic sans and mono resolve to the embedded faces too.
    for (const auto& c : cases)
        EXPECT_EQ (lookAndFeel.getTypefaceForFont (juce::Font (c.name, c.style, 12.0f)), c.face)
            << c.name << " " << c.style;
}

TEST (EmbeddedFaces, MissingFacesFallBackToTheNextRoleOrToNothing)
{
    // With every role empty there is nothing to fall back to, so faceFor gives null for both
    // families.
    EmbeddedFaces none;
    EXPECT_EQ (none.faceFor ("Gotham", "Ultra"), nullptr);
    EXPECT_EQ (none.faceFor ("IBMPlexMono", "Bold"), nullptr);

    EmbeddedFaces some;
    some.book = faces().book;
    some.monoRegular = faces().monoRegular;
    // Without the files both fields stay null, and each expectation below would compare null with
    // null.
    if (some.book == nullptr || some.monoRegular == nullptr)
        GTEST_SKIP() << "fonts were not embedded in this build";
    // With only book and regular mono set, each heavier display style falls back to book, and bold
    // mono falls back to regular mono.
    EXPECT_EQ (some.faceFor ("Gotham", "Ultra"), some.book);
    EXPECT_EQ (some.faceFor ("Gotham", "Bold"), some.book);
    EXPECT_EQ (some.faceFor ("IBMPlexMono", "Bold"), some.monoRegular);
}

TEST (EmbeddedFaces, FontHelpersUseTheEmbeddedFacesAtTheirHeights)
{
    if (! allFacesEmbedded())
        GTEST_SKIP() << "fonts were not embedded in this build";

    const auto& embedded = faces();
    // The book role is checked by the name stored in the font data, so a wrong file embedded under
    // that role fails here.
    EXPECT_EQ (embedded.book->getName(), "League Spartan");
    EXPECT_TRUE (embedded.monoRegular->getName().startsWith ("IBM Plex Mono"));

    const struct
    {
        juce::Font font;
        juce::Typeface::Ptr face;
        float height;
    } cases[] = {
        { VokraLookAndFeel::inter (23.0f, true), embedded.monoMedium, 23.0f },
        { VokraLookAndFeel::inter (22.0f, false), embedded.monoRegular, 22.0f },
        { VokraLookAndFeel::gotham (15.4f, false), embedded.bold, 15.4f },
        { VokraLookAndFeel::gotham (12.0f, true), embedded.black, 12.0f },
        { VokraLookAndFeel::gothamUltra (56.0f), embedded.ultra, 56.0f },
    };
    // The helpers must return fonts already bound to the embedded face at exactly the requested
    // height. inter with its flag set gives the medium mono face, and gotham's flag picks black
    // over bold.
    for (const auto& c : cases)
    {
        EXPECT_EQ (c.font.getTypefacePtr(), c.face);
        EXPECT_FLOAT_EQ (c.font.getHeight(), c.height);
    }
}

// Ink of one line of text drawn white on black, per glyph: each glyph's share of the line.
std::vector<int> inkPerGlyph (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement line;
    // Baseline at the ascent plus 4, so the tallest glyphs start 4 pixels below the image's top
    // edge.
    line.addLineOfText (font, text, 4.0f, font.getAscent() + 4.0f);
    // Index -1 covers every glyph. Whitespace is included, so spaces keep their width, and the box
    // is expanded by 4 to keep a margin on every side.
    const auto bounds = line.getBoundingBox (0, -1, true).expanded (4.0f);
    // The +1 keeps the rounded right and bottom edges inside the image.
    const auto image = paintInto (juce::roundToInt (bounds.getRight()) + 1,
                                  juce::roundToInt (bounds.getBottom()) + 1,
                                  [&] (juce::Graphics& g)
                                  {
                                      g.fillAll (juce::Colours::black);
                                      g.setColour (juce::Colours::white);
                                      line.draw (g);
                                  });
    std::vector<int> ink;
    for (int i = 0; i < line.getNumGlyphs(); ++i)
    {
        // Each glyph's box is clipped to the image so that getPixelAt stays in range.
        const auto box =
            line.getGlyph (i).getBounds().getSmallestIntegerContainer().getIntersection (
                image.getBounds());
        int lit = 0;
        for (int y = box.getY(); y < box.getBottom(); ++y)
            for (int x = box.getX(); x < box.getRight(); ++x)
                lit += image.getPixelAt (x, y).getBrightness() > 0.5f ? 1 : 0;
        // One count per glyph, in arrangement order; callers match these counts against string
        // indices.
        ink.push_back (lit);
    }
    return ink;
}

// The embedded faces hold Latin letters only; a preset named in Russian or Japanese, or with a
// snowman, is drawn in whatever installed font has the character (the test set-up installs
// DejaVu and VL Gothic).
TEST (EmbeddedFaces, CharactersTheFacesLackAreDrawnInASystemFont)
{
    if (! allFacesEmbedded())
        GTEST_SKIP() << "fonts were not embedded in this build";

    // Both display weights and the regular mono face, at 40 px, so any drawn glyph lights far more
    // than the 20 pixels required.
    const juce::Font fonts[] = { VokraLookAndFeel::gotham (40.0f, false),
                                 VokraLookAndFeel::gotham (40.0f, true),
                                 VokraLookAndFeel::inter (40.0f, false) };
    // The last text interleaves letters with characters from the earlier texts, so glyphs drawn
    // after a fallback character are checked in place as well.
    const char* const texts[] = { "KICK", "\u2603", "\u041a\u0418\u041a \u00fcMLAUT",
                                  "\u65e5\u672c\u8a9e", "A\u2603B\u65e5C" };
    for (const auto& font : fonts)
        for (const auto* text : texts)
        {
            const auto string = juce::String::fromUTF8 (text);
            const auto ink = inkPerGlyph (font, string);
            // There must be one glyph per character first; otherwise the per-index checks below
            // would compare the wrong glyphs.
            ASSERT_EQ (ink.size(), static_cast<size_t> (string.length()));
            for (size_t i = 0; i < ink.size(); ++i)
            {
                // Whitespace draws nothing, so only the other characters must light more than 20
                // pixels.
                if (! juce::CharacterFunctions::isWhitespace (string[static_cast<int> (i)]))
                {
                    EXPECT_GT (ink[i], 20)
                        << font.getTypefacePtr()->getName() << ": glyph " << i << " of " << text;
                }
            }
        }
}

// A character no installed font has is simply not drawn: the look-up ends instead of passing
// the character between the faces for ever, and the letters around it keep their places.
TEST (EmbeddedFaces, ACharacterNoFontHasTakesNoRoomAndStopsTheSearch)
{
    if (! allFacesEmbedded())
        GTEST_SKIP() << "fonts were not embedded in this build";

    const auto font = VokraLookAndFeel::gotham (40.0f, false);
    // A code point that no installed font covers, as the test relies on.
    const auto nowhere = juce::String::charToString (static_cast<juce::juce_wchar> (0x10fffd));
    // Equal widths show that the character adds no advance, so B lands exactly where it would
    // without it.
    EXPECT_FLOAT_EQ (font.getStringWidthFloat ("AB"),
                     font.getStringWidthFloat ("A" + nowhere + "B"));
    // The character still takes a glyph slot, making three in all, but that slot lights no pixel.
    const auto ink = inkPerGlyph (font, "A" + nowhere + "B");
    ASSERT_EQ (ink.size(), 3u);
    EXPECT_GT (ink[0], 20);
    EXPECT_EQ (ink[1], 0);
    EXPECT_GT (ink[2], 20);
}

// Only a build made without the font files runs this.
TEST (EmbeddedFaces, WithoutEmbeddedFacesTheHelpersAskForFontsByName)
{
    // Runs only when both of these faces are null; a build with either one embedded skips.
    if (faces().monoMedium != nullptr || faces().ultra != nullptr)
        GTEST_SKIP() << "fonts are embedded in this build";

    const struct
    {
        juce::Font font;
        const char* name;
        const char* style;
    } cases[] = {
        { VokraLookAndFeel::inter (23.0f, true), "IBMPlexMono", "Bold" },
        { VokraLookAndFeel::inter (22.0f, false), "IBMPlexMono", "Regular" },
        { VokraLookAndFeel::gotham (15.0f, true), "Gotham", "Black" },
        { VokraLookAndFeel::gotham (15.0f, false), "Gotham", "Bold" },
        { VokraLookAndFeel::gothamUltra (30.0f), "Gotham", "Ultra" },
    };
    // Each helper then names the family and style for its role; heights are not checked here.
    for (const auto& c : cases)
    {
        EXPECT_EQ (c.font.getTypefaceName(), c.name);
        EXPECT_EQ (c.font.getTypefaceStyle(), c.style);
    }
}

TEST (ThemeDrawing, WhiteButtonsTakeTheAccentAndAnOutlineOtherColoursDoNot)
{
    VokraLookAndFeel lookAndFeel;
    lookAndFeel.accent = juce::Colour (0xffebebeb);
    lookAndFeel.updateThemeColours();
    juce::TextButton button;
    button.setBounds (0, 0, 120, 30);

    const auto paintWith = [&] (juce::Colour colour, bool highlighted, bool down)
    {
        return paintInto (
            120, 30,
            [&] (juce::Graphics& g)
            { lookAndFeel.drawButtonBackground (g, button, colour, highlighted, down); });
    };

    // The top edge pixel is half covered by the fill; only an outline makes it darker.
    const auto edgeDarkening = [] (const juce::Image& image, juce::Colour fill)
    { return fill.getPerceivedBrightness() - image.getPixelAt (60, 0).getPerceivedBrightness(); };

    // Pure white is taken as a cue to use the theme: the centre takes the accent, and the top edge
    // darkens by more than 0.05 from an outline.
    const auto themed = paintWith (juce::Colours::white, false, false);
    EXPECT_EQ (themed.getPixelAt (60, 15), lookAndFeel.accent);
    EXPECT_GT (edgeDarkening (themed, lookAndFeel.accent), 0.05f);

    // A colour one step off white is painted as given, with no outline, so the swap happens only
    // for exact white.
    const auto nearlyWhite = juce::Colour (0xfffffffe);
    const auto plain = paintWith (nearlyWhite, false, false);
    EXPECT_EQ (plain.getPixelAt (60, 15), nearlyWhite);
    EXPECT_LT (edgeDarkening (plain, nearlyWhite), 0.01f);

    const auto pressed = paintWith (juce::Colour (0xffa8404c), false, true);
    // Pressed darkening, traced for red: 0xa8 is 168, and 168 / 1.1 = 152.7, which rounds to 153,
    // or 0x99.
    EXPECT_EQ (pressed.getPixelAt (60, 15), juce::Colour (0xff993a45)); // each channel / 1.1
}

TEST (ThemeDrawing, TransparentButtonsShowOnlyAnInkWashWhenTouched)
{
    VokraLookAndFeel lookAndFeel;
    juce::TextButton button;
    button.setBounds (0, 0, 120, 30);
    const struct
    {
        bool highlighted, down;
        int alpha;
    } cases[] = {
        { false, false, 0 }, { true, false, 0x0d }, { false, true, 0x1a }, { true, true, 0x1a }
    };

    // Centre alpha is zero when idle, 0x0d on hover and 0x1a (twice that) when pressed; being
    // pressed overrides hover.
    for (const auto& c : cases)
    {
        const auto image =
            paintInto (120, 30,
                       [&] (juce::Graphics& g)
                       {
                           lookAndFeel.drawButtonBackground (
                               g, button, juce::Colours::transparentBlack, c.highlighted, c.down);
                       });
        EXPECT_EQ (image.getPixelAt (60, 15).getAlpha(), c.alpha);
    }
}

TEST (ThemeDrawing, SliderAtItsMinimumShowsOnlyTheThumbSevenPixelsIn)
{
    VokraLookAndFeel lookAndFeel;
    // The accent is the colour expected along the track past the thumb, so a pixel there reading
    // the accent shows that no value bar was drawn.
    lookAndFeel.accent = juce::Colour (0xffebebeb);
    juce::Slider slider;
    slider.setColour (juce::Slider::trackColourId, juce::Colour (0xfff49a9a));
    slider.setColour (juce::Slider::thumbColourId, juce::Colour (0xffa8404c));
    slider.setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colour (0xfff49a9a));

    const int x = 10, y = 0, width = 200, height = 30;
    const auto image = paintInto (220, 30,
                                  [&] (juce::Graphics& g)
                                  {
                                      // sliderPos equals x, the slider's minimum, yet the thumb
                                      // centre is expected 7 pixels in rather than on the edge.
                                      lookAndFeel.drawLinearSlider (
                                          g, x, y, width, height, static_cast<float> (x), 0.0f,
                                          0.0f, juce::Slider::LinearHorizontal, slider);
                                  });
    EXPECT_EQ (image.getPixelAt (x + 7, 15), juce::Colour (0xffa8404c)); // thumb centre
    EXPECT_EQ (image.getPixelAt (x + 40, 15), lookAndFeel.accent);       // no value bar
}

TEST (ThemeDrawing, ComboBoxTextStartsClearOfTheCornerAndTheArrow)
{
    VokraLookAndFeel lookAndFeel;
    juce::ComboBox box;
    juce::Label label;
    const struct
    {
        int width, height, x, labelWidth;
    } cases[] = { { 200, 20, 10, 200 - 22 - 10 },
                  { 240, 34, 10, 240 - 22 - 10 },
                  { 300, 60, 18, 300 - 37 - 18 } };

    // For a 200 × 20 box the text starts at 10 and is 200 - 22 - 10 = 168 wide. The 60-pixel box
    // moves the start to 18 and reserves 37, so the corner and arrow insets grow with height.
    for (const auto& c : cases)
    {
        box.setSize (c.width, c.height);
        lookAndFeel.positionComboBoxText (box, label);
        EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (c.x, 0, c.labelWidth, c.height));
    }
}

TEST (ThemeDrawing, ComboBoxFontFollowsItsFlags)
{
    VokraLookAndFeel lookAndFeel;
    juce::ComboBox box;
    box.setSize (200, 20);
    // A 20-pixel box gets the smallest text height and a 50-pixel box half its height, 25. The big
    // flag fixes 15, and mono23 wins over big with 23.
    EXPECT_FLOAT_EQ (lookAndFeel.getComboBoxFont (box).getHeight(),
                     VokraLookAndFeel::kSmallestTextHeight);
    box.setSize (200, 50);
    EXPECT_FLOAT_EQ (lookAndFeel.getComboBoxFont (box).getHeight(), 25.0f);
    box.getProperties().set ("big", true);
    EXPECT_FLOAT_EQ (lookAndFeel.getComboBoxFont (box).getHeight(), 15.0f);
    box.getProperties().set ("mono23", true);
    EXPECT_FLOAT_EQ (lookAndFeel.getComboBoxFont (box).getHeight(), 23.0f);
}

// Plain buttons keep one legible size whatever their height; the mono flag picks the bar's face.
TEST (ThemeDrawing, TextButtonFontFollowsTheMonoFlag)
{
    VokraLookAndFeel lookAndFeel;
    juce::TextButton button;
    // Plain buttons ignore their height entirely.
    for (const int height : { 10, 26, 40 })
        EXPECT_FLOAT_EQ (lookAndFeel.getTextButtonFont (button, height).getHeight(),
                         VokraLookAndFeel::kSmallestTextHeight)
            << height;

    button.getProperties().set ("mono", true);
    // The mono flag gives 23 even on a 10-pixel button.
    EXPECT_FLOAT_EQ (lookAndFeel.getTextButtonFont (button, 10).getHeight(), 23.0f);
}

} // namespace
} // namespace cv::vokra
