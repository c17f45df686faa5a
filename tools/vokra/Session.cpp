/*
 * Renders takes for the command line by driving a VokraProcessor directly, with no host and no
 * audio device. scanFolders scans each distinct slot folder once, and every Session of the run
 * installs those pools. A Session is set up by prepare (options, preset, scans) or by prepareFrom
 * (a recipe); renderTake is then called once per take. Each take restores the captured base sound,
 * seeds every random source from the take's seed, rolls the samples and then the settings, checks
 * the slots, renders, and writes to a staging file. Its text output is buffered and returned in
 * the TakeReport.
 */
#include "vokra/Session.h"

#include "engine/ParameterIds.h"
#include "files/PresetManager.h"
#include "files/Text.h"
#include "library/AudioFiles.h"
#include "processor/Parameters.h"
#include "processor/PluginProcessor.h"
#include "processor/PresetState.h"

#include <iostream>
#include <sstream>

namespace juce
{
// One step of the framework's message loop; the command line drives its own loop.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace cv::vokra::cli
{
namespace
{
// Sample rate for prepare; prepareFrom uses the recipe's own render rate instead.
constexpr double kRate = 48000.0;
constexpr int kBlockSize = 512;
// The limit for each single wait in runMessagesUntil, which is two minutes, not a limit for a
// whole take.
constexpr int kWaitTimeoutMs = 120000;
constexpr int kSlots = kNumSlots;
constexpr int kMaxRolls = 10;                      // rolls of a take that keeps coming out silent
constexpr float kSilentPeak = 1.0e-4f;             // -80 dB
constexpr juce::int64 kSeedMask = (1LL << 47) - 1; // short enough to type back in
constexpr int kDefaultTag = 1;                     // Kick
// Used only when neither --intensity nor a preset gives one.
constexpr int kDefaultIntensity = 5;

// The command line is its own message thread: it runs posted work while it waits.
bool runMessagesUntil (const std::function<bool()>& done)
{
    // The deadline is fixed once, so pending work that keeps arriving cannot stretch the wait past
    // two minutes.
    const auto deadline =
        juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (kWaitTimeoutMs);
    for (int quiet = 0;;)
    {
        // Drains every pending message before asking done(), so posted completions are seen in the
        // same pass.
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
        // done() must hold on three passes in a row, each a few milliseconds apart, because the
        // background work can post more work just as it seems finished; any false pass resets the
        // count.
        quiet = done() ? quiet + 1 : 0;
        if (quiet >= 3)
            return true;
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        juce::Thread::sleep (2);
    }
}

// With fewer folders than slots, the later slots reuse the last folder given. For example, with
// two folders, slots 3 and 4 scan the second one.
juce::File slotFolder (const RenderOptions& options, int slot)
{
    return juce::File (options.slotFolders[std::min (slot, options.slotFolders.size() - 1)]);
}

// An empty or missing entry gives a default File, and callers compare against juce::File() to mean
// "not pinned".
juce::File pinnedFile (const RenderOptions& options, int slot)
{
    const auto path =
        slot < options.pinnedFiles.size() ? options.pinnedFiles[slot] : juce::String();
    return path.isEmpty() ? juce::File() : juce::File (path);
}

// Sums the counters of one slot per distinct folder, so a folder shared by several slots is
// counted once.
void showScanProgress (const SlotLibrary& scanner, const std::map<juce::String, int>& firstSlotOf,
                       int& shown)
{
    int found = 0, analysed = 0;
    for (const auto& [path, slot] : firstSlotOf)
    {
        found += scanner.scanProgress (slot).scanProgress.load();
        analysed += scanner.scanProgress (slot).analysed.load();
    }
    // Redraws only when the total changes. Because shown starts at -1, the first call always
    // prints.
    if (found + analysed == shown)
        return;
    shown = found + analysed;
    // The leading carriage return overwrites the previous progress line in place.
    std::cerr << "\rscanning the slot folders: " << found << " files";
    if (analysed > 0)
        std::cerr << ", " << analysed << " sounds analysed";
    std::cerr << std::flush;
}

// Splits at the first slash: "Drums/Big" gives {"Drums", "Big"}. A name with no slash gives the
// whole name as category and an empty leaf.
std::pair<juce::String, juce::String> presetParts (const juce::String& name)
{
    return { name.upToFirstOccurrenceOf ("/", false, false),
             name.fromFirstOccurrenceOf ("/", false, false) };
}

juce::String bandName (int band)
{
    // The band index is clamped, so a value below 0 reads as "low" and one above 3 reads as
    // "full".
    static const juce::StringArray names { "low", "mid", "high", "full" };
    return names[juce::jlimit (0, names.size() - 1, band)];
}

// The framework's writer in the framework's one-line layout, except that strings keep the exact
// bytes of the paths they hold (see text::json).
std::string jsonOf (const juce::var& value)
{
    // Strings go through text::json at every depth, including array items and property values, not
    // just at the top.
    if (value.isString())
        return text::json (value.toString());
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
            out += (out.empty() ? "" : ", ") + text::json (property.name.toString()) + ": " +
                   jsonOf (property.value);
        return "{" + out + "}";
    }
    // Numbers, booleans and empty values fall back to the framework's own one-line writer.
    return juce::JSON::toString (value, true).toStdString();
}

float peakOf (const juce::AudioBuffer<float>& buffer)
{
    // The largest absolute sample over all channels; an empty buffer gives 0, which counts as
    // silent.
    float peak = 0.0f;
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        peak = std::max (peak, buffer.getMagnitude (channel, 0, buffer.getNumSamples()));
    return peak;
}

juce::String whyNotDecoded (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const auto opened = audiofiles::openFile (formats, file);
    // This is reached when a slot's sample failed to load. If the file still opens as usable, the
    // failure must have come later, while reading it through.
    return opened.usable() ? juce::String ("it could not be read to its end") : opened.problem;
}

// Why a slot's folder gave no file, in the words "vokra explain" uses for each file.
juce::String whyNoFile (const SamplePool& pool, const SlotFilter& filter,
                        const std::vector<UnusableFile>& unusable)
{
    // At most this many reasons are named; the rest are only counted.
    constexpr int kMostNamed = 5;
    const auto folder = pool.folder.getFullPathName();
    juce::StringArray reasons;
    // Files that could not be decoded come first, before the refusals of the decoded ones.
    for (const auto& file : unusable)
        reasons.add ("cannot decode " + file.file.getFullPathName() + " (" + file.problem + ")");
    for (int i = 0; i < pool.files.size(); ++i)
    {
        const auto name = audiofiles::fileNameOf (pool.files.getReference (i));
        const auto facts = pool.factsAt (i);
        const auto refusal = refusalFor (name, facts, filter);
        // A file refused only for being of another type, or not refused at all, does not explain
        // the empty slot, so it is left out.
        if (refusal != Refusal::otherType && refusal != Refusal::none)
            reasons.add (name + ": " + describeRefusal (refusal, facts, filter));
    }

    const juce::String label = tags::kTagChoiceLabels[static_cast<size_t> (filter.tag)];
    // With nothing to name, the folder either held no audio or held only files of other types.
    if (reasons.isEmpty())
        return pool.files.isEmpty() ? "no audio files in " + folder
                                    : "no file in " + folder + " is of the type " + label;
    // For example, eight reasons keep the first five and end with "; and 3 more".
    const int more = reasons.size() - kMostNamed;
    reasons.removeRange (kMostNamed, more);
    return "no file in " + folder + " that a slot takes as " + label + ": " +
           reasons.joinIntoString ("; ") +
           (more > 0 ? "; and " + juce::String (more) + " more" : juce::String());
}

// The normalised value whose plain value is exactly the one given, where one exists: a recipe
// holds plain values, and a take renders again bit for bit only from the very same floats.
float exactNormalised (const juce::RangedAudioParameter& parameter, float plain)
{
    // Starts from the direct conversion and nudges it by one float at a time, at most four times,
    // each step toward the side where the round trip falls short.
    auto normalised = parameter.convertTo0to1 (plain);
    for (int step = 0; step < 4 && parameter.convertFrom0to1 (normalised) != plain; ++step)
        normalised = std::nextafter (normalised,
                                     parameter.convertFrom0to1 (normalised) < plain ? 1.0f : 0.0f);
    // If no nearby float maps back exactly, it keeps the direct conversion rather than the last
    // nudged value.
    return parameter.convertFrom0to1 (normalised) == plain ? normalised
                                                           : parameter.convertTo0to1 (plain);
}
} // namespace

// All three start from the run seed. sequence is the generator that later take numbers draw from.
TakeSeeds::TakeSeeds (juce::int64 runSeed) : first (runSeed), last (runSeed), sequence (runSeed) {}

juce::int64 TakeSeeds::of (int number)
{
    // Asking for a lower number than the last one asked restarts from the run seed. That way take
    // n gets the same seed whether takes are asked for in order or not.
    if (number < lastNumber)
        *this = TakeSeeds (first);
    // The sequence advances once per take number, so every take's seed depends only on the run
    // seed and its number.
    for (; lastNumber < number; ++lastNumber)
        last = sequence.nextInt64() & kSeedMask;
    // Take 1, and any number below it, renders with the run seed itself.
    return number <= 1 ? first : last;
}

juce::int64 randomSeed()
{
    // Masked to 47 bits, the same range as every take seed.
    return juce::Random::getSystemRandom().nextInt64() & kSeedMask;
}

FolderScans scanFolders (const RenderOptions& options, Output output)
{
    FolderScans scans;
    // With no folders there are no scans, and Session::prepare skips installing them.
    if (options.slotFolders.isEmpty())
        return scans;

    // The slot library scans as it does for the plug-in, each distinct folder once, here into
    // slots of its own that nothing plays; every batch of the run then gets the pools.
    std::array<Slot, kSlots> unplayed;
    const std::atomic<float> anyType { 0.0f };
    // The scanner gets slots of its own, so scanning here touches no processor that renders.
    SlotLibrary scanner ({ &unplayed[0], &unplayed[1], &unplayed[2], &unplayed[3] }, anyType);
    scanner.startWith (options.matching);
    std::array<juce::File, kSlots> folders;
    std::map<juce::String, int> firstSlotOf; // whose counters move with the folder's scan
    for (int slot = 0; slot < kSlots; ++slot)
    {
        folders[static_cast<size_t> (slot)] = slotFolder (options, slot);
        // emplace keeps the first slot of each path, so a folder named for several slots maps to
        // one slot and is reported once.
        firstSlotOf.emplace (slotFolder (options, slot).getFullPathName(), slot);
    }
    scanner.scanFolders (folders);

    // Live progress is shown only on a terminal and never in a worker process, whose stderr is
    // collected.
    const bool live = isTerminal (stderr) && ! options.worker.has_value();
    int shown = -1;
    runMessagesUntil (
        [&]
        {
            if (live)
                showScanProgress (scanner, firstSlotOf, shown);
            return ! scanner.hasBackgroundWork();
        });
    if (live)
        std::cerr << "\r" << std::string (72, ' ') << "\r" << std::flush;

    // Keys are full paths, so this map has an entry for every slot's folder. installScans relies
    // on that when it looks the folders up with at().
    for (const auto& [path, slot] : firstSlotOf)
    {
        const auto& pool = scanner.source (slot).pool;
        auto& scan = scans[path];
        scan = std::make_unique<FolderScan>();
        scan->folder = folders[static_cast<size_t> (slot)];
        scan->files = pool.files;
        scan->durations = pool.durations;
        scan->facts = pool.facts;
        scan->unusable = scanner.unusableFiles (slot);
        output.say << "scanned " << text::plain (path) << ": " << scan->files.size()
                   << (scan->files.size() == 1 ? " audio file\n" : " audio files\n");
        for (const auto& file : scan->unusable)
            output.err << "vokra: warning: skipped " << text::plain (file.file.getFullPathName())
                       << " (" << text::plain (file.problem) << ")\n";
    }
    return scans;
}

//==============================================================================
// What every take starts from, so that a take depends on its seed alone and not on the takes
// before it.
struct BaseSound
{
    // One normalised value per processor parameter, in getParameters() order.
    std::vector<float> values;
    std::array<int, kSlots> bands {};

