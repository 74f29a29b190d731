/*
 * Draws a four-string fretboard, turns mouse presses into note events and marks the notes that are
 * sounding. Pixel tables map a point to a fret column and then to a string zone; presses leave
 * through the controller, while the overlay paints from the performance sources and not from the
 * press itself. The tables are in the parent's coordinates, so the board subtracts its own
 * position before comparing or drawing. String index 0 is the bottom line on screen but the tables
 * count from the top, which is why indices are reversed on lookup.
 */
#include "ui/editor/ZUNFretBoard.h"

#include "core/base/KQPluginController.h"
#include "core/base/Language.h"
#include "core/base/MusicHelpers.h"
#include "tables/FontTables.h"
#include "tables/FretboardShapes.h"
#include "ui/editor/EditorPictures.h"
#include "ui/kit/KQFonts.h"

#include <ZevInstrumentPictures.h>
#include <ZevPictures.h>

#include <algorithm>

namespace KQFretGeometry
{
// One entry per column, 0 to 22. A column includes its left edge and excludes its right one, so
// column 1 takes x = 245 to 299 and x = 300 belongs to none.
const int kFretColumnLeftEdges[kColumns] = { 209, 245, 301, 350, 396, 440, 481, 520, 557, 592, 625, 656,
                                             685, 713, 739, 764, 788, 810, 831, 850, 869, 886, 903 };
// Besides closing the columns, these edges are the anchors from which the overlay places its
// marks, dots and capo.
const int kFretColumnRightEdges[kColumns] = { 235, 300, 349, 395, 439, 480, 519, 556, 591, 624, 655, 684,
                                              712, 738, 763, 787, 809, 830, 849, 868, 885, 902, 918 };
// Five boundaries enclose four strings: zone j lies between rows j and j + 1, counted from the
// top. Each column has its own values because the strings spread apart, from 203 to 239 at column
// 0 and from 183 to 261 at column 22.
const int kStringZoneBoundaries[5][kColumns] = {
    { 203, 202, 200, 199, 198, 197, 196, 195, 194, 191, 190, 189, 189, 188, 188, 186, 186, 185, 185, 184, 184, 184, 183 },
    { 211, 211, 210, 210, 209, 208, 207, 207, 206, 206, 206, 205, 205, 205, 205, 204, 204, 204, 203, 203, 203, 203, 203 },
    { 219, 220, 219, 220, 220, 221, 221, 221, 221, 222, 222, 222, 222, 223, 223, 223, 223, 223, 223, 223, 224, 224, 224 },
    { 228, 230, 231, 232, 233, 234, 235, 235, 236, 237, 238, 239, 239, 240, 240, 241, 242, 242, 243, 243, 244, 244, 245 },
    { 239, 240, 241, 243, 245, 247, 248, 249, 250, 251, 252, 253, 253, 255, 256, 256, 257, 257, 259, 259, 260, 260, 261 },
};
// Indexed by column first and string second, the other way round from the zone table. The string
// counts from the top, so callers read entry 3 - string.
const int kStringCentreLines[kColumns][kStrings] = {
    { 207, 216, 225, 234 }, { 205, 215, 225, 235 }, { 204, 215, 226, 236 }, { 203, 214, 226, 237 },
    { 202, 214, 226, 238 }, { 201, 214, 227, 239 }, { 200, 213, 227, 240 }, { 199, 213, 227, 241 },
    { 198, 213, 228, 242 }, { 197, 212, 228, 243 }, { 196, 212, 228, 244 }, { 195, 212, 228, 245 },
    { 195, 212, 228, 245 }, { 194, 211, 229, 246 }, { 194, 211, 229, 247 }, { 193, 211, 229, 247 },
    { 193, 211, 229, 248 }, { 192, 210, 229, 248 }, { 191, 210, 229, 249 }, { 191, 210, 229, 249 },
    { 190, 210, 230, 250 }, { 190, 210, 230, 250 }, { 190, 210, 230, 251 },
};
} // namespace KQFretGeometry

