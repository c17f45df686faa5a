#include "processor/PluginProcessor.h"

#include "editor/PluginEditor.h"
#include "engine/Finite.h"
#include "library/TagSynonyms.h"
#include "processor/Parameters.h"

namespace cv::vokra
{
namespace
{
constexpr double kTailSeconds = 4.0;
constexpr double kCaptureSeconds = 3.0;
constexpr float kCaptureSilence = 0.0001f;
constexpr float kOutputGainSmoothing = 0.005f;
constexpr int kDefaultRootNote = 60;
constexpr float kDefaultXoverLow = 500.0f;
constexpr float kDefaultXoverHigh = 4000.0f;
constexpr int kDefaultSlope = 1;
constexpr float kDefaultMasterDecayMs = 500.0f;
// The limiter's slowest release (200 ms) takes under three seconds to fall from full scale
// below the smallest normal float, where flushing denormals makes it exactly zero.
constexpr double kLimiterSettleSeconds = 4.0;
// Room for the notes the computer keyboard can play within one block.
constexpr size_t kKeyboardMidiBytes = 2048;
// How often the message thread looks for a sample-type change a host made on another thread.
constexpr int kTagPollMs = 50;

// Read from the raw bytes: building a juce::MidiMessage from a long SysEx would allocate.
bool isNoteOn (const juce::MidiMessageMetadata& event) noexcept
{
    return event.numBytes >= 3 && (event.data[0] & 0xf0) == 0x90 && event.data[2] != 0;
}

bool hasNoteOn (const juce::MidiBuffer& midi) noexcept
{
    for (const auto event : midi)
        if (isNoteOn (event))
            return true;
    return false;
}

// Visits the note-ons of two time-ordered buffers in time order; at equal times the first
// buffer's come first. Allocates nothing.
template <typename Visit>
void forEachNoteOn (const juce::MidiBuffer& first, const juce::MidiBuffer& second, Visit&& visit)
{
    auto a = first.cbegin(), b = second.cbegin();
    while (a != first.cend() || b != second.cend())
    {
        const bool takeFirst = b == second.cend() || (a != first.cend() && (*a).samplePosition <= (*b).samplePosition);
        const auto event = takeFirst ? *a++ : *b++;
        if (isNoteOn (event))
            visit (event.samplePosition, event.data[1] & 0x7f, event.data[2] & 0x7f);
    }
}

bool isSilent (const juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept
{
    if (buffer.hasBeenCleared())
        return true;
    for (int channel = 0; channel < numChannels; ++channel)
        if (buffer.findMinMax (channel, 0, numSamples) != juce::Range<float>())
            return false;
    return true;
}
const juce::Identifier kParameterTreeType { "VOKRA" };

// A host may send NaN or infinity for any parameter; such a value reads as the fallback.
float readOr (const std::atomic<float>* parameter, float fallback) noexcept
{
    return parameter != nullptr ? finiteOr (parameter->load (std::memory_order_relaxed), fallback) : fallback;
}
} // namespace

SlotState::SlotState (juce::String folderPath, juce::String filePath, int bandIndex)
    : folder (std::move (folderPath)), file (std::move (filePath)), band (bandIndex)
{
}

SlotState::SlotState (const SlotState& other) : folder (other.folder), file (other.file), band (other.band.load())
{
}

SlotState& SlotState::operator= (const SlotState& other)
{
    folder = other.folder;
    file = other.file;
    band.store (other.band.load());
    return *this;
}

VokraProcessor::VokraProcessor()
    : AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, kParameterTreeType, createParameterLayout())
{
    for (size_t slot = 0; slot < slotStates.size(); ++slot)
        slotStates[slot].band = static_cast<int> (slot);

    settings.load();
    bus = std::make_unique<MultibandBus>();
    bus->prepare (44100.0, 512);
    formatManager.registerBasicFormats();

    rootNote = parameters.getRawParameterValue ("root_note");
    xoverLow = parameters.getRawParameterValue ("xover_low");
    xoverHigh = parameters.getRawParameterValue ("xover_high");
    xoverSlope = parameters.getRawParameterValue ("xover_slope");
    masterDecay = parameters.getRawParameterValue ("master_decay");
    transAttack = parameters.getRawParameterValue ("trans_attack");
    transSustain = parameters.getRawParameterValue ("trans_sustain");
    globalTag = parameters.getRawParameterValue ("global_tag");

    parameters.addParameterListener ("global_tag", this);
    startTimer (kTagPollMs);
}

VokraProcessor::~VokraProcessor()
{
    stopTimer();
    // A scan of a whole drive must not hold up the host: the running job stops at its next file.
    shuttingDown = true;
    // Callbacks still queued on the message thread must find no processor.
    masterReference.clear();
    parameters.removeParameterListener ("global_tag", this);
    // The running job uses the cache, the slots and the parameters: let it end before any goes.
    loadPool.removeAllJobs (true, -1);
}

const juce::String VokraProcessor::getName() const
{
    return JucePlugin_Name;
}

int VokraProcessor::currentTag() const
{
    return juce::jlimit (0, tags::kNumTagChoices - 1, static_cast<int> (readOr (globalTag, 1.0f)));
}

bool VokraProcessor::isHostPlaying() const noexcept
{
    return hostPlaying.load (std::memory_order_relaxed);
}

bool VokraProcessor::isMelodic() const
{
    return tags::isMelodicTag (static_cast<tags::TagChoice> (currentTag()));
}

//==============================================================================
void VokraProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const int maxBlock = std::max (1, maximumExpectedSamplesPerBlock);
    const bool rateChanged = sampleRate != currentSampleRate.load();
    if (rateChanged)
        sampleCache.clear(); // its samples were resampled to the old rate

