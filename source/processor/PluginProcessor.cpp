#include "processor/PluginProcessor.h"

#include "editor/PluginEditor.h"
#include "processor/Parameters.h"

namespace cv::vokra
{
namespace
{
constexpr double kTailSeconds = 4.0;
const juce::Identifier kStateRoot { "VokraState" };
const juce::Identifier kParameterTreeType { "VOKRA" };

// Raises a flag for the lifetime of a scope, whichever way the scope is left.
struct ScopedFlag
{
    explicit ScopedFlag (std::atomic<bool>& f) : flag (f) { flag.store (true); }
    ~ScopedFlag() { flag.store (false); }
    std::atomic<bool>& flag;
};
} // namespace

VokraProcessor::VokraProcessor()
    : AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, kParameterTreeType, createParameterLayout())
{
    for (size_t slot = 0; slot < slotStates.size(); ++slot)
        slotStates[slot].band = static_cast<int> (slot);

    settings.load();
    formatManager.registerBasicFormats();

    rootNote = parameters.getRawParameterValue ("root_note");
    xoverLow = parameters.getRawParameterValue ("xover_low");
    xoverHigh = parameters.getRawParameterValue ("xover_high");
    xoverSlope = parameters.getRawParameterValue ("xover_slope");
    masterDecay = parameters.getRawParameterValue ("master_decay");
    transAttack = parameters.getRawParameterValue ("trans_attack");
    transSustain = parameters.getRawParameterValue ("trans_sustain");

    parameters.addParameterListener ("global_tag", this);
}

VokraProcessor::~VokraProcessor()
{
    // Callbacks still queued on the message thread must find no processor.
    masterReference.clear();
    parameters.removeParameterListener ("global_tag", this);
    // The running job uses members declared after the pool; let it end before any of them goes.
    loadPool.removeAllJobs (true, -1);
}

const juce::String VokraProcessor::getName() const
{
    return JucePlugin_Name;
}

void VokraProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    currentSampleRate = sampleRate;
    for (auto& buffer : slotBuffers)
        buffer.setSize (2, juce::jmax (1, maximumExpectedSamplesPerBlock));
}

void VokraProcessor::releaseResources() {}

void VokraProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // Audio thread: allocates nothing, takes no lock.
    juce::ScopedNoDenormals noDenormals;
    juce::ignoreUnused (midi);
    buffer.clear();
}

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

void VokraProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    juce::XmlElement root (kStateRoot);
    root.setAttribute ("customTag", customTag);

    // copyState flushes every parameter into the tree and copies it under the tree's lock.
    if (auto parameterXml = parameters.copyState().createXml())
        root.addChildElement (parameterXml.release());

    auto* slotsXml = root.createNewChildElement ("Slots");
    for (size_t slot = 0; slot < slotStates.size(); ++slot)
    {
        auto* slotXml = slotsXml->createNewChildElement ("Slot");
        slotXml->setAttribute ("index", static_cast<int> (slot));
        slotXml->setAttribute ("folder", slotStates[slot].folder);
        slotXml->setAttribute ("file", slotStates[slot].file);
        slotXml->setAttribute ("band", slotStates[slot].band);
    }

    auto* exportXml = root.createNewChildElement ("ExportSettings");
    exportXml->setAttribute ("folder", settings.exportFolder);
    exportXml->setAttribute ("format", settings.format);
    exportXml->setAttribute ("bitDepth", settings.bitDepth);
    exportXml->setAttribute ("rate", settings.rate);

    copyXmlToBinary (root, destination);
}

void VokraProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const ScopedFlag restoring (restoringState);

    const auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr)
        return;

    const auto state = juce::ValueTree::fromXml (*xml);
    if (! state.hasType (kStateRoot))
        return;

    for (const auto& child : state)
        if (child.hasType (parameters.state.getType()))
            parameters.replaceState (child.createCopy());

    const auto slots = state.getChildWithName ("Slots");
    for (const auto& slotTree : slots)
    {
        const int index = slotTree.getProperty ("index", -1);
        if (! juce::isPositiveAndBelow (index, kNumSlots))
            continue;

        auto& slot = slotStates[static_cast<size_t> (index)];
        slot.folder = slotTree.getProperty ("folder", "").toString();
        slot.file = slotTree.getProperty ("file", "").toString();
        slot.band = juce::jlimit (0, 3, static_cast<int> (slotTree.getProperty ("band", slot.band)));
    }
    slotStates[kBandpassSlot].band = 3;

    customTag = state.getProperty ("customTag", "").toString();

    // The settings belong to the message thread; a host restoring elsewhere hands them over.
    if (const auto exportSettings = state.getChildWithName ("ExportSettings"); exportSettings.isValid())
    {
        if (juce::MessageManager::existsAndIsCurrentThread())
            applyExportSettings (exportSettings);
        else
            juce::MessageManager::callAsync (
                [weak = juce::WeakReference<VokraProcessor> (this), copy = exportSettings.createCopy()]
                {
                    if (auto* processor = weak.get())
                        processor->applyExportSettings (copy);
                });
    }
}

void VokraProcessor::applyExportSettings (const juce::ValueTree& exportSettings)
{
    settings.exportFolder = exportSettings.getProperty ("folder", settings.exportFolder).toString();
    settings.format = exportSettings.getProperty ("format", settings.format);
    settings.bitDepth = exportSettings.getProperty ("bitDepth", settings.bitDepth);
    settings.rate = exportSettings.getProperty ("rate", settings.rate);
    settings.save();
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

void VokraProcessor::parameterChanged (const juce::String&, float) {}

} // namespace cv::vokra

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new cv::vokra::VokraProcessor();
}
