/*
 * Draws the player's current track as tablature and keeps the playing beat highlighted and in
 * view. updateLayout takes the track from the player and keeps raw pointers into the song along
 * with the song's generation; painting, following and clicking first ask showsPlayersTrack whether
 * those pointers still hold. Horizontal positions are read from the layoutX values in the model.
 * Painting goes measure by measure, passing the previous beat along so that slurs and slides can
 * reach back to it. A click posts a seek event to the controller and changes no state here.
 */
#include "ui/tab/KQTab.h"

#include "core/base/KQPluginController.h"
#include "ui/kit/KQFonts.h"

namespace
{
constexpr juce::uint32 kGrey = 0xff787878, kRed = 0xffff0000, kFretBox = 0xffdedece, kSoftBox = 0xe6d2d2c3,
                       kHighlight = 0xccfae6ba, kBlack = 0xff000000;

// "Arial": the embedded Liberation Sans, drawn to Arial's metrics.
juce::Font arial (float height) { return getEmbeddedTypefaces()[3].withHeight (height); }
juce::Font plainFont() { return juce::Font (11.0f, juce::Font::plain); }
// Letters drawn in this font are tablature symbols: the "s", "F" or "o" passed to it below are
// glyphs, not words.
juce::Font tabFont (float height) { return getFont (kFontTabRegular16).withHeight (height); }

// Callers pass widths and heights computed from layout positions, so empty and negative sizes are
// dropped here.
void fill (juce::Graphics& g, int x, int y, int w, int h)
{
    if (w > 0 && h > 0)
        g.fillRect (x, y, w, h);
}

void text (juce::Graphics& g, const juce::String& s, int x, int y, int w, int h,
           juce::Justification j = juce::Justification::centred)
{
    g.drawText (s, x, y, w, h, j, false);
}

void line (juce::Graphics& g, int x1, int y1, int x2, int y2)
{
    g.drawLine ((float) x1, (float) y1, (float) x2, (float) y2, 1.0f);
}

// Half of an ellipse: the upper half from 9 to 3 o'clock, the lower from 3 to 9 o'clock.
void halfEllipse (juce::Graphics& g, float cx, float cy, float rx, float ry, bool upper)
{
    // Two beats at the same position, or in reversed order, give a radius of zero or less and get
    // no arc.
    if (rx <= 0.0f)
        return;
    juce::Path p;
    const float pi = juce::MathConstants<float>::pi;
    if (upper)
        p.addCentredArc (cx, cy, rx, ry, 0.0f, -pi / 2.0f, pi / 2.0f, true);
    else
        p.addCentredArc (cx, cy, rx, ry, 0.0f, pi / 2.0f, 3.0f * pi / 2.0f, true);
    g.strokePath (p, juce::PathStrokeType (1.0f));
}

// The first voice is the one that is drawn; a beat without voices gives null, which callers have
// to check.
const TabVoice* voiceZero (const TabBeat& beat) noexcept { return beat.voices.empty() ? nullptr : &beat.voices[0]; }

int durationValue (const TabBeat& beat) noexcept
{
    const auto* v = voiceZero (beat);
    return v != nullptr ? v->duration.value : 4;
}

// Values without an entry, 4 and 8 among them, count as one beam.
int beamCount (int value) noexcept
{
    switch (value)
    {
        case 16: return 2;
        case 32: return 3;
        case 64: return 4;
        default: return 1;
    }
}

// Bend and tremolo-bar amounts: quarters of a tone in hundreds; the fraction's glyph.
const char* fractionGlyph (int remainder) noexcept
{
    switch (remainder)
    {
        case 25: return ":";
        case 50: return ";";
        case 75: return "<";
        default: return nullptr;
    }
}
} // namespace

//==============================================================================
KQTab::KQTab (KQTabPlayer& p, juce::Viewport& v, KQPluginController& c) : player (p), viewport (v), controller (c)
{
    setTitle ("Tab score");
    setDescription ("The loaded track as tablature; click a beat to play from it");
    setOpaque (false);
    // With false the viewport does not own this component and will not delete it.
    viewport.setViewedComponent (this, false);
}

KQTab::~KQTab()
{
    // Detaches only while this is still the viewed component, so a successor set in the meantime
    // stays in place.
    if (viewport.getViewedComponent() == this)
        viewport.setViewedComponent (nullptr, false);
    for (auto& image : tripletFeelImages)
        image = {};
}

// Model texts carry one leading character that is not shown: "xIntro" becomes "Intro", and a
// single character becomes empty.
juce::String KQTab::shownText (const juce::String& modelText)
{
    return modelText.isEmpty() ? juce::String() : modelText.substring (1);
}

// In UTF-8 a character outside ASCII has bytes of 0x80 and above, so one such byte within the
// first 500 is enough for false. Markers and beat texts that fail are not drawn.
bool KQTab::isPlainText (const juce::String& t) noexcept
{
    const auto* bytes = t.toRawUTF8();
    for (int i = 0; i < 500 && bytes[i] != 0; ++i)
        if ((unsigned char) bytes[i] >= 0x80)
            return false;
    return true;
}

