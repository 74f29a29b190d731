/*
 * Draws a small picture of a riff's notes inside a scroll bar, with the notes read on a background
 * thread. Requests for single blocks or a full rebuild enter a queue; the render thread pops them,
 * copies the notes under the content lock and posts a delivery to a mailbox. An async update then
 * runs takeDeliveries, which stores the notes and marks what must be redrawn, and paint brings a
 * cached image up to date from that. The thread touches only the riff and the mailbox, while the
 * thumbnails, octaves and image belong to the message thread.
 */
#include "ui/riffer/RiffThumbnails.h"

#include <cmath>

bool ThumbnailRequestQueue::requestBlock (int block)
{
    const juce::SpinLock::ScopedLockType sl (lock);
    // A block that is already waiting is not queued twice, so a burst of edits to one block costs
    // one read.
    if (! queuedBlocks.insert (block).second)
        return false;
    requests.push_back ({ 1, block });
    return true;
}

void ThumbnailRequestQueue::requestRebuild()
{
    const juce::SpinLock::ScopedLockType sl (lock);
    requests.push_back ({ 0, 0 });
}

bool ThumbnailRequestQueue::pop (ThumbnailRequest& out)
{
    const juce::SpinLock::ScopedLockType sl (lock);
    if (requests.empty())
        return false;
    out = requests.front();
    requests.pop_front();
    // The mark goes as soon as the request is taken, before the block is read, so an edit made
    // during the read can queue it again. A rebuild carries block 0 too but has no mark, and must
    // not erase the one of a waiting block 0.
    if (out.kind == 1)
        queuedBlocks.erase (out.block);
    return true;
}

std::vector<ThumbnailRequest> ThumbnailRequestQueue::snapshot() const
{
    const juce::SpinLock::ScopedLockType sl (lock);
    return { requests.begin(), requests.end() };
}

size_t ThumbnailRequestQueue::size() const
{
    const juce::SpinLock::ScopedLockType sl (lock);
    return requests.size();
}

//==============================================================================
namespace ThumbnailReader
{
// Finds the octaves of the lowest and highest pitches in use by scanning the lanes from both ends
// up to the first that holds notes. With no notes at all both stay negative, and
// paintBlockThumbnail draws nothing.
ThumbnailOctaves readOctaves (const RiffContent& content)
{
    auto octaveOfLane = [&content] (int lane)
    {
        const auto& l = content.getLane (lane);
        const juce::ScopedReadLock sl (l.getLock());
        // One note is enough, as a lane holds a single pitch. MIDI note 38 falls in octave 3 and
        // note 77 in octave 6.
        return l.isEmpty() ? -1 : (l.getNotes().front()->pitchIndex + kRiffLowestNote) / 12;
    };
    ThumbnailOctaves o;
    for (int lane = 0; lane < kRiffPitchLaneCount && o.lowest < 0; ++lane)
        o.lowest = octaveOfLane (lane);
    for (int lane = kRiffPitchLaneCount; lane-- > 0 && o.highest < 0;)
        o.highest = octaveOfLane (lane);
    return o;
}

// Copies the block's notes as plain values, so painting later needs no lane lock. Each lane is
// locked only while it is read.
void readBlock (const RiffContent& content, int block, std::vector<ThumbnailNote>& out)
{
    out.clear();
    const int s = block * kThumbnailBlockTicks;
    const TickRange range { s, s + kThumbnailBlockTicks };
    for (int lane = 0; lane < kRiffPitchLaneCount; ++lane)
    {
        const auto& l = content.getLane (lane);
        const juce::ScopedReadLock sl (l.getLock());
        if (l.isEmpty())
            continue;
        l.forEachNoteInRange ([&out, s] (const RiffNotePtr& n)
        {
            // A note that ends exactly where the block starts is left out. One that reaches in
            // from an earlier block keeps its full extent, and the painter cuts it.
            if (n->end > s)
                out.push_back ({ n->begin, n->end, n->pitchIndex });
        }, range, true);
    }
}

// A started block counts as a whole one: a riff of one and a half blocks has 2. A length of zero
// or less has none.
int blockCount (int lengthTicks) noexcept
{
    return lengthTicks > 0 ? (int) std::ceil ((float) lengthTicks / (float) kThumbnailBlockTicks) : 0;
}
} // namespace ThumbnailReader

