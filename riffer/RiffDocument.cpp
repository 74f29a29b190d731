#include "riffer/RiffDocument.h"

#include "core/base/LocalAppInfo.h"
#include "platform/Folders.h"
#include "platform/XmlFiles.h"
#include "riffer/KQRiffer.h"
#include "riffer/RiffScale.h"
#include "tables/Tables.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

const juce::StringArray kSiblingRiffExtensions { "sriff6", "dorev", "sriffb", "sriffc", "sriffd", "sriffe" };
const juce::String kSixStringSiblingCode = "SX6";

namespace
{
// Ticks beyond which no document position is believed: far past 256 measures of the widest metre, and far
// below the point where sums of two positions could overflow.
constexpr int kMaxDocumentTick = 1 << 26;

template <size_t N>
int lookup (const juce::String (&names)[N], const juce::String& text) noexcept
{
    for (size_t i = 0; i < N; ++i)
        if (names[i] == text)
            return (int) i;
    return -1;
}

int lookup (const juce::StringArray& names, const juce::String& text, bool ignoreCase = false)
{
    return names.indexOf (text, ignoreCase);
}

template <size_t N>
juce::String nameOf (const juce::String (&names)[N], int index)
{
    return index >= 0 && index < (int) N ? names[index] : juce::String();
}

juce::String nameOf (const juce::StringArray& names, int index)
{
    return index >= 0 && index < names.size() ? names[index] : juce::String();
}

int readInt (const juce::XmlElement& e, const char* name, int absent)
{
    if (! e.hasAttribute (name))
        return absent;
    return std::atoi (e.getStringAttribute (name).toRawUTF8());
}

int readRealAsInt (const juce::XmlElement& e, const char* name)
{
    const double v = e.getStringAttribute (name).getDoubleValue();
    if (! std::isfinite (v))
        return 0;
    return (int) juce::jlimit (-2147483647.0, 2147483647.0, v);
}

float readFloat (const juce::XmlElement& e, const char* name)
{
    const double v = e.getStringAttribute (name).getDoubleValue();
    return std::isfinite (v) ? (float) juce::jlimit (-1.0e30, 1.0e30, v) : 0.0f;
}

bool readFlag (const juce::XmlElement& e, const char* name) { return e.getBoolAttribute (name, false); }

juce::String flagText (bool b) { return b ? "True" : "False"; }

bool plausibleSpan (int begin, int end) noexcept
{
    return begin >= 0 && end >= begin && end <= kMaxDocumentTick;
}

void writeToneNote (juce::XmlElement& parent, const KQRiffToneNote& n)
{
    auto* e = parent.createNewChildElement ("Note");
    e->setAttribute ("Velocity", n.velocity);
    e->setAttribute ("Off-Velocity", n.offVelocity);
    e->setAttribute ("Begin", n.begin);
    e->setAttribute ("End", n.end);
    e->setAttribute ("Articulation", nameOf (kArticulationAbbrevs, n.articulation));
    e->setAttribute ("Fret", n.fret);
    e->setAttribute ("NoteID", n.pitchIndex + kRiffLowestNote);
    e->setAttribute ("Legato", nameOf (kLegatoTypeNames, n.slideOutType));
    e->setAttribute ("Muted", flagText (n.muted));
}

void writeFxNote (juce::XmlElement& parent, const KQRiffFXNote& n)
{
    auto* e = parent.createNewChildElement ("Note");
    e->setAttribute ("FX", "1");
    e->setAttribute ("Velocity", n.velocity);
    e->setAttribute ("Begin", n.begin);
    e->setAttribute ("End", n.end);
    e->setAttribute ("Articulation", nameOf (kFxNoteNames, n.fxArticulation));
    e->setAttribute ("Muted", flagText (n.muted));
}

void writeLegatoNote (juce::XmlElement& parent, const KQRiffLegatoNote& n)
{
    auto* e = parent.createNewChildElement ("Note");
    e->setAttribute ("Leg", "1");
    e->setAttribute ("Velocity", n.velocity);
    e->setAttribute ("Begin", n.begin);
    e->setAttribute ("End", n.end);
    e->setAttribute ("LegType", nameOf (kLegatoExtraAbbrevs, n.legatoType));
    e->setAttribute ("Muted", flagText (n.muted));
}

std::unique_ptr<juce::XmlElement> writeControllerLane (const MidiController& lane)
{
    auto e = std::make_unique<juce::XmlElement> ("controller");
    for (const auto& p : lane.getPoints())
    {
        auto* pe = e->createNewChildElement ("p");
        pe->setAttribute ("tick", p->tick);
        pe->setAttribute ("value", (double) p->value);
        pe->setAttribute ("curveType", p->curveType != 0 ? "curve" : "stair");
        if (p->curveType == 1)
        {
            pe->setAttribute ("curvePointTickProp", (double) p->tickProportion);
            pe->setAttribute ("curvePointValueProp", (double) p->valueProportion);
        }
    }
    return e;
}

//==============================================================================
void readHeader (RiffDocumentReader& reader, KQRiffer& riffer, const juce::XmlElement& e)
{
    auto& riff = riffer.getContent();
    riff.author = e.getStringAttribute ("Author");
    const int category = lookup (kPresetGenres, e.getStringAttribute ("Category"));
    riff.category = category >= 0 ? category : 12;
    riff.version = e.getStringAttribute ("Ver", "1.0");

    const int measures = readInt (e, "Measures", 1);
    reader.measures = juce::jlimit (kRiffMinMeasures, kRiffMaxMeasures, measures);
    reader.currentLayout = std::atoi (riff.version.substring (0, 1).toRawUTF8()) >= 2;

    // A metre the riff cannot build ticks from (0/0, 4/0, 5/3) leaves 4/4.
    auto [num, den] = parseTimeSignature (e.getStringAttribute ("Time-Signature"));
    if (! isValidTimeSignature (num, den))
        num = den = 4;
    riffer.setTimeSignature (num, den, true);

    const int quantize = lookup (kNoteValueNames, e.getStringAttribute ("Quantize"));
    riffer.setQuantize (quantize >= 0 ? quantize : 4);
    reader.gridTicks = riffer.getGridTicks();

    riff.measures = riff.savedMeasures = reader.measures;
    const float tempo = e.hasAttribute ("Tempo") ? (float) std::atoi (e.getStringAttribute ("Tempo").toRawUTF8()) : 120.0f;
    riff.tempo = juce::jlimit (kRiffMinTempo, kRiffMaxTempo, tempo);
    riff.type = 0;
    const int type = lookup (kRiffTypeNames, e.getStringAttribute ("Type"));
    riff.type = type >= 0 ? type : 0;
    riff.rating = readInt (e, "Rating", 0);
    reader.stringCount = readInt (e, "numStr", 0);
    riff.instrument = e.getStringAttribute ("Inst");
    if (riff.instrument == kSixStringSiblingCode)
        reader.kind = 2;
    riff.loopEnabled = readFlag (e, "loopMode");
    const int lengthTicks = reader.measures * riffer.getTicksPerMeasure();
    riff.loopStart = juce::jlimit (0, lengthTicks, readInt (e, "loopStart", 0));
    riff.loopEnd = juce::jlimit (riff.loopStart, lengthTicks, readInt (e, "loopEnd", 0));
    const int key = lookup (kKeyNames, e.getStringAttribute ("Key", "--"));
    riff.keyIndex = key >= 0 ? key : 0;
}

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
        const int lane = lookup (kMidiCcKeys, e.getStringAttribute ("ccName-" + suffix), true);
        riff.setSlotLane (n, lane);
        riff.setSlotVisible (n, e.getBoolAttribute ("ccVisibility-" + suffix, true));
    }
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

