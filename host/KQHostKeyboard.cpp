/*
 * Turns mouse presses on drawn keys and computer key presses into timed MIDI messages for a
 * collector. Both kinds of press meet in keyNoteOn and keyNoteOff, which share soundingNotes, the
 * note each key index has started, so that a release matches its start even after an octave
 * change. heldKeys lists just the computer keys that are down: handleKeyPress fills it, and
 * handleKeyStateChange or switching the computer keys off empties it. The tables at the top tie
 * characters, key indices, semitones and pictures together, so their orders must agree.
 */
#include "host/KQHostKeyboard.h"

#include "host/KQLookAndFeel.h"

#include <TessaryPictures.h>

namespace tessary
{
namespace hostkeys
{
namespace
{
struct KeyRow
{
    char character;
    int keyIndex;
    int semitone;
};

// The missing indices 11, 14 and 18 are the blank pictures of the upper row. The bracket keys
// would be 21 and 22, beyond the 21 entries of soundingNotes, so they must not be given a row
// here.
constexpr KeyRow kKeys[] = {
    { 'A', 0, 0 },   { 'S', 1, 2 },   { 'D', 2, 4 },   { 'F', 3, 5 },   { 'G', 4, 7 },   { 'H', 5, 9 },
    { 'J', 6, 11 },  { 'K', 7, 12 },  { 'L', 8, 14 },  { ';', 9, 16 },  { '\'', 10, 17 }, { 'W', 12, 1 },
    { 'E', 13, 3 },  { 'T', 15, 6 },  { 'Y', 16, 8 },  { 'U', 17, 10 }, { 'O', 19, 13 }, { 'P', 20, 15 },
};
} // namespace

int keyIndexForCharacter (int keyCode) noexcept
{
    // Only letters are folded, 'a' (97) to 'A' (65); the semicolon and the quote are compared as
    // they come.
    if (keyCode >= 'a' && keyCode <= 'z')
        keyCode -= 'a' - 'A';
    for (const auto& k : kKeys)
        if (k.character == keyCode)
            return k.keyIndex;
    return -1;
}

int keyIndexForLabel (const juce::String& label) noexcept
{
    // An empty label, as the blank keys have, is refused before its first character is read.
    if (label.length() != 1)
        return -1;
    const auto c = label[0];
    for (const auto& k : kKeys)
        if ((juce::juce_wchar) k.character == c)
            return k.keyIndex;
    return -1;
}

int semitoneForKey (int keyIndex) noexcept
{
    for (const auto& k : kKeys)
        if (k.keyIndex == keyIndex)
            return k.semitone;
    // Blank and octave keys end here, and so does an index out of range. keyNoteOn and keyNoteOff
    // rely on this as their range check before they index soundingNotes.
    return -1;
}

int noteFor (int keyIndex, int octave) noexcept
{
    const int semitone = semitoneForKey (keyIndex);
    if (semitone < 0)
        return -1;
    // A in octave 2 gives 0 + 24 + 24 = 48; the range runs from 0 - 24 + 24 = 0 to 17 + 72 + 24 =
    // 113. A C++ remainder keeps the sign of its dividend, so the second step brings a negative
    // one back into 0 to 127.
    return ((semitone + 12 * octave + 24) % 128 + 128) % 128;
}

// The cast drops the fraction before the limit applies, so 90.9 gives 90.
int velocityFromSlider (double value) noexcept { return juce::jlimit (0, 127, (int) value); }
} // namespace hostkeys

#define TESSARY_IMAGE(name) TessaryPictures::name##_png, TessaryPictures::name##_pngSize

namespace
{
struct KeyPicture
{
    const char* data;
    int size;
    const char* label;
};

const KeyPicture kBlank { TESSARY_IMAGE (KeyBlank), "" };

// The order is the position on screen, and position plus 11 must be the index in kKeys: W at
// position 1 is 12. The last two entries must stay where kOctaveDownPosition and kOctaveUpPosition
// point.
const KeyPicture kUpperKeys[12] = {
    kBlank, { TESSARY_IMAGE (KeyW), "W" }, { TESSARY_IMAGE (KeyE), "E" }, kBlank,
    { TESSARY_IMAGE (KeyT), "T" }, { TESSARY_IMAGE (KeyY), "Y" }, { TESSARY_IMAGE (KeyU), "U" }, kBlank,
    { TESSARY_IMAGE (KeyO), "O" }, { TESSARY_IMAGE (KeyP), "P" }, { TESSARY_IMAGE (KeyBracketLeft), "[" },
    { TESSARY_IMAGE (KeyBracketRight), "]" },
};

const KeyPicture kLowerKeys[11] = {
    { TESSARY_IMAGE (KeyA), "A" }, { TESSARY_IMAGE (KeyS), "S" }, { TESSARY_IMAGE (KeyD), "D" },
    { TESSARY_IMAGE (KeyF), "F" }, { TESSARY_IMAGE (KeyG), "G" }, { TESSARY_IMAGE (KeyH), "H" },
    { TESSARY_IMAGE (KeyJ), "J" }, { TESSARY_IMAGE (KeyK), "K" }, { TESSARY_IMAGE (KeyL), "L" },
    { TESSARY_IMAGE (KeySemicolon), ";" }, { TESSARY_IMAGE (KeyQuote), "'" },
};

constexpr int kOctaveUpPosition = 11;
constexpr int kOctaveDownPosition = 10;
} // namespace

KQHostKeyboard::KQHostKeyboard (juce::MidiMessageCollector& c) : collector (c)
{
    // -1 marks silence because 0 is a real MIDI note, and the array has no starting values of its
    // own.
    soundingNotes.fill (-1);
    isKeyDown = [] (const juce::KeyPress& key) { return juce::KeyPress::isKeyCurrentlyDown (key.getKeyCode()); };
    isModifierHeld = []
    {
        const auto m = juce::ModifierKeys::getCurrentModifiersRealtime();
        return m.isShiftDown() || m.isCtrlDown() || m.isAltDown();
    };

    enableButton = std::make_unique<KQStateButton> (this, TESSARY_IMAGE (KeyboardEnable), juce::String());
    sustainButton = std::make_unique<KQStateButton> (this, TESSARY_IMAGE (Sustain), juce::String());
    enableButton->setToggleState (false, juce::dontSendNotification);
    sustainButton->setToggleState (false, juce::dontSendNotification);
    enableButton->setTitle (TRANS ("Computer keyboard"));
    enableButton->setTooltip (TRANS ("Play with the computer keyboard"));
    sustainButton->setTitle (TRANS ("Sustain"));
    addAndMakeVisible (*enableButton);
    addAndMakeVisible (*sustainButton);

    auto handler = [this] (KQKeyboardButton& b) { keyButtonChanged (b); };
    for (size_t i = 0; i < upperRow.size(); ++i)
    {
        const auto& k = kUpperKeys[i];
        // True for the bracket keys as well: they play no note but need the callback to move the
        // octave. The blank pictures get none and are hidden from accessibility clients.
        const bool playable = juce::String (k.label).isNotEmpty();
        upperRow[i] = std::make_unique<KQKeyboardButton> (k.data, k.size, k.label,
                                                          playable ? std::function<void (KQKeyboardButton&)> (handler)
                                                                   : nullptr);
        if (playable)
            upperRow[i]->setTitle (TRANS ("Key") + " " + k.label);
        else
            upperRow[i]->setAccessible (false);
        addAndMakeVisible (*upperRow[i]);
    }
    for (size_t i = 0; i < lowerRow.size(); ++i)
    {
        const auto& k = kLowerKeys[i];
        lowerRow[i] = std::make_unique<KQKeyboardButton> (k.data, k.size, k.label, handler);
        lowerRow[i]->setTitle (TRANS ("Key") + " " + k.label);
        addAndMakeVisible (*lowerRow[i]);
    }

    octaveSlider = std::make_unique<KQRectSlider> (this, hostkeys::kLowestOctave, hostkeys::kHighestOctave, 1.0,
                                                   TESSARY_IMAGE (OctaveField));
    octaveSlider->setValue (octave, juce::dontSendNotification);
    octaveSlider->setTitle (TRANS ("Octave"));
    velocitySlider = std::make_unique<KQRectSlider> (this, 0.0, 127.0, 1.0, TESSARY_IMAGE (VelocityField));
    velocitySlider->setValue (90, juce::dontSendNotification);
    velocitySlider->setTitle (TRANS ("Velocity"));
    addAndMakeVisible (*octaveSlider);
    addAndMakeVisible (*velocitySlider);

    setLookAndFeel (&getHostLookAndFeel());
    // Setting the size calls resized(), which places every child, so all of them must exist by
    // now.
    setSize (613, 87);
}

KQHostKeyboard::~KQHostKeyboard() { setLookAndFeel (nullptr); }

// Index 12 gives upperRow[1], the W key. There is no range check, so the index must be 0 to 22;
// keyNoteOn and keyNoteOff look it up in kKeys first.
KQKeyboardButton& KQHostKeyboard::getKeyButton (int keyIndex) noexcept
{
    return keyIndex < 11 ? *lowerRow[(size_t) keyIndex] : *upperRow[(size_t) (keyIndex - 11)];
}

void KQHostKeyboard::send (const juce::MidiMessage& message)
{
    // The copy is stamped in seconds of the high-resolution counter, the clock by which the
    // collector places messages within an audio block.
    auto m = message;
    m.setTimeStamp (juce::Time::getMillisecondCounterHiRes() * 0.001);
    collector.addMessageToQueue (m);
}

// Controller 64 is the MIDI sustain pedal.
void KQHostKeyboard::sendSustain (bool down) { send (juce::MidiMessage::controllerEvent (1, 64, down ? 127 : 0)); }

int KQHostKeyboard::getSoundingNote (int keyIndex) const noexcept
{
    return keyIndex >= 0 && keyIndex < hostkeys::kNumKeys ? soundingNotes[(size_t) keyIndex] : -1;
}

void KQHostKeyboard::keyNoteOn (int keyIndex)
{
    const int note = hostkeys::noteFor (keyIndex, octave);
    if (note < 0)
        return;
    // The mouse and a computer key can press the same key. Without this release the stored note
    // would be overwritten and its note-off never sent.
    if (soundingNotes[(size_t) keyIndex] >= 0)
        keyNoteOff (keyIndex);
    send (juce::MidiMessage::noteOn (1, note, (juce::uint8) hostkeys::velocityFromSlider (velocitySlider->getValue())));
    soundingNotes[(size_t) keyIndex] = note;
    getKeyButton (keyIndex).setHeldDown (true);
}

void KQHostKeyboard::keyNoteOff (int keyIndex)
{
    if (hostkeys::semitoneForKey (keyIndex) < 0)
        return;
    // The note the key started: the octave may have moved while it was held.
    const int note = soundingNotes[(size_t) keyIndex];
    // A second release finds -1 and sends nothing, but the button is still shown up.
    if (note >= 0)
        send (juce::MidiMessage::noteOff (1, note, (juce::uint8) hostkeys::kReleaseVelocity));
    soundingNotes[(size_t) keyIndex] = -1;
    getKeyButton (keyIndex).setHeldDown (false);
}

// Limits the octave first, so a step up from 6 stays at 6, then moves the slider silently because
// the field already holds the value. Notes that are sounding keep their pitch.
void KQHostKeyboard::setOctave (int newOctave)
{
    octave = juce::jlimit (hostkeys::kLowestOctave, hostkeys::kHighestOctave, newOctave);
    octaveSlider->setValue (octave, juce::dontSendNotification);
}

void KQHostKeyboard::moveOctave (int step) { setOctave (octave + step); }

bool KQHostKeyboard::isSustainOn() const { return sustainButton->getToggleState(); }

bool KQHostKeyboard::handleKeyPress (const juce::KeyPress& key)
{
    if (! enabled)
        return false;
    const int code = key.getKeyCode();
    // The octave keys never enter heldKeys, so auto-repeat moves one octave further each time
    // until the limit. handleKeyStateChange shows them up again.
    if (code == ']')
    {
        upperRow[kOctaveUpPosition]->setHeldDown (true);
        moveOctave (1);
        return true;
    }
    if (code == '[')
    {
        upperRow[kOctaveDownPosition]->setHeldDown (true);
        moveOctave (-1);
        return true;
    }
    if (code == juce::KeyPress::tabKey)
    {
        // The pedal message is sent directly and the button changed without notification; a
        // notification would send it a second time through buttonClicked.
        const bool down = ! sustainButton->getToggleState();
        sendSustain (down);
        sustainButton->setToggleState (down, juce::dontSendNotification);
        return true;
    }
    for (const auto& held : heldKeys)
        if (held.key.getKeyCode() == code)
            return true; // auto-repeat does not start the note again
    const int index = hostkeys::keyIndexForCharacter (code);
    if (index < 0)
        return false;
    keyNoteOn (index);
    heldKeys.push_back ({ key, index });
    return true;
}

bool KQHostKeyboard::handleKeyStateChange (bool isKeyDownNow)
{
    if (! enabled)
        return false;
    // handleKeyPress has dealt with presses; only a key going up needs the scan below.
    if (isKeyDownNow)
        return true;
    // The call does not say which key went up, so every remembered key is asked for its state. A
    // held modifier counts as all of them being up: with A and D held, a release while Shift is
    // down ends both notes.
    const bool modifier = isModifierHeld();
    if (modifier || ! isKeyDown (juce::KeyPress (']')))
        upperRow[kOctaveUpPosition]->setHeldDown (false);
    if (modifier || ! isKeyDown (juce::KeyPress ('[')))
        upperRow[kOctaveDownPosition]->setHeldDown (false);
    for (auto it = heldKeys.begin(); it != heldKeys.end();)
    {
        if (modifier || ! isKeyDown (it->key))
        {
            keyNoteOff (it->keyIndex);
            it = heldKeys.erase (it);
        }
        else
            ++it;
    }
    return true;
}

void KQHostKeyboard::keyButtonChanged (KQKeyboardButton& button)
{
    // Compared by address because their labels are not in kKeys. Only the press moves the octave;
    // the release ends here without effect.
    if (&button == upperRow[kOctaveUpPosition].get() || &button == upperRow[kOctaveDownPosition].get())
    {
        if (button.isHeldDown())
            moveOctave (&button == upperRow[kOctaveUpPosition].get() ? 1 : -1);
        return;
    }
    const int index = hostkeys::keyIndexForLabel (button.getButtonText());
    if (index < 0)
        return;
    if (button.isHeldDown())
        keyNoteOn (index);
    else
        keyNoteOff (index);
}

void KQHostKeyboard::setEnabled (bool on)
{
    // The silent toggle followed by one direct call takes the same path as a click, even when the
    // state does not change.
    enableButton->setToggleState (on, juce::dontSendNotification);
    buttonClicked (enableButton.get());
}

void KQHostKeyboard::buttonClicked (juce::Button* button)
{
    if (button == sustainButton.get())
        sendSustain (sustainButton->getToggleState());
    else if (button == enableButton.get())
    {
        // From here on handleKeyStateChange ignores releases, so the notes of held computer keys
        // are ended now or they would hang. Keys held by the mouse are not in heldKeys and end
        // with the mouse's own release.
        enabled = enableButton->getToggleState();
        if (! enabled)
            for (auto it = heldKeys.begin(); it != heldKeys.end(); it = heldKeys.erase (it))
                keyNoteOff (it->keyIndex);
        if (onEnableChanged)
            onEnableChanged (enabled);
    }
}

void KQHostKeyboard::sliderValueChanged (juce::Slider* slider)
{
    // The velocity slider needs no branch, as keyNoteOn reads it at each start.
    if (slider == octaveSlider.get())
        octave = juce::jlimit (hostkeys::kLowestOctave, hostkeys::kHighestOctave, (int) slider->getValue());
}

void KQHostKeyboard::resized()
{
    sustainButton->setBounds (7, 7, 44, 34);
    enableButton->setBounds (3, getHeight() - 40, 32, 32);
    // Keys 33 wide every 38 pixels leave gaps of 5. The last upper key runs from 56 + 38 * 11 =
    // 474 to 507, inside the 515 pixels that paint frames; the lower row is shifted by 11.
    for (size_t i = 0; i < upperRow.size(); ++i)
        upperRow[i]->setBounds (56 + 38 * (int) i, 7, 33, 34);
    for (size_t i = 0; i < lowerRow.size(); ++i)
        lowerRow[i]->setBounds (67 + 38 * (int) i, 46, 33, 34);
    octaveSlider->setBounds (516, 0, 97, 43);
    velocitySlider->setBounds (516, 44, 97, 43);
}

void KQHostKeyboard::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff4b4b4b));
    g.drawRect (0, 0, 515, 87, 1);
    g.setColour (juce::Colour (0xff3c3c3c));
    g.fillRect (1, 1, 513, 85);
}
} // namespace tessary
