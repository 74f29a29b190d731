// The effect pages' widgets: the meter's dB to pixels (growing up and hanging down), the thumb slider's
// position, grab zone, clamped drags, Ctrl reset and right-click learn, the radio button's frames, the label's
// background frames and the transparent point passing its presses to its parent.
#include "tests/ui/kit/KitFixtures.h"
#include "ui/kit/FXWidgets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zev::test;

namespace
{
const juce::Colour red (0xffff0000), blue (0xff0000ff);

// The image is created cleared to transparent and then filled with opaque colour, so any pixel a
// widget copies from it is unmistakable against the black that paintInto starts from.
juce::Image solidImage (int w, int h, juce::Colour c)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    image.clear (image.getBounds(), c);
    return image;
}

// Writes the slider's callbacks down in the order they arrive, with values as text at two
// decimals, so a test can compare a whole gesture, including start and end, against one list of
// strings.
struct RecordingListener : juce::Slider::Listener
{
    void sliderValueChanged (juce::Slider* s) override { log.push_back ("value " + juce::String (s->getValue(), 2).toStdString()); }
    void sliderDragStarted (juce::Slider*) override { log.push_back ("start"); }
    void sliderDragEnded (juce::Slider*) override { log.push_back ("end"); }
    std::vector<std::string> log;
};

// The opener is a free function with no object to keep a count in, so the count lives here. SetUp
// puts it back to 0, which lets each test expect absolute numbers.
int windowsOpened = 0;
std::unique_ptr<juce::Component> countingOpener (KQBoundWidget&)
{
    ++windowsOpened;
    return std::make_unique<juce::Component>();
}

// Counts the rows of one column that show the red bar picture. Unpainted pixels are black, so red
// above 128 means the meter drew there. One column is enough because a bar is filled over its
// whole width.
int litRows (const juce::Image& image, int x)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        n += image.getPixelAt (x, y).getRed() > 128 ? 1 : 0;
    return n;
}
} // namespace

TEST (FXMeter, LevelsLightPixelsFromTheBottomOrTheTop)
{
    // A 35 x 225 meter over -60 ... 0 dB from a 24 x 450 picture: bars 12 wide at x 0 and 23.
    FXMeter meter (solidImage (24, 450, red), -60.0f, -60.0f, 0.0f);
    meter.setSize (35, 225);
    // The unlit part is the distance from the top of the scale, over 60 dB and 225 pixels,
    // truncated: -12 dB gives 12 / 60 * 225 = 45, -30 dB gives 112.5 and so 112, -59.9 dB gives
    // 224.6 and so 224. Levels outside the range are held at 225 or 0.
    const struct { float db; int unlit; } cases[] = {
        { -60.0f, 225 }, { -70.0f, 225 }, { -59.9f, 224 }, { -30.0f, 112 }, { -12.0f, 45 }, { 0.0f, 0 }, { 6.0f, 0 }
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (meter.unlitPixels (c.db), c.unlit) << c.db << " dB";
        for (const bool up : { true, false })
        {
            meter.growsUp = up;
            meter.setLevels (c.db, -60.0f);
            const auto image = paintInto (35, 225, [&] (juce::Graphics& g) { meter.paint (g); });
            // Hanging down, the bar fills the very pixels that stay dark when it grows up: at -12
            // dB that is 180 rows lit from the bottom, or 45 rows from the top.
            const int lit = up ? 225 - c.unlit : c.unlit;
            // Column 5 lies in the left bar (0 to 11), 28 in the right bar (23 to 34) and 17 in
            // the gap. The right level stays at -60 dB, so its bar is empty growing up and full
            // hanging.
            EXPECT_EQ (litRows (image, 5), lit) << c.db << (up ? " dB growing up" : " dB hanging");
            EXPECT_EQ (litRows (image, 28), up ? 0 : 225) << "the right bar at -60 dB";
            EXPECT_EQ (litRows (image, 17), 0) << "nothing between the bars";
            if (up && lit > 0)
            {
                EXPECT_GT (image.getPixelAt (5, 224).getRed(), 128) << "lit from the bottom";
            }
        }
    }
    meter.growsUp = true;
    meter.setLevels (-30.0f, -30.0f);
    // The result tells whether a bar changed in whole pixels, not whether the level changed:
    // -30.05 dB gives 112.7, truncated to the same 112 as -30 dB, while -20 dB gives 75.
    EXPECT_FALSE (meter.setLevels (-30.05f, -30.0f)) << "the same pixels: no repaint";
    EXPECT_TRUE (meter.setLevels (-20.0f, -30.0f));
}

