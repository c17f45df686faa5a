// vokra: the instrument's main job without a window. Points the four slots at sample folders,
// rolls samples (and, if asked, settings), renders each result offline and exports it.
#include "engine/ParameterIds.h"
#include "files/PresetManager.h"
#include "library/AudioFiles.h"
#include "library/SamplePool.h"
#include "library/SoundIndex.h"
#include "library/TagClassifier.h"
#include "processor/ExportRenderer.h"
#include "processor/Parameters.h"
#include "processor/PluginProcessor.h"
#include "vokra/Explain.h"
#include "files/Text.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <map>
#include <optional>
#include <unistd.h>

namespace juce
{
// One step of the framework's message loop; the command line drives its own loop.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
using cv::vokra::ExportRenderer;
using cv::vokra::VokraProcessor;

constexpr double kRate = 48000.0;
constexpr int kBlockSize = 512;
constexpr int kWaitTimeoutMs = 120000;
constexpr int kSlots = cv::vokra::kNumSlots;
constexpr int kMaxRolls = 10;                      // rolls of a take that keeps coming out silent
constexpr float kSilentPeak = 1.0e-4f;             // -80 dB
constexpr juce::int64 kSeedMask = (1LL << 47) - 1; // short enough to type back in
constexpr int kMaxSeedDigits = 18;

const char* const kUsage =
    R"(usage: vokra render --out FOLDER --slot FOLDER|FILE [--slot FOLDER|FILE ...] [options]
       vokra presets
       vokra explain FOLDER... [--type NAME] [--match words|names|sound] [--json]
       vokra --version
       vokra COMMAND --help

Renders layered one-shots: each of the four slots draws a file from its folder (one --slot
folder serves all four; with two or three, the last one fills the rest), filtered by the
sample type, and every take is rendered and exported into --out, which is created when
missing. A file given as --slot plays in every take; its folder is that slot's pool. Each
folder is scanned once, however many slots share it.

A file that cannot be a sample (one the user may not read, a FIFO or device, an empty,
truncated or damaged file, a header claiming more than 64 channels, a rate outside 1000 to
768000 Hz or more than ten minutes) is left out of its pool with a warning naming it and
why, and another is rolled. A take whose first three slots all stay empty, or in which a
file given as --slot cannot be decoded, is an error: nothing is written and the exit status
is 1. A take that comes out silent although samples loaded is rolled again, up to ten
times. Takes are named TYPE_STAMP, or TYPE_STAMP_RRnnn in a batch, taking the next free
name or number, so runs started in the same second never replace each other's takes. The
user's settings file is only read, never written, and the tool creates nothing outside
--out unless --save-preset is given.

explain tells, for every audio file in the folders, which types it is taken as, how (by a
word, another name form or its sound), and why a slot would not take it.

options:
  --type NAME          sample type: Kick, Snare, Tom, Clap, Hat, "Cymbal / Ride", Perc, FX,
                       Custom, 808, "Shaker / Tambourine", Instrument, "Instrument Bass"
                       (default Kick, or the preset's type)
  --count N            number of takes, 1 to 999 (default 1); a batch is numbered _RR001...
                       under one time stamp
  --randomize WHAT     also roll these for every take: knobs, bands, tuning, master, or all
                       (comma-separated)
  --intensity N        how far settings roll, 1 to 100 percent (default 5, or the preset's)
  --seed N             start from this seed: the same seed, folders and options give the same
                       files; every take prints the seed that gives it as a first take
  --format F           wav, aiff or flac (default wav)
  --bits B             24 or 32 (32-bit float; FLAC and AIFF stay 24-bit) (default 24)
  --rate R             44100, 48000 or 96000 (default 44100)
  --crop C             the part of the hit to keep, 0.05 to 1 (default 0.13)
  --preset CAT/NAME    start from a saved preset
  --save-preset CAT/NAME  save the last take's sound as a preset (with the plug-in's export
                       settings, not these); names are made safe for file names ("Sa:me"
                       is saved as "Sa_me") and the name saved is printed
  --allow-partial      write takes with empty slots or files that failed to decode
  --overwrite          let --save-preset replace a preset of the same name; time-stamped
                       takes take the next free name and never replace a file
  --json               one line of JSON per take on standard output (file, seed, source file
                       and band per slot, parameter values, peak, length); the other messages
                       go to standard error
  --match LEVEL        how a file's type is read: words (whole words in the name, the
                       default), names (any name form: kick01, HatClosed, CHH, SN3, t1, and
                       the length limits on the audible length), or sound (as names, and a file
                       whose name says no type takes the type its sound gives when the
                       analysis is sure; analyses are kept in the user's cache folder)
  --loose-names        the same as --match names
)";

const char* const kPresetsUsage = R"(usage: vokra presets

Lists the saved presets, one CATEGORY/NAME per line, as --preset takes them.
)";

