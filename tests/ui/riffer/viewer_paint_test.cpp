// The riff viewer painted without a display: the backgrounds, the frame's outlines and separator lines over the
// children, the cursor marker and its line down to the lane, and the maps drawn inside their views.

#include "tests/ui/riffer/ViewerRig.h"

using zev::test::ViewerRig;

namespace
{
juce::Image paintViewer (RiffViewer& v)
{
    juce::Image image (juce::Image::ARGB, v.getWidth(), v.getHeight(), true);
    juce::Graphics g (image);
    v.paintEntireComponent (g, true);
    if (const auto dump = juce::SystemStats::getEnvironmentVariable ("ZEV_VIEWER_DUMP", {}); dump.isNotEmpty())
    {
        juce::FileOutputStream out { juce::File (dump) };
        out.setPosition (0);
        out.truncate();
        juce::PNGImageFormat().writeImageToStream (image, out);
    }
    return image;
}

juce::uint32 at (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getARGB(); }
} // namespace

TEST (RiffViewerPaint, FrameMarkerAndBackgroundsOverTheChildren)
{
    ViewerRig rig (16);
    rig.stored.ccVisible = true;
    auto& v = rig.build (1280, 748);
    rig.content.setSlotLane (0, 2);
    rig.content.setSlotVisible (0, true);
    rig.content.setTopSlot (0);
    v.refreshFromRiffer();
    for (int i = 0; i < 16; ++i)
        rig.tone (i % 4, (i * 5) % 12, i * 960, i * 960 + 700, 40 + i * 5);
    rig.point (2, 0, 20.0f);
    rig.point (2, 3840, 110.0f);
    rig.point (2, 7680, 40.0f);
    rig.block (0, 3840, 4);
    v.setCursorTick (1920);
    const auto image = paintViewer (v);

    const int H = v.getHeight();
    EXPECT_EQ (at (image, 640, H - 2), 0xff1e1e1eu);                       // the bottom strip
    EXPECT_EQ (at (image, 640, 3), 0xff000000u);                           // the note area's outline
    EXPECT_EQ (at (image, 640, H - 42 - rig.stored.ccHeight + 1), 0xff000000u);   // the lane's outline
    EXPECT_EQ (at (image, 93, 200), 0xff000000u);                          // the line left of the lanes
    EXPECT_EQ (at (image, 1280 - 31, 200), 0xff000000u);                   // and right of them
    const int markerLine = v.getMarkerX() + 5;
    EXPECT_EQ (at (image, markerLine, 200), 0xffec0038u);
    EXPECT_EQ (at (image, markerLine, v.getControllerViewport().getY() + 40), 0xffec0038u);
    EXPECT_EQ (at (image, markerLine + 40, v.getControllerViewport().getBottom() + 6), 0xff1e1e1eu);
}
