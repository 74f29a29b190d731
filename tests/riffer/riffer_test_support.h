#pragma once

// A riff player's output that records what the player did, sample by sample, and a driver that runs the
// player as the instrument would: a resync at the start of every slice, one clock tick per sample.

#include "riffer/KQMidiPlayerV1.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace zev::test
{
class RecordingRiffOutput final : public KQRiffOutput
{
public:
    struct Sent
    {
        long sample;
        std::uint8_t status, d1, d2;
    };

    bool addPlayerTask (KQClock& player, const double* increment) noexcept override
    {
        if (refuseTasks)
            return false;
        player.start (1.0, 1.0 / kRiffTicksPerQuarter, increment, 0.0, true, false);
        task = &player;
        return true;
    }
    void removePlayerTask (KQClock& player) noexcept override
    {
        if (task == &player)
        {
            player.stop();
            task = nullptr;
        }
    }
    void sendRiffMessage (const UiMidiMessage& m) noexcept override
    {
        sent.push_back ({ sample, (std::uint8_t) (m.status | m.channel), m.data1, m.data2 });
        if (m.status == 0x90 && m.data2 > 0)
            sounding.insert (m.data1);
        else if (m.status == 0x80 || m.status == 0x90)
            sounding.erase (m.data1);
    }
    void releaseRiffNotes() noexcept override
    {
        releases.push_back (sample);
        sounding.clear();
    }
    void resetCycleCounters() noexcept override { cycleResets.push_back (sample); }
    int getSampleInSlice() const noexcept override { return (int) (sample % 512); }

    /** The first sample at which a message with this status and first data byte went out, or -1. */
    long sampleOf (int status, int d1, int nth = 0) const
    {
        for (const auto& s : sent)
            if (s.status == status && s.d1 == d1 && nth-- == 0)
                return s.sample;
        return -1;
    }

    KQClock* task = nullptr;
    bool refuseTasks = false;
    long sample = 0;
    std::vector<Sent> sent;
    std::vector<long> releases, cycleResets;
    std::set<int> sounding;
};

/** Runs `samples` samples: a resync at each 512-sample boundary, then the task's tick. */
inline void runPlayer (KQMidiPlayerV1& player, RecordingRiffOutput& out, long samples)
{
    for (long i = 0; i < samples; ++i)
    {
        if (out.sample % 512 == 0)
            player.resyncPlayer();
        if (out.task != nullptr && out.task->isRunning() && out.task->tick())
            out.removePlayerTask (*out.task);
        ++out.sample;
    }
}

inline KQSequenceEvents notePairs (std::initializer_list<std::array<int, 4>> notes)   // on, off, key, string
{
    KQSequenceEvents list;
    for (const auto& n : notes)
        KQMidiMessageSequence::addNotePair (list, KQSequenceEvent::make (n[0], 0x90, (std::uint8_t) n[2], 100, n[3]),
                                            KQSequenceEvent::make (n[1], 0x80, (std::uint8_t) n[2], 0, n[3]));
    return list;
}
} // namespace zev::test
