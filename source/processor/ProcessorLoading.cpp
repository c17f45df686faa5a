// Background scans and loads of the processor, and their completions on the message thread.
#include "engine/KeyToC.h"
#include "library/AudioFiles.h"
#include "library/SamplePool.h"
#include "library/SoundIndex.h"
#include "processor/Parameters.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace cv::vokra
{
namespace
{
constexpr int kMaxPitchRetries = 8; // so one request makes at most nine attempts
constexpr double kSameRateTolerance = 1.0;
// Float files may hold anything. NaN and infinity become silence and absurd magnitudes are held
// at +24 dB, so that one corrupt value cannot drive the whole chain into a stuck full-scale level.
constexpr float kMaxSampleMagnitude = 16.0f;

void sanitiseSamples (juce::AudioBuffer<float>& buffer)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        auto* samples = buffer.getWritePointer (channel);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            samples[i] = std::isfinite (samples[i])
                             ? juce::jlimit (-kMaxSampleMagnitude, kMaxSampleMagnitude, samples[i])
                             : 0.0f;
    }
}

juce::AudioBuffer<float> resample (const juce::AudioBuffer<float>& source, double sourceRate,
                                   double targetRate)
{
    const double ratio = sourceRate / targetRate;
    const auto frames = static_cast<double> (source.getNumSamples());
    const auto outputFrames =
        std::max (1, static_cast<int> (std::ceil (frames * targetRate / sourceRate)));
    juce::AudioBuffer<float> output (source.getNumChannels(), outputFrames);
    for (int channel = 0; channel < source.getNumChannels(); ++channel)
    {
        juce::LagrangeInterpolator interpolator;
        // The length-checked form: it pads with silence instead of reading past the input.
        interpolator.process (ratio, source.getReadPointer (channel),
                              output.getWritePointer (channel), outputFrames,
                              source.getNumSamples(), 0);
    }
    return output;
}

} // namespace

void VokraProcessor::enqueueLoad (int slot, const juce::File& file, bool requirePitch)
{
    if (! juce::isPositiveAndBelow (slot, kNumSlots))
        return;
    // The rate is read when the job runs: a prepareToPlay in between changes what it must be.
    loadPool.addJob ([this, slot, file, requirePitch] { runLoadJob (slot, file, requirePitch); });
}

void VokraProcessor::queueRateRefresh()
{
    for (int slot = 0; slot < kNumSlots; ++slot)
        loadPool.addJob ([this, slot] { runRateRefreshJob (slot); });
}

void VokraProcessor::queueDrop (int slot)
{
    if (! juce::isPositiveAndBelow (slot, kNumSlots))
        return;
    loadPool.addJob (
        [this, slot]
        {
            chain.slot (slot).dropSample();
            ++sampleChangeCount;
        });
}

void VokraProcessor::reloadSlotSample (int slot)
{
    if (! juce::isPositiveAndBelow (slot, kNumSlots))
        return;
    const auto& pool = source (slot).pool;
    const auto file = juce::isPositiveAndBelow (pool.index, pool.filtered.size())
                          ? pool.filtered[pool.index]
                          : juce::File();
    if (file != juce::File() && file.existsAsFile())
    {
        setSlotFile (slot, file.getFullPathName());
        enqueueLoad (slot, file, false);
    }
    else
    {
        setSlotFile (slot, {});
        queueDrop (slot);
    }
}

void VokraProcessor::beginScan (int slot, const juce::File& folder, const juce::File& preferredFile,
                                bool pickRandom)
{
    const auto then = preferredFile != juce::File()
                          ? ScanThen::loadPreferred
                          : (pickRandom ? ScanThen::pickRandom : ScanThen::keepSample);
    queueScan (slot, { folder, preferredFile, then });
}

bool VokraProcessor::hasBackgroundWork() const
{
    return loadPool.getNumJobs() > 0 ||
           std::any_of (scanStatus.begin(), scanStatus.end(),
                        [] (const ScanStatus& status) { return status.scanning.load(); });
}

