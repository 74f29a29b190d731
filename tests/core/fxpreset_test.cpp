// Effect preset files: each kind round-trips its own parameters and nothing else, the text holds what the
// preset bar shows, files of another kind or no file at all are refused, equaliser and reverb loads are
// framed as one batch, and impulse-response paths must name WAV files.
#include "core/EffectPresets.h"
#include "core/ZUNParameterList.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace
{
namespace P = zev::fxpreset;

// Builds a parameter list with no processor, instrument or controller behind it. The change
// handler takes their place: it records the index and stores the value itself, so a test can read
// back what a load applied and see in which order.
struct TestList
{
    TestList()
        : list (nullptr, nullptr, nullptr,
                { [] (const juce::String&) { return juce::String ("FileNotFound"); },
                  [] (const juce::String&, const juce::String&) {} })
    {
        // The lambda holds `this`, so a TestList must stay where it was built; a copy or a move
        // would leave the handler writing to the old object. It calls storeValue rather than
        // setParameter, which keeps a change from leading back into the handler.
        list.setChangeHandler ([this] (int index, float value) {
            changed.push_back (index);
            list.storeValue (index, value);
        });
    }

    /** Every parameter off its default, so that a load must bring each one back. */
    void scramble()
    {
        for (int i = 0; i < ZUNParameterList::kNumParameters; ++i)
        {
            // A continuous parameter goes to 61 per cent of its range, so 0 to 10 gives 6.1. A
            // switch is flipped about 0.5. An integer takes its maximum, or its minimum when the
            // maximum is already the default, so it moves in either case.
            const auto* p = list.getParameter (i);
            float v = p->minimum + (p->maximum - p->minimum) * 0.61f;
            if (p->kind == KQParam::kindBool)
                v = p->defaultValue > 0.5f ? 0.0f : 1.0f;
            else if (p->kind == KQParam::kindInt)
                v = p->defaultValue != p->maximum ? p->maximum : p->minimum;
            list.storeValue (i, v);
        }
        changed.clear();
    }

    // A snapshot by value in index order: element i is parameter i, so two snapshots taken around
    // a load can be compared position by position.
    std::vector<float> values()
    {
        std::vector<float> v;
        for (int i = 0; i < ZUNParameterList::kNumParameters; ++i)
            v.push_back (list.getParameterValue (i));
        return v;
    }

    // Built before `changed`, which its handler writes to. That works because the handler is set
    // in the constructor's body, when both members exist.
    ZUNParameterList list;
    // One entry per handler call, in call order and with repeats kept, so a parameter applied
    // twice shows up twice.
    std::vector<int> changed;
};

// Records the order of the batch and path calls as short words. Reading the path is not logged, so
// one rack can serve a save and then a load and still show just the load's framing.
struct FakeRack : KQFxPresetTarget
{
    void beginEqualiserBatch() override { log.push_back ("beginEq"); }
    void endEqualiserBatch() override { log.push_back ("endEq"); }
    void beginReverbBatch() override { log.push_back ("beginReverb"); }
    void endReverbBatch() override { log.push_back ("endReverb"); }
    juce::String getReverbIrPath() override { return irPath; }
    void setReverbIrPath (const juce::String& path) override
    {
        log.push_back ("ir");
        irPath = path;
    }

    std::vector<std::string> log;
    // Starts non-empty so that a test can tell the three outcomes apart: path kept, path replaced,
    // path cleared to empty.
    juce::String irPath { "/keep/me.wav" };
};

// Both ends are included: range (3, 5) gives 3, 4, 5. A first above last gives an empty vector.
std::vector<int> range (int first, int last)
{
    std::vector<int> r;
    for (int i = first; i <= last; ++i)
        r.push_back (i);
    return r;
}
} // namespace