struct Options
{
    juce::StringArray slotFolders;
    juce::StringArray pinnedFiles; // per --slot: the file it names, or empty
    juce::File out;
    std::optional<int> tag;
    int count = 1;
    juce::StringArray randomize;
    std::optional<int> intensity;
    std::optional<juce::int64> seed;
    int format = 0;
    int bitDepth = 0;
    int rate = 0;
    float crop = ExportRenderer::kDefaultCrop;
    juce::String preset, savePreset;
    bool allowPartial = false, overwrite = false, json = false;
    cv::vokra::tags::Matching matching = cv::vokra::tags::Matching::words;
};

struct UsageError
{
    juce::String message;
};

// Where the human-readable lines go: standard output, unless that carries the JSON.
std::ostream* say = &std::cout;

bool isTerminal (FILE* stream)
{
    return ::isatty (::fileno (stream)) != 0;
}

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
    juce::int64 value = 0;
    if (! cv::vokra::text::parseWholeNumber (text, low, high, value))
        throw UsageError { what + " must be a whole number from " + juce::String (low) + " to " +
                           juce::String (high) };
    return static_cast<int> (value);
}

juce::int64 seedFrom (const juce::String& text)
{
    juce::int64 value = 0;
    if (text.length() > kMaxSeedDigits ||
        ! cv::vokra::text::parseWholeNumber (text, 0, std::numeric_limits<juce::int64>::max(),
                                             value))
        throw UsageError { "--seed must be a whole number of at most " +
                           juce::String (kMaxSeedDigits) + " digits" };
    return value;
}