    void capture (VokraProcessor& processor)
    {
        values.clear();
        for (auto* parameter : processor.getParameters())
            values.push_back (parameter->getValue());
        for (int slot = 0; slot < kSlots; ++slot)
            bands[static_cast<size_t> (slot)] = processor.library().slotState (slot).band;
    }

    void restore (VokraProcessor& processor) const
    {
        const auto& parameters = processor.getParameters();
        // Only parameters that differ are written back, so an unchanged parameter sends no
        // notification. If the lists differ in length, only the shared prefix is restored.
        for (int i = 0; i < parameters.size() && i < static_cast<int> (values.size()); ++i)
            if (parameters[i]->getValue() != values[static_cast<size_t> (i)])
                parameters[i]->setValueNotifyingHost (values[static_cast<size_t> (i)]);
        for (int slot = 0; slot < kSlots; ++slot)
            processor.library().setSlotBand (slot, bands[static_cast<size_t> (slot)]);
    }
};

struct Session::State
{
    // options and scans are held by reference and must outlive the session.
    State (const RenderOptions& o, std::optional<int> t, const FolderScans& s, Output out)
        : options (o), tag (t), scans (s), output (out), renderer (processor)
    {
    }

    const RenderOptions& options;
    std::optional<int> tag;
    const FolderScans& scans;
    Output output;
    VokraProcessor processor;
    ExportRenderer renderer;
    BaseSound base;
    bool keepFirstSamples = false;
    // Buffer a take's output so that finish can hand it back in the report instead of printing it.
    std::ostringstream takeSay, takeErr;