TEST (FxPresets, EachKindRoundTripsItsOwnParametersAndNothingElse)
{
    zev::test::TempHome home;
    for (int kind : { P::kCompressor, P::kEcho, P::kEqualiser, P::kReverb })
    {
        const auto* k = P::findKind (kind);
        ASSERT_NE (k, nullptr);
        const auto file = home.home().getChildFile (juce::String ("preset") + k->extension);

        TestList source;
        source.scramble();
        FakeRack rack;
        ASSERT_TRUE (P::savePreset (source.list, file, kind, "Me", "Rock", &rack)) << k->rootTag;

        // The target stays at its defaults while the source was scrambled, so a value inside the
        // kind's range can match the source only if the load brought it over.
        TestList target;
        const auto before = target.values();
        FakeRack targetRack;
        ASSERT_TRUE (P::loadPreset (target.list, file, kind, &targetRack)) << k->rootTag;

        const auto after = target.values();
        const auto expected = source.values();
        for (int i = 0; i < ZUNParameterList::kNumParameters; ++i)
        {
            const bool inKind = i >= k->firstIndex && i <= k->lastIndex;
            // Values travel through the file as text, hence the comparison with float tolerance.
            // Outside firstIndex to lastIndex the target must still hold what it had before the
            // load.
            EXPECT_FLOAT_EQ (after[(size_t) i], inKind ? expected[(size_t) i] : before[(size_t) i])
                << k->rootTag << " " << target.list.getParameter (i)->id;
        }
        // Comparing the whole sequence also catches a parameter applied twice, left out or applied
        // out of order, which the final values alone might not show.
        EXPECT_EQ (target.changed, range (k->firstIndex, k->lastIndex)) << "one change per parameter, in order";
        if (kind == P::kReverb)
        {
            // An empty path in the file would clear the target's path on loading, so finding it
            // intact shows that the save did not write an empty one.
            EXPECT_EQ (targetRack.irPath, "/keep/me.wav");
        }
    }
}

TEST (FxPresets, TheFileCarriesTheAuthorCategoryRatingAndEveryValue)
{
    zev::test::TempHome home;
    TestList t;
    t.list.storeValue (ParamId::fxCompToggle, 1.0f); // compressor on
    t.list.storeValue (ParamId::fxCompSoftKnee, 0.0f); // hard knee
    const auto file = home.home().getChildFile ("a.fxcompstate");
    ASSERT_TRUE (P::savePreset (t.list, file, P::kCompressor, "Ann", "Jazz", nullptr));

    const auto text = file.loadFileAsString();
    // Checked on the raw text, because the XML declaration and its CRLF ending are no longer
    // visible once the file is parsed.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("Compressor"));
    ASSERT_EQ (xml->getNumAttributes(), 3);
    EXPECT_EQ (xml->getAttributeName (0), "Author");
    EXPECT_EQ (xml->getAttributeValue (0), "Ann");
    EXPECT_EQ (xml->getAttributeName (1), "Category");
    EXPECT_EQ (xml->getAttributeValue (1), "Jazz");
    EXPECT_EQ (xml->getAttributeName (2), "Rating");
    EXPECT_EQ (xml->getAttributeValue (2), "0");
    ASSERT_EQ (xml->getNumChildElements(), 12);
    EXPECT_EQ (xml->getChildElement (0)->getStringAttribute ("Name"), "FX-Comp-Toggle");
    EXPECT_EQ (xml->getChildElement (0)->getStringAttribute ("Value"), "1.0");
    EXPECT_EQ (xml->getChildElement (3)->getStringAttribute ("Name"), "FX-Comp-SoftKnee");
    EXPECT_EQ (xml->getChildElement (3)->getStringAttribute ("Value"), "0.0");
    EXPECT_EQ (xml->getChildElement (11)->getStringAttribute ("Name"), "FX-Comp-CFReleaseTime");

    // Both switches are turned the other way first. Without this the values stored before the save
    // would still be there, and the checks below would pass even if the load did nothing.
    t.list.storeValue (ParamId::fxCompToggle, 0.0f);
    t.list.storeValue (ParamId::fxCompSoftKnee, 1.0f);
    ASSERT_TRUE (P::loadPreset (t.list, file, P::kCompressor, nullptr));
    EXPECT_EQ (t.list.getParameterValue (ParamId::fxCompToggle), 1.0f);
    EXPECT_EQ (t.list.getParameterValue (ParamId::fxCompSoftKnee), 0.0f);

    const auto off = P::createPreset (t.list, P::kEcho, nullptr);
    EXPECT_EQ (off->getChildElement (0)->getStringAttribute ("Value"), "-1.0") << "effect switches store off as -1";
    // Author, Category and Rating are therefore added on the way to the file by savePreset, not by
    // createPreset.
    EXPECT_EQ (off->getNumAttributes(), 0) << "the builders add no root attributes";

    const auto reverb = P::createPreset (t.list, P::kReverb, nullptr);
    // The path element comes last, at index 10, after the parameters. With no rack to ask, its
    // path is written as empty.
    ASSERT_EQ (reverb->getNumChildElements(), 11);
    EXPECT_TRUE (reverb->getChildElement (10)->hasTagName ("third_IR"));
    // The fallback "unset" separates an attribute that is present but empty from one that is
    // absent.
    EXPECT_EQ (reverb->getChildElement (10)->getStringAttribute ("path", "unset"), "");
}

