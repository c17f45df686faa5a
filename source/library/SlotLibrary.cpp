#include "library/SlotLibrary.h"

#include "engine/KeyToC.h"
#include "library/AudioFiles.h"
#include "library/SampleTypes.h"
#include "library/SoundIndex.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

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

juce::File absoluteFile (const juce::String& path)
{
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

} // namespace

SlotState::SlotState (juce::String folderPath, juce::String filePath, int bandIndex)
    : folder (std::move (folderPath)), file (std::move (filePath)), band (bandIndex)
{
}

SlotState::SlotState (const SlotState& other)
    : folder (other.folder), file (other.file), band (other.band.load())
{
}

SlotState& SlotState::operator= (const SlotState& other)
{
    folder = other.folder;
    file = other.file;
    band.store (other.band.load());
    return *this;
}

SlotLibrary::SlotLibrary (LiveSlots liveSlots, const std::atomic<float>& sampleType)
    : live (liveSlots), sampleTypeValue (sampleType)
{
    for (int slot = 0; slot < kNumSlots; ++slot)
        states[static_cast<size_t> (slot)].band = slot;
    formatManager.registerBasicFormats();
    weakThis = this;
}

SlotLibrary::~SlotLibrary()
{
    // A scan of a whole drive must not hold up the host: the running job stops at its next file.
    shuttingDown = true;
    // Completions still queued on the message thread must find no library.
    masterReference.clear();
    worker.removeAllJobs (true, -1);
}

tags::TagChoice SlotLibrary::sampleType() const noexcept
{
    return tags::tagFromValue (sampleTypeValue.load());
}

bool SlotLibrary::isMelodic() const
{
    return tags::isMelodicTag (sampleType());
}

//==============================================================================
SlotStates SlotLibrary::records() const
{
    const juce::ScopedLock lock (recordLock);
    return states;
}

void SlotLibrary::setSlotFolder (int slot, const juce::String& folder)
{
    const juce::ScopedLock lock (recordLock);
    states[static_cast<size_t> (slot)].folder = folder;
}

void SlotLibrary::setSlotFile (int slot, const juce::String& file)
{
    const juce::ScopedLock lock (recordLock);
    states[static_cast<size_t> (slot)].file = file;
}

void SlotLibrary::setSlotBand (int slot, int band) noexcept
{
    states[static_cast<size_t> (slot)].band.store (bandForSlot (slot, band));
}

//==============================================================================
void SlotLibrary::enqueueLoad (int slot, const juce::File& file, bool requirePitch)
{
    if (! juce::isPositiveAndBelow (slot, kNumSlots))
        return;
    // The rate is read when the job runs: a rate change in between changes what it must be.
    worker.addJob ([this, slot, file, requirePitch] { runLoadJob (slot, file, requirePitch); });
}

void SlotLibrary::pinFile (int slot, const juce::File& file)
{
    if (! juce::isPositiveAndBelow (slot, kNumSlots))
        return;
    auto& pool = source (slot).pool;
    pool.index = pool.filtered.indexOf (file);
    setSlotFile (slot, file.getFullPathName());
    enqueueLoad (slot, file, false);
}

void SlotLibrary::setSampleRate (double rate)
{
    if (rate == currentSampleRate.load())
        return;
    sampleCache.clear(); // its samples were resampled to the old rate
    currentSampleRate = rate;
    // Samples loaded before (a session restored before the host activated us) are at the old rate.
    queueRateRefresh();
}

void SlotLibrary::queueRateRefresh()
{
    for (int slot = 0; slot < kNumSlots; ++slot)
        worker.addJob ([this, slot] { runRateRefreshJob (slot); });
}

void SlotLibrary::queueDrop (int slot)
{
    if (! juce::isPositiveAndBelow (slot, kNumSlots))
        return;
    worker.addJob (
        [this, slot]
        {
            live[static_cast<size_t> (slot)]->dropSample();
            ++sampleChangeCount;
        });
}

void SlotLibrary::reloadSlotSample (int slot)
{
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
        emptySlot (slot);
    }
}