    currentSampleRate = sampleRate;
    // Samples loaded before (a session restored before the host activated us) are at the old rate.
    if (rateChanged)
        queueRateRefresh();
    preparedBlockSize = maxBlock;
    masterPitch = parameters.getRawParameterValue ("master_pitch");

    const auto lookup = [this] (const juce::String& id) { return parameters.getRawParameterValue (id); };
    for (int i = 0; i < kNumSlots; ++i)
    {
        auto& slot = slots[static_cast<size_t> (i)];
        slot.prepare (sampleRate, maxBlock, i);
        slot.bindParameters (lookup, i);
        soloParams[static_cast<size_t> (i)] = parameters.getRawParameterValue (paramId (i, "solo"));
        muteParams[static_cast<size_t> (i)] = parameters.getRawParameterValue (paramId (i, "mute"));
    }

    bus->prepare (sampleRate, maxBlock);
    bus->reset();
    for (auto& buffer : slotBuffers)
        buffer.setSize (2, maxBlock, false, false, true);
    masterFx.prepare (sampleRate);
    limiter.prepare (sampleRate, maxBlock, 2);
    limiter.reset();

    limiterSettleSamples = static_cast<juce::int64> (kLimiterSettleSeconds * sampleRate);
    limiterSilentSamples = 0;

    keyboardMidi.ensureSize (kKeyboardMidiBytes);
    captureBuffer.setSize (2, static_cast<int> (kCaptureSeconds * sampleRate));
    captureBuffer.clear();
    capturing = false;
    captureWritePosition = 0;
    playheadLength = 0;
}

void VokraProcessor::releaseResources()
{
    for (auto& slot : slots)
        slot.stop();
}

std::array<bool, 4> VokraProcessor::audibleSlots() const
{
    std::array<float, 4> solo {}, mute {};
    for (size_t i = 0; i < solo.size(); ++i)
    {
        solo[i] = readOr (soloParams[i], 0.0f);
        mute[i] = readOr (muteParams[i], 0.0f);
    }
    return cv::vokra::audibleSlots (solo, mute);
}

void VokraProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // Audio thread: allocates nothing (buffers only grow for a block longer than any before)
    // and takes no lock of ours; the preview lock is only tried.
    juce::ScopedNoDenormals noDenormals;
    const int numSamples = buffer.getNumSamples();
    buffer.clear();
    followTransport();
    // Notes played in the editor come through the keyboard state into a buffer of our own, so
    // the host's events are only ever read.
    keyboardMidi.clear();
    keyboardState.processNextMidiBuffer (keyboardMidi, 0, numSamples, true);

    const MasterFx::Params masterParams { readOr (masterDecay, kDefaultMasterDecayMs), readOr (transAttack, 0.0f),
                                          readOr (transSustain, 0.0f) };
    const bool noteArrives = hasNoteOn (midi) || hasNoteOn (keyboardMidi);
    lastBlockSkipped = idleSkipping && ! noteArrives && chainIsSilent (masterParams);
    if (lastBlockSkipped)
    {
        // Nothing sounds and every state has settled at zero: the chain would only turn silence
        // into silence. Only what still moves on its own moves on.
        advanceOutputGain (numSamples);
        limiterSilentSamples += numSamples;
        capture (buffer, numSamples);
        playPreview (buffer, numSamples);
        return;
    }

    const int root = static_cast<int> (readOr (rootNote, static_cast<float> (kDefaultRootNote)));
    const double pitch = readOr (masterPitch, 0.0f);
    for (auto& slotBuffer : slotBuffers)
    {
        if (slotBuffer.getNumSamples() < numSamples)
            slotBuffer.setSize (2, numSamples, false, false, true);
        slotBuffer.clear();
    }

    const auto audible = audibleSlots();
    const bool melodic = isMelodic();

    int last = 0;
    forEachNoteOn (midi, keyboardMidi,
                   [&] (int samplePosition, int noteNumber, int velocity)
                   {
                       const int position = juce::jlimit (0, numSamples, samplePosition);
                       renderSlots (last, position, pitch, audible, melodic);
                       for (auto& slot : slots)
                           slot.trigger (noteNumber, root, static_cast<float> (velocity) / 127.0f);
                       masterFx.trigger();
                       captureWritePosition = 0;
                       capturing = true;
                       last = position;
                   });
    renderSlots (last, numSamples, pitch, audible, melodic);

    mixSlots (buffer, numSamples);
    masterFx.process (buffer, numSamples, masterParams);
    applyOutputGain (buffer, numSamples);
    softClip (buffer, numSamples);

    const int limited = std::min (2, buffer.getNumChannels());
    limiterSilentSamples = isSilent (buffer, limited, numSamples) ? limiterSilentSamples + numSamples : 0;
    limiter.process (buffer.getArrayOfWritePointers(), limited, numSamples);
    capture (buffer, numSamples);
    playPreview (buffer, numSamples);
}

void VokraProcessor::followTransport() noexcept
{
    // Audio thread.
    bool playing = false;
    if (auto* head = getPlayHead())
        if (const auto position = head->getPosition())
            playing = position->getIsPlaying();
    hostPlaying.store (playing, std::memory_order_relaxed);
}

void VokraProcessor::renderSlots (int start, int end, double pitch, const std::array<bool, 4>& audible, bool melodic)
{
    // Audio thread. Slots render at most one prepared block at a time.
    const int maxChunk = preparedBlockSize;
    for (int position = start; position < end;)
    {
        const int length = std::min (end - position, maxChunk);
        for (size_t i = 0; i < slots.size(); ++i)
            slots[i].process (slotBuffers[i], position, length, pitch, audible[i], melodic);
        position += length;
    }
}

void VokraProcessor::mixSlots (juce::AudioBuffer<float>& buffer, int numSamples)
{
    // Audio thread.
    const float low = readOr (xoverLow, kDefaultXoverLow);
    const float high = readOr (xoverHigh, kDefaultXoverHigh);
    const auto slope = static_cast<XoverSlope> (static_cast<int> (readOr (xoverSlope, static_cast<float> (kDefaultSlope))));
    const int channels = std::min (2, buffer.getNumChannels());

    for (size_t i = 0; i < slots.size(); ++i)
    {
        auto& slotBuffer = slotBuffers[i];
        const auto band = static_cast<Band> (juce::jlimit (0, 3, slotStates[i].band.load (std::memory_order_relaxed)));
        bus->processSlot (static_cast<int> (i), band, slotBuffer, numSamples, low, high, slope);
        if (channels == 0 || numSamples == 0 || slotBuffer.hasBeenCleared())
            continue;
        for (int channel = 0; channel < channels; ++channel)
            buffer.addFrom (channel, 0, slotBuffer, channel, 0, numSamples); // copies into a clear buffer
    }
}

