#include "editor/PluginEditor.h"

#include "processor/PluginProcessor.h"

namespace cv::vokra
{

VokraEditor::VokraEditor (VokraProcessor& p) : AudioProcessorEditor (p), processor (p)
{
    setSize (kInitialWidth, kInitialHeight);
}

VokraEditor::~VokraEditor() = default;

void VokraEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff141414));
    g.setColour (juce::Colour (0xffebebeb));
    g.setFont (juce::Font (28.0f, juce::Font::bold));
    g.drawText ("VOKRA", getLocalBounds(), juce::Justification::centred);
}

} // namespace cv::vokra
