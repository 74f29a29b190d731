#pragma once

// The on-screen keyboard of the main page: the 84 keys from note 24 to 107 drawn as pictures in one of three
// skins, each key tinted by the colour class the keyboard state gives it and shown pressed while it sounds.
// Clicks play through the keyboard state (JUCE's handling, channel 1). A tooltip names the key switch under
// the mouse, and the viewport prints octave numbers under the C keys. Message thread only.

#include "engine/KQMidiKeyboardState.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <array>

class KQMidiKeyboardV1 : public juce::MidiKeyboardComponent,
                         public juce::TooltipClient
{
public:
    /** `skin` points to the user's keyboard skin (0 Control, 1 Seaboard, 2 Dark) and must outlive the keyboard. */
    KQMidiKeyboardV1 (KQMidiKeyboardState& state, const int& skin);
    ~KQMidiKeyboardV1() override;

    /** Loads the pictures of the current skin, sets the black-key proportions and the keyboard's size; a skin
        outside 0 to 2 leaves the keyboard without pictures. */
    void reloadKeyImages();

    /** The colour class a key is drawn with: the state's class inside its range, else 5. */
    int colourClassOf (int note) const noexcept;
    /** The key picture and frame a key is drawn with (null image when the skin has none). */
    struct KeyPicture
    {
        juce::Image image;
        juce::Rectangle<int> source;
    };
    KeyPicture pictureFor (int note, bool down) const;

    int getHoveredKey() const noexcept { return hoveredKey; }
    void setHoveredNote (int note);
    bool hasPictures() const noexcept { return blackKeyImages.size() == 6; }

    void mouseMove (const juce::MouseEvent&) override;
    juce::Range<float> getKeyPosition (int midiNoteNumber, float keyWidth) const override;
    void drawWhiteNote (int note, juce::Graphics&, juce::Rectangle<float> area, bool isDown, bool isOver,
                        juce::Colour lineColour, juce::Colour textColour) override;
    void drawBlackNote (int note, juce::Graphics&, juce::Rectangle<float> area, bool isDown, bool isOver,
                        juce::Colour noteFillColour) override;
    juce::String getWhiteNoteText (int note) override;
    juce::String getTooltip() override;

private:
    void drawKey (int note, juce::Graphics&, juce::Rectangle<float> area, bool down, bool black);

    juce::Array<juce::Array<juce::Image>> whiteKeyImages;
    juce::Array<juce::Image> blackKeyImages;
    int hoveredKey = -1;
    KQMidiKeyboardState& keyboardState;
    const int& skin;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQMidiKeyboardV1)
};

class KQMidiKeyboardComponentV1 : public juce::Viewport
{
public:
    KQMidiKeyboardComponentV1 (KQMidiKeyboardState& state, const int& skin);
    ~KQMidiKeyboardComponentV1() override;

    /** Reloads the key pictures and moves the keyboard back to its start. */
    void refreshKeyboard();
    KQMidiKeyboardV1& getKeyboard() noexcept { return *keyboard; }

    /** The x where the octave number of the C at `note` is drawn, in viewport coordinates. */
    int octaveLabelX (int note) const;

    void paintOverChildren (juce::Graphics&) override;
    void scrollBarMoved (juce::ScrollBar*, double newRangeStart) override;

private:
    KQMidiKeyboardV1* keyboard = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQMidiKeyboardComponentV1)
};
