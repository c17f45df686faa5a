/*
 * Turns the current sound into audio: the waveform's data, the audition buffer and export files.
 * renderOfflineToWaveform renders the composite at the processor's rate, scales renderBuffer to
 * the target peak in place, copies it into the waveform and hands it to the audition. writeRender
 * then works from that stored render. It takes the range from the audible start, resamples it to
 * the chosen rate, optionally levels it, fades a cut end, and encodes the whole file in memory
 * before an atomic write. File names come from the tag word, a time stamp and, on a clash, a
 * counter.
 */
#include "processor/ExportRenderer.h"

#include "engine/Float4.h"
#include "files/SafeFiles.h"
#include "processor/PluginProcessor.h"

#include <cerrno>
#include <cmath>

#if ! JUCE_WINDOWS
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace cv::vokra
{
namespace
{
constexpr float kTargetPeak = 0.7079f; // -3 dB
// Peaks at or below this are treated as silence and keep unity gain instead of being boosted.
constexpr float kSilencePeak = 0.0001f;
// gainForPeak clamps to this range, so a quiet render is raised at most fourfold (about +12 dB)
// and a loud one lowered to no less than 1 %.
constexpr float kMinGain = 0.01f;
constexpr float kMaxGain = 4.0f;
// The -60 dB threshold used both for the audible start and for deciding whether a cut end needs a
// fade.
constexpr float kAudibleLevel = 0.001f;
// findStartSample never returns a start past this share of the buffer, so some of the render
// always stays in the kept range.
constexpr double kStartSearchFraction = 0.9;
constexpr int kMaxRoundRobin = 999;
constexpr int kMaxSameSecond = 999;

float peakOf (const juce::AudioBuffer<float>& buffer)
{
    // A buffer flagged as cleared is silence by definition, so its samples are not scanned.
    if (buffer.getNumChannels() == 0 || buffer.hasBeenCleared())
        return 0.0f;
    float peak = 0.0f;
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        peak = std::max (peak, buffer.getMagnitude (channel, 0, buffer.getNumSamples()));
    return peak;
}

float frameMagnitude (const juce::AudioBuffer<float>& buffer, int index)
{
    // The loudest channel at one frame, so a hit that starts on either side counts as started.
    float magnitude = 0.0f;
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        magnitude = std::max (magnitude, std::abs (buffer.getSample (channel, index)));
    return magnitude;
}

// 32-bit float where the format can hold it; FLAC and AIFF writers only go to 24-bit integer,
// and a float request there must still produce a file.
int bitsForExport (juce::AudioFormat& format, int bitDepth)
{
    constexpr int kFloatBits = 32;
    constexpr int kIntegerBits = 24;
    // bitDepth 1 is the float request; any other value, or a format whose possible depths lack 32,
    // gives 24-bit integer.
    if (bitDepth == 1 && format.getPossibleBitDepths().contains (kFloatBits))
        return kFloatBits;
    return kIntegerBits;
}

std::unique_ptr<juce::AudioFormat> formatFor (int format)
{
    if (format == 2)
        return std::make_unique<juce::FlacAudioFormat>();
    if (format == 1)
        return std::make_unique<juce::AiffAudioFormat>();
    // Index 0 and any unknown index give WAV, the same mapping extensionForFormat uses for the
    // file name.
    return std::make_unique<juce::WavAudioFormat>();
}

// The whole file in memory first: the writers finish their headers only when they are
// destroyed, where no failure can be seen, and an export is a few megabytes at most.
bool encodeAudio (juce::MemoryBlock& bytes, const juce::AudioBuffer<float>& buffer,
                  double sampleRate, int format, int bitDepth,
                  const juce::StringPairArray& metadata)
{
    // false: the block is overwritten from its start, not appended to.
    auto stream = std::make_unique<juce::MemoryOutputStream> (bytes, false);
    const auto audioFormat = formatFor (format);
    const int bits = bitsForExport (*audioFormat, bitDepth);
    std::unique_ptr<juce::AudioFormatWriter> writer (audioFormat->createWriterFor (
        stream.get(), sampleRate, static_cast<unsigned int> (buffer.getNumChannels()), bits,
        metadata, 0));
    // When no writer is made the stream has not been handed over, so the unique_ptr still deletes
    // it.
    if (writer == nullptr)
        return false;
    stream.release(); // the writer owns it now

    if (! writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()))
        return false;
    // Destroying the writer is what finishes the header into bytes; only after this is the size
    // worth checking.
    writer.reset();
    return bytes.getSize() > 0;
}

float gainForPeak (float peak)
{
    // Example: peak 0.5 gives 0.7079 / 0.5 = 1.416; peak 0.1 would give 7.08 and is clamped to 4.
    if (peak <= kSilencePeak)
        return 1.0f;
    return juce::jlimit (kMinGain, kMaxGain, kTargetPeak / peak);
}

// buffer times gain into copy, and back: the normalising and the waveform's copy in one pass.
void normaliseInto (juce::AudioBuffer<float>& buffer, float gain, juce::AudioBuffer<float>& copy)
{
    const int numSamples = buffer.getNumSamples();
    copy.setSize (buffer.getNumChannels(), numSamples, false, false, true);
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        float* samples = buffer.getWritePointer (channel);
        float* copied = copy.getWritePointer (channel);
        // Unity gain needs only a plain copy; buffer is left untouched.
        if (gain == 1.0f)
        {
            juce::FloatVectorOperations::copy (copied, samples, numSamples);
            continue;
        }
        const auto gains = Float4::broadcast (gain);
        int i = 0;
        // Four samples at a time, then the scalar loop finishes the rest: with 10 samples, 8 go
        // through Float4 and 2 through the tail.
        for (; i + 4 <= numSamples; i += 4)
        {
            const auto scaled = Float4::load (samples + i) * gains;
            scaled.store (samples + i);
            scaled.store (copied + i);
        }
        for (; i < numSamples; ++i)
        {
            const float scaled = samples[i] * gain;
            samples[i] = scaled;
            copied[i] = scaled;
        }
    }
}

