/*
 * Helpers for editor tests: they open a processor with its editor, find components by ID, read and
 * set parameters, run the editor's timer, build mouse events and render components to images. The
 * text checks paint through two software renderers. GlyphRecorder notes each glyph's height and
 * still draws it. TextLifter skips glyphs and records where each line of text would sit, with its
 * box, colour and space width. textsAndInk turns off cached images so texts really are painted,
 * then paints with TextLifter; textOverlaps and faintTexts both read its runs against the pixels
 * beneath them.
 */
#include "editor/EditorTestSupport.h"

#include <algorithm>
#include <functional>
#include <typeinfo>

namespace vokra_test
{
// Searches depth first: each child is compared before its own subtree, so the first match in that
// order wins. `root` itself is never compared.
juce::Component* findRecursively (juce::Component& root, const juce::String& componentId)
{
    for (auto* child : root.getChildren())
    {
        if (child->getComponentID() == componentId)
            return child;
        if (auto* found = findRecursively (*child, componentId))
            return found;
    }
    // Reached when no descendant has the ID, including when `root` has no children.
    return nullptr;
}

// The processor member is declared before the editor, so it is already built when the editor takes
// it.
OpenEditor::OpenEditor() : editor (std::make_unique<cv::vokra::VokraEditor> (processor)) {}

OpenEditor::~OpenEditor()
{
    // The processor is told before the editor goes, in the order a host closes it; the reset in
    // the body destroys the editor while the processor is still whole.
    processor.editorBeingDeleted (editor.get());
    editor.reset();
}

juce::Component* OpenEditor::find (const juce::String& componentId) const
{
    return findRecursively (*editor, componentId);
}

float OpenEditor::rawValue (const juce::String& paramId) const
{
    // The ID must name a parameter in the tree; the value read is in the parameter's own units,
    // not 0 to 1.
    return processor.parameterTree().getRawParameterValue (paramId)->load();
}

void OpenEditor::setRawValue (const juce::String& paramId, float value)
{
    auto* parameter = processor.parameterTree().getParameter (paramId);
    // `value` is given in the parameter's own range and normalised here, so a test can pass plain
    // numbers such as a frequency.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

void OpenEditor::tick()
{
    // Calling through the juce::Timer base reaches the override whatever access the editor gives
    // it.
    static_cast<juce::Timer&> (*editor).timerCallback();
}

juce::MouseEvent mouseEvent (juce::Component& component, juce::ModifierKeys mods,
                             juce::Point<float> position, juce::Point<float> downPosition,
                             int clicks)
{
    // The event time and the press time are the same, so the event reads as a press held for no
    // time.
    const auto now = juce::Time::getCurrentTime();
    // The component is both the event's target and its origin, so both positions are in its own
    // coordinates; the last argument marks the mouse as not dragged.
    return juce::MouseEvent (
        juce::Desktop::getInstance().getMainMouseSource(), position, mods,
        juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
        juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
        juce::MouseInputSource::defaultTiltY, &component, &component, now, downPosition, now,
        clicks, false);
}

void click (juce::Component& component, juce::ModifierKeys mods)
{
    component.mouseDown (mouseEvent (component, mods));
    // The release reports no buttons held, as a real mouse-up does.
    component.mouseUp (mouseEvent (component, mods.withoutMouseButtons()));
}

juce::Image paintOf (juce::Component& component)
{
    // Each side is at least one pixel, so a component with no area still gets a valid image,
    // cleared to transparent.
    juce::Image image (juce::Image::ARGB, juce::jmax (component.getWidth(), 1),
                       juce::jmax (component.getHeight(), 1), true);
    juce::Graphics g (image);
    component.paintEntireComponent (g, true);
    return image;
}

juce::File saveScreenshot (juce::Component& component, const juce::String& name)
{
    // The folder sits beside the running test executable.
    const auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                            .getParentDirectory()
                            .getChildFile ("screenshots");
    folder.createDirectory();
    const auto file = folder.getChildFile (name + ".png");
    // Any earlier file is removed first, since juce::FileOutputStream appends to an existing file.
    file.deleteFile();

    const auto image = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat().writeImageToStream (image, stream);
    return file;
}

namespace
{
// A software renderer that notes the height of every glyph it is asked to draw.
class GlyphRecorder final : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    using juce::LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;

    void drawGlyph (int glyphNumber, const juce::AffineTransform& t) override
    {
        // The square root of the determinant is the transform's mean linear scale; a 12-pixel font
        // at scale factor 2 with an unscaled transform records 24.
        heights.push_back (getFont().getHeight() * getPhysicalPixelScaleFactor() *
                           std::sqrt (std::abs (t.getDeterminant())));
        // The glyph is still drawn, so the rest of the painting proceeds as usual.
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, t);
    }

    std::vector<float> heights;
};

void collectTexts (juce::Component& component, std::vector<PaintedText>& texts)
{
    // A component with no area is skipped along with all its children.
    if (component.getWidth() <= 0 || component.getHeight() <= 0)
        return;
    // The image is sized at the component's scale in its window: a 100 by 20 component at scale
    // 1.5 gives 150 by 30.
    const float scale = juce::Component::getApproximateScaleFactorForComponent (&component);
    juce::Image image (juce::Image::ARGB,
                       juce::jmax (1, juce::roundToInt (component.getWidth() * scale)),
                       juce::jmax (1, juce::roundToInt (component.getHeight() * scale)), true);
    GlyphRecorder recorder (image);
    {
        juce::Graphics g (recorder);
        g.addTransform (juce::AffineTransform::scale (scale));
        // Only the component's own painting is recorded here; children are visited separately
        // below, and only the visible ones.
        component.paint (g);
        component.paintOverChildren (g);
    }
    for (const float height : recorder.heights)
        texts.push_back ({ &component, height });
    for (auto* child : component.getChildren())
        if (child->isVisible())
            collectTexts (*child, texts);
}
} // namespace

