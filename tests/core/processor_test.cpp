// The processor as a host drives it: construction with the test library, blocks of any size and rate,
// suspension, state, offline renders, the transport follow with a scripted play head, and instances that
// share the database.

#include "core/base/LocalAppInfo.h"
#include "core/base/Settings.h"
#include "core/Zev2AudioProcessor.h"
#include "engine/KQMidiKeyboardState.h"
#include "presets/KQPresetManager.h"
#include "tests/support/LibrarySettings.h"
#include "tests/support/TempHome.h"
#include "tools/libgen/TestLibrary.h"

using zevlib::buildTestLibrary;

#include <gtest/gtest.h>

#include <future>
#include <limits>
#include <thread>

namespace
{
// The thread names carry the product code, so the tests build their expected names from it rather
// than from a fixed word.
juce::String app() { return juce::String (getAppInfo().getProductCode()); }

/** One home with the test library and settings for the whole program: the app identity keeps the folders
    it found first. */
class LibraryHome
{
public:
    // The home is built on the first call and lives until the program ends. Later calls return the
    // same object, so the library is generated once however many tests run.
    static LibraryHome& get()
    {
        static LibraryHome home;
        return home;
    }

    juce::File library() const { return libraryFolder; }
    bool ok() const { return error.isEmpty(); }
    juce::String error;

private:
    // The members are constructed before this body runs, so the temporary home exists when its
    // folder is asked for. A failed build returns before any settings are written and leaves its
    // reason in error, which makes ok() false.
    LibraryHome()
    {
        libraryFolder = home.home().getChildFile ("library");
        if (! buildTestLibrary (libraryFolder, error))
            return;
        // The settings have to be on disk before the first processor is constructed. SetUp sees to
        // that by calling get() ahead of every test body.
        zev::test::writeLibrarySettings (libraryFolder, true, 1, 2048);
    }

    zev::test::TempHome home;
    juce::File libraryFolder;
};

// Construction starts the load on a thread of its own, and a test that went on at once would race
// it. The processor comes back in a unique_ptr so that a test can destroy it at a chosen moment
// and look at what it gives back.
std::unique_ptr<Zev2AudioProcessor> makeLoaded()
{
    auto p = std::make_unique<Zev2AudioProcessor>();
    p->waitForLoadingThread();
    return p;
}

// Each pair is a note number and its sample offset within the block, all on channel 1 at one
// velocity. The offsets must lie inside the block the buffer is handed to.
juce::MidiBuffer notes (std::initializer_list<std::pair<int, int>> onsAndPositions, int velocity = 100)
{
    juce::MidiBuffer midi;
    for (auto [note, position] : onsAndPositions)
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity), position);
    return midi;
}

// The largest absolute sample over all channels, so a purely negative signal counts as well. An
// empty buffer gives 0.
float peakOf (const juce::AudioBuffer<float>& b)
{
    float peak = 0.0f;
    for (int c = 0; c < b.getNumChannels(); ++c)
        peak = juce::jmax (peak, b.getMagnitude (c, 0, b.getNumSamples()));
    return peak;
}

/** Renders `seconds` in blocks of `block` with a note at the start; returns the peak. */
float playNote (Zev2AudioProcessor& p, double rate, int block, double seconds, int note = 40)
{
    // Preparing here lets one instance be played at several rates and block sizes in turn.
    p.prepareToPlay (rate, block);
    juce::AudioBuffer<float> buffer (2, block);
    float peak = 0.0f;
    // Rounded up so that at least the wanted time is rendered: 0.3 s at 48000 Hz is 14400 samples,
    // which takes 4 blocks of 4096 but 14400 blocks of 1.
    const int blocks = (int) std::ceil (seconds * rate / block);
    for (int i = 0; i < blocks; ++i)
    {
        // Only the first block carries the note-on and no note-off ever follows, so the key stays
        // held through the whole render.
        auto midi = i == 0 ? notes ({ { note, 0 } }) : juce::MidiBuffer();
        buffer.clear();
        p.processBlock (buffer, midi);
        peak = juce::jmax (peak, peakOf (buffer));
    }
    return peak;
}

// A fatal failure in SetUp keeps the test body from running, so when the library could not be
// built each test reports that reason instead of failing later in an unrelated way.
class ProcessorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (LibraryHome::get().ok()) << LibraryHome::get().error;
    }
};
} // namespace

//==============================================================================
TEST_F (ProcessorTest, LoadsTheLibraryAndSharesItBetweenInstancesWithUseCounts)
{
    // The number in the thread name follows the instances alive at construction, not a running
    // total: with the first gone and the second still there, the third is again number 2.
    auto first = makeLoaded();
    EXPECT_EQ (first->getStatusText(), "Success");
    EXPECT_EQ (first->getThreadName(), app() + " Loading Thread 1");
    EXPECT_EQ (first->getParameterList().getNumParameters(), 426);

    const std::vector<juce::String> expected { "ZEVCm", "ZEVFg", "ZEVFgCom1" };
    EXPECT_EQ (first->getAcquiredDatabases(), expected);
    EXPECT_EQ (first->getInstrument().getExtraLayers(), 1) << "the loaded layer database must also play";
    // This pointer is still read after the first instance, and at the end every instance, has been
    // destroyed. The test therefore depends on the database object outliving the processors that
    // use it.
    auto* db = first->getDatabase();
    ASSERT_NE (db, nullptr);
    for (const auto& name : expected)
        EXPECT_EQ (db->getUseCount (name), 1) << name;

    auto second = makeLoaded();
    EXPECT_EQ (second->getThreadName(), app() + " Loading Thread 2");
    for (const auto& name : expected)
        EXPECT_EQ (db->getUseCount (name), 2) << name;
    EXPECT_EQ (Zev2AudioProcessor::getInstanceCount(), 2);

    first.reset();
    for (const auto& name : expected)
        EXPECT_EQ (db->getUseCount (name), 1) << name;
    auto third = makeLoaded();
    EXPECT_EQ (third->getThreadName(), app() + " Loading Thread 2");

    second.reset();
    third.reset();
    // When the last instance gives back its use the count reaches zero, and the data must then be
    // unloaded rather than kept.
    for (const auto& name : expected)
        EXPECT_FALSE (db->isLoaded (name)) << name;
}