juce::Colour KQTab::velocityColour (int velocity) noexcept
{
    struct Step
    {
        int from;
        juce::uint32 colour;
    };
    static constexpr Step steps[] = { { 127, 0xff000000 }, { 120, 0xff1c1c1c }, { 100, 0xff383838 }, { 80, 0xff545454 },
                                      { 60, 0xff707070 },  { 50, 0xff8c8c8c },  { 30, 0xffa8a8a8 } };
    // The first match wins, so the steps must stay in descending order: velocity 95 passes over
    // 127, 120 and 100 and takes the colour of 80. Louder notes are darker; below 30 the lightest
    // grey is used.
    for (const auto& s : steps)
        if (velocity >= s.from)
            return juce::Colour (s.colour);
    return juce::Colour (0xffc4c4c4);
}

// Returns the first beat in song order within kHighlightHalfWidth of x, not the nearest, so where
// two are in reach the earlier one wins. measure and beat are left untouched on false.
bool KQTab::findBeatNear (const TabTrack& track, int x, int& measure, int& beat) noexcept
{
    for (size_t i = 0; i < track.measures.size(); ++i)
    {
        const auto& beats = track.measures[i].beats;
        for (size_t j = 0; j < beats.size(); ++j)
            if (std::abs (x - beats[j].layoutX) <= kHighlightHalfWidth)
            {
                measure = (int) i;
                beat = (int) j;
                return true;
            }
    }
    return false;
}

bool KQTab::showsPlayersTrack() const noexcept
{
    const auto* song = player.getSong();
    const int t = player.getTrackIndex();
    // The address alone is not enough, since a newly loaded song may occupy the same memory; the
    // generation tells the two apart. shownTrack is compared but never dereferenced here, which
    // keeps the test valid when the pointer is stale.
    return shownTrack != nullptr && song != nullptr && shownGeneration == player.getSongGeneration() && t >= 0
           && t < (int) song->tracks.size() && &song->tracks[(size_t) t] == shownTrack;
}

// Reads through shownTrack, so it may run only after showsPlayersTrack() returned true or right
// after updateLayout has set the pointer. A position outside the track gives null.
const TabBeat* KQTab::playPositionBeat() const noexcept
{
    if (shownTrack == nullptr)
        return nullptr;
    const auto at = player.getPlayPosition();
    if (at.measure < 0 || at.measure >= (int) shownTrack->measures.size())
        return nullptr;
    const auto& beats = shownTrack->measures[(size_t) at.measure].beats;
    return at.beat >= 0 && at.beat < (int) beats.size() ? &beats[(size_t) at.beat] : nullptr;
}

//==============================================================================
void KQTab::updateLayout()
{
    const auto* song = player.getSong();
    const int t = player.getTrackIndex();
    // Pointer and generation must be taken together, because showsPlayersTrack compares both.
    // playPositionBeat comes after them since it looks the beat up in the new track.
    shownTrack = song != nullptr && t >= 0 && t < (int) song->tracks.size() ? &song->tracks[(size_t) t] : nullptr;
    shownGeneration = player.getSongGeneration();
    highlightedBeat = playPositionBeat();
    // The bounds are set before the scroll below, because the viewport limits a position by the
    // size of its content. The scroll bar's thickness is taken off so that the score fits the
    // visible height.
    setBounds (getX(), getY(), trackWidth(), juce::jmax (0, viewport.getHeight() - viewport.getScrollBarThickness()));
    // Centres the beat: at x 1000 in a view 600 wide the position becomes 700.
    if (highlightedBeat != nullptr)
        viewport.setViewPosition (juce::jmax (0, highlightedBeat->layoutX - viewport.getViewWidth() / 2),
                                  viewport.getViewPositionY());
    repaint();
}

void KQTab::followPlayPosition()
{
    // A song or track taken since the layout: the kept pointers may be gone, so lay out anew.
    if (! showsPlayersTrack())
    {
        if (player.hasSong())
        {
            updateLayout();
        }
        else
        {
            // With no song left the pointers are dropped rather than kept dangling.
            shownTrack = nullptr;
            highlightedBeat = nullptr;
        }
        return;
    }
    const auto* now = playPositionBeat();
    if (now == nullptr)
        return;
    // The strip of the old beat is repainted before the pointer moves on; otherwise the old
    // highlight would stay on screen.
    if (highlightedBeat != nullptr)
        repaint (highlightedBeat->layoutX - kHighlightHalfWidth, 0, 2 * kHighlightHalfWidth + 1, getHeight());
    highlightedBeat = now;
    const int hx = now->layoutX;
    repaint (hx - kHighlightHalfWidth, 0, 2 * kHighlightHalfWidth + 1, getHeight());

    const int vw = viewport.getViewWidth(), vx = viewport.getViewPositionX(), w = trackWidth();
    // The view stays still while the beat keeps at least 40 px from both edges. With vw = 600, vx
    // = 0, w = 3000 and a beat at 570, only 30 px remain on the right, so the view moves to 270
    // and centres the beat. Near the end it goes to hx - 40, which the viewport limits to the last
    // position, and near the start to 0. The -1 means no scroll.
    int to = -1;
    if (vw - hx + vx < 40)
        to = w - hx < vw / 2 + 40 ? hx - 40 : hx - vw / 2;
    else if (hx - vx < 40)
        to = hx < vw / 2 + 40 ? 0 : hx - vw / 2;
    if (to >= 0)
        viewport.setViewPosition (to, viewport.getViewPositionY());
}

