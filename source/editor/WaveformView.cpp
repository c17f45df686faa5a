/*
 * Displays the rendered output buffer as a min/max waveform under a header with a title, a summary
 * and two buttons, above a foot line for export status. setRender copies the buffer in; geometry
 * divides the current height into header, gap, wave and foot rows, and each area, the layout and
 * the drawing read from it. The top strip of the wave area takes vertical drags that change the
 * crop, any other drag past a threshold writes a WAV file and starts an external file drag, and a
 * popup-menu click offers the same file by path or in the file manager. Plain clicks go to the
 * owner's summary, show-export or play callbacks, and are suppressed after a menu, a crop drag or
 * a drag-out.
 */
#include "editor/WaveformView.h"

#include "editor/DescribedGroup.h"
#include "editor/FileManager.h"
#include "editor/MenuPlacement.h"
#include "editor/UpperCase.h"
#include "editor/VokraLookAndFeel.h"
#include "processor/ExportRenderer.h"

#include <cmath>

namespace cv::vokra
{
namespace
{
constexpr float kCorner = 16.0f;
// How far the dim text colour moves from the ink towards the accent before legibleOn raises its
// contrast.
constexpr float kDimShare = 0.45f;
constexpr float kTitleHeight = 15.0f;
// Width left free beside the header's buttons on top of the export button's own square.
constexpr int kTitleReserve = 90; // beside the header's buttons
constexpr int kSummaryOffset = 10;
// The summary is skipped unless at least this many pixels remain beside the title.
constexpr int kMinSummaryWidth = 11;
// Bars are slightly wider than their 1 px step so neighbouring columns overlap and leave no gaps.
constexpr float kColumnWidth = 1.3f;
constexpr juce::uint32 kPlayheadColour = 0xffa8404c;
constexpr float kPlayheadDot = 6.0f;
// Crops below this count as cropped and show their percentage in the strip.
constexpr float kFullCrop = 0.999f;
// Below this crop, playheadFraction does not divide by the crop.
constexpr float kMinCropForZoom = 0.0001f;
constexpr juce::uint32 kRrOnColour = 0xffa8404c;
constexpr int kDragOutFormat = 0;   // WAV
constexpr int kDragOutBitDepth = 0; // 24-bit

const juce::String kTitle { "OUTPUT SAMPLE" };
const juce::String kEmptyText { "play or preview to render the sample" };
const juce::String kFootText { "DRAG ANYWHERE TO EXPORT INTO YOUR DAW" };

// Lets callers invoke an optional callback without checking it first.
void callIfSet (const std::function<void()>& callback)
{
    if (callback)
        callback();
}
} // namespace

// The view's rows for its current size, as the header, the wave and the foot line share them.
struct WaveformView::Geometry
{
    // Width between the side paddings, or 0 when the view is too narrow for any.
    int innerWidth;
    int header;
    int waveTop;
    int waveHeight;
    int foot;
    // Vertical middle of the wave row, used for the zero line, the bars and the playhead dot.
    float centreY;
};

// With RR EXPORT on, the export button rolls a new round robin before it writes.
juce::String WaveformView::exportTooltip (bool rrExport)
{
    return rrExport ? "Re-roll the round robin (RR EXPORT is on), then export the new sample to "
                      "the export folder (set in Options)."
                    : "Export your new sample to a folder (set in Options).";
}

WaveformView::WaveformView()
{
    // Starts with the RR EXPORT-off text; the toggle's click handler swaps it.
    exportButton.setTooltip (exportTooltip (false));
    exportButton.onClick = [this] { callIfSet (onExport); };
    addAndMakeVisible (exportButton);

    rrExportButton.setTooltip ("RR EXPORT - while on, every RR writes the sample to the export "
                               "folder, and the export button re-rolls the round robin first.");
    // White is the "use the theme" colour that drawButtonBackground fills with the accent; when
    // on, the button is filled with the red on-colour.
    rrExportButton.setColour (juce::TextButton::buttonColourId, juce::Colours::white);
    rrExportButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (kRrOnColour));
    rrExportButton.setClickingTogglesState (true);
    rrExportButton.onClick = [this]
    {
        // The tooltip is updated before the owner is told, so it reflects the new toggle state.
        exportButton.setTooltip (exportTooltip (rrExportButton.getToggleState()));
        if (onRrExportToggled)
            onRrExportToggled (rrExportButton.getToggleState());
    };
    addAndMakeVisible (rrExportButton);