void SlotLibrary::beginScan (int slot, const juce::File& folder, const juce::File& preferredFile,
                             bool pickRandom)
{
    const auto then = preferredFile != juce::File()
                          ? ScanThen::loadPreferred
                          : (pickRandom ? ScanThen::pickRandom : ScanThen::keepSample);
    queueScan (slot, { folder, preferredFile, then });
}

bool SlotLibrary::hasBackgroundWork() const
{
    return worker.getNumJobs() > 0 ||
           std::any_of (scanStatus.begin(), scanStatus.end(),
                        [] (const ScanStatus& status) { return status.scanning.load(); });
}

int SlotLibrary::startScanOf (int slot)
{
    auto& status = scanStatus[static_cast<size_t> (slot)];
    status.scanProgress = 0;
    status.scanTotal = 0;
    status.analysed = 0;
    status.scanning = true;
    // A newer scan of the slot supersedes this one, whether it still waits or already runs.
    return ++scanGeneration[static_cast<size_t> (slot)];
}

void SlotLibrary::queueScan (int slot, const ScanRequest& request)
{
    if (! juce::isPositiveAndBelow (slot, kNumSlots))
        return;
    ++sampleChangeCount;
    const int generation = startScanOf (slot);
    auto queued = request;
    queued.matching = currentMatching;
    worker.addJob ([this, slot, queued, generation] { runScanJob (slot, queued, generation); });
}

void SlotLibrary::scanFolders (const std::array<juce::File, kNumSlots>& folders)
{
    std::map<juce::String, juce::Array<int>> slotsOf;
    for (int slot = 0; slot < kNumSlots; ++slot)
    {
        setSlotFolder (slot, folders[static_cast<size_t> (slot)].getFullPathName());
        slotsOf[folders[static_cast<size_t> (slot)].getFullPathName()].add (slot);
    }

    for (const auto& [path, slots] : slotsOf)
    {
        juce::Array<int> generations;
        for (const int slot : slots)
            generations.add (startScanOf (slot));
        ++sampleChangeCount;
        const ScanRequest request {
            folders[static_cast<size_t> (slots[0])], {}, ScanThen::keepSample, currentMatching
        };
        worker.addJob ([this, slots = slots, request, generations]
                       { runSharedScanJob (slots, request, generations); });
    }
}

void SlotLibrary::installScannedPool (int slot, const juce::File& folder,
                                      juce::Array<juce::File> files, juce::Array<double> durations,
                                      std::vector<SampleFacts> facts, tags::Matching scannedFor)
{
    if (! juce::isPositiveAndBelow (slot, kNumSlots))
        return;
    ++scanGeneration[static_cast<size_t> (slot)]; // a scan still on its way would undo this
    setSlotFolder (slot, folder.getFullPathName());
    completeScan (slot, { folder, {}, ScanThen::keepSample, scannedFor },
                  { std::move (files), std::move (durations), std::move (facts), {} });
}

//==============================================================================
void SlotLibrary::runLoadJob (int slot, const juce::File& file, bool requirePitch)
{
    // Worker thread.
    auto& target = *live[static_cast<size_t> (slot)];
    const bool melodic = isMelodic();
    juce::String problem;
    const auto sample = obtainSample (file, currentSampleRate.load(), melodic, problem);
    if (sample == nullptr && requirePitch)
    {
        // A rolled file: the message thread takes it out of the pool and rolls another.
        juce::MessageManager::callAsync (
            [weak = weakThis, slot, file, problem]
            {
                if (auto* library = weak.get())
                    library->rolledFileFailed (slot, file, problem);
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
                if (auto* library = weak.get())
                    library->retryPitchlessLoad (slot);
            });
        return;
    }

    target.installSample (sample);
    ++sampleChangeCount;
}

