#include "files/SafeFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#if ! JUCE_WINDOWS
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace cv::vokra::safefiles
{
namespace
{
#if ! JUCE_WINDOWS
juce::String describeErrno (int error)
{
    if (error == EACCES || error == EPERM)
        return "permission denied";
    if (error == ENOENT || error == ENOTDIR)
        return "the file is gone";
    if (error == ENXIO)
        return "not a regular file: a FIFO, socket or device";
    return juce::String (std::strerror (error)).toLowerCase();
}

const char* pathOf (const juce::File& file)
{
    return file.getFullPathName().toRawUTF8();
}

// Looked at before anything is opened, so that no device is ever opened.
juce::String whyNotRegular (const juce::File& file)
{
    if (file.getFullPathName().isEmpty())
        return "the file is gone";
    struct stat info = {};
    if (::stat (pathOf (file), &info) != 0)
        return describeErrno (errno);
    return S_ISREG (info.st_mode) ? juce::String() : describeErrno (ENXIO);
}

// Non-blocking, so that opening a FIFO with no writer returns at once instead of waiting for one.
struct ReadHandle
{
    explicit ReadHandle (const juce::File& file)
        : fd (::open (pathOf (file), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)),
          error (fd < 0 ? errno : 0)
    {
    }
    ~ReadHandle()
    {
        if (fd >= 0)
            ::close (fd);
    }

    // Why the opened entry is no regular file to read, or empty.
    juce::String problem (struct stat& info) const
    {
        if (fd < 0)
            return describeErrno (error);
        if (::fstat (fd, &info) != 0)
            return describeErrno (errno);
        if (! S_ISREG (info.st_mode))
            return describeErrno (ENXIO);
        return {};
    }

    const int fd;
    const int error;

    JUCE_DECLARE_NON_COPYABLE (ReadHandle)
};
#endif

#if JUCE_WINDOWS
bool writeWholeFile (const juce::File& file, const juce::MemoryBlock& bytes)
{
    juce::FileOutputStream stream (file, 0);
    if (! stream.openedOk())
        return false;
    const bool written = stream.write (bytes.getData(), bytes.getSize());
    stream.flush();
    return written && stream.getStatus().wasOk() &&
           file.getSize() == static_cast<juce::int64> (bytes.getSize());
}
#else
// Paths are handled as bytes from here on: a Linux name need not be UTF-8, and the framework's
// character-wise cuts of such a name do not land where its bytes are.
struct TemporaryBeside
{
    explicit TemporaryBeside (const std::string& target)
    {
        const auto slash = target.rfind ('/');
        const auto folder =
            slash == std::string::npos ? std::string (".") : target.substr (0, slash);
        const auto name = slash == std::string::npos ? target : target.substr (slash + 1);
        constexpr int kAttempts = 100;
        for (int attempt = 0; attempt < kAttempts && fd < 0; ++attempt)
        {
            path =
                folder + "/." + name + ".tmp" +
                juce::String::toHexString (juce::Random::getSystemRandom().nextInt()).toStdString();
            fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0 && errno != EEXIST)
                break;
        }
    }
    ~TemporaryBeside()
    {
        if (fd >= 0)
            ::close (fd);
        if (! path.empty())
            ::unlink (path.c_str()); // gone already once published
    }

    // Every byte, or false: a short write (a full disk, a file-size limit) is seen here.
    bool writeAll (const juce::MemoryBlock& bytes)
    {
        const auto* data = static_cast<const char*> (bytes.getData());
        for (size_t done = 0; done < bytes.getSize();)
        {
            const auto wrote = ::write (fd, data + done, bytes.getSize() - done);
            if (wrote < 0 && errno == EINTR)
                continue;
            if (wrote <= 0)
                return false;
            done += static_cast<size_t> (wrote);
        }
        const bool closed = ::close (fd) == 0;
        fd = -1;
        return closed;
    }

    std::string path;
    int fd = -1;

    JUCE_DECLARE_NON_COPYABLE (TemporaryBeside)
};
#endif

// Renames the finished file to its final name: atomically replacing what is there, or, without
// replaceExisting, only if nothing is there.
bool publish (const std::string& from, const std::string& to, bool replaceExisting)
{
    if (replaceExisting)
        return std::rename (from.c_str(), to.c_str()) == 0;
#if JUCE_WINDOWS
    return ! juce::File (to).exists() && std::rename (from.c_str(), to.c_str()) == 0;
#else
    if (::link (from.c_str(), to.c_str()) == 0)
        return true;
    // Drives without hard links (FAT, some network shares) fall back on a look before the rename.
    struct stat info = {};
    return errno != EEXIST && ::lstat (to.c_str(), &info) != 0 &&
           std::rename (from.c_str(), to.c_str()) == 0;
#endif
}
} // namespace

