#pragma once

#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

#include <memory>
#include <stdexcept>

namespace vokra_test
{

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

} // namespace vokra_test