void KQTab::mouseDown (const juce::MouseEvent& e)
{
    if (! showsPlayersTrack())
        return;
    int measure = -1, beat = -1;
    if (! findBeatNear (*shownTrack, e.x, measure, beat))
        return;
    // The event carries indexes into the shown track, which is why the click is ignored when the
    // player has moved to another one. The highlight follows later, when followPlayPosition sees
    // the new position.
    KQInstrumentEvent seek;
    seek.type = 20;
    seek.seekMeasure = measure;
    seek.seekBeat = beat;
    controller.postControlMessage (seek);
}

//==============================================================================
void KQTab::paint (juce::Graphics& g)
{
    if (! showsPlayersTrack() || shownTrack->measures.empty())
        return;

    const auto& measures = shownTrack->measures;
    const int w = trackWidth(), x0 = measures.front().layoutX;

    g.setColour (juce::Colour (kGrey));
    // Draws four lines whatever the number of strings in the track.
    if (w - 8 > x0)
        for (int y = kFirstStringY; y <= kFirstStringY + 3 * kStringGap; y += kStringGap)
            fill (g, x0, y, w - 8 - x0, 1);

    // Only the measures that reach into the clip are drawn: a follow repaints two narrow strips. Texts
    // reach 200 pixels right of their beat, ties and slurs left to the beat before.
    const auto clip = g.getClipBounds();
    const TabBeat* previous = nullptr;
    for (size_t i = 0; i < measures.size(); ++i)
    {
        const auto& m = measures[i];
        // The left limit reaches to the previous beat because slurs into this measure start there.
        const int left = juce::jmin (m.layoutX, previous != nullptr ? previous->layoutX : m.layoutX) - 30;
        const int right = (i + 1 < measures.size() ? measures[i + 1].layoutX : w) + 220;
        const bool visible = right >= clip.getX() && left <= clip.getRight();
        if (visible)
        {
            drawMeasureHeader (g, m, (int) i);
            for (const auto& beat : m.beats)
            {
                drawBeat (g, beat, previous);
                previous = &beat;
            }
            // The two calls below rely on this colour; drawEffectLines sets none of its own.
            g.setColour (juce::Colour (kBlack));
            drawEffectLines (g, m);
            drawBeamsAndTuplets (g, m);
        }
        else if (! m.beats.empty())
            previous = &m.beats.back();
    }

    g.setColour (juce::Colour (kGrey));
    // One thin line, then two adjacent ones that read as a thick line, form the closing bar.
    fill (g, w - 12, kFirstStringY, 1, 48);
    fill (g, w - 10, kFirstStringY, 1, 48);
    fill (g, w - 9, kFirstStringY, 1, 48);

    // Groups neighbouring measures of equal feel, so the picture appears once at the start of a
    // run. Feels 0, 1, 1, 2 give pictures at the measures with index 1 and 3; a run of 0 gets
    // none.
    for (size_t i = 0; i < measures.size();)
    {
        const int feel = measures[i].header.tripletFeel;
        size_t end = i + 1;
        while (end < measures.size() && measures[end].header.tripletFeel == feel)
            ++end;
        if (feel != 0)
        {
            const auto& image = tripletFeelImages[feel == 1 ? 0 : 1];
            if (image.isValid())
                g.drawImage (image, measures[i].layoutX, 17, 51, 17, 0, 0, 51, 17);
        }
        i = end;
    }
}

