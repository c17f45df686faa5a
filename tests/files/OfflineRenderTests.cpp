/*
 * Checks the offline render against the live processor, then the export path built on it. A
 * processor with four synthetic layers is played block by block through processBlock and also
 * rendered in one call by OfflineComposite; the two must agree sample for sample. The other tests
 * drive ExportRenderer. Its renderOfflineToWaveform stores lastRender and waveform, and doExport
 * and writeRender crop, resample and write that render with its recipe. Each test builds its own
 * processor through layeredProcessor, so parameter changes in one never reach another.
 */
#include "processor/ExportRenderer.h"
#include "processor/Parameters.h"
#include "processor/ProcessorTestSupport.h"

#include <gtest/gtest.h>

namespace cv::vokra
{
namespace
{

constexpr double kRate = 48000.0;

// Half a second (24 000 samples at 48 kHz) of a stereo tone decaying as exp(-8t), which is about
// 0.018 of its start at the end. noise blends in white noise, so 0.4 gives 60% sine and 40% noise.
// The seed makes the noise repeatable, and the peak stays at or below 0.7.
SampleBuffer::Ptr layer (double hz, float noise, int seed)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> audio (2, 24000);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            const double t = i / kRate;
            // Adding the channel index shifts the right channel's phase by one radian, so left and
            // right differ.
            const auto tone = std::sin (juce::MathConstants<double>::twoPi * hz * t + channel);
            audio.setSample (
                channel, i,
                static_cast<float> (0.7 * std::exp (-8.0 * t) *
                                    ((1.0 - noise) * tone + noise * (random.nextFloat() - 0.5))));
        }
    return new SampleBuffer (std::move (audio), kRate, "layer");
}

// A processor playing four layers on real bands, one saturated and one bit-reduced.
std::unique_ptr<VokraProcessor> layeredProcessor()
{
    auto processor = std::make_unique<VokraProcessor>();
    // Both calls get the same rate and block size, so the rate the processor reports and the one
    // it prepared for agree.
    processor->setRateAndBufferSizeDetails (kRate, 256);
    processor->prepareToPlay (kRate, 256);
    const double pitches[] { 55.0, 220.0, 3000.0, 900.0 };
    // Slot n gets pitch pitches[n], noise 0.2 * n and seed n. Slot 0 is a pure 55 Hz tone, and
    // slot 3 is a 900 Hz tone with 60% noise.
    for (int slot = 0; slot < 4; ++slot)
        processor->layers()
            .slot (static_cast<size_t> (slot))
            .installSample (layer (pitches[slot], 0.2f * slot, slot));
    // These values are read back elsewhere: the recipe test expects slot1_sat at 0.4, and one
    // export test sets slot0_dly back to zero.
    vokra_test::setParameter (*processor, "slot1_sat", 0.4f);
    vokra_test::setParameter (*processor, "bits_enable", 1.0f);
    vokra_test::setParameter (*processor, "slot2_bits", 0.3f);
    vokra_test::setParameter (*processor, "slot0_dly", 3.0f);
    vokra_test::setParameter (*processor, "xover_slope", 2.0f);
    return processor;
}

TEST (OfflineRender, EqualsWhatTheLiveChainPlaysForTheSameNote)
{
    constexpr juce::uint8 kVelocity = 102;
    // 48 100 samples are 187 full 256-sample blocks (47 872) and a final 228-sample block.
    constexpr int kLength = 48000 + 100; // not a whole number of chunks

    auto processor = layeredProcessor();
    ExportRenderer renderer (*processor); // reads the processor before it plays anything
    OfflineComposite composite;
    auto setup = CompositeSetup();
    // The composite reads the processor's own raw parameter values, so both renders use the same
    // settings.
    setup.parameters = [&] (const juce::String& id)
    { return processor->parameterTree().getRawParameterValue (id); };
    // Bands come from the library's slot state and samples from the layer slots, the same sources
    // the live voices play.
    for (size_t i = 0; i < 4; ++i)
    {
        setup.bands[i] = static_cast<Band> (processor->library().slotState (i).band.load());
        setup.samples[i] = processor->layers().slot (i).getSample();
    }
    // The live note-on carries 102 out of 127, so the composite is given the same fraction.
    setup.velocity = kVelocity / 127.0f;
    juce::AudioBuffer<float> offline;
    composite.render (setup, offline, kRate, kLength);

    juce::AudioBuffer<float> live (2, kLength), block (2, 256);
    for (int start = 0; start < kLength; start += 256)
    {
        const int length = std::min (256, kLength - start);
        // The final block shrinks to 228 samples without reallocating and without keeping old
        // content.
        block.setSize (2, length, false, false, true);
        juce::MidiBuffer midi;
        if (start == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, kVelocity), 0);
        processor->processBlock (block, midi);
        for (int channel = 0; channel < 2; ++channel)
            live.copyFrom (channel, start, block, channel, 0, length);
    }

    ASSERT_EQ (offline.getNumSamples(), kLength);
    // Without this, two silent renders would match trivially.
    EXPECT_GT (offline.getMagnitude (0, kLength), 0.1f);
    float difference = 0.0f;
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < kLength; ++i)
            difference = std::max (difference, std::abs (offline.getSample (channel, i) -
                                                         live.getSample (channel, i)));
    EXPECT_LE (difference, 1.0e-6f);
}