// The slider is declared last and so destroyed first, while the list, the listener and the picture
// data it was given are still alive.
class FXSliderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Make-up gain, 0 ... 24 dB, default 0; a 28 x 76 thumb strip (14 x 38 drawn) on a 14 x 229 slider.
        list.shape (3, 0.0f, 24.0f, 0.0f);
        windowsOpened = 0;
        KQBoundWidget::setWindowOpener (countingOpener);
        slider = std::make_unique<FXSlider> (&listener, 0.1, png.getData(), (int) png.getSize(), &list, 3);
        slider->setSize (14, 229);
    }
    // The opener is static and shared by all bound widgets, so it has to be taken out again or
    // tests that run later would open windows through the counting one.
    void TearDown() override { KQBoundWidget::setWindowOpener (nullptr); }

    // The three helpers call the mouse handlers directly, at x 7 in the middle of the 14 pixel
    // wide slider. A drag event also carries the point of the press, from which its distance is
    // measured.
    void press (float y, juce::ModifierKeys mods = leftButton) { slider->mouseDown (mouseEvent (*slider, { 7.0f, y }, mods)); }
    void drag (float from, float to) { slider->mouseDrag (mouseEvent (*slider, { 7.0f, to }, leftButton, juce::Point<float> { 7.0f, from })); }
    void release (float y) { slider->mouseUp (mouseEvent (*slider, { 7.0f, y })); }

    FakeParameterList list;
    RecordingListener listener;
    juce::MemoryBlock png = stripPng (28, 38, { 0xffff0000, 0xff0000ff });
    std::unique_ptr<FXSlider> slider;
};

TEST_F (FXSliderTest, TheThumbSitsOnItsTrack)
{
    EXPECT_EQ (slider->trackLength, 229 - 38);
    // The thumb top is 191 * (1 - value / 24), truncated: 12 dB gives 95.5 and so 95, 6 dB gives
    // 143.25 and so 143. The largest value is at the top.
    const struct { double value; int y; } cases[] = { { 0.0, 191 }, { 24.0, 0 }, { 12.0, 95 }, { 6.0, 143 } };
    for (const auto& c : cases)
    {
        slider->setValue (c.value, juce::dontSendNotification);
        EXPECT_EQ (slider->thumbY(), c.y) << c.value;
        const auto image = paintInto (14, 229, [&] (juce::Graphics& g) { slider->paint (g); });
        EXPECT_GT (image.getPixelAt (7, c.y + 1).getRed(), 128) << "drawn at the thumb";
        // The second sample is taken two pixels above the thumb, or below it when there is no room
        // above: at 24 dB the thumb covers rows 0 to 37, so row 40 is read.
        EXPECT_EQ (image.getPixelAt (7, c.y > 40 ? c.y - 2 : c.y + 40).getRed(), 0) << "and only there";
    }
}

TEST_F (FXSliderTest, GrabsWithinOnePictureHeightBelowTheThumbTop)
{
    slider->setValue (12.0, juce::dontSendNotification);   // thumb top at 95, picture 76 high
    // The zone is as high as the undrawn picture, 95 + 76 = 171 exclusive, so it reaches past the
    // drawn thumb, which ends at row 132. A press at 170 still grabs; 94 and 171 do not.
    const struct { float y; bool grabs; } cases[] = { { 94.0f, false }, { 95.0f, true }, { 130.0f, true },
                                                      { 170.0f, true }, { 171.0f, false }, { 10.0f, false } };
    for (const auto& c : cases)
    {
        listener.log.clear();
        press (c.y);
        EXPECT_EQ (slider->dragging, c.grabs) << c.y;
        // The drag and the release are sent after a missed press as well, since they too must
        // leave the value alone and the listener uncalled.
        drag (c.y, c.y - 20.0f);
        release (c.y - 20.0f);
        if (c.grabs)
        {
            EXPECT_EQ (listener.log.front(), "start");
        }
        else
        {
            EXPECT_TRUE (listener.log.empty()) << c.y << ": a press off the thumb changes nothing";
        }
        // A grabbed drag has moved the thumb, so it goes back to 95 for the next case, silently so
        // that nothing is logged.
        slider->setValue (12.0, juce::dontSendNotification);
    }
}

TEST_F (FXSliderTest, DragsHoldAtTheEndsAndReportEveryStep)
{
    slider->setValue (12.0, juce::dontSendNotification);
    press (100.0f);
    // A quarter of the 191 pixel track is 47.75 pixels, worth 6 of the 24 dB, so dragging up from
    // 12 arrives at 18.
    drag (100.0f, 100.0f - 191.0f / 4.0f);
    EXPECT_DOUBLE_EQ (slider->getValue(), 18.0) << "a quarter of the track, on the interval";
    drag (100.0f, -400.0f);
    EXPECT_DOUBLE_EQ (slider->getValue(), 24.0);
    drag (100.0f, 900.0f);
    EXPECT_DOUBLE_EQ (slider->getValue(), 0.0);
    release (900.0f);
    // Each drag reports one value, also when it was held at an end, and the single start and end
    // enclose them all.
    const std::vector<std::string> expected { "start", "value 18.00", "value 24.00", "value 0.00", "end" };
    EXPECT_EQ (listener.log, expected);
}