//==============================================================================
NoteLabel::NoteLabel()
{
    setSize (150, 30);
    setInterceptsMouseClicks (false, false);
    rebuildOutline();
}

// Turns the stroke into a fillable shape once, so that paint only fills it. The outline depends on
// the thickness and has to be rebuilt whenever that changes. The 150 by 30 rectangle repeats the
// size set in the constructor.
void NoteLabel::rebuildOutline()
{
    juce::Path shape;
    shape.addRoundedRectangle (0.0f, 0.0f, 150.0f, 30.0f, 9.0f);
    outline.clear();
    juce::PathStrokeType (outlineThickness).createStrokedPath (outline, shape);
}

void NoteLabel::setText (const juce::String& newText)
{
    // A text that is not empty takes precedence over the note in getDisplayText until setNote
    // receives a different note and clears it.
    text = newText;
    repaint();
}

void NoteLabel::setNote (int string, int fret, int note)
{
    // A negative value leaves the label showing what it had.
    if (string < 0 || fret < 0 || note < 0)
        return;
    // The overlay calls this on every paint while a note sounds, so an unchanged note must not
    // cause another repaint. It also leaves a text from setText in place.
    if (string == stringIndex && fret == fretIndex && note == noteNumber)
        return;
    stringIndex = string;
    fretIndex = fret;
    noteNumber = note;
    text.clear();
    repaint();
}

void NoteLabel::setOutlineThickness (float thickness)
{
    if (thickness == outlineThickness)
        return;
    outlineThickness = thickness;
    rebuildOutline();
    repaint();
}

juce::String NoteLabel::getDisplayText() const
{
    if (text.isNotEmpty())
        return text;
    // Outside strings 0 to 3 or notes 40 to 77 the label shows dashes, as it does before a valid
    // note has been set.
    if (stringIndex < 0 || stringIndex > 3 || noteNumber < 40 || noteNumber > 77)
        return "--";
    // Index 3 becomes string 1 and index 0 becomes string 4; index 0 at fret 5 reads "String 4,
    // Fret 5, " and then the note name.
    const int number = 4 - stringIndex;
    // The escaped UTF-8 bytes go through CharPointer_UTF8 because juce::String expects plain char
    // literals to be ASCII.
    if (getLanguageIndex() == 1)
        return juce::String (number) + juce::String (juce::CharPointer_UTF8 ("\xe5\xbc\xa6, ")) + juce::String (fretIndex)
               + juce::String (juce::CharPointer_UTF8 ("\xe5\x93\x81")) + ", " + getMidiNoteName (noteNumber);
    return "String " + juce::String (number) + ", Fret " + juce::String (fretIndex) + ", " + getMidiNoteName (noteNumber);
}

void NoteLabel::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff5a5a5a));
    g.fillPath (outline);
    auto font = getLanguageIndex() == 1 ? getFont (kFontFzHeiRegular14) : getFont (kFontDinRegular16);
    // Both faces are brought to a height of 14, whatever size they were fetched at.
    g.setFont (font.withHeight (14.0f));
    g.setColour (juce::Colour (0xffdcdcdc));
    g.drawText (getDisplayText(), getLocalBounds(), juce::Justification::centred, true);
}

//==============================================================================
KQString::KQString (const void* imageData, int imageSize) : KQImageControl (nullptr, 0)
{
    // The strip at screen size: a vibrating string blits its frame rather than resampling it.
    image = halfSizePicture (imageData, imageSize);
    // Clicks pass through the string picture to the board, which works out the string itself.
    setInterceptsMouseClicks (false, false);
}

void KQString::setActive (bool shouldVibrate)
{
    // Switching off only clears the flag. The timer runs on so that the next step can return to
    // frame 0 and stop it.
    active = shouldVibrate;
    if (active && ! isTimerRunning())
        startTimer (31);
}

KQString::~KQString() { stopTimer(); }

