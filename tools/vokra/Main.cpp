// vokra: the instrument's main job without a window. Points the four slots at sample folders,
// rolls samples (and, if asked, settings), renders each result offline and exports it.
#include "files/PresetManager.h"
#include "library/TagClassifier.h"
#include "processor/ExportRenderer.h"
#include "processor/PluginProcessor.h"
#include "vokra/Explain.h"

#include <iostream>

namespace juce
{
// One step of the framework's message loop; the command line drives its own loop.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
using cv::vokra::VokraProcessor;

constexpr double kRate = 48000.0;
constexpr int kBlockSize = 512;
constexpr int kWaitTimeoutMs = 120000;

const char* const kUsage =
    R"(usage: vokra render --out FOLDER --slot FOLDER [--slot FOLDER ...] [options]
       vokra presets
       vokra explain FOLDER... [--type NAME] [--loose-names]

Renders layered one-shots: each of the four slots draws a file from its folder (one --slot
folder serves all four; with two or three, the last one fills the rest), filtered by the
sample type, and every take is rendered and exported into --out. explain tells, for every
audio file in the folders, which types its name matches and why a slot would not take it.

options:
  --type NAME          sample type: Kick, Snare, Tom, Clap, Hat, "Cymbal / Ride", Perc, FX,
                       Custom, 808, "Shaker / Tambourine", Instrument, "Instrument Bass"
                       (default Kick)
  --count N            number of takes, 1 to 999 (default 1); several takes are numbered _RR001...
  --randomize WHAT     also roll these for every take: knobs, bands, tuning, master, or all
                       (comma-separated)
  --intensity N        how far settings roll, 1 to 100 percent (default 5)
  --format F           wav, aiff or flac (default wav)
  --bits B             24 or 32 (32-bit float; FLAC and AIFF stay 24-bit) (default 24)
  --rate R             44100, 48000 or 96000 (default 44100)
  --crop C             the part of the hit to keep, 0.05 to 1 (default 0.13)
  --preset CAT/NAME    start from a saved preset
  --save-preset CAT/NAME  save the last take's sound as a preset
  --loose-names        also match a type's words inside names such as kick01 or HatClosed
)";

struct Options
{
    juce::StringArray slotFolders;
    juce::File out;
    int tag = 1;
    int count = 1;
    juce::StringArray randomize;
    int intensity = 5;
    int format = 0;
    int bitDepth = 0;
    int rate = 0;
    float crop = cv::vokra::ExportRenderer::kDefaultCrop;
    juce::String preset, savePreset;
    bool looseNames = false;
};

struct UsageError
{
    juce::String message;
};

int indexOf (const juce::StringArray& choices, const juce::String& value, const juce::String& what)
{
    const int index = choices.indexOf (value, true);
    if (index < 0)
        throw UsageError { "unknown " + what + " \"" + value +
                           "\" (one of: " + choices.joinIntoString (", ") + ")" };
    return index;
}

int integerIn (const juce::String& text, int low, int high, const juce::String& what)
{
    if (! text.containsOnly ("0123456789") || text.isEmpty() ||
        ! juce::isPositiveAndNotGreaterThan (text.getIntValue() - low, high - low))
        throw UsageError { what + " must be a whole number from " + juce::String (low) + " to " +
                           juce::String (high) };
    return text.getIntValue();
}

