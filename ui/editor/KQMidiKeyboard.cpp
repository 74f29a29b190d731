/*
 * Draws a piano keyboard from skin pictures and wraps it in a viewport that scrolls it and prints
 * octave numbers. reloadKeyImages fills the picture arrays for the current skin; pictureFor then
 * combines a key's colour class, shape and pressed state into a source rectangle that drawKey
 * paints at half size. getKeyPosition supplies the matching key layout to JUCE's keyboard. The
 * skin is held by reference and read live by the layout and drawing code, while the pictures
 * change only on a reload, so a skin change must be followed by refreshKeyboard or
 * reloadKeyImages.
 */
#include "ui/editor/KQMidiKeyboard.h"

#include "tables/FontTables.h"
#include "tables/KeyboardTables.h"
#include "ui/kit/KQFonts.h"
#include "ui/kit/KQImageControl.h"
#include "ui/kit/KQLookAndFeels.h"

#include <ZevPictures.h>

namespace
{
// The index is the colour class from colourClassOf, and the name is part of the resource name: set
// KB2, Blue and white shape 1 make KB2BlueW1.
constexpr const char* kColourNames[6] = { "Blue", "White", "Yellow", "Green", "Red", "Black" };
constexpr const char* kSetNames[3] = { "KB2", "KB3", "KB4" };
// White key shape (W1 to W6) of each pitch class; black keys have none.
constexpr int kWhiteShapes[12] = { 1, 0, 2, 0, 3, 1, 0, 5, 0, 6, 0, 3 };

// Bits 1, 3, 6, 8 and 10 of the mask are the black pitch classes. Note 37 has 37 % 12 = 1, so it
// is black.
bool isBlack (int note) noexcept { return ((1 << (note % 12)) & 0x54a) != 0; }

juce::Image picture (const juce::String& name)
{
    int size = 0;
    const auto* data = ZevPictures::getNamedResource ((name + "_png").toRawUTF8(), size);
    return loadCachedImage (data, size);
}
} // namespace

KQMidiKeyboardV1::KQMidiKeyboardV1 (KQMidiKeyboardState& keys, const int& skinToUse)
    : juce::MidiKeyboardComponent (keys, juce::MidiKeyboardComponent::horizontalKeyboard),
      keyboardState (keys),
      skin (skinToUse)
{
    // JUCE's keyboard joined the state's listeners in its own constructor, before this object took its final
    // type. Joining again under the state's lock publishes the finished object to the audio thread, which
    // calls the listeners while it merges the keyboard's notes.
    keyboardState.removeListener ((juce::MidiKeyboardState::Listener*) this);
    keyboardState.addListener ((juce::MidiKeyboardState::Listener*) this);
    setKeyWidth (20.0f);
    setScrollButtonsVisible (false);
    setAvailableRange (juce::jlimit (0, 127, KQMidiKeyboardState::kFirstKey), juce::jlimit (0, 127, KQMidiKeyboardState::kLastKey));
    setColour (textLabelColourId, juce::Colour (0xff000000));
    setColour (whiteNoteColourId, juce::Colour (0x00000000));
    const int transparent[] = { blackNoteColourId, keySeparatorLineColourId, mouseOverKeyOverlayColourId, keyDownOverlayColourId,
                                upDownButtonBackgroundColourId, upDownButtonArrowColourId, shadowColourId };
    for (int id : transparent)
        setColour (id, juce::Colour (0x00ffffff));
    reloadKeyImages();
    hoveredKey = -1;
    // Sets the starting height to 102; a later reloadKeyImages replaces it with one taken from the
    // pictures when they are valid.
    setSize ((int) getTotalKeyboardWidth(), 102);
}

KQMidiKeyboardV1::~KQMidiKeyboardV1()
{
    // Leave the state's listeners (under its lock) before the bases' destructors change this object's
    // type: the audio thread calls the listeners while it merges the keyboard's notes. JUCE's keyboard is a
    // private listener of the state, so only a C-style cast names that base.
    keyboardState.removeListener ((juce::MidiKeyboardState::Listener*) this);
}