    // Drag-out goes through this member rather than calling the framework directly; the default
    // performs an external drag of the given files from this component.
    startExternalDrag = [] (const juce::StringArray& files, juce::Component& source) {
        juce::DragAndDropContainer::performExternalDragDropOfFiles (files, false, &source, nullptr);
    };
}

WaveformView::~WaveformView() = default;

void WaveformView::setRender (const juce::AudioBuffer<float>& render, double rate,
                              int firstAudibleSample)
{
    // Keeps a copy, so later changes to the caller's buffer do not reach the view until the next
    // setRender.
    buffer.makeCopyOf (render);
    sampleRate = rate;
    startSample = firstAudibleSample;
    repaint();
}

WaveformView::Geometry WaveformView::geometry() const
{
    Geometry geo {};
    // Rows are filled top-down, each clamped to what remains: a view too short for the header
    // gives every later row 0, and the wave takes only what header, gap and foot leave.
    const int content = juce::jmax (getHeight() - 2 * kTop, 0);
    // A view narrower than both paddings plus one pixel gets no inner width rather than a negative
    // one.
    geo.innerWidth = getWidth() >= 2 * kPadding + 1 ? getWidth() - 2 * kPadding : 0;
    geo.header = juce::jmin (content, kHeaderHeight);
    const int rest = content - geo.header;
    const int gap = juce::jmin (rest, kHeaderGap);
    geo.waveTop = kTop + geo.header + gap;
    geo.foot = juce::jmin (rest - gap, kFootHeight);
    geo.waveHeight = rest - gap - geo.foot;
    geo.centreY = static_cast<float> (geo.waveTop) + static_cast<float> (geo.waveHeight) / 2.0f;
    return geo;
}

juce::Rectangle<int> WaveformView::titleArea() const
{
    const auto geo = geometry();
    // Leaves room on the right for the square export button (header-high) and the RR button beside
    // it; a negative width is clamped to 0.
    return { kPadding, kTop, juce::jmax (geo.innerWidth - (geo.header + kTitleReserve), 0),
             geo.header };
}

juce::Rectangle<int> WaveformView::waveArea() const
{
    const auto geo = geometry();
    return { kPadding, geo.waveTop, geo.innerWidth, geo.waveHeight };
}

juce::Rectangle<int> WaveformView::cropStrip() const
{
    // The strip is the top of the wave area, never taller than the wave area itself.
    return waveArea().withHeight (juce::jmin (waveArea().getHeight(), kCropStripHeight));
}

juce::Rectangle<int> WaveformView::footArea() const
{
    const auto geo = geometry();
    return { kPadding, geo.waveTop + geo.waveHeight, geo.innerWidth, geo.foot };
}

void WaveformView::resized()
{
    const auto geo = geometry();
    // The export button is a square as tall as the header at the right edge; the RR button sits a
    // gap to its left, capped at its width, and both shrink to zero width instead of going
    // negative when the view is narrow.
    const int exportSide = juce::jmin (geo.innerWidth, geo.header);
    exportButton.setBounds (kPadding + geo.innerWidth - exportSide, kTop, exportSide, geo.header);

    const int beforeExport = geo.innerWidth - exportSide;
    const int rrRight = beforeExport - juce::jmin (beforeExport, kButtonGap);
    const int rrWidth = juce::jmin (rrRight, kRrExportWidth);
    rrExportButton.setBounds (kPadding + rrRight - rrWidth, kTop, rrWidth, geo.header);
}

int WaveformView::visibleLength() const
{
    // Counts only samples after the first audible one, scaled by crop: 48000 samples starting at
    // 1000 with crop 0.5 show round(47000 × 0.5) = 23500.
    const int available = juce::jmax (buffer.getNumSamples() - startSample, 0);
    const auto kept = static_cast<int> (std::round (crop * static_cast<float> (available)));
    return kept < 0 ? 0 : juce::jmin (available, kept);
}

juce::String WaveformView::cropStripText() const
{
    // A crop of 0.5 shows "CROP 50%" followed by the zoom hint; at full crop only the hint
    // appears.
    if (crop < kFullCrop)
        return "CROP " + juce::String (juce::roundToInt (crop * 100.0f)) + "%  " +
               juce::String::fromUTF8 ("\xc2\xb7") + "  DRAG UP / DOWN TO ZOOM";
    return "DRAG UP / DOWN HERE TO ZOOM / CROP";
}