void KQString::step()
{
    // While active the frames run 0, 1, 2, 0 and so on; once inactive the next frame is 0 from
    // wherever it was.
    const int next = active ? (frame + 1) % 3 : 0;
    // The flag is tested as well because an active string also passes through frame 0.
    if (next == 0 && ! active)
        stopTimer();
    if (next == frame)
        return;
    frame = next;
    repaint();
}

void KQString::paint (juce::Graphics& g)
{
    if (! image.isValid())
        return;
    // The three frames are stacked vertically, so frame 2 starts two thirds of the way down the
    // image.
    const int h = image.getHeight() / 3;
    g.drawImage (image, 0, 0, getWidth(), getHeight(), 0, frame * h, image.getWidth(), h);
}

//==============================================================================
KQFretBoardV4::KQFretBoardV4 (int columns, const int* leftEdges, const int* rightEdges, std::vector<const int*> rows,
                              KQPluginController* controllerToUse, const KQPerformanceSources& sourcesToUse,
                              int capo, const void* capoImageData, int capoImageSize)
    : columnLeft (leftEdges),
      columnRight (rightEdges),
      capoImage (loadCachedImage (capoImageData, capoImageSize)),
      columnCount (columns),
      stringRows (std::move (rows)),
      controller (controllerToUse),
      sources (sourcesToUse),
      capoFret (capo)
{
}

KQFretBoardV4::~KQFretBoardV4() = default;

int KQFretBoardV4::fretAt (int x) const noexcept
{
    // x is local to the board while the edges are in the parent's coordinates, so the board's
    // position is taken off each edge.
    const int X = getX();
    for (int c = 0; c < columnCount; ++c)
        if (columnLeft[c] - X <= x && x < columnRight[c] - X)
            return c;
    // Reached for points beyond the columns and in the gaps between them.
    return -1;
}

int KQFretBoardV4::stringAt (int column, int y) const noexcept
{
    // Zone j reads row j + 1 too, so there must be one more row than strings. The column test also
    // catches the -1 that fretAt returns.
    if (column < 0 || column >= columnCount || (int) stringRows.size() < stringCount + 1)
        return -1;
    const int Y = getY();
    // Zones are searched from the top and the result is reversed. With the board at y = 0, a point
    // at column 0 and y = 205 is in zone 0 and gives the highest string index.
    for (int j = 0; j < stringCount; ++j)
        if (stringRows[(size_t) j][column] - Y <= y && y < stringRows[(size_t) j + 1][column] - Y)
            return stringCount - 1 - j;
    return -1;
}

KQFretBoardV4::Cell KQFretBoardV4::stringAndFretAt (int x, int y) const noexcept
{
    // The column comes first because the string boundaries differ from column to column.
    const int fret = fretAt (x);
    if (fret < 0)
        return {};
    return { stringAt (fret, y), fret };
}

bool KQFretBoardV4::hitTest (int x, int y)
{
    const int X = getX(), Y = getY();
    const int last = columnCount - 1;
    // A plain rectangle, with its height taken from the last column, where the strings lie widest
    // apart. Near column 0 it therefore accepts points above and below the strings; stringAt
    // returns -1 for those and no note is posted.
    return columnLeft[0] - X <= x && x <= columnRight[last] - X && stringRows.front()[last] - Y <= y
           && y <= stringRows.back()[last] - Y;
}

void KQFretBoardV4::setCapoFret (int fret)
{
    capoFret = fret;
    repaint();
}

void KQFretBoardV4::postNote (int type, int string, int offset)
{
    // Without a controller the board still draws and tracks the mouse but sends nothing.
    if (controller == nullptr)
        return;
    KQInstrumentEvent e;
    e.type = type;
    // Velocity is fixed, so where or how the mouse presses makes no difference to it.
    e.velocity = 80;
    e.string = string;
    e.fret = offset;
    e.recomputeFlags = type == KQEventType::noteOn ? 1 : 0;
    controller->postControlMessage (e);
}