void VokraProcessor::queueScan (int slot, const ScanRequest& request)
{
    if (! juce::isPositiveAndBelow (slot, kNumSlots))
        return;
    auto& status = scanStatus[static_cast<size_t> (slot)];
    status.scanProgress = 0;
    status.scanTotal = 0;
    status.analysed = 0;
    status.scanning = true;
    ++sampleChangeCount;
    // A newer scan of the slot supersedes this one, whether it still waits or already runs.
    const int generation = ++scanGeneration[static_cast<size_t> (slot)];
    auto queued = request;
    queued.matching = settings.matching;
    loadPool.addJob ([this, slot, queued, generation] { runScanJob (slot, queued, generation); });
}

void VokraProcessor::installScannedPool (int slot, const juce::File& folder,
                                         juce::Array<juce::File> files,
                                         juce::Array<double> durations,
                                         std::vector<SampleFacts> facts, tags::Matching scannedFor)
{
    if (! juce::isPositiveAndBelow (slot, kNumSlots))
        return;
    ++scanGeneration[static_cast<size_t> (slot)]; // a scan still on its way would undo this
    setSlotFolder (slot, folder.getFullPathName());
    completeScan (slot, { folder, {}, ScanThen::keepSample, scannedFor }, std::move (files),
                  std::move (durations), std::move (facts));
}

//==============================================================================
void VokraProcessor::runLoadJob (int slot, const juce::File& file, bool requirePitch)
{
    // Worker thread.
    auto& target = chain.slot (slot);
    const bool melodic = isMelodic();
    juce::String problem;
    const auto sample = obtainSample (file, currentSampleRate.load(), melodic, problem);
    if (sample == nullptr && requirePitch)
    {
        // A rolled file: the message thread takes it out of the pool and rolls another.
        juce::MessageManager::callAsync (
            [weak = weakThis, slot, file, problem]
            {
                if (auto* processor = weak.get())
                    processor->rolledFileFailed (slot, file, problem);
            });
        return;
    }
    if (sample == nullptr)
    {
        target.dropSample();
        ++sampleChangeCount;
        return;
    }

    if (melodic && requirePitch && ! sample->hasPitch)
    {
        juce::MessageManager::callAsync (
            [weak = weakThis, slot]
            {
                if (auto* processor = weak.get())
                    processor->retryPitchlessLoad (slot);
            });
        return;
    }

    target.installSample (sample);
    ++sampleChangeCount;
}

void VokraProcessor::runRateRefreshJob (int slot)
{
    // Worker thread. Runs after every load queued before the rate changed, so it sees what they
    // installed. Until it lands the slot plays the old sample at its own speed; if the file is
    // gone by now, that sample stays.
    auto& target = chain.slot (slot);
    const auto installed = target.getSample();
    const double rate = currentSampleRate.load();
    if (installed == nullptr || installed->path.isEmpty() ||
        std::abs (installed->sampleRate - rate) < kSameRateTolerance)
        return;

    juce::String problem;
    if (const auto fresh = obtainSample (juce::File (installed->path), rate, isMelodic(), problem))
    {
        target.installSample (fresh);
        ++sampleChangeCount;
    }
}

SampleBuffer::Ptr VokraProcessor::obtainSample (const juce::File& file, double rate, bool melodic,
                                                juce::String& problem)
{
    // Worker thread. Melodic samples carry their own analysis and are never shared.
    const auto key = SampleCache::keyFor (file.getFullPathName(), rate);
    if (! melodic)
        if (auto cached = sampleCache.find (key))
            return cached;

    auto sample = decodeSample (file, rate, problem);
    if (sample == nullptr)
        return nullptr;

    if (melodic)
        keytoc::analyseSample (*sample);
    else
        sampleCache.insert (key, sample);
    return sample;
}

