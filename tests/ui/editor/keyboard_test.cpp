// The on-screen keyboard: key positions of the three skins, the pictures and frames keys are drawn with,
// tooltips by key-switch and mode, octave numbers under the C keys and the skin's height.
#include "ui/editor/KQMidiKeyboard.h"

#include <gtest/gtest.h>

namespace
{
struct Keys
{
    explicit Keys (int s) : skin (s), view (state, skin) {}
    int skin;
    KQMidiKeyboardState state;
    KQMidiKeyboardComponentV1 view;
    KQMidiKeyboardV1& keys() { return view.getKeyboard(); }
};
} // namespace

TEST (OnScreenKeyboard, KeyPositionsOfTheThreeSkins)
{
    struct Case
    {
        int skin, note;
        float start, length;
    } cases[] = {
        { 0, 34, 395.0f, 13.0f },     // black key: 2 x 140 + 115, 20 x 0.65
        { 0, 36, 420.0f, 20.0f },
        { 0, 24, 280.0f, 20.0f },
        { 2, 34, 396.0f, 10.0f },     // fixed offsets and widths
        { 2, 35, 400.0f, 20.0f },
        { 1, 25, 290.0f, 20.0f },     // centred on the border: C at 280, + 20 - (38 / 2 + 1) / 2
        { 1, 26, 300.0f, 20.0f },
    };
    for (const auto& c : cases)
    {
        Keys k (c.skin);
        const auto r = k.keys().getKeyPosition (c.note, 20.0f);
        EXPECT_FLOAT_EQ (r.getStart(), c.start) << c.skin << "/" << c.note;
        EXPECT_NEAR (r.getLength(), c.length, 1e-4) << c.skin << "/" << c.note;
    }
}

TEST (OnScreenKeyboard, SkinsSetTheHeightAndAnUnknownSkinDrawsNothing)
{
    struct Case
    {
        int skin, height;
    } cases[] = { { 0, 102 }, { 1, 99 }, { 2, 98 } };
    for (const auto& c : cases)
    {
        Keys k (c.skin);
        EXPECT_EQ (k.keys().getHeight(), 102);   // until the pictures are loaded again
        k.view.refreshKeyboard();
        EXPECT_EQ (k.keys().getHeight(), c.height);
        EXPECT_EQ (k.keys().getWidth(), 980);
        EXPECT_TRUE (k.keys().pictureFor (40, false).image.isValid());
    }
    Keys k (2);
    k.skin = 7;
    k.view.refreshKeyboard();
    EXPECT_FALSE (k.keys().hasPictures());
    EXPECT_FALSE (k.keys().pictureFor (40, true).image.isValid());
    k.skin = 0;
    k.view.refreshKeyboard();
    EXPECT_EQ (k.keys().getHeight(), 102);
}

TEST (OnScreenKeyboard, PressedKeysShowTheLowerFrameUnlessUncoloured)
{
    Keys k (0);
    // Key 24 is a key switch (class 0); a key outside the range is class 5, a one-frame picture.
    ASSERT_NE (k.keys().colourClassOf (24), 5);
    EXPECT_EQ (k.keys().colourClassOf (108), 5);
    EXPECT_EQ (k.keys().pictureFor (24, false).source, juce::Rectangle<int> (0, 0, 38, 204));
    EXPECT_EQ (k.keys().pictureFor (24, true).source, juce::Rectangle<int> (0, 204, 38, 204));
    EXPECT_EQ (k.keys().pictureFor (25, true).source, juce::Rectangle<int> (0, 134, 22, 134));
    for (int note = 24; note <= 107; ++note)
        if (k.keys().colourClassOf (note) == 5)
        {
            EXPECT_EQ (k.keys().pictureFor (note, true).source.getY(), 0) << note;
            EXPECT_EQ (k.keys().pictureFor (note, true).image.getHeight(), k.keys().pictureFor (note, true).source.getHeight());
        }
}

TEST (OnScreenKeyboard, TooltipsNameKeySwitchesExceptInModeOne)
{
    Keys k (0);
    struct Case
    {
        int mode, note;
        const char* tip;
    } cases[] = { { 0, 25, "NHC" }, { 0, 24, "SusC_ZEV" }, { 0, 60, "" }, { 1, 25, "" }, { 0, -1, "" }, { 0, 23, "" } };
    for (const auto& c : cases)
    {
        k.state.setMode (c.mode);
        k.keys().setHoveredNote (c.note);
        EXPECT_EQ (k.keys().getTooltip(), juce::String (c.tip)) << c.mode << "/" << c.note;
    }
}

TEST (OnScreenKeyboard, OctaveNumbersSitUnderTheCKeys)
{
    Keys k (0);
    k.view.setBounds (0, 0, 980, 133);
    EXPECT_EQ (k.keys().getWhiteNoteText (60), "3");
    EXPECT_EQ (k.keys().getWhiteNoteText (24), "0");
    EXPECT_EQ (k.keys().getWhiteNoteText (26), "");
    EXPECT_EQ (k.view.octaveLabelX (24), 0);
    EXPECT_EQ (k.view.octaveLabelX (60), 420);
}