void KQTab::drawMeasureHeader (juce::Graphics& g, const TabMeasure& m, int index) const
{
    const auto& measures = shownTrack->measures;
    const auto& h = m.header;
    const int x = m.layoutX, w = trackWidth();
    const bool last = index + 1 >= (int) measures.size();
    const int nextX = last ? w : measures[(size_t) index + 1].layoutX;

    if (h.markerName.isNotEmpty())
    {
        g.setColour (juce::Colour (kRed));
        juce::Path triangle;
        triangle.addTriangle ((float) x, 4.0f, (float) x + 4.0f, 7.0f, (float) x, 10.0f);
        g.fillPath (triangle);
        const auto name = shownText (h.markerName);
        // The triangle is drawn in either case; a name with characters outside ASCII is left out.
        if (isPlainText (name))
        {
            g.setFont (plainFont());
            text (g, name, x + 6, 0, 200, 12, juce::Justification::left);
        }
        if (index > 0)
        {
            g.setColour (juce::Colour (kGrey));
            fill (g, x - 2, kFirstStringY, 1, 48);
        }
    }

    g.setFont (arial (9.0f));
    if (h.alternateEndings != 0)
    {
        g.setColour (juce::Colour (kBlack));
        fill (g, x, 11, 1, 9);
        // In the last measure the bracket stops short of the closing bar, whose first line is at w
        // - 12; elsewhere it leaves 3 px before the next measure.
        const int end = last ? w - 13 : nextX - 3;
        if (end > x)
            fill (g, x, 11, end - x, 1);
        int k = 0;
        // Bit n - 1 stands for ending n, and k packs the numbers 8 px apart without gaps: the mask
        // 5 prints "1." at x - 2 and "3." at x + 6.
        for (int n = 1; n <= 8; ++n)
            if ((h.alternateEndings & (1 << (n - 1))) != 0)
                text (g, juce::String (n) + ".", x - 2 + 8 * k++, 9, 14, 14);
    }

    g.setColour (juce::Colour (kRed));
    text (g, juce::String (h.number), x - 12, 32, 24, 12);

    g.setColour (juce::Colour (kGrey));
    fill (g, x, kFirstStringY, 1, 48);
    int e = 0;
    if (index == 0 || h.repeatOpen)
    {
        fill (g, x + 1, kFirstStringY, 1, 48);
        fill (g, x + 3, kFirstStringY, 1, 48);
        e = 3;
    }

    g.setColour (juce::Colour (kBlack));
    // How far the time signature moves right to clear the signs before it: 0 for a plain bar, 3
    // after the opening lines of the first measure, 8 when a repeat opens.
    int shift = e;
    if (h.repeatOpen)
    {
        g.setFont (tabFont (50.0f));
        text (g, "s", x + e + 2, 30, 50, 50, juce::Justification::centredLeft);
        text (g, "s", x + e + 2, 40, 50, 50, juce::Justification::centredLeft);
        shift = e + 5;
    }

    if (h.repeatClose > 0)
    {
        // For the last measure f - 1 and f - 3 fall on w - 10 and w - 12, the columns the closing
        // bar uses as well, so the two coincide. Elsewhere the lines stand just left of the next
        // measure's bar.
        const int f = last ? w - 9 : nextX;
        g.setColour (juce::Colour (kGrey));
        fill (g, f - 1, kFirstStringY, 1, 48);
        fill (g, f - 3, kFirstStringY, 1, 48);
        g.setColour (juce::Colour (kBlack));
        g.setFont (tabFont (50.0f));
        text (g, "s", f - 11, 30, 50, 50, juce::Justification::centredLeft);
        text (g, "s", f - 11, 40, 50, 50, juce::Justification::centredLeft);
        if (h.repeatClose > 1)
        {
            g.setFont (arial (12.0f));
            text (g, juce::String (h.repeatClose) + "x", f - 12, 18, 24, 12);
        }
    }

    const auto& sig = h.timeSignature;
    const auto* before = index > 0 ? &measures[(size_t) index - 1].header.timeSignature : nullptr;
    // The signature is shown in the first measure and afterwards where numerator or denominator
    // differs from the measure before.
    if (before == nullptr || before->numerator != sig.numerator || before->denominator.value != sig.denominator.value)
    {
        g.setFont (tabFont (30.0f));
        text (g, juce::String (sig.numerator), x + shift, 50, 30, 15, juce::Justification::centredBottom);
        text (g, juce::String (sig.denominator.value), x + shift, 69, 30, 15, juce::Justification::centredBottom);
    }
}