void WaveformView::paint (juce::Graphics& g)
{
    const auto* theme = dynamic_cast<VokraLookAndFeel*> (&getLookAndFeel());
    const auto accent =
        theme != nullptr ? theme->accent : juce::Colour (VokraLookAndFeel::kInitialAccent);
    const auto ink = inkFor (accent);
    // Dim text is the ink pulled 45 % towards the accent, then pushed back as far as legibleOn
    // needs to stay readable on the accent.
    const auto dim = legibleOn (ink.interpolatedWith (accent, kDimShare), accent);
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());

    // Under another look and feel the panel is filled white, while the ink is computed from the
    // initial accent.
    g.setColour (theme != nullptr ? theme->accent : juce::Colours::white);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), kCorner);
    g.setColour (ink.withAlpha (VokraLookAndFeel::kFaintAlpha));
    g.drawRoundedRectangle (0.6f, 0.6f, juce::jmax (w - 1.2f, 0.0f), juce::jmax (h - 1.2f, 0.0f),
                            kCorner, 1.2f);

    const auto geo = geometry();
    paintHeader (g, geo, ink, dim);

    const auto wave = waveArea();
    const int visible = visibleLength();
    // With nothing to show (no samples after the start, no channels, or under 2 px of drawing
    // width) only the placeholder text is drawn, without wave, playhead, crop hint or foot line.
    if (visible <= 0 || buffer.getNumChannels() == 0 || getWidth() - 2 * kPadding < 2)
    {
        g.setColour (dim);
        g.setFont (VokraLookAndFeel::inter (VokraLookAndFeel::kSmallestTextHeight, false));
        g.drawText (kEmptyText, wave, juce::Justification::centred, true);
        return;
    }

    paintWave (g, geo, visible, ink);
    paintPlayhead (g, geo);

    g.setColour (dim);
    g.setFont (VokraLookAndFeel::inter (VokraLookAndFeel::kSmallestTextHeight, false));
    g.drawText (cropStripText(), wave.withHeight (kCropStripHeight), juce::Justification::centred,
                true);
    g.setFont (VokraLookAndFeel::inter (13.0f, false));
    g.drawText (footText(), footArea(), juce::Justification::centred, true);
}

void WaveformView::showExport (const juce::File& file, const juce::String& error)
{
    // Only a successful export keeps the file, so a later click on the foot line can reveal it; an
    // error clears it.
    exportedFile = error.isEmpty() ? file : juce::File();
    exportLine = error.isEmpty()
                     ? "SAVED " + upperCased (file.getFileName()) + " IN " +
                           upperCased (file.getParentDirectory().getFileName()) + " - CLICK TO SHOW"
                     : "NOT EXPORTED: " + error;
    repaint();
}

juce::String WaveformView::footText() const
{
    return exportLine.isNotEmpty() ? exportLine : kFootText;
}

void WaveformView::paintHeader (juce::Graphics& g, const Geometry& geo, juce::Colour ink,
                                juce::Colour dim)
{
    const auto title = titleArea();
    const auto titleFont = VokraLookAndFeel::gothamUltra (kTitleHeight);
    // The title is measured so the summary can start right after it, never beyond the title area.
    const int titleWidth = juce::jmin (
        title.getWidth(), static_cast<int> (std::ceil (titleFont.getStringWidthFloat (kTitle))));
    g.setColour (ink);
    g.setFont (titleFont);
    g.drawText (kTitle, title.withWidth (titleWidth), juce::Justification::centredLeft, true);

    const auto summary = summaryText ? summaryText() : juce::String();
    const int room = title.getWidth() - titleWidth;
    if (summary.isEmpty() || room < kMinSummaryWidth)
        return;
    g.setColour (dim);
    g.setFont (VokraLookAndFeel::inter (VokraLookAndFeel::kSmallestTextHeight, false));
    // The summary starts 10 px after the title, counted from the padding, and takes the remaining
    // room minus that offset.
    g.drawText (summary, titleWidth + kPadding + kSummaryOffset, kTop, room - kSummaryOffset,
                geo.header, juce::Justification::centredLeft, true);
}