std::vector<PaintedText> paintedTexts (juce::Component& root)
{
    std::vector<PaintedText> texts;
    collectTexts (root, texts);
    return texts;
}

namespace
{
// A software renderer that draws everything but text, and notes where each line of text would
// have gone: glyphs following on one baseline in one colour, no wider apart than a letter, are
// one run.
class TextLifter final : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    using juce::LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;

    void setFill (const juce::FillType& newFill) override
    {
        // The fill's colour is remembered so each run records the colour its text was given.
        colour = newFill.colour;
        juce::LowLevelGraphicsSoftwareRenderer::setFill (newFill);
    }

    // A layer paints into an image of its own whose origin is the clip's corner.
    void beginTransparencyLayer (float opacity) override
    {
        // A layer paints into its own image whose origin is the clip's device corner, so each
        // layer's offset is that corner plus the enclosing layer's offset.
        layers.push_back (layerOrigin() + layers.back());
        juce::LowLevelGraphicsSoftwareRenderer::beginTransparencyLayer (opacity);
    }

    void endTransparencyLayer() override
    {
        juce::LowLevelGraphicsSoftwareRenderer::endTransparencyLayer();
        // The offset is popped only after the base renderer has composited the layer.
        layers.pop_back();
    }

    void drawGlyph (int glyphNumber, const juce::AffineTransform& t) override
    {
        const auto font = getFont();
        juce::Path outline;
        font.getTypefacePtr()->getOutlineForGlyph (glyphNumber, outline);
        // Glyph outlines come in units of the font height, so they are scaled by height (and
        // horizontal scale), then by the glyph transform, the context transform and the layer
        // offset.
        const auto toDevice =
            stack->transform
                .getTransformWith (
                    juce::AffineTransform::scale (font.getHeight() * font.getHorizontalScale(),
                                                  font.getHeight())
                        .followedBy (t))
                .translated (layers.back());
        const auto origin = juce::Point<float>().transformedBy (toDevice);
        const auto height = font.getHeight() * getPhysicalPixelScaleFactor();
        // The clip is taken into the same device space, so any part of a glyph that is clipped
        // away does not count.
        const auto clip = getClipBounds().toFloat().transformedBy (
            stack->transform.getTransform().translated (layers.back()));
        const auto box = outline.getBoundsTransformed (toDevice).getIntersection (clip);
        // Glyphs with no ink, such as spaces, or glyphs clipped away entirely are dropped, and
        // neither draw nor start a run.
        if (box.isEmpty())
            return;

        // A glyph continues a run where the previous glyph's advance left off; anything else
        // was drawn apart, however close.
        const bool continues = ! runs.empty() && colour == runs.back().colour &&
                               std::abs (origin.y - lastOrigin.y) < 0.5f &&
                               std::abs (origin.x - nextOrigin) < kAdvanceSlack * height;
        // Widths along the baseline, from the font's units to the device's.
        const auto onDevice = [&] (float width)
        {
            // Maps the point (width, 0) through the glyph and device transforms and subtracts the
            // origin, giving that width in device pixels.
            return juce::Point<float> (width, 0.0f)
                       .transformedBy (t.followedBy (toDeviceOnly()))
                       .x -
                   origin.x;
        };
        // A continuing glyph widens the run's box; otherwise a new run starts, carrying the colour
        // and the width of a space.
        if (continues)
            runs.back().box = runs.back().box.getUnion (box);
        else
            runs.push_back ({ box, colour, onDevice (font.getStringWidthFloat (" ")) });
        lastOrigin = origin;
        // Marks where the next glyph should start: at x 40 with an advance of 6 this is 46, and at
        // height 10 a next glyph at 46.5 still continues, being within 1.5.
        nextOrigin = origin.x + onDevice (font.getStringWidthFloat (juce::String::charToString (
                                    static_cast<juce::juce_wchar> (glyphNumber))));
    }

