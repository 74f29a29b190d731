// The host's keyboard: which note each computer key plays in each octave, the octave and sustain keys, held
// keys that repeat, releases by key state, and the on-screen buttons; every message read back from the
// MIDI collector the player hands to the plug-in.
#include "host/KQHostKeyboard.h"
#include "tests/host/HostFixtures.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace tessary;

namespace
{
// The three raw bytes of one MIDI message. Equality lets a test compare a whole drained list,
// order included, with the expected one.
struct Sent
{
    int status, data1, data2;
    bool operator== (const Sent& o) const { return status == o.status && data1 == o.data1 && data2 == o.data2; }
};

// GoogleTest finds this through the argument's namespace and uses it to print failures. std::hex
// stays set on a stream, so std::dec has to come back before the data bytes.
std::ostream& operator<< (std::ostream& os, const Sent& s)
{
    return os << "{0x" << std::hex << s.status << std::dec << ", " << s.data1 << ", " << s.data2 << "}";
}

// Connects the keyboard to a real collector but answers its questions about the key state from
// `down` and `modifier`, so no physical keyboard or window focus is involved. Tests act through
// press and release and read the outcome with drain.
class HostKeyboard : public ::testing::Test
{
protected:
    HostKeyboard()
    {
        // A MidiMessageCollector needs its sample rate before it takes messages, so this comes
        // ahead of anything the keyboard may send.
        collector.reset (44100.0);
        // Both sides go through upper: `down` stores upper-case codes, so 'a' and 'A' count as the
        // same key here.
        keyboard.isKeyDown = [this] (const juce::KeyPress& k) { return down.count (upper (k.getKeyCode())) > 0; };
        keyboard.isModifierHeld = [this] { return modifier; };
        keyboard.setEnabled (true);
        // Throws away whatever the set-up produced, so a test's first drain holds its own messages
        // alone.
        drain();
    }

