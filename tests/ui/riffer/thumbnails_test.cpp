// Block thumbnails: the request queue joins repeated block requests and never rebuild requests, the render
// thread performs them in order and stops within its time limit with requests still queued, the bar keeps one
// thumbnail per 1920 ticks, repaints everything only when the shared octave range changes, and draws the note
// bars where they fall. The last test edits and plays a riff while the thread reads it (built for
// `./zev test --tsan`; ZEV_STRESS_MS lengthens it).

#include "riffer/ZUNRiffer.h"
#include "tests/riffer/riffer_test_support.h"
#include "ui/riffer/RiffThumbnails.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <random>
#include <thread>

namespace
{
// Length of the stress test: 300 ms by default, otherwise the variable's value with a floor of 50.
// atoi gives 0 for text that is no number, so such a value also ends at 50.
int stressMilliseconds()
{
    const char* env = std::getenv ("ZEV_STRESS_MS");
    return env != nullptr ? std::max (50, std::atoi (env)) : 300;
}

// Polls once a millisecond until the condition holds or the time is up. The condition is tested
// first, so one that already holds returns at once, and the unsigned subtraction stays right when
// the millisecond counter wraps.
bool waitFor (const std::function<bool()>& condition, int timeoutMs = 5000)
{
    const auto start = juce::Time::getMillisecondCounter();
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() - start > (juce::uint32) timeoutMs)
            return false;
        juce::Thread::sleep (1);
    }
    return true;
}

// Kind 1 is a block request with its index; a rebuild appears in these queues as kind 0 with index
// 0.
std::vector<ThumbnailRequest> blockRequest (int block) { return { { 1, block } }; }

// A riffer with its thumbnail bar. The bar gets pointers to playing and follow and reads the
// riffer, so it is declared last: members are destroyed in reverse order, and the bar goes while
// the others still exist.
struct ThumbBar
{
    ZUNRiffer riffer;
    bool playing = false;
    AutoScrollSwitch follow;
    std::unique_ptr<RiffThumbnailScrollBar> bar;

    /** A riff of `measures` measures of numerator / 4; the bar is 1000 x 20 px over a range of 1000. */
    ThumbBar (int measures, int numerator = 4)
    {
        riffer.setTimeSignature (numerator, 4);
        riffer.getContent().setMeasureCount (measures);
        riffer.contentChanged();
        bar = std::make_unique<RiffThumbnailScrollBar> (riffer, &playing, &follow, nullptr, nullptr, nullptr);
        bar->setRangeLimits (0.0, 1000.0);
        bar->setCurrentRange (0.0, 250.0);
        bar->setSize (1000, 20);
        // Requests raised while building the bar are finished here, so the counters a test reads
        // afterwards are not disturbed by them.
        settle();
    }

    // A fatal assertion needs a function returning void, so the constructor cannot hold one
    // itself. A failure ends settle() only; the calling test runs on, already marked as failed.
    void settle() { ASSERT_TRUE (bar->settle (5000)) << "the render thread did not finish its requests"; }

    /** Past the edit controller, holding the content lock as every change of the riff does. */
    void setMeasures (int measures)
    {
        {
            // The inner scope releases the lock before contentChanged() runs, so the lock covers
            // the change alone.
            const juce::ScopedLock edits (riffer.getContentLock());
            riffer.getContent().setMeasureCount (measures);
        }
        riffer.contentChanged();
    }

    /** One tone note through the edit controller, as a gesture would add it. */
    RiffNotePtr add (int string, int fret, int begin, int length)
    {
        // The note is finished, end and MIDI messages included, before addNote. From then on it is
        // in the riff, where the render thread may read it.
        auto& edit = riffer.getEditController();
        edit.beginTransaction ("Add Note", true);
        auto note = riffer.makeToneNote (begin, 100, string, fret);
        note->end = begin + length;
        note->buildMidiMessages();
        edit.addNote (note);
        return note;
    }
};

// Compares the exact opaque colour, so a bar dimmed or blended by something painted over it does
// not count.
bool isBar (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y) == juce::Colour (0xff00b0ec); }
} // namespace

