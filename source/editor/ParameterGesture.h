#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <initializer_list>

namespace cv::vokra
{

// One host gesture over the parameters a drag (or a single edit) may move: begun with the drag,
// ended with it or when this goes. A host in touch or latch mode records the whole drag, and the
// undo history ends its step when the gesture ends. Message thread.
class ParameterGesture
{
public:
    ParameterGesture() = default;
    ~ParameterGesture() { end(); }

    void begin (juce::AudioProcessorValueTreeState& state, std::initializer_list<juce::String> ids)
    {
        end();
        for (const auto& id : ids)
            if (auto* parameter = state.getParameter (id))
            {
                parameter->beginChangeGesture();
                open.add (parameter);
            }
    }

    void end()
    {
        for (auto* parameter : open)
            parameter->endChangeGesture();
        open.clear();
    }

    bool isOpen() const noexcept { return ! open.isEmpty(); }

private:
    juce::Array<juce::RangedAudioParameter*> open;

    JUCE_DECLARE_NON_COPYABLE (ParameterGesture)
};

} // namespace cv::vokra
