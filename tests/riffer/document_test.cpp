// The riff document: what the writer puts down, what the reader makes of it, seeded random riffs written and
// read back, documents of sibling instruments, and hostile documents that must leave a consistent riff.

#include "platform/XmlFiles.h"
#include "riffer/RiffDocument.h"
#include "riffer/RiffInvariants.h"
#include "riffer/ZUNRiffer.h"
#include "tables/SharedVocabulary.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
// Joins whatever violations the checker lists and compares the text with an empty string, so a
// failure prints each broken rule. Being a macro, it reports the line of the test that used it. It
// doesn't stop the test.
#define EXPECT_CONSISTENT(content) EXPECT_EQ (checkRiffInvariants (content).joinIntoString ("\n"), "")

// Adds a tone note of fixed velocity straight to the content. The end is set after the note is
// made, so the MIDI messages are built only then, and the note is added last; makeRandomRiff keeps
// the same order.
std::shared_ptr<KQRiffToneNote> addTone (ZUNRiffer& riffer, int string, int fret, int begin, int end)
{
    auto note = riffer.makeToneNote (begin, 90, string, fret);
    note->end = end;
    note->buildMidiMessages();
    EXPECT_TRUE (riffer.getContent().addNote (note));
    return note;
}

// A parse error is recorded as a failure but still returns null, and callers dereference the
// result at once, so only well-formed text belongs here. The mutation test calls the platform
// parser itself, because there a refusal is an expected outcome.
std::unique_ptr<juce::XmlElement> parse (const juce::String& text)
{
    auto r = zev::platform::parseXmlText (text);
    EXPECT_TRUE (r.document != nullptr) << r.error;
    // The document is a member of a local, not a local itself, so the return would not move the
    // unique_ptr without being told to.
    return std::move (r.document);
}

// Each call uses a new reader, so nothing carries over from one document to the next. The
// extension stands in for the file name and takes part in choosing how string IDs are mapped.
void read (ZUNRiffer& riffer, const juce::XmlElement& e, const juce::String& ext = ".briff")
{
    RiffDocumentReader reader;
    readRiffXml (reader, riffer, e, ext);
}

/** A comparable text of every note, chord block and control point, and the header. */
juce::String describe (const RiffContent& riff)
{
    // The round trip compares nothing but this text and a few extra getters, so a field that isn't
    // printed here can be lost without a test noticing. A new field that gets written to the
    // document should be added here too.
    juce::StringArray out;
    out.add (riff.author + "|" + juce::String (riff.category) + "|" + juce::String (riff.measures) + "|"
             + juce::String (riff.numerator) + "/" + juce::String (riff.denominator) + "|" + juce::String (riff.quantizeIndex)
             + "|" + juce::String (riff.tempo) + "|" + juce::String (riff.type) + "|" + juce::String (riff.rating) + "|"
             + juce::String ((int) riff.loopEnabled) + "|" + juce::String (riff.loopStart) + "|" + juce::String (riff.loopEnd)
             + "|" + juce::String (riff.keyIndex));
    // Lane 40 holds legato notes, 41 the FX notes, and 42 to 45 the tone notes of strings 0 to 3.
    for (int lane = 40; lane < 46; ++lane)
        riff.getLane (lane).forEachNote ([&] (const RiffNotePtr& n) {
            juce::String s;
            s << lane << ":" << n->begin << "-" << n->end << " v" << n->velocity << " p" << n->pitchIndex << " s"
              << n->string << " m" << (int) n->muted;
            // The casts give null for the other kinds of note, so a line carries the common part
            // plus the fields of its own kind. A note that came back as another kind would
            // therefore also show up as a difference.
            if (auto* t = dynamic_cast<const KQRiffToneNote*> (n.get()))
                s << " a" << t->articulation << " f" << t->fret << " o" << t->offVelocity << " l" << t->slideOutType;
            if (auto* f = dynamic_cast<const KQRiffFXNote*> (n.get()))
                s << " x" << f->fxArticulation;
            if (auto* g = dynamic_cast<const KQRiffLegatoNote*> (n.get()))
                s << " g" << g->legatoType;
            out.add (s);
        });
    for (const auto& b : riff.getChordBlocks())
        out.add ("chord " + juce::String (b->begin) + "-" + juce::String (b->end) + " " + juce::String (b->chord.root) + " k"
                 + juce::String (b->chord.kind) + " b" + juce::String (b->chord.bass));
    // Controller lanes run from 0 to 128, one more than the 128 MIDI controller numbers.
    for (int j = 0; j < 129; ++j)
        for (const auto& p : riff.getControllerLane (j)->getPoints())
            out.add ("cc" + juce::String (j) + " " + juce::String (p->tick) + "=" + juce::String (p->value) + " c"
                     + juce::String (p->curveType) + " " + juce::String (p->tickProportion) + "," + juce::String (p->valueProportion));
    return out.joinIntoString ("\n");
}

