/*
 * Turns a riff into XML and back. Loading takes the content lock, swaps in fresh content, and
 * reads the header first, because the version found there decides whether note times are ticks or
 * quantize steps and whether controllers sit in lanes of their own or hang on the notes. The
 * element readers then fill the content through the riffer's factory calls, while old-style bends
 * and vibrato are gathered in the reader and placed in their lanes once the notes are in. Overlap
 * links and the velocity lane are rebuilt last, since they depend on final note ends. Saving
 * writes the 2.1 layout whatever the riff was loaded from.
 */
#include "riffer/RiffDocument.h"

#include "core/base/LocalAppInfo.h"
#include "platform/Folders.h"
#include "platform/XmlFiles.h"
#include "riffer/KQRiffer.h"
#include "riffer/RiffScale.h"
#include "tables/ChordTables.h"
#include "tables/PresetTables.h"
#include "tables/RiffEditTables.h"
#include "tables/RiffNoteTables.h"
#include "tables/SharedVocabulary.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

// The order is part of the format logic: kindForExtension turns the position into a kind, index 0
// into 1 and index n above 0 into n + 3, so "dorev" is 4 and "sriffe" is 8. Inserting or
// reordering entries would change how string IDs are mapped.
const juce::StringArray kSiblingRiffExtensions { "sriff6", "dorev", "sriffb", "sriffc", "sriffd", "sriffe" };
// Matched against the header's Inst attribute; a match sets the reader's kind to 2 whatever the
// file extension said.
const juce::String kSixStringSiblingCode = "SX6";

namespace
{
// Ticks beyond which no document position is believed: far past 256 measures of the widest metre, and far
// below the point where sums of two positions could overflow.
constexpr int kMaxDocumentTick = 1 << 26;

// Gives the index of the first matching entry, or -1 when there is none. Callers rely on the -1 to
// choose their own fallback or to drop the element.
template <size_t N>
int lookup (const juce::String (&names)[N], const juce::String& text, bool ignoreCase = false) noexcept
{
    for (size_t i = 0; i < N; ++i)
        if (ignoreCase ? names[i].equalsIgnoreCase (text) : names[i] == text)
            return (int) i;
    return -1;
}

int lookup (const juce::StringArray& names, const juce::String& text, bool ignoreCase = false)
{
    return names.indexOf (text, ignoreCase);
}

// The inverse of lookup for writing: an index outside the table becomes an empty string instead of
// an out-of-bounds read, so a bad index in the riff still yields a document.
template <size_t N>
juce::String nameOf (const juce::String (&names)[N], int index)
{
    return index >= 0 && index < (int) N ? names[index] : juce::String();
}

juce::String nameOf (const juce::StringArray& names, int index)
{
    return index >= 0 && index < names.size() ? names[index] : juce::String();
}

// The fallback applies only when the attribute is missing. Text that is present but has no leading
// digits reads as 0, and "12abc" reads as 12.
int readInt (const juce::XmlElement& e, const char* name, int absent)
{
    if (! e.hasAttribute (name))
        return absent;
    return std::atoi (e.getStringAttribute (name).toRawUTF8());
}

// Accepts positions written with a fraction and cuts them toward zero, so "479.9" is 479. Missing
// text gives 0.
int readRealAsInt (const juce::XmlElement& e, const char* name)
{
    const double v = e.getStringAttribute (name).getDoubleValue();
    if (! std::isfinite (v))
        return 0;
    // The limit comes before the cast because converting a double outside the int range is
    // undefined in C++.
    return (int) juce::jlimit (-2147483647.0, 2147483647.0, v);
}

float readFloat (const juce::XmlElement& e, const char* name)
{
    const double v = e.getStringAttribute (name).getDoubleValue();
    // Infinity and NaN become 0 so that they cannot spread into lane values; the limit keeps the
    // narrowing to float within its range.
    return std::isfinite (v) ? (float) juce::jlimit (-1.0e30, 1.0e30, v) : 0.0f;
}

bool readFlag (const juce::XmlElement& e, const char* name) { return e.getBoolAttribute (name, false); }

// readFlag gets these words back through JUCE's getBoolAttribute, which goes by the first letter
// and takes "True" as true.
juce::String flagText (bool b) { return b ? "True" : "False"; }

// A span of no length passes. The upper bound also lets later code add small offsets to a position
// without overflow.
bool plausibleSpan (int begin, int end) noexcept
{
    return begin >= 0 && end >= begin && end <= kMaxDocumentTick;
}

/** The children of one element, attached in order once all are made: JUCE's append walks the whole child
    list, so a lane of 100,000 points written one append at a time took quadratic time. */
class Children
{
public:
    // The returned pointer is for filling in attributes and stays owned by this object until
    // attachTo. It survives further add calls, because the vector moves only the owning pointers
    // and not the elements.
    juce::XmlElement* add (const char* tag)
    {
        items.push_back (std::make_unique<juce::XmlElement> (tag));
        return items.back().get();
    }
    void add (std::unique_ptr<juce::XmlElement> child) { items.push_back (std::move (child)); }

