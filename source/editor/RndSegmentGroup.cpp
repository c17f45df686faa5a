/*
 * Paints the randomize pill and places its buttons: the body in the theme accent, flat-sided caps
 * at both ends, an outline, and hairlines on segment boundaries. paint and resized both split the
 * width between the caps into equal parts, so each hairline meets a segment edge.
 */
#include "editor/RndSegmentGroup.h"

#include "editor/VokraLookAndFeel.h"

namespace cv::vokra
{

void RndSegmentGroup::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat().reduced (0.5f);
    const auto corner = bounds.getHeight() / 2.0f;
    const auto endWidth = static_cast<float> (kEndWidth);

    g.setColour (themeAccent (*this));
    g.fillRoundedRectangle (bounds, corner);

    juce::Path caps;
    // Only the two outer corners curve, so each cap follows the pill's round end and meets the
    // body on a straight edge.
    caps.addRoundedRectangle (bounds.getX(), bounds.getY(), endWidth, bounds.getHeight(), corner,
                              corner, true, false, true, false);
    caps.addRoundedRectangle (bounds.getRight() - endWidth, bounds.getY(), endWidth,
                              bounds.getHeight(), corner, corner, false, true, false, true);
    g.setColour (juce::Colour (kEndColour));
    g.fillPath (caps);

    const auto line = themeInk (*this).withAlpha (VokraLookAndFeel::kFaintAlpha);
    g.setColour (line);
    g.drawRoundedRectangle (bounds, corner, 1.0f);

    if (getHeight() <= 2.0f * kDividerInset)
        return;
    // There are count + 1 hairlines, one per boundary, and with no segments both cap edges still
    // get one. Example: width 328 and 4 segments give step (328 - 128) / 4 = 50 and hairlines at
    // 64, 114, 164, 214 and 264.
    const int count = juce::jmax (segments.size(), 1);
    const auto step = static_cast<float> (getWidth() - 2 * kEndWidth) / static_cast<float> (count);
    for (int i = 0; i <= count; ++i)
        g.fillRect (juce::Rectangle<float> (
            static_cast<float> (static_cast<int> (endWidth + static_cast<float> (i) * step)),
            kDividerInset, 1.0f, static_cast<float> (getHeight()) - 2.0f * kDividerInset));
}

void RndSegmentGroup::resized()
{
    if (leftEnd == nullptr || rightEnd == nullptr || segments.isEmpty())
        return;

    auto area = getLocalBounds();
    leftEnd->setBounds (area.removeFromLeft (juce::jmin (area.getWidth(), kEndWidth)));
    rightEnd->setBounds (area.removeFromRight (juce::jmin (area.getWidth(), kEndWidth)));

    const int segmentWidth = area.getWidth() / segments.size();
    for (int i = 0; i < segments.size(); ++i)
    {
        const bool last = i == segments.size() - 1;
        // The last segment takes what is left, so it absorbs the remainder: 200 pixels over 3
        // segments give 66, 66 and 68.
        segments[i]->setBounds (last ? area : area.removeFromLeft (segmentWidth));
    }
}

} // namespace cv::vokra
