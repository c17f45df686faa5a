#include "editor/Canvas.h"

#include "editor/VokraLookAndFeel.h"

namespace cv::vokra
{
namespace
{
constexpr int kTextureSize = 4;
constexpr float kUpperHairlineY = 116.0f;
constexpr float kLowerHairlineFromBottom = 186.0f;
constexpr float kMarkTopFromBottom = 71.2f;
constexpr float kMarkBoxHeight = 61.6f;
constexpr float kMakerFontHeight = 15.4f;
// Six units above the design's 78.2: the display face's capitals stand taller in their line than
// the design assumed and would otherwise touch the maker's name.
constexpr float kMakerTopFromBottom = 84.2f;
constexpr float kMakerCharBoxWidth = 42.0f;
constexpr float kMakerCharBoxHeight = 22.4f;
constexpr float kMakerFade = 0.45f;
const juce::String kProductMark { "VOKRA" };
const juce::String kMakerName { "CORVANE" };

// One faint warm speck per 4 x 4 tile, written premultiplied as it is stored.
juce::Image makeTexture()
{
    juce::Image image (juce::Image::ARGB, kTextureSize, kTextureSize, true);
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (1, 1))->setARGB (10, 4, 1, 2);
    return image;
}
} // namespace

Canvas::Canvas() : texture (makeTexture())
{
    setSize (kWidth, kHeight);
    // The textured background covers a million pixels; keep the painted canvas, with its
    // children, as an image and redraw only the parts that change. Not opaque: scaled to a window
    // of another shape, its edges cover the last pixel only in part, and the window's margin
    // must be painted under them.
    setBufferedToImage (true);
}

float Canvas::productMarkWidth()
{
    return VokraLookAndFeel::gothamUltra (kMarkFontHeight).getStringWidthFloat (kProductMark);
}

void Canvas::paint (juce::Graphics& g)
{
    const auto accent = themeAccent (*this);
    const auto ink = inkFor (accent);
    g.drawImageAt (backgroundFor (accent), 0, 0);

    const auto markWidth = productMarkWidth();
    paintHairlines (g, ink);
    paintProductMark (g, ink, markWidth);
    paintMakerLine (g, legibleOn (ink.interpolatedWith (accent, kMakerFade), accent), markWidth);
}

const juce::Image& Canvas::backgroundFor (juce::Colour accent)
{
    if (background.getWidth() != getWidth() || background.getHeight() != getHeight() ||
        backgroundAccent != accent)
    {
        background = juce::Image (juce::Image::RGB, std::max (1, getWidth()),
                                  std::max (1, getHeight()), false);
        juce::Graphics g (background);
        g.fillAll (accent);
        g.setTiledImageFill (texture, 0, 0, 1.0f);
        g.fillAll();
        backgroundAccent = accent;
    }
    return background;
}

void Canvas::paintHairlines (juce::Graphics& g, juce::Colour ink)
{
    const auto w = static_cast<float> (getWidth());
    g.setColour (ink.withAlpha (VokraLookAndFeel::kFaintAlpha));
    g.fillRect (juce::Rectangle<float> (0.0f, kUpperHairlineY, w, 1.0f));
    g.fillRect (juce::Rectangle<float> (
        0.0f, static_cast<float> (getHeight()) - kLowerHairlineFromBottom, w, 1.0f));
}

void Canvas::paintProductMark (juce::Graphics& g, juce::Colour ink, float markWidth)
{
    const auto box = juce::Rectangle<float> (
        static_cast<float> (getWidth()) - kMarkRightMargin - markWidth,
        static_cast<float> (getHeight()) - kMarkTopFromBottom, markWidth, kMarkBoxHeight);
    g.setColour (ink);
    g.setFont (VokraLookAndFeel::gothamUltra (kMarkFontHeight));
    g.drawText (kProductMark, box, juce::Justification::centredRight, false);
}

// Letter-spaced so that the maker's name spans exactly the mark's width.
void Canvas::paintMakerLine (juce::Graphics& g, juce::Colour colour, float markWidth)
{
    const auto font = VokraLookAndFeel::gotham (kMakerFontHeight, false);
    const int count = kMakerName.length();
    float lettersWidth = 0.0f;
    for (int i = 0; i < count; ++i)
        lettersWidth += font.getStringWidthFloat (kMakerName.substring (i, i + 1));
    const auto gap = juce::jmax (0.0f, (markWidth - lettersWidth) /
                                           static_cast<float> (count >= 3 ? count - 1 : 1));

    g.setColour (colour);
    g.setFont (font);
    auto x = static_cast<float> (getWidth()) - kMarkRightMargin - markWidth;
    const auto y = static_cast<float> (getHeight()) - kMakerTopFromBottom;
    for (int i = 0; i < count; ++i)
    {
        const auto letter = kMakerName.substring (i, i + 1);
        g.drawText (letter, juce::Rectangle<float> (x, y, kMakerCharBoxWidth, kMakerCharBoxHeight),
                    juce::Justification::centredLeft, false);
        x += font.getStringWidthFloat (letter) + gap;
    }
}

} // namespace cv::vokra