void paintBlockThumbnail (juce::Graphics& g, juce::Rectangle<int> area, int blockIndex, const std::vector<ThumbnailNote>& notes,
                          ThumbnailOctaves o)
{
    const int lo = o.lowest, hi = o.highest;
    if (lo < 0 || hi < 0 || notes.empty())
        return;
    // Rows count in MIDI notes; the outer octaves are trimmed to the riff's pitch range 38..77.
    int base = lo == 3 ? 38 : lo * 12;
    // Octaves 3 to 6 give 72 - 36 + 12 - 2 - 6 = 40 rows, which is 38..77. Octaves 4 to 5 are not
    // trimmed and give 24 rows from 48.
    int span = hi * 12 - lo * 12 + 12 - (lo == 3 ? 2 : 0) - (hi == 6 ? 6 : 0);
    // A riff that stays within one outer octave gets that octave's full 12 rows, without the
    // trimming.
    if (lo == hi && (lo == 3 || hi == 6))
    {
        base = lo * 12;
        span = 12;
    }
    if (span <= 0)
        return;
    const int W = area.getWidth();
    // The two pixels taken off leave a free line above and below the bars.
    const int H = area.getHeight() - 2;
    const float r = (float) H / (float) span;
    // Bars are at least 2 pixels high, so they overlap rather than vanish when there are many
    // rows.
    const int n = r < 2.0f ? 2 : juce::roundToInt (r);
    const int s = blockIndex * kThumbnailBlockTicks;
    const float pxPerTick = (float) W / (float) kThumbnailBlockTicks;

    // The bars end at the thumbnail's edge, as a component's painting would.
    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (area);
    g.setColour (juce::Colour (0xff00b0ec));
    for (const auto& note : notes)
    {
        if (note.end <= s)
            continue;
        // Times are relative to the block, so a note begun in an earlier block would start left of
        // the area; it is drawn from the left edge.
        const int x = std::max (0, (int) ((float) (note.begin - s) * pxPerTick));
        const int right = juce::roundToInt (std::min ((float) (note.end - s) * pxPerTick, (float) W));
        const int w = right - x + 1;
        if (w < 0)
            continue;
        // Higher pitches lie further up. With H = 40, 40 rows and n = 2, MIDI note 38 gives 40 - 2
        // - 0 = 38 and is drawn at 39; note 77 gives -1, becomes 0 and is drawn at 1.
        int y = H - n - juce::roundToInt ((float) (note.pitch - base + kRiffLowestNote) * r);
        if (y < 1)
            y = 0;
        y = std::min (y, H - n) + 1;
        g.fillRect (area.getX() + x, area.getY() + y, w, n);
    }
}

//==============================================================================
ThumbnailRenderThread::ThumbnailRenderThread (std::function<void (int)> block, std::function<void()> all)
    : juce::Thread ("thumbnailRender"), renderBlock (std::move (block)), rebuildAll (std::move (all))
{
    // Started in the body, once the callbacks and the queue that run uses have been built.
    startThread();
}

ThumbnailRenderThread::~ThumbnailRenderThread()
{
    signalThreadShouldExit();
    // Wakes the thread if it is waiting for work. Requests still in the queue are dropped.
    notify();
    stopThread (1000);
}

void ThumbnailRenderThread::requestBlock (int block)
{
    // Only a request that entered the queue is counted, because performed goes up once for each
    // one popped; a counted duplicate would leave the two numbers apart for good.
    if (queue.requestBlock (block))
        accepted.fetch_add (1);
    notify();
}

// Both ends are included. A last below first asks for nothing, which callers use when no blocks
// were added.
void ThumbnailRenderThread::requestRange (int first, int last)
{
    for (int b = first; b <= last; ++b)
        if (queue.requestBlock (b))
            accepted.fetch_add (1);
    if (last >= first)
        notify();
}

void ThumbnailRenderThread::requestRebuild()
{
    accepted.fetch_add (1);
    queue.requestRebuild();
    notify();
}