    /** Into `parent`, which has no children yet. */
    void attachTo (juce::XmlElement& parent)
    {
        jassert (parent.getFirstChildElement() == nullptr);
        // Prepending from the back restores the order of adding: for A, B, C the parent receives
        // C, then B, then A, each at constant cost. release hands each element over to the parent.
        for (auto it = items.rbegin(); it != items.rend(); ++it)
            parent.prependChildElement (it->release());
        items.clear();
    }

private:
    std::vector<std::unique_ptr<juce::XmlElement>> items;
};

void writeToneNote (Children& parent, const KQRiffToneNote& n)
{
    auto* e = parent.add ("Note");
    e->setAttribute ("Velocity", n.velocity);
    e->setAttribute ("Off-Velocity", n.offVelocity);
    e->setAttribute ("Begin", n.begin);
    e->setAttribute ("End", n.end);
    e->setAttribute ("Articulation", nameOf (kArticulationAbbrevs, n.articulation));
    e->setAttribute ("Fret", n.fret);
    // An absolute note number, the lane index shifted up by the lowest note. On reading it counts
    // only for articulation 2; other notes get their pitch again from string and fret.
    e->setAttribute ("NoteID", n.pitchIndex + kRiffLowestNote);
    e->setAttribute ("Legato", nameOf (kLegatoTypeNames, n.slideOutType));
    e->setAttribute ("Muted", flagText (n.muted));
}

void writeFxNote (Children& parent, const KQRiffFXNote& n)
{
    auto* e = parent.add ("Note");
    // readRiffXml tells the kinds of top-level Note apart by this mark, as it does by "Leg" for
    // legato notes, so it must be written even though it carries no other data.
    e->setAttribute ("FX", "1");
    e->setAttribute ("Velocity", n.velocity);
    e->setAttribute ("Begin", n.begin);
    e->setAttribute ("End", n.end);
    e->setAttribute ("Articulation", nameOf (kFxNoteNames, n.fxArticulation));
    e->setAttribute ("Muted", flagText (n.muted));
}

void writeLegatoNote (Children& parent, const KQRiffLegatoNote& n)
{
    auto* e = parent.add ("Note");
    e->setAttribute ("Leg", "1");
    e->setAttribute ("Velocity", n.velocity);
    e->setAttribute ("Begin", n.begin);
    e->setAttribute ("End", n.end);
    e->setAttribute ("LegType", nameOf (kLegatoExtraAbbrevs, n.legatoType));
    e->setAttribute ("Muted", flagText (n.muted));
}

std::unique_ptr<juce::XmlElement> writeControllerLane (const MidiController& lane)
{
    // The tag is provisional: writeRiffXml renames the element to "cc-" plus the lane's key before
    // attaching it.
    auto e = std::make_unique<juce::XmlElement> ("controller");
    Children points;
    for (const auto& p : lane.getPoints())
    {
        auto* pe = points.add ("p");
        pe->setAttribute ("tick", p->tick);
        pe->setAttribute ("value", (double) p->value);
        pe->setAttribute ("curveType", p->curveType != 0 ? "curve" : "stair");
        // The proportions are written only for curve type 1; readControllerLane looks for them
        // only on points marked "curve".
        if (p->curveType == 1)
        {
            pe->setAttribute ("curvePointTickProp", (double) p->tickProportion);
            pe->setAttribute ("curvePointValueProp", (double) p->valueProportion);
        }
    }
    points.attachTo (*e);
    return e;
}

//==============================================================================
void readHeader (RiffDocumentReader& reader, KQRiffer& riffer, const juce::XmlElement& e)
{
    // Besides the riff's own fields this fills the reader's layout, legacy time base, grid, string
    // count and measures, which the element readers depend on, so it has to run before them.
    auto& riff = riffer.getContent();
    riff.author = e.getStringAttribute ("Author");
    const int category = lookup (kPresetGenres, e.getStringAttribute ("Category"));
    riff.category = category >= 0 ? category : 12;
    riff.version = e.getStringAttribute ("Ver", "1.0");

    const int measures = readInt (e, "Measures", 1);
    reader.measures = juce::jlimit (kRiffMinMeasures, kRiffMaxMeasures, measures);
    // Only the first character of the version decides: "2.1" gives the current layout, while
    // "1.0", also the default for a missing version, gives the older one.
    reader.currentLayout = std::atoi (riff.version.substring (0, 1).toRawUTF8()) >= 2;

    int num = 4, den = 4, quantize = 4;
    if (reader.currentLayout)
    {
        // An unknown quantize name leaves -1 here, which is replaced by index 4 when it is handed
        // to setQuantize. Resetting the legacy base matters because readSpan tests its presence to
        // choose between ticks and steps.
        std::tie (num, den) = parseTimeSignature (e.getStringAttribute ("Time-Signature"));
        quantize = lookup (kNoteValueNames, e.getStringAttribute ("Quantize"));
        reader.legacyTimeBase.reset();
    }
    else
    {
        // An engaged legacyTimeBase is what marks the document as older for the note readers. It
        // settles metre and quantize together, since a triplet marker on the metre changes the
        // quantize name.
        auto& base = reader.legacyTimeBase.emplace (e.getStringAttribute ("Time-Signature"), e.getStringAttribute ("Quantize"));
        num = base.numerator;
        den = base.denominator;
        quantize = base.quantizeIndex;
        // The count as read is scaled, then kept in range: "0" measures of eighths are one measure, not two.
        if (base.measureFactor > 1.0f)
            reader.measures = (int) juce::jlimit ((float) kRiffMinMeasures, (float) kRiffMaxMeasures, (float) measures * base.measureFactor);
    }
    // A metre the riff cannot build ticks from (0/0, 4/0, 5/3) leaves 4/4.
    if (! isValidTimeSignature (num, den))
        num = den = 4;
    // Metre and quantize must be set before the grid is asked for here and before ticks per
    // measure are used below to bound the loop.
    riffer.setTimeSignature (num, den);
    riffer.setQuantize (quantize >= 0 ? quantize : 4);
    reader.gridTicks = riffer.getGridTicks();

    riff.measures = riff.savedMeasures = reader.measures;
    // A missing tempo means 120; whatever is read is then held between the riff's tempo limits, so
    // text without digits ends up inside them too.
    const float tempo = e.hasAttribute ("Tempo") ? (float) std::atoi (e.getStringAttribute ("Tempo").toRawUTF8()) : 120.0f;
    riff.tempo = juce::jlimit (kRiffMinTempo, kRiffMaxTempo, tempo);
    riff.type = 0;
    const int type = lookup (kRiffTypeNames, e.getStringAttribute ("Type"));
    riff.type = type >= 0 ? type : 0;
    riff.rating = readInt (e, "Rating", 0);
    reader.stringCount = readInt (e, "numStr", 0);
    riff.instrument = e.getStringAttribute ("Inst");
    // This overrides the kind taken from the extension, so readRiffXml must assign that one before
    // it calls this function.
    if (riff.instrument == kSixStringSiblingCode)
        reader.kind = 2;
    riff.loopEnabled = readFlag (e, "loopMode");
    const int lengthTicks = reader.measures * riffer.getTicksPerMeasure();
    // The start is limited to the riff first and then serves as the lower bound for the end, so 0
    // <= start <= end <= length holds even for reversed or missing values.
    riff.loopStart = juce::jlimit (0, lengthTicks, readInt (e, "loopStart", 0));
    riff.loopEnd = juce::jlimit (riff.loopStart, lengthTicks, readInt (e, "loopEnd", 0));
    const int key = lookup (kKeyNames, e.getStringAttribute ("Key", "--"));
    riff.keyIndex = key >= 0 ? key : 0;
    // Remembers the key only if the document really named one in the current layout, with -1 for
    // none, whereas keyIndex falls back to 0 and cannot show the difference.
    riff.documentKey = reader.currentLayout && key >= 0 ? key : -1;
}

// True from version 2.1 on: "2.1" splits into "2" and "1" and passes, "2.0" fails on its second
// part, and "1.5" fails because it is not the current layout. When false, bends and vibrato are
// read from the notes instead of from lanes.
bool hasCcLayout (const RiffDocumentReader& reader, const juce::String& version)
{
    juce::StringArray tokens;
    tokens.addTokens (version, ".", "");
    return tokens.size() >= 2 && reader.currentLayout && std::atoi (tokens[1].toRawUTF8()) >= 1;
}

void readLaneSlots (RiffContent& riff, const juce::XmlElement& e)
{
    for (int n = 0; n < kControllerSlotCount; ++n)
    {
        const juce::String suffix (n);
        // An unmatched name passes -1 on as the slot's lane. That mirrors writeRiffXml, which
        // leaves out both attributes for a slot whose lane is out of range.
        const int lane = lookup (kMidiCcKeys, e.getStringAttribute ("ccName-" + suffix), true);
        riff.setSlotLane (n, lane);
        riff.setSlotVisible (n, e.getBoolAttribute ("ccVisibility-" + suffix, true));
    }
    // The attribute names a controller, not a slot number, so the slots must be filled first and
    // are then searched for the one holding that lane. With no match the top slot is left as it
    // was.
    const auto top = e.getStringAttribute ("ccAtTop");
    if (top.isNotEmpty())
    {
        const int k = lookup (kMidiCcKeys, top, true);
        if (k >= 0)
            for (int n = 0; n < kControllerSlotCount; ++n)
                if (riff.getSlotLane (n) == k)
                {
                    riff.setTopSlot (n);
                    break;
                }
    }
}

/** The note's span as its document gives it: ticks in the current layout, quantize steps before. */
std::pair<int, int> readSpan (const RiffDocumentReader& reader, const juce::XmlElement& e, int durationPercent, bool legato)
{
    // Current documents already hold ticks, so the duration percentage and the legato minimum have
    // no effect on them.
    if (! reader.legacyTimeBase)
        return { readRealAsInt (e, "Begin"), readRealAsInt (e, "End") };
    // Older steps count from 1 with an inclusive end. With a 1/16 quantize, Begin 1 and End 4
    // become steps 0 to 4, thus ticks 0 to 480, and a duration of 50 percent cuts the end to 240.
    const int b0 = readInt (e, "Begin", 0) - 1;
    const int e0 = readInt (e, "End", 0);
    const auto [b, en] = reader.legacyTimeBase->convertSpan (b0, std::max (b0, e0));
    // The product is formed in 64 bits because a long span times a percentage from the document
    // can exceed an int.
    const double span = (double) ((std::int64_t) (en - b) * durationPercent) * 0.01;
    // A legato note gets at least one grid step, so a tiny or negative percentage cannot shrink it
    // to nothing.
    if (legato)
        return { b, (int) juce::jlimit (-2.0e9, 2.0e9, b + std::max (std::trunc (span), (double) reader.legacyTimeBase->gridTicks)) };
    return { b, (int) juce::jlimit (-2.0e9, 2.0e9, std::trunc (b + span)) };
}

// Samples the note's bend curve at regular steps and stores plain points, because the lane has no
// segment of this shape. Positions are fractions of the note's length, and a value is scaled by 25
// and held within -100 to 100.
void applyLegacyBend (RiffDocumentReader& reader, const KQRiffToneNote& note, const std::vector<std::pair<double, int>>& points)
{
    if (points.empty())
        return;
    auto& out = reader.legacyBendPoints;
    const double length = (double) note.end - note.begin;
    // Very long notes take coarser steps so that a hostile note cannot make millions of points.
    const double step = std::max (10.0, std::ceil (length / 4096.0 / 10.0) * 10.0);
    // Starts at a value the first sample cannot equal, so that one is stored. Afterwards it keeps
    // the stored value cut to a whole number, so a repeat is skipped only for whole values, such
    // as a bend held at 0 or 25.
    int last = -1;
    // Adding 1 to a value held at 0 or above keeps the logarithm's argument at 1 or more, so a
    // point of 0 can take part in the interpolation.
    auto logOf = [] (int v) { return std::log ((double) std::max (0, v) + 1.0); };
    // Points in position order (as documents keep them) are walked once; others are searched each step.
    const bool ordered = std::is_sorted (points.begin(), points.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });
    size_t cursor = 0;
    for (double t = 0; t < length; t += step)
    {
        const double r = t / length;
        double y = 0.0;
        if (r <= points.front().first)
            y = points.front().second * 25.0;
        else if (r >= points.back().first)
            y = points.back().second * 25.0;
        else
        {
            size_t i = 0;
            if (ordered)
            {
                // r only grows from step to step, so the cursor never has to move back and the
                // whole note costs one pass over the points. Stopping two short of the size keeps
                // points[i + 1] valid.
                while (cursor + 2 < points.size() && points[cursor + 1].first <= r)
                    ++cursor;
                i = cursor;
            }
            else
                while (i + 2 < points.size() && ! (points[i].first <= r && r < points[i + 1].first))
                    ++i;
            // Unordered points may leave no pair around r, and y then stays 0. The strict upper
            // comparison also guarantees a positive width for the division below.
            if (points[i].first <= r && r < points[i + 1].first)
            {
                // Interpolates between the logarithms of value + 1. Halfway from 0 to 4 this gives
                // the square root of 5 less 1, about 1.24, which is 30.9 after scaling, where a
                // straight line would give 50.
                const double a = logOf (points[i].second), b = logOf (points[i + 1].second);
                y = 25.0 * (std::exp (a + (r - points[i].first) / (points[i + 1].first - points[i].first) * (b - a)) - 1.0);
            }
        }
        if (! std::isfinite (y))
            continue;
        const float value = (float) juce::jlimit (-100.0, 100.0, y);
        if (value != (float) last)
        {
            // The cap covers all notes of the document together, as they share one list.
            if (out.size() >= RiffDocumentReader::kMaxLegacyBendPoints)
                return;
            out.push_back ({ (int) (note.begin + t), value });
            last = (int) value;
        }
    }
    // Returns the bend to 0 on the note's last tick, so that it does not carry on into what
    // follows. It is left out when the last stored value already cut down to 0.
    if (last != 0 && out.size() < RiffDocumentReader::kMaxLegacyBendPoints)
        out.push_back ({ note.end - 1, 0.0f });
}

