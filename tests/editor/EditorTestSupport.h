#pragma once

#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

#include <memory>
#include <stdexcept>

namespace vokra_test
{

// A control among a part's children, found by its component ID, as a test operates it the way a
// user would; throws when there is none of that type.
template <typename Type> Type& control (juce::Component& parent, const juce::String& componentId)
{
    auto* found = dynamic_cast<Type*> (parent.findChildWithID (componentId));
    if (found == nullptr)
        throw std::runtime_error (("no control " + componentId).toStdString());
    return *found;
}

// The component under `root`, at any depth, with this component ID, or null.
juce::Component* findRecursively (juce::Component& root, const juce::String& componentId);

// A processor with its editor open, closed the way a host closes it.
struct OpenEditor
{
    OpenEditor();
    ~OpenEditor();

    // The component inside the editor with this component ID, or null.
    juce::Component* find (const juce::String& componentId) const;
    template <typename Type> Type& get (const juce::String& componentId) const
    {
        auto* found = dynamic_cast<Type*> (find (componentId));
        if (found == nullptr)
            throw std::runtime_error (("no component " + componentId).toStdString());
        return *found;
    }

    float rawValue (const juce::String& paramId) const;
    void setRawValue (const juce::String& paramId, float value);
    // Runs one tick of the editor's timer now.
    void tick();

    cv::vokra::VokraProcessor processor;
    std::unique_ptr<cv::vokra::VokraEditor> editor;
};

// A mouse event on `component` as the framework would deliver it.
juce::MouseEvent mouseEvent (juce::Component& component, juce::ModifierKeys mods,
                             juce::Point<float> position = { 2.0f, 2.0f },
                             juce::Point<float> downPosition = { 2.0f, 2.0f }, int clicks = 1);

// A full press and release in one place.
void click (juce::Component& component,
            juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier);

// The component as it paints, children included; a component without area paints into one pixel.
juce::Image paintOf (juce::Component& component);

// Writes the component as it paints into <build>/tests/screenshots/<name>.png; returns the file.
juce::File saveScreenshot (juce::Component& component, const juce::String& name);

// A text the component paints itself (children not included), and its glyph height in pixels of
// the window the component sits in.
struct PaintedText
{
    juce::Component* component;
    float pixelHeight;
};
// Every component under `root` painted alone at the scale it has in the window.
std::vector<PaintedText> paintedTexts (juce::Component& root);

// One line of text as painted: the ink box of its glyphs in `root`'s pixels, and its colour.
struct TextRun
{
    juce::Rectangle<float> box;
    juce::Colour colour;
    float space = 0.0f; // the width of a space in the run's font, in pixels
};
// `root` painted entire with its texts left out, and where each text would have gone; shows
// what lies under a text.
struct TextsAndInk
{
    juce::Image ink;
    std::vector<TextRun> runs;
};
TextsAndInk textsAndInk (juce::Component& root);

// The lines that a text crosses: for each run, whether the ink under it (texts left out) holds
// a mark as strong as `share` of the run's own contrast with its background; and texts that
// overlap or run together on one line. Each finding names the run's box and the component under
// it.
std::vector<juce::String> textOverlaps (juce::Component& root, float share = 0.35f);

// The texts painted under `root` whose colour, laid on the background under them, stands out
// from it by less than `ratio`; each finding names the text's place, its colour and the ratio.
std::vector<juce::String> faintTexts (juce::Component& root, float ratio);

} // namespace vokra_test
