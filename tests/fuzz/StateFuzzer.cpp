// libFuzzer target: any bytes a host might hand back as saved state. The processor must accept
// or ignore them without crashing, hanging or leaking.
#include "processor/PluginProcessor.h"

#include <cstddef>
#include <cstdint>

namespace
{
// Made once and never destroyed: libFuzzer leaves through exit(), where the order of static
// destructors would tear the framework down before the processor.
cv::vokra::VokraProcessor& processor()
{
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    static auto* instance = new cv::vokra::VokraProcessor();
    juce::ignoreUnused (juce);
    return *instance;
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
