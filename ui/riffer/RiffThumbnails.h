#pragma once

// The riff viewer's time bar shows the whole riff in miniature: the riff is cut into blocks of 1920 ticks (one
// 4/4 measure, whatever the riff's metre), each drawn as small note bars, with the scroll bar's thumb over them.
//
// The bar follows the riff through the edit controller's change notifications. A change queues a redraw of the
// blocks it touched (a block already queued is not queued again) or of the whole riff; the "thumbnailRender"
// thread takes the requests in order and reads the riff for each one under the riffer's content lock and the
// lanes' read locks, as every other reader off the message thread does. What it read goes to the message thread
// through a mailbox and an asynchronous update; the thread never touches a component and never waits for the
// message thread, so stopping it always ends within its time limit, with requests still queued or not.
//
// The bar is one canvas: the blocks are records with cached note bars, drawn into one cached layer, not child
// components (a riff of 256 measures in 16/4 has 4,096 blocks).

#include "ui/riffer/RiffScrollBars.h"

#include <juce_events/juce_events.h>

#include <deque>
#include <functional>
#include <unordered_set>
#include <vector>

inline constexpr int kThumbnailBlockTicks = 1920;

/** Kind 1: redraw one block; any other: rebuild everything (queued as {0, 0}). */
struct ThumbnailRequest
{
    int kind = 0;
    int block = 0;

    bool operator== (const ThumbnailRequest& other) const noexcept { return kind == other.kind && block == other.block; }
};

/** The render thread's request queue: first in, first out, under a spin lock. A block request joins an equal
    one still queued; rebuild requests are never joined. Any thread. */
class ThumbnailRequestQueue
{
public:
    /** False when an equal request was still queued. */
    bool requestBlock (int block);
    void requestRebuild();
    bool pop (ThumbnailRequest& out);
    std::vector<ThumbnailRequest> snapshot() const;
    size_t size() const;

private:
    mutable juce::SpinLock lock;
    std::deque<ThumbnailRequest> requests;
    std::unordered_set<int> queuedBlocks;
};

//==============================================================================
/** One note bar of a thumbnail: ticks and pitch index (MIDI note - 38). */
struct ThumbnailNote
{
    int begin = 0, end = 0, pitch = 0;
};

/** The octave range all thumbnails share, as (pitch + 38) / 12; -1 when the riff holds no tone note. */
struct ThumbnailOctaves
{
    int lowest = -1, highest = -1;

    bool operator== (const ThumbnailOctaves& o) const noexcept { return lowest == o.lowest && highest == o.highest; }
    bool operator!= (const ThumbnailOctaves& o) const noexcept { return ! operator== (o); }
};

/** What the render thread reads. The caller holds the riffer's content lock; the lanes' read locks are taken
    here. */
namespace ThumbnailReader
{
/** From the lowest and the highest pitch lane that holds notes. */
ThumbnailOctaves readOctaves (const RiffContent& content);
/** The notes of pitch lanes 0..39 overlapping block `block`, lane by lane, each by begin; replaces `out`. */
void readBlock (const RiffContent& content, int block, std::vector<ThumbnailNote>& out);
/** Blocks of a riff of `lengthTicks` ticks: ceil (length / 1920). */
int blockCount (int lengthTicks) noexcept;
} // namespace ThumbnailReader

/** Paints one block's note bars into `area` (the thumbnail's bounds), as the bar and the tests draw them. */
void paintBlockThumbnail (juce::Graphics& g, juce::Rectangle<int> area, int blockIndex, const std::vector<ThumbnailNote>& notes,
                          ThumbnailOctaves octaves);

//==============================================================================
class ThumbnailRenderThread final : public juce::Thread
{
public:
    /** Starts at once. The functions run on this thread, one call per request. */
    ThumbnailRenderThread (std::function<void (int)> renderBlock, std::function<void()> rebuildAll);
    /** Asks the thread to stop, wakes it and waits at most 1000 ms; queued requests are dropped. */
    ~ThumbnailRenderThread() override;

    void requestBlock (int block);
    /** Blocks first..last; nothing when last < first. */
    void requestRange (int first, int last);
    void requestRebuild();