juce::File dragOutBase()
{
#if JUCE_WINDOWS
    return juce::File::getSpecialLocation (juce::File::tempDirectory);
#else
    // The runtime folder is the user's alone and emptied at logout; the cache folder otherwise.
    for (const char* variable : { "XDG_RUNTIME_DIR", "XDG_CACHE_HOME" })
    {
        const auto value = juce::SystemStats::getEnvironmentVariable (variable, {});
        if (juce::File::isAbsolutePath (value) && juce::File (value).isDirectory())
            return juce::File (value);
    }
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".cache");
#endif
}
} // namespace

ExportRange exportRange (int numSamples, int startSample, float crop)
{
    ExportRange range;
    // A start past the end is pulled back to numSamples, which leaves nothing available.
    range.start = juce::jlimit (0, std::max (0, numSamples), startSample);
    const int available = numSamples - range.start;
    const auto rounded =
        static_cast<int> (std::round (crop * static_cast<float> (std::max (0, available))));
    // Example: 144000 samples, start 1000, crop 0.13: available 143000, rounded 18590, length
    // 18590. A crop of 0 or nothing available still gives length 1.
    range.length = rounded <= 0 ? 1 : std::min (rounded, std::max (1, available));
    return range;
}

juce::String tagWord (const juce::String& tagText)
{
    const auto word = tagText.isNotEmpty() ? tagText : juce::String ("HIT");
    // Example: "Hi-Hat" becomes "HIHAT"; an empty label becomes "HIT".
    return word.toUpperCase().retainCharacters ("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
}

juce::String exportTimeStamp (juce::Time time)
{
    // Two-digit year, month, day, an underscore, then hour, minute and second, so names sort by
    // time and clash only within one second.
    return time.formatted ("%y%m%d_%H%M%S");
}

juce::String extensionForFormat (int format)
{
    if (format == 1)
        return ".aiff";
    if (format == 2)
        return ".flac";
    return ".wav";
}

double targetRateForIndex (int rateIndex)
{
    if (rateIndex == 0)
        return 44100.0;
    if (rateIndex == 2)
        return 96000.0;
    // Index 0 is 44.1 kHz, 2 is 96 kHz, and 1 or any other index is 48 kHz.
    return 48000.0;
}

float normalisationGain (const juce::AudioBuffer<float>& buffer)
{
    return gainForPeak (peakOf (buffer));
}

int findStartSample (const juce::AudioBuffer<float>& buffer)
{
    if (buffer.getNumChannels() == 0 || buffer.getNumSamples() == 0)
        return 0;
    // Example: 144000 samples give a limit of 129600.
    const auto limit = static_cast<int> (buffer.getNumSamples() * kStartSearchFraction);
    if (limit <= 0)
        return 0;
    for (int i = 0; i < limit; ++i)
        if (frameMagnitude (buffer, i) > kAudibleLevel)
            return i;
    // Nothing audible in the searched part: the start is the limit itself, not 0.
    return limit;
}

void fadeOutCutEnd (juce::AudioBuffer<float>& buffer, double sampleRate)
{
    // Example: at 48 kHz the fade is round(0.005 × 48000) = 240 samples, shortened to the whole
    // buffer when that is shorter.
    const int length =
        std::min (buffer.getNumSamples(),
                  std::max (1, static_cast<int> (std::round (kEndFadeSeconds * sampleRate))));
    const int first = buffer.getNumSamples() - length;
    // An empty buffer gives length 0 and returns here; first is not used in that case.
    if (length <= 0 || buffer.hasBeenCleared())
        return;
    float tail = 0.0f;
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        tail = std::max (tail, buffer.getMagnitude (channel, first, length));
    // A tail already below -60 dB is left bit-for-bit as it was.
    if (tail < kAudibleLevel)
        return;

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        auto* samples = buffer.getWritePointer (channel, first);
        for (int i = 0; i < length; ++i)
        {
            // The gain runs from just under 1 at i = 0 to exactly 0 at i = length - 1, where the
            // phase reaches pi.
            const auto phase = juce::MathConstants<double>::pi * (i + 1) / length;
            samples[i] *= static_cast<float> (0.5 * (1.0 + std::cos (phase)));
        }
    }
}