bool isRegularFile (const juce::File& file)
{
#if JUCE_WINDOWS
    return file.existsAsFile();
#else
    struct stat info = {};
    return file.getFullPathName().isNotEmpty() && ::stat (pathOf (file), &info) == 0 &&
           S_ISREG (info.st_mode);
#endif
}

juce::String whyNotReadable (const juce::File& file)
{
#if JUCE_WINDOWS
    return file.existsAsFile() ? juce::String() : juce::String ("the file is gone");
#else
    if (const auto problem = whyNotRegular (file); problem.isNotEmpty())
        return problem;
    const ReadHandle handle (file);
    struct stat info = {};
    return handle.problem (info);
#endif
}

juce::Result readRegularFile (const juce::File& file, juce::int64 maxBytes,
                              juce::MemoryBlock& bytes)
{
    bytes.reset();
    const auto tooLarge = [maxBytes] {
        return juce::Result::fail ("larger than " + juce::String (maxBytes / (1024 * 1024)) +
                                   " MB");
    };
#if JUCE_WINDOWS
    if (! file.existsAsFile())
        return juce::Result::fail ("the file is gone");
    if (file.getSize() > maxBytes)
        return tooLarge();
    return file.loadFileAsData (bytes) ? juce::Result::ok() : juce::Result::fail ("cannot be read");
#else
    if (const auto problem = whyNotRegular (file); problem.isNotEmpty())
        return juce::Result::fail (problem);
    const ReadHandle handle (file);
    struct stat info = {};
    if (const auto problem = handle.problem (info); problem.isNotEmpty())
        return juce::Result::fail (problem);
    if (info.st_size > maxBytes)
        return tooLarge();

    // Read to the end, whatever the size said: some files grow or report no size at all.
    juce::MemoryOutputStream out (bytes, false);
    char chunk[65536];
    for (;;)
    {
        const auto got = ::read (handle.fd, chunk, sizeof (chunk));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return juce::Result::fail (describeErrno (errno));
        if (got == 0)
            break;
        if (static_cast<juce::int64> (out.getDataSize()) + got > maxBytes)
            return tooLarge();
        out.write (chunk, static_cast<size_t> (got));
    }
    out.flush();
    return juce::Result::ok();
#endif
}

bool writeAtomically (const juce::File& file, const juce::MemoryBlock& bytes, bool replaceExisting)
{
    if (! replaceExisting && file.exists())
        return false;
#if JUCE_WINDOWS
    // Deletes the temporary file on every way out; after the rename there is none to delete.
    const juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);
    return writeWholeFile (temporary.getFile(), bytes) &&
           publish (temporary.getFile().getFullPathName().toStdString(),
                    file.getFullPathName().toStdString(), replaceExisting);
#else
    const std::string target (file.getFullPathName().toRawUTF8());
    TemporaryBeside temporary (target);
    return temporary.fd >= 0 && temporary.writeAll (bytes) &&
           publish (temporary.path, target, replaceExisting);
#endif
}

} // namespace cv::vokra::safefiles
