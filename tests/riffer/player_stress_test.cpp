// Play while editing: the message thread edits, seeks and switches while the audio thread renders (free-running
// slices and host blocks) and the generator thread rebuilds. Built for ThreadSanitizer (`./zev test --tsan`);
// ZEV_STRESS_MS lengthens the runs (300 ms by default).
#include "riffer/RiffDocument.h"
#include "riffer/RiffInvariants.h"
#include "riffer/ZUNRiffer.h"
#include "tests/riffer/riffer_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <thread>

using namespace zev::test;

namespace
{
// Sets the running time of both tests. An unset variable gives 300; a set one goes through atoi
// and is raised to at least 50, so "20" and a word that is no number, which atoi reads as 0, both
// give 50.
int stressMilliseconds()
{
    const char* env = std::getenv ("ZEV_STRESS_MS");
    return env != nullptr ? std::max (50, std::atoi (env)) : 300;
}
} // namespace

// The test's own thread stands in for the message thread and the lambda below for the audio
// thread. The seeds are fixed, so each thread draws the same random numbers in every run, but how
// the threads interleave still varies.
TEST (RiffPlayerStress, EditingWhilePlayingStaysCleanOnThreeThreads)
{
    const int durationMs = stressMilliseconds();

    ZUNRiffer riffer;
    auto& player = riffer.getPlayer();
    RecordingRiffOutput out;
    player.setOutput (&out);
    player.clock.rate = 48000;
    player.clock.updateTempo (240.0f);
    riffer.getContent().setMeasureCount (2);
    riffer.contentChanged();

    std::atomic<bool> done { false };
    std::atomic<long> audioRounds { 0 };
    std::thread audio ([&]
    {
        std::mt19937 random (7);
        double hostTick = 0.0;
        // Quarter notes per sample at 240 a minute: one 512-sample host block covers 512 * bps *
        // 480 = 20.48 ticks. This stays fixed while the other thread changes the clock's tempo.
        const double bps = 240.0 / 60.0 / 48000.0;
        while (! done.load())
        {
            // About a third of the rounds are host blocks, the rest free-running slices. Both move
            // out.sample on by 512, so it stays a multiple of 512 and runPlayer resyncs once per
            // call, at its first sample.
            if (random() % 3 == 0)
            {
                if (! player.isPlaying())
                    player.startWithHost ((int) hostTick);
                juce::MidiBuffer midi;
                player.renderNextBlock (midi, hostTick, hostTick + 512 * bps * 480.0, bps);
                player.resyncPlayer();
                hostTick += 512 * bps * 480.0;
                if (hostTick > 3000.0 || random() % 17 == 0)
                {
                    // Jumps to a tick from 0 to 1999. The seek tells the player, since the next
                    // block no longer follows on from the last one.
                    hostTick = (double) (random() % 2000);
                    player.seekForHost ((int) hostTick);
                }
                if (random() % 11 == 0)
                    player.stopWithHost();
                out.sample += 512;
            }
            else
                runPlayer (player, out, 512);
            // Only the message log is dropped, so that it doesn't grow for the whole run. The set
            // of sounding notes is kept because the check at the end needs it.
            out.sent.clear();
            audioRounds.fetch_add (1);
        }
        // Stops the player whether the host or a request started it. The resync comes last to give
        // the player one more slice start after the request, as no further round follows.
        player.stopWithHost();
        player.requestStop();
        player.resyncPlayer();
    });

    std::mt19937 random (11);
    // Holds only notes the content accepted, newest last, so that op 3 removes one that was really
    // added.
    std::vector<std::shared_ptr<KQRiffToneNote>> notes;
    const auto start = juce::Time::getMillisecondCounter();
    // The unsigned difference stays right even if the millisecond counter wraps during the run.
    while (juce::Time::getMillisecondCounter() - start < (juce::uint32) durationMs)
    {
        // Ops 0 to 2 add a note and only op 3 removes one, so the riff tends to grow. Op 3 with no
        // notes left falls through to the last branch, the tempo change with a full rebuild.
        const int op = (int) (random() % 8);
        auto& content = riffer.getContent();
        // Changes made past the edit controller hold the content lock as it does.
        if (op <= 2)
        {
            const juce::ScopedLock edit (riffer.getContentLock());
            auto note = riffer.makeToneNote ((int) (random() % 3500), 90, (int) (random() % 4), (int) (random() % 12));
            note->end = note->begin + 20 + (int) (random() % 400);
            note->articulation = (int) (random() % 5);
            note->buildMidiMessages();
            if (content.addNote (note))
                notes.push_back (note);
            riffer.markDirty (RiffPart::toneNotes);
        }
        else if (op == 3 && ! notes.empty())
        {
            const juce::ScopedLock edit (riffer.getContentLock());
            content.removeNote (notes.back());
            notes.pop_back();
            riffer.markDirty (RiffPart::toneNotes);
        }
        else if (op == 4)
            riffer.seekTo ((int) (random() % 3800));
        else if (op == 5)
        {
            if (random() % 2 == 0)
                player.requestPlay();
            else
                player.requestStop();
        }
        else if (op == 6)
        {
            // The loop ends between 960 and 3360, at least 480 ticks after its start, so it is
            // never empty.
            player.setLoopRange (480, 480 + 480 * (int) (1 + random() % 6));
            player.setLoopEnabled (random() % 2 == 0);
            player.setMetronome ((int) (random() % 7), 100);
            player.setMetronomeOn (random() % 2 == 0);
        }
        else
        {
            player.clock.updateTempo (120.0f + (float) (random() % 120));
            riffer.markDirty (RiffPart::everything);
        }
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }
    done = true;
    // The join has to come before the checks: out is plain data that the audio thread writes
    // without a lock.
    audio.join();

    EXPECT_GT (audioRounds.load(), 10);
    EXPECT_FALSE (player.isPlaying());
    EXPECT_TRUE (out.sounding.empty());
    // out is declared after the riffer and so destroyed before it; the player must let go of it
    // first.
    player.setOutput (nullptr);
}

