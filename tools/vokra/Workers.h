#pragma once

#include "vokra/Session.h"

#include <functional>
#include <vector>

// Takes rendered by worker processes, one per core: each worker is this very tool rendering its
// share of the run, so that a take is bit for bit the one a single process renders. A worker
// hands every take back as a frame on its standard output; the run publishes them in order.
// Main thread only.
namespace cv::vokra::cli
{

// What a worker reports: a batch made ready (number 0) or a take.
struct Frame
{
    int batch = 0; // 0: the scans before the first batch
    int number = 0;
    bool ok = false;
    TakeReport report;
};

// Writes the frame to the worker's standard output.
void sendFrame (const Frame& frame);

class WorkerPool
{
public:
    // Starts count workers of "vokra render" with these arguments and their share.
    WorkerPool (const juce::StringArray& renderArguments, int count);
    ~WorkerPool();

    // Waits for the next frame of any worker; false once every worker has ended. worker is
    // 1-based.
    bool next (Frame& frame, int& worker);
    // Ends the workers that are still running (the run stops at a failure).
    void stop();
    // Whether the worker has ended; its frames already read were handed out.
    bool ended (int worker) const;

private:
    struct Worker;
    std::vector<std::unique_ptr<Worker>> workers;
    bool readSome();
};

} // namespace cv::vokra::cli