//==============================================================================
TEST (ThumbnailRequests, ABlockRequestJoinsAnEqualOneStillQueuedAndRebuildsAreNeverJoined)
{
    ThumbnailRequestQueue queue;
    EXPECT_TRUE (queue.requestBlock (5));
    EXPECT_FALSE (queue.requestBlock (5));
    EXPECT_FALSE (queue.requestBlock (5));
    queue.requestRebuild();
    queue.requestRebuild();
    queue.requestRebuild();
    EXPECT_TRUE (queue.requestBlock (6));
    const std::vector<ThumbnailRequest> expected { { 1, 5 }, { 0, 0 }, { 0, 0 }, { 0, 0 }, { 1, 6 } };
    EXPECT_EQ (queue.snapshot(), expected);

    ThumbnailRequest r;
    ASSERT_TRUE (queue.pop (r));
    EXPECT_EQ (r, (ThumbnailRequest { 1, 5 }));
    // The queue held five requests, pop took the oldest, and this one brings it back to five.
    // Joining looks only at what is still waiting, so a change made while block 5 is being read
    // gets a new reading.
    EXPECT_TRUE (queue.requestBlock (5)) << "once taken, the block may be queued again";
    EXPECT_EQ (queue.size(), 5u);
}

TEST (ThumbnailRequests, TheThreadPerformsEachRequestOnceInOrderWhileBusyRequestsQueue)
{
    // The event, flag, mutex and list are declared before the thread, whose callbacks use them by
    // reference, so they outlive it.
    juce::WaitableEvent release;
    std::atomic<bool> inFirst { false };
    std::mutex m;
    std::vector<std::string> done;
    ThumbnailRenderThread thread (
        [&] (int block)
        {
            if (block == 0)
            {
                inFirst = true;
                // Holds the render thread inside block 0 so the requests below pile up. The 5
                // second limit keeps a failing test from hanging.
                release.wait (5000);
            }
            const std::lock_guard<std::mutex> l (m);
            done.push_back ("block " + std::to_string (block));
        },
        [&]
        {
            const std::lock_guard<std::mutex> l (m);
            done.push_back ("rebuild");
        });

    thread.requestBlock (0);
    // Block 0 must have left the queue before more is requested; otherwise it could still appear
    // in the snapshot below.
    ASSERT_TRUE (waitFor ([&] { return inFirst.load(); }));
    for (int i = 0; i < 3; ++i)
        thread.requestBlock (5);
    for (int i = 0; i < 3; ++i)
        thread.requestRebuild();
    // A range includes both ends. Block 5 joins the one waiting ahead of the rebuilds and block 6
    // goes to the back. The reversed range 9 to 8 adds nothing.
    thread.requestRange (5, 6);
    thread.requestRange (9, 8);
    const std::vector<ThumbnailRequest> queued { { 1, 5 }, { 0, 0 }, { 0, 0 }, { 0, 0 }, { 1, 6 } };
    EXPECT_EQ (thread.getQueue().snapshot(), queued) << "block 5 requested four times while the thread was busy is queued once";
    EXPECT_FALSE (thread.isIdle());

    release.signal();
    ASSERT_TRUE (waitFor ([&] { return thread.isIdle(); }));
    // Block 0 and the five queued requests make six. The eight single requests after block 0, plus
    // the range, cost no more than that.
    EXPECT_EQ (thread.getPerformedCount(), 6);
    const std::lock_guard<std::mutex> l (m);
    const std::vector<std::string> expected { "block 0", "block 5", "rebuild", "rebuild", "rebuild", "block 6" };
    EXPECT_EQ (done, expected);
}