/** Points gathered in document order into a lane in one step: in tick order, a later point of a tick after
    an earlier one, as inserting them one by one would place them, without a lane-long move for each. */
void insertGathered (KQRiffer& riffer, int laneNumber, std::vector<std::pair<int, float>>& points)
{
    if (points.empty())
        return;
    // The sort must be stable: points on one tick keep their document order, so the later one
    // stays behind the earlier.
    std::stable_sort (points.begin(), points.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<ControlPointPtr> run;
    run.reserve (points.size());
    for (const auto& [tick, value] : points)
    {
        run.push_back (riffer.makeControlPoint (laneNumber, tick, value, 0));
        // A run comes linked within itself; the lane links its ends.
        if (run.size() > 1)
        {
            run[run.size() - 2]->next = run.back().get();
            run.back()->prev = run[run.size() - 2].get();
        }
    }
    riffer.getContent().getControllerLane (laneNumber)->insertPointRun (run);
    // Leaves the caller's list empty, so a second call with it would place nothing twice.
    points.clear();
}

// Used only for documents without controller lanes. Both results go into the reader and not
// straight into lanes; readRiffXml places them once all notes are read.
void readBendAndVibrato (RiffDocumentReader& reader, const juce::XmlElement& e, const KQRiffToneNote& note)
{
    const int bend = lookup (kBendTypeNames, e.getStringAttribute ("Bend-Type"));
    if (bend >= 1 && bend <= 3)
    {
        std::vector<std::pair<double, int>> points;
        // Takes at most 256 points per note, and limits position and value while reading so that
        // applyLegacyBend works on finite numbers.
        for (auto* c = e.getFirstChildElement(); c != nullptr && points.size() < 256; c = c->getNextElement())
        {
            const double position = c->getStringAttribute ("Position").getDoubleValue();
            points.push_back ({ std::isfinite (position) ? position : 0.0, juce::jlimit (-64, 64, readInt (*c, "Value", 0)) });
        }
        applyLegacyBend (reader, note, points);
    }
    int percent = 0;
    // A type that is unknown or at index 0 means no vibrato. With no type attribute at all, the
    // percentage alone decides.
    if (e.hasAttribute ("Vibrato-Type"))
    {
        const int v = lookup (kVibratoTypeNames, e.getStringAttribute ("Vibrato-Type"));
        if (v <= 0)
            return;
    }
    percent = juce::jlimit (0, 100, readInt (e, "Vibrato-Percentage", 0));
    if (percent > 0 && reader.vibratoSpans.size() < 100000)
        reader.vibratoSpans.push_back ({ percent, note.begin, std::max (note.begin, note.end) });
}

// Turns each span into a point at its depth and a point at 0 one tick before its end, cutting a
// span short where a later one starts inside it. Spans 0 to 480 at 50 percent and 240 to 720 at
// 100 percent give 63.5 at 0, 127 at 240 and 0 at 719.
void convertVibratoSpans (RiffDocumentReader& reader, KQRiffer& riffer)
{
    auto& spans = reader.vibratoSpans;
    if (spans.empty())
        return;
    // The loop compares each span only with the one before it, which works only in order of their
    // beginnings.
    std::stable_sort (spans.begin(), spans.end(), [] (const auto& a, const auto& b) { return a.begin < b.begin; });
    auto value = [] (int percent) { return (float) percent * 0.01f * 127.0f; };
    // Gathered first and placed once: a point each made and removed in the lane cost the lane's length.
    std::vector<std::pair<int, float>> points;
    points.reserve (spans.size() * 2);
    for (size_t i = 0; i < spans.size(); ++i)
    {
        const auto& s = spans[i];
        if (i == 0 || s.begin >= spans[i - 1].end)
            points.push_back ({ s.begin, value (s.percent) });
        else if (spans[i - 1].begin < s.begin)
        {
            // The span before ends where this one begins, at this one's depth: its end point, the last
            // gathered, goes.
            points.pop_back();
            points.push_back ({ s.begin, value (s.percent) });
        }
        points.push_back ({ std::max (0, s.end - 1), 0.0f });
    }
    spans.clear();
    insertGathered (riffer, 2, points);
}

// Makes a note with a legato type overlap its follower by 20 ticks when the two touched in the
// document. It needs complete lanes, so it runs after all strings are read, and it must come
// before the overlap links are built.
void extendLegacyLegatoEnds (RiffContent& riff)
{
    for (int lane = kRiffFirstStringLane; lane < kRiffFirstStringLane + kRiffStringCount; ++lane)
    {
        const auto notes = riff.getLane (lane).getNotes();
        for (size_t i = 0; i + 1 < notes.size(); ++i)
        {
            // The comparison uses the original steps because a duration percentage may have
            // shortened the tick span. A note ending at step 4 meets a follower written with Begin
            // 5, whose stored begin is 4.
            auto* n = dynamic_cast<KQRiffToneNote*> (notes[i].get());
            if (n != nullptr && n->slideOutType != 0 && notes[i + 1]->legacyBegin == n->legacyEnd)
                riff.setNoteEnd (notes[i], notes[i + 1]->begin + 20);
        }
    }
}

// Checks a note fully before adding it: each early return drops the note, and none of them comes
// after a bend or vibrato has been gathered, so a dropped note leaves nothing behind. The string
// index is by value because a note of articulation 2 may move to another string.
void readToneNote (RiffDocumentReader& reader, KQRiffer& riffer, const juce::XmlElement& e, int s, bool ccLayout)
{
    int a = lookup (kArticulationAbbrevs, e.getStringAttribute ("Articulation"));
    a = std::max (a, 0);
    const int v = juce::jlimit (0, 127, readInt (e, "Velocity", 0));
    // Between articulations 0 and 1 the velocity decides and not the name in the document: 126 and
    // 127 give 1, anything lower gives 0.
    if (a == 0 || a == 1)
        a = v >= 126 ? 1 : 0;

    int f = readInt (e, "Fret", 0);
    const int m = riffer.getMaxFret (s, false);
    // Brings a fret beyond the string's limit down by whole octaves into the top twelve permitted
    // frets. With a limit of 20, fret 23 becomes 11 and fret 33 becomes 9. The subtraction is done
    // in 64 bits because the document's number may be near the int limits.
    if (f > m)
    {
        f = f - 12 * (1 + (int) (((long long) f - m - 1) / 12));
        f = std::min (f, m);
    }
    const int o = riffer.getOpenStringNote (s);
    // A fret below 0 is kept only if the sounding note stays within 38 to 77: on a string whose
    // open note is 40, fret -2 passes and -3 drops the note.
    if (f < 0 && (o + f < 38 || o + f > 77))
        return;

    const auto [begin, end] = readSpan (reader, e, reader.legacyTimeBase ? readInt (e, "Duration-Percentage", 100) : 100, false);
    if (! plausibleSpan (begin, end))
        return;
    const int off = juce::jlimit (0, 127, readInt (e, "Off-Velocity", 0));
    auto note = riffer.newToneNote (v, off, a, begin, end);
    if (reader.legacyTimeBase)
    {
        // Kept as steps, before any conversion or shortening, for extendLegacyLegatoEnds to test
        // whether neighbours touch.
        note->legacyBegin = readInt (e, "Begin", 0) - 1;
        note->legacyEnd = readInt (e, "End", 0);
    }
    const auto legatoText = e.getStringAttribute ("Legato");
    const int slide = lookup (kLegatoTypeNames, legatoText);
    note->slideOutType = a == 2 ? 0 : std::max (slide, 0);
    std::shared_ptr<KQRiffLegatoNote> slideOutNote;
    // Older documents describe a slide-out as a property of the note; it becomes a separate legato
    // note starting t percent of the way through. For ticks 0 to 480, a plain "Slide Out" without
    // ExpPos starts at 240 and lasts one grid step. The tone note's own type is then cleared so
    // that the slide is not there twice.
    if (reader.legacyTimeBase && a != 2)
    {
        int t = 0;
        if (legatoText == "1/4 Slide Out")
            t = 75;
        else if (legatoText == "1/8 Slide Out")
            t = 87;
        else if (legatoText.equalsIgnoreCase ("Slide Out"))
            t = e.hasAttribute ("ExpPos") ? (readInt (e, "ExpPos", 1) >= 1 ? std::min (readInt (e, "ExpPos", 1), 99) : 1) : 50;
        if (t > 0)
        {
            note->slideOutType = 0;
            const int c = (int) (begin + (float) ((std::int64_t) (end - begin) * t) * 0.01f);
            slideOutNote = riffer.newLegatoNote (0, v, c, c + reader.gridTicks);
        }
        else if (slide <= 0 && ! legatoText.equalsIgnoreCase ("No Legato"))
        {
            // Older text that is not one of the slide-outs, matches nothing beyond the table's
            // first entry and does not say "No Legato" counts as type 1.
            note->slideOutType = 1;
        }
    }
    note->muted = readFlag (e, "Muted");

    int p = 0;
    if (a == 2)
    {
        p = e.hasAttribute ("NoteID") ? readInt (e, "NoteID", 0) : riffer.naturalHarmonicNote (s, f);
        // Rejects extreme note numbers before the lowest note is subtracted from them, which could
        // otherwise overflow.
        if (p < -1000000 || p > 1000000)
            return;
        // A pitch permitted on string 0 is given a string by the table; one that is not goes to
        // string 0 and is then dropped by the check after this block.
        if (riffer.isFretAllowed (0, p - kRiffLowestNote, true))
        {
            struct Row { int defaultString, altString, altFret; };
            static const Row rows[] = {
                { 0, -1, 0 }, { 0, -1, 0 }, { 0, -1, 0 }, { 1, -1, 0 }, { 1, -1, 0 }, { 1, -1, 0 }, // 40..45
                { 0, -1, 0 }, { 0, -1, 0 }, { 2, -1, 0 }, { 2, -1, 0 }, { 2, -1, 0 }, { 1, -1, 0 }, // 46..51
                { 1, 0, 5 },  { 3, -1, 0 }, { 3, -1, 0 }, { 3, -1, 0 }, { 0, 0, 4 },  { 2, 1, 5 },  // 52..57
                { 0, -1, 0 }, { 0, -1, 0 }, { 1, -1, 0 }, { 1, 1, 4 },  { 3, 2, 5 },  { 1, -1, 0 }, // 58..63
                { 1, -1, 0 }, { 2, -1, 0 }, { 2, 2, 4 },  { 3, -1, 0 }, { 2, -1, 0 }, { 2, -1, 0 }, // 64..69
                { 3, -1, 0 }, { 3, 3, 4 },  { 3, -1, 0 }, { 3, -1, 0 }, { 3, -1, 0 },               // 70..74
            };
            // Each row stands for one pitch starting at 40. Pitch 52 is row 12, { 1, 0, 5 }: the
            // note stays on string 0 if the document put it there and otherwise goes to string 1.
            // A pitch beyond the rows keeps the document's string.
            const int row = p - 40;
            if (row >= 0 && row < (int) std::size (rows))
            {
                const auto& r = rows[row];
                if (! (r.altString == s && r.altFret > 0))
                    s = r.defaultString;
            }
        }
        else
        {
            s = 0;
        }
        // Checked again because the string may have changed since the first test.
        if (! riffer.isFretAllowed (s, p - kRiffLowestNote, true))
            return;
        // For this articulation the fret field holds the pitch counted from the lowest note, not a
        // position on the string, so code that reads it must look at the articulation first.
        note->fret = p - kRiffLowestNote;
    }
    else
    {
        p = o + f;
        note->fret = f;
    }
    const int pitchIndex = p - kRiffLowestNote;
    // Keeps the pitch within the lanes that exist; a note outside them is dropped, not moved.
    if (pitchIndex < 0 || pitchIndex >= kRiffPitchLaneCount)
        return;
    note->setMidiNote (p, s);
    if (! ccLayout)
        readBendAndVibrato (reader, e, *note);
    // Messages are built after span, pitch, string and muting are final and before the content
    // takes the note.
    note->buildMidiMessages();
    riffer.getContent().addNote (note);
    // The slide-out has a span of its own that can pass the tick limit even though the tone note's
    // did not, so it is checked separately and may be dropped alone.
    if (slideOutNote != nullptr && plausibleSpan (slideOutNote->begin, slideOutNote->end))
    {
        slideOutNote->buildMidiMessages();
        riffer.getContent().addNote (slideOutNote);
    }
}

void readFxNote (const RiffDocumentReader& reader, KQRiffer& riffer, const juce::XmlElement& e)
{
    // An unknown name falls back to entry 0 and the note is kept, unlike in readLegatoNote, where
    // an unknown type drops the note.
    const int a = std::max (0, lookup (kFxNoteNames, e.getStringAttribute ("Articulation")));
    const auto [begin, end] = readSpan (reader, e, 100, false);
    if (! plausibleSpan (begin, end))
        return;
    const int v = juce::jlimit (0, 127, readInt (e, "Velocity", 0));
    auto note = riffer.newFXNote (v, a, begin, end);
    note->muted = readFlag (e, "Muted");
    note->buildMidiMessages();
    riffer.getContent().addNote (note);
}

void readLegatoNote (const RiffDocumentReader& reader, KQRiffer& riffer, const juce::XmlElement& e)
{
    const int t = lookup (kLegatoExtraAbbrevs, e.getStringAttribute ("LegType"), true);
    if (t < 0)
        return;
    const int v = juce::jlimit (0, 127, readInt (e, "Velocity", 0));
    // Passing true asks readSpan for the minimum of one grid step in older documents.
    const auto [begin, end] = readSpan (reader, e, 100, true);
    if (! plausibleSpan (begin, end))
        return;
    auto note = riffer.newLegatoNote (t, v, begin, end);
    note->muted = readFlag (e, "Muted");
    note->buildMidiMessages();
    riffer.getContent().addNote (note);
}

// Builds a chord from its named parts and uses the listed notes only when those parts do not yield
// a known kind. Missing or unknown names take fallback indexes, but a missing or empty span drops
// the block.
void readChordBlock (KQRiffer& riffer, const juce::XmlElement& e)
{
    const int base = std::max (0, lookup (kChordBaseNames, e.getStringAttribute ("ChordType"), true));
    const int found = lookup (kNoteNames, e.getStringAttribute ("RootNote"));
    const int root = std::max (0, found);
    int extension = lookup (kChordExtensionNames, e.getStringAttribute ("Extension"));
    extension = extension >= 0 && extension <= 3 ? extension : 5;
    int alteration = lookup (kChordAlterationNames, e.getStringAttribute ("Alteration"));
    alteration = alteration >= 0 && alteration <= 7 ? alteration : 9;
    const int begin = readInt (e, "Begin", -1);
    const int end = readInt (e, "End", -1);
    // A missing bass note means C, while a name that is present but unknown takes the root.
    const int bassFound = lookup (kNoteNames, e.getStringAttribute ("BassNote", "C"));
    const int bass = bassFound >= 0 ? bassFound : root;
    if (! (begin >= 0 && begin < end && end <= kMaxDocumentTick))
        return;

    auto block = riffer.makeChordBlock (base, root, { begin, end });
    const int kind = base <= 7 ? chordKindFromParts (base, extension, alteration) : 41;
    block->chord.set (root, kind, bass, {});
    // Kind 41 means the names alone do not settle the chord, so its child notes define it. With no
    // usable notes the chord stays as set from the parts.
    if (block->chord.kind == 41)
    {
        std::vector<int> ids;
        for (auto* n = e.getFirstChildElement(); n != nullptr; n = n->getNextElement())
            if (n->getTagName() == "Note")
            {
                const int id = readInt (*n, "ID", 0);
                if (id >= 0 && id <= 127 && ids.size() < 128)
                    ids.push_back (id);
            }
        std::sort (ids.begin(), ids.end());
        if (! ids.empty())
            block->chord.setFromNotes (ids);
    }
    riffer.getContent().addChordBlock (block);
}

void readControllerLane (KQRiffer& riffer, int i, const juce::XmlElement& e)
{
    auto* lane = riffer.getContent().getControllerLane (i);
    if (lane == nullptr)
        return;
    // The element replaces the lane's points, so if a document holds two elements for one
    // controller the later one wins.
    lane->clear();
    std::vector<ControlPointPtr> run;
    for (auto* pe = e.getFirstChildElement(); pe != nullptr; pe = pe->getNextElement())
    {
        const int tick = readInt (*pe, "tick", 0);
        // Skips just this point; the rest of the lane is still read.
        if (tick < 0 || tick > kMaxDocumentTick)
            continue;
        auto p = riffer.makeControlPoint (i, tick, readFloat (*pe, "value"), 1);
        if (pe->getStringAttribute ("curveType") == "curve")
        {
            p->curveType = 1;
            p->tickProportion = juce::jlimit (0.0f, 1.0f, readFloat (*pe, "curvePointTickProp"));
            p->valueProportion = juce::jlimit (0.0f, 1.0f, readFloat (*pe, "curvePointValueProp"));
        }
        else
        {
            p->curveType = 0;
        }
        run.push_back (std::move (p));
    }
    // insertPoint then receives the points in tick order whatever order the document has, with
    // points on the same tick left in document order.
    std::stable_sort (run.begin(), run.end(), [] (const auto& a, const auto& b) { return a->tick < b->tick; });
    for (auto& p : run)
        lane->insertPoint (p);
}
} // namespace