// One bar per pixel column from the lowest to the highest sample it covers, over all channels.
void WaveformView::paintWave (juce::Graphics& g, const Geometry& geo, int visible, juce::Colour ink)
{
    // A faint zero line across the wave, drawn before the bars.
    g.setColour (ink.withAlpha (VokraLookAndFeel::kFaintAlpha));
    if (geo.innerWidth > 0)
        g.fillRect (kPadding, static_cast<int> (geo.centreY), geo.innerWidth, 1);

    g.setColour (ink);
    const int columns = juce::jmax (geo.innerWidth, 1);
    // Samples per pixel column: 23500 visible samples over 470 columns gives 50, so column 3 reads
    // from startSample + 150 up to startSample + 200.
    const double perColumn = static_cast<double> (visible) / columns;
    const float half = static_cast<float> (geo.waveHeight) / 2.0f - 1.0f;
    const int end = startSample + visible;
    for (int x = 0; x < columns; ++x)
    {
        // Flooring the start and ceiling the end let neighbouring columns share their border
        // sample when the step is fractional, so no peak falls between two columns; the end is
        // capped at the last visible sample.
        const int from =
            juce::jmax (startSample + static_cast<int> (std::floor (perColumn * x)), 0);
        const int to =
            juce::jmin (end, startSample + static_cast<int> (std::ceil (perColumn * (x + 1))));
        // Starting at 0 makes each bar include the zero line even when all of a column's samples
        // share one sign.
        float lo = 0.0f, hi = 0.0f;
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        {
            const auto* samples = buffer.getReadPointer (channel);
            for (int i = from; i < to; ++i)
            {
                lo = juce::jmin (lo, samples[i]);
                hi = juce::jmax (hi, samples[i]);
            }
        }
        // A sample value of 1 reaches the top of the wave row, one pixel inside it; a bar is at
        // least 1 px tall, so silence still shows.
        g.fillRect (static_cast<float> (kPadding + x), geo.centreY - hi * half, kColumnWidth,
                    juce::jmax ((hi - lo) * half, 1.0f));
    }
}

float WaveformView::playheadFraction() const
{
    if (crop > kMinCropForZoom)
        return juce::jlimit (0.0f, 1.0f, playhead / crop);
    return playhead;
}

void WaveformView::paintPlayhead (juce::Graphics& g, const Geometry& geo)
{
    const auto x =
        static_cast<float> (kPadding) + playheadFraction() * static_cast<float> (geo.innerWidth);
    const auto top = static_cast<float> (geo.waveTop);

    g.setColour (juce::Colour (kPlayheadColour));
    g.drawLine (x, top, x, top + static_cast<float> (geo.waveHeight), 1.5f);
    g.fillEllipse (
        juce::Rectangle<float> (kPlayheadDot, kPlayheadDot).withCentre ({ x, geo.centreY }));
}

void WaveformView::mouseMove (const juce::MouseEvent& e)
{
    setMouseCursor (titleArea().contains (e.getPosition()) ? juce::MouseCursor::PointingHandCursor
                                                           : juce::MouseCursor::NormalCursor);
}

void WaveformView::mouseDown (const juce::MouseEvent& e)
{
    // Remembered so the drag and the release that follow a popup-menu click do nothing.
    menuShown = e.mods.isPopupMenu();
    if (menuShown)
    {
        dragOutMenu().showMenuAsync (menuAtClick (e));
        return;
    }
    dragStarted = false;
    // Whether this gesture changes the crop is decided at mouse-down, and the crop is saved so the
    // drag applies relative to it.
    cropDragging = cropStrip().contains (e.getMouseDownPosition());
    cropAtMouseDown = crop;
}

void WaveformView::mouseDrag (const juce::MouseEvent& e)
{
    if (menuShown)
        return;
    if (cropDragging)
    {
        // The wave's full height covers the whole range of the crop.
        const int available =
            juce::jmax (juce::jmax (getHeight() - 2 * kTop, 0) - (kHeaderHeight + kHeaderGap), 0);
        const int span = juce::jmax (available - juce::jmin (available, kFootHeight), 1);
        const auto moved = static_cast<float> (juce::roundToInt (e.getDistanceFromDragStartY()));
        crop =
            juce::jlimit (kMinCrop, kMaxCrop, cropAtMouseDown + moved / static_cast<float> (span));
        if (onCropChanged)
            onCropChanged (crop);
        repaint();
        return;
    }
    // A drag-out starts at most once per gesture, only after the pointer has moved past the
    // threshold and only when a render exists.
    if (dragStarted || e.getDistanceFromDragStart() < kDragOutThreshold ||
        buffer.getNumSamples() == 0)
        return;

    dragStarted = true;
    startDragOut();
}