// Three loads run in all, one from the constructor and two from the loop. If a reload took new
// uses without returning the old ones, the counts would end at 3 instead of 1.
TEST_F (ProcessorTest, AReloadOfTheSameLibraryKeepsExactlyOneUseEach)
{
    auto p = makeLoaded();
    auto* db = p->getDatabase();
    // A new folder setting reloads everything; the uses of the first load go back.
    for (int i = 0; i < 2; ++i)
    {
        p->loadInstrument (std::string ("ZEVFg") + "", true);
        // Each load has to finish before the next starts, and before the counts are read, or they
        // could be seen halfway through an exchange.
        p->waitForLoadingThread();
    }
    for (const juce::String name : { "ZEVCm", "ZEVFg", "ZEVFgCom1" })
        EXPECT_EQ (db->getUseCount (name), 1) << name;
}

TEST_F (ProcessorTest, PlaysAtEveryRateAndBlockSize)
{
    // One instance goes through all the cases, so each case after the first also tests a change of
    // rate or block size. The list has a block of a single sample and one of 333, which is no
    // power of two. The threshold only tells sound from silence.
    auto p = makeLoaded();
    struct Case { double rate; int block; };
    for (auto c : { Case { 44100, 512 }, Case { 48000, 1 }, Case { 48000, 4096 }, Case { 88200, 333 },
                    Case { 96000, 64 }, Case { 192000, 1024 } })
        EXPECT_GT (playNote (*p, c.rate, c.block, 0.3), 0.001f) << c.rate << " Hz, block " << c.block;
}

TEST_F (ProcessorTest, AFreshInstancePlaysAtTheSameLevelAtEitherEngineRate)
{
    // The first prepare at the rate the effects were built for must still start from the settings.
    float peaks[2] {};
    // Each rate gets a new processor, because a second prepare on the same one would test a rate
    // change and not the first prepare.
    const double rates[2] { 44100.0, 48000.0 };
    for (int i = 0; i < 2; ++i)
    {
        auto p = makeLoaded();
        peaks[i] = playNote (*p, rates[i], 512, 0.5);
    }
    EXPECT_GT (peaks[0], 0.01f);
    // The ratio may lie between 0.5 and 1.5, so this catches a gross difference in level and not
    // small ones. Silence at 48000 makes the ratio infinite and fails too.
    EXPECT_NEAR (peaks[0] / peaks[1], 1.0f, 0.5f) << peaks[0] << " at 44100, " << peaks[1] << " at 48000";
}

TEST_F (ProcessorTest, VaryingBlocksAndRepeatedPrepareKeepPlaying)
{
    auto p = makeLoaded();
    for (int round = 0; round < 3; ++round)
    {
        p->prepareToPlay (48000, 1024);
        // Seeding with the round number gives the same sequence of block sizes on every run, so a
        // failure can be repeated.
        juce::Random random (round);
        float peak = 0.0f;
        for (int i = 0; i < 60; ++i)
        {
            // The size runs from 1 to 1024: never empty, and never above the size announced to
            // prepareToPlay.
            const int n = 1 + random.nextInt (1024);
            juce::AudioBuffer<float> buffer (2, n);
            buffer.clear();
            auto midi = i == 0 ? notes ({ { 45, 0 } }) : juce::MidiBuffer();
            p->processBlock (buffer, midi);
            peak = juce::jmax (peak, peakOf (buffer));
        }
        EXPECT_GT (peak, 0.001f) << "round " << round;
        // Releasing at the end of each round makes the next prepare start from released resources,
        // the way a host stops and restarts its audio.
        p->releaseResources();
    }
}