TEST (FxPresets, AFileOfAnotherKindOrNoFileAtAllChangesNothing)
{
    zev::test::TempHome home;
    const auto root = home.home();
    auto write = [&] (const char* name, const juce::String& text) {
        auto f = root.getChildFile (name);
        f.replaceWithText (text);
        return f;
    };
    // The root is the compressor's, but one child names an echo parameter. A reader that matched
    // names without checking the root tag would switch the echo on.
    const auto compressorAsEcho = write ("c.fxechostate", "<Compressor><Parameter Name=\"FX-Comp-Toggle\" Value=\"-1\"/>"
                                                          "<Parameter Name=\"FX-Delay-Toggle\" Value=\"1\"/></Compressor>");
    const auto malformed = write ("m.fxeqstate", "<EQ><Parameter Name=\"FX-EQ-Toggle\" Value=\"-1");
    const auto empty = write ("e.fxeqstate", "");
    const auto good = write ("g.fxcompstate", "<Compressor><Parameter Name=\"FX-Comp-Ratio\" Value=\"4\"/></Compressor>");
    // Well-formed XML with a valid ratio after 300 blocks of 4096 spaces, about 1.2 MB. Its
    // content would be accepted, so the refusal has to come from its size.
    auto huge = root.getChildFile ("h.fxcompstate");
    {
        // The inner scope closes the stream, so the whole text is on disk before a case reads the
        // file.
        juce::FileOutputStream out (huge);
        out << "<Compressor>";
        const juce::String pad = juce::String::repeatedString (" ", 4096);
        for (int i = 0; i < 300; ++i)
            out << pad;
        out << "<Parameter Name=\"FX-Comp-Ratio\" Value=\"4\"/></Compressor>";
    }
    const auto pipe = root.getChildFile ("p.fxcompstate");
    // Opening a pipe for reading blocks until something writes to it, so a loader that opened this
    // one would hang the test rather than fail it.
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);

    struct Case
    {
        juce::File file;
        int kind;
        const char* what;
    };
    const std::vector<Case> cases = {
        { compressorAsEcho, P::kEcho, "a compressor root loaded as an echo preset" },
        { compressorAsEcho, P::kEqualiser, "a compressor root loaded as an equaliser preset" },
        { malformed, P::kEqualiser, "a file cut off in the middle" },
        { empty, P::kEqualiser, "an empty file" },
        { root.getChildFile ("missing.fxreverbstate"), P::kReverb, "a missing file" },
        { root, P::kCompressor, "a folder" },
        { pipe, P::kCompressor, "a pipe, which must not be opened" },
        { huge, P::kCompressor, "a file far larger than any preset" },
        { good, 0, "kind 0" },
        { good, 5, "kind 5" },
    };
    for (const auto& c : cases)
    {
        TestList t;
        FakeRack rack;
        const auto before = t.values();
        EXPECT_FALSE (P::loadPreset (t.list, c.file, c.kind, &rack)) << c.what;
        EXPECT_EQ (t.values(), before) << c.what;
        EXPECT_TRUE (t.changed.empty()) << c.what;
        // An empty log means that a refusal comes before a batch is begun, so the rack is never
        // left inside an unfinished one.
        EXPECT_TRUE (rack.log.empty()) << c.what;
    }

    TestList t;
    // The same file was refused above for kinds 0 and 5, so the kind was the reason. It also shows
    // that a preset naming a single parameter is accepted.
    ASSERT_TRUE (P::loadPreset (t.list, good, P::kCompressor, nullptr)) << "the same reader takes a good file";
    EXPECT_EQ (t.list.getParameterValue (ParamId::fxCompRatio), 4.0f);
}

