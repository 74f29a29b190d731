// zevfuzz: long seeded mutation campaigns against every reader of outside files, one harness at a time.
// The default tests run short campaigns of the same mutations; this runs millions. An input that crashes
// the process is written to the crash folder by the signal handler before the process dies.
//
//   zevfuzz HARNESS [--iterations N] [--seed S] [--crashes DIR]
//   harnesses: xml, xmlgrammar, state, vst3, settings, library, sample, tuning, midi, riffdoc, riffimport
//   (xmlgrammar feeds the XML reader documents made from XML's grammar with hostile constructs spliced in,
//   rather than byte mutations of one seed)
#include "core/HostStateGuard.h"
#include "core/Zev2AudioProcessor.h"
#include "core/base/LocalAppInfo.h"
#include "core/base/Settings.h"
#include "engine/SampleDatabase.h"
#include "engine/SampleFile.h"
#include "engine/SampleLibraryWriter.h"
#include "platform/XmlFiles.h"
#include "riffer/RiffDocument.h"
#include "riffer/RiffMidiImport.h"
#include "riffer/ZUNRiffer.h"
#include "tools/fuzz/Mutator.h"
#include "tests/support/Vst3StateFrame.h"
#include "tests/support/XmlGrammar.h"
#include "tools/libgen/TestLibrary.h"
#include "tools/zevhost/HostCore.h"

#include <csignal>
#include <cstdlib>
#include <functional>
#include <iostream>

#include <fcntl.h>
#include <unistd.h>

namespace
{
// What the signal handler writes: the input being read when the process died.
const void* currentInput = nullptr;
size_t currentSize = 0;
char crashPath[4096] = {};

// Runs in a process whose heap may already be damaged, so it keeps to plain system calls and a
// path that main prepared beforehand. Building a string here could crash again or hang on the
// allocator's lock.
void onCrash (int signal)
{
    const int fd = ::open (crashPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0)
    {
        if (currentInput != nullptr && currentSize > 0)
            [[maybe_unused]] const auto written = ::write (fd, currentInput, currentSize);
        ::close (fd);
    }
    // With the default action back in place, the raised signal ends the process with its original
    // cause as the exit status. Without the reset the signal would come back to this handler.
    std::signal (signal, SIG_DFL);
    std::raise (signal);
}

// The size leaves out the terminating zero, so readers get exactly the text's bytes and must rely
// on the length they are given.
juce::MemoryBlock bytesOf (const juce::String& text) { return { text.toRawUTF8(), text.getNumBytesAsUTF8() }; }

juce::MemoryBlock binaryOf (const juce::XmlElement& e)
{
    juce::MemoryBlock b;
    juce::AudioProcessor::copyXmlToBinary (e, b);
    return b;
}

// A small valid state with a root attribute and one or more of each child element used here, so
// that mutations can land in each of them.
juce::MemoryBlock seedState()
{
    juce::XmlElement seed ("ZUN_STATE");
    seed.setAttribute ("riffMetronomeVel", 90);
    seed.createNewChildElement ("Riff")->setAttribute ("Name", "Walk*");
    for (const char* id : { "M-Master Vol", "S-Mod Time", "Master Tune", "Max Voices", "S-Mod Hold Time" })
    {
        auto* e = seed.createNewChildElement ("Parameter");
        e->setAttribute ("Name", id);
        e->setAttribute ("Value", 1.0);
    }
    auto* c = seed.createNewChildElement ("Control");
    c->setAttribute ("ID", 69);
    c->setAttribute ("Parameter", "Hold Pedal Tog");
    seed.createNewChildElement ("Tune-Path")->setAttribute ("Value", "/tmp/none.ZEVFg");
    return binaryOf (seed);
}

/** The state as the VST3 wrapper frames it. */
juce::MemoryBlock seedVst3State()
{
    return zev::test::frameAsVst3State (seedState());
}

// Sixteen notes, keys 40 to 55, that do not overlap: each starts 96 ticks after the one before and
// lasts 90. Note 1, for example, runs from tick 96 to 186, and note 2 starts at 192. At 96 ticks
// to the quarter note that is one note per beat, and 500000 microseconds per beat is 120 beats per
// minute.
juce::MemoryBlock seedMidi()
{
    juce::MidiMessageSequence track;
    for (int i = 0; i < 16; ++i)
    {
        track.addEvent (juce::MidiMessage::noteOn (1, 40 + i, (juce::uint8) 100), i * 96.0);
        track.addEvent (juce::MidiMessage::noteOff (1, 40 + i), i * 96.0 + 90.0);
    }
    track.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0.0);
    juce::MidiFile file;
    file.setTicksPerQuarterNote (96);
    file.addTrack (track);
    juce::MemoryOutputStream out;
    file.writeTo (out);
    return out.getMemoryBlock();
}

