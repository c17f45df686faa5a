#include "processor/PluginProcessor.h"

#include "editor/PluginEditor.h"
#include "engine/Finite.h"
#include "library/SampleTypes.h"
#include "processor/Parameters.h"
#include "processor/SoundHistory.h"

namespace cv::vokra
{
namespace
{
constexpr double kTailSeconds = 4.0;
// Room for the notes the computer keyboard can play within one block.
constexpr size_t kKeyboardMidiBytes = 2048;
// How often the message thread looks for a sample-type change a host made on another thread, and
// whether a change to the sound has settled into a step of the history. One slow timer for both:
// every wake-up costs an idle window as much as the little work it does.
constexpr int kTickMs = 150;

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
        const bool takeFirst =
            b == second.cend() || (a != first.cend() && (*a).samplePosition <= (*b).samplePosition);
        const auto event = takeFirst ? *a++ : *b++;
        if (isNoteOn (event))
            visit (event.samplePosition, event.data[1] & 0x7f, event.data[2] & 0x7f);
    }
}

const juce::Identifier kParameterTreeType { "VOKRA" };

} // namespace

VokraProcessor::VokraProcessor()
    : AudioProcessor (
          BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, kParameterTreeType, createParameterLayout()),
      slotLibrary ({ &chain.slot (0), &chain.slot (1), &chain.slot (2), &chain.slot (3) },
                   *parameters.getRawParameterValue (ids::globalTag))
{
    settings.load();
    slotLibrary.startWith (settings.matching);

    weakThis = this;
    globalTag = parameters.getRawParameterValue (ids::globalTag);
    chain.bindParameters ([this] (const juce::String& id)
                          { return parameters.getRawParameterValue (id); });

    parameters.addParameterListener (ids::globalTag, this);
    startTimer (kTickMs);
    soundHistory = std::make_unique<SoundHistory> (*this, static_cast<SoundSnapshots&> (*this),
                                                   sessionRecord, slotLibrary);
}

VokraProcessor::~VokraProcessor()
{
    soundHistory.reset();
    stopTimer();
    // Callbacks still queued on the message thread must find no processor.
    masterReference.clear();
    parameters.removeParameterListener (ids::globalTag, this);
}

const juce::String VokraProcessor::getName() const
{
    return JucePlugin_Name;
}

int VokraProcessor::currentTag() const
{
    return static_cast<int> (tags::tagFromValue (
        globalTag != nullptr ? globalTag->load() : static_cast<float> (tags::TagChoice::kick)));
}

bool VokraProcessor::isHostPlaying() const noexcept
{
    return hostPlaying.load (std::memory_order_relaxed);
}

void VokraProcessor::setMatching (tags::Matching matching)
{
    settings.matching = matching;
    slotLibrary.setMatching (matching);
}

//==============================================================================
void VokraProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const int maxBlock = std::max (1, maximumExpectedSamplesPerBlock);
    slotLibrary.setSampleRate (sampleRate);
    chain.prepare (sampleRate, maxBlock);
    keyboardMidi.ensureSize (kKeyboardMidiBytes);
    windowAudition.prepare (sampleRate);
    prepared = true;
}

void VokraProcessor::releaseResources()
{
    prepared = false;
    chain.stop();
}

void VokraProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // Audio thread: allocates nothing (buffers only grow for a block longer than any before)
    // and takes no lock of ours; the preview lock is only tried.
    juce::ScopedNoDenormals noDenormals;
    playedBlocks.fetch_add (1, std::memory_order_relaxed);
    const int numSamples = buffer.getNumSamples();
    buffer.clear();
    followTransport();
    // Notes played in the editor come through the keyboard state into a buffer of our own, so
    // the host's events are only ever read.
    keyboardMidi.clear();
    keyboardState.processNextMidiBuffer (keyboardMidi, 0, numSamples, true);

    const bool noteArrives = hasNoteOn (midi) || hasNoteOn (keyboardMidi);
    chain.beginBlock (numSamples, blockSettings(), noteArrives);
    forEachNoteOn (midi, keyboardMidi,
                   [this] (int samplePosition, int noteNumber, int velocity)
                   {
                       chain.noteOn (samplePosition, noteNumber,
                                     static_cast<float> (velocity) / 127.0f);
                       windowAudition.noteStarted();
                   });
    chain.endBlock (buffer);
    windowAudition.captureFrom (buffer, numSamples);
    windowAudition.mixInto (buffer, numSamples);
}

LayerChain::BlockSettings VokraProcessor::blockSettings() const noexcept
{
    // Audio thread.
    LayerChain::BlockSettings block;
    for (int i = 0; i < kNumSlots; ++i)
        block.bands[static_cast<size_t> (i)] = static_cast<Band> (
            juce::jlimit (0, 3, slotLibrary.slotState (i).band.load (std::memory_order_relaxed)));
    block.outputGainTarget = outputGainTarget.load (std::memory_order_relaxed);
    return block;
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

void VokraProcessor::setOutputGainTarget (float gain)
{
    outputGainTarget = gain;
}

//==============================================================================
double VokraProcessor::getTailLengthSeconds() const
{
    return kTailSeconds;
}
bool VokraProcessor::acceptsMidi() const
{
    return true;
}
bool VokraProcessor::producesMidi() const
{
    return false;
}
bool VokraProcessor::isMidiEffect() const
{
    return false;
}

juce::AudioProcessorEditor* VokraProcessor::createEditor()
{
    return new VokraEditor (*this);
}

bool VokraProcessor::hasEditor() const
{
    return true;
}

int VokraProcessor::getNumPrograms()
{
    return 1;
}
int VokraProcessor::getCurrentProgram()
{
    return 0;
}
void VokraProcessor::setCurrentProgram (int) {}
const juce::String VokraProcessor::getProgramName (int)
{
    return "Default";
}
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

    resetParameterToDefault (paramId (kBandpassSlot, ids::bpWidth));

    for (const char* id : { ids::masterDecay, ids::masterSustain, ids::masterPitch,
                            ids::transAttack, ids::transSustain })
        resetParameterToDefault (id);
}

void VokraProcessor::parameterChanged (const juce::String& parameterID, float)
{
    // Any thread, the audio thread included: only hand the facts to the message thread.
    const bool tagChanged = parameterID == ids::globalTag;
    const bool duringRestore = sessionRecord.isRestoringState();
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        // Host automation arrives on the audio thread, where posting a message would allocate
        // and lock: leave a note that the timer picks up. The latest change decides.
        pendingTagReaction.store (duringRestore ? kTagRestored : kTagChanged);
        return;
    }

    juce::MessageManager::callAsync (
        [weak = weakThis, tagChanged, duringRestore]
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
    if (soundHistory != nullptr)
        soundHistory->poll();
}

void VokraProcessor::reactToTagChange (bool tagChanged, bool duringRestore)
{
    // Message thread.
    slotLibrary.refilterAll();
    if (! tagChanged || duringRestore)
        return;

    const auto& profile = profileFor (currentTag());
    if (profile.xoverLow > 0.0f)
        for (const auto& [id, hz] :
             { std::pair<const char*, float> { ids::xoverLow, profile.xoverLow },
               std::pair<const char*, float> { ids::xoverHigh, profile.xoverHigh } })
            if (auto* parameter = parameters.getParameter (id))
                parameter->setValueNotifyingHost (parameter->convertTo0to1 (hz));

    randomizer.reloadSamples();
}

} // namespace cv::vokra

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new cv::vokra::VokraProcessor();
}
