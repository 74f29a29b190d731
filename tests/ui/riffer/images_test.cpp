// The riffer's image set (which slots hold a picture, the 52 x 52 menu clips, the group accessors) and the row
// marks beside the legato and FX rows (their rows at several zooms, where the frames and icons are painted).

#include "ui/riffer/AuxComponent.h"
#include "ui/riffer/RifferImages.h"

#include <gtest/gtest.h>

TEST (RifferImages, EverySlotButTheEmptyOnesHoldsAPicture)
{
    const auto& set = getRifferImages();
    for (int i = 0; i < kRifferImageCount; ++i)
    {
        const bool empty = i == 7 || i == 12 || i == 16 || i == 19;
        EXPECT_EQ (set[(size_t) i].isValid(), ! empty) << "slot " << i;
    }
    EXPECT_EQ (&getRifferImages(), &set) << "one set for the process";
}

TEST (RifferImages, MenuIconsAreTheTopLeft52PixelsOfTheirPictures)
{
    const auto& set = getRifferImages();
    for (int i = 20; i <= 36; ++i)
    {
        EXPECT_EQ (set[(size_t) i].getWidth(), 52) << "slot " << i;
        EXPECT_EQ (set[(size_t) i].getHeight(), 52) << "slot " << i;
    }
    // The four rounding commands show one icon.
    for (int i : { 32, 33, 34 })
        for (int y = 0; y < 52; y += 5)
            for (int x = 0; x < 52; x += 5)
                ASSERT_EQ (set[(size_t) i].getPixelAt (x, y), set[31].getPixelAt (x, y)) << "slot " << i;
    // Marks are 20 x 20 pictures, drawn at half size.
    for (int i : { 0, 1, 2, 3, 4, 5, 6, 8, 9, 37 })
        EXPECT_EQ (set[(size_t) i].getBounds(), juce::Rectangle<int> (0, 0, 20, 20)) << "slot " << i;
    // The menu's delete and duplicate icons clip the same pictures the erase and copy-move tools use whole.
    EXPECT_EQ (set[14].getBounds(), juce::Rectangle<int> (0, 0, 52, 104));
    EXPECT_EQ (set[15].getBounds(), juce::Rectangle<int> (0, 0, 52, 104));
    // Row marks are 40 x 40, drawn at half size into their 20 px frames.
    for (int i : { 38, 39, 40 })
        EXPECT_EQ (set[(size_t) i].getBounds(), juce::Rectangle<int> (0, 0, 40, 40)) << "slot " << i;
}

TEST (RifferImages, GroupAccessorsTakeTheirSlotsAndNothingOutside)
{
    const auto& set = getRifferImages();
    const auto same = [] (const juce::Image& a, const juce::Image& b)
    {
        return a.isValid() == b.isValid() && (! a.isValid() || a.getPixelData() == b.getPixelData());
    };
    for (int a = 0; a < 5; ++a)
        EXPECT_TRUE (same (RifferImages::articulation (a), set[(size_t) a])) << a;
    EXPECT_FALSE (RifferImages::articulation (5).isValid());
    EXPECT_FALSE (RifferImages::articulation (-1).isValid());
    EXPECT_TRUE (same (RifferImages::legatoType (1), set[6]));
    EXPECT_FALSE (RifferImages::legatoType (2).isValid());
    EXPECT_FALSE (RifferImages::slideOut (0).isValid());
    EXPECT_TRUE (same (RifferImages::slideOut (2), set[9]));
    EXPECT_FALSE (RifferImages::menuIcon (0).isValid());
    EXPECT_TRUE (same (RifferImages::menuIcon (17), set[36]));
    EXPECT_FALSE (RifferImages::menuIcon (18).isValid());
    EXPECT_TRUE (same (RifferImages::rowMark (0), set[40]));
    EXPECT_TRUE (same (RifferImages::rowMark (1), set[39]));
    EXPECT_TRUE (same (RifferImages::rowMark (2), set[38]));
    EXPECT_FALSE (RifferImages::rowMark (3).isValid());
}

//==============================================================================
TEST (AuxComponent, ItsRowsFollowTheVerticalZoom)
{
    const struct
    {
        float zoom;
        juce::Range<int> row0, row1;
        int height;
    } cases[] = {
        { 1.0f, { 0, 24 }, { 24, 48 }, 53 },
        { 0.6f, { 0, 14 }, { 14, 28 }, 33 },
        { 0.625f, { 0, 15 }, { 15, 30 }, 35 },
        { 0.65f, { 0, 16 }, { 16, 31 }, 36 },
        { 2.0f, { 0, 48 }, { 48, 96 }, 101 },
        { 0.0f, { 0, 0 }, { 0, 0 }, 5 },
    };
    float zoom = 1.0f;
    AuxComponent aux (&zoom);
    aux.setTopLeftPosition (3, 7);
    for (const auto& c : cases)
    {
        aux.setVerticalZoom (c.zoom);
        EXPECT_EQ (aux.getRow (0), c.row0) << "zoom " << c.zoom;
        EXPECT_EQ (aux.getRow (1), c.row1) << "zoom " << c.zoom;
        EXPECT_EQ (aux.getBounds(), juce::Rectangle<int> (3, 7, 74, c.height)) << "zoom " << c.zoom;
    }
}

TEST (AuxComponent, EachRowShowsItsFramedMarkThirtyPixelsFromTheRight)
{
    float zoom = 1.0f;
    AuxComponent aux (&zoom);
    bool clicks = true, childClicks = true;
    aux.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks) << "clicks go to the pane";
    juce::Image image (juce::Image::ARGB, aux.getWidth(), aux.getHeight(), true);
    {
        juce::Graphics g (image);
        aux.paint (g);
    }
    // Rows of 24 px: each frame (20 px) sits 2 px down in its row, at x 44 .. 63.
    const auto alphaAt = [&image] (int x, int y) { return image.getPixelAt (x, y).getAlpha(); };
    for (int row = 0; row < 2; ++row)
    {
        const int top = aux.getRow (row).getStart() + 2;
        EXPECT_GT (alphaAt (54, top), 0) << "the frame's top edge, row " << row;
        EXPECT_GT (alphaAt (44, top + 10), 0) << "the frame's left edge, row " << row;
        EXPECT_EQ (alphaAt (54, top - 2), 0) << "nothing above the frame, row " << row;
        EXPECT_EQ (alphaAt (40, top + 10), 0) << "nothing left of the frame, row " << row;
        int inside = 0;
        for (int y = top + 1; y < top + 19; ++y)
            for (int x = 45; x < 63; ++x)
                inside += alphaAt (x, y) > 0 ? 1 : 0;
        EXPECT_GT (inside, 0) << "the row's mark, row " << row;
    }
}
