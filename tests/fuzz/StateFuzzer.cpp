// libFuzzer target: any bytes a host might hand back as saved state. The processor must accept
// or ignore them without crashing, hanging or leaking.
#include "processor/PluginProcessor.h"

#include <cstddef>
#include <cstdint>

namespace
{
cv::vokra::VokraProcessor& processor()
{
    static juce::ScopedJuceInitialiser_GUI juce;
    static cv::vokra::VokraProcessor instance;
    return instance;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& target = processor();
    target.setStateInformation (data, static_cast<int> (std::min<size_t> (size, 1 << 20)));
    juce::MemoryBlock saved;
    target.getStateInformation (saved);
    return 0;
}