TEST (RiffPlayerStress, EditsUndoAndLoadsNeverMeetTheGeneratorsReads)
{
    // Every edit raises a rebuild, so the generator thread copies the notes while the next edit changes
    // them, relinks their strings or replaces the whole riff.
    const int durationMs = stressMilliseconds();
    ZUNRiffer riffer;
    riffer.getContent().setMeasureCount (4);
    riffer.contentChanged();
    auto& edit = riffer.getEditController();

    std::mt19937 random (5);
    std::vector<RiffNotePtr> notes;
    // Undo, redo and loading can change which notes the lanes hold, so the candidates are read
    // again after each of them.
    const auto collect = [&]
    {
        notes.clear();
        for (int lane = 0; lane < kRiffPitchLaneCount; ++lane)
            for (const auto& n : riffer.getContent().getLane (lane).getNotes())
                notes.push_back (n);
    };
    int rounds = 0;
    const auto start = juce::Time::getMillisecondCounter();
    // Does at least 50 rounds even when a slow build uses up the time sooner.
    while (juce::Time::getMillisecondCounter() - start < (juce::uint32) durationMs || rounds < 50)
    {
        ++rounds;
        const int op = (int) (random() % 10);
        const auto pick = [&] { return notes[(size_t) random() % notes.size()]; };
        // Adding whenever the list is empty also guards pick(), whose modulo would divide by zero.
        if (op <= 2 || notes.empty())
        {
            edit.beginTransaction ("Add", true);
            if (auto note = edit.addNewToneNote ((int) (random() % 4), (int) (random() % 12), (int) (random() % 7000)))
                notes.push_back (note);
        }
        else if (op == 3)
            edit.setNoteVelocity (pick(), 1 + (int) (random() % 127));
        else if (op == 4)
            edit.moveNoteX (pick(), (int) (random() % 200) - 100);
        else if (op == 5)
            edit.setNoteMuted (pick(), random() % 2 == 0);
        else if (op == 6)
            edit.setNoteEnd (pick(), (int) (random() % 7000));
        else if (op == 7 || op == 8)
        {
            if (op == 7)
                edit.undo();
            else
                edit.redo();
            collect();
        }
        else
        {
            const auto saved = writeRiffXml (riffer.getContent());
            loadRiffDocument (riffer, saved.get(), kRiffDocumentExtension);
            collect();
        }
        std::this_thread::sleep_for (std::chrono::microseconds (100));
    }

    // The riffer is still alive with its generator thread, so the content is checked under its
    // lock.
    const juce::ScopedLock done (riffer.getContentLock());
    EXPECT_TRUE (checkRiffInvariants (riffer.getContent()).isEmpty())
        << checkRiffInvariants (riffer.getContent()).joinIntoString ("\n");
}