void KQFretBoardV4::pressAt (juce::Point<int> p)
{
    const auto cell = stringAndFretAt (p.x, p.y);
    pressedString = cell.string;
    pressedFret = cell.fret;
    if (cell.string < 0 || cell.fret < 0 || cell.fret < capoFret)
        return;
    // Frets are sent relative to the capo: with the capo at 2, a press in column 5 posts fret 3.
    postNote (KQEventType::noteOn, cell.string, cell.fret - capoFret);
    // Listeners receive string and capo-relative fret as text, for example "2:3".
    sendActionMessage (juce::String (cell.string) + ":" + juce::String (cell.fret - capoFret));
}

void KQFretBoardV4::dragTo (juce::Point<int> p)
{
    const auto cell = stringAndFretAt (p.x, p.y);
    // Staying in the same cell must not strike the note again on every mouse move. Leaving the
    // strings or going behind the capo keeps the current note held.
    if (cell.string < 0 || cell.fret < 0 || cell == getPressedCell() || cell.fret < capoFret)
        return;
    // The old note has to end before the pressed cell is overwritten, because release reads its
    // string and fret from there and then clears them.
    release();
    postNote (KQEventType::noteOn, cell.string, cell.fret - capoFret);
    pressedString = cell.string;
    pressedFret = cell.fret;
}

void KQFretBoardV4::release()
{
    if (pressedFret != -1 && pressedString != -1)
        postNote (KQEventType::noteOff, pressedString, pressedFret - capoFret);
    // Clearing the cell makes a second call post nothing, as when mouseExit follows mouseUp.
    pressedFret = pressedString = -1;
}

void KQFretBoardV4::mouseDown (const juce::MouseEvent& e) { pressAt (e.getPosition()); }
void KQFretBoardV4::mouseDrag (const juce::MouseEvent& e) { dragTo (e.getPosition()); }
void KQFretBoardV4::mouseUp (const juce::MouseEvent&) { release(); }
void KQFretBoardV4::mouseExit (const juce::MouseEvent&) { release(); }

void KQFretBoardV4::drawPositionHalo (juce::Graphics& g, int x, int y) const
{
    if (g.getClipBounds().isEmpty())
        return;
    // The cast selects the overload that takes alpha from 0 to 255; 0x4c is 76, about 30 percent.
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x4c));
    g.fillPath (kArticulationMarkShapes[kArticulationMarkLarge], juce::AffineTransform::translation ((float) x, (float) y));
}

void KQFretBoardV4::drawPositionDot (juce::Graphics& g, int x, int y) const
{
    if (g.getClipBounds().isEmpty())
        return;
    // 0x99 is 153, which makes the dot 60 percent opaque, twice the halo.
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x99));
    g.fillPath (kArticulationMarkShapes[kArticulationMarkSmall], juce::AffineTransform::translation ((float) x, (float) y));
}

//==============================================================================
namespace
{
std::vector<const int*> zoneRows()
{
    // The vector holds pointers into the static table, not copies of its rows; the table lasts as
    // long as the program, so the pointers stay valid.
    std::vector<const int*> rows;
    for (const auto& row : KQFretGeometry::kStringZoneBoundaries)
        rows.push_back (row);
    return rows;
}
} // namespace

