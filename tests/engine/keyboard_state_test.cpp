// The on-screen keyboard's key classes in each colouring mode, the capo-force range, key-switch ids and the
// dirty flag the editor polls.
#include "engine/KQMidiKeyboardState.h"

#include <gtest/gtest.h>

namespace
{
// Only the classes these tests expect are named here; no case expects a 4.
constexpr int keySwitch = 0, playable = 1, capoPosition = 2, fx = 3, none = 5;
} // namespace

TEST (KeyboardState, KeyClassesByMode)
{
    struct Case
    {
        int mode, rangeWidth, key, expected;
    };
    // Each row gives mode, range width, key and expected class, mostly on both sides of a
    // boundary. In mode 0 the playable keys end at 77 and 78 is already fx. In mode 3 the width
    // counts up from key 40 and its end is included: width 18 makes 40 to 58 capo positions and 59
    // playable, and width 0 leaves key 40 alone.
    const Case cases[] = {
        { 0, 0, 40, playable },   { 0, 0, 24, keySwitch }, { 0, 0, 80, fx },        { 0, 0, 30, none },
        { 0, 0, 107, keySwitch }, { 0, 0, 38, playable },  { 0, 0, 77, playable },  { 0, 0, 78, fx },
        { 0, 0, 104, none },      { 0, 0, 34, keySwitch }, { 0, 0, 98, keySwitch }, { 0, 0, 23, none },
        { 1, 0, 40, none },       { 1, 0, 24, none },
        { 2, 0, 50, playable },   { 2, 0, 77, none },      { 2, 0, 39, none },      { 2, 0, 24, keySwitch },
        { 2, 0, 90, fx },
        { 3, 18, 40, capoPosition }, { 3, 18, 58, capoPosition }, { 3, 18, 59, playable }, { 3, 18, 24, keySwitch },
        { 3, 0, 40, capoPosition },  { 3, 0, 41, playable },
        { 7, 0, 40, none },
    };

    for (const auto& c : cases)
    {
        // A new keyboard for each row, so that no mode or width carries over from the row before.
        KQMidiKeyboardState k;
        k.setRangeWidth (c.rangeWidth);
        k.setMode (c.mode);
        EXPECT_EQ (k.keyColour (c.key), c.expected) << "mode " << c.mode << ", key " << c.key;
        EXPECT_EQ (k.colourClassOf (c.key), c.expected);
    }

    KQMidiKeyboardState k;
    EXPECT_EQ (k.keyColour (10), none);
    EXPECT_EQ (k.keyColour (108), none);
}

TEST (KeyboardState, ModeFollowsThePlayingStateAndMarksTheColoursDirty)
{
    KQMidiKeyboardState k;
    EXPECT_TRUE (k.takeDirty()) << "a new keyboard is drawn once";
    EXPECT_FALSE (k.takeDirty());

    // 62 keeps mode 0, which the keyboard already has, so the flag taken above stays clear; 63
    // below selects mode 2.
    k.syncMode (false, 62);
    EXPECT_FALSE (k.isDirty()) << "an unchanged mode changes nothing";

    k.syncMode (false, 63);
    EXPECT_EQ (k.getMode(), 2);
    EXPECT_TRUE (k.takeDirty());
    EXPECT_EQ (k.keyColour (77), none);

    k.syncMode (true, 63);
    EXPECT_EQ (k.getMode(), 3) << "the armed capo wins over the harmonic mode";
    EXPECT_TRUE (k.takeDirty());

    k.setRangeWidth (18);
    EXPECT_TRUE (k.takeDirty());
    EXPECT_EQ (k.keyColour (58), capoPosition);
    EXPECT_TRUE (k.inCapoRange (58));
    EXPECT_FALSE (k.inCapoRange (59));
    EXPECT_FALSE (k.inCapoRange (39));

    k.syncMode (false, 62);
    EXPECT_EQ (k.getMode(), 0);
    // Clears the flag that the change from mode 3 to 0 may have raised, so that the next check
    // sees the effect of setRangeWidth alone.
    k.takeDirty();
    k.setRangeWidth (0);
    EXPECT_FALSE (k.isDirty()) << "outside mode 3 the range width does not recolour";
    EXPECT_EQ (k.keyColour (58), playable);

    // The mode is already 0, so the flag expected below cannot come from a change of mode.
    k.setSelectedZone (1);
    k.setMode (0);
    EXPECT_TRUE (k.takeDirty()) << "a selected zone forces the update";
}

TEST (KeyboardState, KeySwitchIds)
{
    KQMidiKeyboardState k;
    EXPECT_EQ (k.keySwitchId (24), "SusC_ZEV");
    EXPECT_EQ (k.keySwitchId (99), "AutoLegatoModeSwitchC");
    EXPECT_EQ (k.keySwitchId (100), "StringForce4C");
    EXPECT_EQ (k.keySwitchId (40), "");
    EXPECT_EQ (k.keySwitchId (10), "");
    EXPECT_EQ (k.keySwitchId (200), "");

    k.setMode (1);
    EXPECT_EQ (k.keySwitchId (24), "") << "the alternative mode has no ids";
}