    // Shifts a to z and leaves other codes as they are: 'a' (97) becomes 65, while ';' and the tab
    // key stay unchanged.
    static int upper (int c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

    // Takes the waiting messages out of the collector and returns them in time order. Removing
    // them empties it, so each call reports what was sent since the call before.
    std::vector<Sent> drain()
    {
        juce::MidiBuffer buffer;
        juce::Thread::sleep (2);
        collector.removeNextBlockOfMessages (buffer, 4096);
        std::vector<Sent> out;
        for (const auto m : buffer)
        {
            const auto msg = m.getMessage();
            // Reads three bytes without asking for the length, which fits the note and controller
            // messages expected here; a shorter message would need a check first.
            out.push_back ({ msg.getRawData()[0], msg.getRawData()[1], msg.getRawData()[2] });
        }
        return out;
    }

    // Plays the events of a key going down: the key is marked as held first, because the state
    // change that follows looks keys up through isKeyDown. The result is what handleKeyPress said,
    // true when the keyboard took the key. Calling it again without release acts as a second press
    // of a key still held.
    bool press (int code)
    {
        down.insert (upper (code));
        const bool taken = keyboard.handleKeyPress (juce::KeyPress (code));
        keyboard.handleKeyStateChange (true);
        return taken;
    }

    // A state change carries no key code, so the keyboard has to find out by itself which key went
    // up. The code must therefore leave `down` before the call, or the note would still look held.
    void release (int code)
    {
        down.erase (upper (code));
        keyboard.handleKeyStateChange (false);
    }

    juce::MidiMessageCollector collector;
    // Holds on to the collector, which is why the collector is declared, and so constructed,
    // before it.
    KQHostKeyboard keyboard { collector };
    std::set<int> down;
    bool modifier = false;
};
} // namespace

TEST_F (HostKeyboard, EachKeyPlaysItsNoteInEachOctave)
{
    struct Case
    {
        int octave;
        char key;
        int note;
    };
    // The notes fit (octave + 2) x 12 plus the key's semitone. For 'a' in octave 2 that is 4 x 12
    // + 0 = 48, for ';' 48 + 16 = 64, and for the quote key in octave 6 96 + 17 = 113. Octave -2
    // starts at note 0. The mixed letter case shows that case does not matter.
    const Case cases[] = {
        { 2, 'a', 48 }, { 2, 'S', 50 }, { 2, ';', 64 }, { 2, '\'', 65 }, { 2, 'w', 49 }, { 2, 'E', 51 },
        { 2, 't', 54 }, { 2, 'Y', 56 }, { 2, 'u', 58 }, { 2, 'O', 61 }, { 2, 'p', 63 }, { 2, 'k', 60 },
        { -2, 'a', 0 }, { 6, '\'', 113 }, { 6, 'p', 111 }, { 0, 'l', 38 },
    };
    for (const auto& c : cases)
    {
        keyboard.setOctave (c.octave);
        ASSERT_TRUE (press (c.key));
        release (c.key);
        const auto sent = drain();
        ASSERT_EQ (sent.size(), 2u) << c.key;
        // 90 is the velocity with the slider left untouched, and 80 is the fixed release velocity.
        // Status 0x90 and 0x80 are note on and note off on the first MIDI channel.
        EXPECT_EQ (sent[0], (Sent { 0x90, c.note, 90 })) << "octave " << c.octave << " key " << c.key;
        EXPECT_EQ (sent[1], (Sent { 0x80, c.note, 80 })) << "octave " << c.octave << " key " << c.key;
    }
}

TEST_F (HostKeyboard, KeysOutsideTheTablePlayNothingButAreStillTakenWhileEnabled)
{
    // handleKeyPress answers false for a key without a note, even with the keyboard enabled. 'I'
    // sits in the row of the upper keys, between 'u' and 'o', and still has no note.
    for (const int code : { (int) 'q', (int) 'z', (int) '1', (int) 'I', juce::KeyPress::spaceKey })
        EXPECT_FALSE (press (code)) << code;
    EXPECT_TRUE (drain().empty());
    EXPECT_EQ (hostkeys::keyIndexForLabel (""), -1);
    // The bracket is the label of an octave key, so it must not be found as a note key.
    EXPECT_EQ (hostkeys::keyIndexForLabel ("["), -1);
    EXPECT_EQ (hostkeys::semitoneForKey (11), -1) << "the blank upper position plays nothing";
}

TEST_F (HostKeyboard, TheOctaveKeysStopAtTheRangeAndMoveTheSlider)
{
    // Starting from octave 2, four presses reach 6 and the rest stay there but are still taken.
    // The key is not released in between, so unlike a note key an octave key acts on repeats too.
    for (int i = 0; i < 9; ++i)
        EXPECT_TRUE (press (']'));
    EXPECT_EQ (keyboard.getOctave(), 6);
    EXPECT_EQ ((int) keyboard.getOctaveSlider().getValue(), 6);
    // Upper key 11 is the button for ']': it shows as held until the computer key goes up.
    EXPECT_TRUE (keyboard.getUpperKey (11).isHeldDown());
    release (']');
    EXPECT_FALSE (keyboard.getUpperKey (11).isHeldDown());
    // From 6 down to -2 takes eight steps; the last four must change nothing.
    for (int i = 0; i < 12; ++i)
        press ('[');
    EXPECT_EQ (keyboard.getOctave(), -2);
    EXPECT_EQ ((int) keyboard.getOctaveSlider().getValue(), -2);
    EXPECT_TRUE (drain().empty()) << "octave keys send nothing";
}

TEST_F (HostKeyboard, AHeldKeyThatRepeatsStartsOneNoteAndItsReleaseEndsIt)
{
    press ('a');
    // Repeats come as further key presses without a state change, hence the direct call instead of
    // press. They have to be taken, yet the drain below shows a single note on.
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE (keyboard.handleKeyPress (juce::KeyPress ('a'))) << "a repeat is taken";
    EXPECT_EQ (drain(), (std::vector<Sent> { { 0x90, 48, 90 } }));
    release ('a');
    EXPECT_EQ (drain(), (std::vector<Sent> { { 0x80, 48, 80 } }));
}

TEST_F (HostKeyboard, ANoteIsReleasedAsTheNoteItStartedWhenTheOctaveMovedWhileItWasHeld)
{
    press ('a');
    // Moves the octave from 2 to 3 while note 48 sounds. Working the release out again from the
    // new octave would give 60 and leave 48 hanging. 's' starts after the move, so it is 5 x 12 +
    // 2 = 62.
    press (']');
    release (']');
    EXPECT_EQ (keyboard.getOctave(), 3);
    press ('s'); // in the new octave
    release ('a');
    release ('s');
    const auto sent = drain();
    EXPECT_EQ (sent, (std::vector<Sent> { { 0x90, 48, 90 }, { 0x90, 62, 90 }, { 0x80, 48, 80 }, { 0x80, 62, 80 } }));

    // The same with the mouse on the buttons and the octave slider moved in between.
    auto& a = keyboard.getLowerKey (0);
    a.setHeldDown (true);
    // Does by hand what a mouse press does: the callback looks at the button's held state to tell
    // press from release, so that state is set before each call. The octave is 3 here, so the note
    // is 60, and its release stays 60 although octave 5 would give 84.
    a.onPressOrRelease (a);
    keyboard.getOctaveSlider().setValue (5, juce::sendNotificationSync);
    a.setHeldDown (false);
    a.onPressOrRelease (a);
    EXPECT_EQ (drain(), (std::vector<Sent> { { 0x90, 60, 90 }, { 0x80, 60, 80 } }));
}

TEST_F (HostKeyboard, AModifierReleasesHeldNotesAtTheNextKeyEvent)
{
    press ('d');
    press ('g');
    drain();
    // Both keys stay in `down`, so the modifier alone can be the cause of the releases that
    // follow: 48 + 4 = 52 for 'd' and 48 + 7 = 55 for 'g'.
    modifier = true;
    keyboard.handleKeyStateChange (true);
    EXPECT_TRUE (drain().empty()) << "a key going down releases nothing";
    keyboard.handleKeyStateChange (false);
    const auto sent = drain();
    EXPECT_EQ (sent, (std::vector<Sent> { { 0x80, 52, 80 }, { 0x80, 55, 80 } }));
    EXPECT_FALSE (keyboard.getLowerKey (2).isHeldDown());
}

TEST_F (HostKeyboard, VelocityComesFromTheSliderAtTheNotesStart)
{
    // The slider's value becomes the note-on velocity unchanged. At 0 a note on is still sent and
    // a note off still follows, although MIDI receivers treat a note on with velocity 0 as a
    // release.
    for (const auto& [slider, velocity] : { std::pair<double, int> { 0, 0 }, { 64, 64 }, { 127, 127 } })
    {
        keyboard.getVelocitySlider().setValue (slider, juce::sendNotificationSync);
        press ('h');
        release ('h');
        const auto sent = drain();
        ASSERT_EQ (sent.size(), 2u);
        EXPECT_EQ (sent[0].data2, velocity);
        EXPECT_EQ (sent[1].data2, 80) << "release velocity";
    }
    // A MIDI data byte holds seven bits, so 128 has to be cut to 127.
    EXPECT_EQ (hostkeys::velocityFromSlider (128.0), 127);
}

TEST_F (HostKeyboard, TabTogglesTheSustainPedalAndItsButtonFollows)
{
    press (juce::KeyPress::tabKey);
    EXPECT_TRUE (keyboard.isSustainOn());
    // The second press switches the pedal off without a release in between: the toggle goes by
    // presses. Controller 64 is the sustain pedal in MIDI, with 127 for down and 0 for up.
    press (juce::KeyPress::tabKey);
    EXPECT_FALSE (keyboard.isSustainOn());
    EXPECT_EQ (drain(), (std::vector<Sent> { { 0xb0, 64, 127 }, { 0xb0, 64, 0 } }));

    // The button itself sends the pedal too.
    keyboard.getSustainButton().triggerClick();
    // triggerClick posts the click to the message loop instead of carrying it out at once, so
    // nothing is sent until messages are pumped.
    tessary::test::pumpMessages (30);
    EXPECT_EQ (drain(), (std::vector<Sent> { { 0xb0, 64, 127 } }));
}

TEST_F (HostKeyboard, DisabledTheComputerKeysDoNothingButTheButtonsStillPlay)
{
    // Starts as true so that the callback alone can turn it false.
    bool told = true;
    keyboard.onEnableChanged = [&] (bool on) { told = on; };
    keyboard.setEnabled (false);
    EXPECT_FALSE (told);
    EXPECT_FALSE (press ('a'));
    EXPECT_FALSE (press (']'));
    EXPECT_EQ (keyboard.getOctave(), 2);
    EXPECT_TRUE (drain().empty());

    auto& w = keyboard.getUpperKey (1);
    ASSERT_EQ (w.getButtonText(), "W");
    w.setHeldDown (true);
    // The button path does not depend on the enabled state. The octave is still 2, since the
    // refused ']' above did not move it, which makes W note 48 + 1 = 49.
    w.onPressOrRelease (w);
    w.setHeldDown (false);
    w.onPressOrRelease (w);
    EXPECT_EQ (drain(), (std::vector<Sent> { { 0x90, 49, 90 }, { 0x80, 49, 80 } }));
}

TEST_F (HostKeyboard, TheOctaveButtonsMoveOncePerPressAndNotOnRelease)
{
    auto& lower = keyboard.getUpperKey (10);
    ASSERT_EQ (lower.getButtonText(), "[");
    // Two full presses take the octave from 2 to 0. If the release moved it as well, four steps
    // would end at -2.
    for (int i = 0; i < 2; ++i)
    {
        lower.setHeldDown (true);
        lower.onPressOrRelease (lower);
        lower.setHeldDown (false);
        lower.onPressOrRelease (lower);
    }
    EXPECT_EQ (keyboard.getOctave(), 0);
    EXPECT_EQ (keyboard.getUpperKey (0).onPressOrRelease, nullptr) << "blank keys are placeholders";
}

TEST_F (HostKeyboard, ItsChildrenSitWhereTheLayoutPutsThem)
{
    keyboard.setBounds (0, 0, 613, 87);
    EXPECT_EQ (keyboard.getSustainButton().getBounds(), juce::Rectangle<int> (7, 7, 44, 34));
    EXPECT_EQ (keyboard.getEnableButton().getBounds(), juce::Rectangle<int> (3, 47, 32, 32));
    // Upper keys are 38 pixels apart and 33 wide, which leaves gaps of 5; key 11 starts at 56 +
    // 418 = 474. The lower row has the same step but starts 11 pixels further right, at 67.
    EXPECT_EQ (keyboard.getUpperKey (11).getBounds(), juce::Rectangle<int> (56 + 38 * 11, 7, 33, 34));
    EXPECT_EQ (keyboard.getLowerKey (10).getBounds(), juce::Rectangle<int> (67 + 380, 46, 33, 34));
    // Ends exactly at the component's right and bottom edges: 516 + 97 = 613 and 44 + 43 = 87.
    EXPECT_EQ (keyboard.getVelocitySlider().getBounds(), juce::Rectangle<int> (516, 44, 97, 43));
    const auto image = tessary::test::snapshot (keyboard);
    EXPECT_TRUE (tessary::test::near (image.getPixelAt (3, 3), juce::Colour (0xff3c3c3c)));
    EXPECT_TRUE (tessary::test::near (image.getPixelAt (0, 40), juce::Colour (0xff4b4b4b)));
}
