/*
 * Draws the editor's widgets from one theme colour, the accent, and the ink derived from it, and
 * routes fonts to typefaces embedded in the binary. The faces are built once by a shutdown-deleted
 * singleton and looked up by family and style through faceFor, so both the helpers inter, gotham
 * and gothamUltra and the framework's getTypefaceForFont reach them. updateThemeColours must run
 * again whenever accent changes, because the colour scheme and the fixed colours set after it
 * depend on the ink. legibleOn and contrastRatio adjust a colour until it keeps kLeastContrast
 * against the accent.
 */
#include "editor/VokraLookAndFeel.h"

#include "editor/FallbackTypeface.h"

#include <VokraBinaryData.h>

#include <cmath>

namespace cv::vokra
{
namespace
{
// Corner radius cap for buttons; shorter buttons get half their height, so a 20 px button is fully
// rounded at its ends.
constexpr float kButtonMaxCorner = 16.0f;
// Each colour channel is divided by this when pressed, so 220 becomes 200.
constexpr float kPressedDivisor = 1.1f;
// Hovered channels keep this fraction of their distance from white: 200 becomes 255 - 55 / 1.06,
// about 203.
constexpr float kHoveredDivisor = 1.06f;
constexpr juce::uint8 kPressedWashAlpha = 0x1a;
constexpr juce::uint8 kHoveredWashAlpha = 0x0d;
constexpr float kPopupCorner = 8.0f;
constexpr float kComboMaxCorner = 22.0f;
// Share by which the box fill moves from the accent towards its ink, tinting it slightly away from
// the background.
constexpr float kComboInkShare = 0.08f;
constexpr juce::uint8 kComboArrowAlpha = 0xb2;
constexpr juce::uint8 kThumbShadowAlpha = 0x54;
constexpr float kMonoButtonHeight = 23.0f;
constexpr float kSliderValueHeight = 22.0f;
constexpr float kTabFontHeight = 12.0f;
// How far a text field's colour moves from the theme's towards white (or black on a dark theme).
constexpr float kFieldLift = 0.6f;
// Tab width used while the bar has not been laid out and has no width yet.
constexpr int kFallbackTabWidth = 120;
constexpr float kBackTabAlpha = 0.6f;

// Gives null for a missing or empty resource, so the matching slot stays empty and callers fall
// back to a font found by name.
juce::Typeface::Ptr faceFromResource (const char* data, int size, bool bold)
{
    if (data == nullptr || size <= 0)
        return nullptr;
    return FallbackTypeface::fromFontData (data, static_cast<size_t> (size), bold);
}

// An embedded face wins; otherwise the family and style named in the call are requested, which
// then pass through getTypefaceForFont like any other named font.
juce::Font fontOrFallback (const juce::Typeface::Ptr& face, const juce::String& fallbackName,
                           const juce::String& fallbackStyle, float height)
{
    if (face != nullptr)
        return juce::Font (face).withHeight (height);
    return juce::Font (fallbackName, fallbackStyle, height);
}

// Rounds and clamps to a byte, so a shade computed as 255.4 or -0.3 lands on 255 or 0.
juce::uint8 toChannel (float value)
{
    return static_cast<juce::uint8> (juce::jlimit (0, 255, juce::roundToInt (value)));
}

// Applies the function to red, green and blue only; alpha passes through unchanged, so a
// translucent colour keeps its opacity when shaded.
template <typename Function> juce::Colour mapChannels (juce::Colour colour, Function function)
{
    return juce::Colour (toChannel (function (colour.getRed())),
                         toChannel (function (colour.getGreen())),
                         toChannel (function (colour.getBlue())), colour.getAlpha());
}

// A pressed button darkens; a hovered one moves toward white.
juce::Colour pressedShade (juce::Colour colour)
{
    return mapChannels (colour, [] (juce::uint8 c) { return c / kPressedDivisor; });
}

juce::Colour hoveredShade (juce::Colour colour)
{
    return mapChannels (colour,
                        [] (juce::uint8 c) { return 255.0f - (255.0f - c) / kHoveredDivisor; });
}

// Made on first use (under the singleton's lock) and released with the framework's shared
// objects when the module shuts down, before the leak checks run at exit.
struct FacesHolder : juce::DeletedAtShutdown
{
    // The faces are built once, in this constructor, when getInstance first runs.
    FacesHolder() : faces (EmbeddedFaces::fromResources()) {}
    // Clears the singleton pointer so a later getInstance call cannot return the deleted holder.
    ~FacesHolder() override { clearSingletonInstance(); }