void KQTab::drawBeat (juce::Graphics& g, const TabBeat& beat, const TabBeat* previous) const
{
    const int x = beat.layoutX;
    // Compared by address, since highlightedBeat points into the same model. The box is drawn
    // first so that stem and frets lie on top of it.
    if (&beat == highlightedBeat)
    {
        g.setColour (juce::Colour (kHighlight));
        g.fillRect (x - 7, 37, 15, 66);
        g.setColour (juce::Colour (kBlack));
        g.drawRect (x - 7, 37, 15, 66, 1);
    }

    g.setColour (juce::Colour (kBlack));
    if (beat.strokeDirection != 0)
    {
        fill (g, x + 8, 45, 1, 47);
        // Direction 2 puts the arrowhead at the top of the stroke, any other nonzero value at the
        // bottom.
        if (beat.strokeDirection == 2)
        {
            line (g, x + 9, 45, x + 6, 48);
            line (g, x + 8, 45, x + 11, 48);
        }
        else
        {
            line (g, x + 9, 92, x + 6, 89);
            line (g, x + 8, 92, x + 11, 89);
        }
    }

    const auto* voice = voiceZero (beat);
    if (voice == nullptr)
        return;
    const int value = voice->duration.value;
    const bool dotted = voice->duration.dotted;

    // A voice without notes is a rest. It returns early, so chord names, texts and technique
    // labels are not drawn for it. Each symbol has its own place for the dot, and a value with no
    // symbol draws nothing.
    if (voice->notes.empty())
    {
        g.setFont (tabFont (26.0f));
        juce::Point<int> dot;
        switch (value)
        {
            case 1: fill (g, x - 5, 53, 9, 5); dot = { x + 5, 56 }; break;
            case 2: fill (g, x - 5, 59, 9, 5); dot = { x + 5, 62 }; break;
            case 4: text (g, "F", x - 13, 31, 26, 26); dot = { x + 3, 68 }; break;
            case 8: text (g, "G", x - 13, 31, 26, 26); dot = { x + 2, 63 }; break;
            case 16: text (g, "H", x - 13, 28, 26, 26); dot = { x + 3, 69 }; break;
            case 32: text (g, "I", x - 13, 28, 26, 26); dot = { x + 4, 75 }; break;
            case 64: text (g, "J", x - 13, 22, 26, 26); dot = { x + 5, 81 }; break;
            default: return;
        }
        if (dotted)
            fill (g, dot.x, dot.y, 2, 2);
        return;
    }

    const int levels = value == 16 ? 2 : value == 32 ? 3 : value == 64 ? 4 : 1;
    // The dot sits 3 px above the topmost beam or flag row: a sixteenth has two levels, the upper
    // one starting at 120, so its dot goes to 117.
    const int dotRow = value == 16 ? 117 : value == 32 ? 114 : value == 64 ? 111 : 120;
    int lowest = 1;
    // String numbers grow downwards, so the largest one is the lowest note on the page, where the
    // stem begins.
    for (const auto& n : voice->notes)
        lowest = juce::jmax (lowest, n.string);

    if (value >= 4)
    {
        const int top = kStringGap * (lowest - 1) + kFirstStringY;
        if (top < 124)
            fill (g, x, top, 1, 124 - top);
        // Beats joined to a neighbour get their beams from drawBeamsAndTuplets on these same rows;
        // only lone beats shorter than a quarter get flags. A level is 2 px thick and lies 3 px
        // above the one before.
        if (! beat.beamIn && ! beat.beamOut && value > 4)
            for (int k = 0; k < levels; ++k)
            {
                fill (g, x, 123 - 3 * k, 6, 1);
                fill (g, x, 124 - 3 * k, 6, 1);
            }
    }
    else if (value == 2)
    {
        // A half note gets a short stem that starts at 116 and not at the note; a whole note gets
        // none.
        fill (g, x, 116, 1, kStringGap * (int) shownTrack->strings.size() + 60 - 116);
    }
    if (dotted)
        fill (g, x + 4, dotRow, 2, 2);

    // Drawn after the stem so that the fret boxes cover it behind the numbers.
    for (const auto& n : voice->notes)
        drawNote (g, n, x);

    g.setColour (juce::Colour (kBlack));
    if (beat.hasTremoloPicking)
    {
        const char* glyph = beat.tremoloPickingDuration.value == 8    ? "p"
                            : beat.tremoloPickingDuration.value == 16 ? "q"
                            : beat.tremoloPickingDuration.value == 32 ? "r"
                                                                      : nullptr;
        if (glyph != nullptr)
        {
            g.setFont (tabFont (30.0f));
            text (g, glyph, x - 15, 10 * lowest + 23, 30, 30, juce::Justification::centredTop);
        }
    }

    g.setFont (arial (12.0f));
    // These marks share one place, so only the first that applies is shown.
    if (beat.hasStaccato)
        fill (g, x - 1, 36, 2, 2);
    else if (beat.hasAccent)
        text (g, ">", x - 12, 30, 24, 12);
    else if (beat.fadeIn)
        text (g, "<", x - 12, 30, 24, 12);

    if (beat.tremoloBar)
    {
        const int type = beat.tremoloBarType;
        if (type >= 6 && type <= 11)
        {
            g.setFont (tabFont (10.0f));
            // Types 6 to 11 map to the glyphs 't' to 'y'; type 8 gives 'v'.
            const char glyph[2] = { (char) ('t' + type - 6), 0 };
            text (g, glyph, type == 9 ? x - 28 : x - 27, 27, 48, 12);
        }
        // Splits the amount into whole tones and a fraction: 150 shows "1" and, moved 3 px right
        // to make room, the glyph for 50. With 100 there is no fraction and the "1" moves 5 px
        // right. A negative amount matches neither test and shows no number.
        const int v = beat.tremoloBarValue, r = v % 100, whole = v / 100;
        if (const char* f = fractionGlyph (r))
        {
            g.setFont (tabFont (12.0f));
            text (g, f, x - 20 + (whole >= 1 ? 3 : 0), 19, 40, 10);
        }
        if (whole >= 1)
        {
            g.setFont (arial (9.0f));
            text (g, juce::String (whole), x - 25 + (r < 1 ? 5 : 0), 19, 40, 10);
        }
    }

    g.setFont (plainFont());
    if (beat.chord.name.isNotEmpty())
        text (g, shownText (beat.chord.name), x - 24, 7, 48, 12);
    if (beat.text.isNotEmpty())
    {
        const auto t = shownText (beat.text);
        if (isPlainText (t))
            text (g, t, x, 0, 200, 12, juce::Justification::left);
    }

    // One label per beat, with the slide taking precedence. Slide types 0 and 1 print nothing
    // here, because they connect two beats and are handled at the end of this method.
    if (beat.hasSlide)
    {
        if (beat.slideType == 2 || beat.slideType == 3)
            text (g, "SO", x - 24, 22, 48, 12);
        else if (beat.slideType == 4 || beat.slideType == 5)
            text (g, "SI", x - 24, 22, 48, 12);
    }
    else if (beat.slapping)
        text (g, beat.hasDeadNote ? "FX" : "S", x - 24, 22, 48, 12);
    else if (beat.popping)
        text (g, beat.hasDeadNote ? "FXS" : "Pop", x - 24, 22, 48, 12);
    else if (beat.tapping)
        text (g, "T", x - 24, 22, 48, 12);
    else if (beat.hasTrill)
    {
        g.setFont (tabFont (20.0f));
        text (g, "o", x - 24, 19, 48, 12);
        g.setFont (plainFont());
    }

    const auto* before = previous != nullptr ? voiceZero (*previous) : nullptr;
    if (before == nullptr)
        return;
    const int px = previous->layoutX;
    bool hammerOn = false, pullOff = false, slideLine = false;
    // Compares the notes of the previous beat with this beat's on the same string. The effect is
    // stored on the earlier note, and equal frets connect nothing.
    for (const auto& p : before->notes)
        for (const auto& c : voice->notes)
        {
            if (p.string != c.string || p.fret == c.fret)
                continue;
            const int b = kStringGap * (p.string - 1);
            if (p.effect.hammer)
            {
                // On the first three strings the arc goes above the numbers; from string 4 on it
                // hangs below.
                const bool below = p.string >= 4;
                const float top = (float) (b + (below ? 44 : 34));
                halfEllipse (g, (float) (px + x) / 2.0f, top + 4.0f, (float) (x - px) / 2.0f, 4.0f, ! below);
                (c.fret > p.fret ? hammerOn : pullOff) = true;
            }
            if (p.effect.slide && (p.effect.slideType == 0 || p.effect.slideType == 1))
            {
                // The line falls towards a lower fret and rises towards a higher one. If the lower
                // of the two is fret 0, an open string, no line is drawn.
                if (p.fret > c.fret && c.fret > 0)
                {
                    line (g, px + 4, b + 40, x - 4, b + 46);
                    slideLine = true;
                }
                else if (p.fret < c.fret && p.fret > 0)
                {
                    line (g, px + 4, b + 46, x - 4, b + 40);
                    slideLine = true;
                }
            }
        }
    // Several strings may contribute, but one label is printed midway between the beats, with H
    // before P before LS.
    const char* mark = hammerOn ? "H" : pullOff ? "P" : slideLine ? "LS" : nullptr;
    if (mark != nullptr)
    {
        g.setFont (plainFont());
        text (g, mark, (x + px) / 2 - 24, 22, 48, 12);
    }
}

