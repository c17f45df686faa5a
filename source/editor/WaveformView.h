#pragma once

#include "editor/IconButtons.h"
#include "processor/TakeRecipe.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace cv::vokra
{

// The "OUTPUT SAMPLE" panel: the last offline render of the layered sound with the preview's
// playhead. Dragging up or down in the strip at the top of the wave sets how much of the sound
// is kept (and zooms the drawing to it); dragging anywhere else writes the kept part to a
// temporary 24-bit WAV file and drags it out to the host; a plain click plays the preview, a
// click on the title opens the preferences. Owns no audio logic: the editor fills the render and
// connects the callbacks. Message thread only.
class WaveformView : public juce::Component
{
public:
    static constexpr float kDefaultCrop = 0.13f;
    static constexpr float kMinCrop = 0.05f;
    static constexpr float kMaxCrop = 1.0f;
    static constexpr int kDragOutThreshold = 7;
    static constexpr int kPadding = 18;
    static constexpr int kTop = 15;
    static constexpr int kHeaderHeight = 22;
    static constexpr int kHeaderGap = 8;
    static constexpr int kFootHeight = 16;
    static constexpr int kCropStripHeight = 26;
    static constexpr int kRrExportWidth = 84;
    static constexpr int kButtonGap = 6;

    WaveformView();
    ~WaveformView() override;

    // A new render: the display copy, its rate and its first audible sample. The crop stays.
    void setRender (const juce::AudioBuffer<float>& render, double rate, int firstAudibleSample);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

    juce::Rectangle<int> titleArea() const;
    juce::Rectangle<int> waveArea() const;
    juce::Rectangle<int> cropStrip() const;
    juce::Rectangle<int> footArea() const;
    juce::String cropStripText() const;
    // Samples of the render that the drawing and the exports keep.
    int visibleLength() const;
    // Where the playhead stands across the wave, 0 to 1: the preview's position within the
    // kept part, waiting at the end while the preview plays beyond it.
    float playheadFraction() const;

    // Writes the kept range as a 24-bit WAV into the user's own drag-out folder, named after the
    // sample type and the time; the file, or none when nothing could be written.
    juce::File writeDragOutFile() const;
    // The right-click menu: the drag-out file's path copied, or shown in the file manager.
    juce::PopupMenu dragOutMenu();
    // Read out with its summary; pressing it plays, its menu is the drag-out fallback's.
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    static juce::File dragOutFolder();

    juce::Button& getExportButton() { return exportButton; }
    // What the export button's tooltip says, with RR EXPORT on or off.
    static juce::String exportTooltip (bool rrExport);
    juce::TextButton& getRrExportButton() { return rrExportButton; }

    std::function<void()> onExport;
    std::function<void (bool)> onRrExportToggled;
    std::function<juce::String()> tagText;
    // What the sound shown was made from, carried inside a dragged-out file.
    std::function<TakeRecipe()> recipe;
    std::function<juce::String()> summaryText;
    std::function<void()> onSummaryClick;

    // After an export: the foot says where the file went (or why none was written) until the
    // next; a click on it shows the file through onShowExport.
    void showExport (const juce::File& file, const juce::String& error);
    // What the foot says now.
    juce::String footText() const;
    std::function<void (const juce::File&)> onShowExport;
    std::function<void()> onPlayClick;
    // The crop as the user set it, by a drag or a double-click; not when the window sets it.
    std::function<void (float)> onCropChanged;
    // Starts the system's file drag with this view as its source. Tests replace it to see the
    // request without a real drag.
    std::function<void (const juce::StringArray& files, juce::Component& source)> startExternalDrag;

    juce::AudioBuffer<float> buffer;
    double sampleRate = 48000.0;
    int startSample = 0;
    float playhead = 0.0f;
    bool dragStarted = false;
    bool menuShown = false; // the press opened the menu: its drag and release do nothing else
    bool cropDragging = false;
    float crop = kDefaultCrop;
    float cropAtMouseDown = kDefaultCrop;

private:
    struct Geometry;
    Geometry geometry() const;
    void paintHeader (juce::Graphics& g, const Geometry& geo, juce::Colour ink, juce::Colour dim);
    void paintWave (juce::Graphics& g, const Geometry& geo, int visible, juce::Colour ink);
    void paintPlayhead (juce::Graphics& g, const Geometry& geo);
    void startDragOut();

    ExportButton exportButton;
    juce::TextButton rrExportButton { "RR EXPORT" };
    juce::File exportedFile;
    juce::String exportLine;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformView)
};

} // namespace cv::vokra