//==============================================================================
std::unique_ptr<juce::XmlElement> writeRiffXml (const RiffContent& riff)
{
    // Builds the whole document in memory and returns it to the caller, leaving the riff
    // untouched.
    auto root = std::make_unique<juce::XmlElement> ("Riff");
    auto& e = *root;
    e.setAttribute ("Author", riff.author);
    e.setAttribute ("Category", nameOf (kPresetGenres, riff.category));
    e.setAttribute ("Measures", riff.measures);
    e.setAttribute ("Time-Signature", juce::String (riff.numerator) + "/" + juce::String (riff.denominator));
    e.setAttribute ("Quantize", nameOf (kNoteValueNames, riff.quantizeIndex));
    e.setAttribute ("Tempo", juce::String ((double) riff.tempo));
    e.setAttribute ("Type", nameOf (kRiffTypeNames, riff.type));
    e.setAttribute ("Rating", riff.rating);
    e.setAttribute ("numStr", "4");
    e.setAttribute ("Inst", juce::String (getAppInfo().getProductCode()));
    // Fixed at the layout written here. It makes the reader take positions as ticks and
    // controllers from "cc-" elements, so it must change together with the two version tests on
    // the reading side.
    e.setAttribute ("Ver", "2.1");
    e.setAttribute ("PPQBase", "480");
    e.setAttribute ("loopMode", riff.loopEnabled ? "true" : "false");
    e.setAttribute ("loopStart", riff.loopStart);
    e.setAttribute ("loopEnd", riff.loopEnd);
    e.setAttribute ("Key", nameOf (kKeyNames, riff.keyIndex));
    for (int n = 0; n < kControllerSlotCount; ++n)
    {
        // A slot without a valid lane gets no attributes; this check also protects the table
        // access below.
        const int lane = riff.getSlotLane (n);
        if (lane < 0 || lane >= kControllerLaneCount)
            continue;
        e.setAttribute ("ccName-" + juce::String (n), kMidiCcKeys[lane]);
        e.setAttribute ("ccVisibility-" + juce::String (n), riff.isSlotVisible (n) ? 1 : 0);
    }
    if (riff.getTopSlot() >= 0 && riff.getTopSlot() < kControllerSlotCount)
        e.setAttribute ("ccAtTop", nameOf (kMidiCcKeys, riff.getTopSlotLane()));

    Children children;
    for (const auto& block : riff.getChordBlocks())
    {
        auto* c = children.add ("Chord");
        c->setAttribute ("ChordType", nameOf (kChordBaseNames, block->chord.base));
        c->setAttribute ("RootNote", nameOf (kNoteNames, block->chord.root));
        c->setAttribute ("Extension", nameOf (kChordExtensionNames, block->chord.extension));
        c->setAttribute ("Alteration", nameOf (kChordAlterationNames, block->chord.alteration));
        // The notes are written for each chord, also when its names describe it fully, so that a
        // chord of kind 41 can be rebuilt from them.
        for (int id : block->chord.notes)
            c->createNewChildElement ("Note")->setAttribute ("ID", id);
        c->setAttribute ("Begin", block->begin);
        c->setAttribute ("End", block->end);
        c->setAttribute ("BassNote", nameOf (kNoteNames, block->chord.bass));
    }

    // IDs run down as lanes run up: the first string lane is written as 4. stringIndexForId undoes
    // this with 4 - id, which gives index 0 again.
    int id = 4;
    for (int lane = kRiffFirstStringLane; lane < kRiffFirstStringLane + kRiffStringCount; ++lane, --id)
    {
        if (riff.isLaneEmpty (lane))
            continue;
        auto* s = children.add ("String");
        s->setAttribute ("ID", id);
        Children notes;
        riff.getLane (lane).forEachNote ([&notes] (const RiffNotePtr& n) {
            if (auto* tone = dynamic_cast<const KQRiffToneNote*> (n.get()))
                writeToneNote (notes, *tone);
        });
        notes.attachTo (*s);
    }
    riff.getLane (kRiffFxLane).forEachNote ([&children] (const RiffNotePtr& n) {
        if (auto* fx = dynamic_cast<const KQRiffFXNote*> (n.get()))
            writeFxNote (children, *fx);
    });
    riff.getLane (kRiffLegatoLane).forEachNote ([&children] (const RiffNotePtr& n) {
        if (auto* leg = dynamic_cast<const KQRiffLegatoNote*> (n.get()))
            writeLegatoNote (children, *leg);
    });

    // Lanes without points are left out, and on reading a missing element adds no points.
    for (int j = 0; j < kControllerLaneCount; ++j)
        if (auto* lane = riff.getControllerLane (j); lane != nullptr && ! lane->getPoints().empty())
        {
            auto c = writeControllerLane (*lane);
            c->setTagName ("cc-" + kMidiCcKeys[j]);
            children.add (std::move (c));
        }
    children.attachTo (e);
    return root;
}

