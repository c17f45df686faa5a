/*
 * Lets the user pick a colour anywhere on screen. pickColorFromScreen grabs a screenshot and, if
 * it has one, lays a ScreenColourOverlay showing it over the whole desktop; a left click reports
 * that pixel as opaque ARGB, while any other click or Escape reports kNothingPicked, and the
 * overlay then deletes itself. On Linux and BSD the grab reads the X root window through functions
 * looked up at run time; elsewhere grabScreen returns an invalid image, so the callback gets
 * kNothingPicked at once.
 */
#include "editor/PreferencesPanel.h"

#if JUCE_LINUX || JUCE_BSD
#include <dlfcn.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// X's event names collide with the framework's key class.
#undef KeyPress
#undef KeyRelease
#endif

namespace cv::vokra
{
namespace
{
constexpr uint32_t kNothingPicked = 0;
constexpr int kLoupeSize = 56;
constexpr int kLoupeOffset = 18;

#if JUCE_LINUX || JUCE_BSD
// The few X calls a screen grab needs, from the library the framework itself loads at run time,
// so that the plug-in does not depend on it at load time.
class X11Screen
{
public:
    X11Screen()
    {
        // RTLD_LOCAL keeps the library's symbols out of the global lookup; without the library
        // available() stays false and every grab returns a null image.
        library = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
        if (library == nullptr)
            return;
        openDisplay = reinterpret_cast<decltype (openDisplay)> (dlsym (library, "XOpenDisplay"));
        closeDisplay = reinterpret_cast<decltype (closeDisplay)> (dlsym (library, "XCloseDisplay"));
        rootWindow =
            reinterpret_cast<decltype (rootWindow)> (dlsym (library, "XDefaultRootWindow"));
        attributes =
            reinterpret_cast<decltype (attributes)> (dlsym (library, "XGetWindowAttributes"));
        getImage = reinterpret_cast<decltype (getImage)> (dlsym (library, "XGetImage"));
        // The display is opened only when all five functions were found, so available() also
        // vouches for each pointer.
        if (openDisplay != nullptr && closeDisplay != nullptr && rootWindow != nullptr &&
            attributes != nullptr && getImage != nullptr)
            display = openDisplay (nullptr);
    }

    ~X11Screen()
    {
        // The display is closed before the library is unloaded, since closeDisplay lives in that
        // library.
        if (display != nullptr)
            closeDisplay (display);
        if (library != nullptr)
            dlclose (library);
    }

    bool available() const { return display != nullptr; }

    // The whole screen as the X server holds it, in physical pixels; null when it cannot be read.
    juce::Image grab() const
    {
        if (! available())
            return {};
        const auto root = rootWindow (display);
        XWindowAttributes rootAttributes {};
        if (attributes (display, root, &rootAttributes) == 0)
            return {};

        auto* image =
            getImage (display, root, 0, 0, static_cast<unsigned int> (rootAttributes.width),
                      static_cast<unsigned int> (rootAttributes.height), AllPlanes, ZPixmap);
        if (image == nullptr)
            return {};

        juce::Image result (juce::Image::RGB, image->width, image->height, false);
        {
            juce::Image::BitmapData pixels (result, juce::Image::BitmapData::writeOnly);
            // XGetPixel and XDestroyImage are Xutil macros that call through the image's own
            // function table, so they need no looked-up symbol.
            for (int y = 0; y < image->height; ++y)
                for (int x = 0; x < image->width; ++x)
                    pixels.setPixelColour (x, y, colourOf (XGetPixel (image, x, y), *image));
        }
        XDestroyImage (image);
        return result;
    }

private:
    // Shifts the masked bits down to the mask's lowest set bit and scales them to 0..255. Example:
    // mask 0xf800 gives shift 11 and maximum 31, so a field of 16 becomes 16 * 255 / 31 = 131; a
    // zero mask returns 0 before the loop.
    static juce::uint8 channel (unsigned long pixel, unsigned long mask)
    {
        if (mask == 0)
            return 0;
        int shift = 0;
        while (((mask >> shift) & 1) == 0)
            ++shift;
        const auto maximum = mask >> shift;
        return static_cast<juce::uint8> (((pixel & mask) >> shift) * 255 / maximum);
    }

    static juce::Colour colourOf (unsigned long pixel, const XImage& image)
    {
        return juce::Colour (channel (pixel, image.red_mask), channel (pixel, image.green_mask),
                             channel (pixel, image.blue_mask));
    }

