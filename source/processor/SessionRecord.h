#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

namespace cv::vokra
{

// The preset the sound was last loaded from or saved as; modified once the sound changed since.
// An empty name means the sound comes from no preset.
struct PresetIdentity
{
    juce::String category;
    juce::String name;
    bool modified = false;
};

// What a session keeps beside the parameters and the slots: the preset it shows, the custom
// sample type, the export crop, and what happened to the saved states it was given. Every call
// may come from any thread: a host saves and restores on threads of its own.
class SessionRecord
{
public:
    static constexpr float kMinCrop = 0.05f, kMaxCrop = 1.0f, kDefaultCrop = 0.13f;

    PresetIdentity presetIdentity() const;
    void setPresetIdentity (const PresetIdentity& identity);

    // The sample type typed for Custom.
    juce::String customTag() const;
    void setCustomTag (const juce::String& text);

    // The part of the hit exports keep, as the window's crop shows it, held within 0.05 ... 1.
    float exportCrop() const noexcept { return crop.load(); }
    void setExportCrop (float newCrop) noexcept;

    // Counts saved states restored, once when their parameters and again when their slots
    // arrive, so the history can tell a restore from the user's own change.
    int stateRestores() const noexcept { return stateRestoreCount.load(); }
    void noteRestore() noexcept { ++stateRestoreCount; }
    // Raised while a saved state or a step of the history is put back.
    bool isRestoringState() const noexcept { return restoring.load(); }

    // Why the last refused saved state (damaged, foreign, nested absurdly deep) was refused, and
    // how many were, so the window can tell a new refusal from one it has shown.
    juce::String stateRefusal() const;
    int stateRefusals() const noexcept { return stateRefusalCount.load(); }
    void refuse (const juce::String& why);
    // Message thread: the reason of a refusal nobody was told of yet, once; else empty. The window
    // tells it, whether the refusal came before it opened or while it is open.
    juce::String takeUntoldStateRefusal();

    // Raises the restoring flag for the lifetime of a scope, whichever way the scope is left.
    class ScopedRestore
    {
    public:
        explicit ScopedRestore (SessionRecord& s) : session (s) { session.restoring.store (true); }
        ~ScopedRestore() { session.restoring.store (false); }

    private:
        SessionRecord& session;
    };

private:
    mutable juce::CriticalSection lock; // guards the texts; never taken on the audio thread
    PresetIdentity preset;
    juce::String customTagText;
    juce::String refusedStateReason;
    std::atomic<float> crop { kDefaultCrop };
    std::atomic<int> stateRestoreCount { 0 };
    std::atomic<int> stateRefusalCount { 0 };
    std::atomic<bool> restoring { false };
    int stateRefusalsTold = 0; // message thread
};

} // namespace cv::vokra