TEST_F (FXSliderTest, CtrlResetsAndRightClickOpensTheAutomationWindow)
{
    slider->setValue (20.0, juce::dontSendNotification);
    // At 20 dB the thumb top is at 31, so a press at 10 is off the thumb: the reset and the
    // automation window do not depend on hitting it.
    press (10.0f, ctrlLeft);
    // The log is read only after the message queue has run, so a change that is delivered as a
    // message has arrived too.
    pumpMessages();
    EXPECT_DOUBLE_EQ (slider->getValue(), 0.0) << "the default";
    ASSERT_FALSE (listener.log.empty());
    EXPECT_EQ (listener.log.back(), "value 0.00") << "the reset reaches the listener, which writes it";
    EXPECT_FALSE (slider->dragging);

    press (10.0f, rightButton);
    EXPECT_EQ (windowsOpened, 1);
    press (10.0f, altLeft);
    EXPECT_EQ (windowsOpened, 2);
    EXPECT_FALSE (slider->dragging);
}

TEST (FXRadioButton, ShowsTheLowerFrameWhenOnAndNeverTogglesItself)
{
    const auto png = stripPng (40, 40, { 0xffff0000, 0xff0000ff });
    FXRadioButton b (nullptr, png.getData(), (int) png.getSize());
    b.setSize (20, 20);
    EXPECT_FALSE (b.getToggleState());
    b.triggerClick();
    // triggerClick only posts a message, so without pumping the click would not have happened yet
    // and the check below would prove nothing.
    pumpMessages();
    EXPECT_FALSE (b.getToggleState()) << "its owner sets it";
    auto centre = [&] { return paintInto (20, 20, [&] (juce::Graphics& g) { b.paint (g); }).getPixelAt (10, 10); };
    EXPECT_TRUE (near (centre(), red));
    b.setToggleState (true, juce::dontSendNotification);
    EXPECT_TRUE (near (centre(), blue));
}

TEST (FXLabel, BackgroundFramesFollowThePictureHeight)
{
    // k = picture height / 2 / label height: 1 draws the whole picture, 3 one third per state, others nothing.
    // Pictures are cached by their data's address, which earlier tests' freed blocks may have had.
    juce::ImageCache::releaseUnusedImages();
    // The three blocks live side by side until the end of the test, so their addresses differ and
    // the cache cannot give one label the picture of another.
    const auto one = stripPng (40, 40, { 0xffff0000 });
    const auto two = stripPng (40, 40, { 0xffff0000, 0xff00ff00 });
    const auto three = stripPng (40, 40, { 0xffff0000, 0xff00ff00, 0xff0000ff });
    // With a label 20 high, k is 40 / 2 / 20 = 1, 120 / 2 / 20 = 3 and 80 / 2 / 20 = 2. The frame
    // is -1 both for the whole picture and for nothing drawn, so only the pixel tells those two
    // apart.
    const struct { const juce::MemoryBlock* png; juce::Colour expected; int frame; } cases[] = {
        { &one, red, -1 }, { &three, red, 0 }, { &two, juce::Colours::black, -1 }
    };
    for (const auto& c : cases)
    {
        FXLabel label (c.png->getData(), (int) c.png->getSize(), "l", false);
        label.setSize (20, 20);
        const auto image = paintInto (20, 20, [&] (juce::Graphics& g) { label.paint (g); });
        EXPECT_TRUE (near (image.getPixelAt (10, 10), c.expected)) << c.frame << ": " << hex (image.getPixelAt (10, 10));
        EXPECT_EQ (label.backgroundFrame(), c.frame);
        label.setLookAndFeel (nullptr);
    }
}

TEST (KQTransparentComponent, PassesPressesToItsParentInTheParentsCoordinates)
{
    struct Parent : juce::Component
    {
        void mouseDown (const juce::MouseEvent& e) override { downs.push_back (e.position); }
        void mouseDrag (const juce::MouseEvent& e) override { drags.push_back (e.position); }
        std::vector<juce::Point<float>> downs, drags;
    } parent;
    parent.setSize (200, 200);
    // The picture holds two frames of 38 x 38. Drawn at half size the point is 19 wide, and its
    // radius is 19 / 2 truncated to 9.
    FXRoundPoint point (juce::Image (juce::Image::ARGB, 38, 76, true));
    EXPECT_EQ (point.getWidth(), 19);
    EXPECT_EQ (point.radius, 9);
    parent.addAndMakeVisible (point);
    point.setTopLeftPosition (50, 60);
    // The handler is called on the point itself, so the parent hears of it only if the point
    // passes it on, shifted by its position: (3, 4) at (50, 60) becomes (53, 64).
    point.mouseDown (mouseEvent (point, { 3.0f, 4.0f }));
    point.mouseDrag (mouseEvent (point, { 5.0f, 6.0f }, leftButton, juce::Point<float> { 3.0f, 4.0f }));
    ASSERT_EQ (parent.downs.size(), 1u);
    EXPECT_EQ (parent.downs[0], juce::Point<float> (53.0f, 64.0f));
    ASSERT_EQ (parent.drags.size(), 1u);
    EXPECT_EQ (parent.drags[0], juce::Point<float> (55.0f, 66.0f));
}

TEST (FXPointImages, NinePointsOfTwoFramesEach)
{
    const auto& images = getFXPointImages();
    ASSERT_EQ (images.size(), 9u);
    for (const auto& i : images)
    {
        EXPECT_EQ (i.getWidth(), 38);
        EXPECT_EQ (i.getHeight(), 76);
    }
    EXPECT_EQ (&images, &getFXPointImages());
}