TEST (ThumbnailRequests, StoppingWithRequestsQueuedEndsWithinTheTimeLimitAndDropsThem)
{
    std::atomic<int> calls { 0 };
    auto thread = std::make_unique<ThumbnailRenderThread> (
        [&] (int)
        {
            ++calls;
            juce::Thread::sleep (20);
        },
        [&] { ++calls; });
    // Blocks 0 to 199 at 20 ms each would take about four seconds, far beyond the limit, so a stop
    // that first worked off the queue would fail the test.
    thread->requestRange (0, 199);
    ASSERT_TRUE (waitFor ([&] { return calls.load() > 0; }));

    const auto start = std::chrono::steady_clock::now();
    // Destroying the thread object is the stop. It has to let the callback in progress finish and
    // then leave the remaining requests alone.
    thread.reset();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - start).count();
    EXPECT_LT (took, 1000);
    EXPECT_LT (calls.load(), 20) << "queued requests are not performed after the stop request";
}

TEST (ThumbnailRequests, DestroyingTheBarWhileALargeRiffIsReadStopsInTime)
{
    // 256 measures of 16/4: 4,096 blocks, and a queue of rebuilds behind the first.
    ZUNRiffer riffer;
    riffer.setTimeSignature (16, 4);
    riffer.getContent().setMeasureCount (256);
    riffer.contentChanged();
    // One note every 960 ticks, half that long, spread over four strings. They go straight into
    // the content without the lock, because the bar and its reading thread do not exist yet.
    for (int i = 0; i < 2000; ++i)
    {
        auto note = riffer.makeToneNote (i * 960, 100, i % 4, i % 12);
        note->end = note->begin + 480;
        note->buildMidiMessages();
        riffer.getContent().addNote (note);
    }
    bool playing = false;
    AutoScrollSwitch follow;
    auto bar = std::make_unique<RiffThumbnailScrollBar> (riffer, &playing, &follow, nullptr, nullptr, nullptr);
    bar->setSize (1000, 20);
    // Rebuilds are never joined, so these 50 calls really add 50 requests of work.
    for (int i = 0; i < 50; ++i)
        bar->requestRebuild();
    bar->requestTickRange (0, riffer.getRiffLengthTicks());
    // If the queue were already empty, the destruction below would prove nothing about stopping
    // with work left.
    ASSERT_GT (bar->getRenderThread().getQueue().size(), 0u);

    const auto start = std::chrono::steady_clock::now();
    bar.reset();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - start).count();
    EXPECT_LT (took, 1000);
}

//==============================================================================
TEST (ThumbnailBar, OneThumbnailPerBlockOfTheRiff)
{
    // 7 measures of 2/4: 3.5 blocks of 1920 ticks.
    ThumbBar b (7, 2);
    // 7 x 960 = 6720 ticks, and 6720 / 1920 = 3.5. A part block needs a thumbnail too, so the
    // count is rounded up to 4.
    EXPECT_EQ (b.bar->getNumThumbnails(), 4);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (b.bar->getThumbnail (i).blockIndex, i);
        EXPECT_TRUE (b.bar->getThumbnail (i).ready);
    }

    b.setMeasures (4); // 3840 ticks: 2 blocks
    b.bar->updateThumbnailCount();
    EXPECT_EQ (b.bar->getNumThumbnails(), 2) << "shortening the riff drops the last two";

    // With the count right, the last block is read again.
    const int performed = b.bar->getRenderThread().getPerformedCount();
    b.bar->updateThumbnailCount();
    EXPECT_EQ (b.bar->getRenderThread().getQueue().snapshot(), blockRequest (1));
    b.settle();
    EXPECT_EQ (b.bar->getRenderThread().getPerformedCount(), performed + 1);

    // 9 x 960 = 8640 ticks need five thumbnails. The new ones exist at once but are not ready
    // until the thread has read their blocks.
    b.setMeasures (9); // 4.5 blocks
    b.bar->updateThumbnailCount();
    EXPECT_EQ (b.bar->getNumThumbnails(), 5);
    EXPECT_FALSE (b.bar->getThumbnail (4).ready);
    b.settle();
    EXPECT_TRUE (b.bar->getThumbnail (4).ready);

    // A request for a block no thumbnail has is dropped on the thread.
    b.bar->requestTickRange (50 * 1920, 50 * 1920);
    b.settle();
    EXPECT_EQ (b.bar->getNumThumbnails(), 5);
}