void KQTab::drawNote (juce::Graphics& g, const TabNote& n, int x) const
{
    const int s = n.string, b = kStringGap * (s - 1);
    const auto& fx = n.effect;
    // A tied note shows no fret number, trill or grace note; its arc is drawn at the end of this
    // method.
    if (! n.tied)
    {
        g.setFont (arial (12.0f));
        // The box blanks the string line behind the number and has to fit the text: 8 px for one
        // character, 13 for two digits, 6 more for the brackets of a ghost note. A ghost note on
        // fret 12 gets 19 px. A dead note prints "x", so its fret does not matter.
        int w = n.fret < 10 || fx.deadNote ? 8 : 13;
        if (fx.ghostNote)
            w += 6;
        g.setColour (juce::Colour (kFretBox));
        fill (g, x - w / 2, 16 * s + 22, w, 10);
        g.setColour (velocityColour (n.velocity));
        juce::String shown = fx.deadNote ? juce::String ("x") : juce::String (n.fret);
        if (fx.ghostNote)
            shown = "(" + shown + ")";
        text (g, shown, x - 12, 16 * s + 21, 24, 12);

        if (fx.trill)
        {
            const int t = fx.trillFret;
            g.setColour (juce::Colour (kSoftBox));
            // The box follows the bracketed number: 14 px from x + 8 for one digit, 19 px from x +
            // 6 for two.
            fill (g, x + 6 + (t < 10 ? 2 : 0), 16 * s + 22, t < 10 ? 14 : 19, 10);
            g.setColour (velocityColour (n.velocity));
            text (g, "(" + juce::String (t) + ")", x + 3, 16 * s + 21, 24, 12);
        }
        if (fx.grace)
        {
            const int gw = fx.graceFret < 10 || fx.graceDead ? 6 : 9;
            g.setColour (juce::Colour (kSoftBox));
            fill (g, x - gw / 2 - 9, 16 * s + 21, gw, 10);
            g.setColour (velocityColour (n.velocity));
            g.setFont (arial (9.0f));
            text (g, fx.graceDead ? juce::String ("x") : juce::String (fx.graceFret), x - 21, 16 * s + 21, 24, 12);
        }
    }

    g.setColour (juce::Colour (kBlack));
    if (fx.bend)
    {
        g.setFont (tabFont (12.0f));
        // Bend types 1 to 5 map to 'e' to 'i', so 3 gives 'g'; any other type falls back to 'e'.
        const char glyph[2] = { (char) (fx.bendType >= 1 && fx.bendType <= 5 ? 'e' + fx.bendType - 1 : 'e'), 0 };
        text (g, glyph, x + 5, 16 * s + 15, 12, 12);
        // 100 prints "Full" and 50 only its fraction glyph. 150 prints "1" at x - 12 with the
        // glyph 3 px further right than usual, and 200 prints "2" at x - 7.
        const int v = fx.bendValue, r = v % 100, whole = v / 100;
        if (const char* f = fractionGlyph (r))
            text (g, f, x - 8 + (whole >= 1 ? 3 : 0), 16 * s + 6, 40, 10);
        g.setFont (arial (9.0f));
        if (v == 100)
            text (g, "Full", x - 8, 16 * s + 6, 40, 10);
        else if (whole >= 1)
            text (g, juce::String (whole), r > 0 ? x - 12 : x - 7, 16 * s + 6, 40, 10);
    }

    if (fx.slide)
        switch (fx.slideType)
        {
            case 2: line (g, x + 4, b + 40, x + 12, b + 47); break;
            case 3: line (g, x + 4, b + 47, x + 12, b + 40); break;
            case 4: line (g, x - 12, b + 47, x - 4, b + 40); break;
            case 5: line (g, x - 12, b + 40, x - 4, b + 47); break;
            default: break;
        }

    if (fx.letRing)
    {
        g.setColour (juce::Colour (kGrey));
        fill (g, x + 4, 10 * s + 35, 2, 2);
        fill (g, x + 7, 10 * s + 35, 2, 2);
        g.setColour (juce::Colour (kBlack));
    }

    if (n.tied && n.tiedMeasure != -1)
    {
        const auto& measures = shownTrack->measures;
        // The origin is stored as indexes, which are checked against the shown track before use.
        // It may lie in an earlier measure, and the arc spans from that beat to this one.
        if (n.tiedMeasure >= 0 && n.tiedMeasure < (int) measures.size() && n.tiedBeat >= 0
            && n.tiedBeat < (int) measures[(size_t) n.tiedMeasure].beats.size())
        {
            const int o = measures[(size_t) n.tiedMeasure].beats[(size_t) n.tiedBeat].layoutX;
            halfEllipse (g, (float) (o + x) / 2.0f, (float) (b + 48), (float) (x - o) / 2.0f, 4.0f, false);
        }
    }
}