bool VokraProcessor::chainIsSilent (const MasterFx::Params& masterParams) const noexcept
{
    // Audio thread.
    if (limiterSilentSamples < limiterSettleSamples || ! masterFx.isIdle (masterParams))
        return false;

    const auto slope = static_cast<XoverSlope> (static_cast<int> (readOr (xoverSlope, static_cast<float> (kDefaultSlope))));
    for (size_t i = 0; i < slots.size(); ++i)
    {
        const auto band = static_cast<Band> (juce::jlimit (0, 3, slotStates[i].band.load (std::memory_order_relaxed)));
        if (slots[i].isActive() || ! bus->isSilent (static_cast<int> (i), band, slope))
            return false;
    }
    return true;
}

void VokraProcessor::advanceOutputGain (int numSamples) noexcept
{
    // Audio thread: the same steps as applyOutputGain, for a block of silence.
    const float target = outputGainTarget.load (std::memory_order_relaxed);
    if (outputGain == target)
        return; // a settled gain stays exactly where it is
    for (int i = 0; i < numSamples; ++i)
        outputGain += (target - outputGain) * kOutputGainSmoothing;
}

void VokraProcessor::applyOutputGain (juce::AudioBuffer<float>& buffer, int numSamples)
{
    // Audio thread.
    const float target = outputGainTarget.load (std::memory_order_relaxed);
    const int channels = std::min (2, buffer.getNumChannels());
    for (int i = 0; i < numSamples; ++i)
    {
        outputGain += (target - outputGain) * kOutputGainSmoothing;
        for (int channel = 0; channel < channels; ++channel)
            buffer.getWritePointer (channel)[i] *= outputGain;
    }
}

void VokraProcessor::capture (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    // Audio thread.
    if (! capturing.load (std::memory_order_relaxed))
        return;

    const int capacity = captureBuffer.getNumSamples();
    const int count = std::min (capacity - captureWritePosition, numSamples);
    const int channels = std::min (2, buffer.getNumChannels());
    for (int channel = 0; channel < channels; ++channel)
    {
        if (buffer.hasBeenCleared())
            captureBuffer.clear (channel, captureWritePosition, count);
        else
            captureBuffer.copyFrom (channel, captureWritePosition, buffer, channel, 0, count);
    }
    captureWritePosition += count;
    playheadPosition = captureWritePosition;

    if (captureWritePosition < capacity)
        return;

    int lastAudible = 0;
    for (int channel = 0; channel < channels; ++channel)
    {
        const float* samples = captureBuffer.getReadPointer (channel);
        for (int i = capacity; --i >= 0;)
            if (std::abs (samples[i]) > kCaptureSilence)
            {
                lastAudible = std::max (lastAudible, i);
                break;
            }
    }
    playheadLength = lastAudible + 1;
    capturing = false;
}

void VokraProcessor::playPreview (juce::AudioBuffer<float>& buffer, int numSamples)
{
    // Audio thread: the editor may be copying a new render in; then this block plays none.
    if (! previewPlaying.load())
        return;

    const juce::ScopedTryLock tryLock (previewLock);
    if (! tryLock.isLocked())
        return;

    const int length = previewBuffer.getNumSamples();
    const int position = previewPosition.load();
    if (length <= 0 || position >= length)
    {
        previewPlaying = false;
        return;
    }

    const int count = std::min (length - position, numSamples);
    const int outputs = buffer.getNumChannels();
    if (! previewBuffer.hasBeenCleared())
    {
        const int channels = std::min (previewBuffer.getNumChannels(), outputs);
        for (int channel = 0; channel < channels; ++channel)
            buffer.addFrom (channel, 0, previewBuffer, channel, position, count);
        if (previewBuffer.getNumChannels() == 1 && outputs >= 2)
            buffer.addFrom (1, 0, previewBuffer, 0, position, count);
    }

    const int next = position + count;
    previewPosition = next;
    playheadPosition = next;
    playheadLength = length;
    if (next >= length)
        previewPlaying = false;
}