ZUNFretBoard::ZUNFretBoard (const juce::Image& background, KQPluginController* controllerToUse,
                            const KQPerformanceSources& sourcesToUse, int capo)
    : KQFretBoardV4 (KQFretGeometry::kColumns, KQFretGeometry::kFretColumnLeftEdges,
                     KQFretGeometry::kFretColumnRightEdges, zoneRows(), controllerToUse, sourcesToUse, capo,
                     ZevInstrumentPictures::ZEVCapo_png, ZevInstrumentPictures::ZEVCapo_pngSize),
      backgroundImage (background),
      naturalHarmonicStrip (loadCachedImage (ZevInstrumentPictures::ZEVNH_png, ZevInstrumentPictures::ZEVNH_pngSize))
{
    namespace P = ZevPictures;
    // The order has to be that of the Mark enumerators: entry i fills marks[i], and markFor looks
    // pictures up by enumerator.
    const std::pair<const char*, int> markData[numMarks] = {
        { P::ArticulationSus_png, P::ArticulationSus_pngSize },     { P::ArticulationNH_png, P::ArticulationNH_pngSize },
        { P::ArticulationPM_png, P::ArticulationPM_pngSize },       { P::ArticulationSliIB_png, P::ArticulationSliIB_pngSize },
        { P::ArticulationSliOD_png, P::ArticulationSliOD_pngSize }, { P::ArticulationSliU_png, P::ArticulationSliU_pngSize },
        { P::ArticulationSliD_png, P::ArticulationSliD_pngSize },   { P::ArticulationHO_png, P::ArticulationHO_pngSize },
        { P::ArticulationPO_png, P::ArticulationPO_pngSize },       { P::ArticulationSlap_png, P::ArticulationSlap_pngSize },
        { P::ArticulationPop_png, P::ArticulationPop_pngSize },
    };
    for (int i = 0; i < numMarks; ++i)
        marks[(size_t) i] = loadCachedImage (markData[i].first, markData[i].second);

    namespace I = ZevInstrumentPictures;
    // String index 0 is the lowest, which the pictures number 4.
    const std::pair<const char*, int> stringData[4] = { { I::ZEVStr4_png, I::ZEVStr4_pngSize },
                                                        { I::ZEVStr3_png, I::ZEVStr3_pngSize },
                                                        { I::ZEVStr2_png, I::ZEVStr2_pngSize },
                                                        { I::ZEVStr1_png, I::ZEVStr1_pngSize } };
    for (const auto& [data, size] : stringData)
        addAndMakeVisible (strings.add (data, size));

    // Added after the strings so that JUCE paints it above them. It covers the whole board, so it
    // must let clicks through.
    overlay.emplace (*this);
    overlay->setInterceptsMouseClicks (false, false);
    addAndMakeVisible (overlay.get());
}

ZUNFretBoard::~ZUNFretBoard() = default;

void ZUNFretBoard::paint (juce::Graphics& g)
{
    // When the board is not opaque, what lies behind it shows through instead of this picture.
    if (isOpaque())
        drawImageHalfSize (g, 0, 0, backgroundImage);
    // The strip sits at a fixed point of the parent, (371, 239), and appears only in this
    // articulation state.
    if (sources.readArticulationState() == 63)
        drawImageHalfSize (g, 371 - getX(), 239 - getY(), naturalHarmonicStrip);
}

void ZUNFretBoard::resized()
{
    overlay->setBounds (getLocalBounds());
    // JUCE stores the new position before it calls resized, so these values are already current.
    const int X = getX(), Y = getY();
    // Listed by string index, so index 0 gets the lowest place, y = 227.
    const int bodyY[4] = { 227, 218, 201, 175 };
    const int heights[4] = { 43, 26, 25, 43 };
    for (int i = 0; i < 4; ++i)
        if (auto* s = strings[i])
            s->setBounds (246 - X, bodyY[i] - Y, 971, heights[i]);
}

const juce::Image* ZUNFretBoard::markFor (int group, int slide) const noexcept
{
    // Only groups that pass true for slides give way to a slide picture. Group 10 yields the
    // markPM picture with slide 0 and markSliU with slide 2, while group 28 yields markNH whatever
    // the slide.
    auto pick = [&] (Mark plain, bool slides) -> const juce::Image* {
        if (slides && slide > 0)
            return &marks[markSliU];
        if (slides && slide < 0)
            return &marks[markSliD];
        return &marks[plain];
    };
    if ((group >= 0 && group <= 3) || (group >= 56 && group <= 59))
        return pick (markSus, true);
    if (group >= 9 && group <= 12)
        return pick (markPM, true);
    if (group >= 23 && group <= 26)
        return pick (markHO, true);
    if (group >= 31 && group <= 34)
        return pick (markPO, true);
    if (group >= 27 && group <= 30)
        return pick (markNH, false);
    if (group >= 44 && group <= 47)
        return pick (markSliIB, false);
    if (group >= 52 && group <= 55)
        return pick (markSliOD, false);
    // Other groups, such as 4 to 8, have no picture and the caller draws nothing.
    return nullptr;
}