//==============================================================================
RiffDocumentReader::LegacyTimeBase::LegacyTimeBase (const juce::String& timeSignature, const juce::String& quantize)
    : timeSignatureText (timeSignature), quantizeText (quantize)
{
    // Takes the number behind the slash, or the whole text when there is none: "1/8" gives 8 and
    // "16" gives 16.
    const auto afterSlash = [] (const juce::String& text) {
        return std::atoi ((text.containsChar ('/') ? text.fromFirstOccurrenceOf ("/", false, false) : text).toRawUTF8());
    };
    // The factor is an integer quotient: "1/8" gives 16 / 8 = 2, so 3 measures in the header
    // become 6. For "1/32" the quotient is 0, and readHeader, which scales only above 1, leaves
    // the count alone.
    const int q = afterSlash (quantizeText);
    // A denominator of 0 (no quantize, no digits) counts as sixteenths rather than dividing by it.
    measureFactor = q > 0 ? (float) (16 / q) : 1.0f;
    auto metre = timeSignatureText;
    auto grid = quantizeText;
    // A triplet grid is marked on the metre in older documents: "4/4Tri" with quantize "1/16"
    // becomes metre "4/4" and grid "1/16Tri". The split relies on the metre itself taking three
    // characters.
    if (timeSignatureText.substring (3).equalsIgnoreCase ("tri"))
    {
        metre = timeSignatureText.substring (0, 3);
        grid = quantizeText + "Tri";
    }
    quantizeIndex = kNoteValueNames.indexOf (grid);
    if (quantizeIndex < 0)
        quantizeIndex = 4;
    // At least 1, so that the minimum legato length and the length of a converted slide-out are
    // never 0.
    gridTicks = std::max (1, quantizeGridFromIndex (quantizeIndex).ticks);
    std::tie (numerator, denominator) = parseTimeSignature (metre);
}

