#pragma once

#include "engine/Slot.h"

#include <map>
#include <memory>

namespace vokra_test
{

// Stands in for the parameter tree where a test needs values outside the host-visible ranges:
// one atomic raw value per id, handed to the engine through the same lookup.
class ParameterValues
{
public:
    void set (const juce::String& id, float value)
    {
        auto& entry = values[id];
        if (entry == nullptr)
            entry = std::make_unique<std::atomic<float>> (value);
        entry->store (value);
    }

    std::atomic<float>* find (const juce::String& id) const
    {
        const auto it = values.find (id);
        return it != values.end() ? it->second.get() : nullptr;
    }

    cv::vokra::ParameterLookup lookup() const
    {
        return [this] (const juce::String& id) { return find (id); };
    }

private:
    std::map<juce::String, std::unique_ptr<std::atomic<float>>> values;
};

} // namespace vokra_test
