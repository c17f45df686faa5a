#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace cv::vokra
{

// A randomize button whose subsystem can be locked by a right-click. The lock lives only in its
// switch parameter, read at every paint and press; a locked button ignores presses and shows a
// veil and a padlock. Message thread only.
class LockableRndButton : public juce::TextButton
{
public:
    static constexpr juce::uint32 kVeilColour = 0x8cfbf6ec;
    static constexpr juce::uint32 kPadlockColour = 0xffa8404c;

    using juce::TextButton::TextButton;

    bool isLocked() const;

    void mouseDown (const juce::MouseEvent& e) override;
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                      bool shouldDrawButtonAsDown) override;

    juce::AudioProcessorValueTreeState* valueStateTree = nullptr;
    juce::String lockParamId;
    std::atomic<float>* lockValue = nullptr;

private:
    void toggleLock();
    void paintPadlock (juce::Graphics& g);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LockableRndButton)
};

} // namespace cv::vokra