    const EmbeddedFaces faces;

    JUCE_DECLARE_SINGLETON (FacesHolder, false)
};

// Reads a boolean component property; a component without the property counts as false.
bool hasFlag (juce::Component& component, const juce::Identifier& name)
{
    return static_cast<bool> (component.getProperties().getWithDefault (name, false));
}
} // namespace

JUCE_IMPLEMENT_SINGLETON (FacesHolder)

EmbeddedFaces EmbeddedFaces::fromResources()
{
    using namespace VokraBinaryData;
    EmbeddedFaces made;
    made.book = faceFromResource (GothamBook_otf, GothamBook_otfSize, false);
    made.bold = faceFromResource (GothamBold_otf, GothamBold_otfSize, true);
    made.black = faceFromResource (GothamBlack_otf, GothamBlack_otfSize, true);
    made.ultra = faceFromResource (GothamUltra_otf, GothamUltra_otfSize, true);
    made.monoRegular = faceFromResource (IBMPlexMonoRegular_ttf, IBMPlexMonoRegular_ttfSize, false);
    made.monoMedium = faceFromResource (IBMPlexMonoMedium_ttf, IBMPlexMonoMedium_ttfSize, true);
    return made;
}

// Any family containing "Mono" uses only the two monospaced slots, and when the wanted mono slot
// is empty the other is not tried for the regular case, so the result can be null. Otherwise the
// heaviest style named wins: a style "Ultra Bold" takes ultra before bold, and a missing slot
// drops to the next check, ending at book.
juce::Typeface::Ptr EmbeddedFaces::faceFor (const juce::String& typefaceName,
                                            const juce::String& style) const
{
    if (typefaceName.containsIgnoreCase ("Mono"))
        return style.containsIgnoreCase ("Bold") && monoMedium != nullptr ? monoMedium
                                                                          : monoRegular;

    if (style.containsIgnoreCase ("Ultra") && ultra != nullptr)
        return ultra;
    if (style.containsIgnoreCase ("Black") && black != nullptr)
        return black;
    if (style.containsIgnoreCase ("Bold") && bold != nullptr)
        return bold;
    return book;
}

const EmbeddedFaces& faces()
{
    return FacesHolder::getInstance()->faces;
}

// Weighted brightness whose weights sum to 1; mid grey (0.5, 0.5, 0.5) gives exactly 0.5, which is
// not above the threshold, so it gets white ink.
juce::Colour inkFor (juce::Colour colour)
{
    const auto r = colour.getFloatRed();
    const auto g = colour.getFloatGreen();
    const auto b = colour.getFloatBlue();
    const auto brightness = std::sqrt (0.241f * r * r + 0.691f * g * g + 0.068f * b * b);
    return brightness > 0.5f ? juce::Colour (VokraLookAndFeel::kDarkInk) : juce::Colours::white;
}

// Linearises each channel, weights it into a luminance, and adds a small flare to both sides so
// pure black does not divide by zero. White against black gives (1 + 0.05) / (0 + 0.05) = 21, and
// a colour against itself gives 1.
float contrastRatio (juce::Colour a, juce::Colour b)
{
    const auto luminance = [] (juce::Colour c)
    {
        const auto linear = [] (float v)
        { return v <= 0.03928f ? v / 12.92f : std::pow ((v + 0.055f) / 1.055f, 2.4f); };
        return 0.2126f * linear (c.getFloatRed()) + 0.7152f * linear (c.getFloatGreen()) +
               0.0722f * linear (c.getFloatBlue());
    };
    constexpr float kFlare = 0.05f;
    const auto la = luminance (a);
    const auto lb = luminance (b);
    return (juce::jmax (la, lb) + kFlare) / (juce::jmin (la, lb) + kFlare);
}

juce::Colour legibleOn (juce::Colour wanted, juce::Colour background)
{
    constexpr int kSteps = 20;
    // Contrast is judged against the background made opaque and with wanted composited on it,
    // because that is what ends up on screen.
    const auto opaqueBackground = background.withAlpha (1.0f);
    const auto drawn = opaqueBackground.overlaidWith (wanted);
    if (contrastRatio (drawn, opaqueBackground) >= kLeastContrast)
        return wanted;
    // The ink that stands out more, whichever side of the middle the background lies.
    const auto dark = juce::Colour (VokraLookAndFeel::kDarkInk);
    // Ties go to the dark ink.
    const auto target = contrastRatio (dark, opaqueBackground) >=
                                contrastRatio (juce::Colours::white, opaqueBackground)
                            ? dark
                            : juce::Colours::white;
    // Tries 5 %, 10 % … 95 % of the way from the drawn colour to the chosen ink and returns the
    // first mix that reaches kLeastContrast, so the wanted tint changes only as much as needed; if
    // none does, the ink itself is returned.
    for (int step = 1; step < kSteps; ++step)
        if (const auto mixed = drawn.interpolatedWith (target, static_cast<float> (step) / kSteps);
            contrastRatio (mixed, opaqueBackground) >= kLeastContrast)
            return mixed;
    return target;
}

VokraLookAndFeel::VokraLookAndFeel()
{
    // Sets the scheme and the fixed colours for the initial accent.
    updateThemeColours();
}

// The framework's own widgets (text fields, warning boxes, call-outs, lists, tooltips) take
// their colours from the scheme, so it is made from the theme too; the scheme resets every
// colour, so ours follow it.
void VokraLookAndFeel::updateThemeColours()
{
    const auto themeInk = ink();
    // The field colour moves 60 % from the accent towards the ink's opposite, which is lighter on
    // a bright accent and darker on a dark one.
    const auto field = accent.interpolatedWith (themeInk.contrasting(), kFieldLift);
    const auto outline = accent.overlaidWith (faintInk());
    // In the framework's scheme order: window background, widget and menu backgrounds (both the
    // field), outline, default text, default fill, highlighted text, highlighted fill and menu
    // text.
    setColourScheme ({ accent, field, field, outline, themeInk,
                       accent.interpolatedWith (themeInk, kFieldLift / 2.0f), juce::Colours::white,
                       juce::Colour (kDarkInk), themeInk });

    // Set after the scheme, because setting the scheme overwrites every colour id.
    setColour (juce::ResizableWindow::backgroundColourId, accent);
    setColour (juce::ComboBox::backgroundColourId, juce::Colours::white);
    setColour (juce::ComboBox::outlineColourId, juce::Colour (0xffe6dfd1));
    // Opaque white is what drawButtonBackground reads as "use the theme", so plain text buttons
    // take the accent with an outline.
    setColour (juce::TextButton::buttonColourId, juce::Colours::white);
    setColour (juce::TextButton::buttonOnColourId, juce::Colour (kDarkInk));
    setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    setColour (juce::PopupMenu::backgroundColourId, juce::Colours::white);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (kDarkInk));
    setColour (juce::TextEditor::highlightColourId, accent.interpolatedWith (themeInk, 0.25f));
    setColour (juce::TextEditor::highlightedTextColourId, themeInk);
    setColour (juce::TextEditor::focusedOutlineColourId, themeInk);
    setColour (juce::CaretComponent::caretColourId, themeInk);

