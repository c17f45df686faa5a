/*
 * Runs the takes of a render as one batch per requested type, each batch numbered 1 to count and
 * narrowed by --shard. runTakes renders them here through LocalRun, or starts worker processes
 * through ParallelRun; each worker runs runAsWorker and sends back frames. Every take is first
 * written to a hidden staging file in the output folder. A Publisher, used by both paths, then
 * gives it the first free name, prints it and updates the shared Totals. The run seed and stamp
 * are passed to the workers, and seeds are asked for by take number, so a take's seed does not
 * depend on which process renders it.
 */
#include "vokra/Run.h"

#include "files/Text.h"
#include "vokra/Names.h"
#include "vokra/Session.h"
#include "vokra/Workers.h"

#include <cerrno>
#include <fcntl.h>
#include <iostream>
#include <linux/fs.h>
#include <sstream>
#include <sys/syscall.h>
#include <unistd.h>

namespace cv::vokra::cli
{
namespace
{
// How many taken names moveIntoPlace steps past before it gives up on a take.
constexpr int kMaxNameRaces = 1000;

// One line on a terminal that says how far the run is; cleared before any other line.
class Progress
{
public:
    // The line is drawn only on a terminal and never with --json, where stderr carries the run's
    // readable text.
    Progress (int takes, bool json)
        : total (takes), live (isTerminal (stderr) && ! json),
          started (juce::Time::getMillisecondCounterHiRes())
    {
    }

    // Blanks the line with kWidth spaces between two carriage returns, leaving the cursor at its
    // start.
    void clear()
    {
        if (live && shown)
            std::cerr << "\r" << std::string (kWidth, ' ') << "\r" << std::flush;
        shown = false;
    }