    //==========================================================================
    // Waits for the loader, then says which rolled files failed and were replaced by others.
    bool waitForLoader (std::ostream& err)
    {
        // Warnings are printed even when the wait timed out. The return value says whether the
        // loader went quiet in time.
        const bool done =
            runMessagesUntil ([&] { return ! processor.library().hasBackgroundWork(); });
        for (const auto& warning : processor.library().takeLoadWarnings())
            err << "vokra: warning: " << text::plain (warning) << "\n";
        return done;
    }

    void setUp (double rate)
    {
        // The user's export choices are read, for a saved preset to carry, and never written back.
        processor.userSettings().persistent = false;
        // The level is the command line's own choice: whole words unless --match says otherwise.
        processor.userSettings().matching = options.matching;
        // The rate is set on the processor before prepareToPlay, so that both see the same rate
        // and block size.
        processor.setRateAndBufferSizeDetails (rate, kBlockSize);
        processor.prepareToPlay (rate, kBlockSize);
        renderer.setSoftware (juce::String ("vokra ") + VOKRA_VERSION);
        renderer.setCrop (options.crop);
        renderer.setLevelTarget (options.level);
        renderer.setMeasureLevel (options.json);
    }

    // Why the preset could not be loaded, or nothing.
    juce::String loadPreset (const juce::String& name)
    {
        // Tries the name as typed, and only then its sanitised form.
        PresetManager presets;
        PresetManager::Preset preset;
        const auto [category, leaf] = presetParts (name);
        // As "vokra presets" lists it, or as it was typed when it was saved.
        const bool found = presets.loadPreset (category, leaf, preset) ||
                           presets.loadPreset (PresetManager::sanitize (category),
                                               PresetManager::sanitize (leaf), preset);
        if (! found)
            return "no readable preset of that name in " + presets.getRoot().getFullPathName();
        // presetstate::apply returns a non-empty reason when it refuses the preset.
        if (const auto refused = presetstate::apply (processor, preset); refused.isNotEmpty())
            return refused;
        return waitForLoader (output.err) ? juce::String()
                                          : juce::String ("loading its samples timed out");
    }