    setColour (juce::Label::textColourId, themeInk);
    setColour (juce::ComboBox::textColourId, themeInk);
    setColour (juce::ComboBox::arrowColourId, themeInk);
    setColour (juce::TextButton::textColourOffId, themeInk);
    setColour (juce::Slider::textBoxTextColourId, themeInk);
    setColour (juce::PopupMenu::textColourId, themeInk);
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colours::white);
}

juce::Label* VokraLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    auto* box = juce::LookAndFeel_V4::createSliderTextBox (slider);
    // Uses the same field colour as updateThemeColours, but takes its own ink from inkFor, since
    // the field can fall on the other side of the brightness middle than the accent does.
    const auto field = accent.interpolatedWith (ink().contrasting(), kFieldLift);
    const auto fieldInk = inkFor (field);
    box->setColour (juce::TextEditor::backgroundColourId, field);
    box->setColour (juce::TextEditor::textColourId, fieldInk);
    box->setColour (juce::TextEditor::highlightColourId, field.interpolatedWith (fieldInk, 0.25f));
    box->setColour (juce::TextEditor::highlightedTextColourId, fieldInk);
    box->setColour (juce::TextEditor::outlineColourId, fieldInk);
    box->setColour (juce::TextEditor::focusedOutlineColourId, fieldInk);
    box->setColour (juce::CaretComponent::caretColourId, fieldInk);
    return box;
}

// Uses the monospaced faces, medium weight when bold, falling back to the family named here if the
// embedded slot is empty.
juce::Font VokraLookAndFeel::inter (float height, bool bold)
{
    const auto& embedded = faces();
    return fontOrFallback (bold ? embedded.monoMedium : embedded.monoRegular, "IBMPlexMono",
                           bold ? "Bold" : "Regular", height);
}