void KQMidiKeyboardV1::reloadKeyImages()
{
    // Clearing first means an out-of-range skin leaves the arrays empty, which hasPictures reports
    // and pictureFor answers with a null image.
    whiteKeyImages.clear();
    blackKeyImages.clear();
    const int s = skin;
    if (s < 0 || s > 2)
    {
        repaint();
        return;
    }
    // Skin 1 has a single white picture for all pitch classes, the others have six.
    const int shapes = s == 1 ? 1 : 6;
    for (int c = 0; c < 6; ++c)
    {
        juce::Array<juce::Image> whites;
        for (int w = 1; w <= shapes; ++w)
            whites.add (picture (juce::String (kSetNames[s]) + kColourNames[c] + "W" + juce::String (w)));
        whiteKeyImages.add (whites);
        blackKeyImages.add (picture (juce::String (kSetNames[s]) + kColourNames[c] + "B1"));
    }
    const auto& blueWhite = whiteKeyImages.getReference (0).getReference (0);
    const auto& blueBlack = blackKeyImages.getReference (0);
    if (blueWhite.isValid() && blueBlack.isValid())
    {
        setBlackNoteLengthProportion ((float) blueBlack.getHeight() / (float) blueWhite.getHeight());
        setBlackNoteWidthProportion (s == 0 ? 0.65f : s == 1 ? (float) blueBlack.getWidth() / (float) blueWhite.getWidth() : 0.5555556f);
        // The pictures hold two frames and are drawn at half size, so a key is a quarter of the
        // picture's height.
        setSize ((int) getTotalKeyboardWidth(), blueWhite.getHeight() / 4);
    }
    repaint();
}

juce::Range<float> KQMidiKeyboardV1::getKeyPosition (int note, float w) const
{
    const bool black = isBlack (note);
    const int s = skin;
    float start = 0.0f, length = 0.0f;
    if (s == 2)
    {
        // This skin uses fixed pixel widths of 20 and 10 and ignores the key width passed in.
        start = (float) keyboardKeyLeftEdge (note, kKeyboardKeyOffsetsB);
        length = black ? 10.0f : 20.0f;
    }
    else if (s == 1 && black && blackKeyImages.size() == 6)
    {
        const int b = blackKeyImages.getReference (0).getWidth();
        // Centres the black key on the right edge of the white key before it. With w = 20, that
        // key starting at 100 and a picture 26 wide, the drawn width is 13, its rounded-up half is
        // 7, and the start is 113. The key below a black one is white, so the recursion goes one
        // level deep. The size check above keeps getReference off an empty array.
        start = getKeyPosition (note - 1, w).getStart() + w - (float) ((b / 2 + 1) / 2);
        length = w * getBlackNoteWidthProportion();
    }
    else
    {
        start = (float) keyboardKeyLeftEdge (note, kKeyboardKeyOffsetsA);
        length = black ? w * getBlackNoteWidthProportion() : w;
    }
    return { start, start + std::max (0.0f, length) };
}

int KQMidiKeyboardV1::colourClassOf (int note) const noexcept
{
    if (note < KQMidiKeyboardState::kFirstKey || note > KQMidiKeyboardState::kLastKey)
        return 5;
    // The clamp keeps the result a valid index into the six picture sets.
    return juce::jlimit (0, 5, keyboardState.keyColour (note));
}

KQMidiKeyboardV1::KeyPicture KQMidiKeyboardV1::pictureFor (int note, bool down) const
{
    if (! hasPictures())
        return {};
    const int c = colourClassOf (note);
    const bool black = isBlack (note);
    KeyPicture p;
    int frameHeight = 0;
    if (black)
    {
        p.image = blackKeyImages[c];
        frameHeight = blackKeyImages.getReference (0).getHeight() / 2;
    }
    else
    {
        const auto& set = whiteKeyImages.getReference (c);
        // Shapes are numbered from 1 and the array from 0: note 40 has pitch class 4, shape 3,
        // index 2. A set with one picture always uses index 0.
        const int shape = set.size() == 1 ? 0 : kWhiteShapes[note % 12] - 1;
        p.image = set[shape];
        frameHeight = whiteKeyImages.getReference (0).getReference (0).getHeight() / 2;
    }
    // Class 5 keys keep the upper frame even while down, so they never look pressed.
    const int frame = down && c != 5 ? 1 : 0;
    p.source = { 0, frame * frameHeight, p.image.getWidth(), frameHeight };
    return p;
}

void KQMidiKeyboardV1::drawKey (int note, juce::Graphics& g, juce::Rectangle<float> area, bool down, bool black)
{
    const auto p = pictureFor (note, down);
    if (! p.image.isValid())
        return;
    // Half the width of the picture and of one frame, the size at which the key is drawn.
    const int w = p.image.getWidth() / 2, h = p.source.getHeight() / 2;
    int x = (int) area.getX(), y = (int) area.getY();
    if (skin != 2)
    {
        // Centres the picture in the key's area, so an 18 pixel picture in a 20 pixel key is moved
        // right by 1. Skin 2 draws from the area's left edge instead.
        x = (int) ((area.getWidth() - (float) w) * 0.5f + area.getX());
        if (! black && skin == 1)
            y += 2;
    }
    g.drawImage (p.image, x, y, w, h, p.source.getX(), p.source.getY(), p.source.getWidth(), p.source.getHeight());
}

