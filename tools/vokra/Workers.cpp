/*
 * Splits a render across several processes and carries each result back to the parent as a
 * length-prefixed frame. A worker calls sendFrame, which writes one header line holding the tag,
 * batch, number, ok flag, seed and the byte lengths of five texts, followed by the texts with
 * nothing between them. WorkerPool spawns the workers with their standard output on a pipe.
 * readSome polls the open pipes into per-worker buffers, and next hands out whole frames as
 * parseFrame completes them. The lengths, not separators, split the texts, so a message may
 * contain newlines and spaces.
 */
#include "vokra/Workers.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace cv::vokra::cli
{
namespace
{
// The reader counts this as one field and scans it with %15s into a 16-byte buffer without
// comparing it, so it must stay a single word of at most 15 characters.
constexpr const char* kFrameTag = "VOKRA-FRAME";
constexpr size_t kReadChunk = 65536;

// An unset staging file travels as an empty path of length 0, which parseFrame turns back into
// juce::File().
std::string staged (const TakeReport& report)
{
    return report.staged == juce::File() ? std::string()
                                         : report.staged.getFullPathName().toStdString();
}

// The header's numbers and the five texts that follow it.
bool parseFrame (std::string& buffer, Frame& frame)
{
    // The header is incomplete until its newline has arrived, so the caller must read more first.
    const auto end = buffer.find ('\n');
    if (end == std::string::npos)
        return false;
    char tag[16] = {};
    int ok = 0;
    long long seed = 0;
    size_t lengths[5] = {};
    if (std::sscanf (buffer.c_str(), "%15s %d %d %d %lld %zu %zu %zu %zu %zu", tag, &frame.batch,
                     &frame.number, &ok, &seed, &lengths[0], &lengths[1], &lengths[2], &lengths[3],
                     &lengths[4]) != 10)
        throw std::runtime_error ("a worker sent a damaged frame");
    // For example, a 40-byte header line with lengths 20, 4, 10, 0 and 30 gives a total of 104.
    // With only 90 bytes buffered the frame waits, and nothing is consumed.
    size_t total = end + 1;
    for (auto length : lengths)
        total += length;
    if (buffer.size() < total)
        return false;

    size_t at = end + 1;
    const auto take = [&] (size_t length)
    {
        auto text = buffer.substr (at, length);
        at += length;
        return text;
    };
    frame.ok = ok != 0;
    frame.report = {};
    frame.report.number = frame.number;
    // A frame numbered 0 reports a batch made ready, so it never counts as a written take, even
    // when ok.
    frame.report.written = frame.ok && frame.number > 0;
    frame.report.seed = seed;
    const auto path = take (lengths[0]);
    frame.report.staged =
        path.empty()
            ? juce::File()
            : juce::File (juce::String::fromUTF8 (path.data(), static_cast<int> (path.size())));
    const auto type = take (lengths[1]);
    frame.report.typeWord = juce::String::fromUTF8 (type.data(), static_cast<int> (type.size()));
    frame.report.say = take (lengths[2]);
    frame.report.err = take (lengths[3]);
    frame.report.jsonTail = take (lengths[4]);
    // Any bytes of a following frame stay at the front of the buffer, ready for the next call.
    buffer.erase (0, total);
    return true;
}
} // namespace

void sendFrame (const Frame& frame)
{
    const auto& report = frame.report;
    const auto path = staged (report);
    const auto type = report.typeWord.toStdString();
    std::string out = std::string (kFrameTag) + " " + std::to_string (frame.batch) + " " +
                      std::to_string (frame.number) + " " + (frame.ok ? "1" : "0") + " " +
                      std::to_string (report.seed) + " " + std::to_string (path.size()) + " " +
                      std::to_string (type.size()) + " " + std::to_string (report.say.size()) +
                      " " + std::to_string (report.err.size()) + " " +
                      std::to_string (report.jsonTail.size()) + "\n";
    out += path + type + report.say + report.err + report.jsonTail;
    // Anything else the worker writes to standard output lands in the same pipe and makes
    // parseFrame throw. The flush sends the whole frame at once, so the parent is not left waiting
    // for a buffered tail.
    std::fwrite (out.data(), 1, out.size(), stdout);
    std::fflush (stdout);
}

struct WorkerPool::Worker
{
    pid_t pid = -1;
    int output = -1;
    std::string buffer;
    bool ended = false;
};

WorkerPool::WorkerPool (const juce::StringArray& renderArguments, int count)
{
    // Workers are numbered from 1, and each is passed its index and the count as --worker K/N.
    for (int index = 1; index <= count; ++index)
    {
        auto worker = std::make_unique<Worker>();
        int fds[2] = { -1, -1 };
        if (::pipe (fds) != 0)
            throw std::runtime_error ("cannot start the worker processes");
        juce::StringArray args { "vokra", "render" };
        args.addArray (renderArguments);
        args.addArray ({ "--worker", juce::String (index) + "/" + juce::String (count) });
        std::vector<std::string> strings;
        for (const auto& arg : args)
            strings.push_back (arg.toStdString());
        std::vector<char*> argv;
        for (auto& string : strings)
            argv.push_back (string.data());
        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        // The child gets the write end as its standard output and keeps neither of the original
        // descriptors.
        posix_spawn_file_actions_adddup2 (&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose (&actions, fds[0]);
        posix_spawn_file_actions_addclose (&actions, fds[1]);
        // The very program that runs now, whatever the PATH says.
        const int spawned =
            ::posix_spawn (&worker->pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy (&actions);
        ::close (fds[1]);
        // The parent closes its own write end just above, so the pipe reports end of file once the
        // worker exits. readSome relies on that end of file to mark the worker ended.
        if (spawned != 0)
        {
            ::close (fds[0]);
            throw std::runtime_error ("cannot start the worker processes");
        }
        worker->output = fds[0];
        workers.push_back (std::move (worker));
    }
}

WorkerPool::~WorkerPool()
{
    stop();
}

bool WorkerPool::ended (int worker) const
{
    // The worker number is 1-based and must lie between 1 and the count; it is not checked here.
    return workers[static_cast<size_t> (worker - 1)]->ended;
}

void WorkerPool::stop()
{
    // Each live worker is sent SIGTERM and then waited for, so stop blocks until every worker has
    // exited and leaves none unreaped.
    for (auto& worker : workers)
    {
        if (worker->pid > 0)
        {
            ::kill (worker->pid, SIGTERM);
            ::waitpid (worker->pid, nullptr, 0);
            worker->pid = -1;
        }
        if (worker->output >= 0)
            ::close (worker->output);
        worker->output = -1;
        worker->ended = true;
    }
}

bool WorkerPool::next (Frame& frame, int& index)
{
    for (;;)
    {
        // Frames already buffered are handed out before any new read, starting from worker 1. When
        // one read brings several frames, they come out over successive calls.
        for (size_t i = 0; i < workers.size(); ++i)
            if (parseFrame (workers[i]->buffer, frame))
            {
                index = static_cast<int> (i) + 1;
                return true;
            }
        if (! readSome())
            return false;
    }
}

// Reads what the workers have written; false when all have ended and nothing is left.
bool WorkerPool::readSome()
{
    std::vector<pollfd> polled;
    std::vector<Worker*> owners;
    for (auto& worker : workers)
        if (worker->output >= 0)
        {
            polled.push_back ({ worker->output, POLLIN, 0 });
            owners.push_back (worker.get());
        }
    if (polled.empty())
        return false;
    // When poll is interrupted, every revents stays zero, so nothing is read and the caller polls
    // again.
    if (::poll (polled.data(), polled.size(), -1) < 0 && errno != EINTR)
        return false;
    for (size_t i = 0; i < polled.size(); ++i)
    {
        if (polled[i].revents == 0)
            continue;
        // A frame larger than one chunk is gathered over several reads before parseFrame accepts
        // it.
        char chunk[kReadChunk];
        const auto got = ::read (polled[i].fd, chunk, sizeof (chunk));
        if (got > 0)
        {
            owners[i]->buffer.append (chunk, static_cast<size_t> (got));
            continue;
        }
        // An interrupted read is retried after the next poll. A read of 0 bytes or any other error
        // ends the worker: its pipe is closed and the process reaped, while the bytes already in
        // its buffer can still be parsed by next.
        if (got < 0 && errno == EINTR)
            continue;
        ::close (owners[i]->output);
        owners[i]->output = -1;
        ::waitpid (owners[i]->pid, nullptr, 0);
        owners[i]->pid = -1;
        owners[i]->ended = true;
    }
    // This returns true even when nothing new arrived, so next goes back to parsing and then polls
    // again.
    return true;
}

} // namespace cv::vokra::cli
