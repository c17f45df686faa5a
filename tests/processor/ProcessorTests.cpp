/*
 * Checks the processor's fixed answers to the host, its bus layouts, its single program,
 * construction and teardown with and without an editor, and its saved-state blob. Each test builds
 * its own processor. The state tests feed one processor's getStateInformation output into a second
 * processor's setStateInformation, then read the result back through library(), session() and
 * userSettings(). The export-settings test deletes the settings file before and after it runs,
 * because restoring a state writes through to that file on disk.
 */
#include "editor/PluginEditor.h"
#include "files/VokraSettings.h"
#include "processor/PluginProcessor.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace cv::vokra
{
namespace
{

using Layout = juce::AudioProcessor::BusesLayout;

// Builds a layout with one output bus of the given set and no input buses, matching the
// processor's single output bus.
Layout outputLayout (const juce::AudioChannelSet& set)
{
    Layout layout;
    layout.outputBuses.add (set);
    return layout;
}

TEST (Processor, IdentityAndFixedAnswers)
{
    VokraProcessor processor;
    EXPECT_EQ (processor.getName(), JucePlugin_Name);
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    // Long enough for the longest hit to ring out after its note: a bent, slowed sample.
    EXPECT_GE (processor.getTailLengthSeconds(), 3.0);
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getTotalNumInputChannels(), 0);
    EXPECT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_STREQ (JucePlugin_VersionString, VOKRA_PROJECT_VERSION);
    EXPECT_TRUE (juce::String (JucePlugin_Vst3Category).startsWith ("Instrument"));

    // Hosts find the plug-in of a saved session by these codes: four printable characters, at
    // least one of them upper-case, and never changed once released.
    for (const int code : { JucePlugin_ManufacturerCode, JucePlugin_PluginCode })
    {
        int upper = 0;
        // Walks the four bytes from the most significant down: shift 24 yields the first character
        // and shift 0 the last.
        for (int shift = 24; shift >= 0; shift -= 8)
        {
            const auto c = static_cast<char> ((code >> shift) & 0xff);
            EXPECT_TRUE (juce::CharacterFunctions::isPrintable (c)) << code;
            upper += juce::CharacterFunctions::isUpperCase (c) ? 1 : 0;
        }
        EXPECT_GE (upper, 1) << code;
    }
    EXPECT_EQ (JucePlugin_ManufacturerCode, 0x4372566e); // "CrVn"
    EXPECT_EQ (JucePlugin_PluginCode, 0x566b7261);       // "Vkra"
}

TEST (Processor, OneProgramThatCannotBeChangedOrRenamed)
{
    VokraProcessor processor;
    EXPECT_EQ (processor.getNumPrograms(), 1);
    // An out-of-range program index and a rename are both expected to be ignored; the checks below
    // find program 0 and its name unchanged.
    processor.setCurrentProgram (3);
    processor.changeProgramName (0, "Other");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Default");
    // An index past the single program still answers with the same name.
    EXPECT_EQ (processor.getProgramName (7), "Default");
}

TEST (Processor, AcceptsMonoAndStereoOutputOnly)
{
    VokraProcessor processor;
    EXPECT_TRUE (processor.isBusesLayoutSupported (outputLayout (juce::AudioChannelSet::mono())));
    EXPECT_TRUE (processor.isBusesLayoutSupported (outputLayout (juce::AudioChannelSet::stereo())));
    EXPECT_FALSE (
        processor.isBusesLayoutSupported (outputLayout (juce::AudioChannelSet::create5point1())));
    EXPECT_FALSE (
        processor.isBusesLayoutSupported (outputLayout (juce::AudioChannelSet::disabled())));
    // A layout with no output bus at all is refused as well.
    EXPECT_FALSE (processor.isBusesLayoutSupported (Layout()));
}

TEST (Processor, SlotsStartOnTheirOwnBands)
{
    VokraProcessor processor;
    for (int slot = 0; slot < 4; ++slot)
    {
        // Slot n begins on band n, so the four slots start on distinct bands with no folder
        // chosen.
        EXPECT_EQ (processor.library().slotState (slot).band, slot);
        EXPECT_TRUE (processor.library().slotState (slot).folder.isEmpty());
    }
}

TEST (Processor, DestroysCleanlyRightAfterConstructionAndWithTheEditorOpen)
{
    {
        VokraProcessor processor;
    }
    VokraProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 1260);
    EXPECT_EQ (editor->getHeight(), 932);
    // Rendering a snapshot paints the whole editor once, so painting is exercised and not only
    // layout.
    const auto snapshot = editor->createComponentSnapshot (editor->getLocalBounds());
    EXPECT_EQ (snapshot.getWidth(), 1260);
    // Detaches the editor from the processor before the unique_ptr destroys it.
    processor.editorBeingDeleted (editor.get());
    editor.reset();
}