// The comparison is with exactly zero, so even a tiny residue from the effects, such as noise or
// an offset, would fail.
TEST_F (ProcessorTest, NoMidiAtAllGivesSilence)
{
    auto p = makeLoaded();
    p->prepareToPlay (48000, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    for (int i = 0; i < 20; ++i)
    {
        juce::MidiBuffer midi;
        buffer.clear();
        p->processBlock (buffer, midi);
        EXPECT_EQ (peakOf (buffer), 0.0f);
    }
}

TEST_F (ProcessorTest, OnScreenKeyboardNotesPlay)
{
    auto p = makeLoaded();
    p->prepareToPlay (48000, 512);
    // The key is pressed on the keyboard state before any block runs, and the host's MIDI stays
    // empty below. Whatever sounds can only have come through the keyboard state.
    p->getKeyboardState()->noteOn (1, 40, 0.8f);
    juce::AudioBuffer<float> buffer (2, 512);
    float peak = 0.0f;
    for (int i = 0; i < 20; ++i)
    {
        juce::MidiBuffer midi;
        buffer.clear();
        p->processBlock (buffer, midi);
        peak = juce::jmax (peak, peakOf (buffer));
    }
    EXPECT_GT (peak, 0.001f);
}

TEST_F (ProcessorTest, ABurstOfNoteOnsPlaysWhatFitsAndLosesNoLaterMessage)
{
    // Plucks on the four open strings over and over at the first sample, so each re-plucks the last note of
    // its string (the voices fill with releases and stolen notes), then the last string's note off; the next
    // block plucks that string again.
    const int openStrings[] = { 40, 45, 50, 55 };
    // The room reserved for a block's host MIDI: 4096 bytes, each three-byte message with its 6-byte header.
    constexpr int messagesThatFit = 4096 / 9;
    // The sizes lie on both sides of the limit. 4096 / 9 is 455 messages, and the closing note-off
    // is one of them: 454 note-ons just fit, 455 are one too many.
    for (const int count : { 100, 220, 454, 455, 1000 })
    {
        SCOPED_TRACE (count);
        // A new instance for each count starts with no active voices and a dropped-event counter
        // at zero, which the exact count below relies on.
        auto p = makeLoaded();
        p->prepareToPlay (48000, 512);
        juce::AudioBuffer<float> buffer (2, 512);

        juce::MidiBuffer midi;
        for (int i = 0; i < count; ++i)
            midi.addEvent (juce::MidiMessage::noteOn (1, openStrings[i % 4], (juce::uint8) 100), 0);
        // This is the last message in the buffer, behind the whole burst. If messages were simply
        // cut off once the room was full, this one would go first and string 40 would keep
        // sounding.
        midi.addEvent (juce::MidiMessage::noteOff (1, 40), 300);
        buffer.clear();
        p->processBlock (buffer, midi);
        EXPECT_GT (peakOf (buffer), 0.01f);
        // With 455 note-ons and the note-off, 456 messages compete for 455 places and 1 is
        // dropped; with 1000 note-ons it is 1001 - 455 = 546. Below the limit the difference is
        // negative and max turns it into 0.
        EXPECT_EQ (p->getRealtimeCounters().droppedEvents, std::max (0, count + 1 - messagesThatFit))
            << "what did not fit is counted, note-ons only";

        // The last note of each string sounds; the note off reached its note whatever the burst before it.
        auto& voices = p->getInstrument().getAudioModule();
        // A voice counts when it carries the note, is not released, and is not pending with a
        // region set for what comes next. The lambda refers to the live voice list, so the same
        // check can be used again after the next block.
        const auto sounding = [&voices] (int note) {
            for (int i = 0; i < voices.getNumActiveVoices(); ++i)
                if (auto* v = voices.getActiveVoice (i); v->getNote() == note && ! v->isReleased()
                                                          && (! v->isPending() || v->getPendingNote().region == nullptr))
                    return true;
            return false;
        };
        for (const int note : { 45, 50, 55 })
            EXPECT_TRUE (sounding (note)) << note;
        EXPECT_FALSE (sounding (40));

        juce::MidiBuffer next;
        next.addEvent (juce::MidiMessage::noteOn (1, 40, (juce::uint8) 100), 10);
        buffer.clear();
        p->processBlock (buffer, next);
        EXPECT_TRUE (sounding (40)) << "the next block's note plays";
    }
}

// Suspensions are counted: two requests and one resume leave one outstanding, so processing must
// still be off. With a plain flag the inner resume would end the outer suspension as well.
TEST_F (ProcessorTest, SuspensionsNestAndSilenceTheInput)
{
    auto p = makeLoaded();
    p->prepareToPlay (48000, 256);

    p->setProcessingSuspended (true);   // a load
    p->setProcessingSuspended (true);   // a voice-count change inside it
    p->setProcessingSuspended (false);  // the voice-count change ends
    EXPECT_TRUE (p->isProcessingSuspended());

    // The buffer is filled with 0.5 rather than cleared, so input left in place would show up as a
    // peak of 0.5.
    juce::AudioBuffer<float> buffer (2, 256);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.5f, 256);
    auto midi = notes ({ { 40, 0 } });
    p->processBlock (buffer, midi);
    EXPECT_EQ (peakOf (buffer), 0.0f) << "the host's input must not pass through";
    EXPECT_TRUE (midi.isEmpty()) << "no MIDI is echoed while suspended";

    p->setProcessingSuspended (false);
    EXPECT_FALSE (p->isProcessingSuspended());
    // Nothing is outstanding here, so the count has to stay at 0. If it fell to -1, the next
    // suspend would only bring it back to 0 and the processor would report that it was running.
    p->setProcessingSuspended (false);   // an extra resume never goes below none
    p->setProcessingSuspended (true);
    EXPECT_TRUE (p->isProcessingSuspended());
    p->setProcessingSuspended (false);
}