juce::File absoluteFolder (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

Options parse (const juce::StringArray& args)
{
    Options options;
    juce::StringArray tagLabels;
    for (const char* label : cv::vokra::tags::kTagChoiceLabels)
        tagLabels.add (label);

    for (int i = 1; i < args.size(); ++i)
    {
        const auto& flag = args[i];
        if (flag == "--loose-names")
        {
            options.looseNames = true;
            continue;
        }
        if (i + 1 >= args.size())
            throw UsageError { flag + " needs a value" };
        const auto value = args[++i];

        if (flag == "--slot")
            options.slotFolders.add (absoluteFolder (value).getFullPathName());
        else if (flag == "--out")
            options.out = absoluteFolder (value);
        else if (flag == "--type")
            options.tag = indexOf (tagLabels, value, "sample type");
        else if (flag == "--count")
            options.count = integerIn (value, 1, 999, "--count");
        else if (flag == "--randomize")
        {
            options.randomize.addTokens (value.toLowerCase(), ",", "");
            for (const auto& what : options.randomize)
                indexOf ({ "knobs", "bands", "tuning", "master", "all" }, what,
                         "thing to randomize");
        }
        else if (flag == "--intensity")
            options.intensity = integerIn (value, 1, 100, "--intensity");
        else if (flag == "--format")
            options.format = indexOf ({ "wav", "aiff", "flac" }, value, "format");
        else if (flag == "--bits")
            options.bitDepth = indexOf ({ "24", "32" }, value, "bit depth");
        else if (flag == "--rate")
            options.rate = indexOf ({ "44100", "48000", "96000" }, value, "rate");
        else if (flag == "--crop")
        {
            options.crop = value.getFloatValue();
            if (! (options.crop >= 0.05f && options.crop <= 1.0f))
                throw UsageError { "--crop must be from 0.05 to 1" };
        }
        else if (flag == "--preset")
            options.preset = value;
        else if (flag == "--save-preset")
            options.savePreset = value;
        else
            throw UsageError { "unknown option " + flag };
    }

    if (options.out == juce::File())
        throw UsageError { "--out is required" };
    if (options.slotFolders.isEmpty() && options.preset.isEmpty())
        throw UsageError { "give at least one --slot folder or a --preset" };
    if (options.slotFolders.size() > 4)
        throw UsageError { "at most four --slot folders" };
    for (const auto& preset : { options.preset, options.savePreset })
        if (preset.isNotEmpty() && ! preset.containsChar ('/'))
            throw UsageError { "a preset is written CATEGORY/NAME" };
    return options;
}

//==============================================================================
// The command line is its own message thread: it runs posted work while it waits.
bool runMessagesUntil (const std::function<bool()>& done)
{
    const auto deadline =
        juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (kWaitTimeoutMs);
    for (int quiet = 0;;)
    {
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
        quiet = done() ? quiet + 1 : 0;
        if (quiet >= 3)
            return true;
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        juce::Thread::sleep (2);
    }
}

bool waitForLoader (VokraProcessor& processor)
{
    return runMessagesUntil ([&] { return processor.loadPool.getNumJobs() == 0; });
}

void setPlain (VokraProcessor& processor, const juce::String& id, float value)
{
    if (auto* parameter = processor.parameters.getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

void scanSlots (VokraProcessor& processor, const Options& options)
{
    for (int slot = 0; slot < 4; ++slot)
    {
        const auto folder =
            juce::File (options.slotFolders[std::min (slot, options.slotFolders.size() - 1)]);
        processor.setSlotFolder (slot, folder.getFullPathName());
        processor.beginScan (slot, folder, {}, true);
    }

    int shown = -1;
    runMessagesUntil (
        [&]
        {
            int found = 0;
            for (const auto& status : processor.scanStatus)
                found += status.scanTotal.load();
            if (found != shown)
                std::cout << "\rscanning the slot folders: " << (shown = found) << " files"
                          << std::flush;
            return processor.loadPool.getNumJobs() == 0;
        });
    std::cout << "\n";
}

bool loadPreset (VokraProcessor& processor, const juce::String& name)
{
    PresetManager presets;
    PresetManager::Preset preset;
    juce::MemoryBlock state;
    if (! presets.loadPreset (name.upToFirstOccurrenceOf ("/", false, false),
                              name.fromFirstOccurrenceOf ("/", false, false), preset) ||
        ! state.fromBase64Encoding (preset.state))
        return false;
    processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    return waitForLoader (processor);
}

void savePreset (VokraProcessor& processor, const juce::String& name)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    PresetManager presets;
    presets.savePreset ({ name.fromFirstOccurrenceOf ("/", false, false),
                          name.upToFirstOccurrenceOf ("/", false, false),
                          state.toBase64Encoding() });
    std::cout << "saved preset " << name << "\n";
}

void rollSettings (VokraProcessor& processor, const juce::StringArray& what)
{
    const bool all = what.contains ("all");
    auto& dice = processor.randomizer;
    if (all || what.contains ("knobs"))
        dice.rerollKnobs();
    if (all || what.contains ("bands"))
        dice.rerollBands();
    if (all || what.contains ("tuning"))
        dice.rerollTuning();
    if (all || what.contains ("master"))
        dice.rerollMaster();
}

void reportSlots (const VokraProcessor& processor)
{
    for (int slot = 0; slot < 4; ++slot)
    {
        const auto& file = processor.slotStates[static_cast<size_t> (slot)].file;
        std::cout << "  slot " << slot + 1 << ": "
                  << (file.isEmpty() ? juce::String ("(no file fits)")
                                     : juce::File (file).getFileName())
                  << "\n";
    }
}

int render (const Options& options)
{
    if (! options.out.isDirectory())
    {
        std::cerr << "vokra: the output folder " << options.out.getFullPathName()
                  << " does not exist\n";
        return 1;
    }
    for (const auto& folder : options.slotFolders)
        if (! juce::File (folder).isDirectory())
        {
            std::cerr << "vokra: the sample folder " << folder << " does not exist\n";
            return 1;
        }

    VokraProcessor processor;
    processor.setRateAndBufferSizeDetails (kRate, kBlockSize);
    processor.prepareToPlay (kRate, kBlockSize);

    if (options.preset.isNotEmpty() && ! loadPreset (processor, options.preset))
    {
        std::cerr << "vokra: cannot load the preset " << options.preset << "\n";
        return 1;
    }
    if (options.preset.isEmpty() || options.slotFolders.size() > 0)
    {
        setPlain (processor, "global_tag", static_cast<float> (options.tag));
        waitForLoader (processor);
    }
    setPlain (processor, "rnd_intensity", static_cast<float> (options.intensity));
    if (options.looseNames)
        processor.setLooseNames (true);
    if (! options.slotFolders.isEmpty())
        scanSlots (processor, options);

    auto& settings = processor.settings;
    settings.exportFolder = options.out.getFullPathName();
    settings.format = options.format;
    settings.bitDepth = options.bitDepth;
    settings.rate = options.rate;

    cv::vokra::ExportRenderer renderer (processor);
    renderer.waveform.crop = options.crop;
    renderer.rrExport = options.count > 1;

    int written = 0;
    for (int take = 1; take <= options.count; ++take)
    {
        if (take > 1)
            processor.randomizer.reloadSamples();
        rollSettings (processor, options.randomize);
        if (! waitForLoader (processor))
        {
            std::cerr << "vokra: loading samples timed out\n";
            return 1;
        }

        std::cout << "[" << take << "/" << options.count << "] "
                  << juce::String (renderer.currentTagText()) << "\n";
        reportSlots (processor);
        const auto outcome = renderer.doExport();
        if (! outcome.succeeded())
        {
            std::cerr << "vokra: " << outcome.error << "\n";
            continue;
        }
        std::cout << "  wrote " << outcome.file.getFullPathName() << "\n";
        ++written;
    }

    if (options.savePreset.isNotEmpty())
        savePreset (processor, options.savePreset);
    return written == options.count ? 0 : 1;
}

int listPresets()
{
    PresetManager presets;
    for (const auto& category : presets.getCategories())
        for (const auto& name : presets.getPresetsInCategory (category))
            std::cout << category << "/" << name << "\n";
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    if (args.isEmpty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help")
    {
        std::cout << kUsage;
        return args.isEmpty() ? 2 : 0;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    try
    {
        if (args[0] == "render")
            return render (parse (args));
        if (args[0] == "presets" && args.size() == 1)
            return listPresets();
        if (args[0] == "explain")
            return cv::vokra::explain::run (juce::StringArray (args.begin() + 1, args.size() - 1),
                                            std::cout, std::cerr);
        throw UsageError { "unknown command " + args[0] };
    }
    catch (const UsageError& error)
    {
        std::cerr << "vokra: " << error.message << "\n\n" << kUsage;
        return 2;
    }
}
