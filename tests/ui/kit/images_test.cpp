// Skins: loading through the image cache, frame arithmetic of strips, half-size drawing.
#include "tests/ui/kit/KitFixtures.h"
#include "ui/kit/KQImageControl.h"

#include <gtest/gtest.h>

using zev::test::stripPng;

TEST (FrameArithmetic, FrameCountsAndValues)
{
    // A 40-pixel knob with a 20-frame strip is 1600 picture pixels high.
    EXPECT_EQ (KQFrames::countFor (1600, 40), 20);
    EXPECT_EQ (KQFrames::countFor (3596, 58), 31);
    EXPECT_EQ (KQFrames::countFor (4588, 74), 31);
    EXPECT_EQ (KQFrames::countFor (4092, 66), 31);
    EXPECT_EQ (KQFrames::countFor (100, 0), 0);

    // The frame is the value's share of the range times the last frame's number, truncated: 0 in
    // -100 to 100 is 0.5 * 30 = 15. An empty range and a single frame both give frame 0.
    const struct { double value, minimum, maximum; int frames, expected; } cases[] = {
        { 1.0, 0.0, 1.0, 20, 19 },      // maximum: the last frame
        { 0.5, 0.0, 1.0, 20, 9 },       // 9.5 truncated
        { 0.0, 0.0, 1.0, 20, 0 },
        { -100.0, -100.0, 100.0, 31, 0 },
        { 100.0, -100.0, 100.0, 31, 30 },
        { 0.0, -100.0, 100.0, 31, 15 },
        { -2.0, -2.0, 0.0, 3, 0 },      // a tuning peg at -2, -1, 0
        { -1.0, -2.0, 0.0, 3, 1 },
        { 0.0, -2.0, 0.0, 3, 2 },
        { 5.0, 0.0, 1.0, 20, 19 },      // out of range stays on the strip
        { -5.0, 0.0, 1.0, 20, 0 },
        { 0.5, 1.0, 1.0, 20, 0 },       // empty range
        { 0.5, 0.0, 1.0, 1, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (KQFrames::frameForValue (c.value, c.minimum, c.maximum, c.frames), c.expected)
            << c.value << " in " << c.minimum << ".." << c.maximum << " of " << c.frames;

    juce::Image strip (juce::Image::ARGB, 108, 3596, true);
    // A frame is 3596 / 31 = 116 pixels high, so the last one starts at 30 * 116 = 3480. No frames
    // give an empty rectangle.
    EXPECT_EQ (KQFrames::sourceOf (strip, 30, 31), juce::Rectangle<int> (0, 30 * 116, 108, 116));
    EXPECT_TRUE (KQFrames::sourceOf (strip, 0, 0).isEmpty());
}

TEST (ImageControl, SameDataSharesOneDecodedPictureAndNullDataHasNone)
{
    // The block has to outlive both controls' loading, since its address is what the cache knows
    // the picture by.
    const auto png = stripPng (20, 10, { 0xffff0000, 0xff0000ff });
    KQImageControl a (png.getData(), (int) png.getSize()), b (png.getData(), (int) png.getSize());
    ASSERT_TRUE (a.image.isValid());
    EXPECT_EQ (a.image.getWidth(), 20);
    EXPECT_EQ (a.image.getHeight(), 20);
    EXPECT_EQ (a.image.getPixelData(), b.image.getPixelData()) << "one cache entry for one data address";

    KQImageControl none (nullptr, 0);
    EXPECT_FALSE (none.image.isValid());
    const char junk[] = "not a picture at all";
    // Data that no image format recognises ends like null data, with an invalid image.
    KQImageControl broken (junk, (int) sizeof (junk));
    EXPECT_FALSE (broken.image.isValid());

    // Text defaults of the skin.
    EXPECT_FLOAT_EQ (none.textFont.getHeight(), 11.0f);
    EXPECT_EQ (none.textColour, juce::Colour (0xffffffff));
    EXPECT_EQ (none.textJustification, juce::Justification (juce::Justification::centred));
    EXPECT_EQ (none.textArea (30, 20), juce::Rectangle<int> (0, 0, 30, 20));
}

TEST (ImageControl, HalfSizeDrawingUsesTheWholePicture)
{
    juce::Image picture (juce::Image::ARGB, 45, 45, true);
    picture.clear (picture.getBounds(), juce::Colours::white);
    // 45 / 2 is truncated to 22, so white covers columns 5 to 26 and rows 7 to 28. The samples lie
    // just inside and just outside.
    const auto out = zev::test::paintInto (60, 60, [&] (juce::Graphics& g) { drawImageHalfSize (g, 5, 7, picture); });
    // Drawn into 22 x 22 at (5, 7): inside white, outside black.
    EXPECT_EQ (out.getPixelAt (6, 8), juce::Colours::white);
    EXPECT_EQ (out.getPixelAt (25, 27), juce::Colours::white);
    EXPECT_EQ (out.getPixelAt (28, 30), juce::Colours::black);
    EXPECT_EQ (out.getPixelAt (4, 6), juce::Colours::black);

    // An invalid image is accepted and leaves the target as it was.
    const auto nothing = zev::test::paintInto (10, 10, [] (juce::Graphics& g) { drawImageHalfSize (g, 0, 0, {}); });
    EXPECT_EQ (nothing.getPixelAt (5, 5), juce::Colours::black);
}