void readToneNote (RiffDocumentReader& reader, KQRiffer& riffer, const juce::XmlElement& e, int s)
{
    int a = lookup (kArticulationAbbrevs, e.getStringAttribute ("Articulation"));
    a = std::max (a, 0);
    const int v = juce::jlimit (0, 127, readInt (e, "Velocity", 0));
    if (a == 0 || a == 1)
        a = v >= 126 ? 1 : 0;

    int f = readInt (e, "Fret", 0);
    const int m = riffer.getMaxFret (s, false);
    if (f > m)
    {
        f = f - 12 * (1 + (int) (((long long) f - m - 1) / 12));
        f = std::min (f, m);
    }
    const int o = riffer.getOpenStringNote (s);
    if (f < 0 && (o + f < 38 || o + f > 77))
        return;

    const int begin = readRealAsInt (e, "Begin");
    const int end = readRealAsInt (e, "End");
    if (! plausibleSpan (begin, end))
        return;
    const int off = juce::jlimit (0, 127, readInt (e, "Off-Velocity", 0));
    auto note = riffer.newToneNote (v, off, a, begin, end);
    const int slide = lookup (kLegatoTypeNames, e.getStringAttribute ("Legato"));
    note->slideOutType = a == 2 ? 0 : std::max (slide, 0);
    note->muted = readFlag (e, "Muted");

    int p = 0;
    if (a == 2)
    {
        p = e.hasAttribute ("NoteID") ? readInt (e, "NoteID", 0) : riffer.naturalHarmonicNote (s, f);
        if (p < -1000000 || p > 1000000)
            return;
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
        if (! riffer.isFretAllowed (s, p - kRiffLowestNote, true))
            return;
        note->fret = p - kRiffLowestNote;
    }
    else
    {
        p = o + f;
        note->fret = f;
    }
    const int pitchIndex = p - kRiffLowestNote;
    if (pitchIndex < 0 || pitchIndex >= kRiffPitchLaneCount)
        return;
    note->setMidiNote (p, s);
    note->buildMidiMessages();
    riffer.getContent().addNote (note);
    juce::ignoreUnused (reader);
}