    void* library = nullptr;
    Display* (*openDisplay) (const char*) = nullptr;
    int (*closeDisplay) (Display*) = nullptr;
    Window (*rootWindow) (Display*) = nullptr;
    Status (*attributes) (Display*, Window, XWindowAttributes*) = nullptr;
    XImage* (*getImage) (Display*, Drawable, int, int, unsigned int, unsigned int, unsigned long,
                         int) = nullptr;
    Display* display = nullptr;
};

#endif

// A frozen picture of the screen laid over all of it: a click picks the pixel under the mouse,
// Escape cancels. Reports once, then goes. Message thread only.
class ScreenColourOverlay : public juce::Component, private juce::DeletedAtShutdown
{
public:
    ScreenColourOverlay (juce::Image screen, std::function<void (uint32_t)> done)
        : screenshot (std::move (screen)), callback (std::move (done))
    {
        setComponentID ("screenColourPicker");
        setOpaque (true);
        setWantsKeyboardFocus (true);
        setMouseCursor (juce::MouseCursor::CrosshairCursor);
        // getTotalBounds (false) spans every display, not only their user areas, so the overlay
        // covers the whole desktop.
        setBounds (juce::Desktop::getInstance().getDisplays().getTotalBounds (false));
        setAlwaysOnTop (true);
        addToDesktop (juce::ComponentPeer::windowIsTemporary);
        setVisible (true);
        toFront (true);
        grabKeyboardFocus();
    }

    // Shut down while open counts as cancelled.
    ~ScreenColourOverlay() override { finish (kNothingPicked); }

    // The picked colour at a point of this overlay.
    uint32_t colourAt (juce::Point<int> localPoint) const
    {
        // The screenshot is in physical pixels while the overlay works in logical ones, so the
        // point is converted; outside the picture nothing is picked.
        const auto physical = juce::Desktop::getInstance().getDisplays().logicalToPhysical (
            localPoint + getScreenPosition());
        if (! screenshot.getBounds().contains (physical))
            return kNothingPicked;
        // Forcing full alpha makes every picked colour, black included, differ from
        // kNothingPicked.
        return screenshot.getPixelAt (physical.x, physical.y)
            .withAlpha (static_cast<juce::uint8> (0xff))
            .getARGB();
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colours::black);
        // Stretching maps the physical-pixel picture back onto the logical bounds, so it lines up
        // with the screen beneath.
        g.drawImage (screenshot, getLocalBounds().toFloat(),
                     juce::RectanglePlacement::stretchToFit);

        // The loupe shows only after the first move, once mouse holds a real position.
        if (! hovering)
            return;
        const auto loupe =
            juce::Rectangle<int> (kLoupeSize, kLoupeSize)
                .withPosition (mouse + juce::Point<int> (kLoupeOffset, kLoupeOffset));
        g.setColour (juce::Colour (colourAt (mouse)));
        g.fillRect (loupe);
        g.setColour (juce::Colours::black);
        g.drawRect (loupe.expanded (1), 1);
        g.setColour (juce::Colours::white);
        g.drawRect (loupe.expanded (2), 1);
    }

    void mouseMove (const juce::MouseEvent& e) override
    {
        hovering = true;
        mouse = e.getPosition();
        repaint();
    }

    void mouseDown (const juce::MouseEvent& e) override
    {
        // Any button other than the left cancels.
        finishSoon (e.mods.isLeftButtonDown() ? colourAt (e.getPosition()) : kNothingPicked);
    }

    bool keyPressed (const juce::KeyPress& key) override
    {
        if (key == juce::KeyPress::escapeKey)
            finishSoon (kNothingPicked);
        return true;
    }

private:
    void finish (uint32_t picked)
    {
        // The callback is taken out before it runs, so it fires at most once whether the overlay
        // ends by a pick, a cancel or its destructor.
        if (auto done = std::exchange (callback, nullptr))
            done (picked);
    }

    // Reports now and deletes itself once the event that picked has returned.
    void finishSoon (uint32_t picked)
    {
        setVisible (false);
        finish (picked);
        // Deleting inside the mouse or key handler would free the component while its event is
        // still running; the SafePointer makes the deferred delete do nothing if shutdown already
        // removed the overlay.
        juce::MessageManager::callAsync (
            [safeThis = juce::Component::SafePointer<ScreenColourOverlay> (this)]
            { delete safeThis.getComponent(); });
    }

    juce::Image screenshot;
    std::function<void (uint32_t)> callback;
    juce::Point<int> mouse;
    bool hovering = false;
};
} // namespace

juce::Image grabScreen()
{
#if JUCE_LINUX || JUCE_BSD
    return X11Screen().grab();
#else
    return {};
#endif
}

void pickColorFromScreen (std::function<void (uint32_t)> callback)
{
    if (callback == nullptr)
        return;
    auto screenshot = grabScreen();
    // No picture, or no primary display, reports nothing at once.
    if (! screenshot.isValid() ||
        juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        callback (kNothingPicked);
        return;
    }
    // The overlay owns itself: finishSoon deletes it, and DeletedAtShutdown deletes it if the
    // application ends first.
    new ScreenColourOverlay (std::move (screenshot), std::move (callback)); // deletes itself
}

} // namespace cv::vokra