TEST_F (ProcessorTest, ABypassedBlockIsSilentOrPassesTheInputAtEveryBlockSize)
{
    auto p = makeLoaded();
    for (const int block : { 1, 64, 333, 512, 4096 })
    {
        SCOPED_TRACE (block);
        p->prepareToPlay (48000, block);
        // The wrappers hand a bypassed block the scratch they keep: whatever it held must not come out.
        juce::AudioBuffer<float> buffer (2, block);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
                buffer.setSample (c, i, i % 3 == 0 ? std::numeric_limits<float>::quiet_NaN() : 4.4e27f);
        juce::MidiBuffer midi;
        p->processBlockBypassed (buffer, midi);
        // Each sample is compared on its own because a NaN can drop out of a maximum, while it
        // never compares equal to 0. The fatal assertion stops at the first bad sample instead of
        // reporting thousands.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
                ASSERT_EQ (buffer.getSample (c, i), 0.0f) << "channel " << c << ", sample " << i;
    }

    // Where the host switched the input on, its signal passes untouched.
    ASSERT_TRUE (p->enableAllBuses());
    ASSERT_EQ (p->getTotalNumInputChannels(), 2);
    // The bus layout has just changed, so the processor is prepared again before it gets another
    // block.
    p->prepareToPlay (48000, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    // A ramp from -0.128 to 0.127, with its sign flipped in the second channel, so a gain change,
    // a shift in time or swapped channels would all be seen.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
            buffer.setSample (c, i, 0.001f * (float) (i - 128) * (c == 0 ? 1.0f : -1.0f));
    // The block is processed in place, so the reference has to be a copy made beforehand.
    const juce::AudioBuffer<float> given (buffer);
    juce::MidiBuffer midi;
    p->processBlockBypassed (buffer, midi);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (buffer.getSample (c, i), given.getSample (c, i)) << "channel " << c << ", sample " << i;
}

TEST_F (ProcessorTest, ANoteLetGoWhileBypassedDoesNotHangWhenTheBypassEnds)
{
    auto p = makeLoaded();
    p->prepareToPlay (48000, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    auto on = notes ({ { 40, 0 } });
    p->processBlock (buffer, on);
    auto& voices = p->getInstrument().getAudioModule();
    // Counts the voices of any note that are not released, so the final check also catches a voice
    // left over on a note other than the one played.
    const auto held = [&voices] {
        int n = 0;
        for (int i = 0; i < voices.getNumActiveVoices(); ++i)
            n += voices.getActiveVoice (i)->isReleased() ? 0 : 1;
        return n;
    };
    ASSERT_GT (held(), 0);

    juce::MidiBuffer off;
    // The note-off arrives in a block that is bypassed, so it never passes through processBlock.
    // The bypassed path has to deal with it for the voice to be released.
    off.addEvent (juce::MidiMessage::noteOff (1, 40), 10);
    p->processBlockBypassed (buffer, off);
    for (int i = 0; i < 4; ++i)
    {
        juce::MidiBuffer none;
        p->processBlockBypassed (buffer, none);
    }
    // The check comes after one normal block, so it accepts a release made during the bypass as
    // well as one made when processing starts again.
    juce::MidiBuffer none;
    p->processBlock (buffer, none);
    EXPECT_EQ (held(), 0) << "the note its note-off missed still sounds";
}

TEST_F (ProcessorTest, KeysStillHeldWhenTheInstrumentCanPlaySoundThen)
{
    auto p = makeLoaded();
    p->prepareToPlay (48000, 256);
    auto& voices = p->getInstrument().getAudioModule();
    const auto sounding = [&voices] (int note) {
        for (int i = 0; i < voices.getNumActiveVoices(); ++i)
            if (auto* v = voices.getActiveVoice (i); v->getNote() == note && ! v->isReleased())
                return true;
        return false;
    };

    // As while the samples load: the player presses three keys, lets one go, and lets go of one the instrument
    // never heard pressed.
    p->setProcessingSuspended (true);
    juce::AudioBuffer<float> buffer (2, 256);
    // All three presses arrive while processing is suspended, so no voice can start for them yet.
    // The processor has to remember which keys are down.
    auto pressed = notes ({ { 40, 0 }, { 45, 10 }, { 50, 20 } });
    p->processBlock (buffer, pressed);
    juce::MidiBuffer released;
    // Key 45 was pressed before and must be forgotten again. Key 55 was never pressed, and its
    // note-off must not upset the record of the others.
    released.addEvent (juce::MidiMessage::noteOff (1, 45), 5);
    released.addEvent (juce::MidiMessage::noteOff (1, 55), 6);
    p->processBlock (buffer, released);
    EXPECT_EQ (peakOf (buffer), 0.0f);
    p->setProcessingSuspended (false);

    // This block carries no MIDI, so the voices found after it can only come from the remembered
    // keys 40 and 50.
    juce::MidiBuffer none;
    p->processBlock (buffer, none);
    EXPECT_TRUE (sounding (40));
    EXPECT_TRUE (sounding (50));
    EXPECT_FALSE (sounding (45)) << "a key let go before the instrument could play stays silent";
    EXPECT_GT (peakOf (buffer), 0.001f);
    p->getKeyboardState()->applyHostNotes();
    EXPECT_TRUE (p->getKeyboardState()->isNoteOn (1, 40)) << "the on-screen keyboard shows the held keys";

    // Only once: the next suspension starts with nothing held.
    juce::MidiBuffer off;
    off.addEvent (juce::MidiMessage::noteOff (1, 40), 0);
    off.addEvent (juce::MidiMessage::noteOff (1, 50), 0);
    p->processBlock (buffer, off);
    // Suspending and resuming with no block in between would start the keys a second time if the
    // record had not been emptied. Both were released just before, so they have to stay silent.
    p->setProcessingSuspended (true);
    p->setProcessingSuspended (false);
    p->processBlock (buffer, none);
    EXPECT_FALSE (sounding (40));
    EXPECT_FALSE (sounding (50));
}

// Changing the voice count suspends and resumes on its own account. That resume may end only its
// own suspension, not the one already held here, and the new count must still take effect.
TEST_F (ProcessorTest, AVoiceCountChangeDuringALoadLeavesProcessingSuspended)
{
    auto p = makeLoaded();
    p->setProcessingSuspended (true);
    p->getInstrument().setVoiceCount (32);
    EXPECT_TRUE (p->isProcessingSuspended());
    EXPECT_EQ (p->getInstrument().getVoiceCount(), 32);
    p->setProcessingSuspended (false);
}

//==============================================================================
TEST_F (ProcessorTest, StateRoundTripsIntoASecondInstance)
{
    auto a = makeLoaded();
    // The indices are looked up in the first instance's list and used for the second as well,
    // which works because both lists have the same order.
    auto& list = a->getParameterList();
    ASSERT_GE (list.indexOfId ("FX-Delay-Send-Reverb"), 0);
    a->setParameterNotifyingHost (list.indexOfId ("FX-Delay-Send-Reverb"), -20.0f, true);
    a->setParameterNotifyingHost (list.indexOfId ("S-Mod Time"), 333.0f, true);

    juce::MemoryBlock chunk;
    a->getStateInformation (chunk);
    // Eight bytes are the header alone, four of magic and four of length, so a larger chunk shows
    // that some XML follows.
    ASSERT_GT (chunk.getSize(), 8u);

    auto b = makeLoaded();
    b->setStateInformation (chunk.getData(), (int) chunk.getSize());
    // The state names its instrument, so restoring it can start another load. Reading the values
    // or saving again before that load ends would race it.
    b->waitForLoadingThread();
    juce::MemoryBlock again;
    b->getStateInformation (again);
    EXPECT_NEAR (b->getParameterList().getParameterValue (list.indexOfId ("FX-Delay-Send-Reverb")), -20.0f, 1e-5f);
    // Comparing the whole XML covers every saved value, among them the S-Mod Time set above, which
    // has no check of its own.
    EXPECT_EQ (a->getXmlFromBinary (chunk.getData(), (int) chunk.getSize())->toString(),
               b->getXmlFromBinary (again.getData(), (int) again.getSize())->toString());
}

TEST_F (ProcessorTest, InvalidChunksAndOtherRootsChangeNothing)
{
    auto p = makeLoaded();
    juce::MemoryBlock before;
    p->getStateInformation (before);

    // The lengths are given explicitly because the literals contain zero bytes, at which a plain C
    // string would end.
    std::vector<juce::MemoryBlock> bad;
    bad.emplace_back ("VC2!\0\0\0\0", 8);                     // exactly 8 bytes
    bad.emplace_back ("XXXX\x10\0\0\0<ZUN_STATE/>\0", 21);     // another magic
    bad.emplace_back ("VC2!\0\0\0\0<ZUN_STATE/>\0", 21);       // length 0
    // Its header and length are valid, so only the name of the root element gives a reason to
    // refuse it.
    juce::MemoryBlock other;
    p->copyXmlToBinary (juce::XmlElement ("NOT_A_STATE"), other);
    bad.push_back (other);
    // The header claims 65535 bytes and 9 follow it. Reading has to stop at the end of the data,
    // and the cut-off tag then fails to parse.
    bad.emplace_back ("VC2!\xff\xff\0\0<ZUN_STA", 17);         // longer than the data, not XML when cut

    for (const auto& chunk : bad)
        p->setStateInformation (chunk.getData(), (int) chunk.getSize());

    juce::MemoryBlock after;
    p->getStateInformation (after);
    // The saved states are compared byte for byte after all the bad chunks, so one changed
    // parameter from any of them is enough to fail.
    EXPECT_EQ (before, after);

    // Riff is the name of an element inside a state, so a known name is not enough: it is refused
    // as a root.
    EXPECT_FALSE (p->applyStateTree (juce::XmlElement ("Riff")));
}

TEST_F (ProcessorTest, StateFileRoundTripsAndBecomesTheCurrentPreset)
{
    auto p = makeLoaded();
    auto& list = p->getParameterList();
    const int index = list.indexOfId ("FX-Delay-Send-Reverb");
    ASSERT_GE (index, 0);
    p->setParameterNotifyingHost (index, -20.0f, true);

    // A state file in the global preset tree becomes the current preset when it is loaded.
    auto* presets = list.getGlobalPresetManager();
    const juce::File folder (presets->getRootFolder());
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("Round Trip.zevstate");
    p->saveStateToFile (file);
    // The preset manager has to know the file before it is loaded, since the load looks it up
    // there to make it current.
    presets->addPresetFile (file.getFullPathName());
    // Moving the value away from -20 after saving means the check below can pass only if the load
    // really brings it back.
    p->setParameterNotifyingHost (index, -3.0f, true);
    EXPECT_TRUE (p->loadStateFromFile (file));
    EXPECT_NEAR (list.getParameterValue (index), -20.0f, 1e-5f);
    EXPECT_EQ (presets->getCurrentPreset().path, file.getFullPathName());

    file.replaceWithText ("not xml at all");
    EXPECT_FALSE (p->loadStateFromFile (file));
    // The file is removed so that later tests do not meet a broken state in the preset folder.
    file.deleteFile();
}

TEST_F (ProcessorTest, StateRestoredBeforeTheFirstPrepareThenPlays)
{
    auto a = makeLoaded();
    juce::MemoryBlock chunk;
    a->getStateInformation (chunk);

    // No wait follows the construction, unlike in makeLoaded, so the state may arrive while the
    // constructor's own load is still running. The first prepare comes only in playNote.
    auto b = std::make_unique<Zev2AudioProcessor>();
    b->setStateInformation (chunk.getData(), (int) chunk.getSize());
    b->waitForLoadingThread();
    EXPECT_GT (playNote (*b, 48000, 512, 0.3), 0.001f);
}

//==============================================================================
TEST_F (ProcessorTest, OfflineRenderBeforePrepareRefusesCleanly)
{
    auto p = makeLoaded();
    juce::AudioBuffer<float> buffer (2, 4800);
    // The buffer starts at 0.5, so a refusal that merely returned would leave a peak of 0.5. The
    // output has to be cleared as well.
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.5f, 4800);
    auto midi = notes ({ { 40, 0 } });
    p->renderBlockWithMidi (buffer, midi);
    EXPECT_EQ (peakOf (buffer), 0.0f);
}

TEST_F (ProcessorTest, OfflineRenderPlaysTheGivenMidiAndResumes)
{
    auto p = makeLoaded();
    p->prepareToPlay (48000, 512);
    // One second is rendered in a single call, although the processor was prepared for blocks of
    // 512. The render has to cope with a buffer far longer than that.
    juce::AudioBuffer<float> buffer (2, 48000);
    buffer.clear();
    auto midi = notes ({ { 40, 0 }, { 47, 24000 } });
    p->renderBlockWithMidi (buffer, midi);
    // The second note starts at sample 24000, just behind the range measured, so only the first
    // note can satisfy this.
    EXPECT_GT (buffer.getMagnitude (0, 0, 24000), 0.001f);
    EXPECT_FALSE (p->isProcessingSuspended());
}

TEST_F (ProcessorTest, OfflineBlocksWaitForARunningLoad)
{
    auto p = makeLoaded();
    // The waiting tested here belongs to offline rendering, so the mode is set before the load and
    // the block.
    p->setNonRealtime (true);
    p->prepareToPlay (48000, 512);
    p->loadInstrument (std::string ("ZEVFgReload"), false);   // a name that fails: a real load runs
    juce::AudioBuffer<float> buffer (2, 512);
    auto midi = notes ({ { 40, 0 } });
    // The test does not wait for the loading thread itself. That the load is over in the next line
    // is due to this block having waited for it.
    p->processBlock (buffer, midi);
    EXPECT_FALSE (p->isLoading());
    EXPECT_NE (p->getStatusText(), "Success");
}

TEST_F (ProcessorTest, OfflineBlocksDoNotWaitForASuspensionThatIsNoLoad)
{
    // A state being read holds a suspension and may take the callback lock next (to start a load or
    // change the voice count): a block waiting on it under that lock would stall the bounce.
    auto p = makeLoaded();
    p->setNonRealtime (true);
    p->prepareToPlay (48000, 512);
    p->setProcessingSuspended (true);
    // The block runs on its own thread, so a stall shows as a timeout here instead of hanging the
    // test.
    auto block = std::async (std::launch::async, [&p] {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        const juce::ScopedLock sl (p->getCallbackLock());   // as the wrappers hold it
        p->processBlock (buffer, midi);
    });
    EXPECT_EQ (block.wait_for (std::chrono::seconds (10)), std::future_status::ready);
    // The check above does not end the test when it fails, so this line still runs and lets a
    // stuck block go. Without it the future's destructor would wait for that block forever.
    p->setProcessingSuspended (false);
}

//==============================================================================
namespace
{
/** A host transport the test moves by hand. */
struct ScriptedPlayHead final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (playing);
        info.setBpm (bpm);
        info.setTimeSignature (TimeSignature { 4, 4 });
        info.setPpqPosition (ppq);
        info.setTimeInSamples (samples);
        return info;
    }

    bool playing = false;
    double bpm = 120.0, ppq = 0.0;
    juce::int64 samples = 0;
};