void KQTab::drawEffectLines (juce::Graphics& g, const TabMeasure& m) const
{
    const auto& beats = m.beats;
    // Finds stretches of beats that share an effect. A run starts on a beat that has it and goes
    // on through beats that have it or hold a tied note. With effect, tied, effect, plain, effect
    // the runs are 0..2 and 4 alone, and draw gets the x of both ends and whether there is more
    // than one beat.
    const auto runs = [&beats] (auto has, auto draw)
    {
        for (size_t i = 0; i < beats.size();)
        {
            if (! has (beats[i]))
            {
                ++i;
                continue;
            }
            size_t last = i;
            while (last + 1 < beats.size() && (has (beats[last + 1]) || beats[last + 1].hasTiedNote))
                ++last;
            draw (beats[i].layoutX, beats[last].layoutX, last > i);
            i = last + 1;
        }
    };

    g.setFont (plainFont());
    const auto labelled = [&g] (const char* label)
    {
        return [&g, label] (int first, int last, bool several)
        {
            text (g, label, first - 24, 22, 48, 12);
            if (! several)
                return;
            juce::Path dashed;
            const float dashes[] = { 5.0f, 3.0f };
            juce::Path run;
            // The dashes start 13 px right of the beat to clear the label, and end at a small
            // upright line on the last beat.
            run.startNewSubPath ((float) first + 13.0f, 28.0f);
            run.lineTo ((float) last, 28.0f);
            juce::PathStrokeType (0.25f).createDashedStroke (dashed, run, dashes, 2);
            g.fillPath (dashed);
            fill (g, last, 25, 1, 7);
        };
    };
    runs ([] (const TabBeat& b) { return b.hasPalmMute; }, labelled ("PM"));
    runs ([] (const TabBeat& b) { return b.hasHarmonic && b.harmonicType == 0; }, labelled ("NH"));
    runs ([] (const TabBeat& b) { return b.hasHarmonic && b.harmonicType != 0; }, labelled ("AH"));

    // The font belongs to the graphics context, so the labels above must be drawn before this
    // switch and the waves after it.
    g.setFont (tabFont (20.0f));
    const auto wave = [&g] (const char* glyph)
    {
        return [&g, glyph] (int first, int last, bool several)
        {
            for (int dx : { -24, -19, -14 })
                text (g, glyph, first + dx, 9, 48, 12);
            if (! several)
                return;
            // Three glyphs 5 px apart cover a single beat; a longer run continues at the same
            // spacing. For 60 px that is 60 / 5 - 1 = 11 more, the first at first - 9.
            const int more = (last - first) / 5 - 1;
            for (int k = 0; k < more; ++k)
                text (g, glyph, first - 9 + 5 * k, 9, 48, 12);
        };
    };
    runs ([] (const TabBeat& b) { return b.hasVibrato; }, wave ("m"));
    runs ([] (const TabBeat& b) { return b.vibrato; }, wave ("n"));
}

