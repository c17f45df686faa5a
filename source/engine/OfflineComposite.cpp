#include "engine/OfflineComposite.h"

namespace cv::vokra
{
namespace
{
constexpr double kRateTolerance = 0.5;
} // namespace

void OfflineComposite::bindAndLoad (const CompositeSetup& setup)
{
    chain.bindParameters (setup.parameters);
    for (int i = 0; i < kNumSlots; ++i)
    {
        auto& slot = chain.slot (i);
        if (setup.samples[static_cast<size_t> (i)] != nullptr)
            slot.installSample (setup.samples[static_cast<size_t> (i)]);
        else
            slot.dropSample();
    }
}

float OfflineComposite::render (const CompositeSetup& setup, juce::AudioBuffer<float>& output,
                                double sampleRate, int numSamples)
{
    if (preparedRate == 0.0 || std::abs (sampleRate - preparedRate) >= kRateTolerance)
    {
        chain.prepare (sampleRate, kOfflineChunk);
        preparedRate = sampleRate;
    }

    bindAndLoad (setup);
    LayerChain::BlockSettings settings;
    settings.bands = setup.bands;
    return chain.renderNote (output, numSamples, kOfflineChunk, setup.velocity, settings);
}

} // namespace cv::vokra