TEST (ThumbnailBar, ThumbnailsAreLaidOutBetweenTheMarginsOfTheBar)
{
    ThumbBar b (4); // 4 blocks
    // m = 1000 / 1000 x 10 = 10; each block (1000 - 20) / 7680 x 1920 = 245 px.
    const int xs[] = { 10, 255, 500, 745 };
    for (int j = 0; j < 4; ++j)
        EXPECT_EQ (b.bar->getThumbnail (j).bounds, juce::Rectangle<int> (xs[j], 0, 245, 20)) << "block " << j;

    b.bar->setRangeLimits (0.0, 2000.0);
    // JUCE calls resized() when the size changes, and here only the range limits did, so the
    // layout is asked for by hand.
    b.bar->resized();
    EXPECT_EQ (b.bar->getThumbnail (1).bounds, juce::Rectangle<int> (252, 0, 248, 20)) << "m = 5, e = 247.5: 252.5 rounds to even";
}

TEST (ThumbnailBar, ANoteOutsideTheOctaveRangeRepaintsEveryThumbnailOneInsideOnlyItsBlock)
{
    ThumbBar b (4);
    EXPECT_EQ (b.bar->getOctaves(), (ThumbnailOctaves { -1, -1 })) << "an empty riff has no octave range";

    // The octave is the MIDI number divided by 12, rounded down: 42 gives 3. One note sets both
    // ends of the range.
    b.add (0, 2, 100, 480); // MIDI 42: octave 3
    b.settle();
    EXPECT_EQ (b.bar->getOctaves(), (ThumbnailOctaves { 3, 3 }));

    // The counters are sampled after settling, so the differences below belong to the next note
    // alone.
    int full = b.bar->getFullRepaints(), blocks = b.bar->getBlockRepaints();
    b.add (0, 5, 1920 + 100, 480); // MIDI 45: still octave 3, in block 1
    b.settle();
    EXPECT_EQ (b.bar->getFullRepaints(), full);
    EXPECT_EQ (b.bar->getBlockRepaints(), blocks + 1);
    ASSERT_EQ (b.bar->getThumbnail (1).notes.size(), 1u);
    // A thumbnail keeps the note's tick in the riff, 1920 + 100, not its distance from the start
    // of the block.
    EXPECT_EQ (b.bar->getThumbnail (1).notes[0].begin, 2020);

    full = b.bar->getFullRepaints();
    // 60 / 12 = 5 widens the range from 3..3 to 3..5. All thumbnails scale their rows by this
    // shared range, so every one has to be drawn again, not just block 2.
    b.add (3, 5, 2 * 1920 + 100, 480); // MIDI 60: octave 5
    b.settle();
    EXPECT_EQ (b.bar->getOctaves(), (ThumbnailOctaves { 3, 5 }));
    EXPECT_EQ (b.bar->getFullRepaints(), full + 1) << "the shared range changed";

    // An edit reporting an empty range rebuilds all.
    full = b.bar->getFullRepaints();
    // The rebuild reads everything again even though no note changed; the note in block 2 must
    // still be there afterwards.
    b.riffer.getEditController().notifyWholeRiffChanged();
    b.settle();
    EXPECT_EQ (b.bar->getFullRepaints(), full + 1);
    EXPECT_EQ (b.bar->getNumThumbnails(), 4);
    EXPECT_EQ (b.bar->getThumbnail (2).notes.size(), 1u);
}