    // Every slot's folder must have an entry in scans, which holds when scans came from
    // scanFolders with the same options; at() throws otherwise.
    void installScans()
    {
        for (int slot = 0; slot < kSlots; ++slot)
        {
            const auto& scan = *scans.at (slotFolder (options, slot).getFullPathName());
            processor.library().installScannedPool (slot, scan.folder, scan.files, scan.durations,
                                                    scan.facts, options.matching);
        }
    }

    void pinFiles()
    {
        for (int slot = 0; slot < kSlots; ++slot)
            if (const auto file = pinnedFile (options, slot); file != juce::File())
                loadFile (slot, file);
    }

    void loadFile (int slot, const juce::File& file) { processor.library().pinFile (slot, file); }

    //==========================================================================
    void seedDice (juce::int64 seed)
    {
        // One take seed fans out to the four slots' generators and then to the dice, in that
        // order. Changing the order would change every take rendered from a given seed.
        juce::Random mixer (seed);
        for (int slot = 0; slot < kSlots; ++slot)
            processor.library().source (slot).rng.setSeed (mixer.nextInt64());
        processor.dice().setSeed (mixer.nextInt64());
    }

    // Draws every slot's sample afresh, except pinned and locked slots, which keep theirs.
    void rollSamples()
    {
        for (int slot = 0; slot < kSlots; ++slot)
        {
            if (pinnedFile (options, slot) != juce::File() ||
                isSlotLocked (processor.parameterTree(), slot))
                continue;
            // Resetting the index makes the pick depend on the seeded generator alone, not on the
            // previous take's pick.
            processor.library().source (slot).pool.index = -1; // the pick depends on the seed alone
            // A slot whose roll fails is emptied, so that the previous take's sample does not
            // carry over.
            if (! processor.library().rollSample (slot))
                processor.library().emptySlot (slot);
        }
    }

