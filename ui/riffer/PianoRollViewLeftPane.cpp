/*
 * Turns one vertical zoom factor into the pixel geometry of a piano keyboard and keeps the
 * scrolling pane around it in step. The layout is computed first, the key components then take
 * their bounds from it, and the pane's height follows from the keyboard plus the row marks below.
 * A zoom change has to run in that order: layout, sizes, scroll position. The keys let the mouse
 * through, so the keyboard finds the key under the pointer itself and tracks the one held key from
 * press through drag to release. Pane and keyboard read the same zoom through a pointer.
 */
#include "ui/riffer/PianoRollViewLeftPane.h"

#include "ui/kit/KQFonts.h"
#include "ui/riffer/RiffMapBase.h"

#include <cmath>

bool isWhiteKey (int note) noexcept
{
    // Adding 12 before the second modulo brings negative notes into 0..11 as well: -1 becomes 11,
    // a white key.
    switch (((note % 12) + 12) % 12)
    {
        case 1: case 3: case 6: case 8: case 10: return false;
        default: return true;
    }
}

namespace
{
// Which semitones get one of the pixels left over when an octave does not divide by 12. The
// remainder is at most 11, so 11 distinct entries suffice and no row gains more than one pixel.
constexpr std::array<int, 11> kSemitoneShareOrder { 5, 7, 11, 2, 4, 9, 0, 10, 8, 6, 3 };
// The same for the seven white keys, as white-key indices; the remainder is at most 6.
constexpr std::array<int, 6> kWhiteKeyShareOrder { 3, 4, 6, 2, 5, 0 };
/** The white-key index (C 0 .. B 6) of a semitone, -1 for black keys. */
constexpr std::array<int, 12> kWhiteIndex { 0, -1, 1, -1, 2, 3, -1, 4, -1, 5, -1, 6 };
} // namespace

void PianoKeyLayout::compute (float z)
{
    // Everything is derived from a whole number of pixels per octave, so octaves repeat exactly.
    // Zoom 1 gives 144 pixels and rows of 12; zoom 1.1 gives 158, that is rows of 13 with one
    // extra pixel for semitones 5 and 7.
    const int octave = (int) (z * 144.0f);
    rowHeight = (float) octave / 12.0f;
    std::array<int, 12> h {};
    h.fill (octave / 12);
    for (int i = 0; i < octave % 12 && i < (int) kSemitoneShareOrder.size(); ++i)
        ++h[(size_t) kSemitoneShareOrder[(size_t) i]];
    int y = 0;
    // Rows are stacked without gaps from the highest key down, while the arrays are indexed
    // upwards from the lowest key.
    for (int note = endKey - 1; note >= firstKey; --note)
    {
        const int hh = h[(size_t) (note % 12)];
        semitoneRows[(size_t) (note - firstKey)] = { y, y + hh };
        y += hh;
    }

    // One octave's extents measured from its top (B): whites stacked with 1 px between, blacks on their rows.
    std::array<int, 7> white {};
    // Seven pixels go to the gaps. At 144 pixels 137 remain: 19 for each white key and one more
    // for indices 3, 4, 6 and 2.
    white.fill ((octave - 7) / 7);
    for (int i = 0; i < (octave - 7) % 7 && i < (int) kWhiteKeyShareOrder.size(); ++i)
        ++white[(size_t) kWhiteKeyShareOrder[(size_t) i]];
    std::array<juce::Range<int>, 12> local {};
    int wy = 1;
    for (int s = 11; s >= 0; --s)
        if (kWhiteIndex[(size_t) s] >= 0)
        {
            const int wh = white[(size_t) kWhiteIndex[(size_t) s]];
            local[(size_t) s] = { wy, wy + wh };
            wy += wh + 1;
        }
    int above = 0;
    for (int s = 11; s >= 0; --s)
    {
        // A black key reaches one pixel past its semitone row on both sides: a 12-pixel row at
        // 12..24 gives a key at 11..25.
        if (kWhiteIndex[(size_t) s] < 0)
            local[(size_t) s] = { above - 1, above - 1 + h[(size_t) s] + 2 };
        above += h[(size_t) s];
    }

    const int top = endKey - 1;
    int keyTop = isWhiteKey (top) ? 1 : 0;
    keyExtents[(size_t) (top - firstKey)] = { keyTop, keyTop + local[(size_t) (top % 12)].getLength() };
    for (int note = top - 1; note >= firstKey; --note)
    {
        // Each key is placed from the one above it by their distance within the octave. Only the
        // step from a C down to a B leaves the octave, so there the B starts one pixel below the
        // C's end.
        const int prev = note + 1;
        const auto& prevLocal = local[(size_t) (prev % 12)];
        const auto& ownLocal = local[(size_t) (note % 12)];
        if (prev % 12 == 0)
            keyTop = keyExtents[(size_t) (prev - firstKey)].getEnd() + 1;
        else
            keyTop = keyTop + (ownLocal.getStart() - prevLocal.getStart());
        keyExtents[(size_t) (note - firstKey)] = { keyTop, keyTop + ownLocal.getLength() };
    }

    // The rows line up with the keys.
    const int q = top % 12;
    int shift = 1;
    if (isWhiteKey (top))
    {
        if (q == 9 || q == 11)
            shift = 0;
        else
        {
            // Moves the rows by the offset that carried the top key from its place in the octave
            // to the top of the keyboard. At zoom 1 the top key is an F: six rows above it make
            // 72, its key starts at 63 in the octave, so the shift is 72 + 1 - 63 = 10.
            int sumAbove = 0;
            for (int s = 11; s > q; --s)
                sumAbove += h[(size_t) s];
            shift = sumAbove + 1 - local[(size_t) q].getStart();
        }
    }
    for (auto& r : semitoneRows)
        r += shift;
}