TEST (ThumbnailBar, TheBarPaintsItsThumbnailsUnderTheThumb)
{
    ThumbBar b (4);
    b.add (0, 2, 0, 1920);    // block 0, under the thumb
    b.add (0, 2, 1920, 1920); // fills block 1 from its start to its end
    b.settle();
    const auto image = b.bar->createComponentSnapshot (b.bar->getLocalBounds(), true, 1.0f);
    const auto& t = b.bar->getThumbnail (1).bounds;
    int barPixels = 0;
    // The whole column is searched, so the test does not depend on the row the pitch lands on.
    for (int y = 0; y < 20; ++y)
        barPixels += isBar (image, t.getX() + 5, y) ? 1 : 0;
    EXPECT_GT (barPixels, 0) << "block 1 shows its note";
    barPixels = 0;
    for (int y = 0; y < 20; ++y)
        barPixels += isBar (image, b.bar->getThumbnail (0).bounds.getCentreX(), y) ? 1 : 0;
    EXPECT_GT (barPixels, 0) << "the note under the thumb is drawn at full strength";
    for (int y = 0; y < 20; ++y)
        EXPECT_FALSE (isBar (image, b.bar->getThumbnail (2).bounds.getCentreX(), y)) << "block 2 is empty";
}

//==============================================================================
TEST (BlockThumbnailPaint, NotesFromEarlierBlocksStartAtZeroAndLongNotesEndAtTheEdge)
{
    // Block 1 (ticks 1920 .. 3840) in a 96 x 26 thumbnail at x = 10 of a wider image; all notes in octave 3.
    juce::Image image (juce::Image::ARGB, 200, 26, true);
    // The area starts 10 pixels into a wider image, so anything drawn left or right of the
    // thumbnail would show. 96 pixels for 1920 ticks make 0.05 pixels a tick.
    const juce::Rectangle<int> area (10, 0, 96, 26);
    const std::vector<ThumbnailNote> notes {
        { 1000, 2500, 2 }, // from block 0 into block 1
        { 3500, 5000, 4 }, // from block 1 past its end
        { 100, 400, 6 },   // ends before the block: not drawn
    };
    {
        // The graphics context ends with this scope, so drawing is finished before the pixels are
        // read.
        juce::Graphics g (image);
        paintBlockThumbnail (g, area, 1, notes, { 3, 3 });
    }
    // lo = hi = 3: span 12 rows from 36; H = 24, r = 2, n = 2; y = 24 - 2 - (pitch + 2) x 2 + 1.
    // Pitch 2: x 0 .. 29 (right = round (580 x 0.05) = 29, w = 30), y 15 .. 16.
    EXPECT_TRUE (isBar (image, 10, 15));
    EXPECT_TRUE (isBar (image, 10 + 29, 16));
    EXPECT_FALSE (isBar (image, 10 + 30, 15));
    EXPECT_FALSE (isBar (image, 10, 14));
    EXPECT_FALSE (isBar (image, 10, 17));
    EXPECT_FALSE (isBar (image, 9, 15)) << "nothing left of the thumbnail";
    // Pitch 4: x from trunc (1580 x 0.05) = 79 to the right edge, y 11 .. 12.
    EXPECT_FALSE (isBar (image, 10 + 78, 11));
    EXPECT_TRUE (isBar (image, 10 + 79, 11));
    EXPECT_TRUE (isBar (image, 10 + 95, 12));
    EXPECT_FALSE (isBar (image, 10 + 96, 11)) << "cut at the thumbnail's right edge";
    // Pitch 6 ended before the block.
    for (int x = 0; x < 200; ++x)
        EXPECT_FALSE (isBar (image, x, 7));
}

TEST (BlockThumbnailPaint, TheRowRangeFollowsTheOctaves)
{
    // Paints one note from tick 0, which therefore covers column 0, and searches that column
    // downwards. The result is the top row of the bar, or -1 if nothing was drawn. The height 82
    // leaves H = 80.
    const auto rowOf = [] (int pitch, ThumbnailOctaves o)
    {
        juce::Image image (juce::Image::ARGB, 40, 82, true);
        {
            juce::Graphics g (image);
            paintBlockThumbnail (g, image.getBounds(), 0, { { 0, 960, pitch } }, o);
        }
        for (int y = 0; y < 82; ++y)
            if (isBar (image, 0, y))
                return y;
        return -1;
    };
    // lo 3, hi 6: base 38, span 36 - 2 - 6 + 12 = 40 rows; H = 80, r = 2; y = 80 - 2 - pitch x 2 + 1.
    EXPECT_EQ (rowOf (0, { 3, 6 }), 79);
    EXPECT_EQ (rowOf (39, { 3, 6 }), 1);
    // lo = hi = 6: base 72, span 12; H = 80, r = 6.67, n = 7; pitch 34 (MIDI 72) on the bottom row.
    EXPECT_EQ (rowOf (34, { 6, 6 }), 80 - 7 + 1);
    // lo 4, hi 5: base 48, span 24; r = 3.33, n = 3; pitch 10 (MIDI 48): y = 80 - 3 - 0 + 1.
    EXPECT_EQ (rowOf (10, { 4, 5 }), 78);
    // No octave range: nothing.
    EXPECT_EQ (rowOf (10, { -1, -1 }), -1);
}

