// The control module on the audio thread allocates nothing: a long performance through every kind of key,
// legato, latch, release noise and player note is rendered with allocation counted.
#include "tests/core/control_fixture.h"

#include "tests/support/AllocationGuard.h"

#include <cstdlib>

using namespace zev::test;

TEST (ControlRealtime, APerformanceAllocatesNothingWhileItRenders)
{
    ControlRig rig;
    rig.module.setListener (nullptr);
    using P = ParamId;
    rig.set (P::mBuzzToggle, 1);
    rig.set (P::cyclePlusTog, 1);
    rig.set (P::str3Tuner, -2);

    // Keys, velocities and gaps of a performance that visits every road of the module.
    struct Key
    {
        // A negative key is the note-off for that key, and its velocity column is then not used.
        // The gap is the number of samples rendered after the message, so it sets how long a state
        // lasts before the next message arrives.
        int key, velocity, gap;
    };
    const Key performance[] = {
        { 45, 100, 300 }, { 47, 100, 300 }, { -47, 0, 10 }, { -45, 0, 600 },  // hammer-on, releases, noises
        { 99, 100, 10 },  { 47, 90, 300 },  { 49, 90, 300 }, { -49, 0, 10 }, { -47, 0, 3000 }, // slide
        { 99, 10, 10 },   { 26, 100, 10 }, { 52, 127, 200 }, { -52, 0, 10 },          // palm mute, accent
        { 24, 100, 10 },  { 25, 100, 10 },  { 52, 100, 200 }, { 85, 80, 200 }, { -85, 0, 10 }, { -52, 0, 10 },
        { 24, 100, 10 },  { 98, 100, 10 },  { 48, 100, 200 }, { 27, 90, 300 }, { -98, 0, 10 }, { -48, 0, 2500 },
        { 29, 100, 10 },  { 43, 100, 5 },   { 48, 100, 2500 }, { 50, 100, 300 }, { -50, 0, 300 },
        { -43, 0, 10 },   { -48, 0, 3000 },
        { 28, 100, 10 },  { 43, 100, 5 },   { 48, 100, 2500 }, { 50, 100, 9000 }, { -43, 0, 10 }, { -48, 0, 10 },
        { -50, 0, 3000 },
        { 34, 100, 10 },  { 45, 100, 10 },  { -45, 0, 10 },
        { 100, 100, 10 }, { 50, 100, 200 }, { 86, 90, 200 }, { -86, 0, 10 }, { 83, 90, 200 }, { -83, 0, 10 },
        { 87, 90, 200 },  { -87, 0, 10 },   { 91, 100, 10 }, { 94, 100, 200 }, { -94, 0, 10 }, { 78, 90, 10 },
        { -50, 0, 3000 },
    };

    float left[512] {}, right[512] {};
    float* channels[2] { left, right };
    long allocations = 0;
    // Splits a gap into blocks of at most 512 samples, the size of left and right: 3000 becomes
    // five blocks of 512 and one of 440. The guard lives for a single block, so queuing the input
    // between blocks is not counted.
    const auto render = [&] (int samples) {
        while (samples > 0)
        {
            const int n = std::min (samples, 512);
            AllocationGuard guard;
            rig.instrument.renderBlock (channels, 2, n);
            allocations += guard.count();
            samples -= n;
        }
    };

    for (const auto& k : performance)
    {
        const bool off = k.key < 0;
        // The entry { -47, 0, 10 } goes out as 0x80, 47, 64.
        rig.instrument.addPendingInput (UiMidiMessage::fromBytes (off ? 0x80 : 0x90, (std::uint8_t) std::abs (k.key),
                                                                  (std::uint8_t) (off ? 64 : k.velocity), 0));
        render (k.gap);
    }

    // Player notes and a pitch bend and controller through MIDI learn.
    rig.instrument.addPendingInput (UiMidiMessage::fromBytes (0xE0, 0, 80, 0));
    rig.instrument.addPendingInput (UiMidiMessage::fromBytes (0xB0, 1, 64, 1));
    rig.instrument.addPendingInput (UiMidiMessage::fromBytes (0xB0, 119, 127, 2));
    render (100);
    for (const auto& [type, fret] : { std::pair { 0, 2 }, std::pair { 0, 4 }, std::pair { 1, 4 }, std::pair { 4, -1 } })
    {
        KQInstrumentEvent e;
        e.type = type;
        e.string = 2;
        e.fret = fret;
        e.velocity = 90;
        {
            // The event goes straight to the instrument instead of through the pending input, so
            // this call needs its own guard; render counts the blocks that follow.
            AllocationGuard guard;
            rig.instrument.dispatchEvent (e);
            allocations += guard.count();
        }
        render (600);
    }

    EXPECT_EQ (allocations, 0);
}