    const ThumbnailRequestQueue& getQueue() const noexcept { return queue; }
    /** Requests performed so far. */
    int getPerformedCount() const noexcept { return performed.load(); }
    /** Every queued request has been performed (tests, benchmarks). */
    bool isIdle() const noexcept { return performed.load() == accepted.load(); }

    void run() override;

private:
    ThumbnailRequestQueue queue;
    std::function<void (int)> renderBlock;
    std::function<void()> rebuildAll;
    std::atomic<int> performed { 0 }, accepted { 0 };

    JUCE_DECLARE_NON_COPYABLE (ThumbnailRenderThread)
};

//==============================================================================
/** One block of the bar: its place in the bar and its note bars as last read. */
struct BlockThumbnail
{
    int blockIndex = 0;
    juce::Rectangle<int> bounds;
    std::vector<ThumbnailNote> notes;
    /** Its notes were read since the block was made. */
    bool ready = false;
};

class RiffThumbnailScrollBar final : public RiffScrollBar,
                                     private RiffEditController::Listener
{
public:
    /** A horizontal RiffScrollBar over the riff; registers with the riffer's edit controller and queues a rebuild.
        Message thread. */
    RiffThumbnailScrollBar (KQRiffer& riffer, const bool* playing, AutoScrollSwitch* autoScroll, ThumbDoubleClick onThumbDoubleClick,
                            EdgeDrag onEdgeDrag, ArrowKeyStep arrowKeyStep);
    /** Stops the thread first, then drops what it delivered. */
    ~RiffThumbnailScrollBar() override;

    /** Queues {0, 0}, never joined with another. */
    void requestRebuild();
    /** Queues the blocks from start / 1920 to end / 1920, both included. */
    void requestTickRange (int startTick, int endTick);
    /** One block per 1920 ticks of the riff: missing blocks are made and read, extra ones dropped; with the count
        right, the last block is read again (a metre change moves the riff's end inside it). */
    void updateThumbnailCount();
    /** Waits until the thread has nothing left to do and takes what it delivered, at most `timeoutMs` (tests,
        benchmarks). False when the time ran out. Message thread. */
    bool settle (int timeoutMs);

    int getNumThumbnails() const noexcept { return (int) thumbnails.size(); }
    const BlockThumbnail& getThumbnail (int index) const { return thumbnails.at ((size_t) index); }
    ThumbnailOctaves getOctaves() const noexcept { return octaves; }
    ThumbnailRenderThread& getRenderThread() noexcept { return *renderThread; }
    /** Takes what the thread delivered now instead of at the next asynchronous update (tests, benchmarks). */
    void deliverNow() { pump.handleUpdateNowIfNeeded(); }
    /** Blocks repainted one by one and whole-bar repaints since construction (tests). */
    int getBlockRepaints() const noexcept { return blockRepaints; }
    int getFullRepaints() const noexcept { return fullRepaints; }

    void resized() override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;

private:
    struct Delivery
    {
        bool rebuild = false;
        int blockCount = 0;
        ThumbnailOctaves octaves;
        /** One entry per block read (all of them for a rebuild). */
        std::vector<std::pair<int, std::vector<ThumbnailNote>>> blocks;
    };

    /** The scroll bar is an AsyncUpdater of its own already. */
    struct Pump final : public juce::AsyncUpdater
    {
        std::function<void()> onUpdate;
        void handleAsyncUpdate() override { onUpdate(); }
    };

    void riffRangeChanged (TickRange range) override;
    void takeDeliveries();
    /** Render thread. */
    void readBlockForThread (int block);
    void readAllForThread();
    void post (Delivery delivery);
    /** Makes or drops thumbnails up to `count`; new ones are queued for reading when `readNew`. */
    void setThumbnailCount (int count, bool readNew);
    void layOutThumbnails();
    void repaintAll();
    void repaintBlock (int index);
    void redrawLayer();

    KQRiffer& riffer;
    std::vector<BlockThumbnail> thumbnails;
    ThumbnailOctaves octaves;

    juce::SpinLock mailboxLock;
    std::vector<Delivery> mailbox;

    juce::Image layer;
    std::vector<int> dirtyBlocks;
    bool layerDirty = true;
    int blockRepaints = 0, fullRepaints = 0;

    Pump pump;
    std::unique_ptr<ThumbnailRenderThread> renderThread;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RiffThumbnailScrollBar)
};