juce::File absolutePath (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

void addSlot (Options& options, const juce::String& path)
{
    const auto file = absolutePath (path);
    const bool pinned = file.existsAsFile();
    options.slotFolders.add ((pinned ? file.getParentDirectory() : file).getFullPathName());
    options.pinnedFiles.add (pinned ? file.getFullPathName() : juce::String());
}

bool parseSwitch (Options& options, const juce::String& flag)
{
    if (flag == "--allow-partial")
        options.allowPartial = true;
    else if (flag == "--overwrite")
        options.overwrite = true;
    else if (flag == "--json")
        options.json = true;
    else if (flag == "--loose-names")
        options.matching = cv::vokra::tags::Matching::names;
    else
        return false;
    return true;
}

void parseValue (Options& options, const juce::String& flag, const juce::String& value)
{
    juce::StringArray tagLabels;
    for (const char* label : cv::vokra::tags::kTagChoiceLabels)
        tagLabels.add (label);

    if (flag == "--slot")
        addSlot (options, value);
    else if (flag == "--out")
        options.out = absolutePath (value);
    else if (flag == "--type")
        options.tag = indexOf (tagLabels, value, "sample type");
    else if (flag == "--count")
        options.count = integerIn (value, 1, 999, "--count");
    else if (flag == "--randomize")
    {
        options.randomize.addTokens (value.toLowerCase(), ",", "");
        for (const auto& what : options.randomize)
            indexOf ({ "knobs", "bands", "tuning", "master", "all" }, what, "thing to randomize");
    }
    else if (flag == "--intensity")
        options.intensity = integerIn (value, 1, 100, "--intensity");
    else if (flag == "--seed")
        options.seed = seedFrom (value);
    else if (flag == "--format")
        options.format = indexOf ({ "wav", "aiff", "flac" }, value, "format");
    else if (flag == "--bits")
        options.bitDepth = indexOf ({ "24", "32" }, value, "bit depth");
    else if (flag == "--rate")
        options.rate = indexOf ({ "44100", "48000", "96000" }, value, "rate");
    else if (flag == "--crop")
    {
        double crop = 0.0;
        if (! cv::vokra::text::parseDecimal (value, crop) || ! (crop >= 0.05 && crop <= 1.0))
            throw UsageError { "--crop must be a number from 0.05 to 1" };
        options.crop = static_cast<float> (crop);
    }
    else if (flag == "--match")
    {
        const auto level = cv::vokra::tags::matchingFromName (value);
        if (! level.has_value())
            throw UsageError { "unknown matching level \"" + value +
                               "\" (one of: words, names, sound)" };
        options.matching = *level;
    }
    else if (flag == "--preset")
        options.preset = value;
    else if (flag == "--save-preset")
        options.savePreset = value;
    else
        throw UsageError { "unknown option " + flag };
}

Options parse (const juce::StringArray& args)
{
    Options options;
    for (int i = 1; i < args.size(); ++i)
    {
        const auto& flag = args[i];
        if (parseSwitch (options, flag))
            continue;
        if (i + 1 >= args.size())
            throw UsageError { flag + " needs a value" };
        parseValue (options, flag, args[++i]);
    }

    if (options.out == juce::File())
        throw UsageError { "--out is required" };
    if (options.slotFolders.isEmpty() && options.preset.isEmpty())
        throw UsageError { "give at least one --slot folder or a --preset" };
    if (options.slotFolders.size() > kSlots)
        throw UsageError { "at most four --slot folders" };
    for (const auto& preset : { options.preset, options.savePreset })
        if (preset.isNotEmpty() && (preset.upToFirstOccurrenceOf ("/", false, false).isEmpty() ||
                                    preset.fromFirstOccurrenceOf ("/", false, false).isEmpty()))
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

// Waits for the loader, then says which rolled files failed and were replaced by others.
bool waitForLoader (VokraProcessor& processor)
{
    const bool done = runMessagesUntil ([&] { return ! processor.hasBackgroundWork(); });
    for (const auto& warning : processor.takeLoadWarnings())
        std::cerr << "vokra: warning: " << cv::vokra::text::plain (warning) << "\n";
    return done;
}

juce::File slotFolder (const Options& options, int slot)
{
    return juce::File (options.slotFolders[std::min (slot, options.slotFolders.size() - 1)]);
}

juce::File pinnedFile (const Options& options, int slot)
{
    const auto path =
        slot < options.pinnedFiles.size() ? options.pinnedFiles[slot] : juce::String();
    return path.isEmpty() ? juce::File() : juce::File (path);
}

struct FolderScan
{
    juce::File folder;
    juce::Array<juce::File> files;
    juce::Array<double> durations;
    std::vector<cv::vokra::SampleFacts> facts;
    std::vector<cv::vokra::UnusableFile> unusable;
    std::atomic<int> progress { 0 }, analysed { 0 };
};

// What the scans left out of each folder's pool, for the reasons a take gives when it finds no
// file.
std::map<juce::String, std::vector<cv::vokra::UnusableFile>> unusableFiles;

// Scans every distinct folder once on the loader and hands the result to each slot that uses it.
// The running count is shown only on a terminal: a log gets the totals.
void scanSlots (VokraProcessor& processor, const Options& options)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    juce::ThreadPool scanner { 1 };
    std::map<juce::String, std::unique_ptr<FolderScan>> scans;
    for (int slot = 0; slot < kSlots; ++slot)
    {
        auto& scan = scans[slotFolder (options, slot).getFullPathName()];
        if (scan != nullptr)
            continue;
        scan = std::make_unique<FolderScan>();
        scan->folder = slotFolder (options, slot);
        scanner.addJob (
            [&formats, &options, raw = scan.get()]
            {
                auto* index = options.matching == cv::vokra::tags::Matching::words
                                  ? nullptr
                                  : &cv::vokra::SoundIndex::shared();
                cv::vokra::SamplePool::scanFolder (raw->folder, formats, raw->files, raw->durations,
                                                   raw->facts,
                                                   { options.matching, index, &raw->analysed },
                                                   &raw->progress, nullptr, {}, &raw->unusable);
                if (index != nullptr)
                    index->save();
            });
    }

    const bool live = isTerminal (stderr);
    int shown = -1;
    runMessagesUntil (
        [&]
        {
            int found = 0, analysed = 0;
            for (const auto& [path, scan] : scans)
            {
                found += scan->progress.load();
                analysed += scan->analysed.load();
            }
            if (live && found + analysed != shown)
            {
                shown = found + analysed;
                std::cerr << "\rscanning the slot folders: " << found << " files";
                if (analysed > 0)
                    std::cerr << ", " << analysed << " sounds analysed";
                std::cerr << std::flush;
            }
            return scanner.getNumJobs() == 0;
        });
    if (live)
        std::cerr << "\r" << std::string (72, ' ') << "\r" << std::flush;

    for (const auto& [path, scan] : scans)
    {
        *say << "scanned " << cv::vokra::text::plain (path) << ": " << scan->files.size()
             << (scan->files.size() == 1 ? " audio file\n" : " audio files\n");
        for (const auto& file : scan->unusable)
            std::cerr << "vokra: warning: skipped "
                      << cv::vokra::text::plain (file.file.getFullPathName()) << " ("
                      << cv::vokra::text::plain (file.problem) << ")\n";
        unusableFiles[path] = scan->unusable;
    }
    for (int slot = 0; slot < kSlots; ++slot)
    {
        const auto& scan = *scans[slotFolder (options, slot).getFullPathName()];
        processor.installScannedPool (slot, scan.folder, scan.files, scan.durations, scan.facts,
                                      options.matching);
    }
}

//==============================================================================
// Why the preset could not be loaded, or nothing.
juce::String loadPreset (VokraProcessor& processor, const juce::String& name)
{
    PresetManager presets;
    PresetManager::Preset preset;
    juce::MemoryBlock state;
    const auto category = name.upToFirstOccurrenceOf ("/", false, false);
    const auto leaf = name.fromFirstOccurrenceOf ("/", false, false);
    // As "vokra presets" lists it, or as it was typed when it was saved.
    const bool found = presets.loadPreset (category, leaf, preset) ||
                       presets.loadPreset (PresetManager::sanitize (category),
                                           PresetManager::sanitize (leaf), preset);
    if (! found || ! state.fromBase64Encoding (preset.state))
        return "no readable preset of that name in " + presets.getRoot().getFullPathName();
    const int refusals = processor.stateRefusals();
    processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    if (processor.stateRefusals() != refusals)
        return processor.stateRefusal();
    return waitForLoader (processor) ? juce::String()
                                     : juce::String ("loading its samples timed out");
}

// The preset's file as the save will name it; refused before any take is rendered when it exists
// and may not be replaced.
juce::String checkPresetTarget (const Options& options)
{
    if (options.savePreset.isEmpty() || options.overwrite)
        return {};
    const auto category = options.savePreset.upToFirstOccurrenceOf ("/", false, false);
    const auto leaf = options.savePreset.fromFirstOccurrenceOf ("/", false, false);
    if (! PresetManager().presetFile (category, leaf).exists())
        return {};
    return "the preset " + PresetManager::savedName (category, leaf) + " exists (--overwrite " +
           "replaces it)";
}

bool savePreset (VokraProcessor& processor, const Options& options)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    PresetManager presets;
    const auto category = options.savePreset.upToFirstOccurrenceOf ("/", false, false);
    const auto leaf = options.savePreset.fromFirstOccurrenceOf ("/", false, false);
    const auto saved = PresetManager::savedName (category, leaf);
    if (! presets.savePreset ({ leaf, category, state.toBase64Encoding() }, options.overwrite))
    {
        const bool exists = presets.presetFile (category, leaf).exists();
        std::cerr << "vokra: could not save the preset " << cv::vokra::text::plain (saved)
                  << (exists
                          ? ": it exists (--overwrite replaces it)"
                          : " in " + cv::vokra::text::plain (presets.getRoot().getFullPathName()))
                  << "\n";
        return false;
    }
    *say << "saved preset " << cv::vokra::text::plain (saved) << " as "
         << cv::vokra::text::plain (presets.presetFile (category, leaf).getFullPathName()) << "\n";
    return true;
}

