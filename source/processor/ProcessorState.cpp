// Saving and restoring the whole sound: parameters, slot folders, files and bands, the custom
// tag and the export settings, in the framework's binary XML wrapper.
#include "files/XmlFiles.h"
#include "library/SamplePool.h"
#include "processor/Parameters.h"
#include "processor/PluginProcessor.h"

#include <cmath>

namespace cv::vokra
{
namespace
{
const juce::Identifier kStateRoot { "VokraState" };
const juce::Identifier kSlotsTag { "Slots" };
const juce::Identifier kExportTag { "ExportSettings" };
// How the parameter tree writes each parameter; the sound's copy follows it.
const juce::Identifier kParameterTag { "PARAM" };
const juce::Identifier kParameterId { "id" };
const juce::Identifier kParameterValue { "value" };
// Added later: older states lack them and restore with no preset named.
const juce::Identifier kPresetCategory { "presetCategory" };
const juce::Identifier kPresetName { "presetName" };
const juce::Identifier kPresetModified { "presetModified" };
// Added later still: older states restore the default crop.
const juce::Identifier kCrop { "crop" };

// The framework's binary wrapper: "VC2!", the text's length, the text, a zero byte.
std::unique_ptr<juce::XmlElement> parseStateXml (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 kMagic = 0x21324356;
    constexpr int kHeaderBytes = 8;
    if (data == nullptr || sizeInBytes <= kHeaderBytes ||
        juce::ByteOrder::littleEndianInt (data) != kMagic)
        return nullptr;

    const auto storedLength = juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (storedLength == 0)
        return nullptr;

    const auto* text = static_cast<const char*> (data) + kHeaderBytes;
    const auto length = static_cast<int> (std::min<juce::uint64> (
        storedLength, static_cast<juce::uint64> (sizeInBytes - kHeaderBytes)));
    return parsePlainXml (text, length);
}

void addSlotsElement (juce::XmlElement& root, const SlotStates& states)
{
    auto* slotsXml = root.createNewChildElement (kSlotsTag.toString());
    for (size_t slot = 0; slot < states.size(); ++slot)
    {
        auto* slotXml = slotsXml->createNewChildElement ("Slot");
        slotXml->setAttribute ("index", static_cast<int> (slot));
        slotXml->setAttribute ("folder", states[slot].folder);
        slotXml->setAttribute ("file", states[slot].file);
        slotXml->setAttribute ("band", states[slot].band.load());
    }
}

// Slot records the state names; a slot it leaves out keeps what it had.
void readSlots (const juce::ValueTree& state, SlotStates& states)
{
    for (const auto& slotTree : state.getChildWithName (kSlotsTag))
    {
        const int index = slotTree.getProperty ("index", -1);
        if (! juce::isPositiveAndBelow (index, kNumSlots))
            continue;

        auto& slot = states[static_cast<size_t> (index)];
        slot.folder = slotTree.getProperty ("folder", "").toString();
        slot.file = slotTree.getProperty ("file", "").toString();
        slot.band = bandForSlot (index, slotTree.getProperty ("band", slot.band.load()));
    }
    states[kBandpassSlot].band = bandForSlot (kBandpassSlot, kUnfilteredBand);
}

// Sets the parameter so that its value in the tree, the one the sound and a saved state read,
// is exactly `plain`: converting to the normalised value and back can miss it by a rounding step,
// and a step back in the history must give the very sound it left. The value was reached by
// normalised values once, so one a few rounding steps away reaches it again.
void setExactly (juce::RangedAudioParameter& parameter, const std::atomic<float>& value,
                 float plain)
{
    constexpr int kMaxRoundingSteps = 32;
    auto normalised = parameter.convertTo0to1 (plain);
    parameter.setValueNotifyingHost (normalised);
    for (int step = 0; step < kMaxRoundingSteps && value.load() != plain; ++step)
    {
        normalised = std::nextafter (normalised, value.load() < plain ? 1.0f : 0.0f);
        parameter.setValueNotifyingHost (normalised);
    }
}

// -0 and 0 are one value; adding zero gives them one pattern of bits too, so that copies of one
// sound compare equal byte for byte.
double plainNumber (const std::atomic<float>& value)
{
    return static_cast<double> (value.load()) + 0.0;
}

} // namespace

void VokraProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    juce::XmlElement root (kStateRoot);

    // copyState flushes every parameter into the tree and copies it under the tree's lock.
    if (auto parameterXml = parameters.copyState().createXml())
        root.addChildElement (parameterXml.release());

    writeSlotsAndCustomTag (root);
    copyXmlToBinary (root, destination);
}

void VokraProcessor::writeSlotsAndCustomTag (juce::XmlElement& root) const
{
    const juce::ScopedLock lock (stateLock);

    const auto preset = sessionRecord.presetIdentity();
    root.setAttribute (kPresetCategory, preset.category);
    root.setAttribute (kPresetName, preset.name);
    root.setAttribute (kPresetModified, preset.modified);
    root.setAttribute (kCrop, static_cast<double> (sessionRecord.exportCrop()));

    // A restore still on its way to the message thread is what the host last gave us.
    if (pendingRestore.isValid())
    {
        root.setAttribute ("customTag", pendingRestore.getProperty ("customTag", "").toString());
        for (const auto& id : { kSlotsTag, kExportTag })
            if (auto xml = pendingRestore.getChildWithName (id).createXml())
                root.addChildElement (xml.release());
        return;
    }

    root.setAttribute ("customTag", sessionRecord.customTag());
    addSlotsElement (root, slotLibrary.records());
    const auto choice = settings.exportChoice();
    auto* exportXml = root.createNewChildElement (kExportTag.toString());
    exportXml->setAttribute ("folder", choice.folder);
    exportXml->setAttribute ("format", choice.format);
    exportXml->setAttribute ("bitDepth", choice.bitDepth);
    exportXml->setAttribute ("rate", choice.rate);
}

void VokraProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const SessionRecord::ScopedRestore restoring (sessionRecord);

    const auto xml = parseStateXml (data, sizeInBytes);
    const auto state = xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
    if (! state.hasType (kStateRoot))
    {
        refuseState (xml == nullptr ? "it is not a state this plug-in saves, or it is nested "
                                      "deeper than " +
                                          juce::String (kMaxXmlDepth) + " levels"
                                    : "it is the state of another plug-in");
        return;
    }

    for (const auto& child : state)
        if (child.hasType (parameters.state.getType()))
            parameters.replaceState (child.createCopy());

    // Slot records, pools and settings belong to the message thread. A host restoring from
    // another thread hands them over instead of racing the editor, scans and retries there.
    int generation = 0;
    {
        const juce::ScopedLock lock (stateLock);
        generation = ++restoreGeneration;
        pendingRestore = juce::MessageManager::existsAndIsCurrentThread() ? juce::ValueTree()
                                                                          : state.createCopy();
        sessionRecord.setPresetIdentity (
            { state.getProperty (kPresetCategory, "").toString(),
              state.getProperty (kPresetName, "").toString(),
              static_cast<bool> (state.getProperty (kPresetModified, false)) });
        sessionRecord.setExportCrop (static_cast<float> (
            static_cast<double> (state.getProperty (kCrop, SessionRecord::kDefaultCrop))));
    }
    sessionRecord.noteRestore();

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        restoreSlotsAndSamples (state, generation);
        return;
    }

    juce::MessageManager::callAsync (
        [weak = weakThis, copy = state.createCopy(), generation]
        {
            if (auto* processor = weak.get())
                processor->restoreSlotsAndSamples (copy, generation);
        });
}

void VokraProcessor::refuseState (const juce::String& why)
{
    // The instance keeps what it had, which for a host restoring a session is its defaults.
    sessionRecord.refuse (why);
    juce::MessageManager::callAsync (
        [why] { juce::Logger::writeToLog ("vokra: saved state refused: " + why); });
}

void VokraProcessor::restoreSlotsAndSamples (const juce::ValueTree& state, int generation)
{
    // Message thread.
    auto records = slotLibrary.records();
    {
        const juce::ScopedLock lock (stateLock);
        if (generation != restoreGeneration)
            return; // a later restore supersedes this one
        pendingRestore = {};
        readSlots (state, records);
        sessionRecord.setCustomTag (state.getProperty ("customTag", "").toString());
        // Within the lock: a host saving now gets either the pending restore or its records.
        slotLibrary.restoreRecords (records);
    }
    sessionRecord.noteRestore();

    if (const auto exportSettings = state.getChildWithName (kExportTag); exportSettings.isValid())
        applyExportSettings (exportSettings);
}

juce::ValueTree VokraProcessor::copySound()
{
    // Message thread. Each parameter as the sound reads it, always as a number: the tree itself
    // holds text where a restore parsed it, which would compare unlike the same value held as a
    // number.
    juce::ValueTree values (parameters.state.getType());
    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            values.appendChild (
                { kParameterTag,
                  { { kParameterId, ranged->paramID },
                    { kParameterValue,
                      plainNumber (*parameters.getRawParameterValue (ranged->paramID)) } } },
                nullptr);

    juce::ValueTree sound (kStateRoot);
    sound.appendChild (values, nullptr);
    sound.setProperty ("customTag", sessionRecord.customTag(), nullptr);
    juce::XmlElement slots ("Sound");
    addSlotsElement (slots, slotLibrary.records());
    if (auto* slotsXml = slots.getChildByName (kSlotsTag))
        sound.appendChild (juce::ValueTree::fromXml (*slotsXml), nullptr);
    return sound;
}

void VokraProcessor::restoreSound (const juce::ValueTree& sound)
{
    // Message thread. A change of sample type made here must not roll new samples.
    const SessionRecord::ScopedRestore restoring (sessionRecord);
    for (const auto& saved : sound.getChildWithName (parameters.state.getType()))
    {
        const auto id = saved.getProperty (kParameterId).toString();
        auto* parameter = parameters.getParameter (id);
        if (parameter == nullptr || ! saved.hasProperty (kParameterValue))
            continue;
        const auto plain =
            static_cast<float> (static_cast<double> (saved.getProperty (kParameterValue)));
        if (const auto* value = parameters.getRawParameterValue (id); value->load() != plain)
            setExactly (*parameter, *value, plain);
    }

    auto records = slotLibrary.records();
    readSlots (sound, records);
    const auto customBefore = sessionRecord.customTag();
    sessionRecord.setCustomTag (sound.getProperty ("customTag", "").toString());
    slotLibrary.followRecords (records);
    if (sessionRecord.customTag() != customBefore)
        reactToTagChange (false, true);
}

void VokraProcessor::applyExportSettings (const juce::ValueTree& exportSettings)
{
    auto choice = settings.exportChoice();
    choice.folder = exportSettings.getProperty ("folder", choice.folder).toString();
    choice.format = exportSettings.getProperty ("format", choice.format);
    choice.bitDepth = exportSettings.getProperty ("bitDepth", choice.bitDepth);
    choice.rate = exportSettings.getProperty ("rate", choice.rate);
    settings.setExportChoice (choice);
    settings.save();
}

} // namespace cv::vokra