void readFxNote (KQRiffer& riffer, const juce::XmlElement& e)
{
    const int a = std::max (0, lookup (kFxNoteNames, e.getStringAttribute ("Articulation")));
    const int begin = readRealAsInt (e, "Begin");
    const int end = readRealAsInt (e, "End");
    if (! plausibleSpan (begin, end))
        return;
    const int v = juce::jlimit (0, 127, readInt (e, "Velocity", 0));
    auto note = riffer.newFXNote (v, a, begin, end);
    note->muted = readFlag (e, "Muted");
    note->buildMidiMessages();
    riffer.getContent().addNote (note);
}

void readLegatoNote (KQRiffer& riffer, const juce::XmlElement& e)
{
    const int t = lookup (kLegatoExtraAbbrevs, e.getStringAttribute ("LegType"), true);
    if (t < 0)
        return;
    const int v = juce::jlimit (0, 127, readInt (e, "Velocity", 0));
    const int begin = readRealAsInt (e, "Begin");
    const int end = readRealAsInt (e, "End");
    if (! plausibleSpan (begin, end))
        return;
    auto note = riffer.newLegatoNote (t, v, begin, end);
    note->muted = readFlag (e, "Muted");
    note->buildMidiMessages();
    riffer.getContent().addNote (note);
}