//==============================================================================
ZUNFretBoard::ArticulationComponent::ArticulationComponent (ZUNFretBoard& o) : owner (o) {}

void ZUNFretBoard::ArticulationComponent::drawArticulationMark (juce::Graphics& g, const KQInstrumentEvent& entry) const
{
    const int fret = entry.voiceFret, string = entry.voiceString;
    // These limits keep both table lookups below within 23 columns and 4 strings.
    if (fret < 0 || fret > 22 || string < 0 || string > 3)
        return;
    const auto* picture = owner.markFor (entry.articulation, entry.slideFrets);
    if (picture == nullptr)
        return;
    // With the board at the origin, string 0 at fret 5 gives x = 480 - 11 = 469 and y = 239 - 5 =
    // 234.
    const int x = owner.columnRight[fret] - owner.getX() - 11;
    const int y = KQFretGeometry::kStringCentreLines[fret][3 - string] - owner.getY() - 5;
    drawImageHalfSize (g, x, y, *picture);
}

void ZUNFretBoard::ArticulationComponent::paint (juce::Graphics& g)
{
    const auto& src = owner.getSources();
    const int X = owner.getX(), Y = owner.getY();
    const int* R = owner.columnRight;
    const int C = owner.getCapoFret();
    const int span = src.readCapoLogic() == 0 ? 22 : 4;
    // A window that would end past the last fret stops at it.
    const int P = juce::jlimit (0, 22, src.readHandPosition());
    // With a span of 4, position 5 ends at 9 and position 20 at 22; with a span of 22 the end is
    // 22 for every position.
    const int end = std::min (22, P + span);

    const int dotY = 160 - Y;
    owner.drawPositionDot (g, R[P] - 8 - X - 2, dotY);
    owner.drawPositionDot (g, R[end] - 8 - X - 2, dotY);
    // Centres the halo between the two dots. With the board at the origin, positions 5 and 9 give
    // (480 + 624 - 32) / 2 = 536, while the dots are drawn at 470 and 614.
    const int haloX = (int) ((float) (R[P] + R[end] - 8 - 20 - 4) * 0.5f - (float) X);
    owner.drawPositionHalo (g, haloX, 154 - Y);

    g.setFont (getFont (kFontHelveticaBold14).withHeight (12.0f));
    g.setColour (juce::Colours::white);
    // The number counts from the capo: position 7 with the capo at 2 shows 5.
    g.drawText (juce::String (P - C), haloX, 159 - Y, 20, 12, juce::Justification::centred, false);

    // Capo fret 0 draws no capo, and the upper limit keeps the lookup inside the edge table.
    if (C > 0 && C < KQFretGeometry::kColumns)
        drawImageHalfSize (g, R[C] - X - 10, KQFretGeometry::kStringZoneBoundaries[0][0] - Y - 17, owner.capoImage);

    // Ends as the last drawn entry of the list, so with several notes sounding the label names
    // that one. With none, the label is left as it is.
    const KQInstrumentEvent* last = nullptr;
    if (src.soundingNotes != nullptr)
        for (const auto& entry : *src.soundingNotes)
        {
            if (! entry.stringNote || entry.voiceFret > 22)
                continue;
            last = &entry;
            drawArticulationMark (g, entry);
        }

    if (last != nullptr && owner.noteLabel != nullptr)
    {
        // The label shows the note after its pitch offset: note 45 with offset 2 is named as 47.
        const int note = last->note + last->pitchOffset;
        if (last->voiceString >= 0 && last->voiceFret >= 0 && note >= 0)
            owner.noteLabel->setNote (last->voiceString, last->voiceFret, note);
    }
}