TEST (Processor, StateRoundTripsParametersSlotsAndCustomTag)
{
    vokra_test::TempFolder temp;
    const auto kick = temp.file ("kicks/deep/Kick_A.wav");
    ASSERT_TRUE (vokra_test::writeAudioFile (kick, 44100.0, 4410));

    VokraProcessor source;
    auto* volume = source.parameterTree().getParameter ("slot2_vol");
    volume->setValueNotifyingHost (volume->convertTo0to1 (0.31f));
    source.library().setSlotFolder (1, temp.file ("kicks").getFullPathName());
    source.library().setSlotFile (1, kick.getFullPathName());
    source.library().setSlotBand (1, 2);
    source.session().setCustomTag ("mine");

    juce::MemoryBlock blob;
    source.getStateInformation (blob);
    // The blob has four fixed header bytes, then a little-endian 32-bit length at offset 4, then a
    // payload ending in a zero byte. The length therefore equals the total size minus 9 (4 header,
    // 4 length, 1 terminator): a 100-byte blob carries 91.
    const auto* bytes = static_cast<const uint8_t*> (blob.getData());
    ASSERT_GT (blob.getSize(), 9u);
    EXPECT_EQ (bytes[0], 0x56);
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), blob.getSize() - 9);
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);

    VokraProcessor restored;
    restored.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
    EXPECT_NEAR (restored.parameterTree().getRawParameterValue ("slot2_vol")->load(), 0.31f,
                 1.0e-4f);
    EXPECT_EQ (restored.library().slotState (1).folder, temp.file ("kicks").getFullPathName());
    EXPECT_EQ (restored.library().slotState (1).file, kick.getFullPathName());
    EXPECT_EQ (restored.library().slotState (1).band, 2);
    EXPECT_EQ (restored.session().customTag(), "mine");
    // Once setStateInformation returns, the session must no longer report that it is restoring.
    EXPECT_FALSE (restored.session().isRestoringState());
}

TEST (Processor, RestoringAStateRewritesTheUsersExportSettings)
{
    // Starts from no settings file, so the defaults checked next come from code and not from an
    // earlier run.
    VokraSettings().settingsFile().deleteFile();
    VokraProcessor source;
    EXPECT_EQ (source.userSettings().accent, 0xffebebebu);
    EXPECT_TRUE (source.userSettings().exportFolder.isEmpty());
    source.userSettings().exportFolder = "/exports/here";
    source.userSettings().format = 1;
    source.userSettings().rate = 2;
    juce::MemoryBlock blob;
    source.getStateInformation (blob);

    VokraProcessor restored;
    restored.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
    EXPECT_EQ (restored.userSettings().exportFolder, "/exports/here");
    EXPECT_EQ (restored.userSettings().format, 1);
    EXPECT_EQ (restored.userSettings().rate, 2);

    // A fresh settings object loaded from disk shows that the restore also saved the values to the
    // file.
    VokraSettings onDisk;
    onDisk.load();
    EXPECT_EQ (onDisk.format, 1);
    EXPECT_EQ (onDisk.exportFolder, "/exports/here");
    // Removes the file this test wrote, so later tests start from defaults.
    onDisk.settingsFile().deleteFile();
}

TEST (Processor, RejectedStatesChangeNothing)
{
    VokraProcessor processor;
    processor.session().setCustomTag ("kept");
    // Each blob fails a different check: empty, a header with no length, a wrong first byte, a
    // zero length, and a length of 5 covering text that is not XML.
    const std::vector<std::vector<uint8_t>> blobs {
        {},
        { 0x56, 0x43, 0x32, 0x21 },
        { 0x00, 0x43, 0x32, 0x21, 4, 0, 0, 0, '<', 'a', '/', '>', 0 },
        { 0x56, 0x43, 0x32, 0x21, 0, 0, 0, 0, '<', 'a', '/', '>', 0 },
        { 0x56, 0x43, 0x32, 0x21, 5, 0, 0, 0, 'n', 'o', 'p', 'e', '!', 0 },
    };
    for (const auto& blob : blobs)
        processor.setStateInformation (blob.data(), static_cast<int> (blob.size()));

    juce::MemoryBlock foreign;
    // A well-formed blob whose root element is named "Other" must be refused too.
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("Other"), foreign);
    processor.setStateInformation (foreign.getData(), static_cast<int> (foreign.getSize()));

    // The custom tag set before all six attempts is still there.
    EXPECT_EQ (processor.session().customTag(), "kept");
}

} // namespace
} // namespace cv::vokra