// Turns steps into ticks, starting from 120 ticks for a sixteenth. A step of "1/8" is 240 ticks
// and one of "1/32" is 60; a triplet marker takes two thirds, so a sixteenth step becomes 80. A
// quantize text without a slash is treated as sixteenths.
std::pair<int, int> RiffDocumentReader::LegacyTimeBase::convertSpan (int beginStep, int endStep) const noexcept
{
    std::int64_t b = (std::int64_t) beginStep * 120, e = (std::int64_t) endStep * 120;
    const int q = quantizeText.containsChar ('/') ? std::atoi (quantizeText.fromFirstOccurrenceOf ("/", false, false).toRawUTF8()) : 0;
    if (q > 16)
    {
        b /= q / 16;
        e /= q / 16;
    }
    else if (q > 0 && q < 16)
    {
        b *= 16 / q;
        e *= 16 / q;
    }
    if (timeSignatureText.containsIgnoreCase ("Tri"))
    {
        b = (std::int64_t) ((float) b * 0.6666667f);
        e = (std::int64_t) ((float) e * 0.6666667f);
    }
    // Holds the 64-bit results within 2^30 so that they fit an int; plausibleSpan later turns away
    // anything beyond its own, smaller limit.
    const auto clamp = [] (std::int64_t v) { return (int) juce::jlimit<std::int64_t> (-(1LL << 30), 1LL << 30, v); };
    return { clamp (b), clamp (std::max (b, e)) };
}