    void rollSettings()
    {
        const auto& what = options.randomize;
        // "all" turns on each of the four groups; any other word enables only its own group.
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

    bool rollTake (int number, juce::int64 seed)
    {
        // The base sound is restored before seeding, so that nothing a previous take rolled leaks
        // into this one.
        base.restore (processor);
        seedDice (seed);
        // Take 1 keeps the base sound's samples when keepFirstSamples is set, which happens with a
        // preset alone or a recipe.
        if (! (number == 1 && keepFirstSamples))
            rollSamples();
        // The settings roll after the samples are in: tuning reads what they are.
        const bool loaded = waitForLoader (takeErr);
        rollSettings();
        // Waits again after the settings roll. If the first wait already timed out, the second
        // wait is skipped and the take counts as not loaded.
        return loaded && waitForLoader (takeErr);
    }

    //==========================================================================
    juce::String whyEmpty()
    {
        juce::StringArray reasons;
        const auto current = static_cast<tags::TagChoice> (processor.currentTag());
        // Only the first three slots count here; they are the ones checkSlots requires at least
        // one of.
        for (int slot = 0; slot < kBandpassSlot; ++slot)
        {
            const auto& pool = processor.library().source (slot).pool;
            const auto found = scans.find (pool.folder.getFullPathName());
            // Slots sharing a folder and a reason add it once.
            reasons.addIfNotAlreadyThere (
                pool.folder == juce::File()
                    ? juce::String ("slot has no folder")
                    : whyNoFile (pool, SlotFilter::forSlot (current, false, options.matching),
                                 found == scans.end() ? std::vector<UnusableFile>()
                                                      : found->second->unusable));
        }
        return "the first three slots are empty (" + reasons.joinIntoString ("; ") + ")";
    }

    // Why the take must not be written, or nothing.
    juce::String checkSlots()
    {
        bool anyOfFirstThree = false;
        for (int slot = 0; slot < kSlots; ++slot)
        {
            // An empty file in the slot state means the slot was never given one, which is not an
            // error.
            const auto path = processor.library().slotState (slot).file;
            if (path.isEmpty())
                continue;
            const auto sample = processor.layers().slot (slot).getSample();
            // The state names a file but the layer holds no sample, or a different one, so the
            // load of that file failed.
            if (sample == nullptr || sample->path != path)
                return "slot " + juce::String (slot + 1) + ": cannot decode " + path + " (" +
                       whyNotDecoded (juce::File (path)) + ")";
            // At least one of the first three slots must hold a sample; the later slots alone do
            // not make a take.
            anyOfFirstThree = anyOfFirstThree || slot < kBandpassSlot;
        }
        return anyOfFirstThree ? juce::String() : whyEmpty();
    }

    // Lets renderTake stop rerolling when nothing is loaded, since then silence is expected and
    // not bad luck.
    bool anySampleLoaded()
    {
        for (int slot = 0; slot < kSlots; ++slot)
            if (processor.layers().slot (slot).getSample() != nullptr)
                return true;
        return false;
    }

    //==========================================================================
    std::string jsonTail (const ExportRenderer::Outcome& outcome, juce::int64 seed)
    {
        juce::Array<juce::var> slots;
        for (int slot = 0; slot < kSlots; ++slot)
        {
            const auto& slotState = processor.library().slotState (slot);
            auto* entry = new juce::DynamicObject();
            entry->setProperty ("file", slotState.file.isEmpty() ? juce::var()
                                                                 : juce::var (slotState.file));
            entry->setProperty ("band", bandName (slotState.band));
            slots.add (juce::var (entry));
        }

        auto* values = new juce::DynamicObject();
        // Parameters are stored as plain values, the form that prepareFrom reads back through
        // exactNormalised.
        for (auto* parameter : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                values->setProperty (ranged->getParameterID(),
                                     ranged->convertFrom0to1 (ranged->getValue()));

        auto* take = new juce::DynamicObject();
        take->setProperty ("seed", seed);
        take->setProperty ("type", tagLabel (processor.currentTag()));
        take->setProperty ("slots", slots);
        take->setProperty ("parameters", juce::var (values));
        take->setProperty ("peak", outcome.peak);
        take->setProperty ("length", outcome.length);
        take->setProperty ("rate", targetRateForIndex (options.rate));
        // Loudness and true peak are present only when the renderer measured them, which setUp
        // turns on for --json.
        if (outcome.level.has_value())
        {
            take->setProperty ("loudness", outcome.level->loudness);
            take->setProperty ("true_peak", outcome.level->truePeak);
        }
        const auto object = jsonOf (juce::var (take));
        // Drops the opening brace and prefixes a comma, so the tail continues an object that the
        // caller has already opened. For example, {"seed": 5} becomes , "seed": 5} with its
        // closing brace kept.
        return ", " + object.substr (1);
    }

    void reportSlots()
    {
        for (int slot = 0; slot < kSlots; ++slot)
        {
            const auto& file = processor.library().slotState (slot).file;
            takeSay << "  slot " << slot + 1 << ": "
                    << (file.isEmpty() ? std::string ("(no file fits)")
                                       : text::plain (audiofiles::fileNameOf (file)))
                    << "\n";
        }
    }

    TakeReport fail (TakeReport report, const juce::String& problem)
    {
        // Failure text goes to the take's own error buffer, and the report still carries it
        // through finish.
        takeErr << "vokra: take " << report.number << " (seed " << report.seed
                << "): " << text::plain (problem) << "; nothing written\n";
        return finish (std::move (report));
    }

    TakeReport finish (TakeReport report)
    {
        report.say = takeSay.str();
        report.err = takeErr.str();
        // Clearing the buffers makes the next take's report start empty.
        takeSay.str ({});
        takeErr.str ({});
        return report;
    }
};

//==============================================================================
Session::Session (const RenderOptions& options, std::optional<int> tag, const FolderScans& scans,
                  Output output)
    : state (std::make_unique<State> (options, tag, scans, output))
{
}

Session::~Session() = default;

juce::String Session::prepare()
{
    auto& s = *state;
    // Sets up first, so that the preset loads into a prepared processor.
    s.setUp (kRate);
    if (s.options.preset.isNotEmpty())
        if (const auto problem = s.loadPreset (s.options.preset); problem.isNotEmpty())
            return "cannot load the preset " + s.options.preset + ": " + problem;
    // The type and the intensity override a preset only when they were given. Without a preset the
    // defaults apply; otherwise the preset's own values stand.
    if (s.tag.has_value() || s.options.preset.isEmpty())
        setPlainValue (s.processor.parameterTree(), ids::globalTag,
                       static_cast<float> (s.tag.value_or (kDefaultTag)));
    if (s.options.intensity.has_value() || s.options.preset.isEmpty())
        setPlainValue (s.processor.parameterTree(), ids::rndIntensity,
                       static_cast<float> (s.options.intensity.value_or (kDefaultIntensity)));
    s.waitForLoader (s.output.err);
    if (! s.options.slotFolders.isEmpty())
    {
        s.installScans();
        s.pinFiles();
        s.waitForLoader (s.output.err);
    }
    // Captured last, after the preset, overrides, scans and pins, so every take starts from the
    // same full state.
    s.base.capture (s.processor);
    // With a preset alone the first take plays the preset's own files.
    s.keepFirstSamples = s.options.slotFolders.isEmpty();
    return {};
}

juce::String Session::prepareFrom (const TakeRecipe& recipe)
{
    auto& s = *state;
    // The recipe's rate, crop and seed replace the options' values, so the take renders as it was
    // recorded.
    s.setUp (recipe.renderRate);
    s.renderer.setCrop (recipe.crop);
    s.renderer.setSeed (recipe.seed);
    const auto tag = tagIndex (recipe.type);
    if (! tag.has_value())
        return "the recipe names an unknown sample type \"" + recipe.type + "\"";
    setPlainValue (s.processor.parameterTree(), ids::globalTag, static_cast<float> (*tag));
    s.waitForLoader (s.output.err);

    for (int slot = 0; slot < kSlots; ++slot)
    {
        const auto& source = recipe.slots[static_cast<size_t> (slot)];
        const auto file = recipe.sourceFile (slot);
        // Only the folder is installed, with no file lists; the sample itself comes from the
        // recipe's file below.
        if (source.folder.isNotEmpty())
            s.processor.library().installScannedPool (slot, juce::File (source.folder), {}, {}, {},
                                                      s.options.matching);
        if (file == juce::File())
            s.processor.library().emptySlot (slot);
        else if (! file.existsAsFile())
            return "the source file " + file.getFullPathName() + " of slot " +
                   juce::String (slot + 1) + " is not there";
        else
            s.loadFile (slot, file);
    }
    // Parameters are set after the files. IDs that this processor does not know are skipped
    // silently.
    for (const auto& [id, plain] : recipe.parameters)
        if (auto* parameter = s.processor.parameterTree().getParameter (id))
            parameter->setValueNotifyingHost (exactNormalised (*parameter, plain));
    if (! s.waitForLoader (s.output.err))
        return "loading the source files timed out";
    // Bands are set only after the loader has finished.
    for (int slot = 0; slot < kSlots; ++slot)
        s.processor.library().setSlotBand (slot, recipe.slots[static_cast<size_t> (slot)].band);
    s.base.capture (s.processor);
    // Take 1 keeps the recipe's files instead of rolling new ones.
    s.keepFirstSamples = true;
    return {};
}

TakeReport Session::renderTake (int number, juce::int64 seed, const juce::File& staging,
                                const juce::File& named)
{
    auto& s = *state;
    TakeReport report;
    report.number = number;
    report.seed = seed;
    report.typeWord = typeWord();
    // Each attempt renders under the current seed, and report.seed always holds the seed that was
    // last used.
    for (int attempt = 1;; ++attempt)
    {
        report.seed = seed;
        if (! s.rollTake (number, seed))
            return s.fail (report, "loading samples timed out");
        const auto problem = s.checkSlots();
        // With --allow-partial, a take with a problem slot is still rendered.
        if (problem.isNotEmpty() && ! s.options.allowPartial)
            return s.fail (report, problem);

        s.renderer.renderOfflineToWaveform();
        // A take louder than the threshold is kept. So is a take with no sample loaded anywhere,
        // since rolling again could not change it.
        if (peakOf (s.renderer.lastRender()) > kSilentPeak || ! s.anySampleLoaded())
            break;
        if (attempt >= kMaxRolls)
            return s.fail (report,
                           "the take stayed silent through " + juce::String (kMaxRolls) + " rolls");
        s.takeSay << "  (seed " << seed << " came out silent: rolling again)\n";
        // A roll again follows from the take's own seed, never from the takes around it.
        seed = juce::Random (seed).nextInt64() & kSeedMask;
    }

    s.takeSay << "[" << number << "/" << s.options.count << "] " << s.renderer.currentTagText()
              << "  seed " << report.seed << "\n";
    s.reportSlots();
    // The renderer gets the seed the take finally rendered with, not the one it was asked for.
    s.renderer.setSeed (report.seed);
    const VokraSettings::ExportChoice choice { s.options.out.getFullPathName(), s.options.format,
                                               s.options.bitDepth, s.options.rate };
    // Written to the staging file; named is used only in the failure message, and publishing under
    // that name happens elsewhere.
    const auto outcome = s.renderer.writeRender (staging, choice, false);
    if (! outcome.succeeded())
        return s.fail (report, "could not write " + named.getFullPathName() +
                                   " (the disk may be full or the folder not writable)");
    report.written = true;
    report.staged = staging;
    report.jsonTail = s.jsonTail (outcome, report.seed);
    return s.finish (std::move (report));
}

juce::String Session::typeWord() const
{
    return tagWord (state->renderer.currentTagText());
}

juce::String Session::presetName() const
{
    // The leaf only: "Drums/Big" gives "Big".
    return presetParts (state->options.preset).second;
}

bool Session::savePreset (Output output)
{
    auto& s = *state;
    PresetManager presets;
    const auto [category, leaf] = presetParts (s.options.savePreset);
    const auto saved = PresetManager::savedName (category, leaf);
    // Without --overwrite an existing preset is not replaced; the message that follows tells that
    // case apart from other failures.
    if (! presets.savePreset (presetstate::capture (s.processor, category, leaf),
                              s.options.overwrite))
    {
        const bool exists = presets.presetFile (category, leaf).exists();
        output.err << "vokra: could not save the preset " << text::plain (saved)
                   << (exists ? ": it exists (--overwrite replaces it)"
                              : " in " + text::plain (presets.getRoot().getFullPathName()))
                   << "\n";
        return false;
    }
    output.say << "saved preset " << text::plain (saved) << " as "
               << text::plain (presets.presetFile (category, leaf).getFullPathName()) << "\n";
    return true;
}

// Lists each preset as "category/name", the form that presetParts splits again.
juce::StringArray presetNames()
{
    PresetManager presets;
    juce::StringArray names;
    for (const auto& category : presets.getCategories())
        for (const auto& name : presets.getPresetsInCategory (category))
            names.add (category + "/" + name);
    return names;
}

juce::String checkPresetTarget (const RenderOptions& options)
{
    // Checked before rendering, so that a run does not end by failing to save over an existing
    // preset.
    if (options.savePreset.isEmpty() || options.overwrite)
        return {};
    const auto [category, leaf] = presetParts (options.savePreset);
    if (! PresetManager().presetFile (category, leaf).exists())
        return {};
    return "the preset " + PresetManager::savedName (category, leaf) + " exists (--overwrite " +
           "replaces it)";
}

} // namespace cv::vokra::cli