juce::AudioBuffer<float> copyRange (const juce::AudioBuffer<float>& source, ExportRange range)
{
    // A source with no channels still yields one silent channel, so a writer gets a valid buffer.
    const int channels = std::max (1, source.getNumChannels());
    juce::AudioBuffer<float> copy (channels, range.length);
    copy.clear();
    if (source.hasBeenCleared())
        return copy;

    // Samples past the source's end stay at the zeros set by clear above.
    const int available = juce::jlimit (0, range.length, source.getNumSamples() - range.start);
    for (int channel = 0; channel < source.getNumChannels(); ++channel)
        copy.copyFrom (channel, 0, source, channel, range.start, available);
    return copy;
}

juce::AudioBuffer<float> convertSampleRate (const juce::AudioBuffer<float>& source,
                                            double sourceRate, double targetRate)
{
    // Rates within 1 Hz return a plain copy with no interpolation.
    if (std::abs (sourceRate - targetRate) < 1.0)
        return source;

    // Example: 48000 to 44100 gives ratio 1.0884, and 144000 samples become ceil(132300) = 132300.
    const double ratio = sourceRate / targetRate;
    const auto outputLength =
        std::max (1, static_cast<int> (std::ceil (source.getNumSamples() / ratio)));
    juce::AudioBuffer<float> output (source.getNumChannels(), outputLength);
    output.clear();
    for (int channel = 0; channel < source.getNumChannels(); ++channel)
    {
        // A fresh interpolator per channel, so no history from one channel leaks into the next.
        juce::LagrangeInterpolator interpolator;
        interpolator.process (ratio, source.getReadPointer (channel),
                              output.getWritePointer (channel), outputLength,
                              source.getNumSamples(), 0);
    }
    return output;
}

juce::File exportFile (const juce::File& folder, const juce::String& tag, const juce::String& stamp,
                       int format, bool roundRobin)
{
    const auto extension = extensionForFormat (format);
    if (roundRobin)
    {
        // Round-robin names start at RR001 and take the first number whose file does not exist.
        int counter = 1;
        while (batchFile (folder, tag, stamp, format, counter).exists() && counter < kMaxRoundRobin)
            ++counter;
        return batchFile (folder, tag, stamp, format, counter);
    }

    auto file = folder.getChildFile (tag + "_" + stamp + extension);
    // The plain name is tried first, then "_2", "_3"... up to "_999".
    for (int counter = 2; file.exists() && counter <= kMaxSameSecond; ++counter)
        file = folder.getChildFile (tag + "_" + stamp + "_" + juce::String (counter) + extension);
    return file;
}

juce::File batchFile (const juce::File& folder, const juce::String& tag, const juce::String& stamp,
                      int format, int number)
{
    // Numbers are padded to three digits: 7 becomes "RR007".
    return folder.getChildFile (tag + "_" + stamp + "_RR" +
                                juce::String (number).paddedLeft ('0', 3) +
                                extensionForFormat (format));
}