void readChordBlock (KQRiffer& riffer, const juce::XmlElement& e)
{
    const int base = std::max (0, lookup (kChordBaseNames, e.getStringAttribute ("ChordType")));
    const int found = lookup (kNoteNames, e.getStringAttribute ("RootNote"));
    const int root = std::max (0, found);
    int extension = lookup (kChordExtensionNames, e.getStringAttribute ("Extension"));
    extension = extension >= 0 && extension <= 3 ? extension : 5;
    int alteration = lookup (kChordAlterationNames, e.getStringAttribute ("Alteration"));
    alteration = alteration >= 0 && alteration <= 7 ? alteration : 9;
    const int begin = readInt (e, "Begin", -1);
    const int end = readInt (e, "End", -1);
    const int bassFound = lookup (kNoteNames, e.getStringAttribute ("BassNote", "C"));
    const int bass = bassFound >= 0 ? bassFound : root;
    if (! (begin >= 0 && begin < end && end <= kMaxDocumentTick))
        return;

    auto block = riffer.makeChordBlock (base, root, { begin, end });
    const int kind = base <= 7 ? chordKindFromParts (base, extension, alteration) : 41;
    block->chord.set (root, kind, bass, {});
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
    lane->clear();
    std::vector<ControlPointPtr> run;
    for (auto* pe = e.getFirstChildElement(); pe != nullptr; pe = pe->getNextElement())
    {
        const int tick = readInt (*pe, "tick", 0);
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
    std::stable_sort (run.begin(), run.end(), [] (const auto& a, const auto& b) { return a->tick < b->tick; });
    for (auto& p : run)
        lane->insertPoint (p);
}
} // namespace

//==============================================================================
std::unique_ptr<juce::XmlElement> writeRiffXml (const RiffContent& riff)
{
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
    e.setAttribute ("Ver", "2.1");
    e.setAttribute ("PPQBase", "480");
    e.setAttribute ("loopMode", riff.loopEnabled ? "true" : "false");
    e.setAttribute ("loopStart", riff.loopStart);
    e.setAttribute ("loopEnd", riff.loopEnd);
    e.setAttribute ("Key", nameOf (kKeyNames, riff.keyIndex));
    for (int n = 0; n < kControllerSlotCount; ++n)
    {
        const int lane = riff.getSlotLane (n);
        if (lane < 0 || lane >= kControllerLaneCount)
            continue;
        e.setAttribute ("ccName-" + juce::String (n), kMidiCcKeys[lane]);
        e.setAttribute ("ccVisibility-" + juce::String (n), riff.isSlotVisible (n) ? 1 : 0);
    }
    if (riff.getTopSlot() >= 0 && riff.getTopSlot() < kControllerSlotCount)
        e.setAttribute ("ccAtTop", nameOf (kMidiCcKeys, riff.getTopSlotLane()));

    for (const auto& block : riff.getChordBlocks())
    {
        auto* c = e.createNewChildElement ("Chord");
        c->setAttribute ("ChordType", nameOf (kChordBaseNames, block->chord.base));
        c->setAttribute ("RootNote", nameOf (kNoteNames, block->chord.root));
        c->setAttribute ("Extension", nameOf (kChordExtensionNames, block->chord.extension));
        c->setAttribute ("Alteration", nameOf (kChordAlterationNames, block->chord.alteration));
        for (int id : block->chord.notes)
            c->createNewChildElement ("Note")->setAttribute ("ID", id);
        c->setAttribute ("Begin", block->begin);
        c->setAttribute ("End", block->end);
        c->setAttribute ("BassNote", nameOf (kNoteNames, block->chord.bass));
    }

    int id = 4;
    for (int lane = kRiffFirstStringLane; lane < kRiffFirstStringLane + kRiffStringCount; ++lane, --id)
    {
        if (riff.isLaneEmpty (lane))
            continue;
        auto* s = e.createNewChildElement ("String");
        s->setAttribute ("ID", id);
        riff.getLane (lane).forEachNote ([s] (const RiffNotePtr& n) {
            if (auto* tone = dynamic_cast<const KQRiffToneNote*> (n.get()))
                writeToneNote (*s, *tone);
        });
    }
    riff.getLane (kRiffFxLane).forEachNote ([&e] (const RiffNotePtr& n) {
        if (auto* fx = dynamic_cast<const KQRiffFXNote*> (n.get()))
            writeFxNote (e, *fx);
    });
    riff.getLane (kRiffLegatoLane).forEachNote ([&e] (const RiffNotePtr& n) {
        if (auto* leg = dynamic_cast<const KQRiffLegatoNote*> (n.get()))
            writeLegatoNote (e, *leg);
    });

    for (int j = 0; j < kControllerLaneCount; ++j)
        if (auto* lane = riff.getControllerLane (j); lane != nullptr && ! lane->getPoints().empty())
        {
            auto c = writeControllerLane (*lane);
            c->setTagName ("cc-" + kMidiCcKeys[j]);
            e.addChildElement (c.release());
        }
    return root;
}