int usage()
{
    std::cerr << "usage: zevfuzz xml|state|vst3|settings|library|sample|tuning|midi [--iterations N] [--seed S] [--crashes DIR]\n";
    return 2;
}
} // namespace

// Each harness branch supplies two things: a valid original, and a feed function that passes one
// input to its reader. The loop at the end is the same for all of them. Exit code 2 means a bad
// command line and 1 a failed setup.
int main (int argc, char* argv[])
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));
    // The value of an option is the argument after its name. An option that is missing, or that
    // comes last with nothing after it, takes the default.
    auto value = [&] (const char* name, const juce::String& otherwise) {
        const int i = args.indexOf (name);
        return i >= 0 && i + 1 < args.size() ? args[i + 1] : otherwise;
    };
    if (args.isEmpty())
        return usage();
    const auto harness = args[0];
    const auto iterations = value ("--iterations", "100000").getLargeIntValue();
    // The number is cut to 32 bits, so 4294967297 gives the same campaign as 1.
    const auto seed = (std::uint32_t) value ("--seed", "18").getLargeIntValue();
    const juce::File crashes (juce::File::getCurrentWorkingDirectory().getChildFile (value ("--crashes", "fuzz-crashes")));

    // A home of its own: the campaign never reads or writes the user's settings, presets or library.
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("zevfuzz-home", "");
    home.getChildFile ("Documents").createDirectory();
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_DOCUMENTS_DIR", home.getChildFile ("Documents").getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    // Started only after the environment points to the temporary home, so that folders looked up
    // from here on resolve inside it.
    juce::ScopedJuceInitialiser_GUI juceInit;

    crashes.createDirectory();
    // The name carries the harness and seed needed to repeat the run, such as xml-seed18.crash. A
    // later crash with the same pair overwrites the file.
    const auto crashFile = crashes.getChildFile (harness + "-seed" + juce::String (seed) + ".crash");
    // The array starts zeroed and at most 4095 bytes are copied, so the path stays terminated even
    // when it is cut.
    std::strncpy (crashPath, crashFile.getFullPathName().toRawUTF8(), sizeof (crashPath) - 1);
    // Installed before the harness is set up. A crash during setup leaves an empty crash file,
    // because there is no current input yet.
    for (int s : { SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL })
        std::signal (s, onCrash);

    const auto library = home.getChildFile ("library");
    const juce::String app (getAppInfo().getProductCode());
    // Creates the two settings files empty where they do not exist yet and leaves existing ones as
    // they are.
    auto makeSettings = [&] {
        for (auto* section : { "info", "inst" })
        {
            auto file = getConfigFile (section, app);
            file.getParentDirectory().createDirectory();
            if (! file.existsAsFile())
                file.create();
        }
    };

    juce::MemoryBlock original;
    std::function<bool (const juce::MemoryBlock&)> feed;   // true: the input was read as valid
    // The processor, the database and the scratch file live outside the branches because the feed
    // functions hold references to them and run long after the branch has ended.
    std::unique_ptr<Zev2AudioProcessor> processor;
    KQSampleDatabase db;
    const auto scratch = home.getChildFile ("input");
    auto writeScratch = [&] (const juce::File& f, const juce::MemoryBlock& bytes) {
        // JUCE opens an existing file for appending, so without the delete each input would be
        // added after the one before.
        f.deleteFile();
        juce::FileOutputStream out (f);
        if (bytes.getSize() > 0)   // an emptied input stays an empty file; JUCE would copy from null
            out.write (bytes.getData(), bytes.getSize());
    };

    if (harness == "xmlgrammar")
    {
        // The original stays empty here, since the loop takes its inputs from the grammar. The
        // binary reader gets the same bytes only to see that it survives them; the text reader
        // alone decides whether the input counts as valid.
        feed = [] (const juce::MemoryBlock& b) {
            zev::platform::parseBinaryXml (b.getData(), b.getSize());
            return zev::platform::parseXmlBytes (b.getData(), b.getSize()).document != nullptr;
        };
    }
    else if (harness == "xml")
    {
        original = bytesOf ("<?xml version=\"1.0\"?><!-- c --><ZUN_STATE A=\"&amp;\"><Riff><![CDATA[x]]><T a=\"1\"/></Riff></ZUN_STATE>");
        feed = [] (const juce::MemoryBlock& b) {
            zev::platform::parseBinaryXml (b.getData(), b.getSize());
            return zev::platform::parseXmlBytes (b.getData(), b.getSize()).document != nullptr;
        };
    }
    else if (harness == "state" || harness == "vst3")
    {
        // One processor takes all the inputs in turn, so state left by earlier ones can play a
        // part in a crash. If the saved input does not crash alone, run the same harness and seed
        // again.
        processor = std::make_unique<Zev2AudioProcessor>();
        original = harness == "state" ? seedState() : seedVst3State();
        const bool framed = harness == "vst3";
        feed = [&processor, framed] (const juce::MemoryBlock& b) {
            if (framed && zev::state::whyVst3StateIsUnsafe (b.getData(), b.getSize()) != nullptr)
                return false;
            // What the wrapper hands on once the framing is checked (the check keeps the size honest).
            processor->setStateInformation (b.getData(), (int) b.getSize());
            // An input counts as valid when loading it left no error message.
            return processor->getLastStateError().isEmpty();
        };
    }
    else if (harness == "settings")
    {
        makeSettings();
        original = bytesOf ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"Language\" val=\"Chinese\"/>\n"
                            "  <VALUE name=\"BufSize\" val=\"4096\"/>\n</PROPERTIES>\n");
        // Reads a number from the mutated file and then writes another value to that same file, so
        // both reading and updating meet damaged content. The verdict rests on the value read
        // before the write.
        feed = [&] (const juce::MemoryBlock& b) {
            writeScratch (getConfigFile ("info", app), b);
            const auto v = readConfigValue ("info", app, "BufSize");
            bufSizeFromReading (v);
            writeConfigValue ("info", app, "Language", "English");
            return ! isConfigNotFound (v);
        };
    }
    else if (harness == "library" || harness == "sample" || harness == "tuning")
    {
        juce::String error;
        if (! zevlib::buildTestLibrary (library, error))
        {
            std::cerr << "zevfuzz: cannot build the test library: " << error << "\n";
            return 1;
        }
        makeSettings();
        // Points the instrument folder setting at the generated library, so that lookups through
        // it do not depend on anything installed.
        writeConfigValue ("inst", app, "InstDir", library.getFullPathName());
        const auto description = descriptionFileFor (library, "ZEVCm");
        if (harness == "library")
        {
            description.loadFileAsData (original);
            feed = [&, description] (const juce::MemoryBlock& b) {
                writeScratch (scratch, b);
                const bool ok = db.loadInstrument (scratch.getFullPathName(), "Fuzz", 1024, nullptr, {}) == kqload::ok;
                // A loaded instrument is released at once so that the next input can use the same
                // name and the instruments do not pile up over the campaign.
                if (ok)
                    db.releaseInstrument ("Fuzz");
                return ok;
            };
        }
        else if (harness == "sample")
        {
            juce::Array<juce::File> compact;
            library.findChildFiles (compact, juce::File::findFiles, false, "*.kqw");
            if (compact.isEmpty() || ! compact.getFirst().loadFileAsData (original))
                return 1;
            // Edits fall at random positions, so a shorter seed puts more of them near the offsets
            // opened below. With 65536 bytes, about one first edit in sixteen lands in the first
            // 4096.
            original.setSize (juce::jmin ((size_t) 65536, original.getSize()));
            feed = [&] (const juce::MemoryBlock& b) {
                writeScratch (scratch, b);
                // A new file object for each input, so that nothing held for the previous contents
                // of the scratch file is used again.
                const auto file = std::make_shared<KQDBFile> ("Fuzz", "input", scratch);
                bool any = false;
                for (std::uint64_t offset : { 0, 64, 512, 4096 })
                {
                    KQWaveReader reader;
                    // The call stands on the left of the || so that each offset is tried. The
                    // other way round, the first success would skip the remaining ones.
                    any = reader.openSample (file, offset, 0) || any;
                }
                return any;
            };
        }
        else
        {
            // Loaded once and kept for the whole campaign, so that the instrument named by the
            // DBName in the seed below is present when the tuning is read.
            if (db.loadInstrument (description.getFullPathName(), "ZEVCm", 1024, nullptr, {}) != kqload::ok)
                return 1;
            original = bytesOf ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Infos><AuthorInfo Name=\"me\"/><SampleInfo>"
                                "<Sample ID=\"1\" DBName=\"ZEVCm\" Articulation=\"x\" RootNote=\"0\" VelLayer=\"0\" Cycle=\"0\" Tune=\"10\" Gain=\"0.5\"/>"
                                "</SampleInfo></Infos>");
            const auto tuning = home.getChildFile ("Fuzz.ZEVCm");
            feed = [&, tuning] (const juce::MemoryBlock& b) {
                writeScratch (tuning, b);
                return db.loadSampleInfo (tuning);
            };
        }
    }
    else if (harness == "midi")
    {
        original = seedMidi();
        feed = [&] (const juce::MemoryBlock& b) {
            writeScratch (scratch, b);
            juce::MidiMessageSequence sequence;
            juce::String error;
            return zevhost::readMidiFile (scratch, sequence, error);
        };
    }
    else if (harness == "riffdoc" || harness == "riffimport")
    {
        // The feed functions below hold their own shared pointer to the riffer, which keeps it
        // alive after this branch ends. All inputs go to this one riffer.
        auto riffer = std::make_shared<ZUNRiffer>();
        riffer->setGeneratorHeld (true);
        if (harness == "riffdoc")
        {
            for (int i = 0; i < 8; ++i)
            {
                auto n = riffer->makeToneNote (i * 240, 90, i % 4, i);
                // Each note ends 40 ticks before the next one starts: note 3 runs from 720 to 920,
                // and note 4 starts at 960.
                n->end = i * 240 + 200;
                riffer->getContent().addNote (n);
            }
            riffer->getContent().getControllerLane (1)->insertPoint (riffer->makeControlPoint (1, 10, 64.0f, 1));
            riffer->getContent().addChordBlock (riffer->makeChordBlock (1, 2, { 0, 960 }));
            // The seed comes from the program's own writer, so it begins as a document in the
            // current format, holding the notes, the control point and the chord block added
            // above.
            original = bytesOf (writeRiffXml (riffer->getContent())->toString());
            feed = [riffer] (const juce::MemoryBlock& b) {
                auto doc = zev::platform::parseXmlBytes (b.getData(), b.getSize());
                if (! doc)
                    return false;
                RiffDocumentReader reader;
                // Taken only once the text has parsed, and held while the reader works on the
                // riffer.
                const juce::ScopedLock edits (riffer->getContentLock());
                readRiffXml (reader, *riffer, *doc.document, ".briff");
                // Counts each input that parsed as XML; what the riff reader made of it does not
                // enter the verdict.
                return true;
            };
        }
        else
        {
            original = seedMidi();
            feed = [riffer] (const juce::MemoryBlock& b) {
                MidiFileRiff made;
                juce::String error;
                return makeRiffFromMidiFile (*riffer, b.getData(), b.getSize(), {}, false, made, error);
            };
        }
    }
    else
        return usage();

    // Both generators start from the seed, and only one is drawn from in a run. The same harness,
    // seed and iteration count therefore give the same inputs in the same order.
    zev::test::Mutator mutator (seed);
    zev::test::XmlGrammar grammar (seed);
    const bool fromGrammar = harness == "xmlgrammar";
    juce::int64 valid = 0;
    const auto started = juce::Time::getMillisecondCounterHiRes();
    for (juce::int64 i = 0; i < iterations; ++i)
    {
        // Each mutation starts again from the original, so edits do not build up from one input to
        // the next.
        const auto input = fromGrammar ? grammar.next() : mutator.mutate (original);
        // Recorded before the reader runs, so that the signal handler can find the bytes. They
        // belong to input, which outlives the call to feed.
        currentInput = input.getData();
        currentSize = input.getSize();
        valid += feed (input) ? 1 : 0;
        // Flushed at once, so that the progress is already visible if a later input kills the
        // process.
        if ((i + 1) % 100000 == 0)
            std::cout << harness << ": " << (i + 1) << " executions\n" << std::flush;
    }
    // The last input is gone by now. With the pointer cleared, a crash during shutdown does not
    // read freed memory.
    currentInput = nullptr;
    const double seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    std::cout << harness << ": " << iterations << " executions, " << valid << " read as valid, no crash, "
              << seconds << " s\n";
    // Destroyed while the temporary home still exists, in case closing the processor touches files
    // there.
    processor.reset();
    home.deleteRecursively();
    return 0;
}