void rollSettings (VokraProcessor& processor, const juce::StringArray& what)
{
    const bool all = what.contains ("all");
    auto& dice = processor.dice();
    if (all || what.contains ("knobs"))
        dice.rerollKnobs();
    if (all || what.contains ("bands"))
        dice.rerollBands();
    if (all || what.contains ("tuning"))
        dice.rerollTuning();
    if (all || what.contains ("master"))
        dice.rerollMaster();
}

//==============================================================================
// What every take starts from, so that a take depends on its seed alone and not on the takes
// before it.
struct BaseSound
{
    std::vector<float> values;
    std::array<int, kSlots> bands {};

    void capture (VokraProcessor& processor)
    {
        values.clear();
        for (auto* parameter : processor.getParameters())
            values.push_back (parameter->getValue());
        for (int slot = 0; slot < kSlots; ++slot)
            bands[static_cast<size_t> (slot)] = processor.slotState (slot).band;
    }

    void restore (VokraProcessor& processor) const
    {
        const auto& parameters = processor.getParameters();
        for (int i = 0; i < parameters.size() && i < static_cast<int> (values.size()); ++i)
            if (parameters[i]->getValue() != values[static_cast<size_t> (i)])
                parameters[i]->setValueNotifyingHost (values[static_cast<size_t> (i)]);
        for (int slot = 0; slot < kSlots; ++slot)
            processor.setSlotBand (slot, bands[static_cast<size_t> (slot)]);
    }
};