void ThumbnailRenderThread::run()
{
    while (! threadShouldExit())
    {
        ThumbnailRequest request;
        if (! queue.pop (request))
        {
            // A new request ends the wait early through notify; otherwise the queue is looked at
            // again after 10 ms.
            wait (10);
            continue;
        }
        if (request.kind == 1)
        {
            if (renderBlock)
                renderBlock (request.block);
        }
        else if (rebuildAll)
        {
            rebuildAll();
        }
        // Counted after the callback has returned, so whatever it posted is already in the mailbox
        // when settle sees the thread idle.
        performed.fetch_add (1);
    }
}

//==============================================================================
RiffThumbnailScrollBar::RiffThumbnailScrollBar (KQRiffer& r, const bool* playing, AutoScrollSwitch* autoScroll,
                                                ThumbDoubleClick doubleClick, EdgeDrag edgeDrag, ArrowKeyStep keyStep)
    : RiffScrollBar (playing, autoScroll, std::move (doubleClick), std::move (edgeDrag), std::move (keyStep)),
      riffer (r)
{
    // The order matters: the update handler is in place before the thread can post, and the thread
    // exists before the listener can pass requests to it. The first rebuild fills the still empty
    // list.
    pump.onUpdate = [this] { takeDeliveries(); };
    setOpaque (true);
    setColour (juce::ScrollBar::backgroundColourId, juce::Colour (0xff1e1e1e));
    renderThread = std::make_unique<ThumbnailRenderThread> ([this] (int block) { readBlockForThread (block); },
                                                            [this] { readAllForThread(); });
    riffer.getEditController().addListener (this);
    requestRebuild();
}

RiffThumbnailScrollBar::~RiffThumbnailScrollBar()
{
    // Taken down in the order of the flow: no new edits are reported, then the thread stops and
    // can post no more, and only then is the pending update cancelled. Cancelling first would let
    // a late post trigger it again on a dying object.
    riffer.getEditController().removeListener (this);
    renderThread.reset();
    pump.cancelPendingUpdate();
}

void RiffThumbnailScrollBar::requestRebuild() { renderThread->requestRebuild(); }

void RiffThumbnailScrollBar::requestTickRange (int startTick, int endTick)
{
    // Negative ticks count as 0, and the block that holds endTick is included, so a range that
    // ends on a block border also reads the block after it. Blocks past the riff's end are dropped
    // by readBlockForThread.
    renderThread->requestRange (std::max (0, startTick) / kThumbnailBlockTicks, std::max (0, endTick) / kThumbnailBlockTicks);
}

void RiffThumbnailScrollBar::riffRangeChanged (TickRange range)
{
    // An empty range stands for a change to the whole riff.
    if (range.end == range.start)
        requestRebuild();
    else
        requestTickRange (range.start, range.end);
}

//==============================================================================
void RiffThumbnailScrollBar::readBlockForThread (int block)
{
    Delivery d;
    {
        // Held across all the reads, so the length, the octaves and the notes belong to the same
        // state of the riff. The delivery is posted after the lock is released.
        const juce::ScopedLock edits (riffer.getContentLock());
        const auto& content = riffer.getContent();
        d.blockCount = ThumbnailReader::blockCount (content.getLengthInTicks());
        if (block < 0 || block >= d.blockCount)
            return;
        // Read with every block, since one edit can change the riff's lowest or highest octave and
        // with it the scale of all thumbnails.
        d.octaves = ThumbnailReader::readOctaves (content);
        d.blocks.emplace_back (block, std::vector<ThumbnailNote>());
        ThumbnailReader::readBlock (content, block, d.blocks.back().second);
    }
    post (std::move (d));
}

void RiffThumbnailScrollBar::readAllForThread()
{
    Delivery d;
    d.rebuild = true;
    {
        const juce::ScopedLock edits (riffer.getContentLock());
        d.blockCount = ThumbnailReader::blockCount (riffer.getContent().getLengthInTicks());
        d.octaves = ThumbnailReader::readOctaves (riffer.getContent());
    }
    d.blocks.reserve ((size_t) d.blockCount);
    for (int b = 0; b < d.blockCount; ++b)
    {
        // Edits may run between blocks; a stop request ends the pass at once and drops it.
        if ((b & 31) == 0 && juce::Thread::currentThreadShouldExit())
            return;
        // Taken anew for each block, so a long riff does not hold up editing for the whole pass. A
        // change reported meanwhile queues its own blocks, and their deliveries come after this
        // one.
        const juce::ScopedLock edits (riffer.getContentLock());
        d.blocks.emplace_back (b, std::vector<ThumbnailNote>());
        ThumbnailReader::readBlock (riffer.getContent(), b, d.blocks.back().second);
    }
    post (std::move (d));
}