TEST (FxPresets, NamesMatchExactlyAndOnlyWithinTheKindsRange)
{
    TestList t;
    const auto before = t.values();
    // Entries that must be passed over: a name in the wrong case, names that are not among this
    // kind's parameters, an element without a name and an unknown tag. The two MakeupGain entries
    // are the ones that apply, one with no value and one with a word for a value.
    const auto eq = juce::parseXML (juce::String (
        "<EQ><Parameter Name=\"fx-eq-toggle\" Value=\"-1\"/>"
        "<Parameter Name=\"FX-EQ-Freq-Ex1\" Value=\"500\"/>"
        "<Parameter Name=\"FX-ChannelEQ-1-Toggle\" Value=\"1\"/>"
        "<Parameter Name=\"FX-Comp-Ratio\" Value=\"8\"/>"
        "<Parameter Name=\"FX-EQ-MakeupGain\"/>"
        "<Parameter Name=\"FX-EQ-MakeupGain\" Value=\"six\"/>"
        "<Parameter Value=\"1\"/><Junk/></EQ>"));
    // Entries that are passed over do not fail the preset; the matching root is enough for a true
    // result.
    ASSERT_TRUE (P::applyPreset (t.list, *eq, P::kEqualiser, nullptr));

    const auto after = t.values();
    for (int i = 0; i < ZUNParameterList::kNumParameters; ++i)
        if (i != 45)
        {
            EXPECT_EQ (after[(size_t) i], before[(size_t) i]) << t.list.getParameter (i)->id;
        }
    // Index 45 is FX-EQ-MakeupGain. It appears twice because each of its two entries is applied in
    // turn, with no merging of repeats.
    EXPECT_EQ (t.changed, (std::vector<int> { 45, 45 })) << "a missing or unreadable value applies 0";
    EXPECT_EQ (after[45], 0.0f);
}

TEST (FxPresets, EqualiserAndReverbLoadsAreFramedAsOneBatch)
{
    zev::test::TempHome home;
    struct Case
    {
        int kind;
        std::vector<std::string> framing;
    };
    // The path has to be set between the two reverb calls, so that it belongs to the same batch as
    // the parameters. The compressor and the echo make no rack calls at all.
    const Case cases[] = { { P::kCompressor, {} },
                           { P::kEcho, {} },
                           { P::kEqualiser, { "beginEq", "endEq" } },
                           { P::kReverb, { "beginReverb", "ir", "endReverb" } } };
    for (const auto& c : cases)
    {
        TestList t;
        FakeRack rack;
        // Even an empty path is passed on to setReverbIrPath, so "ir" is expected in the log here
        // too.
        rack.irPath = "";
        // The name has no preset extension: the kind comes from the argument, not from the file
        // name.
        const auto file = home.home().getChildFile ("f" + juce::String (c.kind));
        ASSERT_TRUE (P::savePreset (t.list, file, c.kind, "", "", &rack));
        ASSERT_TRUE (P::loadPreset (t.list, file, c.kind, &rack));
        EXPECT_EQ (rack.log, c.framing) << "kind " << c.kind;
        const auto* k = P::findKind (c.kind);
        EXPECT_EQ (t.changed.size(), (size_t) (k->lastIndex - k->firstIndex + 1));
    }
}