bool encodeAudioFile (juce::MemoryBlock& bytes, const juce::AudioBuffer<float>& buffer,
                      double sampleRate, int format, int bitDepth, const TakeRecipe* recipe)
{
    // WAV's writer writes the LIST/INFO and bext chunks itself; the FLAC and AIFF writers take no
    // such text, so their comments are added to the finished bytes.
    const bool wav = format != 1 && format != 2;
    const auto metadata =
        recipe != nullptr && wav ? recipefiles::wavMetadata (*recipe) : juce::StringPairArray();
    if (! encodeAudio (bytes, buffer, sampleRate, format, bitDepth, metadata))
        return false;
    // FLAC and AIFF comments are spliced into the encoded bytes, so this comes after encoding.
    if (recipe != nullptr && format == 2)
        bytes = recipefiles::withFlacComments (bytes, *recipe);
    else if (recipe != nullptr && format == 1)
        bytes = recipefiles::withAiffAnnotation (bytes, *recipe);
    return true;
}

bool writeAudioFile (const juce::File& file, const juce::AudioBuffer<float>& buffer,
                     double sampleRate, int format, int bitDepth, bool replaceExisting,
                     const TakeRecipe* recipe)
{
    juce::MemoryBlock bytes;
    if (! encodeAudioFile (bytes, buffer, sampleRate, format, bitDepth, recipe))
        return false;
    return safefiles::writeAtomically (file, bytes, replaceExisting);
}

juce::File dragOutFolder()
{
    const auto base = dragOutBase();
    // The base is created first because mkdir below makes only the last folder, not its parents.
    base.createDirectory();
    const auto folder = base.getChildFile ("vokra-drag-out");
#if JUCE_WINDOWS
    return folder.createDirectory() ? folder : juce::File();
#else
    constexpr mode_t kPrivate = 0700;
    const auto path = folder.getFullPathName().toRawUTF8();
    // EEXIST is accepted so an existing folder is reused, but only after the checks below.
    if (::mkdir (path, kPrivate) != 0 && errno != EEXIST)
        return {};
    struct stat info = {};
    // lstat does not follow links, so a link in the folder's place fails S_ISDIR; the folder must
    // also belong to the effective user.
    if (::lstat (path, &info) != 0 || ! S_ISDIR (info.st_mode) || info.st_uid != ::geteuid())
        return {};
    // An existing folder with any other permission bits is narrowed to 0700; if that fails, File()
    // is returned.
    if ((info.st_mode & 0777) != kPrivate && ::chmod (path, kPrivate) != 0)
        return {};
    return folder;
#endif
}

//==============================================================================
ExportRenderer::ExportRenderer (VokraProcessor& owner)
    : software (juce::String (JucePlugin_Name) + " " + JucePlugin_VersionString + " plug-in"),
      processor (owner)
{
}

TakeRecipe ExportRenderer::recipe() const
{
    TakeRecipe made;
    made.software = software;
    made.seed = seed;
    made.type = currentTagText();
    made.renderRate = shown.sampleRate;
    made.crop = shown.crop;
    made.level = levelTarget.describe();
    for (int slot = 0; slot < TakeRecipe::kSlots; ++slot)
    {
        auto& source = made.slots[static_cast<size_t> (slot)];
        const auto& state = processor.library().slotState (slot);
        const auto folder = processor.library().source (slot).pool.folder;
        const juce::File file (state.file);
        source.folder = folder == juce::File() ? juce::String() : folder.getFullPathName();
        // A file inside the slot's pool folder is stored relative to it; a file elsewhere, or
        // none, keeps its text as it is.
        source.file = state.file.isEmpty() || ! file.isAChildOf (folder)
                          ? state.file
                          : file.getRelativePathFrom (folder);
        source.band = state.band.load();
    }
    // Every ranged parameter is stored as its plain value, not its normalised 0 to 1 value.
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            made.parameters.emplace_back (ranged->getParameterID(),
                                          ranged->convertFrom0to1 (ranged->getValue()));
    return made;
}

double ExportRenderer::renderRate() const
{
    const double rate = processor.getSampleRate();
    // A processor not yet prepared reports 0, so the 48 kHz fallback is used.
    return rate > 0.0 ? rate : kFallbackRate;
}

juce::String ExportRenderer::currentTagText() const
{
    auto* choice = dynamic_cast<juce::AudioParameterChoice*> (
        processor.parameterTree().getParameter (ids::globalTag));
    // An index outside the choice list gives an empty label, which tagWord turns into "HIT".
    if (choice == nullptr ||
        ! juce::isPositiveAndBelow (choice->getIndex(), choice->choices.size()))
        return {};
    return choice->choices[choice->getIndex()].toUpperCase();
}

CompositeSetup ExportRenderer::makeSetup() const
{
    CompositeSetup setup;
    // The lambda captures this, so the setup must not be used after the renderer is destroyed.
    setup.parameters = [this] (const juce::String& id)
    { return processor.parameterTree().getRawParameterValue (id); };
    for (size_t i = 0; i < setup.samples.size(); ++i)
    {
        setup.bands[i] = static_cast<Band> (
            bandForSlot (static_cast<int> (i),
                         processor.library().slotState (static_cast<int> (i)).band.load()));
        setup.samples[i] = processor.layers().slot (i).getSample();
    }
    return setup;
}