void RiffThumbnailScrollBar::post (Delivery delivery)
{
    {
        const juce::SpinLock::ScopedLockType sl (mailboxLock);
        mailbox.push_back (std::move (delivery));
    }
    // Several posts may end in a single update, so takeDeliveries empties the whole mailbox each
    // time.
    pump.triggerAsyncUpdate();
}

void RiffThumbnailScrollBar::takeDeliveries()
{
    std::vector<Delivery> taken;
    {
        const juce::SpinLock::ScopedLockType sl (mailboxLock);
        // Swapping keeps the spin lock short; the deliveries are then handled, in the order they
        // were posted, without it.
        taken.swap (mailbox);
    }
    for (auto& d : taken)
    {
        if (d.rebuild)
        {
            // All thumbnails are made again with what the pass read; blocks the riff gained since are read now.
            thumbnails.clear();
            octaves = d.octaves;
            // The riff may have changed length since the pass. If 10 blocks were read and it now
            // has 12, blocks 10 and 11 are requested below; if it has 8, the last two are ignored
            // and the request is empty.
            const int count = ThumbnailReader::blockCount (riffer.getRiffLengthTicks());
            setThumbnailCount (count, false);
            for (auto& [index, notes] : d.blocks)
                if (index < count)
                {
                    thumbnails[(size_t) index].notes = std::move (notes);
                    thumbnails[(size_t) index].ready = true;
                }
            renderThread->requestRange ((int) d.blocks.size(), count - 1);
            layOutThumbnails();
            repaintAll();
            continue;
        }
        for (auto& [index, notes] : d.blocks)
        {
            // The list may have shrunk while the block was being read.
            if (index < 0 || index >= (int) thumbnails.size())
                continue;
            auto& t = thumbnails[(size_t) index];
            t.notes = std::move (notes);
            t.ready = true;
            // New octaves move the rows of every thumbnail, so all are redrawn; otherwise this
            // block's area is enough.
            if (d.octaves != octaves)
            {
                octaves = d.octaves;
                repaintAll();
            }
            else
            {
                repaintBlock (index);
            }
        }
    }
}

void RiffThumbnailScrollBar::updateThumbnailCount()
{
    const int n = ThumbnailReader::blockCount (riffer.getRiffLengthTicks());
    if ((int) thumbnails.size() == n)
    {
        if (n > 0)
            renderThread->requestBlock (n - 1);
        return;
    }
    setThumbnailCount (n, true);
    layOutThumbnails();
    repaintAll();
}

// Cuts the list or adds empty thumbnails at its end, leaving the others as they are. New ones have
// no bounds until layOutThumbnails runs, so callers lay out afterwards. A rebuild passes false for
// readNew because it brings the notes itself.
void RiffThumbnailScrollBar::setThumbnailCount (int n, bool readNew)
{
    const int had = (int) thumbnails.size();
    if (had >= n)
    {
        thumbnails.resize ((size_t) n);
        return;
    }
    thumbnails.reserve ((size_t) n);
    for (int i = had; i < n; ++i)
    {
        BlockThumbnail t;
        t.blockIndex = i;
        thumbnails.push_back (std::move (t));
    }
    if (readNew)
        renderThread->requestRange (had, n - 1);
}

// Waits until the requests are done and delivered, or returns false once timeoutMs has passed with
// the thread still busy. It delivers directly, without waiting for the message loop.
bool RiffThumbnailScrollBar::settle (int timeoutMs)
{
    const auto start = juce::Time::getMillisecondCounter();
    for (;;)
    {
        while (! renderThread->isIdle())
        {
            // The unsigned difference stays right when the millisecond counter wraps around.
            if (juce::Time::getMillisecondCounter() - start > (juce::uint32) timeoutMs)
                return false;
            juce::Thread::sleep (1);
        }
        deliverNow();
        // Taking a delivery may have queued more (blocks the riff gained during a rebuild).
        if (renderThread->isIdle())
            return true;
    }
}

