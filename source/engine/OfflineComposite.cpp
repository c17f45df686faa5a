#include "engine/OfflineComposite.h"

namespace cv::vokra
{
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
    // Every render starts from a fresh chain: no voice, filter, smoother or limiter state of the
    // render before reaches it, so the same settings and samples always give the same sound.
    chain.prepare (sampleRate, kOfflineChunk);

    bindAndLoad (setup);
    LayerChain::BlockSettings settings;
    settings.bands = setup.bands;
    return chain.renderNote (output, numSamples, kOfflineChunk, setup.velocity, settings);
}

} // namespace cv::vokra
