#include "editor/EditorTestSupport.h"

#include <functional>

namespace vokra_test
{
namespace
{
juce::Component* findRecursively (juce::Component& root, const juce::String& componentId)
{
    for (auto* child : root.getChildren())
    {
        if (child->getComponentID() == componentId)
            return child;
        if (auto* found = findRecursively (*child, componentId))
            return found;
    }
    return nullptr;
}
} // namespace

OpenEditor::OpenEditor() : editor (std::make_unique<cv::vokra::VokraEditor> (processor)) {}

OpenEditor::~OpenEditor()
{
    processor.editorBeingDeleted (editor.get());
    editor.reset();
}

juce::Component* OpenEditor::find (const juce::String& componentId) const
{
    return findRecursively (*editor, componentId);
}

float OpenEditor::rawValue (const juce::String& paramId) const
{
    return processor.parameterTree().getRawParameterValue (paramId)->load();
}

void OpenEditor::setRawValue (const juce::String& paramId, float value)
{
    auto* parameter = processor.parameterTree().getParameter (paramId);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

void OpenEditor::tick()
{
    static_cast<juce::Timer&> (*editor).timerCallback();
}

juce::MouseEvent mouseEvent (juce::Component& component, juce::ModifierKeys mods,
                             juce::Point<float> position, juce::Point<float> downPosition,
                             int clicks)
{
    const auto now = juce::Time::getCurrentTime();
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
    component.mouseUp (mouseEvent (component, mods.withoutMouseButtons()));
}

juce::Image paintOf (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (component.getWidth(), 1),
                       juce::jmax (component.getHeight(), 1), true);
    juce::Graphics g (image);
    component.paintEntireComponent (g, true);
    return image;
}

juce::File saveScreenshot (juce::Component& component, const juce::String& name)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                            .getParentDirectory()
                            .getChildFile ("screenshots");
    folder.createDirectory();
    const auto file = folder.getChildFile (name + ".png");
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
        heights.push_back (getFont().getHeight() * getPhysicalPixelScaleFactor() *
                           std::sqrt (std::abs (t.getDeterminant())));
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, t);
    }

    std::vector<float> heights;
};

void collectTexts (juce::Component& component, std::vector<PaintedText>& texts)
{
    if (component.getWidth() <= 0 || component.getHeight() <= 0)
        return;
    const float scale = juce::Component::getApproximateScaleFactorForComponent (&component);
    juce::Image image (juce::Image::ARGB,
                       juce::jmax (1, juce::roundToInt (component.getWidth() * scale)),
                       juce::jmax (1, juce::roundToInt (component.getHeight() * scale)), true);
    GlyphRecorder recorder (image);
    {
        juce::Graphics g (recorder);
        g.addTransform (juce::AffineTransform::scale (scale));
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

} // namespace vokra_test
