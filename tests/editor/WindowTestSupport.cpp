/*
 * Opens the plugin's editor in a real desktop window and compares what the display server shows
 * with what the component paints now, so tests can measure what a repaint left stale.
 * WindowedEditor prepares the processor and puts the editor in a HostWindow without handing over
 * ownership. It then pumps the message loop until the editor shows and the process is in front.
 * Its destructor tells the processor first, then detaches and deletes the editor. Tests grab with
 * screenOf first, then call staleShare to count the pixels that differ from a fresh paint.
 */
#include "editor/WindowTestSupport.h"

#include "editor/PreferencesPanel.h"
#include "TestSupport.h"

#include <cmath>

namespace vokra_test
{
namespace
{
// Channels may differ this much in all (smoothing and rounding), and still be the same pixel.
constexpr int kSamePixelTolerance = 48;
// Upper bound in milliseconds for each wait on the message loop below, and the fixed pause after
// the editor first shows.
constexpr int kSettleMs = 500;

// Recurses through the whole tree and repaints each component that holds a cached image, so the
// snapshot taken next is painted afresh instead of reusing the cache.
void dropCachedImages (juce::Component& component)
{
    if (component.getCachedComponentImage() != nullptr)
        component.repaint();
    for (auto* child : component.getChildren())
        dropCachedImages (*child);
}

// Sums the absolute red, green and blue differences and ignores alpha; e.g. (100,100,100) against
// (120,110,100) gives 20+10+0 = 30, within 48, so the same pixel.
bool samePixel (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) +
               std::abs (a.getBlue() - b.getBlue()) <=
           kSamePixelTolerance;
}
} // namespace

HostWindow::HostWindow()
    : juce::DocumentWindow ("vokra", juce::Colours::black, juce::DocumentWindow::allButtons)
{
    setUsingNativeTitleBar (true);
}

WindowedEditor::WindowedEditor()
{
    processor.prepareToPlay (48000.0, 256);
    // The processor creates the editor, but this object owns it: the destructor deletes it.
    editor = dynamic_cast<cv::vokra::VokraEditor*> (processor.createEditorIfNeeded());
    // Non-owned content that the window resizes to fit; the window never deletes the editor.
    window.setContentNonOwned (editor, true);
    window.setVisible (true);
    // The window manager places and sizes the window before it holds still.
    runMessagesUntil ([this] { return editor->isShowing(); }, kSettleMs);
    runMessagesFor (kSettleMs);
    // A menu closes at once in a process that does not have the focus.
    window.toFront (true);
    runMessagesUntil ([this] { return juce::Process::isForegroundProcess(); }, kSettleMs);
}

WindowedEditor::~WindowedEditor()
{
    // Order matters: the processor lets go first, then the window, and only then is the editor
    // freed, so no holder is left with a freed pointer.
    processor.editorBeingDeleted (editor);
    window.clearContentComponent();
    delete editor;
}

void runMessagesFor (int milliseconds)
{
    // A condition that never holds makes runMessagesUntil run for the whole time.
    runMessagesUntil ([] { return false; }, milliseconds);
}

juce::Image screenOf (juce::Component& component)
{
    // Returns an empty image when the screen cannot be grabbed.
    const auto screen = cv::vokra::grabScreen();
    if (! screen.isValid())
        return {};
    // The component's screen bounds are logical, so they are turned into physical pixels to index
    // the grabbed image.
    const auto area =
        juce::Desktop::getInstance().getDisplays().logicalToPhysical (component.getScreenBounds());
    return screen.getClippedImage (area).createCopy();
}

float staleShare (juce::Component& component, const juce::Image& shown, juce::Rectangle<int> area)
{
    dropCachedImages (component);
    const auto painted = component.createComponentSnapshot (component.getLocalBounds());
    // Clipped to both images so getPixelAt stays in range; an empty overlap counts as wholly stale
    // (1.0).
    area = area.getIntersection (shown.getBounds()).getIntersection (painted.getBounds());
    if (area.isEmpty())
        return 1.0f;
    int stale = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            stale += samePixel (shown.getPixelAt (x, y), painted.getPixelAt (x, y)) ? 0 : 1;
    // E.g. 30 differing pixels in a 10 by 20 area give 30 / 200 = 0.15.
    return static_cast<float> (stale) / static_cast<float> (area.getWidth() * area.getHeight());
}

} // namespace vokra_test