void seedDice (VokraProcessor& processor, juce::int64 seed)
{
    juce::Random mixer (seed);
    for (int slot = 0; slot < kSlots; ++slot)
        processor.source (slot).rng.setSeed (mixer.nextInt64());
    processor.dice().setSeed (mixer.nextInt64());
}

// Draws every slot's sample afresh, except pinned and locked slots, which keep theirs.
void rollSamples (VokraProcessor& processor, const Options& options)
{
    for (int slot = 0; slot < kSlots; ++slot)
    {
        if (pinnedFile (options, slot) != juce::File() ||
            cv::vokra::isSlotLocked (processor.parameterTree(), slot))
            continue;
        processor.source (slot).pool.index = -1; // the pick depends on the seed alone
        if (! processor.rollSample (slot))
            processor.emptySlot (slot);
    }
}

void pinFiles (VokraProcessor& processor, const Options& options)
{
    for (int slot = 0; slot < kSlots; ++slot)
    {
        const auto file = pinnedFile (options, slot);
        if (file == juce::File())
            continue;
        auto& pool = processor.source (slot).pool;
        pool.index = pool.filtered.indexOf (file);
        processor.setSlotFile (slot, file.getFullPathName());
        processor.enqueueLoad (slot, file, false);
    }
}

juce::String whyNotDecoded (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const auto opened = cv::vokra::audiofiles::openFile (formats, file);
    return opened.usable() ? juce::String ("it could not be read to its end") : opened.problem;
}

// Why a slot's folder gave no file, in the words "vokra explain" uses for each file.
juce::String whyNoFile (const cv::vokra::SamplePool& pool, const cv::vokra::SlotFilter& filter)
{
    constexpr int kMostNamed = 5;
    const auto folder = pool.folder.getFullPathName();
    juce::StringArray reasons;
    for (const auto& unusable : unusableFiles[folder])
        reasons.add ("cannot decode " + unusable.file.getFullPathName() + " (" + unusable.problem +
                     ")");
    for (int i = 0; i < pool.files.size(); ++i)
    {
        const auto name = cv::vokra::audiofiles::fileNameOf (pool.files.getReference (i));
        const auto facts = pool.factsAt (i);
        const auto refusal = cv::vokra::refusalFor (name, facts, filter);
        if (refusal != cv::vokra::Refusal::otherType && refusal != cv::vokra::Refusal::none)
            reasons.add (name + ": " + cv::vokra::describeRefusal (refusal, facts, filter));
    }

    const juce::String label = cv::vokra::tags::kTagChoiceLabels[static_cast<size_t> (filter.tag)];
    if (reasons.isEmpty())
        return pool.files.isEmpty() ? "no audio files in " + folder
                                    : "no file in " + folder + " is of the type " + label;
    const int more = reasons.size() - kMostNamed;
    reasons.removeRange (kMostNamed, more);
    return "no file in " + folder + " that a slot takes as " + label + ": " +
           reasons.joinIntoString ("; ") +
           (more > 0 ? "; and " + juce::String (more) + " more" : juce::String());
}