class TransportTest : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        p = makeLoaded();
        p->setPlayHead (&head);
        p->prepareToPlay (rate, block);
        p->setParameterNotifyingHost (kRiffSync, 1.0f, true);
    }

    // The processor keeps a plain pointer to the play head, so it is taken back before the
    // fixture's members go.
    void TearDown() override { p->setPlayHead (nullptr); }

    /** One block at the play head's position; then the head moves on when it plays. */
    void step()
    {
        juce::AudioBuffer<float> buffer (2, block);
        buffer.clear();
        juce::MidiBuffer midi;
        p->processBlock (buffer, midi);
        // The block's buffer is read after processing, so this holds what the processor sent out
        // and not what the host sent in.
        lastMidi = midi;
        if (head.playing)
        {
            head.samples += block;
            // One block of 512 at 120 bpm and 48000 Hz is 512 * 120 / 60 / 48000, about 0.0213
            // quarter notes. Moving only after the block means a position set by a test is the one
            // the next block sees.
            head.ppq += block * head.bpm / 60.0 / rate;
        }
    }

    bool isOn (int index) { return p->getParameterList().getParameterValue (index) > 0.5f; }
    KQMidiPlayerV1& player() { return p->getRiffer().getPlayer(); }

    // Positions in the parameter list, not identifiers. If the order of the list changes, these
    // have to change with it.
    static constexpr int kRiffPlay = 411, kRiffSync = 412;
    double rate = 48000.0;
    int block = 512;
    // Declared before the processor, so it is destroyed after it.
    ScriptedPlayHead head;
    std::unique_ptr<Zev2AudioProcessor> p;
    juce::MidiBuffer lastMidi;
};
} // namespace

