#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

namespace cv::vokra
{

// A randomize button whose subsystem can be locked by a right-click. The lock lives only in its
// switch parameter, read at every paint and press; a locked button never runs its action, whatever
// presses it (mouse, keyboard, screen reader), and shows a veil and a padlock. A right-click only
// toggles the lock. Takes no keyboard focus. Message thread only.
class LockableRndButton : public juce::TextButton
{
public:
    static constexpr juce::uint32 kVeilColour = 0x8cfbf6ec;
    static constexpr juce::uint32 kPadlockColour = 0xffa8404c;

    explicit LockableRndButton (const juce::String& buttonText);

    bool isLocked() const;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    using juce::TextButton::clicked;
    void clicked() override;
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                      bool shouldDrawButtonAsDown) override;

    // The button's action, run by a press while unlocked. (onClick would run for locked presses.)
    std::function<void()> onPress;

    juce::AudioProcessorValueTreeState* valueStateTree = nullptr;
    juce::String lockParamId;
    std::atomic<float>* lockValue = nullptr;

private:
    bool hasLock() const;
    void toggleLock();
    float padlockSize() const;
    void paintPadlock (juce::Graphics& g, juce::Rectangle<float> box);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LockableRndButton)
};

} // namespace cv::vokra