TEST (OfflineRender, MutedOrUnsoloedSlotsAreSilentAndTheMasterDecayEndsTheSound)
{
    auto processor = layeredProcessor();
    ExportRenderer renderer (*processor);
    for (int slot = 0; slot < 4; ++slot)
        vokra_test::setParameter (*processor, paramId (slot, "mute"), 1.0f);
    renderer.renderOfflineToWaveform();
    EXPECT_EQ (renderer.lastRender().getMagnitude (0, renderer.lastRender().getNumSamples()), 0.0f);
    // With nothing sounding, the shown start sits at 0.9 of the three-second render, 129 600
    // samples at 48 kHz.
    EXPECT_EQ (renderer.waveform().startSample, static_cast<int> (3 * kRate * 0.9));

    // Slot 2 is still muted here, yet soloing it makes this render sound.
    vokra_test::setParameter (*processor, "slot2_solo", 1.0f);
    renderer.renderOfflineToWaveform();
    const auto& render = renderer.lastRender();
    // Three seconds at 48 kHz, 144 000 samples.
    EXPECT_EQ (render.getNumSamples(), static_cast<int> (3 * kRate));
    EXPECT_NEAR (render.getMagnitude (0, render.getNumSamples()), 0.7079f,
                 1.0e-3f);                                  // normalised to -3 dB
    const int afterDecay = static_cast<int> (0.31 * kRate); // master decay 300 ms
    // 0.31 s is 14 880 samples; everything from there to the end must be exact zero.
    EXPECT_EQ (render.getMagnitude (afterDecay, render.getNumSamples() - afterDecay), 0.0f);
}

// A render is the sound of its settings and samples alone: what was rendered before it, with other
// settings, leaves nothing behind in it.
TEST (OfflineRender, ARenderDependsOnNothingRenderedBefore)
{
    auto processor = layeredProcessor();
    ExportRenderer renderer (*processor);
    renderer.renderOfflineToWaveform();
    // Copied, because each later render replaces lastRender.
    const auto first = renderer.lastRender();

    const std::pair<const char*, float> changes[] = { { "slot0_vol", 0.2f },
                                                      { "master_decay", 40.0f },
                                                      { "xover_low", 300.0f },
                                                      { "voices", 1.0f } };
    // For each change: render with it, restore the normalised value read before, render again. The
    // result must equal the first render exactly, so any state a differently configured render
    // left behind would show.
    for (const auto& [id, value] : changes)
    {
        auto* parameter = processor->parameterTree().getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        const float before = parameter->getValue();
        vokra_test::setParameter (*processor, id, value);
        renderer.renderOfflineToWaveform();
        parameter->setValueNotifyingHost (before);
        renderer.renderOfflineToWaveform();
        const auto& again = renderer.lastRender();
        ASSERT_EQ (again.getNumSamples(), first.getNumSamples());
        for (int channel = 0; channel < first.getNumChannels(); ++channel)
            for (int i = 0; i < first.getNumSamples(); ++i)
                ASSERT_EQ (again.getSample (channel, i), first.getSample (channel, i))
                    << "after a render with " << id << " at sample " << i;
    }
}