//==============================================================================
class PianoKeyboard::Key final : public juce::Component
{
public:
    Key (int n, KQRiffer& r, const float* z, KeyPreviewCallback p, SelectPitchCallback s)
        : note (n), riffer (r), white (isWhiteKey (n)), zoom (z), preview (std::move (p)), selectPitch (std::move (s))
    {
        // The keyboard must receive the mouse itself to be able to glide from key to key.
        setInterceptsMouseClicks (false, false);
        setTitle (juce::MidiMessage::getMidiNoteName (n, true, true, 3));
    }

    void press (juce::Point<int> at, bool ctrl)
    {
        // Selecting leaves `pressed` false, so the later release sends no note-off for a key that
        // never sounded.
        if (ctrl)
        {
            if (selectPitch)
                selectPitch (note - PianoKeyLayout::firstKey);
            return;
        }
        pressed = true;
        // The horizontal position sets the velocity, louder to the right: x 44 on an 89-pixel key
        // gives 44 * 127 / 89 = 62.
        const int velocity = juce::jlimit (0, 127, (int) std::lround ((float) at.x) * 127 / juce::jmax (1, getWidth()));
        if (preview)
            preview (note, velocity, true);
        repaint();
    }

    void release()
    {
        // Guards against a note-off without a preceding note-on, as after a Ctrl+click.
        if (! pressed)
            return;
        pressed = false;
        if (preview)
            preview (note, 65, false);
        repaint();
    }

    void paint (juce::Graphics& g) override
    {
        if (white)
        {
            g.fillAll (juce::Colour (0xff282828));
            juce::Path outline;
            const auto r = getLocalBounds().toFloat();
            // Only the two right-hand corners are rounded; the dark fill beneath shows through
            // there.
            outline.addRoundedRectangle (r.getX(), r.getY(), r.getWidth(), r.getHeight(), 4.0f, 4.0f, false, true, false, true);
            g.setColour (juce::Colour (pressed ? 0xffffffff : 0xffd2d2d2));
            g.fillPath (outline);
        }
        else
            g.fillAll (juce::Colour (pressed ? 0xff000000 : 0xff313131));

        // An open string's key carries a disc of at most 16 pixels at its right end. String index
        // 0 is labelled 4 and index 3 is labelled 1.
        for (int s = 0; s < 4; ++s)
            if (riffer.getOpenStringNote (s) == note)
            {
                const float d = (float) juce::jmin (getHeight(), 16);
                const float y = getHeight() > 16 ? (float) (getHeight() - 16) / 2.0f : 0.0f;
                const juce::Rectangle<float> disc ((float) getWidth() - d, y, d, d);
                g.setColour (juce::Colour (kStringColours[(size_t) s]));
                g.fillEllipse (disc);
                g.setColour (juce::Colours::white);
                g.setFont (getFont (kFontDinRegular16).withHeight (d));
                g.drawText (juce::String (4 - s), disc, juce::Justification::centred, false);
            }
        if (note % 12 == 0)
        {
            const float fh = (zoom != nullptr ? *zoom : 1.0f) * 11.0f;
            // Keys 48, 60 and 72 are labelled C1, C2 and C3.
            const int octave = ((note < 24 ? note : note - 12) - 24) / 12;
            g.setColour (juce::Colours::black);
            g.setFont (getFont (kFontDinRegular16).withHeight (fh));
            const float y = fh > (float) getHeight() ? 0.0f : ((float) getHeight() - fh) / 2.0f;
            g.drawText ("C" + juce::String (octave), juce::Rectangle<float> ((float) getWidth() - 22.0f, y, 22.0f, fh),
                        juce::Justification::centredLeft, false);
        }
    }