//==============================================================================
int RiffDocumentReader::kindForExtension (const juce::String& extension)
{
    const auto word = extension.substring (1);
    if (word == "briff")
        return 3;
    const int sibling = kSiblingRiffExtensions.indexOf (word);
    if (sibling == 0)
        return 1;
    return sibling > 0 ? sibling + 3 : 0;
}

int RiffDocumentReader::stringIndexForId (int id) const noexcept
{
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

void readRiffXml (RiffDocumentReader& reader, KQRiffer& riffer, const juce::XmlElement& element,
                  const juce::String& extension)
{
    reader.kind = RiffDocumentReader::kindForExtension (extension);
    readHeader (reader, riffer, element);
    auto& riff = riffer.getContent();
    riff.clearElements();

    const juce::XmlElement* container = &element;
    for (auto* c = element.getFirstChildElement(); c != nullptr; c = c->getNextElement())
        if (c->getTagName().equalsIgnoreCase ("Measure"))
        {
            container = c;
            break;
        }

    const bool ccLayout = hasCcLayout (reader, riff.version);
    if (ccLayout)
        readLaneSlots (riff, element);
    else
        riff.resetControllerSlots();

    for (auto* c = container->getFirstChildElement(); c != nullptr; c = c->getNextElement())
    {
        const auto tag = c->getTagName();
        if (tag.equalsIgnoreCase ("String"))
        {
            const int s = reader.stringIndexForId (readInt (*c, "ID", 0));
            if (s < 0)
                continue;
            for (auto* n = c->getFirstChildElement(); n != nullptr; n = n->getNextElement())
                readToneNote (reader, riffer, *n, s);
        }
        else if (tag.equalsIgnoreCase ("Chord"))
        {
            readChordBlock (riffer, *c);
        }
        else if (tag.equalsIgnoreCase ("Note"))
        {
            if (readInt (*c, "FX", 0) == 1)
                readFxNote (riffer, *c);
            else if (readInt (*c, "Leg", 0) == 1)
                readLegatoNote (riffer, *c);
        }
        else if (ccLayout && tag.startsWith ("cc-"))
        {
            const int lane = lookup (kMidiCcKeys, tag.substring (3), true);
            if (lane >= 0 && lane < kControllerLaneCount)
                readControllerLane (riffer, lane, *c);
        }
    }

    if (! riff.getChordBlocks().empty())
        riff.sortChordBlocks();
    const int length = riff.getLengthInTicks();
    if (length > 0)
        for (int s = 0; s < kRiffStringCount; ++s)
            riff.relinkStringLane (s, { 0, length });
    riff.getVelocityLane().rebuildItems (riff);
}

void loadRiffDocument (KQRiffer& riffer, const juce::XmlElement* element, const juce::String& extension)
{
    auto& content = riffer.getContent();
    content = RiffContent {};
    if (element != nullptr)
    {
        RiffDocumentReader reader;
        readRiffXml (reader, riffer, *element, extension);
    }
    else
    {
        riffer.setTimeSignature (4, 4, true);
        riffer.setQuantize (4);
    }
    content.extension = extension;
    riffer.contentChanged();
}

juce::File riffFileFor (const juce::String& folder, const juce::String& name)
{
    if (! juce::File::isAbsolutePath (folder) || name.trim().isEmpty())
        return {};
    return zev::platform::childOf (juce::File (folder), { name + kRiffDocumentExtension });
}

bool saveRiffFile (RiffContent& riff)
{
    riff.savedMeasures = riff.measures;
    riff.setClean (true, true);
    const auto target = riffFileFor (riff.path, riff.name);
    if (target == juce::File())
        return false;
    const auto element = writeRiffXml (riff);
    return zev::platform::writeXmlFile (*element, target);
}