void KQTab::drawBeamsAndTuplets (juce::Graphics& g, const TabMeasure& m) const
{
    const auto& beats = m.beats;
    const int count = (int) beats.size();
    // Draws short beams for the given levels, counted from 1 at the bottom, on the rows that
    // drawBeat uses for flags. A first level above the last draws nothing.
    const auto stubs = [&g] (int from, int firstLevel, int lastLevel)
    {
        for (int level = firstLevel; level <= lastLevel; ++level)
        {
            const int y = 124 - 3 * (level - 1);
            fill (g, from, y - 1, 6, 1);
            fill (g, from, y, 6, 1);
        }
    };

    for (int i = 0; i < (int) m.beamLinks.size(); ++i)
    {
        const int a = m.beamLinks[(size_t) i].fromBeat, z = m.beamLinks[(size_t) i].toBeat;
        // Links with ends outside the measure, or in reversed order, are skipped before they are
        // used as indexes.
        if (a < 0 || z < a || z >= count)
            continue;
        const int va = durationValue (beats[(size_t) a]), vz = durationValue (beats[(size_t) z]);
        const int xa = beats[(size_t) a].layoutX, xz = beats[(size_t) z].layoutX;
        // Despite its name this is the smaller value, that of the longer note. Two neighbouring
        // beats share as many full beams as the longer one has: an eighth and a sixteenth get one,
        // and the sixteenth's second level becomes a stub. A link across three or more beats gets
        // one beam.
        const int shortest = z - a < 2 ? juce::jmin (va, vz) : 8;
        const int n = z - a < 2 ? beamCount (shortest) : 1;
        for (int k = 0; k < n; ++k)
        {
            fill (g, xa, 123 - 3 * k, xz + 1 - xa, 1);
            fill (g, xa, 124 - 3 * k, xz + 1 - xa, 1);
        }
        // A beat can be an end of two links; beamLink names the one that draws its stub, so the
        // stub appears once. On the left beat it points right, on the right beat left, so both
        // stay inside the link.
        if (shortest < va && beats[(size_t) a].beamLink == i)
            stubs (xa, n + 1, beamCount (va));
        if (shortest < vz && beats[(size_t) z].beamLink == i)
            stubs (xz - 5, n + 1, beamCount (vz));
    }

    for (const auto& run : m.tupletRuns)
    {
        const int a = run.firstBeat, z = run.lastBeat;
        if (a < 0 || z < a || z >= count)
            continue;
        const auto* voice = voiceZero (beats[(size_t) a]);
        // The number comes from the first beat of the run, or is 1 when that beat has no voice.
        const int t = voice != nullptr ? voice->duration.tupletEnters : 1;
        const int xa = beats[(size_t) a].layoutX, xz = beats[(size_t) z].layoutX;
        fill (g, xa, 127, 1, 5);
        fill (g, xz, 127, 1, 5);
        fill (g, xa, 132, xz + 1 - xa, 1);
        const int c = (xa + xz) / 2, bw = t < 10 ? 8 : 16;
        // The box is laid over the middle of the bracket so that the number stays readable. Black
        // has to be restored afterwards, as the next run's bracket is drawn in the current colour.
        g.setColour (juce::Colour (kSoftBox));
        fill (g, c - bw / 2, 126, bw, 12);
        g.setColour (juce::Colour (kBlack));
        g.setFont (arial (12.0f));
        text (g, juce::String (t), c - 12, 126, 24, 12);
    }
}