juce::String whyEmpty (VokraProcessor& processor, cv::vokra::tags::Matching matching)
{
    juce::StringArray reasons;
    const auto tag = static_cast<cv::vokra::tags::TagChoice> (processor.currentTag());
    for (int slot = 0; slot < cv::vokra::kBandpassSlot; ++slot)
    {
        const auto& pool = processor.source (slot).pool;
        reasons.addIfNotAlreadyThere (
            pool.folder == juce::File()
                ? juce::String ("slot has no folder")
                : whyNoFile (pool, cv::vokra::SlotFilter::forSlot (tag, false, matching)));
    }
    return "the first three slots are empty (" + reasons.joinIntoString ("; ") + ")";
}

// Why the take must not be written, or nothing.
juce::String checkSlots (VokraProcessor& processor, cv::vokra::tags::Matching matching)
{
    bool anyOfFirstThree = false;
    for (int slot = 0; slot < kSlots; ++slot)
    {
        const auto path = processor.slotState (slot).file;
        if (path.isEmpty())
            continue;
        const auto sample = processor.slot (slot).getSample();
        if (sample == nullptr || sample->path != path)
            return "slot " + juce::String (slot + 1) + ": cannot decode " + path + " (" +
                   whyNotDecoded (juce::File (path)) + ")";
        anyOfFirstThree = anyOfFirstThree || slot < cv::vokra::kBandpassSlot;
    }
    return anyOfFirstThree ? juce::String() : whyEmpty (processor, matching);
}

bool anySampleLoaded (VokraProcessor& processor)
{
    for (int slot = 0; slot < kSlots; ++slot)
        if (processor.slot (slot).getSample() != nullptr)
            return true;
    return false;
}

float peakOf (const juce::AudioBuffer<float>& buffer)
{
    float peak = 0.0f;
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        peak = std::max (peak, buffer.getMagnitude (channel, 0, buffer.getNumSamples()));
    return peak;
}

//==============================================================================
juce::String bandName (int band)
{
    static const juce::StringArray names { "low", "mid", "high", "full" };
    return names[juce::jlimit (0, names.size() - 1, band)];
}

// The framework's writer in the framework's one-line layout, except that strings keep the exact
// bytes of the paths they hold (see text::json).
std::string jsonOf (const juce::var& value)
{
    if (value.isString())
        return cv::vokra::text::json (value.toString());
    std::string out;
    if (const auto* array = value.getArray())
    {
        for (const auto& item : *array)
            out += (out.empty() ? "" : ", ") + jsonOf (item);
        return "[" + out + "]";
    }
    if (auto* object = value.getDynamicObject())
    {
        for (const auto& property : object->getProperties())
            out += (out.empty() ? "" : ", ") + cv::vokra::text::json (property.name.toString()) +
                   ": " + jsonOf (property.value);
        return "{" + out + "}";
    }
    return juce::JSON::toString (value, true).toStdString();
}

std::string jsonLine (VokraProcessor& processor, const ExportRenderer::Outcome& outcome,
                      juce::int64 seed, const juce::String& typeLabel, double rate)
{
    juce::Array<juce::var> slots;
    for (int slot = 0; slot < kSlots; ++slot)
    {
        const auto& state = processor.slotState (slot);
        auto* entry = new juce::DynamicObject();
        entry->setProperty ("file", state.file.isEmpty() ? juce::var() : juce::var (state.file));
        entry->setProperty ("band", bandName (state.band));
        slots.add (juce::var (entry));
    }

    auto* values = new juce::DynamicObject();
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            values->setProperty (ranged->getParameterID(),
                                 ranged->convertFrom0to1 (ranged->getValue()));

    auto* take = new juce::DynamicObject();
    take->setProperty ("file", outcome.file.getFullPathName());
    take->setProperty ("seed", seed);
    take->setProperty ("type", typeLabel);
    take->setProperty ("slots", slots);
    take->setProperty ("parameters", juce::var (values));
    take->setProperty ("peak", outcome.peak);
    take->setProperty ("length", outcome.length);
    take->setProperty ("rate", rate);
    return jsonOf (juce::var (take));
}