void WaveformView::startDragOut()
{
    // Nothing is dragged when the file could not be written.
    const auto file = writeDragOutFile();
    if (file != juce::File() && startExternalDrag)
        startExternalDrag (juce::StringArray { file.getFullPathName() }, *this);
}

void WaveformView::mouseUp (const juce::MouseEvent& e)
{
    // A release that ends a menu, a drag-out or a crop drag is not also treated as a click.
    if (menuShown || dragStarted || cropDragging)
        return;
    // The title area is checked first, then the foot line when an exported file is known; every
    // other release, including one on the title with no summary handler, triggers play.
    if (titleArea().contains (e.getPosition()) && onSummaryClick)
        onSummaryClick();
    else if (footArea().contains (e.getPosition()) && exportedFile != juce::File() && onShowExport)
        onShowExport (exportedFile);
    else
        callIfSet (onPlayClick);
}

void WaveformView::mouseDoubleClick (const juce::MouseEvent& e)
{
    // Only a double-click inside the crop strip resets the crop to its default, which is reported
    // like a dragged change.
    if (! cropStrip().contains (e.getPosition()))
        return;
    crop = kDefaultCrop;
    if (onCropChanged)
        onCropChanged (crop);
    repaint();
}

std::unique_ptr<juce::AccessibilityHandler> WaveformView::createAccessibilityHandler()
{
    // Exposed as a group named "Output Sample" whose description is the summary text, with the
    // play action and the drag-out menu as its press and menu.
    return std::make_unique<DescribedGroup> (
        *this, [] { return juce::String ("Output Sample"); },
        [this] { return summaryText ? summaryText() : juce::String(); },
        pressAndMenu (
            *this, [this] { callIfSet (onPlayClick); }, [this] { return dragOutMenu(); }));
}

// For hosts that take no file drag: the same file, by its path or in the file manager.
juce::PopupMenu WaveformView::dragOutMenu()
{
    // Both items stay disabled until a render exists.
    const bool rendered = buffer.getNumSamples() > 0;
    // The safe pointer makes a menu item chosen after the view has been deleted do nothing; the
    // file is written when an item is chosen, not when the menu opens.
    const auto withFile = [safeThis = juce::Component::SafePointer<WaveformView> (this)] (
                              std::function<void (const juce::File&)> use)
    {
        return [safeThis, use]
        {
            if (safeThis == nullptr)
                return;
            if (const auto file = safeThis->writeDragOutFile(); file != juce::File())
                use (file);
        };
    };
    juce::PopupMenu menu;
    menu.addItem (
        "Copy file path", rendered, false,
        withFile ([] (const juce::File& file)
                  { juce::SystemClipboard::copyTextToClipboard (file.getFullPathName()); }));
    menu.addItem ("Show in file manager", rendered, false,
                  withFile ([] (const juce::File& file) { showInFileManager (file); }));
    return menu;
}

juce::File WaveformView::dragOutFolder()
{
    return cv::vokra::dragOutFolder();
}

juce::File WaveformView::writeDragOutFile() const
{
    if (buffer.getNumSamples() < 1)
        return {};

    // Copies the range that exportRange picks for this length, start and crop, then fades out the
    // cut end before writing.
    auto kept = copyRange (buffer, exportRange (buffer.getNumSamples(), startSample, crop));
    fadeOutCutEnd (kept, sampleRate);
    const auto folder = dragOutFolder();
    // Without a folder nothing is written and the empty File tells callers to do nothing.
    if (folder == juce::File())
        return {};
    // The name joins the tag word with a time stamp of the current time, so each drag-out writes a
    // new file.
    const auto file = folder.getChildFile (tagWord (tagText ? tagText() : juce::String()) + "_" +
                                           exportTimeStamp (juce::Time::getCurrentTime()) + ".wav");
    // The recipe is passed only when the owner supplies one; otherwise the writer gets a null
    // pointer.
    const auto made = recipe ? std::optional<TakeRecipe> (recipe()) : std::nullopt;
    if (! writeAudioFile (file, kept, sampleRate, kDragOutFormat, kDragOutBitDepth, true,
                          made.has_value() ? &*made : nullptr))
        return {};
    return file;
}

} // namespace cv::vokra