TEST_F (TransportTest, StartAtBarThreeStartsTheRiffThereAndStopTurnsItOff)
{
    head.ppq = 8.0;
    head.samples = (juce::int64) (8.0 * 0.5 * rate);
    head.playing = true;
    step();
    EXPECT_TRUE (player().isPlaying());
    // A quarter note has 480 ticks, and two 4/4 bars come before bar three: 8 * 480 = 3840.
    EXPECT_EQ (player().getCounters().lastStartTick.load(), 3840);
    EXPECT_TRUE (isOn (kRiffPlay));

    step();
    // A host that simply plays on must not start the riff again in the next block, so the count
    // stays at 1.
    EXPECT_EQ (player().getCounters().starts.load(), 1);

    head.playing = false;
    step();
    EXPECT_FALSE (player().isPlaying());
    EXPECT_FALSE (isOn (kRiffPlay));
}

TEST_F (TransportTest, AHostLoopBackSeeksTheRiffToItsStart)
{
    head.ppq = 16.0;
    head.samples = (juce::int64) (16.0 * 0.5 * rate);
    head.playing = true;
    step();
    step();
    // Starting may already have caused seeks, so the count is noted first and the jump is expected
    // to add exactly one.
    const int seeks = player().getCounters().seeks.load();

    head.ppq = 0.0;
    head.samples = 0;
    step();
    EXPECT_EQ (player().getCounters().seeks.load(), seeks + 1);
    EXPECT_EQ (player().getCounters().lastSeekTick.load(), 0);
}

TEST_F (TransportTest, PositionsPastTheRiffClampToItsLastTick)
{
    // 1000 quarter notes are tick 480000, far beyond the riff. It must start on its last valid
    // tick, its length minus one.
    head.ppq = 1000.0;
    head.samples = 10'000'000;
    head.playing = true;
    step();
    EXPECT_EQ (player().getCounters().lastStartTick.load(),
               p->getRiffer().getRiffLengthTicks() - 1);
}