void reportSlots (const VokraProcessor& processor)
{
    for (int slot = 0; slot < kSlots; ++slot)
    {
        const auto& file = processor.slotState (slot).file;
        *say << "  slot " << slot + 1 << ": "
             << (file.isEmpty() ? std::string ("(no file fits)")
                                : cv::vokra::text::plain (cv::vokra::audiofiles::fileNameOf (file)))
             << "\n";
    }
}

//==============================================================================
// One run of takes: the processor set up once, then every take rolled from the same base.
class Batch
{
public:
    Batch (VokraProcessor& p, const Options& o)
        : processor (p), options (o), renderer (p),
          runSeed (o.seed.value_or (juce::Random::getSystemRandom().nextInt64() & kSeedMask)),
          sequence (runSeed)
    {
        renderer.setCrop (options.crop);
        stamp = cv::vokra::exportTimeStamp (juce::Time::getCurrentTime());
        base.capture (processor);
        // With a preset alone the first take plays the preset's own files.
        keepFirstSamples = options.slotFolders.isEmpty();
    }

    // False, after saying why, when the take wrote nothing.
    bool renderTake (int take)
    {
        auto seed = take == 1 ? runSeed : nextSeed();
        for (int attempt = 1;; ++attempt)
        {
            if (! rollTake (take, seed))
                return false;
            const auto problem = checkSlots (processor, options.matching);
            if (problem.isNotEmpty() && ! options.allowPartial)
                return fail (take, seed, problem);

            renderer.renderOfflineToWaveform();
            if (peakOf (renderer.lastRender()) > kSilentPeak || ! anySampleLoaded (processor))
                break;
            if (attempt >= kMaxRolls)
                return fail (take, seed,
                             "the take stayed silent through " + juce::String (kMaxRolls) +
                                 " rolls");
            *say << "  (seed " << seed << " came out silent: rolling again)\n";
            seed = nextSeed();
        }
        return write (take, seed);
    }

private:
    juce::int64 nextSeed() { return sequence.nextInt64() & kSeedMask; }

    juce::String typeLabel() const
    {
        const auto& labels = cv::vokra::tags::kTagChoiceLabels;
        return labels[std::min (static_cast<size_t> (std::max (0, processor.currentTag())),
                                labels.size() - 1)];
    }

    bool rollTake (int take, juce::int64 seed)
    {
        base.restore (processor);
        seedDice (processor, seed);
        if (! (take == 1 && keepFirstSamples))
            rollSamples (processor, options);
        // The settings roll after the samples are in: tuning reads what they are.
        const bool loaded = waitForLoader (processor);
        rollSettings (processor, options.randomize);
        if (loaded && waitForLoader (processor))
            return true;
        std::cerr << "vokra: loading samples timed out\n";
        return false;
    }

    bool fail (int take, juce::int64 seed, const juce::String& problem)
    {
        std::cerr << "vokra: take " << take << " (seed " << seed
                  << "): " << cv::vokra::text::plain (problem) << "; nothing written\n";
        return false;
    }

    // The next free name: "TYPE_STAMP", or in a batch the first free "_RRnnn" of the run's stamp,
    // so that runs started in the same second number on from each other's takes.
    juce::File targetFile() const
    {
        const auto tag = cv::vokra::tagWord (renderer.currentTagText());
        return cv::vokra::exportFile (options.out, tag, stamp, options.format, options.count > 1);
    }

    bool write (int take, juce::int64 seed)
    {
        *say << "[" << take << "/" << options.count << "] " << renderer.currentTagText()
             << "  seed " << seed << "\n";
        reportSlots (processor);

        const cv::vokra::VokraSettings::ExportChoice choice { options.out.getFullPathName(),
                                                              options.format, options.bitDepth,
                                                              options.rate };
        // Never replacing: a run started beside this one may take the chosen name between the
        // choice and the write, and then the next free one is chosen.
        constexpr int kMaxNameRaces = 100;
        ExportRenderer::Outcome outcome;
        for (int race = 0; race < kMaxNameRaces; ++race)
        {
            const auto file = targetFile();
            outcome = renderer.writeRender (file, choice, false);
            if (outcome.succeeded() || ! file.exists())
                break;
        }
        if (! outcome.succeeded())
            return fail (take, seed, outcome.error);

        *say << "  wrote " << cv::vokra::text::plain (outcome.file.getFullPathName()) << "\n";
        if (options.json)
            std::cout << jsonLine (processor, outcome, seed, typeLabel(),
                                   cv::vokra::targetRateForIndex (options.rate))
                      << std::endl;
        return true;
    }