void VokraProcessor::setOutputGainTarget (float gain)
{
    outputGainTarget = gain;
}

void VokraProcessor::setPreviewBuffer (const juce::AudioBuffer<float>& rendered)
{
    const juce::ScopedLock lock (previewLock);
    previewBuffer.makeCopyOf (rendered);
}

void VokraProcessor::startPreview()
{
    previewPosition = 0;
    previewPlaying = true;
}

//==============================================================================
double VokraProcessor::getTailLengthSeconds() const { return kTailSeconds; }
bool VokraProcessor::acceptsMidi() const { return true; }
bool VokraProcessor::producesMidi() const { return false; }
bool VokraProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* VokraProcessor::createEditor()
{
    return new VokraEditor (*this);
}

bool VokraProcessor::hasEditor() const { return true; }

int VokraProcessor::getNumPrograms() { return 1; }
int VokraProcessor::getCurrentProgram() { return 0; }
void VokraProcessor::setCurrentProgram (int) {}
const juce::String VokraProcessor::getProgramName (int) { return "Default"; }
void VokraProcessor::changeProgramName (int, const juce::String&) {}

bool VokraProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    const auto output = layout.getMainOutputChannelSet();
    return output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo();
}

void VokraProcessor::resetParameterToDefault (const juce::String& id)
{
    if (auto* parameter = parameters.getParameter (id))
        parameter->setValueNotifyingHost (parameter->getDefaultValue());
}

void VokraProcessor::resetToDefaults()
{
    for (int slot = 0; slot < kNumSlots; ++slot)
        for (const char* leaf : kSlotKnobLeaves)
            resetParameterToDefault (paramId (slot, leaf));

    resetParameterToDefault (paramId (kBandpassSlot, "bp_width"));

    for (const char* id : { "master_decay", "master_sustain", "master_pitch", "trans_attack", "trans_sustain" })
        resetParameterToDefault (id);
}

void VokraProcessor::parameterChanged (const juce::String& parameterID, float)
{
    // Any thread, the audio thread included: only hand the facts to the message thread.
    const bool tagChanged = parameterID == "global_tag";
    const bool duringRestore = restoringState.load();
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        // Host automation arrives on the audio thread, where posting a message would allocate
        // and lock: leave a note that the timer picks up. The latest change decides.
        pendingTagReaction.store (duringRestore ? kTagRestored : kTagChanged);
        return;
    }

    juce::MessageManager::callAsync ([weak = juce::WeakReference<VokraProcessor> (this), tagChanged, duringRestore]
                                     {
                                         if (auto* processor = weak.get())
                                             processor->reactToTagChange (tagChanged, duringRestore);
                                     });
}

void VokraProcessor::timerCallback()
{
    // Message thread.
    if (const int pending = pendingTagReaction.exchange (kNoTagChange); pending != kNoTagChange)
        reactToTagChange (true, pending == kTagRestored);
}

void VokraProcessor::reactToTagChange (bool tagChanged, bool duringRestore)
{
    // Message thread.
    const int tag = currentTag();
    for (int slot = 0; slot < kNumSlots; ++slot)
    {
        refilterPool (slot, tag);
        auto& pool = slots[static_cast<size_t> (slot)].samplePool;
        const auto& file = slotStates[static_cast<size_t> (slot)].file;
        pool.index = juce::File::isAbsolutePath (file) ? pool.filtered.indexOf (juce::File (file)) : -1;
    }

    if (! tagChanged || duringRestore)
        return;

    const auto& profile = profileFor (tag);
    if (profile.xoverLow > 0.0f)
        for (const auto& [id, hz] : { std::pair<const char*, float> { "xover_low", profile.xoverLow },
                                      std::pair<const char*, float> { "xover_high", profile.xoverHigh } })
            if (auto* parameter = parameters.getParameter (id))
                parameter->setValueNotifyingHost (parameter->convertTo0to1 (hz));

    randomizer.reloadSamples();
}

} // namespace cv::vokra

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new cv::vokra::VokraProcessor();
}
