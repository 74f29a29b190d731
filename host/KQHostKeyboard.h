#pragma once

// The on-screen and computer keyboard of the host (613 x 87, bottom right of the window): two rows of key
// buttons drawn like a computer keyboard, and, while its enable button is on, the computer keys themselves:
// A S D F G H J K L ; ' play the white keys and W E T Y U O P the black ones of an octave and a half, '[' and
// ']' move the octave, Tab toggles the sustain pedal. Notes go into the player's MIDI collector on channel 1
// as a MIDI input's would. Message thread only.

#include "host/HostWidgets.h"
#include "host/KQRectSlider.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <array>
#include <functional>
#include <list>
#include <memory>

namespace tessary
{
/** The playable keys: index 0 to 10 the lower row (white keys), 11 and up the upper row at position
    index - 11. Any thread; no allocation. */
namespace hostkeys
{
inline constexpr int kNumKeys = 21;
inline constexpr int kLowestOctave = -2;
inline constexpr int kHighestOctave = 6;
inline constexpr int kReleaseVelocity = 80;

/** The key index of a key code (letters in either case), or -1. */
int keyIndexForCharacter (int keyCode) noexcept;
/** The key index of a button label, or -1. */
int keyIndexForLabel (const juce::String& label) noexcept;
/** The semitone above the octave's base note that a key index plays, or -1 for one that plays none. */
int semitoneForKey (int keyIndex) noexcept;
/** The MIDI note of a key index in an octave: (semitone + 12 x octave + 24) mod 128. */
int noteFor (int keyIndex, int octave) noexcept;
/** Velocity as the slider gives it: its integer value, 127 at most. */
int velocityFromSlider (double value) noexcept;
} // namespace hostkeys

class KQHostKeyboard : public juce::Component,
                       public juce::Button::Listener,
                       public juce::Slider::Listener
{
public:
    /** Notes and the pedal go to `collector` (it must have been reset to a rate). */
    explicit KQHostKeyboard (juce::MidiMessageCollector& collector);
    ~KQHostKeyboard() override;

    /** Told when the enable button changes (the main component starts or stops listening to keys). */
    std::function<void (bool)> onEnableChanged;

    /** Whether a key is down now, asked of the system; tests replace it. */
    std::function<bool (const juce::KeyPress&)> isKeyDown;
    /** Whether Shift, Ctrl or Alt is held now; tests replace it. */
    std::function<bool()> isModifierHeld;

    /** A key press that reached the main component: true when the keyboard took it. */
    bool handleKeyPress (const juce::KeyPress& key);
    /** A key went up or down: releases the notes of keys that are no longer down. */
    bool handleKeyStateChange (bool isKeyDownNow);

    /** Starts the note of a key index and shows its button held; a sounding note of the same key is
        released first. */
    void keyNoteOn (int keyIndex);
    /** Releases the note the key index started (whatever the octave is now) and shows its button up. */
    void keyNoteOff (int keyIndex);

    /** Switches the computer keys on or off, as the enable button does. */
    void setEnabled (bool on);
    bool isComputerKeyboardEnabled() const noexcept { return enabled; }

    int getOctave() const noexcept { return octave; }
    void setOctave (int newOctave);
    bool isSustainOn() const;
    /** The note a key index sounds, or -1. */
    int getSoundingNote (int keyIndex) const noexcept;

    KQStateButton& getEnableButton() noexcept { return *enableButton; }
    KQStateButton& getSustainButton() noexcept { return *sustainButton; }
    KQRectSlider& getOctaveSlider() noexcept { return *octaveSlider; }
    KQRectSlider& getVelocitySlider() noexcept { return *velocitySlider; }
    KQKeyboardButton& getUpperKey (int position) noexcept { return *upperRow[(size_t) position]; }
    KQKeyboardButton& getLowerKey (int position) noexcept { return *lowerRow[(size_t) position]; }
    KQKeyboardButton& getKeyButton (int keyIndex) noexcept;

    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;
    void resized() override;
    void paint (juce::Graphics&) override;

private:
    struct HeldKey
    {
        juce::KeyPress key;
        int keyIndex;
    };

    int octave = 2;
    juce::MidiMessageCollector& collector;
    std::unique_ptr<KQStateButton> enableButton;
    std::unique_ptr<KQRectSlider> octaveSlider;
    std::unique_ptr<KQRectSlider> velocitySlider;
    std::unique_ptr<KQStateButton> sustainButton;
    std::list<HeldKey> heldKeys;
    bool enabled = false;
    std::array<std::unique_ptr<KQKeyboardButton>, 12> upperRow;
    std::array<std::unique_ptr<KQKeyboardButton>, 11> lowerRow;
    std::array<int, hostkeys::kNumKeys> soundingNotes;

    void send (const juce::MidiMessage&);
    void sendSustain (bool down);
    void moveOctave (int step);
    void keyButtonChanged (KQKeyboardButton&);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQHostKeyboard)
};
} // namespace tessary