    VokraProcessor& processor;
    const Options& options;
    ExportRenderer renderer;
    const juce::int64 runSeed;
    juce::Random sequence; // the seeds of the takes after the first, and of rolls again
    juce::String stamp;
    BaseSound base;
    bool keepFirstSamples = false;
};

juce::String prepareFolders (const Options& options)
{
    // Another run may make the folder in the same moment; what counts is that it is there.
    if (! options.out.isDirectory() && ! options.out.createDirectory() &&
        ! options.out.isDirectory())
        return "cannot create the output folder " + options.out.getFullPathName();
    for (const auto& folder : options.slotFolders)
        if (! juce::File (folder).isDirectory())
            return "the sample folder " + folder + " does not exist";
    return {};
}

int render (const Options& options)
{
    if (options.json)
        say = &std::cerr;
    if (const auto problem = prepareFolders (options); problem.isNotEmpty())
    {
        std::cerr << "vokra: " << problem << "\n";
        return 1;
    }

    VokraProcessor processor;
    // The user's export choices are read, for a saved preset to carry, and never written back.
    processor.userSettings().persistent = false;
    // The level is the command line's own choice: whole words unless --match says otherwise.
    processor.userSettings().matching = options.matching;
    processor.setRateAndBufferSizeDetails (kRate, kBlockSize);
    processor.prepareToPlay (kRate, kBlockSize);

    if (const auto problem = checkPresetTarget (options); problem.isNotEmpty())
    {
        std::cerr << "vokra: " << cv::vokra::text::plain (problem) << "\n";
        return 1;
    }
    if (options.preset.isNotEmpty())
        if (const auto problem = loadPreset (processor, options.preset); problem.isNotEmpty())
        {
            std::cerr << "vokra: cannot load the preset " << cv::vokra::text::plain (options.preset)
                      << ": " << cv::vokra::text::plain (problem) << "\n";
            return 1;
        }
    if (options.tag.has_value() || options.preset.isEmpty())
        cv::vokra::setPlainValue (processor.parameterTree(), cv::vokra::ids::globalTag,
                                  static_cast<float> (options.tag.value_or (1)));
    if (options.intensity.has_value() || options.preset.isEmpty())
        cv::vokra::setPlainValue (processor.parameterTree(), cv::vokra::ids::rndIntensity,
                                  static_cast<float> (options.intensity.value_or (5)));
    waitForLoader (processor);
    if (! options.slotFolders.isEmpty())
    {
        scanSlots (processor, options);
        pinFiles (processor, options);
        waitForLoader (processor);
    }

    Batch batch (processor, options);
    for (int take = 1; take <= options.count; ++take)
        if (! batch.renderTake (take))
            return 1;

    if (options.savePreset.isNotEmpty() && ! savePreset (processor, options))
        return 1;
    return 0;
}

int listPresets()
{
    PresetManager presets;
    for (const auto& category : presets.getCategories())
        for (const auto& name : presets.getPresetsInCategory (category))
            std::cout << cv::vokra::text::plain (category + "/" + name) << "\n";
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
    if (args[0] == "--version")
    {
        std::cout << "vokra " << VOKRA_VERSION << "\n";
        return 0;
    }

    const bool wantsHelp = args.size() == 2 && (args[1] == "--help" || args[1] == "-h");
    if (wantsHelp && (args[0] == "render" || args[0] == "presets" || args[0] == "explain"))
    {
        std::cout << (args[0] == "render"    ? kUsage
                      : args[0] == "presets" ? kPresetsUsage
                                             : cv::vokra::explain::kUsage);
        return 0;
    }

    // The tool needs the framework's message loop but no desktop: without a display the framework
    // asks the desktop's settings service nothing, and that service writes its own files into the
    // user's home.
    ::unsetenv ("DISPLAY");
    ::unsetenv ("WAYLAND_DISPLAY");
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