// Expects the extension with its leading dot, which is cut off. An unknown one gives 0, for which
// stringIndexForId accepts no string, so unless the header's instrument code sets another kind,
// the notes on strings are skipped.
int RiffDocumentReader::kindForExtension (const juce::String& extension)
{
    // File systems and preset lists may hand the extension over in capitals.
    const auto word = extension.substring (1).toLowerCase();
    if (word == "briff")
        return 3;
    const int sibling = kSiblingRiffExtensions.indexOf (word);
    if (sibling == 0)
        return 1;
    return sibling > 0 ? sibling + 3 : 0;
}

// Converts a document's string ID, which counts from the other end, to an index from 0. For kinds
// 1 and 2, ID 6 is index 0; for kind 3 with six strings, ID 5 is index 0. Results outside the
// riff's strings give -1, and the caller skips that string with its notes.
int RiffDocumentReader::stringIndexForId (int id) const noexcept
{
    // Also catches a missing ID attribute, which the caller reads as 0.
    if (id <= 0)
        return -1;
    int s = -1;
    switch (kind)
    {
        case 1: case 2: s = 6 - id; break;
        case 3: s = (stringCount == 6 ? 5 : 4) - id; break;
        case 4: case 5: case 6: case 7: case 8: s = 4 - id; break;
        default: return -1;
    }
    return s >= 0 && s < kRiffStringCount ? s : -1;
}