TEST (ThumbnailReader, OctavesAndBlocksComeFromTheLanes)
{
    ZUNRiffer riffer;
    riffer.getContent().setMeasureCount (4);
    riffer.contentChanged();
    const auto add = [&riffer] (int string, int fret, int begin, int end)
    {
        auto note = riffer.makeToneNote (begin, 100, string, fret);
        note->end = end;
        note->buildMidiMessages();
        riffer.getContent().addNote (note);
    };
    // The content is read directly from here on, so the lock is held as it is for other readers
    // and changes of the riff.
    const juce::ScopedLock edits (riffer.getContentLock());
    EXPECT_EQ (ThumbnailReader::readOctaves (riffer.getContent()), (ThumbnailOctaves { -1, -1 }));
    add (1, 0, 1800, 2000);  // MIDI 45, octave 3, overlaps blocks 0 and 1
    add (3, 10, 2500, 2600); // MIDI 65, octave 5
    // This note lies past tick 3840, where block 1 ends, so it must be absent from the reading of
    // block 1 below.
    add (0, 0, 4000, 4100);  // block 2
    EXPECT_EQ (ThumbnailReader::readOctaves (riffer.getContent()), (ThumbnailOctaves { 3, 5 }));

    std::vector<ThumbnailNote> block;
    ThumbnailReader::readBlock (riffer.getContent(), 1, block);
    ASSERT_EQ (block.size(), 2u);
    // Block 1 covers 1920 to 3840. The first note overlaps it only from 1920 to 2000 but keeps its
    // real begin of 1800; cutting it to the block is left to the painting.
    EXPECT_EQ (block[0].begin, 1800);
    // Pitches count from MIDI 38, so 45 is stored as 7.
    EXPECT_EQ (block[0].pitch, 45 - 38);
    EXPECT_EQ (block[1].begin, 2500);
    // The vector still holds the two notes of block 1. Reading block 3 must replace them, not add
    // to them.
    ThumbnailReader::readBlock (riffer.getContent(), 3, block);
    EXPECT_TRUE (block.empty());

    EXPECT_EQ (ThumbnailReader::blockCount (0), 0);
    EXPECT_EQ (ThumbnailReader::blockCount (1920), 1);
    // One tick past a full block already needs another one, while an exact multiple does not.
    EXPECT_EQ (ThumbnailReader::blockCount (1921), 2);
    EXPECT_EQ (ThumbnailReader::blockCount (6720), 4);
}

