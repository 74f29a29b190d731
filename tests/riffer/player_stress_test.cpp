// Play while editing: the message thread edits, seeks and switches while the audio thread renders (free-running
// slices and host blocks) and the generator thread rebuilds. Built for ThreadSanitizer (`./zev test --tsan`);
// ZEV_STRESS_MS lengthens the run (300 ms by default).
#include "riffer/ZUNRiffer.h"
#include "tests/riffer/riffer_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <thread>

using namespace zev::test;

TEST (RiffPlayerStress, EditingWhilePlayingStaysCleanOnThreeThreads)
{
    const char* env = std::getenv ("ZEV_STRESS_MS");
    const int durationMs = env != nullptr ? std::max (50, std::atoi (env)) : 300;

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
        const double bps = 240.0 / 60.0 / 48000.0;
        while (! done.load())
        {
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
                    hostTick = (double) (random() % 2000);
                    player.seekForHost ((int) hostTick);
                }
                if (random() % 11 == 0)
                    player.stopWithHost();
                out.sample += 512;
            }
            else
                runPlayer (player, out, 512);
            out.sent.clear();
            audioRounds.fetch_add (1);
        }
        player.stopWithHost();
        player.requestStop();
        player.resyncPlayer();
    });

    std::mt19937 random (11);
    std::vector<std::shared_ptr<KQRiffToneNote>> notes;
    const auto start = juce::Time::getMillisecondCounter();
    while (juce::Time::getMillisecondCounter() - start < (juce::uint32) durationMs)
    {
        const int op = (int) (random() % 8);
        auto& content = riffer.getContent();
        if (op <= 2)
        {
            auto note = riffer.makeToneNote ((int) (random() % 3500), 90, (int) (random() % 4), (int) (random() % 12));
            note->end = note->begin + 20 + (int) (random() % 400);
            note->articulation = (int) (random() % 5);
            note->buildMidiMessages();
            if (content.addNote (note))
                notes.push_back (note);
            riffer.markDirty (3);
        }
        else if (op == 3 && ! notes.empty())
        {
            content.removeNote (notes.back());
            notes.pop_back();
            riffer.markDirty (3);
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
            player.setLoopRange (480, 480 + 480 * (int) (1 + random() % 6));
            player.setLoopEnabled (random() % 2 == 0);
            player.setMetronome ((int) (random() % 7), 100);
            player.setMetronomeOn (random() % 2 == 0);
        }
        else
        {
            player.clock.updateTempo (120.0f + (float) (random() % 120));
            riffer.markDirty (0);
        }
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }
    done = true;
    audio.join();

    EXPECT_GT (audioRounds.load(), 10);
    EXPECT_FALSE (player.isPlaying());
    EXPECT_TRUE (out.sounding.empty());
    player.setOutput (nullptr);
}