// Fills a riff with values the document can carry without loss; several ranges are narrower than
// the model for that reason. A seed repeats on one toolchain only: the standard leaves open how
// the distribution maps the engine's numbers and in which order the arguments of one call are
// drawn, so a failing seed may give another riff elsewhere.
void makeRandomRiff (ZUNRiffer& riffer, std::mt19937& rng)
{
    // Both bounds are inclusive.
    auto pick = [&] (int lo, int hi) { return std::uniform_int_distribution<int> (lo, hi) (rng); };
    auto& riff = riffer.getContent();
    riffer.setTimeSignature (pick (0, 1) ? 4 : 7, pick (0, 1) ? 4 : 8);
    riffer.setQuantize (pick (0, 13));
    riff.measures = pick (1, 8);
    // Whole numbers only: the writer keeps a fraction but the reader takes the tempo as an
    // integer, so 97.5 would come back as 97.
    riff.tempo = (float) pick (40, 240);
    // Stops at 12 and the type below at 3, because category 13 and type 4 are written as empty
    // attributes and would not identify themselves when read.
    riff.category = pick (0, 12);
    riff.type = pick (0, 3);
    riff.rating = pick (0, 5);
    riff.keyIndex = pick (0, 23);
    // Contains the characters XML must escape, so the round trip also covers escaping in
    // attributes.
    riff.author = "A & <b> \"q\"";
    riff.loopEnabled = pick (0, 1) == 1;
    riff.loopStart = pick (0, 1000);
    // Drawn as a distance from the start, so the loop never ends before it begins; the two may be
    // equal.
    riff.loopEnd = riff.loopStart + pick (0, 1000);
    // Notes fall at random and may overlap in a lane. The results of addNote are not looked at,
    // since the two riffs are compared by what they hold in the end, not by what was offered.
    for (int i = 0; i < 40; ++i)
    {
        // The length is at least one tick, so no empty note is offered; the latest possible end is
        // 7900.
        const int begin = pick (0, 7000), end = begin + pick (1, 900);
        switch (pick (0, 2))
        {
            case 0:
            {
                // Velocity stops at 125 because the reader turns 126 and up into an accent,
                // articulation 1, and the note would come back changed. FX and legato notes may go
                // up to 127.
                auto n = riffer.makeToneNote (begin, pick (1, 125), pick (0, 3), pick (0, 12));
                n->end = end;
                n->offVelocity = pick (0, 127);
                // Gives 0, 3 or 4. Articulation 1 is left out, as the reader derives it from the
                // velocity.
                n->articulation = pick (0, 1) ? 0 : pick (3, 4);
                n->slideOutType = pick (0, 2);
                n->muted = pick (0, 5) == 0;
                n->buildMidiMessages();
                riff.addNote (n);
                break;
            }
            case 1: { auto n = riffer.newFXNote (pick (1, 127), pick (0, 13), begin, end); n->buildMidiMessages(); riff.addNote (n); break; }
            default: { auto n = riffer.newLegatoNote (pick (0, 1), pick (1, 127), begin, end); n->buildMidiMessages(); riff.addNote (n); break; }
        }
    }
    for (int i = 0; i < 4; ++i)
    {
        const int b = i * 1920;
        // Blocks lie back to back: the first covers 0 to 1920 and the second begins at 1920. The
        // width is one 4/4 measure whatever time signature was drawn.
        auto block = riffer.makeChordBlock (pick (0, 7), pick (0, 11), { b, b + 1920 });
        riff.addChordBlock (block);
    }
    for (int lane : { 0, 2, 65 })
        for (int i = 0; i < 5; ++i)
        {
            // Each point moves by at most 100 ticks within a step of 400, so the points of a lane
            // stay in order and no two share a tick: 0 to 100, 400 to 500 and so on.
            auto p = riffer.makeControlPoint (lane, i * 400 + pick (0, 100), (float) pick (0, 127), pick (0, 1));
            // Proportions are written for curve type 1 only, so changing them on another type
            // would be lost. Both values are exact in binary, which lets the printed texts match
            // exactly.
            if (p->curveType == 1)
                p->tickProportion = 0.25f, p->valueProportion = 0.75f;
            riff.getControllerLane (lane)->insertPoint (p);
        }
    // Comes last so that it runs over the final set of notes and the final length.
    riff.relinkStringNotes ({ 0, riff.getLengthInTicks() });
}
} // namespace