//==============================================================================
TEST (ThumbnailStress, TheThreadReadsWhileTheRiffIsEditedAndPlayed)
{
    // Three threads work on one riff: this one edits it, the audio thread plays it, and the bar's
    // render thread reads it. The final comparison then checks that the thumbnails caught up with
    // the edits.
    const int durationMs = stressMilliseconds();
    ThumbBar b (8);
    auto& riffer = b.riffer;
    auto& player = riffer.getPlayer();
    zev::test::RecordingRiffOutput out;
    player.setOutput (&out);
    player.clock.rate = 48000;
    player.clock.updateTempo (240.0f);

    std::atomic<bool> done { false };
    // While this thread runs, it alone plays the player and touches out. Clearing the sent
    // messages after each run of 512 keeps them from growing, and the stop is carried out here
    // too, before the thread ends.
    std::thread audio ([&]
    {
        while (! done.load())
        {
            zev::test::runPlayer (player, out, 512);
            out.sent.clear();
        }
        player.requestStop();
        player.resyncPlayer();
    });

    auto& edit = riffer.getEditController();
    // The fixed seed repeats the same series of draws each run; how far the series gets depends on
    // the time limit.
    std::mt19937 random (3);
    std::vector<RiffNotePtr> notes;
    // Refills the list from the lanes under the lock. This is needed after deletes, undo and redo,
    // when the list may hold notes that left the riff or lack ones that came back.
    const auto collect = [&]
    {
        notes.clear();
        const juce::ScopedLock edits (riffer.getContentLock());
        for (int lane = 0; lane < kRiffPitchLaneCount; ++lane)
            for (const auto& n : riffer.getContent().getLane (lane).getNotes())
                notes.push_back (n);
    };
    player.requestPlay();
    const auto start = juce::Time::getMillisecondCounter();
    int rounds = 0;
    // At least 50 rounds run even if the machine is slow or the time is set short.
    while (juce::Time::getMillisecondCounter() - start < (juce::uint32) durationMs || rounds < 50)
    {
        ++rounds;
        // Of nine equally likely values, three add a note and the other six each stand for one
        // operation, so the riff tends to grow.
        const int op = (int) (random() % 9);
        const auto pick = [&] { return notes[(size_t) random() % notes.size()]; };
        // An empty list also leads to adding, which keeps pick() from dividing by zero in its
        // remainder.
        if (op <= 2 || notes.empty())
        {
            edit.beginTransaction ("Add Note", true);
            // The add may yield no note, and then nothing is listed, so pick() never returns null
            // from here.
            if (auto note = edit.addNewToneNote ((int) (random() % 4), (int) (random() % 12), (int) (random() % 15000)))
                notes.push_back (note);
        }
        else if (op == 3)
            edit.moveNoteX (pick(), (int) (random() % 2000) - 1000);
        else if (op == 4)
            edit.setNoteEnd (pick(), (int) (random() % 15000));
        else if (op == 5)
        {
            edit.beginTransaction ("Delete Note", true);
            edit.deleteNote (pick());
            collect();
        }
        else if (op == 6)
        {
            if (random() % 2 == 0)
                edit.undo();
            else
                edit.redo();
            collect();
        }
        else if (op == 7)
        {
            edit.beginTransaction ("Measures", true);
            // Gives 4 to 11 measures, so the number of blocks rises and falls while the thread may
            // still have requests for blocks that are gone.
            edit.setMeasureCount (4 + (int) (random() % 8));
            b.bar->updateThumbnailCount();
        }
        else
        {
            b.bar->requestRebuild();
        }
        // About one round in four calls deliverNow(), which mixes deliveries with the edits at
        // irregular points.
        if (random() % 4 == 0)
            b.bar->deliverNow();
        std::this_thread::sleep_for (std::chrono::microseconds (100));
    }
    // The flag must be set before join(), or the audio thread would never leave its loop.
    done = true;
    audio.join();
    b.settle();
    // out is destroyed before the bar's riffer, being declared later, so the player must let go of
    // it here.
    player.setOutput (nullptr);

    // What the thumbnails hold is what the riff holds.
    b.bar->updateThumbnailCount();
    // One full reading after the last edit, so the comparison does not depend on which earlier
    // requests were joined or dropped.
    b.bar->requestRebuild();
    b.settle();
    const juce::ScopedLock edits (riffer.getContentLock());
    // Fatal, because the loop below uses the same index for the thumbnails and for the blocks of
    // the riff.
    ASSERT_EQ (b.bar->getNumThumbnails(), ThumbnailReader::blockCount (riffer.getRiffLengthTicks()));
    std::vector<ThumbnailNote> expected;
    for (int i = 0; i < b.bar->getNumThumbnails(); ++i)
    {
        ThumbnailReader::readBlock (riffer.getContent(), i, expected);
        EXPECT_EQ (b.bar->getThumbnail (i).notes.size(), expected.size()) << "block " << i;
    }
}