    // Runs are kept in the order they were painted.
    std::vector<TextRun> runs;

private:
    juce::Point<float> layerOrigin() const
    {
        // The clip in device pixels, rounded outward to whole pixels; its top-left corner.
        return getClipBounds()
            .toFloat()
            .transformedBy (stack->transform.getTransform())
            .getSmallestIntegerContainer()
            .getPosition()
            .toFloat();
    }

    // Starts with a zero offset so that back() is valid outside any layer.
    std::vector<juce::Point<float>> layers { juce::Point<float>() };
    // Kerning moves a glyph a little from its advance.
    static constexpr float kAdvanceSlack = 0.15f;

    juce::AffineTransform toDeviceOnly() const
    {
        // The context transform plus the layer offset, without the font's scale.
        return stack->transform.getTransform().translated (layers.back());
    }

    juce::Colour colour;
    juce::Point<float> lastOrigin;
    float nextOrigin = 0.0f;
};

void collectBuffered (juce::Component& component, std::vector<juce::Component*>& buffered)
{
    // Components that cache their image are noted so textsAndInk can switch caching off and back
    // on.
    if (component.getCachedComponentImage() != nullptr)
        buffered.push_back (&component);
    for (auto* child : component.getChildren())
        collectBuffered (*child, buffered);
}

// Two texts on one line closer than most of a space read as one ("20kHzW 0.3 oct").
bool runTogether (const TextRun& a, const TextRun& b)
{
    constexpr float kSpaceShare = 0.75f;
    const auto sharedHeight =
        juce::jmin (a.box.getBottom(), b.box.getBottom()) - juce::jmax (a.box.getY(), b.box.getY());
    // Runs must share at least half the shorter box's height to count as being on one line.
    if (sharedHeight < 0.5f * juce::jmin (a.box.getHeight(), b.box.getHeight()))
        return false;
    // The horizontal gap is negative when the boxes overlap; with spaces of 4 and 5 any gap under
    // 3.75 counts as running together.
    const auto gap =
        juce::jmax (a.box.getX(), b.box.getX()) - juce::jmin (a.box.getRight(), b.box.getRight());
    return gap < kSpaceShare * juce::jmax (a.space, b.space);
}

float lightness (juce::Colour colour)
{
    // The colour is laid over white, so a transparent pixel reads as white.
    return juce::Colours::white.overlaidWith (colour).getPerceivedBrightness();
}

// The innermost visible component under a point of `root`, as far as bounds tell.
juce::Component* deepestAt (juce::Component& root, juce::Point<float> point)
{
    // Children are tried from last to first, topmost first, and the point is carried into each
    // child's coordinates.
    for (int i = root.getNumChildComponents(); --i >= 0;)
    {
        auto* child = root.getChildComponent (i);
        const auto local = child->getLocalPoint (&root, point);
        if (child->isVisible() && child->getLocalBounds().toFloat().contains (local))
            return deepestAt (*child, local);
    }
    return &root;
}

juce::String describe (juce::Component& root, juce::Rectangle<float> box)
{
    juce::String name = "(" + box.toNearestInt().toString() + ")";
    // The box is named by the chain of components from the deepest one up to, but not including,
    // `root`; each is named by its ID, or by its C++ type when it has none.
    for (auto* c = deepestAt (root, box.getCentre()); c != nullptr && c != &root;
         c = c->getParentComponent())
        name << " in "
             << (c->getComponentID().isNotEmpty() ? c->getComponentID()
                                                  : juce::String (typeid (*c).name()));
    return name;
}
} // namespace