TEST_F (TransportTest, PreRollKeepsTheRiffAtItsStart)
{
    // Two quarter notes before the start are 1 s, or -48000 samples, and would be tick -960. Both
    // blocks still lie before zero, so the riff has to stay at tick 0.
    head.ppq = -2.0;
    head.samples = -48000;
    head.playing = true;
    step();
    step();
    EXPECT_EQ (player().getCounters().lastStartTick.load(), 0);
    EXPECT_EQ (player().getCounters().lastSeekTick.load(), 0);
}

TEST_F (TransportTest, RiffNotesLandOnTheHostSampleAtEveryRate)
{
    for (double hostRate : { 48000.0, 96000.0, 192000.0 })
    {
        rate = hostRate;
        p->prepareToPlay (rate, block);
        // The riff's notes reach the host's MIDI buffer only with this switched on, and lastMidi
        // is where the test looks for them.
        p->getParameterList().uiSettings.midiOut = true;

        // A note on the second quarter note: 0.5 s in at 120 bpm.
        KQSequenceEvents notes;
        KQMidiMessageSequence::addNotePair (notes, KQSequenceEvent::make (480, 0x90, 40, 100, 0),
                                            KQSequenceEvent::make (900, 0x80, 40, 0, 0));
        player().setPendingNotes (KQMidiMessageSequence::toneList, notes);

        // Back to position 0, 120 bpm and stopped, so that each rate starts from the same
        // transport.
        head = {};
        head.playing = true;
        juce::int64 found = -1;
        // Enough blocks for one second, 93 + 2 at 48000 Hz, while the note is due after half of
        // that. The search ends with the first block that holds a note-on.
        for (int i = 0; i < (int) (rate / block) + 2 && found < 0; ++i)
        {
            // Taken before the step, because the step moves the head on to the next block.
            const auto start = head.samples;
            step();
            for (const auto m : lastMidi)
                if (m.getMessage().isNoteOn())
                    found = start + m.samplePosition;
        }
        ASSERT_GE (found, 0) << rate;
        // At 48000 Hz the note is due at sample 24000, and 96 samples either way are accepted.
        EXPECT_NEAR ((double) found, rate * 0.5, rate * 0.002) << rate;   // within 2 ms

        // The stopped block gives the next rate a real change from stopped to playing, which is
        // what starts the riff.
        head.playing = false;
        step();
    }
}

TEST_F (TransportTest, BypassedBlocksKeepTheClocksRunning)
{
    auto& module = p->getControlModule();
    const int before = module.getClock();
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    for (int i = 0; i < 10; ++i)
        p->processBlockBypassed (buffer, midi);
    // Ten blocks of 512 have to move the clock by 5120. The rate factor is 1 because the host runs
    // at 48000 Hz.
    EXPECT_EQ (module.getClock() - before, 10 * block * 48000 / 48000);
}

TEST_F (TransportTest, TheTabFollowsTheHostsBarStarts)
{
    // Eight 4/4 measures of four quarter notes on string 4 at fret m.
    auto song = std::make_unique<TabSong>();
    song->tempo = 120;
    TabTrack track;
    for (int s = 1; s <= 4; ++s)
        track.strings.push_back ({ s, 43 - 5 * (s - 1) });
    for (int m = 0; m < 8; ++m)
    {
        TabMeasure measure;
        measure.header.timeSignature.denominator.value = 4;
        for (int b = 0; b < 4; ++b)
        {
            TabBeat beat;
            // Each beat has two voices, of which only the first gets a note.
            beat.voices.resize (2);
            beat.voices[0].duration.value = 4;
            TabNote n;
            n.string = 4;
            n.fret = m;
            beat.voices[0].notes.push_back (n);
            measure.beats.push_back (beat);
        }
        // The header goes into the song's own list as well as with the measure, so both lists have
        // eight entries in the same order.
        song->measureHeaders.push_back (measure.header);
        track.measures.push_back (measure);
    }
    song->tracks.push_back (track);
    auto& tab = p->getTabPlayer();
    tab.setSong (std::move (song));
    // With riff sync off, the host's transport drives only the tab here.
    p->setParameterNotifyingHost (kRiffSync, 0.0f, true);
    p->setParameterNotifyingHost (ParamId::tPlaybackToggle, 1.0f, true);   // "T-Playback Toggle": follow the host

    // Measures count from 0 and last four quarter notes, so 8.0 is measure 2 and 20.0 is measure
    // 5. The second start goes backwards, so a tab that only ever moves forward would fail.
    const struct { double ppq; int measure; } starts[] = { { 8.0, 2 }, { 4.0, 1 }, { 20.0, 5 } };
    for (const auto& s : starts)
    {
        SCOPED_TRACE (s.ppq);
        head.playing = false;
        step();
        step();
        EXPECT_FALSE (isOn (413)) << "a stopped host stops the tab";
        head.ppq = s.ppq;
        head.samples = (juce::int64) (s.ppq * 0.5 * rate);
        head.playing = true;
        step();
        step();
        EXPECT_TRUE (isOn (413));
        EXPECT_EQ (tab.getPlayedMeasureIndex(), s.measure);
        // Two blocks are about 21 ms and a beat lasts 500 ms, so the tab must still be on the
        // first beat.
        EXPECT_EQ (tab.getPlayedBeatIndex(), 0);
    }
}