TEST (FxPresets, ImpulseResponsePathsMustNameWavFiles)
{
    zev::test::TempHome home;
    const auto wav = home.home().getChildFile ("room.wav");
    ASSERT_TRUE (wav.replaceWithText ("RIFF"));
    const auto pipe = home.home().getChildFile ("pipe.wav");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const auto folder = home.home().getChildFile ("folder.wav");
    ASSERT_TRUE (folder.createDirectory());

    struct Case
    {
        juce::String path;
        juce::String result;
    };
    // An absolute path ending in .wav, in either case, is taken even if nothing exists there yet.
    // A relative path, another extension, or an existing pipe or folder is refused, and the rack
    // then keeps the path it had.
    const std::vector<Case> cases = {
        { "", "" },
        { wav.getFullPathName(), wav.getFullPathName() },
        { "/elsewhere/not-here-yet.WAV", "/elsewhere/not-here-yet.WAV" },
        { "room.wav", "/keep/me.wav" },
        { home.home().getChildFile ("room.aif").getFullPathName(), "/keep/me.wav" },
        { pipe.getFullPathName(), "/keep/me.wav" },
        { folder.getFullPathName(), "/keep/me.wav" },
    };
    for (const auto& c : cases)
    {
        TestList t;
        FakeRack rack;
        juce::XmlElement reverb ("Reverb");
        reverb.createNewChildElement ("third_IR")->setAttribute ("path", c.path);
        // A refused path does not fail the preset: the result is still true, and the rest of it
        // counts as applied.
        ASSERT_TRUE (P::applyPreset (t.list, reverb, P::kReverb, &rack));
        EXPECT_EQ (rack.irPath, c.result) << c.path;
    }

    TestList t;
    FakeRack rack;
    juce::XmlElement noPath ("Reverb");
    noPath.createNewChildElement ("third_IR");
    ASSERT_TRUE (P::applyPreset (t.list, noPath, P::kReverb, &rack));
    EXPECT_EQ (rack.irPath, "") << "no path attribute clears the user response";

    TestList e;
    FakeRack echoRack;
    juce::XmlElement echo ("Delay");
    // The path is empty on purpose. A reverb preset would clear the response with it, so the kept
    // path shows that the echo ignores the element.
    echo.createNewChildElement ("third_IR")->setAttribute ("path", "");
    ASSERT_TRUE (P::applyPreset (e.list, echo, P::kEcho, &echoRack));
    EXPECT_EQ (echoRack.irPath, "/keep/me.wav") << "only a reverb preset carries a response";
}

TEST (FxPresets, ALoadedPresetShowsAsAModificationOnlyWhenItDiffers)
{
    zev::test::TempHome home;
    TestList t;
    // Every value within its range, as the plug-in's list always holds them: a preset's values are limited
    // to their ranges when they are read.
    for (int i = 0; i < ZUNParameterList::kNumParameters; ++i)
        t.list.storeValue (i, t.list.getParameter (i)->defaultValue);
    // Takes the current values as the reference that isModified compares against.
    t.list.resetModifiedState();
    const auto same = home.home().getChildFile ("same.fxreverbstate");
    ASSERT_TRUE (P::savePreset (t.list, same, P::kReverb, "", "", nullptr));

    ASSERT_TRUE (P::loadPreset (t.list, same, P::kReverb, nullptr));
    EXPECT_FALSE (t.list.isModified());

    const auto other = home.home().getChildFile ("other.fxreverbstate");
    const float reference = t.list.getParameterValue (ParamId::fxReverbSend);
    // The lowered value is there just to be written into the second file. The reference is then
    // put back and the state updated, so the list counts as unmodified before the load.
    t.list.storeValue (ParamId::fxReverbSend, reference - 11.0f);
    ASSERT_TRUE (P::savePreset (t.list, other, P::kReverb, "", "", nullptr));
    t.list.storeValue (ParamId::fxReverbSend, reference);
    t.list.updateModifiedState (ParamId::fxReverbSend);
    ASSERT_FALSE (t.list.isModified());

    ASSERT_TRUE (P::loadPreset (t.list, other, P::kReverb, nullptr));
    EXPECT_TRUE (t.list.isModified()) << "the reference values are not reset by an effect preset";
}

TEST (FxPresets, ASaveThatCannotBeWrittenReportsFalse)
{
    zev::test::TempHome home;
    TestList t;
    // Missing parent folders are not created for the caller; the save fails instead.
    EXPECT_FALSE (P::savePreset (t.list, home.home().getChildFile ("no/such/folder/x.fxeqstate"), P::kEqualiser, "", "",
                                 nullptr));
    // Here the folder exists and can be written to, so it is the unknown kind 7 that makes the
    // save fail.
    EXPECT_FALSE (P::savePreset (t.list, home.home().getChildFile ("x.fxeqstate"), 7, "", "", nullptr));
}