TEST (RiffDocument, TheWriterPutsDownTheHeaderAndSlotsOfTheCurrentLayout)
{
    ZUNRiffer riffer;
    auto& riff = riffer.getContent();
    riff.tempo = 120.0f;
    // Category 13 and type 4 have no name in the document; the attributes are expected to be empty
    // rather than to hold a number.
    riff.category = 13;
    riff.type = 4;
    auto e = writeRiffXml (riff);
    EXPECT_EQ (e->getTagName(), "Riff");
    EXPECT_EQ (e->getStringAttribute ("Tempo"), "120");
    EXPECT_EQ (e->getStringAttribute ("Category"), "");
    EXPECT_EQ (e->getStringAttribute ("Type"), "");
    EXPECT_EQ (e->getStringAttribute ("Ver"), "2.1");
    EXPECT_EQ (e->getStringAttribute ("Time-Signature"), "4/4");
    EXPECT_EQ (e->getStringAttribute ("Quantize"), "1/16");
    EXPECT_FALSE (e->hasAttribute ("ccName-2")) << "slot 2 shows the velocity lane";
    EXPECT_FALSE (e->hasAttribute ("ccVisibility-2"));
    EXPECT_EQ (e->getStringAttribute ("ccName-1"), "1.Mod");
    // The presence check is needed beside the next one, because getStringAttribute also gives an
    // empty string for an attribute that isn't there.
    EXPECT_TRUE (e->hasAttribute ("ccAtTop"));
    EXPECT_EQ (e->getStringAttribute ("ccAtTop"), "");
    // A whole tempo is written without decimals, a fractional one keeps them.
    riff.tempo = 97.5f;
    EXPECT_EQ (writeRiffXml (riff)->getStringAttribute ("Tempo"), "97.5");
}

TEST (RiffDocument, StringElementsCarryTheirIdsAndSkipEmptyStrings)
{
    ZUNRiffer riffer;
    // Strings 0 and 2 are filled, 1 and 3 stay empty. With four strings the ID is 4 minus the
    // index, so the IDs expected below are 4 and 2, in order of string index.
    addTone (riffer, 0, 3, 0, 480);
    addTone (riffer, 2, 5, 480, 960);
    auto p = riffer.makeControlPoint (1, 100, 64.0f, 2);
    riffer.getContent().getControllerLane (1)->insertPoint (p);
    auto e = writeRiffXml (riffer.getContent());
    juce::StringArray ids;
    for (auto* s = e->getChildByName ("String"); s != nullptr; s = s->getNextElementWithTagName ("String"))
        ids.add (s->getStringAttribute ("ID"));
    EXPECT_EQ (ids.joinIntoString (","), "4,2");
    auto* lane = e->getChildByName ("cc-" + kMidiCcKeys[1]);
    // Fatal, because the lane is dereferenced next; the whole document is printed to show which
    // tag was written instead.
    ASSERT_NE (lane, nullptr) << e->toString();
    auto* pe = lane->getFirstChildElement();
    EXPECT_EQ (pe->getStringAttribute ("value"), "64.0");
    EXPECT_EQ (pe->getStringAttribute ("curveType"), "curve");
    EXPECT_FALSE (pe->hasAttribute ("curvePointTickProp")) << "only curve type 1 writes proportions";
}