SampleBuffer::Ptr VokraProcessor::decodeSample (const juce::File& file, double rate,
                                                juce::String& problem)
{
    // Worker thread.
    auto opened = audiofiles::openFile (formatManager, file);
    problem = opened.problem;
    if (! opened.usable())
        return nullptr;

    const auto& reader = opened.reader;
    const double sourceRate = reader->sampleRate;
    const auto maxFrames = static_cast<juce::int64> (audiofiles::kMaxSeconds * sourceRate);
    const auto frames = static_cast<int> (
        std::min ({ reader->lengthInSamples, maxFrames,
                    static_cast<juce::int64> (std::numeric_limits<int>::max()) }));
    const int channels =
        reader->numChannels == 0 ? 1 : static_cast<int> (std::min (reader->numChannels, 2u));

    try
    {
        juce::AudioBuffer<float> decoded (channels, frames);
        decoded.clear();
        // A file cut short reads as a failure: its zero-padded remains are no sample to keep.
        if (! reader->read (&decoded, 0, frames, 0, true, channels > 1))
        {
            problem = "it could not be read to its end";
            return nullptr;
        }
        sanitiseSamples (decoded);

        if (std::abs (sourceRate - rate) >= kSameRateTolerance)
            decoded = resample (decoded, sourceRate, rate);

        return new SampleBuffer (std::move (decoded), rate, file.getFullPathName());
    }
    catch (const std::bad_alloc&)
    {
        // Too large to hold: the slot is emptied like for any unreadable file.
        problem = "too large to hold in memory";
        return nullptr;
    }
}

void VokraProcessor::runScanJob (int slot, const ScanRequest& request, int generation)
{
    // Worker thread.
    const auto superseded = [this, slot, generation] {
        return shuttingDown.load() ||
               scanGeneration[static_cast<size_t> (slot)].load() != generation;
    };

    juce::Array<juce::File> files;
    juce::Array<double> durations;
    std::vector<SampleFacts> facts;
    auto& status = scanStatus[static_cast<size_t> (slot)];
    auto& index = SoundIndex::shared();
    SamplePool::scanFolder (request.folder, formatManager, files, durations, facts,
                            { request.matching, &index, &status.analysed }, &status.scanProgress,
                            &status.scanTotal, superseded);
    index.save();
    if (superseded())
        return; // the newer scan reports for the slot

    juce::MessageManager::callAsync (
        [weak = weakThis, slot, request, generation, files = std::move (files),
         durations = std::move (durations), facts = std::move (facts)]() mutable
        {
            if (auto* processor = weak.get())
                if (processor->scanGeneration[static_cast<size_t> (slot)].load() == generation)
                    processor->completeScan (slot, request, std::move (files),
                                             std::move (durations), std::move (facts));
        });
}

//==============================================================================
void VokraProcessor::refilterPool (int slot, int tag)
{
    source (slot).pool.applyFilter (SlotFilter::forSlot (static_cast<tags::TagChoice> (tag),
                                                         slot == kBandpassSlot, settings.matching));
}

void VokraProcessor::setMatching (tags::Matching matching)
{
    // Message thread. The slots keep what they play; the next roll draws from the new pools.
    settings.matching = matching;
    for (int slot = 0; slot < kNumSlots; ++slot)
    {
        auto& pool = source (slot).pool;
        const auto& file = slotState (slot).file;
        const auto playing = juce::File::isAbsolutePath (file) ? juce::File (file) : juce::File();
        if (pool.folder != juce::File() && ! pool.measuredFor (matching))
        {
            queueScan (slot, { pool.folder, playing, ScanThen::keepOrRoll });
            continue;
        }
        refilterPool (slot, currentTag());
        pool.index = pool.filtered.indexOf (playing);
        if (playing == juce::File())
            rollSample (slot);
    }
    ++sampleChangeCount;
}