//==============================================================================
void RiffThumbnailScrollBar::layOutThumbnails()
{
    const int width = getWidth(), height = getHeight();
    const auto total = getRangeLimit();
    const int length = riffer.getRiffLengthTicks();
    if (width <= 0 || height <= 0 || length <= 0)
        return;
    // Ten range units, in pixels, are left free on each side. For a width of 1000, a total of 500
    // and a riff of exactly four blocks, m is 20, usable is 960 and each block is 240 wide, the
    // first at 20..260.
    const float m = total.getLength() > 0.0 ? (float) ((double) width / total.getLength() * 10.0) : 0.0f;
    const float usable = (float) width - 2.0f * m;
    const float e = usable / (float) length * (float) kThumbnailBlockTicks;
    for (size_t j = 0; j < thumbnails.size(); ++j)
    {
        const int x = juce::roundToInt ((float) j * e + m);
        // Width comes from two rounded edges, not from a rounded e, so neighbouring blocks meet
        // without gaps building up along the bar.
        const int right = juce::roundToInt ((float) j * e + m + e);
        thumbnails[j].bounds = { x, 0, right - x, height };
    }
    layerDirty = true;
}

void RiffThumbnailScrollBar::resized()
{
    RiffScrollBar::resized();
    layOutThumbnails();
}

void RiffThumbnailScrollBar::repaintAll()
{
    ++fullRepaints;
    layerDirty = true;
    // The whole layer will be redrawn, which covers any single blocks still waiting.
    dirtyBlocks.clear();
    repaint();
}

void RiffThumbnailScrollBar::repaintBlock (int index)
{
    ++blockRepaints;
    // Only noted here; the layer itself is changed by redrawLayer at the next paint.
    dirtyBlocks.push_back (index);
    repaint (thumbnails[(size_t) index].bounds);
}

// Keeps the note bars in an image, so a repaint for hovering or scrolling does not draw every note
// again. It is remade when marked dirty or when the size differs; otherwise just the noted blocks
// are redrawn.
void RiffThumbnailScrollBar::redrawLayer()
{
    const int width = getWidth(), height = getHeight();
    if (width <= 0 || height <= 0)
        return;
    if (layerDirty || layer.getWidth() != width || layer.getHeight() != height)
    {
        // Starts out transparent, so the thumb painted beneath shows between the bars.
        layer = juce::Image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (layer);
        for (const auto& t : thumbnails)
            paintBlockThumbnail (g, t.bounds, t.blockIndex, t.notes, octaves);
        layerDirty = false;
        dirtyBlocks.clear();
        return;
    }
    if (dirtyBlocks.empty())
        return;
    juce::Graphics g (layer);
    for (int index : dirtyBlocks)
    {
        if (index < 0 || index >= (int) thumbnails.size())
            continue;
        const auto& t = thumbnails[(size_t) index];
        // Wipes the old bars back to transparent first; drawing over them would leave removed
        // notes visible.
        layer.clear (t.bounds);
        paintBlockThumbnail (g, t.bounds, t.blockIndex, t.notes, octaves);
    }
    dirtyBlocks.clear();
}

void RiffThumbnailScrollBar::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1e1e1e));
    const auto thumb = getThumbExtent();
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (isHighlighted() ? 51 : 31)));
    g.fillRect (thumb.getStart() + 1, 1, std::max (thumb.getLength() - 2, 0), std::max (getHeight() - 2, 0));
    // Must come before the image is drawn, as it applies the changes noted since the last paint.
    redrawLayer();
    if (layer.isValid())
    {
        // An image is drawn at the current colour's opacity: the thumb's was translucent.
        g.setOpacity (1.0f);
        g.drawImageAt (layer, 0, 0);
    }
}

// The thumb's frame is drawn last, above the notes and any child components; paint leaves a pixel
// free around the fill for it.
void RiffThumbnailScrollBar::paintOverChildren (juce::Graphics& g)
{
    const auto thumb = getThumbExtent();
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (isHighlighted() ? 255 : 76)));
    g.drawRect (thumb.getStart(), 0, thumb.getLength(), getHeight(), 1);
}
