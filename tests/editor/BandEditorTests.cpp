/*
 * Tests for the editor's band views: the labels and log mapping of the frequency axis, the
 * crossover handles, slope box and band labels of MultibandVisualizer, the band-pass view of the
 * fourth slot, IntensityDragger under drags, keys, the wheel and changes from other threads, and
 * the host gestures that each edit produces. Input is fed by calling a component's mouse handlers
 * directly with built events, so no window or real mouse is involved. Each fixture owns a
 * processor and the view bound to it, and parameters are set and read back through rawValue and
 * setParameter.
 */
#include "editor/BandpassView.h"
#include "editor/EditorTestSupport.h"
#include "editor/FrequencyAxis.h"
#include "editor/IntensityDragger.h"
#include "editor/MultibandVisualizer.h"
#include "editor/SlotHue.h"
#include "processor/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace vokra_test
{
namespace
{

using cv::vokra::BandpassView;
using cv::vokra::IntensityDragger;
using cv::vokra::MultibandVisualizer;
using cv::vokra::VokraProcessor;
namespace freqaxis = cv::vokra::freqaxis;

const juce::ModifierKeys kLeft { juce::ModifierKeys::leftButtonModifier };
// Shift with the left button is the fine mode used by the intensity cases.
const juce::ModifierKeys kShift { juce::ModifierKeys::leftButtonModifier |
                                  juce::ModifierKeys::shiftModifier };

void press (juce::Component& component, juce::Point<float> at, int clicks = 1)
{
    component.mouseDown (mouseEvent (component, kLeft, at, at, clicks));
}

// One down, a single drag straight to the end point and an up with the buttons released, so a view
// sees the whole move as one step.
void drag (juce::Component& component, juce::Point<float> from, juce::Point<float> to,
           juce::ModifierKeys mods = kLeft)
{
    component.mouseDown (mouseEvent (component, mods, from, from));
    component.mouseDrag (mouseEvent (component, mods, to, from));
    component.mouseUp (mouseEvent (component, mods.withoutMouseButtons(), to, from));
}

// Two presses, the second with a count of two, then the double-click event, in the order a
// double-click arrives at a component.
void doubleClick (juce::Component& component, juce::Point<float> at)
{
    press (component, at);
    press (component, at, 2);
    component.mouseDoubleClick (mouseEvent (component, kLeft, at, at, 2));
}

TEST (FrequencyAxis, LabelsKeepKilohertzShort)
{
    const struct
    {
        float hz;
        const char* label;
    } cases[] = {
        { 20.0f, "20Hz" },       { 500.0f, "500Hz" },   { 999.4f, "999Hz" },
        { 999.6f, "1000Hz" },    { 1000.0f, "1kHz" },   { 1234.0f, "1.23kHz" },
        { 2500.0f, "2.5kHz" },   { 10000.0f, "10kHz" }, { 12000.0f, "12kHz" },
        { 15550.0f, "15.6kHz" }, { 20000.0f, "20kHz" }, { 999.99994f, "1kHz" },
    };
    // The table expects three significant figures in kHz with trailing zeros dropped (1234 gives
    // 1.23kHz, 15550 gives 15.6kHz, 2500 gives 2.5kHz); 999.6 stays in Hz and rounds to "1000Hz",
    // while 999.99994f is expected as "1kHz".
    for (const auto& c : cases)
        EXPECT_EQ (freqaxis::frequencyLabel (c.hz), c.label) << c.hz;
}

TEST (FrequencyAxis, SpansTwentyHertzToTwentyKilohertzLogarithmically)
{
    const struct
    {
        float hz, x;
    } cases[] = { { 20.0f, 10.0f }, { 632.456f, 60.0f }, { 20000.0f, 110.0f } };
    // With the axis starting at x 10 and 100 wide, 632.456 Hz, the geometric mean of 20 and 20000,
    // falls in the middle at 60; positions outside the axis are clamped to 20 Hz and 20 kHz.
    for (const auto& c : cases)
    {
        EXPECT_NEAR (freqaxis::xForFrequency (c.hz, 10.0f, 100.0f), c.x, 1e-3f) << c.hz;
        EXPECT_NEAR (freqaxis::frequencyForX (c.x, 10.0f, 100.0f), c.hz, c.hz * 1e-4f) << c.x;
    }
    EXPECT_FLOAT_EQ (freqaxis::frequencyForX (-50.0f, 10.0f, 100.0f), 20.0f);
    EXPECT_FLOAT_EQ (freqaxis::frequencyForX (500.0f, 10.0f, 100.0f), 20000.0f);
}

//==============================================================================
struct VisualizerFixture
{
    // At this size the plot area is expected to be (18, 47, 488, 154).
    VisualizerFixture() : visualizer (processor) { visualizer.setSize (524, 216); }

    // rawValue takes a non-const processor, hence the cast in these const readers.
    float low() const { return rawValue (const_cast<VokraProcessor&> (processor), "xover_low"); }
    float high() const { return rawValue (const_cast<VokraProcessor&> (processor), "xover_high"); }
    // Fractions below 0 or above 1 give points outside the plot, which the drag-limit cases use.
    float plotX (float fraction) const
    {
        const auto plot = visualizer.getPlotArea().toFloat();
        return plot.getX() + fraction * plot.getWidth();
    }

    // Declared before the visualizer, so the processor is built first and outlives the view that
    // refers to it.
    VokraProcessor processor;
    MultibandVisualizer visualizer;
};

TEST (MultibandVisualizer, EditorSizedViewPlacesPlotAndSlopeBox)
{
    VisualizerFixture fixture;
    EXPECT_EQ (fixture.visualizer.getPlotArea(), juce::Rectangle<int> (18, 47, 488, 154));
    auto& box = fixture.visualizer.getSlopeBox();
    EXPECT_EQ (box.getBounds(), juce::Rectangle<int> (402, 15, 104, 24));
    EXPECT_EQ (box.getNumItems(), 3);
    EXPECT_EQ (box.getItemId (0), 1);
    EXPECT_EQ (box.getItemText (2), "48 dB/oct");
    EXPECT_EQ (box.getSelectedId(), 2); // the parameter's default, 24 dB/oct
    EXPECT_TRUE (static_cast<bool> (box.getProperties()["big"]));
    EXPECT_EQ (box.getTooltip(), "Crossover slope: 12 / 24 / 48 dB per octave.");

    // Id 3 (48 dB/oct) is expected to store choice index 2; the synchronous notification updates
    // the parameter before the check.
    box.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (rawValue (fixture.processor, "xover_slope"), 2.0f);

    // A size too small for the slope box and margins must still give a plot height of at least
    // zero and a paint that succeeds.
    fixture.visualizer.setSize (40, 20); // smaller than its parts
    EXPECT_GE (fixture.visualizer.getPlotArea().getHeight(), 0);
    EXPECT_TRUE (paintOf (fixture.visualizer).isValid());
}

TEST (MultibandVisualizer, ClickMovesTheNearerHandleAndATieTheLowOne)
{
    VisualizerFixture fixture;
    setParameter (fixture.processor, "xover_low", 500.0f);
    setParameter (fixture.processor, "xover_high", 4000.0f);
    // Exactly halfway between the handles, so the tie goes to the low handle, and the high one
    // must stay at 4000.
    const auto halfway = (fixture.visualizer.handleX (0) + fixture.visualizer.handleX (1)) / 2.0f;
    const auto plot = fixture.visualizer.getPlotArea().toFloat();

    press (fixture.visualizer, { halfway, 100.0f });
    EXPECT_NEAR (fixture.low(), freqaxis::frequencyForX (halfway, plot.getX(), plot.getWidth()),
                 1.0f);
    EXPECT_NEAR (fixture.high(), 4000.0f, 0.01f);

    // Now the low handle sits halfway; a click just right of the middle is nearer the high one.
    const auto nearHigh = fixture.visualizer.handleX (1) - 10.0f;
    press (fixture.visualizer, { nearHigh, 100.0f });
    EXPECT_NEAR (fixture.high(), freqaxis::frequencyForX (nearHigh, plot.getX(), plot.getWidth()),
                 1.0f);
}

TEST (MultibandVisualizer, HandlesStopAtTheirDragLimits)
{
    const struct
    {
        float from, to; // fractions of the plot's width
        const char* id;
        float hz;
    } cases[] = {
        { 0.45f, 1.2f, "xover_low", 2000.0f }, // not the parameter's 4000
        { 0.45f, -0.2f, "xover_low", 100.0f },
        { 0.75f, -0.2f, "xover_high", 1000.0f },
        { 0.75f, 1.2f, "xover_high", 12000.0f },
    };
    // A new fixture per case, so the handles always start at 500 Hz and 4000 Hz; the low handle
    // stops at 100 Hz and 2000 Hz, the high one at 1000 Hz and 12000 Hz.
    for (const auto& c : cases)
    {
        VisualizerFixture fixture;
        setParameter (fixture.processor, "xover_low", 500.0f);
        setParameter (fixture.processor, "xover_high", 4000.0f);
        drag (fixture.visualizer, { fixture.plotX (c.from), 100.0f },
              { fixture.plotX (c.to), 100.0f });
        EXPECT_NEAR (rawValue (fixture.processor, c.id), c.hz, 0.5f) << c.id << " " << c.to;
    }
}

TEST (MultibandVisualizer, DoubleClickResetsTheNearerHandleOnly)
{
    VisualizerFixture fixture;
    setParameter (fixture.processor, "xover_low", 300.0f);
    setParameter (fixture.processor, "xover_high", 6000.0f);

    // Two pixels right of the high handle resets only that handle, to 4000 Hz, and leaves the low
    // one at 300 Hz; the second double-click resets the low one to 500 Hz.
    doubleClick (fixture.visualizer, { fixture.visualizer.handleX (1) + 2.0f, 100.0f });
    EXPECT_NEAR (fixture.high(), 4000.0f, 0.01f);
    EXPECT_NEAR (fixture.low(), 300.0f, 0.5f);

    doubleClick (fixture.visualizer, { fixture.visualizer.handleX (0) - 2.0f, 100.0f });
    EXPECT_NEAR (fixture.low(), 500.0f, 0.01f);
    EXPECT_NEAR (fixture.high(), 4000.0f, 0.01f);
}

// A band is named after, and drawn in the card colour of, the first of slots 1-3 that plays in
// it; a band no slot plays in is grey.
TEST (MultibandVisualizer, BandLabelsNameTheFirstSlotPlayingInEachBand)
{
    const struct
    {
        float tag;
        int bands[3]; // of slots 0, 1, 2
        const char* labels[3];
    } cases[] = {
        { 1, { 0, 1, 2 }, { "SUB  S1", "KNOCK  S2", "CLICK  S3" } },
        { 0, { 2, 2, 0 }, { "BODY  S3", "SMACK", "SIZZLE  S1" } },
        { 8, { 1, 1, 1 }, { "LOW", "MID  S1", "HIGH" } },
        { 10, { 3, 3, 3 }, { "GRIT", "RATTLE", "SIZZLE" } },
    };
    // In the second row, slots 1 and 2 play in band 2 and slot 3 in band 0, so band 0 reads "S3",
    // band 2 takes the first slot ("S1"), and band 1 has no slot. Band 3 in the last row lies
    // outside the three shown bands, so no label names a slot.
    for (const auto& c : cases)
    {
        VisualizerFixture fixture;
        setParameter (fixture.processor, "global_tag", c.tag);
        for (int slot = 0; slot < 3; ++slot)
            fixture.processor.library().setSlotBand (slot, c.bands[slot]);
        fixture.processor.library().setSlotBand (3, 0); // the fourth slot never names a band
        for (int band = 0; band < 3; ++band)
        {
            const juce::String label (c.labels[band]);
            EXPECT_EQ (fixture.visualizer.bandLabel (band), label) << c.tag << " " << band;
            const auto colour = fixture.visualizer.bandColour (band, juce::Colours::black);
            // "CLICK  S3" must have the base colour of slotHue(2); alpha is set to one before
            // comparing because only the hue is being checked, and unnamed bands must be almost
            // grey.
            if (label.contains ("  S"))
                EXPECT_EQ (colour.withAlpha (1.0f),
                           cv::vokra::slotHue (label.getTrailingIntValue() - 1).base)
                    << label;
            else
                EXPECT_LT (colour.getSaturation(), 0.01f) << label;
        }
    }
}

//==============================================================================
struct BandpassFixture
{
    // Index 3 is the fourth card, whose parameters are slot3_bp_freq and slot3_bp_width.
    BandpassFixture() : view (processor.parameterTree(), 3) { view.setSize (294, 54); }

    float frequency() { return rawValue (processor, "slot3_bp_freq"); }
    float width() { return rawValue (processor, "slot3_bp_width"); }

    VokraProcessor processor;
    BandpassView view;
};

TEST (BandpassView, DragSetsTheFrequencyFromThePlaceAndTheWidthFromTheMove)
{
    // A move of a tenth of the plot's height changes the width by a fifth of its range.
    const struct
    {
        juce::Point<float> from, to;
        float heightShare, hz, octaves;
    } cases[] = {
        { { 100, 20 }, { -40, 20 }, 0.0f, 20.0f, 1.0f },    // full left, whatever the start
        { { 100, 20 }, { 400, 20 }, 0.0f, 20000.0f, 1.0f }, // full right
        { { 10, 20 }, { 147, 20 }, 0.0f, 632.456f, 1.0f },  // the middle of the plot
        { { 100, 20 }, { 147, 20 }, 0.1f, 632.456f, 1.0f + 2.0f * 3.9f * 0.1f },  // down widens
        { { 100, 20 }, { 147, 20 }, -0.1f, 632.456f, 1.0f - 2.0f * 3.9f * 0.1f }, // up narrows
        { { 100, 20 }, { 147, 20 }, 1.0f, 632.456f, 4.0f },
        { { 100, 20 }, { 147, 20 }, -1.0f, 632.456f, 0.1f },
    };
    for (const auto& c : cases)
    {
        BandpassFixture fixture;
        // Only the vertical part of the move changes the width: a tenth of the plot height adds
        // 0.2 × 3.9 = 0.78 octave to the 1-octave start, giving 1.78, and a full height stops at 4
        // octaves or 0.1. The horizontal end point alone sets the frequency, so 147 px gives
        // 632.456 Hz from either start.
        const auto to = c.to.translated (0.0f, c.heightShare * fixture.view.plotArea().getHeight());
        drag (fixture.view, c.from, to);
        EXPECT_NEAR (fixture.frequency(), c.hz, c.hz * 1e-3f) << to.toString();
        EXPECT_NEAR (fixture.width(), c.octaves, 2e-3f) << to.toString();
    }
}

TEST (BandpassView, DoubleClickRestoresOneKilohertzAndOneOctave)
{
    BandpassFixture fixture;
    // Pushes the frequency above 5 kHz first, so the reset has something to undo; the view's own
    // freqHz must follow the parameter as well.
    drag (fixture.view, { 10, 20 }, { 250, 40 });
    ASSERT_GT (fixture.frequency(), 5000.0f);
    doubleClick (fixture.view, { 30, 10 });
    EXPECT_NEAR (fixture.frequency(), 1000.0f, 0.01f);
    EXPECT_FLOAT_EQ (fixture.width(), 1.0f);
    EXPECT_NEAR (fixture.view.freqHz(), 1000.0f, 0.01f);
}

// The fourth card is violet; its band-pass curve is too, not another card's colour.
TEST (BandpassView, IsDrawnInItsCardsColour)
{
    BandpassFixture fixture;
    const auto image = paintOf (fixture.view);
    juce::Colour strongest;
    // Keeps the most saturated pixel of the whole paint; its hue has to lie within 0.03 of the
    // fourth card's dark colour.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (const auto pixel = image.getPixelAt (x, y);
                pixel.getSaturation() > strongest.getSaturation())
                strongest = pixel;
    const auto card = cv::vokra::slotHue (3).dark;
    EXPECT_GT (strongest.getSaturation(), 0.3f);
    EXPECT_NEAR (strongest.getHue(), card.getHue(), 0.03f)
        << strongest.toDisplayString (false) << " against " << card.toDisplayString (false);
}

TEST (BandpassView, NarrowViewsKeepTheFrequencyAndPaint)
{
    BandpassFixture fixture;
    fixture.view.setSize (12, 10);
    // At 12 × 10 px, a drag must leave the frequency at its 1000 Hz default, and painting must not
    // fail.
    drag (fixture.view, { 2, 2 }, { 9, 6 });
    EXPECT_NEAR (fixture.frequency(), 1000.0f, 0.01f);
    EXPECT_TRUE (paintOf (fixture.view).isValid());
}

//==============================================================================
struct IntensityFixture
{
    IntensityFixture()
    {
        dragger.setSize (230, 92);
        dragger.attach (processor.parameterTree(), "rnd_intensity");
    }

    float intensity() { return rawValue (processor, "rnd_intensity"); }

    VokraProcessor processor;
    IntensityDragger dragger;
};

TEST (IntensityDragger, StaysWithinOneToHundredAndDoubleClickRestoresFive)
{
    const struct
    {
        float start, dy;
        bool fine;
        float expected;
    } cases[] = {
        { 5, -20, false, 15 }, { 5, -1000, false, 100 }, { 50, 1000, false, 1 },
        { 5, -10, true, 6 },   { 5, -6, true, 5 },       { 100, -50, false, 100 },
    };
    for (const auto& c : cases)
    {
        IntensityFixture fixture;
        setParameter (fixture.processor, "rnd_intensity", c.start);
        // Attached again after the value is set, so the drag starts from it; after the loop, the
        // check at 80 waits on the message loop instead.
        fixture.dragger.attach (fixture.processor.parameterTree(), "rnd_intensity");
        // The table expects 20 px up to add 10, 10 px up with Shift to add 1, 6 px with Shift to
        // add nothing, and limits of 1 and 100.
        drag (fixture.dragger, { 100, 50 }, { 100, 50 + c.dy }, c.fine ? kShift : kLeft);
        EXPECT_FLOAT_EQ (fixture.intensity(), c.expected) << c.start << " " << c.dy;
        EXPECT_GE (fixture.dragger.getValue(), 1.0);
        EXPECT_LE (fixture.dragger.getValue(), 100.0);
    }

    IntensityFixture fixture;
    setParameter (fixture.processor, "rnd_intensity", 80.0f);
    // The double-click is sent only after the change has reached the dragger, so the reset to 5
    // starts from 80.
    ASSERT_TRUE (runMessagesUntil ([&] { return fixture.dragger.getValue() == 80.0; }));
    doubleClick (fixture.dragger, { 100, 50 });
    EXPECT_FLOAT_EQ (fixture.intensity(), 5.0f);
    EXPECT_DOUBLE_EQ (fixture.dragger.getValue(), 5.0);
}

TEST (IntensityDragger, WheelStepsAccumulateAndStopAtTheEnds)
{
    IntensityFixture fixture;
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 0.2f; // a fifth of a percent with Shift
    const auto turn = [&] (juce::ModifierKeys mods)
    { fixture.dragger.mouseWheelMove (mouseEvent (fixture.dragger, mods), wheel); };

    for (int step = 0; step < 2; ++step)
        turn (kShift.withoutMouseButtons());
    // Two fine steps of 0.2 leave the shown value at 5.4 while the parameter still holds 5; the
    // third step reaches 5.6, which rounds to 6.
    EXPECT_FLOAT_EQ (fixture.intensity(), 5.0f); // 5.4 is still being gathered...
    EXPECT_NEAR (fixture.dragger.getValue(), 5.4, 1e-6);
    turn (kShift.withoutMouseButtons());
    EXPECT_FLOAT_EQ (fixture.intensity(), 6.0f); // ...and 5.6 rounds up

    wheel.deltaY = 20.0f;
    // A full step of 20 without Shift goes past either end and stops at 100, then at 1.
    turn ({});
    EXPECT_FLOAT_EQ (fixture.intensity(), 100.0f);
    wheel.deltaY = -20.0f;
    turn ({});
    EXPECT_FLOAT_EQ (fixture.intensity(), 1.0f);
}

TEST (IntensityDragger, FollowsChangesMadeOnOtherThreads)
{
    IntensityFixture fixture;
    EXPECT_DOUBLE_EQ (fixture.dragger.getValue(), 5.0);
    // The parameter is set from another thread; the dragger only learns of it through the message
    // loop, hence the wait.
    std::thread host ([&] { setParameter (fixture.processor, "rnd_intensity", 42.0f); });
    host.join();
    EXPECT_TRUE (runMessagesUntil ([&] { return fixture.dragger.getValue() == 42.0; }));
}

//==============================================================================
// A host as a DAW in touch mode sees it: which parameters' gestures began and ended, in order.
struct GestureLog : juce::AudioProcessorListener
{
    explicit GestureLog (VokraProcessor& p) : processor (p) { processor.addListener (this); }
    ~GestureLog() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        // Becomes true once any value change arrives for a parameter whose gesture is open, and
        // stays true.
        changedInGesture = changedInGesture || open.contains (index);
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        // open holds the indices of begun gestures that have not yet ended; begun and ended record
        // parameter IDs in arrival order.
        open.add (index);
        begun.add (id (index));
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        open.removeFirstMatchingValue (index);
        ended.add (id (index));
    }
    juce::String id (int index) const
    {
        auto* parameter =
            dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index]);
        // A parameter that is not ranged is logged with an empty ID.
        return parameter != nullptr ? parameter->getParameterID() : juce::String();
    }

    VokraProcessor& processor;
    juce::Array<int> open;
    juce::StringArray begun, ended;
    bool changedInGesture = false;
};

