#pragma once

// Small instruments for the engine's tests: a control module that turns note messages straight into events,
// and a library of one-sample notes per database, loaded into a database of the test's own.

#include "engine/KQInstrument.h"
#include "tests/engine/sample_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace zev::test
{
/** Note on and note off messages become events of one articulation, with the event fields a test sets. */
struct DirectControlModule : KQControlModuleBase
{
    KQInstrumentEvent templateEvent = [] {
        KQInstrumentEvent e;
        e.articulation = 59;
        e.stringNote = true;
        return e;
    }();
    int translated = 0;
    int slices = 0;
    std::vector<int> sliceSizes;          // reserved by the test where allocation matters
    std::vector<std::pair<int, int>> seen; // (slice, sample in slice) of every translated message
    KQInstrument* instrument = nullptr;
    bool supplyFollowUp = false;
    UiMidiMessage followUpMessage;

    void translate (KQInstrumentEvent& out, const UiMidiMessage& m) noexcept override
    {
        ++translated;
        if (seen.size() < seen.capacity())
            seen.emplace_back (slices - 1, instrument != nullptr ? instrument->getSampleInSlice() : -1);

        if (m.status != 0x90 && m.status != 0x80)
            return;

        out = templateEvent;
        out.type = (m.status == 0x90 && m.data2 > 0) ? KQEventType::noteOn : KQEventType::noteOff;
        out.note = m.data1;
        out.velocity = m.data2 > 0 ? m.data2 : 64;
    }

    bool followUp (UiMidiMessage& out) noexcept override
    {
        if (! supplyFollowUp)
            return false;
        supplyFollowUp = false;
        out = followUpMessage;
        return true;
    }

    void onSliceStart (int n) noexcept override
    {
        ++slices;
        if (sliceSizes.size() < sliceSizes.capacity())
            sliceSizes.push_back (n);
    }
};

inline UiMidiMessage noteOn (int note, int position, int velocity = 100)
{
    return UiMidiMessage::fromBytes (0x90, (std::uint8_t) note, (std::uint8_t) velocity, position);
}

inline UiMidiMessage noteOff (int note, int position)
{
    return UiMidiMessage::fromBytes (0x80, (std::uint8_t) note, 0, position);
}

/** A note event of articulation 59 without input. */
inline KQInstrumentEvent noteEvent (int type, int note, int articulation = 59, int velocity = 100)
{
    KQInstrumentEvent e;
    e.type = type;
    e.note = note;
    e.articulation = articulation;
    e.velocity = velocity;
    e.ready = true;
    return e;
}

/** Databases of one group with one sample per note, written into a fresh instrument folder and loaded into
    a database of the library's own. */
class TestLibrary
{
public:
    struct Database
    {
        juce::String name;
        std::vector<int> notes;
        /** Group of each note; empty puts every note in groupId. */
        std::vector<int> noteGroups;
        int groupId = 59;
        juce::String groupName = "Sustain";
        std::uint64_t frames = 44100;
        int channels = 2;
        int useLoop = 0;
        std::int64_t loopStart = 0, loopEnd = 0;
    };

    /** `streaming` loads streaming regions (the first block and the blocks up to the cue preloaded) for
        disk-streaming voices with `blockFrames`; otherwise whole samples for memory voices. */
    explicit TestLibrary (const std::vector<Database>& databases, int blockFrames = 1024, bool streaming = false)
    {
        client.streaming = streaming;
        for (const auto& d : databases)
            add (d, blockFrames);
    }

    void add (const Database& d, int blockFrames)
    {
        const auto compact = d.name + ".kqs";
        std::vector<RampSpec> specs (d.notes.size(), RampSpec { d.channels, 2, d.frames });
        const auto offsets = writeRampFile (folder.file (compact), specs);

        KQDescription desc;
        desc.dbName = d.name;
        desc.compactFiles.add (compact);
        const auto groupOf = [&d] (size_t i) { return d.noteGroups.empty() ? d.groupId : d.noteGroups[i]; };
        const auto nameOf = [&d] (int id) { return d.noteGroups.empty() ? d.groupName : "G" + juce::String (id); };
        std::vector<int> ids;
        for (size_t i = 0; i < d.notes.size(); ++i)
            if (std::find (ids.begin(), ids.end(), groupOf (i)) == ids.end())
                ids.push_back (groupOf (i));
        for (int id : ids)
            desc.groups.push_back ({ id, nameOf (id) });

        for (size_t i = 0; i < d.notes.size(); ++i)
        {
            desc.cycleGroups.push_back ({ (int) i + 1, groupOf (i), d.notes[i], 0 });
            KQDescription::Sample s;
            s.sampleId = (int) i + 1;
            s.groupName = nameOf (groupOf (i));
            s.rootNote = d.notes[i];
            s.cycle = 1;
            s.cycleGroupId = (int) i + 1;
            s.compactFileName = compact;
            s.offset = offsets[i];
            s.useLoop = d.useLoop;
            s.loopStart = d.loopStart;
            s.loopEnd = d.loopEnd;
            desc.samples.push_back (s);
        }
        ASSERT_TRUE (writeDescriptionFile (descriptionFileFor (folder.folder(), d.name), *desc.toXml()));
        ASSERT_EQ (db.loadInstrument (folder.descriptionPath (d.name), d.name, blockFrames, &client, {}), kqload::ok)
            << db.getLastLoadMessage();
    }

    InstrumentFolder folder;
    TestLoadClient client;
    KQSampleDatabase db;
};

/** Renders `n` samples in one block into a stereo buffer. */
inline juce::AudioBuffer<float> render (KQInstrument& instrument, int n)
{
    juce::AudioBuffer<float> out (2, n);
    instrument.renderBlock (out.getArrayOfWritePointers(), 2, n);
    return out;
}

/** The notes of the active voices, in start order. */
inline std::vector<int> soundingNotes (KQInstrument& instrument)
{
    std::vector<int> notes;
    auto& m = instrument.getAudioModule();
    for (int i = 0; i < m.getNumActiveVoices(); ++i)
        if (m.getActiveVoice (i)->isActive())
            notes.push_back (m.getActiveVoice (i)->getNote());
    return notes;
}
} // namespace zev::test