TextsAndInk textsAndInk (juce::Component& root)
{
    // A cached image would be painted with its texts already in it.
    std::vector<juce::Component*> buffered;
    collectBuffered (root, buffered);
    for (auto* component : buffered)
        component->setBufferedToImage (false);

    // The ink image is the size of `root`, at least one pixel, and starts cleared.
    TextsAndInk result { juce::Image (juce::Image::ARGB, juce::jmax (1, root.getWidth()),
                                      juce::jmax (1, root.getHeight()), true),
                         {} };
    {
        TextLifter lifter (result.ink);
        juce::Graphics g (lifter);
        root.paintEntireComponent (g, true);
        // The runs are moved out while the lifter is alive; the end of the block finishes
        // painting.
        result.runs = std::move (lifter.runs);
    }
    // Caching is restored only on the components that had it.
    for (auto* component : buffered)
        component->setBufferedToImage (true);
    return result;
}

std::vector<juce::String> textOverlaps (juce::Component& root, float share)
{
    const auto [ink, runs] = textsAndInk (root);
    std::vector<juce::String> findings;
    const juce::Image::BitmapData pixels (ink, juce::Image::BitmapData::readOnly);
    for (size_t i = 0; i < runs.size(); ++i)
    {
        // The run's box in whole pixels, clipped to the image.
        const auto area =
            runs[i].box.getSmallestIntegerContainer().getIntersection (ink.getBounds());
        std::vector<float> under;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                under.push_back (lightness (pixels.getPixelColour (x, y)));
        if (under.empty())
            continue;
        auto middle = under.begin() + static_cast<std::ptrdiff_t> (under.size() / 2);
        std::nth_element (under.begin(), middle, under.end());
        // The median lightness of the pixels under the run is taken as its background.
        const float background = *middle;
        const float contrast = std::abs (lightness (runs[i].colour) - background);
        const auto marks =
            std::count_if (under.begin(), under.end(),
                           [&] (float l) { return std::abs (l - background) > share * contrast; });
        // At least two such pixels are needed, so a single stray pixel passes.
        if (marks > 1)
            findings.push_back ("a mark under text " + describe (root, runs[i].box));

        for (size_t j = i + 1; j < runs.size(); ++j)
        {
            // Boxes are shrunk by half a pixel so runs that only touch do not count; each pair is
            // checked once.
            if (runs[i].box.reduced (0.5f).intersects (runs[j].box.reduced (0.5f)))
                findings.push_back ("text " + describe (root, runs[i].box) + " over text " +
                                    describe (root, runs[j].box));
            else if (runTogether (runs[i], runs[j]))
                findings.push_back ("text " + describe (root, runs[i].box) + " runs into text " +
                                    describe (root, runs[j].box));
        }
    }
    return findings;
}

std::vector<juce::String> faintTexts (juce::Component& root, float ratio)
{
    const auto [ink, runs] = textsAndInk (root);
    std::vector<juce::String> findings;
    const juce::Image::BitmapData pixels (ink, juce::Image::BitmapData::readOnly);
    for (const auto& run : runs)
    {
        const auto area = run.box.getSmallestIntegerContainer().getIntersection (ink.getBounds());
        std::vector<std::pair<float, juce::Colour>> under;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                // Pixels are laid over white before the median is taken, so the background is
                // opaque.
                const auto colour =
                    juce::Colours::white.overlaidWith (pixels.getPixelColour (x, y));
                under.emplace_back (lightness (colour), colour);
            }
        if (under.empty())
            continue;
        auto middle = under.begin() + static_cast<std::ptrdiff_t> (under.size() / 2);
        std::nth_element (under.begin(), middle, under.end(),
                          [] (const auto& a, const auto& b) { return a.first < b.first; });
        const auto background = middle->second;
        // The text colour is laid on that background, so translucent text is judged at the
        // strength it shows.
        const auto text = background.overlaidWith (run.colour);
        // The finding gives the measured ratio to two decimals.
        if (const auto measured = cv::vokra::contrastRatio (text, background); measured < ratio)
            findings.push_back ("text " + describe (root, run.box) + " " +
                                run.colour.toDisplayString (true) + " on " +
                                background.toDisplayString (false) + ": " +
                                juce::String (measured, 2) + ":1");
    }
    return findings;
}

} // namespace vokra_test
