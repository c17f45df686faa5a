#pragma once

#include "library/TagClassifier.h"

#include <juce_core/juce_core.h>

#include <cstdint>

namespace cv::vokra
{

// The user's own choices, shared by every instance through "settings.xml": the accent colour,
// the window's zoom, how sample names are read and where and how exports are written. The message
// thread owns it and may read the fields freely; the export choices are written through the
// setters, under the lock that a host thread saving the session takes to copy them (exportChoice).
struct VokraSettings
{
    struct ExportChoice
    {
        juce::String folder;
        int format = 0, bitDepth = 0, rate = 0;
    };

    VokraSettings() = default;
    VokraSettings (const VokraSettings& other);
    VokraSettings& operator= (const VokraSettings& other);

    // Any thread.
    ExportChoice exportChoice() const;
    // Message thread.
    void setExportFolder (const juce::String& folder);
    void setFormat (int index);
    void setBitDepth (int index);
    void setRate (int index);
    void setExportChoice (const ExportChoice& choice);

    uint32_t accent = 0xffebebeb;
    // How sample types are read from names (and sounds). A file written before the choice existed
    // means whole words, or any name form where it asked for loose names.
    tags::Matching matching = tags::Matching::words;
    juce::String exportFolder;
    int format = 0;   // index into formatNames()
    int bitDepth = 0; // index into bitDepthNames()
    int rate = 0;     // index into rateNames()
    // The window's size as a fraction of its design size, as the user last chose it.
    static constexpr float kDefaultZoom = 0.9f, kMinZoom = 0.5f, kMaxZoom = 2.0f;
    float zoom = kDefaultZoom;
    // Off in the command-line tool, which reads the user's choices but must never change them.
    bool persistent = true;

    // "settings.xml" under the user's application-data folder; creates its folder on the way.
    juce::File settingsFile() const;

    // Failures leave the fields as they are; nothing is reported. Does nothing unless persistent,
    // nor while the file on disk is one that load() refused: what the user keeps there, however
    // damaged, is never replaced behind their back.
    void save() const;
    // Reads the file if there is one; creates nothing. A file that is no regular file, larger than
    // a settings file can be, or not XML this product writes leaves the fields as they are.
    void load();
    // Why load() refused the file on disk, or empty.
    const juce::String& refusal() const noexcept { return refusedBecause; }

    static const juce::StringArray& formatNames();
    static const juce::StringArray& bitDepthNames();
    static const juce::StringArray& rateNames();

    // The one-line description of what an export writes, e.g. "WAV · 24-BIT · 44.1 KHZ"; FLAC and
    // AIFF are 24-bit even when 32-bit float was chosen.
    juce::String exportSummary() const;

private:
    static juce::File locateSettingsFile();

    mutable juce::CriticalSection exportLock;
    juce::String refusedBecause;
};

} // namespace cv::vokra
