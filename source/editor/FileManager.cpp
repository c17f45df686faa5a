/*
 * Opens the folder that holds a file in the desktop's file manager by starting xdg-open on Linux
 * and BSD. Each started opener is kept in a static list so its exit code can still be read later.
 * A timer looks the opener up by pointer three seconds after the start and, if it has finished
 * with a nonzero code, shows a warning with the path. Finished openers are dropped by that timer
 * or when the next opener starts. On other platforms the call goes to the framework's reveal
 * function.
 */
#include "editor/FileManager.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace cv::vokra
{
namespace
{
// How long the opener has to hand the folder over before its answer is read.
constexpr int kOpenerAnswerMs = 3000;

void tellNoFileManager (const juce::File& file)
{
    // Asynchronous, so the caller returns at once; the full path lets the user find the file by
    // hand.
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon,
                                            "No file manager",
                                            "No file manager could be started to show the file. "
                                            "It is at:\n" +
                                                file.getFullPathName());
}

// Openers still running; a finished one is reaped when the next is started.
std::vector<std::unique_ptr<juce::ChildProcess>>& openers()
{
    // A function-local static is built on first use and lives to program exit, so openers outlive
    // the call that started them.
    static std::vector<std::unique_ptr<juce::ChildProcess>> running;
    return running;
}
} // namespace

juce::StringArray fileManagerCommand (const juce::File& file)
{
    // For a plain file the parent folder is opened, since a file itself cannot be shown as a
    // folder.
    const auto folder = file.isDirectory() ? file : file.getParentDirectory();
    return { "xdg-open", folder.getFullPathName() };
}

void showInFileManager (const juce::File& file)
{
#if JUCE_LINUX || JUCE_BSD
    auto& running = openers();
    // Reaping before each start keeps the list from growing with every request.
    running.erase (std::remove_if (running.begin(), running.end(),
                                   [] (const auto& opener) { return ! opener->isRunning(); }),
                   running.end());
    auto opener = std::make_unique<juce::ChildProcess>();
    // The second argument 0 asks for none of the child's output streams.
    if (! opener->start (fileManagerCommand (file), 0))
    {
        tellNoFileManager (file);
        return;
    }
    // The lambda keeps only a raw pointer, since the list owns the process; if a later call has
    // already reaped it, find_if fails and nothing is shown.
    auto* started = opener.get();
    running.push_back (std::move (opener));
    juce::Timer::callAfterDelay (kOpenerAnswerMs,
                                 [started, file]
                                 {
                                     auto& all = openers();
                                     const auto found =
                                         std::find_if (all.begin(), all.end(),
                                                       [started] (const auto& candidate)
                                                       { return candidate.get() == started; });
                                     // An opener still running after the delay counts as answered
                                     // and is left for the next call to reap.
                                     if (found == all.end() || (*found)->isRunning())
                                         return;
                                     // A nonzero exit code is taken to mean that no file manager
                                     // took the folder.
                                     if ((*found)->getExitCode() != 0)
                                         tellNoFileManager (file);
                                     all.erase (found);
                                 });
#else
    file.revealToUser();
#endif
}

} // namespace cv::vokra