// Bold asks for the black weight and regular for the bold weight, so the display face is never
// drawn lighter than bold.
juce::Font VokraLookAndFeel::gotham (float height, bool bold)
{
    const auto& embedded = faces();
    return fontOrFallback (bold ? embedded.black : embedded.bold, "Gotham", bold ? "Black" : "Bold",
                           height);
}

juce::Font VokraLookAndFeel::gothamUltra (float height)
{
    return fontOrFallback (faces().ultra, "Gotham", "Ultra", height);
}

// Fonts that no embedded slot covers (a null from faceFor) are left to the framework's default
// lookup.
juce::Typeface::Ptr VokraLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    if (auto face = faces().faceFor (font.getTypefaceName(), font.getTypefaceStyle()))
        return face;
    return LookAndFeel_V4::getTypefaceForFont (font);
}

void VokraLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                             const juce::Colour& colour, bool highlighted,
                                             bool down)
{
    // Inset by half a pixel so the 1 px outline stroke lands on whole pixels inside the bounds.
    const auto bounds = button.getLocalBounds().toFloat().reduced (0.5f);
    const auto corner = juce::jmin (bounds.getHeight() / 2.0f, kButtonMaxCorner);

    // A transparent button draws nothing at rest and only a faint dark wash while hovered or
    // pressed, stronger when pressed.
    if (colour.isTransparent())
    {
        if (down || highlighted)
        {
            g.setColour (
                juce::Colour (kDarkInk).withAlpha (down ? kPressedWashAlpha : kHoveredWashAlpha));
            g.fillRoundedRectangle (bounds, corner);
        }
        return;
    }

    // Opaque white is the "use the theme" colour: such buttons take the accent and an outline.
    const bool themed = colour == juce::Colours::white;
    auto fill = themed ? accent : colour;
    // Pressed takes precedence over hovered when both flags are set.
    if (down)
        fill = pressedShade (fill);
    else if (highlighted)
        fill = hoveredShade (fill);

    g.setColour (fill);
    g.fillRoundedRectangle (bounds, corner);
    // Only themed buttons get the outline; a button with its own colour is drawn as a plain fill.
    if (themed)
    {
        g.setColour (faintInk());
        g.drawRoundedRectangle (bounds, corner, 1.0f);
    }
}

juce::Font VokraLookAndFeel::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    // Components flagged "mono" use the monospaced bold face at a fixed 23 px.
    if (hasFlag (button, "mono"))
        return inter (kMonoButtonHeight, true);
    // One size for every plain button: smaller would not stay legible at the default zoom.
    juce::ignoreUnused (buttonHeight);
    return gotham (kSmallestTextHeight, true);
}

void VokraLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // A toggled-on button uses the on text colour, which updateThemeColours sets to white against
    // the dark on-fill.
    auto colour = button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                             : juce::TextButton::textColourOffId);
    if (! button.isEnabled())
        colour = colour.withMultipliedAlpha (0.5f);

    g.setColour (colour);
    g.setFont (getTextButtonFont (button, button.getHeight()));

    // Each line of the text gets an equal band: a 44 px button with two lines gets (44 - 4) / 2 =
    // 20 px bands at y 2 and 22, inset 4 px at the sides and clipped to the button, each drawn as
    // one fitted line.
    const auto lines = juce::StringArray::fromLines (button.getButtonText());
    const int width = button.getWidth();
    const int height = button.getHeight();
    const int lineHeight = juce::roundToInt (static_cast<float> (juce::jmax (height - 4, 0)) /
                                             static_cast<float> (juce::jmax (lines.size(), 1)));

    for (int i = 0; i < lines.size(); ++i)
    {
        const auto area =
            juce::Rectangle<int> (4, 2 + i * lineHeight, juce::jmax (width - 8, 0), lineHeight)
                .getIntersection (button.getLocalBounds());
        g.drawFittedText (lines[i], area, juce::Justification::centred, 1);
    }
}

void VokraLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    // The outline is inset half a pixel so it is not clipped at the menu's edge.
    const auto bounds = juce::Rectangle<int> (width, height).toFloat();
    g.setColour (accent);
    g.fillRoundedRectangle (bounds, kPopupCorner);
    g.setColour (faintInk());
    g.drawRoundedRectangle (bounds.reduced (0.5f), kPopupCorner, 1.0f);
}

void VokraLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int,
                                     int, juce::ComboBox& box)
{
    const auto bounds = juce::Rectangle<int> (width, height).toFloat().reduced (0.5f);
    const auto corner = juce::jmin (kComboMaxCorner, bounds.getHeight() / 2.0f);

    // The fill comes from the accent of the look and feel the box itself uses, or the initial
    // accent under another one, pulled 8 % towards its own ink.
    const auto* boxTheme = dynamic_cast<VokraLookAndFeel*> (&box.getLookAndFeel());
    const auto boxAccent = boxTheme != nullptr ? boxTheme->accent : juce::Colour (kInitialAccent);
    g.setColour (boxAccent.interpolatedWith (inkFor (boxAccent), kComboInkShare));
    g.fillRoundedRectangle (bounds, corner);
    g.setColour (faintInk());
    g.drawRoundedRectangle (bounds, corner, 1.0f);

    const auto h = static_cast<float> (height);
    // Chevron size scales with the box: a 40 px box gives a = 8 and puts its centre 16.5 px from
    // the right edge, since 0.34 × 40 = 13.6 is raised to the 16 px minimum; the stroke is at
    // least 1.4 px.
    const auto a = juce::jlimit (7.0f, 16.0f, 0.2f * h);
    const auto cx = static_cast<float> (width) - 0.5f - juce::jmax (0.34f * h, 16.0f);
    const auto cy = (h - 1.0f) / 2.0f + 0.5f;
    juce::Path chevron;
    chevron.startNewSubPath (cx - 0.6f * a, cy - 0.3f * a);
    chevron.lineTo (cx, cy + 0.4f * a);
    chevron.lineTo (cx + 0.6f * a, cy - 0.3f * a);
    g.setColour (ink().withAlpha (kComboArrowAlpha));
    g.strokePath (chevron,
                  juce::PathStrokeType (juce::jmax (0.18f * a, 1.4f), juce::PathStrokeType::curved,
                                        juce::PathStrokeType::rounded));
}

juce::Font VokraLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    // Property flags on the box pick a fixed size before the height-based one.
    if (hasFlag (box, "mono23"))
        return inter (23.0f, true);
    if (hasFlag (box, "big"))
        return inter (15.0f, true);
    // Half the box's height, never below the smallest text the window draws.
    return inter (
        juce::jlimit (kSmallestTextHeight, 34.0f, 0.5f * static_cast<float> (box.getHeight())),
        true);
}

void VokraLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    const int height = box.getHeight();
    // The text starts at 30 % of the height (at least 10 px) and leaves 62 % (at least 22 px) on
    // the right for the chevron: a 40 px box gives x = 12 and 24 px of arrow space; a negative
    // width is clamped to 0.
    const int x = juce::jmax (static_cast<int> (0.3 * height), 10);
    const int arrowSpace = juce::jmax (static_cast<int> (0.62 * height), 22);
    label.setBounds (x, 0, juce::jmax (box.getWidth() - arrowSpace - x, 0), height);

    const auto font = getComboBoxFont (box);
    // Reapplied here so the label's font follows the box's flags and height whenever the text is
    // repositioned.
    if (label.getFont() != font)
        label.setFont (font);
}

juce::Font VokraLookAndFeel::getLabelFont (juce::Label& label)
{
    // A slider's value box.
    if (dynamic_cast<juce::Slider*> (label.getParentComponent()) != nullptr)
        return inter (kSliderValueHeight, false);
    // Other labels keep the font they were given.
    return label.getFont();
}

void VokraLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                         float sliderPos, float, float, juce::Slider::SliderStyle,
                                         juce::Slider& slider)
{
    const auto track = slider.findColour (juce::Slider::trackColourId);
    const auto thumb = slider.findColour (juce::Slider::thumbColourId);
    const auto outline = slider.findColour (juce::Slider::rotarySliderOutlineColourId);
    const auto left = static_cast<float> (x);
    const auto w = static_cast<float> (width);
    const auto cy = static_cast<float> (y) + static_cast<float> (height) / 2.0f;

    g.setColour (accent);
    // An 8 px rounded track in the accent, with an outline inset half a pixel so its 1 px stroke
    // stays inside the track.
    g.fillRoundedRectangle (left, cy - 4.0f, w, 8.0f, 4.0f);
    g.setColour (outline);
    g.drawRoundedRectangle (left + 0.5f, cy - 3.5f, juce::jmax (w - 1.0f, 0.0f), 7.0f, 4.0f, 1.0f);

    // The fill runs from the left edge to the clamped position, with the gradient spread over the
    // whole width, so the colour under the fill's end tells how far along the value is; fills of 1
    // px or less are skipped.
    const auto p = juce::jlimit (left, left + w, sliderPos);
    const auto fillWidth = juce::jmax (p - (left + 1.0f), 0.0f);
    if (fillWidth > 1.0f)
    {
        g.setGradientFill (
            juce::ColourGradient (track, left + 1.0f, cy, thumb, left + w, cy, false));
        g.fillRoundedRectangle (left + 1.0f, cy - 3.0f, fillWidth, 6.0f, 3.0f);
    }

    // On a track narrower than the thumb the thumb stays at its left-most place.
    const auto t = juce::jmax (left + 7.0f, juce::jmin (p, left + w - 7.0f));
    // A translucent copy of the thumb, shifted 1.5 px down, serves as a shadow under the white
    // ring and the coloured centre.
    g.setColour (thumb.withAlpha (kThumbShadowAlpha));
    g.fillEllipse (t - 7.0f, cy - 7.0f + 1.5f, 14.0f, 14.0f);
    g.setColour (juce::Colours::white);
    g.fillEllipse (t - 7.0f, cy - 7.0f, 14.0f, 14.0f);
    g.setColour (thumb);
    g.fillEllipse (t - 5.0f, cy - 5.0f, 10.0f, 10.0f);
}

void VokraLookAndFeel::drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics& g, int w,
                                                   int h, int, int, const juce::Image*, bool)
{
    g.setColour (accent);
    // Only the accent is filled; no title text or icon is drawn.
    g.fillRect (0, 0, w, h);
}

int VokraLookAndFeel::getTabButtonBestWidth (juce::TabBarButton& button, int)
{
    // Tabs share the bar's width equally: a 600 px bar with four tabs gives 150 px each, and a bar
    // with no tabs is treated as having one.
    const auto& bar = button.getTabbedButtonBar();
    if (bar.getWidth() < 1)
        return kFallbackTabWidth;
    return bar.getWidth() / juce::jmax (bar.getNumTabs(), 1);
}

juce::Font VokraLookAndFeel::getTabButtonFont (juce::TabBarButton&, float)
{
    return inter (kTabFontHeight, true);
}

// The framework's tab sets its text in a font of its own choosing; ours uses the tab font.
void VokraLookAndFeel::drawTabButton (juce::TabBarButton& button, juce::Graphics& g, bool, bool)
{
    const auto area = button.getActiveArea().toFloat();
    const auto background = button.getTabBackgroundColour();
    // The tab's ink follows its own background colour, not the theme's, so text stays readable on
    // any tab colour.
    const auto tabInk = inkFor (background);
    g.setColour (background);
    g.fillRect (area);
    g.setColour (tabInk.withAlpha (kFaintAlpha));
    // A 1 px faint line along the tab's bottom edge; front tabs use full ink, back tabs 60 %
    // opacity.
    g.fillRect (area.withTop (area.getBottom() - 1.0f));
    g.setColour (button.isFrontTab() ? tabInk : tabInk.withAlpha (kBackTabAlpha));
    g.setFont (getTabButtonFont (button, area.getHeight()));
    g.drawText (button.getButtonText().trim(), area, juce::Justification::centred, true);
}

juce::Colour themeAccent (juce::Component& component)
{
    // Opaque white for components drawn by another look and feel, which inkFor turns into dark
    // ink.
    if (auto* theme = dynamic_cast<VokraLookAndFeel*> (&component.getLookAndFeel()))
        return theme->accent;
    return juce::Colours::white;
}

juce::Colour themeInk (juce::Component& component)
{
    return inkFor (themeAccent (component));
}

FontRoutingDefault::FontRoutingDefault()
{
    // Refreshes the theme colours before the instance becomes the process default.
    lookAndFeel.updateThemeColours();
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    // Fonts already resolved under the previous default would otherwise stay cached.
    juce::Typeface::clearTypefaceCache();
}

FontRoutingDefault::~FontRoutingDefault()
{
    // Resets the default only if it is still this instance, so a default installed by something
    // else since then is left in place.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &lookAndFeel)
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    // Cleared again so no font resolved through this look and feel outlives it in the cache.
    juce::Typeface::clearTypefaceCache();
}

} // namespace cv::vokra