TEST_F (TransportTest, ARiffPlaysInStepWithTheHostThroughTempoAndALoopJump)
{
    auto& riffer = p->getRiffer();
    // Holding the generator thread keeps it from building the riff while the notes are added. The
    // test asks for the build itself with servePart.
    riffer.setGeneratorHeld (true);
    int string = 0;
    for (const int tick : { 0, 480, 1200, 1920 })
    {
        auto note = riffer.makeToneNote (tick, 100, string++, 2);
        // The end is changed after the note was made, so its MIDI has to be built again or it
        // would keep the old length.
        note->end = tick + 200;
        note->buildMidiMessages();
        ASSERT_TRUE (riffer.getContent().addNote (note));
    }
    // This has to follow the last addNote, since only what the riff contains at this moment is
    // built.
    riffer.servePart (RiffPart::everything);

    for (double hostRate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (hostRate);
        rate = hostRate;
        p->prepareToPlay (rate, block);
        p->getParameterList().uiSettings.midiOut = true;
        head = {};
        head.bpm = 100.0;
        // The host runs its blocks while stopped too; the riff's MIDI is in place before the start.
        for (int i = 0; i < 4; ++i)
            step();
        head.playing = true;

        // Where each riff note starts, in host samples from the start, and where the tempo puts it: the notes
        // are the riff's only notes that are not key switches (keys 40..77).
        std::vector<juce::int64> found;
        // Counts the samples played since the start and runs on through the loop jump, while the
        // head's own position goes back to 0. Notes from before and after the jump therefore share
        // one time line.
        juce::int64 elapsed = 0;
        const auto collect = [&] (juce::int64 start)
        {
            for (const auto m : p->getLastRiffMidi())
                if (const auto msg = m.getMessage(); msg.isNoteOn() && msg.getNoteNumber() >= 40 && msg.getNoteNumber() <= 77)
                    found.push_back (start + m.samplePosition);
        };
        // At 100 bpm and 48000 Hz a tick is 60 samples; at 44100 Hz it is 55.125, so ticks do not
        // always fall on whole samples.
        const double samplesPerTick = rate * 60.0 / head.bpm / 480.0;
        // The extra two blocks make up for rounding down. At 48000 Hz, 2000 ticks take 234 + 2
        // blocks, enough to pass the last note at tick 1920.
        const auto blocksFor = [&] (double ticks) { return (int) (ticks * samplesPerTick / block) + 2; };
        for (int i = 0; i < blocksFor (2000); ++i, elapsed += block)
        {
            step();
            collect (elapsed);
        }
        // The host loops back to the riff's start.
        const auto loopAt = elapsed;
        head.ppq = 0.0;
        head.samples = 0;
        // This stretch gets past tick 480 but ends well before 1200, so exactly two notes are
        // expected after the jump.
        for (int i = 0; i < blocksFor (500); ++i, elapsed += block)
        {
            step();
            collect (elapsed);
        }

        // The first note waits two ticks for its key switches.
        std::vector<double> predicted;
        for (const int tick : { 2, 480, 1200, 1920 })
            predicted.push_back (tick * samplesPerTick);
        for (const int tick : { 2, 480 })
            predicted.push_back ((double) loopAt + tick * samplesPerTick);
        // Fatal on purpose: the loop below uses one index for both lists, and a missing or doubled
        // note would shift every later comparison.
        ASSERT_EQ (found.size(), predicted.size());
        for (size_t i = 0; i < found.size(); ++i)
            EXPECT_NEAR ((double) found[i], predicted[i], 1.0) << i;

        // Stopping ends this rate's run, so the next one begins with a stopped transport and a new
        // start.
        head.playing = false;
        step();
        EXPECT_FALSE (player().isPlaying());
    }
}

TEST_F (TransportTest, ARiffFromAStatePlaysFromTheFirstBlockWithoutWaitingForTheGeneratorThread)
{
    // The generator thread serves nothing: only what the state load itself builds can play.
    p->getRiffer().setGeneratorHeld (true);
    // A state saved by this instance serves as the base, so everything except the riff is known to
    // load.
    juce::MemoryBlock chunk;
    p->getStateInformation (chunk);
    auto state = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
    ASSERT_NE (state, nullptr);
    // Every riff already in the state is removed, so the one built below is the only one to load.
    while (auto* old = state->getChildByName ("Riff"))
        state->removeChildElement (old, true);
    auto* riff = state->createNewChildElement ("Riff");
    riff->setAttribute ("Ver", "2.1");
    riff->setAttribute ("Measures", 1);
    riff->setAttribute ("Time-Signature", "4/4");
    auto* note = riff->createNewChildElement ("String");
    note->setAttribute ("ID", 3);
    note = note->createNewChildElement ("Note");
    note->setAttribute ("Velocity", 100);
    note->setAttribute ("Begin", 480);
    note->setAttribute ("End", 900);
    // Fret 2 on a string that gives 45 when open is note 47, the number searched for below.
    note->setAttribute ("Fret", 2);
    juce::MemoryBlock withRiff;
    juce::AudioProcessor::copyXmlToBinary (*state, withRiff);
    p->setStateInformation (withRiff.getData(), (int) withRiff.getSize());
    p->waitForLoadingThread();   // the state names the library: its load suspends the blocks meanwhile
    // Set after the load has finished, so it holds whatever value the state brought along.
    p->setParameterNotifyingHost (kRiffSync, 1.0f, true);

    // A few blocks while the host stands, then playing: the note on the second quarter note, 0.5 s in at 120 bpm.
    for (int i = 0; i < 4; ++i)
        step();
    head.playing = true;
    // If no note is found this stays at -1, which is far enough from the expected sample 24000 to
    // fail the check at the end.
    juce::int64 found = -1;
    for (int i = 0; i < (int) (rate / block) + 2 && found < 0; ++i)
    {
        const auto start = head.samples;
        step();
        for (const auto m : p->getLastRiffMidi())
            if (m.getMessage().isNoteOn() && m.getMessage().getNoteNumber() == 47)
                found = start + m.samplePosition;
    }
    EXPECT_NEAR ((double) found, rate * 0.5, 1.0);
    p->getRiffer().setGeneratorHeld (false);
}
