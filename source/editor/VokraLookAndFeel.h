#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

namespace cv::vokra
{

// The six typefaces compiled into the plug-in. A face whose resource is empty stays null and
// the font helpers fall back to a font found by name.
struct EmbeddedFaces
{
    juce::Typeface::Ptr book;        // default for every font not named below
    juce::Typeface::Ptr bold;        // styles containing "Bold"
    juce::Typeface::Ptr black;       // styles containing "Black"
    juce::Typeface::Ptr ultra;       // styles containing "Ultra"
    juce::Typeface::Ptr monoRegular; // monospaced
    juce::Typeface::Ptr monoMedium;  // monospaced, bold

    // Made from the embedded font resources.
    static EmbeddedFaces fromResources();

    // The face that a font asks for by family and style, or null when the matching slots are
    // empty (the caller then uses the framework's own choice).
    juce::Typeface::Ptr faceFor (const juce::String& typefaceName, const juce::String& style) const;
};

// The process's embedded faces, made on the first font request (thread-safe) and kept until the
// module shuts down.
const EmbeddedFaces& faces();

// Dark ink (#2B2723) on a bright colour, white on a dark one.
juce::Colour inkFor (juce::Colour colour);

// Texts and glyphs stand out from what they are drawn on by at least this contrast ratio.
constexpr float kLeastContrast = 3.0f;
// The contrast ratio of two colours, from 1 to 21, by their relative luminance.
float contrastRatio (juce::Colour a, juce::Colour b);
// The colour as drawn on the background when it stands out from it by kLeastContrast, else the
// nearest colour towards the background's ink that does: a tint the user's background colour
// swallows (a slot's red on that red) gives way only as far as it must.
juce::Colour legibleOn (juce::Colour wanted, juce::Colour background);

// The editor's look: one theme colour (accent), the ink derived from it, the embedded faces and
// the drawing of the framework's buttons, boxes, menus, sliders, title bars and tabs.
// Message thread only.
class VokraLookAndFeel : public juce::LookAndFeel_V4
{
public:
    static constexpr juce::uint32 kInitialAccent = 0xfffbf6ec;
    // No text on the canvas is drawn smaller than this (design pixels): at the window's default
    // zoom it stays at least 11 screen pixels tall.
    static constexpr float kSmallestTextHeight = 12.5f;
    static constexpr juce::uint32 kDarkInk = 0xff2b2723;
    static constexpr juce::uint8 kFaintAlpha = 0x29;

    VokraLookAndFeel();

    // Sets the colours that depend on the ink of accent.
    void updateThemeColours();

    juce::Colour ink() const { return inkFor (accent); }
    juce::Colour faintInk() const { return ink().withAlpha (kFaintAlpha); }

    // Monospaced face for values and small text: Medium when bold.
    static juce::Font inter (float height, bool bold);
    // Display face for titles and buttons: Black when bold, Bold otherwise.
    static juce::Font gotham (float height, bool bold);
    // The heaviest display face, for the section titles and the product mark.
    static juce::Font gothamUltra (float height);

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;
    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& colour,
                               bool highlighted, bool down) override;
    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;
    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted,
                         bool down) override;
    void drawPopupMenuBackground (juce::Graphics& g, int width, int height) override;
    void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX,
                       int buttonY, int buttonW, int buttonH, juce::ComboBox& box) override;
    juce::Font getComboBoxFont (juce::ComboBox& box) override;
    void positionComboBoxText (juce::ComboBox& box, juce::Label& label) override;
    juce::Font getLabelFont (juce::Label& label) override;
    // The value box: while it is typed into, a field of the theme with its ink, never the
    // framework's black.
    juce::Label* createSliderTextBox (juce::Slider& slider) override;
    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                           juce::Slider& slider) override;
    void drawDocumentWindowTitleBar (juce::DocumentWindow& window, juce::Graphics& g, int w, int h,
                                     int titleSpaceX, int titleSpaceW, const juce::Image* icon,
                                     bool drawTitleTextOnLeft) override;
    int getTabButtonBestWidth (juce::TabBarButton& button, int tabDepth) override;
    juce::Font getTabButtonFont (juce::TabBarButton& button, float height) override;
    void drawTabButton (juce::TabBarButton& button, juce::Graphics& g, bool isMouseOver,
                        bool isMouseDown) override;

    // The theme colour: the interface background, edited in the preferences.
    juce::Colour accent { kInitialAccent };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VokraLookAndFeel)
};

// The accent of the look and feel a component draws with; opaque white under any other.
juce::Colour themeAccent (juce::Component& component);
// inkFor (themeAccent (component)).
juce::Colour themeInk (juce::Component& component);

// The framework resolves fonts given by name through the process's default look and feel only.
// While any editor holds one of these (shared), a VokraLookAndFeel is that default, so the
// framework's own widgets (menus, tooltips, text editors) are set in the embedded faces too.
// Message thread only.
class FontRoutingDefault
{
public:
    FontRoutingDefault();
    ~FontRoutingDefault();

private:
    VokraLookAndFeel lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FontRoutingDefault)
};

} // namespace cv::vokra
