// The OpenGL view layer without a display: the texture copies it uploads later (formats, rows bottom first),
// the software painting that stands in for GL, and the rules of the pool's two images.
#include "ui/fx/GLViews.h"

#include <gtest/gtest.h>

namespace
{
// Every pixel's colour encodes its position, so a flipped, swapped or shifted copy shows up as a
// mismatch: (3, 2) gets red 31, green 42, blue 200. Alpha is 255, so premultiplying changes no
// value and one pattern serves both formats.
juce::Image filled (juce::Image::PixelFormat format, int w, int h)
{
    juce::Image image (format, w, h, true);
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            data.setPixelColour (x, y, juce::Colour ((juce::uint8) (10 * x + 1), (juce::uint8) (20 * y + 2), (juce::uint8) 200, (juce::uint8) 255));
    return image;
}

// Paints onto a cleared, transparent image of the component's own size, so alpha 0 in the result
// means that nothing was drawn there. The component needs its size set before the call.
juce::Image paintOf (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, false);
    return image;
}
} // namespace

TEST (GLImageTexture, KeepsPremultipliedWordsWithTheBottomRowFirst)
{
    // RGB images store no alpha, so that case also checks that the copy fills in 0xff: getARGB()
    // reports opaque pixels for both formats.
    const struct { juce::Image::PixelFormat format; const char* name; } cases[] = { { juce::Image::ARGB, "ARGB" },
                                                                                   { juce::Image::RGB, "RGB" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto image = filled (c.format, 4, 3);
        GLImageTexture t;
        t.loadImage (image);
        EXPECT_EQ (t.imageWidth, 4);
        EXPECT_EQ (t.imageHeight, 3);
        EXPECT_EQ (t.textureID, 0u) << "nothing is uploaded without a context";
        // The copy keeps the bottom row first, as OpenGL expects, so image row 0 is looked up at
        // texture row 2 and image row 2 at texture row 0.
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ (t.pixelAt (x, 2 - y), image.getPixelAt (x, y).getARGB()) << x << "," << y;
    }

    // A translucent ARGB pixel stays premultiplied; a single channel is repeated into all four bytes.
    juce::Image translucent (juce::Image::ARGB, 1, 1, true);
    translucent.setPixelAt (0, 0, juce::Colour (0x80ff0000));
    GLImageTexture t;
    t.loadImage (translucent);
    EXPECT_EQ (t.pixelAt (0, 0) >> 24, 0x80u);
    // Full red at alpha 0x80 premultiplies to 255 * 128 / 255 = 128, not 0xff. The tolerance of 1
    // leaves room for rounding.
    EXPECT_NEAR ((int) ((t.pixelAt (0, 0) >> 16) & 0xff), 0x80, 1);

    juce::Image grey (juce::Image::SingleChannel, 2, 1, true);
    {
        // The inner scope ends the write access before loadImage reads the image. The second pixel
        // is reached through pixelStride because neighbouring pixels need not be one byte apart.
        const juce::Image::BitmapData data (grey, juce::Image::BitmapData::writeOnly);
        data.getLinePointer (0)[0] = 0x40;
        data.getLinePointer (0)[data.pixelStride] = 0xff;
    }
    t.loadImage (grey);
    EXPECT_EQ (t.pixelAt (0, 0), 0x40404040u);
    EXPECT_EQ (t.pixelAt (1, 0), 0xffffffffu);

    // The same texture still holds the grey pixels here, so a null image has to drop the earlier
    // copy, not just be ignored.
    t.loadImage (juce::Image());
    EXPECT_FALSE (t.hasPixels());
    t.release();   // no context: nothing to delete, nothing breaks
}

TEST (GLViews, PaintTheirBackgroundsInSoftwareUntilGLDraws)
{
    // A picture at double resolution fills the view exactly.
    auto picture = juce::Image (juce::Image::ARGB, 200, 100, true);
    picture.clear (picture.getBounds(), juce::Colours::red);
    juce::OpenGLContext unused;
    // The context is never attached to anything, so the view stays on its software path.
    GLSubComponent view (&unused, picture);
    view.setSize (100, 50);
    auto image = paintOf (view);
    EXPECT_EQ (image.getPixelAt (0, 0), juce::Colours::red);
    // The far corner shows that the picture is scaled down to the view's edge, not cropped.
    // Resampling may leave that edge slightly translucent, hence 250; getRed() is unpremultiplied
    // and still reads 255.
    EXPECT_GE (image.getPixelAt (99, 49).getAlpha(), 250);
    EXPECT_EQ (image.getPixelAt (99, 49).getRed(), 255);

    // The alternate picture selected but never given: nothing.
    view.setUseAlternate (true);
    // There is no fallback to the main picture: red showing through would give a non-zero alpha.
    EXPECT_EQ (paintOf (view).getPixelAt (50, 25).getAlpha(), 0);
    auto blue = juce::Image (juce::Image::RGB, 200, 100, true);
    blue.clear (blue.getBounds(), juce::Colours::blue);
    view.setAlternateImage (blue);
    const auto shown = paintOf (view).getPixelAt (50, 25);
    EXPECT_EQ (shown.getBlue(), 255) << "software shows a new picture at once";
    EXPECT_EQ (shown.getRed(), 0);
    EXPECT_EQ (view.alternateSlot.texture.imageWidth, 200) << "converted now, uploaded with the next context";

    // While GL draws the view, software paints nothing for it; the flag reaches its children.
    GLSubComponent child (&unused, picture);
    view.addGLChild (&child);
    // The child was added beforehand, so this checks that a change of the flag is passed down to
    // existing children.
    view.setGLActive (true);
    EXPECT_TRUE (child.isGLActive());
    EXPECT_EQ (paintOf (view).getPixelAt (50, 25).getAlpha(), 0);
    view.setGLActive (false);
    EXPECT_FALSE (child.isGLActive());
}

TEST (OpenGLComponent, EnablingWithoutAWindowOnlySetsFlagsAndDisablingTwiceIsHarmless)
{
    auto picture = juce::Image (juce::Image::ARGB, 40, 20, true);
    picture.clear (picture.getBounds(), juce::Colours::green);
    OpenGLComponent owner (picture);
    owner.setSize (20, 10);
    GLSubComponent child (&owner.context, {});
    owner.addGLChild (&child);
    EXPECT_EQ (child.owner, &owner);
    EXPECT_EQ (paintOf (owner).getPixelAt (5, 5), juce::Colours::green);
    owner.disableGL();
    owner.disableGL();
    EXPECT_FALSE (owner.isGLActive());
    EXPECT_FALSE (owner.isContextAttached());
    EXPECT_EQ (owner.getFramesRendered(), 0);
    owner.requestFrame();   // no context: nothing
    EXPECT_EQ (owner.getFramesRendered(), 0);
    EXPECT_FALSE (owner.waitForContextClosing()) << "never attached: gives up after 200 ms";
}

TEST (GLDriverInfo, NamesMesasSoftwareRasterisers)
{
    // The hardware rows include "Mesa" and "radeonsi" on purpose: Mesa also drives real GPUs, so
    // its name alone must not count as software.
    const struct { const char* renderer; bool software; } cases[] = {
        { "llvmpipe (LLVM 15.0.6, 256 bits)", true }, { "softpipe", true }, { "Software Rasterizer", true },
        { "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false }, { "AMD Radeon RX 580 (radeonsi, polaris10)", false }
    };
    for (const auto& c : cases)
        EXPECT_EQ (GLDriverInfo::namesSoftwareRasteriser (c.renderer), c.software) << c.renderer;
}