// The export button's file says what it was made from: the plug-in, the type, every parameter.
TEST (Export, TheExportCarriesItsRecipe)
{
    vokra_test::TempFolder temp;
    auto processor = layeredProcessor();
    // Pointing the export folder at the temp folder makes doExport write there.
    processor->userSettings().exportFolder = temp.path().getFullPathName();
    ExportRenderer renderer (*processor);
    const auto outcome = renderer.doExport();
    ASSERT_TRUE (outcome.succeeded()) << outcome.error;

    juce::String text;
    ASSERT_TRUE (recipefiles::readRecipeText (outcome.file, text).wasOk());
    const auto recipe = TakeRecipe::fromText (text);
    ASSERT_TRUE (recipe.has_value()) << text;
    EXPECT_TRUE (recipe->software.endsWith ("plug-in")) << recipe->software;
    EXPECT_FALSE (recipe->seed.has_value());
    EXPECT_EQ (recipe->type, "KICK");
    // One recipe entry per processor parameter, so none is left out.
    EXPECT_EQ (recipe->parameters.size(), static_cast<size_t> (processor->getParameters().size()));
    const auto saturation =
        std::find_if (recipe->parameters.begin(), recipe->parameters.end(),
                      [] (const auto& entry) { return entry.first == "slot1_sat"; });
    ASSERT_NE (saturation, recipe->parameters.end());
    // The value given to setParameter in layeredProcessor comes back unchanged.
    EXPECT_FLOAT_EQ (saturation->second, 0.4f);
}

TEST (Export, WritesTheCroppedRenderAtTheChosenRateAndFormat)
{
    vokra_test::TempFolder temp;
    auto processor = layeredProcessor();
    // With slot0_dly at zero, the hit begins at the start of the render, which the startSample
    // check relies on.
    vokra_test::setParameter (*processor, "slot0_dly", 0.0f);
    processor->userSettings().exportFolder = temp.path().getFullPathName();
    processor->userSettings().rate = 0;   // 44.1 kHz
    processor->userSettings().format = 1; // AIFF

    ExportRenderer renderer (*processor);
    renderer.renderOfflineToWaveform();
    ASSERT_LE (renderer.waveform().startSample, 2); // the hit starts at once
    const auto outcome = renderer.doExport();
    ASSERT_TRUE (outcome.succeeded()) << outcome.error;
    // The file name begins with the recipe's type.
    EXPECT_TRUE (outcome.file.getFileName().startsWith ("KICK_"));
    EXPECT_EQ (outcome.file.getFileExtension(), ".aiff");

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (outcome.file));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->sampleRate, 44100.0);
    // round (0.13 x 144000) = 18720 samples at 48 kHz become 17199 at 44.1 kHz.
    EXPECT_EQ (reader->lengthInSamples, 17199);
    EXPECT_EQ (outcome.length, 17199);
    // The -3 dB normalisation survives resampling to 44.1 kHz, within a loose tolerance.
    EXPECT_NEAR (outcome.peak, 0.7079f, 0.05f);
}

TEST (Export, ResamplesFromTheRateTheRenderUsed)
{
    vokra_test::TempFolder temp;
    auto processor = layeredProcessor();
    ExportRenderer renderer (*processor);
    renderer.renderOfflineToWaveform();
    const int kept = exportRange (renderer.lastRender().getNumSamples(),
                                  renderer.waveform().startSample, renderer.waveform().crop)
                         .length;
    // The rate changes only after the render, so writeRender must convert from the rate the render
    // was made at. Taking the new 96 kHz as the source would shorten the output to about half and
    // fail the length check.
    processor->setRateAndBufferSizeDetails (2 * kRate, 256); // the host moves on meanwhile

    const auto outcome = renderer.writeRender (temp.file ("take.wav"), { {}, 0, 0, 1 }, false);
    ASSERT_TRUE (outcome.succeeded()) << outcome.error;
    EXPECT_EQ (outcome.length, kept); // 48 kHz to 48 kHz: nothing to convert
}