TEST (RiffDocument, SeededRandomRiffsSurviveAWriteAndReadThroughText)
{
    for (unsigned seed = 1; seed <= 30; ++seed)
    {
        std::mt19937 rng (seed);
        ZUNRiffer source;
        makeRandomRiff (source, rng);
        // Checked before writing, so that a riff the generator got wrong isn't mistaken for a
        // fault of the writer or the reader.
        ASSERT_EQ (checkRiffInvariants (source.getContent()).joinIntoString ("\n"), "") << seed;
        // Goes through text instead of handing over the element tree, so escaping and number
        // formatting are part of the trip.
        const auto text = writeRiffXml (source.getContent())->toString();

        ZUNRiffer target;
        addTone (target, 1, 1, 0, 100); // whatever the reader finds is replaced
        read (target, *parse (text));
        EXPECT_CONSISTENT (target.getContent());
        EXPECT_EQ (describe (target.getContent()), describe (source.getContent())) << "seed " << seed;
        // These are asked of the riffer or by slot and are not part of the description: the
        // content could match while the riffer still kept its old measure or grid, or the slots
        // showed other lanes.
        EXPECT_EQ (target.getNumerator(), source.getNumerator());
        EXPECT_EQ (target.getGridTicks(), source.getGridTicks());
        for (int slot = 0; slot < 5; ++slot)
            EXPECT_EQ (target.getContent().getSlotLane (slot), source.getContent().getSlotLane (slot));
    }
}