void VokraProcessor::completeScan (int slot, const ScanRequest& request,
                                   juce::Array<juce::File> files, juce::Array<double> durations,
                                   std::vector<SampleFacts> facts)
{
    // Message thread.
    auto& pool = source (slot).pool;
    auto& status = scanStatus[static_cast<size_t> (slot)];
    pool.folder = request.folder;
    pool.files = std::move (files);
    pool.durations = std::move (durations);
    pool.facts = std::move (facts);
    pool.scannedFor = request.matching;
    pool.filtered.clear();
    pool.index = -1;
    refilterPool (slot, currentTag());
    status.scanning = false;

    switch (request.then)
    {
    case ScanThen::loadPreferred:
        pool.index = pool.filtered.indexOf (request.preferredFile);
        setSlotFile (slot, request.preferredFile.getFullPathName());
        enqueueLoad (slot, request.preferredFile, false);
        return;

    case ScanThen::restorePreferred:
        // A restored file plays only while its folder's filter still offers it.
        pool.index = request.preferredFile != juce::File()
                         ? pool.filtered.indexOf (request.preferredFile)
                         : -1;
        reloadSlotSample (slot);
        return;

    case ScanThen::pickRandom:
        if (! rollSample (slot))
            emptySlot (slot);
        return;

    case ScanThen::keepOrRoll:
        pool.index = pool.filtered.indexOf (request.preferredFile);
        if (request.preferredFile == juce::File())
            rollSample (slot);
        break;

    case ScanThen::keepSample:
        break;
    }
    ++sampleChangeCount;
}

bool VokraProcessor::rollSample (int slot)
{
    // Message thread. A fresh request: earlier failures to find a pitch no longer count.
    if (! juce::isPositiveAndBelow (slot, kNumSlots))
        return false;
    source (slot).loadFailures = 0;
    return pickAndLoad (slot);
}

bool VokraProcessor::pickAndLoad (int slot)
{
    // Message thread.
    auto& from = source (slot);
    from.pool.index =
        RandomizationEngine::pickOther (from.rng, from.pool.filtered.size(), from.pool.index);
    if (from.pool.index < 0)
        return false;

    const auto file = from.pool.filtered[from.pool.index];
    setSlotFile (slot, file.getFullPathName());
    enqueueLoad (slot, file, true);
    return true;
}

void VokraProcessor::rolledFileFailed (int slot, const juce::File& file,
                                       const juce::String& problem)
{
    // Message thread. The file stays out of the pool until the next scan, so no later roll picks
    // it again; the slot rolls another unless a newer pick already replaced it.
    auto& from = source (slot);
    from.pool.forget (file);
    loadWarnings.add ("slot " + juce::String (slot + 1) + ": skipped " + file.getFullPathName() +
                      " (" + problem + ")");
    if (slotState (slot).file != file.getFullPathName())
        return;
    if (! pickAndLoad (slot))
        emptySlot (slot);
}

juce::StringArray VokraProcessor::takeLoadWarnings()
{
    auto taken = loadWarnings;
    loadWarnings.clear();
    return taken;
}

void VokraProcessor::retryPitchlessLoad (int slot)
{
    // Message thread.
    if (! juce::isPositiveAndBelow (slot, kNumSlots))
        return;

    auto& from = source (slot);
    if (from.loadFailures++ < kMaxPitchRetries && pickAndLoad (slot))
        return;

    from.loadFailures = 0;
    emptySlot (slot);
}

void VokraProcessor::emptySlot (int slot)
{
    // Message thread. The drop itself waits behind any load still queued for the slot.
    setSlotFile (slot, {});
    queueDrop (slot);
}

void VokraProcessor::setSlotFolder (int slot, const juce::String& folder)
{
    const juce::ScopedLock lock (stateLock);
    slotStates[static_cast<size_t> (slot)].folder = folder;
}

void VokraProcessor::setSlotFile (int slot, const juce::String& file)
{
    const juce::ScopedLock lock (stateLock);
    slotStates[static_cast<size_t> (slot)].file = file;
}

void VokraProcessor::setSlotBand (int slot, int band) noexcept
{
    slotStates[static_cast<size_t> (slot)].band.store (bandForSlot (slot, band));
}

juce::String VokraProcessor::customTag() const
{
    const juce::ScopedLock lock (stateLock);
    return customTagText;
}

void VokraProcessor::setCustomTag (const juce::String& text)
{
    const juce::ScopedLock lock (stateLock);
    customTagText = text;
}

} // namespace cv::vokra