void ExportRenderer::renderOfflineToWaveform()
{
    const double rate = renderRate();
    // Renders kRenderSeconds at the current rate: 144000 samples at 48 kHz.
    const float peak = composite.render (makeSetup(), renderBuffer, rate,
                                         static_cast<int> (rate * kRenderSeconds));

    const float gain = gainForPeak (peak);
    // The live output follows the same gain, floored at 0.01.
    processor.setOutputGainTarget (std::max (gain, 0.01f));
    // renderBuffer itself is scaled here, so the audition and later exports take the normalised
    // audio.
    normaliseInto (renderBuffer, gain, shown.buffer);
    shown.sampleRate = rate;
    // The audible start is searched in the normalised copy, so the -60 dB threshold is relative to
    // the -3 dB peak.
    shown.startSample = findStartSample (shown.buffer);
    processor.audition().setBuffer (renderBuffer);
}

juce::File ExportRenderer::resolveExportFolder()
{
    auto& settings = processor.userSettings();
    if (settings.exportFolder.isEmpty())
    {
        const auto folder = juce::File::getSpecialLocation (juce::File::userDesktopDirectory)
                                .getChildFile ("VOKRA EXPORTS");
        folder.createDirectory();
        settings.setExportFolder (folder.getFullPathName());
        settings.save();
    }
    // A relative stored path gives File(), which doExport reports as not a folder.
    return juce::File::isAbsolutePath (settings.exportFolder) ? juce::File (settings.exportFolder)
                                                              : juce::File();
}

ExportRenderer::Outcome ExportRenderer::doExport()
{
    // A second export while one runs is refused instead of rendering over the buffer being
    // written.
    if (exporting)
        return Outcome::failure ({}, "an export is already running");

    const auto folder = resolveExportFolder();
    // Restores false on every return path below.
    const juce::ScopedValueSetter<bool> busy (exporting, true);
    // The render happens before the folder check, so the waveform is refreshed even when the
    // export then fails.
    renderOfflineToWaveform();

    if (folder == juce::File() || ! folder.isDirectory())
        return Outcome::failure ({}, "the export folder \"" +
                                         processor.userSettings().exportFolder +
                                         "\" is not a folder");

    const auto choice = processor.userSettings().exportChoice();
    const auto file =
        exportFile (folder, tagWord (currentTagText()),
                    exportTimeStamp (juce::Time::getCurrentTime()), choice.format, rrExport);
    // false: a name taken between exportFile and the write is refused, not overwritten.
    return writeRender (file, choice, false);
}

ExportRenderer::Outcome ExportRenderer::writeRender (const juce::File& file,
                                                     const VokraSettings::ExportChoice& choice,
                                                     bool replaceExisting) const
{
    if (renderBuffer.getNumSamples() < 1)
        return Outcome::failure (file, "nothing has been rendered yet");
    // Checked here before any resampling; writeAudioFile refuses an existing file as well.
    if (! replaceExisting && file.exists())
        return Outcome::failure (file, file.getFullPathName() + " exists");

    const auto range = exportRange (renderBuffer.getNumSamples(), shown.startSample, shown.crop);
    const double rate = targetRateForIndex (choice.rate);
    // The kept range is cut at the render's rate first and only then resampled, so start and crop
    // stay in render samples.
    auto converted = convertSampleRate (copyRange (renderBuffer, range), shown.sampleRate, rate);
    // Levelling comes before the fade, so the fade still ends at exactly zero whatever gain is
    // applied.
    if (levelTarget.any())
        converted.applyGain (levelTarget.gainFor (TakeLevel::measure (converted, rate)));
    fadeOutCutEnd (converted, rate);
    const auto made = recipe();
    if (! writeAudioFile (file, converted, rate, choice.format, choice.bitDepth, replaceExisting,
                          &made))
        return Outcome::failure (file, "could not write " + file.getFullPathName() +
                                           " (the disk may be full or the folder not writable)");
    Outcome outcome;
    outcome.file = file;
    outcome.peak = peakOf (converted);
    outcome.length = converted.getNumSamples();
    // The level is measured on the final audio, after the fade.
    if (levelTarget.any() || measureLevel)
        outcome.level = TakeLevel::measure (converted, rate);
    return outcome;
}

} // namespace cv::vokra