    const int note;
    KQRiffer& riffer;
    const bool white;
    bool pressed = false;
    const float* zoom;
    KeyPreviewCallback preview;
    SelectPitchCallback selectPitch;
};

PianoKeyboard::PianoKeyboard (KQRiffer& r, const float* z, KeyPreviewCallback preview, SelectPitchCallback selectPitch)
    : riffer (r), zoom (z)
{
    layout.compute (zoom != nullptr ? *zoom : 1.0f);
    for (int note = PianoKeyLayout::firstKey; note < PianoKeyLayout::endKey; ++note)
    {
        auto key = std::make_unique<Key> (note, riffer, zoom, preview, selectPitch);
        (key->white ? whiteKeys : blackKeys).push_back (std::move (key));
    }
    // White keys are added first so that the black ones lie in front of them.
    for (auto& k : whiteKeys)
        addAndMakeVisible (*k);
    for (auto& k : blackKeys)
        addAndMakeVisible (*k);
    setOpaque (true);
    setSize (89, layout.height());
}

PianoKeyboard::~PianoKeyboard() = default;

void PianoKeyboard::updateKeyLayout()
{
    layout.compute (zoom != nullptr ? *zoom : 1.0f);
    // Called directly because the component's size may stay the same, and then setSize would not
    // place the keys again.
    resized();
}

PianoKeyboard::Key* PianoKeyboard::keyAt (juce::Point<int> p) const
{
    // Black keys overlap the white ones, so they have to be tested first.
    for (auto& k : blackKeys)
        if (k->getBounds().contains (p))
            return k.get();
    for (auto& k : whiteKeys)
        if (k->getBounds().contains (p))
            return k.get();
    return nullptr;
}

PianoKeyboard::Key* PianoKeyboard::getKey (int note) const
{
    for (auto* list : { &whiteKeys, &blackKeys })
        for (auto& k : *list)
            if (k->note == note)
                return k.get();
    return nullptr;
}

void PianoKeyboard::paint (juce::Graphics& g) { g.fillAll (juce::Colour (0xff282828)); }

void PianoKeyboard::resized()
{
    for (auto* list : { &whiteKeys, &blackKeys })
        for (auto& k : *list)
        {
            const auto e = layout.keyExtents[(size_t) (k->note - PianoKeyLayout::firstKey)];
            k->setBounds (0, e.getStart(), k->white ? 89 : 52, e.getLength());
        }
}

void PianoKeyboard::mouseDown (const juce::MouseEvent& e)
{
    // The key is remembered even for a Ctrl+click; its release then does nothing.
    heldKey = keyAt (e.getPosition());
    if (heldKey != nullptr)
        heldKey->press (e.getPosition() - heldKey->getPosition(), e.mods.isCtrlDown() || e.mods.isCommandDown());
}

void PianoKeyboard::mouseDrag (const juce::MouseEvent& e)
{
    // The held key is kept while the pointer is inside its rectangle, also where a black key
    // overlaps a white one. Off all keys it goes on sounding until another key is reached or the
    // button is released.
    if (heldKey != nullptr && heldKey->getBounds().contains (e.getPosition()))
        return;
    auto* other = keyAt (e.getPosition());
    if (other == nullptr || other == heldKey)
        return;
    if (heldKey != nullptr)
        heldKey->release();
    heldKey = other;
    // A glide never selects a pitch, even if Ctrl is held; it auditions the new key after the old
    // one was released.
    heldKey->press (e.getPosition() - heldKey->getPosition(), false);
}

void PianoKeyboard::mouseUp (const juce::MouseEvent&)
{
    if (heldKey != nullptr)
        heldKey->release();
    heldKey = nullptr;
}

//==============================================================================
PianoRollViewLeftPane::PianoRollViewLeftPane (KQRiffer& r, float* z, KeyPreviewCallback preview, SelectPitchCallback selectPitch)
    : riffer (r), zoom (z), aux (z), keyboard (std::make_unique<PianoKeyboard> (r, z, std::move (preview), std::move (selectPitch)))
{
    addAndMakeVisible (*keyboard);
    addAndMakeVisible (aux);
    // The pane itself takes no clicks; its children do.
    setInterceptsMouseClicks (false, true);
    setWantsKeyboardFocus (false);
    setOpaque (true);
    setSize (89, keyboard->getHeight() + aux.getRow (1).getEnd() + 5);
}