void KQMidiKeyboardV1::drawWhiteNote (int note, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool,
                                      juce::Colour, juce::Colour)
{
    drawKey (note, g, area, isDown, false);
}

void KQMidiKeyboardV1::drawBlackNote (int note, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool, juce::Colour)
{
    drawKey (note, g, area, isDown, true);
}

juce::String KQMidiKeyboardV1::getWhiteNoteText (int note)
{
    // Only C keys get a text. Note 24 is octave 0 and note 60 is octave 3.
    return note % 12 == 0 ? juce::String (note / 12 - 2) : juce::String();
}

void KQMidiKeyboardV1::setHoveredNote (int note)
{
    const int key = note - KQMidiKeyboardState::kFirstKey;
    // Stores an index counted from kFirstKey, or -1 for no key or one outside the range;
    // getTooltip adds kFirstKey back.
    hoveredKey = note >= 0 && key >= 0 && key < KQMidiKeyboardState::kNumKeys ? key : -1;
}

void KQMidiKeyboardV1::mouseMove (const juce::MouseEvent& e)
{
    juce::MidiKeyboardComponent::mouseMove (e);
    setHoveredNote (getNoteAndVelocityAtPosition (e.position).note);
}

juce::String KQMidiKeyboardV1::getTooltip()
{
    if (hoveredKey < 0)
        return {};
    // The mode is read when the tooltip is requested, so the text follows a mode change while the
    // mouse rests on a key.
    return keySwitchIdForNote (KQMidiKeyboardState::kFirstKey + hoveredKey, keyboardState.getMode());
}

//==============================================================================
KQMidiKeyboardComponentV1::KQMidiKeyboardComponentV1 (KQMidiKeyboardState& keys, const int& skin)
    : juce::Viewport (juce::String())
{
    keyboard = new KQMidiKeyboardV1 (keys, skin);
    // Passing true hands ownership to the viewport, which deletes the keyboard; the raw pointer
    // must not be deleted here.
    setViewedComponent (keyboard, true);
    // Hides the vertical bar and shows the horizontal one, while scrolling stays allowed in both
    // directions.
    setScrollBarsShown (false, true, true, true);
    setLookAndFeel (getLookAndFeelV1());
}

// JUCE expects a component to let go of its look and feel before either of them is destroyed.
KQMidiKeyboardComponentV1::~KQMidiKeyboardComponentV1() { setLookAndFeel (nullptr); }

void KQMidiKeyboardComponentV1::refreshKeyboard()
{
    keyboard->reloadKeyImages();
    const int start = keyboard->getRangeStart();
    const int x = start == 24 ? 0 : (int) ((float) ((24 - start) / 2 + 1) * keyboard->getKeyWidth());
    setViewPosition (x, 0);
    repaint();
}

int KQMidiKeyboardComponentV1::octaveLabelX (int note) const
{
    // Subtracting the scroll offset turns keyboard coordinates into viewport ones: a key at 280
    // with the view at 100 is labelled at 180.
    return (int) keyboard->getKeyStartPosition (note) - getViewPositionX();
}

void KQMidiKeyboardComponentV1::paintOverChildren (juce::Graphics& g)
{
    g.setFont (getFont (kFontDinRegular16).withHeight (14.0f));
    g.setColour (juce::Colour (0xff787878));
    const int start = keyboard->getRangeStart(), end = keyboard->getRangeEnd();
    const int w = (int) keyboard->getKeyWidth();
    // Rounds the start up to the next C: 24 stays 24, while 25 would give 36.
    for (int note = (start + 11) / 12 * 12; note <= end; note += 12)
        g.drawText (juce::String (note / 12 - 2), octaveLabelX (note), 105, w, 15,
                    juce::Justification::centred, true);
}

void KQMidiKeyboardComponentV1::scrollBarMoved (juce::ScrollBar* bar, double newRangeStart)
{
    const int v = juce::roundToInt (newRangeStart);
    if (bar == &getHorizontalScrollBar())
        setViewPosition (v, getViewPositionY());
    else
        setViewPosition (getViewPositionX(), v);
    // The octave numbers are painted by the viewport, not by the scrolled keyboard, so they must
    // be redrawn at their new places after each move.
    repaint();
}