TEST (Export, SilenceStillExportsAndABadFolderWritesNothing)
{
    vokra_test::TempFolder temp;
    VokraProcessor processor; // no samples, never prepared: renders at 48 kHz
    processor.userSettings().exportFolder = temp.path().getFullPathName();
    ExportRenderer renderer (processor);
    const auto silent = renderer.doExport();
    ASSERT_TRUE (silent.succeeded()) << silent.error;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (silent.file));
    ASSERT_NE (reader, nullptr);
    EXPECT_GE (reader->lengthInSamples, 1);

    for (const juce::String& folder :
         { temp.file ("missing").getFullPathName(), juce::String ("relative/folder"),
           temp.file (silent.file.getFileName()).getFullPathName() })
    {
        processor.userSettings().exportFolder = folder;
        const auto outcome = renderer.doExport();
        EXPECT_FALSE (outcome.succeeded()) << folder;
        // A failed export must not create the missing folder.
        EXPECT_FALSE (temp.file ("missing").exists());
    }
    // Only the silent export from the start remains.
    EXPECT_EQ (temp.path().getNumberOfChildFiles (juce::File::findFiles), 1);
}

// A take cut inside its sound ends in a short fade instead of a step that clicks; one cut where
// the sound has already died away is written exactly as before.
TEST (Export, ACropInsideTheSoundFadesOutAndOneInSilenceIsUntouched)
{
    vokra_test::TempFolder temp;
    auto processor = layeredProcessor();
    ExportRenderer renderer (*processor);
    renderer.renderOfflineToWaveform();
    const VokraSettings::ExportChoice choice { temp.path().getFullPathName(), 0, 1, 1 }; // 48 kHz

    const auto read = [] (const juce::File& file)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        juce::AudioBuffer<float> audio (static_cast<int> (reader->numChannels),
                                        static_cast<int> (reader->lengthInSamples));
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
        return audio;
    };

    // A crop at 5% of the render ends inside the sound.
    renderer.setCrop (0.05f);
    const auto cut = renderer.writeRender (temp.file ("cut.wav"), choice, false);
    ASSERT_TRUE (cut.succeeded()) << cut.error;
    const auto audio = read (cut.file);
    const int last = audio.getNumSamples() - 1;
    // Length of the end fade in samples at 48 kHz.
    const int fade = static_cast<int> (std::round (kEndFadeSeconds * 48000.0));
    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
    {
        EXPECT_GT (audio.getMagnitude (channel, last - fade - 48, 48), 0.001f); // still sounding
        EXPECT_LT (std::abs (audio.getSample (channel, last)), 0.001f);         // below -60 dBFS
        // Smooth: no step in the fade larger than the sound's own steps before it.
        float largestStep = 0.0f, stepBefore = 0.0f;
        // The largest sample-to-sample step inside the fade, compared with the largest step in the
        // window of equal length just before it. The 1.5 factor and 1e-4 leave room for the
        // sound's own movement.
        for (int i = last - fade + 1; i <= last; ++i)
            largestStep = std::max (largestStep, std::abs (audio.getSample (channel, i) -
                                                           audio.getSample (channel, i - 1)));
        for (int i = last - 2 * fade; i <= last - fade; ++i)
            stepBefore = std::max (stepBefore, std::abs (audio.getSample (channel, i) -
                                                         audio.getSample (channel, i - 1)));
        EXPECT_LE (largestStep, stepBefore * 1.5f + 1.0e-4f);
    }

    // The whole render ends long after the layers died away: the bytes are what they always were.
    renderer.setCrop (1.0f);
    const auto whole = renderer.writeRender (temp.file ("whole.wav"), choice, false);
    ASSERT_TRUE (whole.succeeded()) << whole.error;
    const auto& shown = renderer.waveform();
    // Builds by hand what an unfaded export of the same range is: the copied range, resampled from
    // the render's rate to 48 kHz and written with the same recipe. Identical bytes show that no
    // fade was applied.
    const auto plain = convertSampleRate (
        copyRange (renderer.lastRender(),
                   exportRange (renderer.lastRender().getNumSamples(), shown.startSample, 1.0f)),
        shown.sampleRate, 48000.0);
    const auto recipe = renderer.recipe();
    ASSERT_TRUE (writeAudioFile (temp.file ("plain.wav"), plain, 48000.0, 0, 1, true, &recipe));
    juce::MemoryBlock written, expected;
    whole.file.loadFileAsData (written);
    temp.file ("plain.wav").loadFileAsData (expected);
    EXPECT_TRUE (written == expected);
}

} // namespace
} // namespace cv::vokra