void SlotLibrary::runRateRefreshJob (int slot)
{
    // Worker thread. Runs after every load queued before the rate changed, so it sees what they
    // installed. Until it lands the slot plays the old sample at its own speed; if the file is
    // gone by now, that sample stays.
    auto& target = *live[static_cast<size_t> (slot)];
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

SampleBuffer::Ptr SlotLibrary::obtainSample (const juce::File& file, double rate, bool melodic,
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
SampleBuffer::Ptr SlotLibrary::decodeSample (const juce::File& file, double rate,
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

SlotLibrary::ScanResult SlotLibrary::scan (const ScanRequest& request, ScanStatus& status,
                                           const std::function<bool()>& superseded)
{
    // Worker thread. The words level measures lengths alone and needs no index.
    ScanResult result;
    auto* index = request.matching == tags::Matching::words ? nullptr : &SoundIndex::shared();
    SamplePool::scanFolder (request.folder, formatManager, result.files, result.durations,
                            result.facts, { request.matching, index, &status.analysed },
                            &status.scanProgress, &status.scanTotal, superseded, &result.unusable);
    if (index != nullptr)
        index->save();
    return result;
}

void SlotLibrary::runScanJob (int slot, const ScanRequest& request, int generation)
{
    // Worker thread.
    const auto superseded = [this, slot, generation] {
        return shuttingDown.load() ||
               scanGeneration[static_cast<size_t> (slot)].load() != generation;
    };
    auto result = scan (request, scanStatus[static_cast<size_t> (slot)], superseded);
    if (superseded())
        return; // the newer scan reports for the slot

    juce::MessageManager::callAsync (
        [weak = weakThis, slot, request, generation, result = std::move (result)]() mutable
        {
            if (auto* library = weak.get())
                if (library->scanGeneration[static_cast<size_t> (slot)].load() == generation)
                    library->completeScan (slot, request, std::move (result));
        });
}

void SlotLibrary::runSharedScanJob (juce::Array<int> slots, const ScanRequest& request,
                                    juce::Array<int> generations)
{
    // Worker thread. The first slot's counters show the progress; the others follow at the end.
    const auto stillWanted = [this, slots, generations] (int i)
    { return scanGeneration[static_cast<size_t> (slots[i])].load() == generations[i]; };
    const auto superseded = [this, slots, stillWanted]
    {
        if (shuttingDown.load())
            return true;
        for (int i = 0; i < slots.size(); ++i)
            if (stillWanted (i))
                return false;
        return true;
    };
    auto result = scan (request, scanStatus[static_cast<size_t> (slots[0])], superseded);
    if (superseded())
        return;

    juce::MessageManager::callAsync (
        [weak = weakThis, slots, request, stillWanted, result = std::move (result)]
        {
            if (auto* library = weak.get())
                for (int i = 0; i < slots.size(); ++i)
                    if (stillWanted (i))
                        library->completeScan (slots[i], request, result);
        });
}

//==============================================================================
void SlotLibrary::refilterPool (int slot)
{
    source (slot).pool.applyFilter (
        SlotFilter::forSlot (sampleType(), slot == kBandpassSlot, currentMatching));
}

void SlotLibrary::refilterAll()
{
    for (int slot = 0; slot < kNumSlots; ++slot)
    {
        refilterPool (slot);
        auto& pool = source (slot).pool;
        const auto file = absoluteFile (slotState (slot).file);
        pool.index = file != juce::File() ? pool.filtered.indexOf (file) : -1;
    }
}

void SlotLibrary::setMatching (tags::Matching matching)
{
    // The slots keep what they play; the next roll draws from the new pools.
    currentMatching = matching;
    for (int slot = 0; slot < kNumSlots; ++slot)
    {
        auto& pool = source (slot).pool;
        const auto playing = absoluteFile (slotState (slot).file);
        if (pool.folder != juce::File() && ! pool.measuredFor (matching))
        {
            queueScan (slot, { pool.folder, playing, ScanThen::keepOrRoll });
            continue;
        }
        refilterPool (slot);
        pool.index = pool.filtered.indexOf (playing);
        if (playing == juce::File())
            rollSample (slot);
    }
    ++sampleChangeCount;
}

void SlotLibrary::completeScan (int slot, const ScanRequest& request, ScanResult result)
{
    // Message thread.
    auto& pool = source (slot).pool;
    auto& status = scanStatus[static_cast<size_t> (slot)];
    pool.folder = request.folder;
    pool.files = std::move (result.files);
    pool.durations = std::move (result.durations);
    pool.facts = std::move (result.facts);
    pool.scannedFor = request.matching;
    pool.filtered.clear();
    pool.index = -1;
    unusable[static_cast<size_t> (slot)] = std::move (result.unusable);
    refilterPool (slot);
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

bool SlotLibrary::rollSample (int slot)
{
    // A fresh request: earlier failures to find a pitch no longer count.
    if (! juce::isPositiveAndBelow (slot, kNumSlots))
        return false;
    source (slot).loadFailures = 0;
    return pickAndLoad (slot);
}

bool SlotLibrary::pickAndLoad (int slot)
{
    auto& from = source (slot);
    from.pool.index = pickOther (from.rng, from.pool.filtered.size(), from.pool.index);
    if (from.pool.index < 0)
        return false;

    const auto file = from.pool.filtered[from.pool.index];
    setSlotFile (slot, file.getFullPathName());
    enqueueLoad (slot, file, true);
    return true;
}

void SlotLibrary::rolledFileFailed (int slot, const juce::File& file, const juce::String& problem)
{
    // The file stays out of the pool until the next scan, so no later roll picks it again; the
    // slot rolls another unless a newer pick already replaced it.
    auto& from = source (slot);
    from.pool.forget (file);
    loadWarnings.add ("slot " + juce::String (slot + 1) + ": skipped " + file.getFullPathName() +
                      " (" + problem + ")");
    if (slotState (slot).file != file.getFullPathName())
        return;
    if (! pickAndLoad (slot))
        emptySlot (slot);
}

juce::StringArray SlotLibrary::takeLoadWarnings()
{
    auto taken = loadWarnings;
    loadWarnings.clear();
    return taken;
}

void SlotLibrary::retryPitchlessLoad (int slot)
{
    auto& from = source (slot);
    if (from.loadFailures++ < kMaxPitchRetries && pickAndLoad (slot))
        return;

    from.loadFailures = 0;
    emptySlot (slot);
}

void SlotLibrary::emptySlot (int slot)
{
    // The drop itself waits behind any load still queued for the slot.
    if (! juce::isPositiveAndBelow (slot, kNumSlots))
        return;
    setSlotFile (slot, {});
    queueDrop (slot);
}

//==============================================================================
void SlotLibrary::restoreRecords (const SlotStates& restored)
{
    {
        const juce::ScopedLock lock (recordLock);
        states = restored;
    }
    // The folders are scanned on the worker, never here: a whole sample drive takes minutes.
    for (int slot = 0; slot < kNumSlots; ++slot)
    {
        const auto& record = slotState (slot);
        auto& pool = source (slot).pool;
        pool.folder = absoluteFile (record.folder);
        pool.files.clear();
        pool.durations.clear();
        pool.filtered.clear();
        pool.index = -1;
        queueScan (slot, { pool.folder, absoluteFile (record.file), ScanThen::restorePreferred });
    }
}

void SlotLibrary::followRecords (const SlotStates& restored)
{
    const auto before = states;
    {
        const juce::ScopedLock lock (recordLock);
        states = restored;
    }
    for (int slot = 0; slot < kNumSlots; ++slot)
        reloadChangedSlot (slot, before[static_cast<size_t> (slot)]);
}

// A file loads wherever it lies, as the drop that chose it did; a folder the pool does not hold
// yet is scanned first.
void SlotLibrary::reloadChangedSlot (int slot, const SlotState& before)
{
    const auto& record = slotState (slot);
    if (record.folder == before.folder && record.file == before.file)
        return;

    const auto folder = absoluteFile (record.folder);
    const auto file = absoluteFile (record.file);
    auto& pool = source (slot).pool;
    const bool rescan = record.folder != before.folder || pool.folder != folder ||
                        scanProgress (slot).scanning.load();
    if (rescan)
        queueScan (slot, { folder, file,
                           file != juce::File() ? ScanThen::loadPreferred : ScanThen::keepSample });
    else
        pool.index = pool.filtered.indexOf (file);

    if (file == juce::File())
        queueDrop (slot);
    else if (! rescan)
        enqueueLoad (slot, file, false);
}

} // namespace cv::vokra