// Every drag and every single edit of the crossovers, the band-pass and the intensity is one
// gesture, so a host records it in touch or latch mode and the undo history ends its step there.
TEST (ParameterGestures, EveryDragAndEditIsOneGesture)
{
    // Three fixtures with a processor each; every case logs only the processor its action works
    // on.
    VisualizerFixture bands;
    BandpassFixture bandpass;
    IntensityFixture intensity;
    const struct
    {
        const char* what;
        VokraProcessor& processor;
        std::function<void()> act;
        juce::StringArray ids;
    } cases[] = {
        { "crossover drag",
          bands.processor,
          [&] {
              drag (bands.visualizer, { bands.plotX (0.2f), 100.0f },
                    { bands.plotX (0.3f), 100.0f });
          },
          { "xover_low" } },
        { "crossover double-click",
          bands.processor,
          [&]
          {
              const juce::Point<float> at { bands.plotX (0.9f), 100.0f };
              auto& view = bands.visualizer;
              press (view, at);
              view.mouseUp (mouseEvent (view, kLeft.withoutMouseButtons(), at, at));
              press (view, at, 2);
              view.mouseDoubleClick (mouseEvent (view, kLeft, at, at, 2));
              // The first click already moves the nearer handle (the high one at 0.9 of the width)
              // and the double-click then resets it, so two xover_high gestures are expected.
              view.mouseUp (mouseEvent (view, kLeft.withoutMouseButtons(), at, at, 2));
          },
          { "xover_high", "xover_high" } },
        { "band-pass drag",
          bandpass.processor,
          [&] {
              drag (bandpass.view, { 100.0f, 40.0f }, { 150.0f, 30.0f });
          },
          { "slot3_bp_freq", "slot3_bp_width" } },
        { "intensity drag",
          intensity.processor,
          [&] {
              drag (intensity.dragger, { 100.0f, 50.0f }, { 100.0f, 10.0f });
          },
          { "rnd_intensity" } },
        { "intensity key",
          intensity.processor,
          [&] { intensity.dragger.keyPressed (juce::KeyPress (juce::KeyPress::upKey)); },
          { "rnd_intensity" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        GestureLog log (c.processor);
        c.act();
        auto begun = log.begun, ended = log.ended, expected = c.ids;
        // Sorted, because the two band-pass parameters may begin and end in either order; only the
        // set of gestures and their counts are compared.
        begun.sort (false);
        ended.sort (false);
        expected.sort (false);
        EXPECT_EQ (begun, expected);
        EXPECT_EQ (ended, expected);
        // Every begun gesture must have ended, and at least one change must have come while a
        // gesture was open.
        EXPECT_TRUE (log.open.isEmpty());
        EXPECT_TRUE (log.changedInGesture);
    }
}

} // namespace
} // namespace vokra_test