TEST (RiffDocument, ReadingFollowsTheDocumentsValueRules)
{
    ZUNRiffer riffer;
    // Each element exercises one rule, and the ones that must be dropped sit beside similar ones
    // that must stay, so a count of one proves both. In 3/4 a measure is 3 times 480, which is
    // 1440 ticks.
    read (riffer, *parse (R"(<Riff Ver="2.1" Tempo="97.5" Measures="3" Time-Signature="3/4" Key="Am" Category="Jazz">
        <String ID="4"><Note Velocity="127" Begin="10.9" End="500" Articulation="Sus" Fret="30"/></String>
        <String ID="1"><Note Velocity="80" Begin="0" End="100" Articulation="NH" Fret="12" NoteID="57"/></String>
        <String ID="9"><Note Velocity="80" Begin="0" End="100" Fret="1"/></String>
        <Note Leg="1" LegType="bz" Velocity="70" Begin="0" End="10"/>
        <Note Leg="1" LegType="XX" Velocity="70" Begin="0" End="10"/>
        <Chord ChordType="MINOR" RootNote="D" Begin="0" End="960" BassNote="F"/>
        <Chord ChordType="Maj" RootNote="E" Begin="500" End="500"/>
        </Riff>)"));
    const auto& riff = riffer.getContent();
    EXPECT_CONSISTENT (riff);
    EXPECT_EQ (riff.tempo, 97.0f) << "the tempo is read as an integer";
    EXPECT_EQ (riff.measures, 3);
    EXPECT_EQ (riffer.getTicksPerMeasure(), 1440);
    EXPECT_EQ (riff.keyIndex, 21);
    EXPECT_EQ (riff.category, 3);
    const auto low = riff.getLane (42).getNotes();
    ASSERT_EQ (low.size(), 1u);
    EXPECT_EQ (low[0]->begin, 10) << "a real position is truncated";
    auto* tone = dynamic_cast<KQRiffToneNote*> (low[0].get());
    EXPECT_EQ (tone->articulation, 1) << "velocity 126 and up accents";
    // 30 minus 12 gives 18.
    EXPECT_EQ (tone->fret, 18) << "fret 30 is lowered by an octave below the string's top fret";
    const auto harmonic = riff.getLane (42 + 2).getNotes();
    ASSERT_EQ (harmonic.size(), 1u) << "MIDI 57 moves from string 3 to its default string 2";
    EXPECT_EQ (harmonic[0]->getMidiNote(), 57);
    EXPECT_EQ (riff.getLane (40).getNotes().size(), 1u) << "an unknown legato type drops the note";
    ASSERT_EQ (riff.getChordBlocks().size(), 1u) << "an empty chord block is not made";
    EXPECT_EQ (riff.getChordBlocks()[0]->chord.root, 2);
    EXPECT_EQ (riff.getChordBlocks()[0]->chord.bass, 5);
    EXPECT_EQ (riff.getChordBlocks()[0]->chord.base, 1) << "chord types match ignoring case";
    EXPECT_EQ (riff.documentKey, 21);

    // The document key is the file's own only when a current document named one.
    const struct { const char* doc; int key, documentKey; } keys[] = {
        { R"(<Riff Ver="2.1" Key="--"/>)", 0, -1 },
        { R"(<Riff Ver="2.1" Key="am"/>)", 0, -1 },
        { R"(<Riff Ver="1.0" Key="Am"/>)", 21, -1 },
        { R"(<Riff Ver="2.0" Key="F#"/>)", 6, 6 },
    };
    // Key names are matched with their case, unlike chord types: "am" falls back to index 0 just
    // as "--" does, and neither counts as a named key. Version 1.0 sets the key index but leaves
    // the document key at -1, while 2.0 already counts as current.
    for (const auto& k : keys)
    {
        ZUNRiffer other;
        read (other, *parse (k.doc));
        EXPECT_EQ (other.getContent().keyIndex, k.key) << k.doc;
        EXPECT_EQ (other.getContent().documentKey, k.documentKey) << k.doc;
    }
}

TEST (RiffDocument, SiblingExtensionsMapStringIds)
{
    // The expected value is a string index from 0 to 3, or -1 for no string. The same count maps
    // differently by extension: of six strings, ID 5 is string 0 under .briff, while .sriff6
    // starts at ID 6, so its ID 2 would be index 4 and is refused. Extensions match in any case.
    struct Case { const char* ext; int numStr; int id; int expected; };
    const Case cases[] = {
        { ".briff", 4, 4, 0 }, { ".briff", 4, 1, 3 }, { ".briff", 6, 5, 0 }, { ".briff", 6, 1, -1 },
        { ".sriff6", 6, 6, 0 }, { ".sriff6", 6, 2, -1 }, { ".dorev", 4, 4, 0 }, { ".dorev", 6, 5, -1 }, { ".BRIFF", 4, 4, 0 }, { ".DoRev", 4, 4, 0 },
        { ".xml", 4, 4, -1 }, { ".briff", 4, 0, -1 }, { ".briff", 4, -3, -1 },
    };
    for (const auto& c : cases)
    {
        RiffDocumentReader reader;
        // Kind and string count are set by hand because no document is read here; the mapping
        // depends on both and on the ID.
        reader.kind = RiffDocumentReader::kindForExtension (c.ext);
        reader.stringCount = c.numStr;
        EXPECT_EQ (reader.stringIndexForId (c.id), c.expected) << c.ext << " " << c.id;
    }
}

TEST (RiffDocument, HostileValuesGiveAConsistentBoundedRiff)
{
    // Covers numbers beyond the int range, infinities and a nan, spans that run backwards, a
    // signature of 0/0, unknown names and a foreign root with nested measures. All of them are
    // well-formed XML, so it is the reader that has to cope, not the parser.
    const char* documents[] = {
        R"(<Riff Ver="2.1" Measures="999999999" Time-Signature="0/0" Tempo="1e30" loopStart="-5" loopEnd="99999999999"/>)",
        R"(<Riff Ver="2.1" Measures="-4" Time-Signature="4/3" Tempo="-7" Quantize="1/3"/>)",
        R"(<Riff Ver="2.1" Time-Signature="2147483647/2147483647"><String ID="4"><Note Begin="-50" End="10"/><Note Begin="1e300" End="nan"/><Note Begin="5" End="1" Fret="-2147483648"/><Note Fret="2147483647" Begin="0" End="4"/></String></Riff>)",
        R"(<Riff Ver="2.1"><Chord Begin="0" End="2147483647"/><Note FX="1" Begin="0" End="2147483647" Articulation="nope"/><cc-Bend><p tick="-1" value="inf"/><p tick="5" value="1e39" curveType="curve" curvePointTickProp="9"/></cc-Bend></Riff>)",
        R"(<Riff Ver="2.1"><Chord ChordType="user" Begin="0" End="10"><Note ID="-4"/><Note ID="999"/><Note ID="60"/><Note ID="64"/></Chord><String ID="1"><Note Articulation="NH" NoteID="2147483647" Begin="0" End="1"/></String></Riff>)",
        R"(<Other><Measure><String ID="4"><X Fret="2" Begin="0" End="1"/></String></Measure></Other>)",
    };
    for (const char* text : documents)
    {
        ZUNRiffer riffer;
        read (riffer, *parse (text));
        const auto& riff = riffer.getContent();
        EXPECT_CONSISTENT (riff);
        // The consistency check is joined by explicit bounds, so a huge count such as 999999999 is
        // held to 256 measures and a negative one is raised to 1.
        EXPECT_GE (riff.measures, 1) << text;
        EXPECT_LE (riff.measures, 256) << text;
        EXPECT_GE (riff.tempo, kRiffMinTempo) << text;
        EXPECT_LE (riff.tempo, kRiffMaxTempo) << text;
        // Must hold even for 0/0, whose measure would otherwise have no length.
        EXPECT_GT (riffer.getTicksPerMeasure(), 0) << text;
        EXPECT_GE (riff.loopStart, 0) << text;
        EXPECT_LE (riff.loopEnd, riff.getLengthInTicks()) << text;
    }
}

TEST (RiffDocument, SeededMutationsOfADocumentNeverBreakTheReader)
{
    std::mt19937 rng (7);
    ZUNRiffer source;
    makeRandomRiff (source, rng);
    // Kept as a std::string so that the edits below work on single bytes.
    const auto base = writeRiffXml (source.getContent())->toString().toStdString();
    // Markup characters break the structure; digits, signs, the dot and the e turn numbers into
    // other numbers, including exponents, so that many edits reach the reader's value handling.
    const char alphabet[] = "<>/=\"-0123456789.e abcRNS";
    for (int round = 0; round < 300; ++round)
    {
        auto text = base;
        const int edits = 1 + (int) (rng() % 8);
        for (int i = 0; i < edits; ++i)
        {
            // The remainder needs a text that isn't empty, which the check at the end of the loop
            // ensures for the next edit.
            const size_t at = rng() % text.size();
            switch (rng() % 3)
            {
                // One less than the array size, to leave out the terminating null character.
                case 0: text[at] = alphabet[rng() % (sizeof (alphabet) - 1)]; break;
                // Takes out 1 to 20 characters; erase stops at the end of the text if fewer are
                // left.
                case 1: text.erase (at, 1 + rng() % 20); break;
                default: text.insert (at, 1, alphabet[rng() % (sizeof (alphabet) - 1)]); break;
            }
            if (text.empty())
                text = "<Riff/>";
        }
        auto r = zev::platform::parseXmlText (juce::String (text));
        // A text the parser refuses never reaches the reader, so such rounds prove nothing about
        // it and are passed over.
        if (r.document == nullptr)
            continue;
        ZUNRiffer riffer;
        read (riffer, *r.document);
        // Fatal, so the run stops at the first broken round; with the fixed seed the round number
        // is enough to find the text again.
        ASSERT_EQ (checkRiffInvariants (riffer.getContent()).joinIntoString ("\n"), "") << "round " << round;
    }
}

TEST (RiffDocument, OlderDocumentsAreConvertedAsTheyWereMeant)
{
    {
        ZUNRiffer riffer;
        // Version 1.0 positions are grid steps counted from 1, with the end step included. With
        // 1/8 steps of 240 ticks, Begin 1 and End 2 give (1 - 1) * 240 = 0 to 2 * 240 = 480, and
        // the third note, 5 to 6, covers 960 to 1440.
        read (riffer, *parse (R"(<Riff Ver="1.0" Quantize="1/8" Time-Signature="4/4" Measures="4">
            <String ID="4">
              <Note Velocity="80" Begin="1" End="2" Fret="3" Legato="No Legato"/>
              <Note Velocity="80" Begin="3" End="4" Fret="3" Duration-Percentage="50" Legato="No Legato"/>
              <Note Velocity="80" Begin="5" End="6" Fret="3" Legato="1/4 Slide Out"/>
              <Note Velocity="80" Begin="7" End="8" Fret="3"/>
            </String>
            <Note FX="1" Velocity="80" Begin="9" End="10" Articulation="Breath" Duration-Percentage="10"/>
            </Riff>)"));
        const auto& riff = riffer.getContent();
        EXPECT_CONSISTENT (riff);
        EXPECT_EQ (riff.measures, 8) << "1/8 steps: the measure count doubles";
        const auto notes = riff.getLane (42).getNotes();
        ASSERT_EQ (notes.size(), 4u);
        EXPECT_EQ (notes[0]->begin, 0);
        EXPECT_EQ (notes[0]->end, 480) << "steps 0 to 2 of eighths";
        EXPECT_EQ (notes[1]->end - notes[1]->begin, 240) << "half its length";
        // The slide out has moved into a legato note of its own, so the tone note must not carry
        // one as well.
        EXPECT_EQ (dynamic_cast<KQRiffToneNote&> (*notes[2]).slideOutType, 0);
        EXPECT_EQ (dynamic_cast<KQRiffToneNote&> (*notes[3]).slideOutType, 1) << "an absent Legato slides out";
        const auto legato = riff.getLane (40).getNotes();
        ASSERT_EQ (legato.size(), 1u) << "the slide out becomes a legato note";
        // The tone note is 480 ticks long, and three quarters of that is 360. The legato note runs
        // on to 1560, past the tone note's end at 1440.
        EXPECT_EQ (legato[0]->begin, 960 + 360) << "three quarters into the note";
        EXPECT_EQ (legato[0]->end, 960 + 360 + 240) << "one grid step";
        ASSERT_EQ (riff.getLane (41).getNotes().size(), 1u);
        // The ten percent given in the document would have left 48 ticks.
        EXPECT_EQ (riff.getLane (41).getNotes()[0]->end - riff.getLane (41).getNotes()[0]->begin, 480) << "FX notes keep their length";
    }
    {
        ZUNRiffer riffer;
        // The triplet mark is attached to the time signature in the document but changes the grid;
        // the measure itself stays 4/4.
        read (riffer, *parse (R"(<Riff Ver="1.0" Quantize="1/8" Time-Signature="4/4Tri"/>)"));
        EXPECT_EQ (riffer.getContent().quantizeIndex, 10) << "1/8Tri";
        EXPECT_EQ (riffer.getNumerator(), 4);
    }
    {
        ZUNRiffer riffer;
        // Version 2.0 positions are already ticks. Sustain, bend and vibrato are still attributes
        // or children of notes, and the reader turns them into points of controller lanes 65, 0
        // and 2.
        read (riffer, *parse (R"(<Riff Ver="2.0" Time-Signature="4/4">
            <Note Sus="1" Begin="100" End="900"/>
            <String ID="3"><Note Velocity="80" Begin="0" End="100" Fret="2" Bend-Type="Bend"><p Position="0" Value="0"/><p Position="1" Value="4"/></Note>
              <Note Velocity="80" Begin="200" End="400" Fret="2" Vibrato-Type="Vib Rate 1/8" Vibrato-Percentage="50"/></String>
            <cc-Bend><p tick="5" value="3"/></cc-Bend>
            </Riff>)"));
        const auto& riff = riffer.getContent();
        EXPECT_CONSISTENT (riff);
        EXPECT_EQ (riff.getControllerLane (65)->getPoints().size(), 2u) << "the sustain span";
        const auto& bend = riff.getControllerLane (0)->getPoints();
        // Fatal, because front and back need points to look at.
        ASSERT_GE (bend.size(), 5u) << "the bend curve; a 2.0 document's lanes are not read";
        EXPECT_EQ (bend.front()->tick, 0);
        // The note ends at 100, and the last point sits one tick earlier. Its value is 0 although
        // the document's curve ends at 4, so the bend is undone before the note is over.
        EXPECT_EQ (bend.back()->tick, 99);
        EXPECT_EQ (bend.back()->value, 0.0f);
        const auto& vibrato = riff.getControllerLane (2)->getPoints();
        ASSERT_EQ (vibrato.size(), 2u);
        EXPECT_EQ (vibrato[0]->tick, 200);
        // 50 percent of 127.
        EXPECT_NEAR (vibrato[0]->value, 63.5f, 0.01f);
        EXPECT_EQ (vibrato[1]->tick, 399);
    }
    for (const char* hostile : { R"(<Riff Ver="1.0" Quantize="" Time-Signature="x"><String ID="4"><Note Begin="2147483647" End="-2147483648" Duration-Percentage="2147483647"/></String></Riff>)",
                                 R"(<Riff Ver="1" Quantize="1/0"><String ID="4"><Note Begin="1" End="99999999" Fret="1" Bend-Type="Bend"><p Position="nan" Value="-99"/><p Position="0.5" Value="999"/></Note></String></Riff>)" })
    {
        ZUNRiffer riffer;
        read (riffer, *parse (hostile));
        EXPECT_CONSISTENT (riffer.getContent());
        // The second document bends a note about a hundred million steps long. The limit checks
        // that the number of points doesn't grow with the length of the note.
        EXPECT_LE (riffer.getContent().getControllerLane (0)->getPoints().size(), 4200u);
    }
}

TEST (RiffDocument, OlderAndSiblingDocumentsKeepTheirStringsTripletTimingAndCurves)
{
    {
        // The six-string sibling's code picks its string mapping whatever the extension says.
        ZUNRiffer riffer;
        juce::String strings;
        // Each note begins at 100 times its ID, so the position found in a lane tells which ID was
        // mapped to it.
        for (int id = 1; id <= 6; ++id)
            strings << "<String ID=\"" << id << "\"><Note Velocity=\"80\" Begin=\"" << id * 100 << "\" End=\"" << id * 100 + 50 << "\" Fret=\"2\"/></String>";
        read (riffer, *parse ("<Riff Ver=\"2.1\" Inst=\"" + kSixStringSiblingCode + "\">" + strings + "</Riff>"));
        // String 0 takes ID 6 and string 3 takes ID 3. The default .briff extension is passed on
        // purpose: under it alone, ID 5 of six would be string 0.
        for (int s = 0; s < 4; ++s)
        {
            const auto& lane = riffer.getContent().getLane (42 + s).getNotes();
            ASSERT_EQ (lane.size(), 1u) << s;
            EXPECT_EQ (lane[0]->begin, (6 - s) * 100) << "string " << s << " is ID " << 6 - s;
        }
    }
    {
        // Triplet steps of eighths: two thirds of the straight positions. An unsaved legato-out note reaches
        // 20 ticks into the note that begins on the step it ends at.
        ZUNRiffer riffer;
        // A triplet eighth is 240 * 2 / 3 = 160 ticks. The middle note, steps 4 to 5, covers 3 *
        // 160 = 480 to 5 * 160 = 800, exactly where the third begins, and it names no Legato, so
        // it slides out and is extended.
        read (riffer, *parse (R"(<Riff Ver="1.0" Quantize="1/8" Time-Signature="4/4Tri" Measures="0">
            <String ID="4"><Note Velocity="80" Begin="1" End="2" Fret="3" Legato="No Legato"/>
              <Note Velocity="80" Begin="4" End="5" Fret="3"/><Note Velocity="80" Begin="6" End="7" Fret="5" Legato="No Legato"/></String>
            </Riff>)"));
        const auto& riff = riffer.getContent();
        EXPECT_EQ (riff.measures, 1) << "no measures scale to none, then the least";
        const auto notes = riff.getLane (42).getNotes();
        ASSERT_EQ (notes.size(), 3u);
        EXPECT_EQ (notes[0]->begin, 0);
        EXPECT_EQ (notes[0]->end, 320);
        EXPECT_EQ (notes[1]->begin, 480);
        EXPECT_EQ (notes[2]->begin, 800);
        EXPECT_EQ (notes[1]->end, 800 + 20) << "slides 20 ticks into the next note";
        EXPECT_EQ (notes[2]->end, 1120) << "no slide out, no extension";
        EXPECT_CONSISTENT (riff);
    }
    {
        // A vibrato span inside another: the first span's end moves to where the second begins, at its depth.
        ZUNRiffer riffer;
        // The first note names no vibrato type and still gets a span from its percentage, while NV
        // suppresses the third despite its 100 percent.
        read (riffer, *parse (R"(<Riff Ver="2.0">
            <String ID="4"><Note Velocity="80" Begin="0" End="1000" Fret="3" Vibrato-Percentage="50"/></String>
            <String ID="3"><Note Velocity="80" Begin="500" End="800" Fret="3" Vibrato-Type="Vib Rate 1/16" Vibrato-Percentage="100"/>
              <Note Velocity="80" Begin="900" End="950" Fret="3" Vibrato-Type="NV" Vibrato-Percentage="100"/></String>
            </Riff>)"));
        std::vector<std::pair<int, float>> got;
        for (const auto& p : riffer.getContent().getControllerLane (2)->getPoints())
            got.push_back ({ p->tick, p->value });
        // Compared as a whole list, so extra points fail too: none may be left at 999, the first
        // span's own last tick, nor at 900 or 949 from the NV note.
        const std::vector<std::pair<int, float>> want { { 0, 63.5f }, { 500, 127.0f }, { 799, 0.0f } };
        EXPECT_EQ (got, want);
        EXPECT_CONSISTENT (riffer.getContent());
    }
}