// Expects a fresh reader, because its gathered bends and vibrato spans are added to and not
// cleared first, and a caller that holds the content lock.
void readRiffXml (RiffDocumentReader& reader, KQRiffer& riffer, const juce::XmlElement& element,
                  const juce::String& extension)
{
    reader.kind = RiffDocumentReader::kindForExtension (extension);
    readHeader (reader, riffer, element);
    auto& riff = riffer.getContent();
    riff.clearElements();

    // Documents may wrap their elements in a Measure element. The first one found becomes the
    // container; without one the elements are taken from the root.
    const juce::XmlElement* container = &element;
    for (auto* c = element.getFirstChildElement(); c != nullptr; c = c->getNextElement())
        if (c->getTagName().equalsIgnoreCase ("Measure"))
        {
            container = c;
            break;
        }

    const bool ccLayout = hasCcLayout (reader, riff.version);
    // Slot attributes belong to the root even when the elements sit in a Measure. Older documents
    // have none and get the default slots.
    if (ccLayout)
        readLaneSlots (riff, element);
    else
        riff.resetControllerSlots();

    // Nothing below asks a lane about its overlaps until the string chains are linked: each lane's index is
    // built once, not once a note.
    std::optional<RiffContent::IndexBatch> batch (std::in_place, riff);
    for (auto* c = container->getFirstChildElement(); c != nullptr; c = c->getNextElement())
    {
        const auto tag = c->getTagName();
        if (tag.equalsIgnoreCase ("String"))
        {
            const int s = reader.stringIndexForId (readInt (*c, "ID", 0));
            if (s < 0)
                continue;
            for (auto* n = c->getFirstChildElement(); n != nullptr; n = n->getNextElement())
                readToneNote (reader, riffer, *n, s, ccLayout);
        }
        else if (tag.equalsIgnoreCase ("Chord"))
        {
            readChordBlock (riffer, *c);
        }
        else if (tag.equalsIgnoreCase ("Note"))
        {
            // Pedal spans are looked for only in documents without controller lanes, and before
            // the FX and Leg marks, so a note with Sus set is not read as either of those.
            if (! ccLayout && readInt (*c, "Sus", 0) == 1 && ! readFlag (*c, "Muted"))
            {
                // An older document's sustain-pedal span.
                for (const char* at : { "Begin", "End" })
                {
                    const int tick = readRealAsInt (*c, at);
                    if (tick >= 0 && tick <= kMaxDocumentTick)
                        riff.getControllerLane (65)->insertPoint (riffer.makeControlPoint (65, tick, 0.0f, 0));
                }
            }
            else if (readInt (*c, "FX", 0) == 1)
                readFxNote (reader, riffer, *c);
            else if (readInt (*c, "Leg", 0) == 1)
                readLegatoNote (reader, riffer, *c);
        }
        else if (ccLayout && tag.startsWith ("cc-"))
        {
            const int lane = lookup (kMidiCcKeys, tag.substring (3), true);
            if (lane >= 0 && lane < kControllerLaneCount)
                readControllerLane (riffer, lane, *c);
        }
    }

    // Ends the batch before the steps below, which change note ends and ask lanes about overlaps
    // and so need current indexes.
    batch.reset();

    insertGathered (riffer, 0, reader.legacyBendPoints);
    if (! ccLayout)
        convertVibratoSpans (reader, riffer);
    // Has to precede relinkStringLane, as it moves note ends and thereby changes which notes
    // overlap.
    if (! reader.currentLayout)
        extendLegacyLegatoEnds (riff);
    if (! riff.getChordBlocks().empty())
        riff.sortChordBlocks();
    const int length = riff.getLengthInTicks();
    if (length > 0)
        for (int s = 0; s < kRiffStringCount; ++s)
            riff.relinkStringLane (s, { 0, length });
    // Comes last because its items are derived from the notes now in the content.
    riff.getVelocityLane().rebuildItems (riff);
}

void loadRiffDocument (KQRiffer& riffer, const juce::XmlElement* element, const juce::String& extension)
{
    const juce::ScopedLock edits (riffer.getContentLock());
    // A loaded riff starts a history of its own: nothing before it can be undone into it.
    auto& edit = riffer.getEditController();
    edit.clearHistory();
    auto& content = riffer.getContent();
    if (element != nullptr)
    {
        // Starts from default content so that nothing of the previous riff remains in fields the
        // document does not set.
        content = RiffContent {};
        RiffDocumentReader reader;
        readRiffXml (reader, riffer, *element, extension);
    }
    else
    {
        // A state without a riff empties the riff but keeps its header: tempo, metre, length, key, author.
        content.clearElements();
        content.resetControllerSlots();
        content.savedMeasures = content.measures;
        content.name = "Untitled";
        content.loopEnabled = false;
        content.loopStart = content.loopEnd = 0;
    }
    // Set after both branches because the first one replaces the whole content, which would
    // discard an earlier value.
    content.extension = extension;
    content.clean = true;
    // The loop is applied once its bounds are final, and listeners hear of the change only after
    // the position is back at 0, all still under the lock.
    riffer.applyRiffLoop();
    riffer.contentChanged();
    // Playback starts again from the riff's beginning.
    riffer.seekTo (0);
    edit.notifyWholeRiffChanged();
}

// Returns an empty File for a relative folder or a blank name, which saveRiffFile takes as nowhere
// to save.
juce::File riffFileFor (const juce::String& folder, const juce::String& name)
{
    if (! juce::File::isAbsolutePath (folder) || name.trim().isEmpty())
        return {};
    return zev::platform::childOf (juce::File (folder), { name + kRiffDocumentExtension });
}

bool saveRiffFile (RiffContent& riff)
{
    const auto target = riffFileFor (riff.path, riff.name);
    if (target == juce::File())
        return false;
    const auto element = writeRiffXml (riff);
    // Saved only once the file holds it: a failed write keeps the riff's unsaved changes marked.
    if (! zev::platform::writeXmlFile (*element, target))
        return false;
    riff.savedMeasures = riff.measures;
    // Reached only after a successful write; the earlier returns leave savedMeasures and the clean
    // state as they were.
    riff.setClean (true, true);
    return true;
}