    void show (int done)
    {
        // A run of a single take shows no progress.
        if (! live || total <= 1)
            return;
        const double seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
        // Example: 10 of 40 takes done in 5 s gives 2.0 takes/s and 15 s left; before any time has
        // passed, both show 0.
        const double rate = seconds > 0.0 ? done / seconds : 0.0;
        const double left = rate > 0.0 ? (total - done) / rate : 0.0;
        std::cerr << "\r" << done << "/" << total << " takes, " << juce::String (rate, 1)
                  << " takes/s, " << juce::roundToInt (left) << " s left  " << std::flush;
        shown = true;
    }

private:
    static constexpr int kWidth = 60;
    int total;
    bool live, shown = false;
    double started;
};

// Gives the staged file its name unless that name exists: 0, or the error. A hard link is the
// check and the naming in one step; a file system without links is asked to rename without
// replacing, and one that cannot do that either gets a look and a rename.
int publishWithoutReplacing (const char* staged, const char* name)
{
    // link fails with EEXIST when the name exists, so one call both checks and names. The staged
    // name is then removed, leaving a single link to the file.
    if (::link (staged, name) == 0)
    {
        ::unlink (staged);
        return 0;
    }
    if (errno == EEXIST)
        return EEXIST;
    // Reached when linking fails for another reason. renameat2 is called directly through syscall;
    // with RENAME_NOREPLACE it fails with EEXIST instead of replacing an existing file.
    if (::syscall (SYS_renameat2, AT_FDCWD, staged, AT_FDCWD, name, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno == EEXIST)
        return EEXIST;
    // Last fallback: look for the name, then do a plain rename; the result is 0 or the errno of
    // the rename.
    if (::access (name, F_OK) == 0)
        return EEXIST;
    return ::rename (staged, name) == 0 ? 0 : errno;
}

// Where the takes of one process's share are named, published and counted.
class Publisher
{
public:
    Publisher (const RenderOptions& o, Totals& t, int total)
        : options (o), totals (t), progress (total, o.json)
    {
    }

    // With --json, stdout carries only the JSON lines, so readable text goes to stderr.
    std::ostream& say() { return options.json ? std::cerr : std::cout; }

    void text (const std::string& sayText, const std::string& errText)
    {
        // Clears the progress line first so that other text never lands on it.
        progress.clear();
        say() << sayText << std::flush;
        std::cerr << errText << std::flush;
    }

    void publish (TakeReport report, TakeNamer& namer, const NameFields& base)
    {
        text (report.say, report.err);
        // The name uses the type, number and seed from the report, not those in base.
        auto fields = base;
        fields.type = report.typeWord;
        fields.number = report.number;
        fields.seed = report.seed;
        // A take that was written but could not be moved into place counts as failed; by then its
        // staged file has been removed.
        if (report.written && ! moveIntoPlace (report, namer, fields))
        {
            std::cerr << "vokra: take " << report.number << " (seed " << report.seed
                      << "): could not publish it under a free name in "
                      << text::plain (options.out.getFullPathName()) << "; nothing written\n";
            report.written = false;
        }
        if (report.written)
            ++totals.written;
        else
            ++totals.failed;
        // done also grows in failed(), so the progress rate covers every finished take; skipped
        // takes are not counted in done.
        ++done;
        progress.show (done);
    }

    void failed (int count)
    {
        totals.failed += count;
        done += count;
    }

    void skipped (int count) { totals.skipped += count; }
    // True after the first failure, and only with --fail-fast; callers check it before each take.
    bool shouldStop() const { return options.failFast && totals.failed > 0; }
    void finish() { progress.clear(); }

private:
    // The staged take under the first free name; a run beside this one may take a name between
    // the look and the link, and then the next one is tried.
    bool moveIntoPlace (TakeReport& report, TakeNamer& namer, const NameFields& fields)
    {
        const auto staged = report.staged.getFullPathName().toRawUTF8();
        // Each EEXIST means the candidate name was taken, so namer.skip moves to the next name and
        // publishing is tried again, up to kMaxNameRaces times. Any other error ends the loop at
        // once.
        for (int race = 0; race < kMaxNameRaces; ++race)
        {
            const auto file = namer.candidate (fields);
            const int result = publishWithoutReplacing (staged, file.getFullPathName().toRawUTF8());
            if (result == 0)
            {
                namer.published();
                say() << "  wrote " << text::plain (file.getFullPathName()) << "\n";
                if (options.json)
                    std::cout << "{\"file\": " << text::json (file.getFullPathName())
                              << report.jsonTail << std::endl;
                return true;
            }
            if (result != EEXIST)
                break;
            namer.skip();
        }
        ::unlink (staged);
        return false;
    }

    const RenderOptions& options;
    Totals& totals;
    Progress progress;
    int done = 0;
};

// One batch per --type value, in order; with no types, a single batch with an empty tag.
std::vector<std::optional<int>> batchTags (const RenderOptions& options)
{
    std::vector<std::optional<int>> tags;
    for (int tag : options.tags)
        tags.emplace_back (tag);
    if (tags.empty())
        tags.emplace_back();
    return tags;
}

// The take numbers of this process's share of a batch, in order.
std::vector<int> shareOf (const RenderOptions& options, const Share& worker)
{
    std::vector<int> numbers;
    // ordinal counts only numbers inside the shard, because && skips ++ordinal for the others; the
    // worker split is made by that ordinal. Example: count 10 with shard 2 of 3 gives 2, 5 and 8;
    // worker 1 of 2 then takes ordinals 1 and 3, so 2 and 8. A default Share, 1 of 1, takes all.
    int ordinal = 0;
    for (int number = 1; number <= options.count; ++number)
        if (options.shard.includes (number) && worker.includes (++ordinal))
            numbers.push_back (number);
    return numbers;
}

juce::File stagingFile (const RenderOptions& options, int batch, int number, int owner)
{
    // The hidden name .vokra-stage-OWNER-BATCH-NUMBER plus the format's extension sits in the
    // output folder itself, so link and rename stay within one file system. The owner pid keeps
    // concurrent runs apart, and the batch keeps batches apart.
    return options.out.getChildFile (".vokra-stage-" + juce::String (owner) + "-" +
                                     juce::String (batch) + "-" + juce::String (number) +
                                     extensionForFormat (options.format));
}

juce::String prepareFolders (const RenderOptions& options)
{
    // Another run may make the folder in the same moment; what counts is that it is there.
    if (! options.out.isDirectory() && ! options.out.createDirectory() &&
        ! options.out.isDirectory())
        return "cannot create the output folder " + options.out.getFullPathName();
    // Every --slot folder must be a directory before anything renders.
    for (const auto& folder : options.slotFolders)
        if (! juce::File (folder).isDirectory())
            return "the sample folder " + folder + " does not exist";
    return {};
}

//==============================================================================
// Renders the share here, one take after another.
class LocalRun
{
public:
    LocalRun (const RenderOptions& o, Totals& totals, int total)
        : options (o), publisher (o, totals, total)
    {
    }

    bool run (const FolderScans& scans, juce::int64 runSeed)
    {
        const auto tags = batchTags (options);
        bool going = true;
        for (size_t batch = 0; batch < tags.size(); ++batch)
        {
            // After a batch stops the run, each later batch adds its whole share to skipped.
            if (going)
                going = runBatch (scans, tags[batch], static_cast<int> (batch) + 1, runSeed);
            else
                publisher.skipped (static_cast<int> (shareOf (options, {}).size()));
        }
        publisher.finish();
        return going;
    }

private:
    bool runBatch (const FolderScans& scans, std::optional<int> tag, int batch, juce::int64 runSeed)
    {
        // A default Share keeps every number of the shard.
        const auto numbers = shareOf (options, {});
        std::ostringstream sayText, errText;
        // Session output is caught in strings and printed through the publisher, so the progress
        // line is cleared first.
        Session session (options, tag, scans, { sayText, errText });
        const auto problem = session.prepare();
        publisher.text (sayText.str(), errText.str());
        if (problem.isNotEmpty())
        {
            std::cerr << "vokra: " << text::plain (problem) << "\n";
            publisher.failed (static_cast<int> (numbers.size()));
            // Every take of the batch counts as failed; the run goes on to the next batch unless
            // --fail-fast is set.
            return ! options.failFast;
        }

        TakeNamer namer (options.out, options.nameTemplate, extensionForFormat (options.format));
        // seeds.of is asked by take number, not by position in numbers, just as runAsWorker does.
        TakeSeeds seeds (runSeed);
        // base is take 1 of count with seed 0; the number and seed are set per take below, and
        // publish takes the type, number and seed from the report.
        const NameFields base { session.typeWord(),  1, options.count, 0, options.stamp,
                                session.presetName() };
        for (size_t i = 0; i < numbers.size(); ++i)
        {
            // Checked before each take, so with --fail-fast the takes after the first failure are
            // counted as skipped, not rendered.
            if (publisher.shouldStop())
            {
                publisher.skipped (static_cast<int> (numbers.size() - i));
                return false;
            }
            const int number = numbers[i];
            const auto seed = seeds.of (number);
            auto fields = base;
            fields.number = number;
            fields.seed = seed;
            // renderTake writes into a staging file named with this process's pid and is also
            // given the current candidate name; publish then moves the take under the first free
            // name.
            publisher.publish (session.renderTake (number, seed,
                                                   stagingFile (options, batch, number, ::getpid()),
                                                   namer.candidate (fields)),
                               namer, base);
        }
        // The preset is saved once per batch, after its takes; a failed save counts as one failed
        // take.
        if (options.savePreset.isNotEmpty() &&
            ! session.savePreset ({ publisher.say(), std::cerr }))
            publisher.failed (1);
        return ! publisher.shouldStop();
    }

    const RenderOptions& options;
    Publisher publisher;
};

//==============================================================================
// A worker: renders its share and hands every take back as a frame.
void runAsWorker (const RenderOptions& options, juce::int64 runSeed)
{
    // The folder scan's output is caught and sent as the first frame, before any batch.
    std::ostringstream sayText, errText;
    const auto scans = scanFolders (options, { sayText, errText });
    Frame preamble;
    preamble.ok = true;
    preamble.report.say = sayText.str();
    preamble.report.err = errText.str();
    sendFrame (preamble);

    const auto tags = batchTags (options);
    for (size_t index = 0; index < tags.size(); ++index)
    {
        const int batch = static_cast<int> (index) + 1;
        std::ostringstream batchSay, batchErr;
        Session session (options, tags[index], scans, { batchSay, batchErr });
        const auto problem = session.prepare();
        Frame ready;
        ready.batch = batch;
        // ok is false when prepare failed. The parent then counts all the batch's takes as failed,
        // and this worker sends no take frames for that batch.
        ready.ok = problem.isEmpty();
        ready.report.say = batchSay.str();
        ready.report.err =
            batchErr.str() +
            (problem.isEmpty() ? std::string() : "vokra: " + text::plain (problem) + "\n");
        sendFrame (ready);
        if (! ready.ok)
            continue;

        TakeNamer namer (options.out, options.nameTemplate, extensionForFormat (options.format));
        TakeSeeds seeds (runSeed);
        // Only this worker's part of the share, picked by ordinal using options.worker.
        for (int number : shareOf (options, *options.worker))
        {
            const auto seed = seeds.of (number);
            const NameFields fields { session.typeWord(), number,
                                      options.count,      seed,
                                      options.stamp,      session.presetName() };
            Frame take;
            take.batch = batch;
            take.number = number;
            take.report =
                session.renderTake (number, seed, stagingFile (options, batch, number, ::getppid()),
                                    namer.candidate (fields));
            // The worker never names the take; it hands over the staged file, and the parent
            // publishes it.
            take.ok = take.report.written;
            sendFrame (take);
        }
    }
}

//==============================================================================
// Hands the share to worker processes and publishes what they send in take order.
class ParallelRun
{
public:
    ParallelRun (const RenderOptions& o, Totals& totals, int total)
        : options (o), publisher (o, totals, total)
    {
    }

    bool run (const juce::StringArray& arguments, int jobs, juce::int64 runSeed)
    {
        auto args = arguments;
        // Every worker gets the same run seed and stamp, so seeds and names match those a single
        // process would use.
        args.addArray ({ "--seed", juce::String (runSeed), "--stamp", options.stamp });
        WorkerPool pool (args, jobs);
        const auto tags = batchTags (options);
        // Frames arrive in whatever order workers finish, and each waits here until the loop
        // reaches its key. Take frames are keyed by batch and number; other frames by batch and
        // the negated worker index.
        std::map<std::pair<int, int>, Frame> waiting; // (batch, number) or (batch, -worker)
        const auto wait = [&] (std::pair<int, int> key) -> Frame*
        {
            for (;;)
            {
                if (auto found = waiting.find (key); found != waiting.end())
                    return &found->second;
                Frame frame;
                int worker = 0;
                // pool.next returns false when no more frames will come; wait then returns
                // nullptr.
                if (! pool.next (frame, worker))
                    return nullptr;
                const auto frameKey = frame.number == 0
                                          ? std::make_pair (frame.batch, -worker)
                                          : std::make_pair (frame.batch, frame.number);
                waiting[frameKey] = std::move (frame);
            }
        };

        // Only the preamble keyed to worker 1 is printed; other workers' preambles stay in
        // waiting.
        if (auto* preamble = wait ({ 0, -1 }))
            publisher.text (preamble->report.say, preamble->report.err);
        bool stopped = false;
        for (size_t index = 0; index < tags.size(); ++index)
        {
            const int batch = static_cast<int> (index) + 1;
            // This process's whole share; each number is expected from exactly one worker.
            const auto numbers = shareOf (options, {});
            if (stopped)
            {
                publisher.skipped (static_cast<int> (numbers.size()));
                continue;
            }
            // The ready frame keyed to worker 1 stands for the whole batch.
            auto* ready = wait ({ batch, -1 });
            if (ready != nullptr)
                publisher.text (ready->report.say, ready->report.err);
            if (ready == nullptr || ! ready->ok)
            {
                publisher.failed (static_cast<int> (numbers.size()));
                stopped = options.failFast;
                continue;
            }
            TakeNamer namer (options.out, options.nameTemplate,
                             extensionForFormat (options.format));
            // type is left empty because publish takes it from each report. The preset name is the
            // text after the first '/', so drums/Punchy gives Punchy.
            const NameFields base { {},
                                    1,
                                    options.count,
                                    0,
                                    options.stamp,
                                    options.preset.fromFirstOccurrenceOf ("/", false, false) };
            // Takes are published in take order whatever order they arrive in, so names are given
            // out in take order.
            for (size_t i = 0; i < numbers.size(); ++i)
            {
                if (publisher.shouldStop())
                {
                    publisher.skipped (static_cast<int> (numbers.size() - i));
                    stopped = true;
                    break;
                }
                // Blocks until this take's frame arrives, keeping any frames that come first.
                auto* take = wait ({ batch, numbers[i] });
                // nullptr here means every frame has been read and this take's frame never came.
                if (take == nullptr)
                {
                    std::cerr << "vokra: take " << numbers[i]
                              << ": the worker rendering it stopped\n";
                    publisher.failed (1);
                    continue;
                }
                publisher.publish (std::move (take->report), namer, base);
                // Erased after publishing, so waiting holds only frames not yet used.
                waiting.erase ({ batch, numbers[i] });
            }
        }
        // Workers are stopped before the leftover staged files are removed.
        pool.stop();
        removeLeftovers();
        publisher.finish();
        return ! stopped;
    }

private:
    // Takes the workers staged but the run never published (it stopped at a failure).
    void removeLeftovers()
    {
        // Matches only staging files named with this process's pid, which is the pid the workers
        // put in them.
        const auto prefix = ".vokra-stage-" + juce::String (::getpid()) + "-";
        for (const auto& entry :
             juce::RangedDirectoryIterator (options.out, false, prefix + "*", juce::File::findFiles,
                                            juce::File::FollowSymlinks::no))
            entry.getFile().deleteFile();
    }

    const RenderOptions& options;
    Publisher publisher;
};

int defaultJobs()
{
    // At least 1, even if the CPU count reads 0.
    return std::max (1, juce::SystemStats::getNumCpus());
}
} // namespace

bool runTakes (const RenderOptions& given, const juce::StringArray& arguments, Totals& totals)
{
    auto options = given;
    // Set once here and handed to the workers, so every take of the run shares the same stamp.
    if (options.stamp.isEmpty())
        options.stamp = exportTimeStamp (juce::Time::getCurrentTime());
    // Without --seed, a random run seed is drawn here once, for all batches and workers.
    const auto runSeed = options.seed.value_or (randomSeed());
    if (const auto problem = prepareFolders (options); problem.isNotEmpty())
    {
        std::cerr << "vokra: " << text::plain (problem) << "\n";
        // A folder problem counts as one failure, however many takes were asked for.
        totals.failed += 1;
        return ! options.failFast;
    }
    // A worker only renders and sends frames; the parent keeps the totals.
    if (options.worker.has_value())
    {
        runAsWorker (options, runSeed);
        return true;
    }

    // takes is the number per batch for this process's shard, and total spans all batches.
    // Example: count 6, shard 1 of 2 and two types give 3 takes and a total of 6.
    const auto takes = static_cast<int> (shareOf (options, {}).size());
    const int total = takes * static_cast<int> (batchTags (options).size());
    // A saved preset is the last take's sound, which only a run in one process holds.
    const int jobs = options.savePreset.isNotEmpty()
                         ? 1
                         : std::min (options.jobs > 0 ? options.jobs : defaultJobs(), takes);
    // jobs is capped at takes, so 8 CPUs with 3 takes start 3 workers; a run of one take, or none,
    // renders in this process.
    if (jobs > 1)
    {
        // Sounds are analysed here once and kept in the index, so the workers only read them.
        if (options.matching == tags::Matching::sound)
        {
            // The scan's text is dropped here; each worker sends its own scan output in its
            // preamble frame.
            std::ostringstream quiet;
            scanFolders (options, { quiet, quiet });
        }
        return ParallelRun (options, totals, total).run (arguments, jobs, runSeed);
    }

    // Scan text goes to stderr with --json, as Publisher::say does.
    const auto scans = scanFolders (options, { options.json ? std::cerr : std::cout, std::cerr });
    return LocalRun (options, totals, total).run (scans, runSeed);
}

void printSummary (const Totals& totals, double seconds, bool json)
{
    auto& say = json ? std::cerr : std::cout;
    // Example: 1 written, 2 failed and 0 skipped in 3.04 s prints "done: 1 take written, 2 failed,
    // 0 skipped in 3.0 s".
    say << "done: " << totals.written << (totals.written == 1 ? " take" : " takes") << " written, "
        << totals.failed << " failed, " << totals.skipped << " skipped in "
        << juce::String (seconds, 1) << " s\n";
}

} // namespace cv::vokra::cli