TEST (ControlRealtime, APlayingRiffAllocatesNothingWhileItIsEditedLoopedAndSeeked)
{
    ControlRig rig;
    rig.module.setListener (nullptr);
    auto& riffer = rig.players.riffer;
    auto& player = riffer.getPlayer();
    riffer.setGeneratorHeld (true);   // this thread plays the generator between blocks
    riffer.getContent().setMeasureCount (2);
    riffer.contentChanged();
    player.clock.updateTempo (300.0f);
    player.setMetronomeOn (true);

    const auto addNote = [&riffer] (int string, int fret, int begin)
    {
        auto note = riffer.makeToneNote (begin, 90, string, fret);
        note->end = begin + 200;
        note->buildMidiMessages();
        riffer.getContent().addNote (note);
    };
    // Sixteen notes of 200 ticks, 240 apart, fill the two measures (3840 ticks at 480 to the beat)
    // and leave 40 ticks between neighbours.
    for (int t = 0; t < 3840; t += 240)
        addNote ((t / 240) % 4, (t / 120) % 7, t);
    riffer.getContent().getControllerLane (2)->insertPoint (riffer.makeControlPoint (2, 100, 80.0f, 0));
    // With the generator held, this thread must do its work by hand before playback. The chase is
    // built for tick 960, the start of the loop set further down.
    riffer.servePart (RiffPart::everything);
    riffer.prepareChase (960);

    std::vector<float> l (512), r (512);
    float* ch[2] { l.data(), r.data() };
    long allocations = 0;
    const auto renderBlocks = [&] (int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            AllocationGuard guard;
            rig.instrument.renderBlock (ch, 2, 512);
            allocations += guard.count();
        }
    };

    player.requestPlay();
    renderBlocks (20);
    // Fatal on failure, because the counts below would prove little if the player stood idle.
    ASSERT_TRUE (player.isPlaying());

    // Edits re-rendered while it plays, a loop, seeks that need chases built in between.
    player.setLoopRange (960, 1920);
    player.setLoopEnabled (true);
    for (int round = 0; round < 12; ++round)
    {
        // The offset of 17 keeps each added note off the 240-tick grid, so it never begins
        // together with one of the first sixteen.
        addNote (round % 4, 3, 120 * round + 17);
        riffer.servePart (round % 3 == 0 ? RiffPart::everything : RiffPart::toneNotes);
        if (round % 4 == 1)
            riffer.seekTo (480 * round);
        renderBlocks (8);
        // A negative value means that no chase is wanted. Building one and releasing what the
        // player has retired both happen between blocks, outside the guard, where allocation is
        // allowed.
        if (const int wanted = player.takeChaseRequest(); wanted >= 0)
            riffer.prepareChase (wanted);
        player.releaseRetired();
    }

    // Host-driven blocks with a jump back, into storage reserved beforehand.
    player.requestStop();
    renderBlocks (1);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    // Beats per sample: 300 bpm at 44100 Hz gives about 0.000113, so a block of 512 samples spans
    // about 27.9 ticks.
    const double bps = 300.0 / 60.0 / 44100.0;
    double tick = 0.0;
    {
        AllocationGuard guard;
        player.startWithHost (0);
        allocations += guard.count();
    }
    for (int b = 0; b < 60; ++b)
    {
        AllocationGuard guard;
        midi.clear();
        player.renderNextBlock (midi, tick, tick + 512 * bps * 480.0, bps);
        rig.instrument.renderBlock (ch, 2, 512);
        tick += 512 * bps * 480.0;
        // The jump comes after 41 blocks, near tick 1142. The local tick and the player must go
        // back together, or the next range would not start where the player was sent. The seek is
        // inside the guard, so it counts too.
        if (b == 40)
        {
            tick = 0.0;
            player.seekForHost (0);
        }
        allocations += guard.count();
    }
    {
        AllocationGuard guard;
        player.stopWithHost();
        allocations += guard.count();
    }
    EXPECT_FALSE (player.isPlaying());
    EXPECT_EQ (allocations, 0);
}
