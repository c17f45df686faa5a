/*
 * Keeps, for each watched parameter, its last value in a table indexed by the parameter's index,
 * and listens on the parameters themselves. A write reaches parameterValueChanged, which swaps the
 * new value in and calls onChange only when it differs from the stored one.
 */
#include "editor/ParameterWatcher.h"

namespace cv::vokra
{

ParameterWatcher::ParameterWatcher (juce::AudioProcessorValueTreeState& state,
                                    const juce::StringArray& ids, std::function<void()> callback)
    : onChange (std::move (callback))
{
    for (const auto& id : ids)
        if (auto* parameter = state.getParameter (id))
        {
            // The table grows to the largest index seen and gaps stay null: watching indices 2 and
            // 5 gives six entries, with 0, 1, 3 and 4 empty.
            const auto index = static_cast<size_t> (parameter->getParameterIndex());
            if (index >= byIndex.size())
                byIndex.resize (index + 1);
            auto watched = std::make_unique<Watched>();
            watched->parameter = parameter;
            // Starting from the current value means a first write of that same value is not
            // reported.
            watched->lastValue = parameter->getValue();
            byIndex[index] = std::move (watched);
        }

    // Registered only once the table is complete: calls may start at once on other threads.
    for (const auto& watched : byIndex)
        if (watched != nullptr)
            watched->parameter->addListener (this);
}

ParameterWatcher::~ParameterWatcher()
{
    for (const auto& watched : byIndex)
        if (watched != nullptr)
            watched->parameter->removeListener (this);
}

// Any thread. Writes of an unchanged value are not changes.
void ParameterWatcher::parameterValueChanged (int parameterIndex, float newValue)
{
    // Calls for indices beyond the table are dropped at once.
    if (! juce::isPositiveAndBelow (parameterIndex, static_cast<int> (byIndex.size())))
        return;
    auto& watched = byIndex[static_cast<size_t> (parameterIndex)];
    // The exchange stores and compares in one atomic step, so of several threads writing the same
    // new value only the first sees a change.
    if (watched == nullptr || watched->lastValue.exchange (newValue) == newValue)
        return;
    onChange();
}

} // namespace cv::vokra