PianoRollViewLeftPane::~PianoRollViewLeftPane() = default;

void PianoRollViewLeftPane::updateSize()
{
    auto* v = getViewport();
    const int viewHeight = v != nullptr ? v->getHeight() : 0;
    // Filling at least the viewport keeps the row marks at the bottom edge of a tall view.
    const int h = juce::jmax (viewHeight, keyboard->getHeight() + aux.getRow (1).getEnd() + 5);
    setSize (89, h);
    if (v == nullptr || v->getVerticalScrollBar() == nullptr)
        return;
    auto* bar = v->getVerticalScrollBar();
    const double barHeight = viewHeight > 0 ? viewHeight : bar->getHeight();
    // The limits change silently; listeners hear once, from setCurrentRange below, when limits and
    // range agree.
    bar->setRangeLimits (0.0, juce::jmax ((double) h, barHeight), juce::dontSendNotification);
    auto range = bar->getCurrentRange();
    // A thumb shorter than the view is lengthened and put at the bottom. One that runs past the
    // content is moved up: content 600, thumb 250..650 becomes 200..600.
    if (range.getLength() < barHeight)
        range = { juce::jmax (0.0, h - barHeight), (double) h };
    else if (range.getEnd() > h)
        range = range.movedToStartAt (juce::jmax (0.0, h - barHeight));
    bar->setCurrentRange (range, juce::sendNotificationSync);
}

void PianoRollViewLeftPane::relayout()
{
    // The keyboard's height comes from the layout, so the layout must be recomputed before the
    // size is set.
    keyboard->updateKeyLayout();
    keyboard->setSize (89, keyboard->getLayout().height());
    aux.setVerticalZoom (*zoom);
}

void PianoRollViewLeftPane::applyVerticalZoom()
{
    auto* v = getViewport();
    const int viewHeight = v != nullptr ? v->getHeight() : getHeight();
    const int oldHeight = juce::jmax (1, getHeight());
    // The view's centre as a fraction of the old height, taken before relayout changes it. View
    // 400 at 100 in a height of 600 gives 0.5; at a new height of 800 the view then starts at 400
    // - 200 = 200.
    const float c = ((float) viewHeight / 2.0f + (float) (v != nullptr ? v->getViewPositionY() : 0)) / (float) oldHeight;
    relayout();
    updateSize();
    const int y = juce::jlimit (0, juce::jmax (0, getHeight() - viewHeight), (int) ((float) getHeight() * c - (float) viewHeight / 2.0f));
    scrollToY (y);
}

void PianoRollViewLeftPane::resetVerticalZoom()
{
    if (*zoom == 1.0f)
        return;
    *zoom = 1.0f;
    applyVerticalZoom();
}

void PianoRollViewLeftPane::setVerticalZoomFromRange (float start, float end, bool keepStart)
{
    // Written as a negation so that NaN bounds are turned away too.
    if (! (end > start))
        return;
    auto* v = getViewport();
    const int viewHeight = v != nullptr ? v->getHeight() : getHeight();
    // The visible fraction determines the content height: a 300-pixel view showing 0.25..0.75
    // wants 600 pixels, so the zoom is 600 / 533, about 1.13. Results outside 0.714..1.43 are
    // clamped.
    const float z = juce::jlimit (0.714f, 1.43f, (float) (int) std::ceil ((float) viewHeight / (end - start)) / 533.0f);
    if (z == *zoom)
        return;
    *zoom = z;
    relayout();
    updateSize();
    if (keepStart)
        scrollToY ((int) ((float) getHeight() * start));
    else if (v != nullptr && v->getVerticalScrollBar() != nullptr)
    {
        auto* bar = v->getVerticalScrollBar();
        // Keeps the bottom edge in place instead: height 600, view 300 and end 0.75 start the view
        // at 450 - 300 = 150.
        int s = (int) ((float) getHeight() * end) - viewHeight;
        if (s + viewHeight > getHeight())
            s = juce::jmax (0, getHeight() - (int) bar->getCurrentRange().getLength());
        bar->setCurrentRangeStart (juce::jmax (0, s), juce::sendNotificationSync);
    }
}

void PianoRollViewLeftPane::paint (juce::Graphics& g) { g.fillAll (juce::Colour (0xff282828)); }

void PianoRollViewLeftPane::resized()
{
    keyboard->setTopLeftPosition (0, 0);
    // The marks hang from the pane's bottom, so spare height opens up between them and the
    // keyboard.
    aux.setTopLeftPosition (getWidth() - aux.getWidth(), getHeight() - aux.getHeight());
}
