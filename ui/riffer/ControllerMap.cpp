/*
 * Draws controller lanes and turns mouse gestures on the current one into edits of control points
 * or note velocities. Painting narrows a slot's points to the visible ticks, draws the faded slots
 * first and the active one on top, and writes crowded markers, bars and fills straight into a
 * private picture when one is in use. Hovering records the point, segment or velocity knob under
 * the mouse; the press, drag and release handlers then work from that record and send their edits
 * to the edit controller under a transaction. A group move takes its points out of the lane and
 * shows moving copies until commitLiveMove pastes them back.
 */
#include "ui/riffer/ControllerMap.h"

#include "ui/kit/KQFonts.h"
#include "ui/riffer/ChordComponent.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace
{
// The fill has full alpha because the component declares itself opaque. It is used again for the
// rims of unselected active markers, which separates them from the line beneath.
const juce::Colour kLaneFill { 0xff282828 }, kGridLine { 0xff3c3c3c }, kBarLine { 0xff484848 };

// The kind check has to come before the static_cast, and it relies on the order of the
// enumerators: a kind placed between fxKind and toneKind would be cast to a note as well. An item
// that no shared pointer owns gives null, so callers test the result.
RiffNotePtr noteOf (KQRiffElementBase* item)
{
    if (item == nullptr || item->kind < KQRiffElementBase::fxKind || item->kind > KQRiffElementBase::toneKind)
        return nullptr;
    return static_cast<KQRiffNote*> (item)->weak_from_this().lock();
}

} // namespace

int ControllerLaneGeometry::yOfValue (float v, juce::Range<float> range, int height) noexcept
{
    const int h = usableHeight (height);
    const float span = range.getLength();
    const double f = span != 0.0f ? (double) (v - range.getStart()) / (double) span : 0.0;
    return (int) (rounded ((double) h - f * (double) h) + margin);
}

float ControllerLaneGeometry::valueAtY (float y, juce::Range<float> range, int height) noexcept
{
    const int h = juce::jmax (1, usableHeight (height));
    const double v = (double) range.getEnd() - rounded ((double) range.getLength() * ((double) y - margin) / (double) h);
    return juce::jlimit (range.getStart(), range.getEnd(), (float) v);
}

//==============================================================================
ControllerMap::ControllerMap (KQRiffer& r, RiffHorizontalScale& s, MapHeadComponent* head, SortedSelectedElements& sel,
                              ControllerLaneShared& sh)
    : RiffHorizontalComponent (r, s), ruler (head), selection (sel), shared (sh), content (r.getContent()),
      edits (r.getEditController()),
      stroke (r,
              [this] (juce::Point<float> p) { return std::pair<int, float> (tickOfX (p.x), valueAtY (p.y, shared.currentLane)); },
              [this] (std::pair<int, float> t) { return juce::Point<float> (xOfTick (t.first), (float) yOfValue (t.second, shared.currentLane)); }),
      tools ([this] { commitLiveMove(); }, [this] { updateMouseCursor(); })
{
    // Paired with removeListener in the destructor; the edit controller is only referenced here
    // and has to outlive this component.
    edits.addListener (this);
    // JUCE does not paint what lies behind an opaque component, so paintContent has to fill its
    // whole span before it draws anything else.
    setOpaque (true);
    setTitle (juce::translate ("__controllerLane"));
    setHelpText (juce::translate ("__controllerLaneHelp"));
}

ControllerMap::~ControllerMap() { edits.removeListener (this); }

// Only marks the velocity items as stale, whatever the range; the rebuild waits until
// ensureVelocityItems is next called, so a run of changes costs one rebuild.
void ControllerMap::riffRangeChanged (TickRange)
{
    velocityItemsStale = true;
    repaint();
}

// Has to run before the velocity lane's items are read, since they may be stale after a change to
// the riff. The sort is requested even without a rebuild, because paintVelocityLane finds its
// first item by a binary search on begin.
void ControllerMap::ensureVelocityItems()
{
    auto& v = content.getVelocityLane();
    if (velocityItemsStale)
    {
        v.rebuildItems (content);
        velocityItemsStale = false;
    }
    v.sortItems();
}

juce::Range<float> ControllerMap::laneRange (int lane) const noexcept
{
    // MIDI velocities run from 0 to 127, which lets the velocity lane share the value and pixel
    // conversions of the controller lanes.
    if (lane == kVelocityLane)
        return { 0.0f, 127.0f };
    return controllerLaneRange (lane);
}

MidiController* ControllerMap::currentController() const noexcept
{
    // Null for the velocity lane or any negative lane number, and whatever the content returns
    // otherwise, so callers check the pointer before they use it.
    return shared.currentLane >= 0 ? content.getControllerLane (shared.currentLane) : nullptr;
}

bool ControllerMap::hasActiveSlot() const noexcept
{
    // The index is checked before it is used to ask for visibility. A slot that is active but
    // hidden counts as none, which turns off its editing and its labels.
    return shared.activeSlot >= 0 && shared.activeSlot < kControllerSlotCount && content.isSlotVisible (shared.activeSlot);
}

juce::Range<int> ControllerMap::usableXRange() const noexcept
{
    // Tick 0 is drawn at x = 10, so the usable strip starts there. A riff of 1920 ticks at 0.25
    // pixels per tick gives 10 to 490, and contains() leaves out 490 itself. The lower bound of 10
    // keeps the range valid for an empty riff.
    return { 10, juce::jmax (10, (int) ((float) content.getLengthInTicks() * scale.pixelsPerTick + 10.0f)) };
}

int ControllerMap::viewportWidth() const noexcept
{
    // Falls back to the parent's width, then to its own, so the lane can also be painted outside a
    // viewport.
    if (auto* v = getViewport())
        return v->getWidth();
    return getParentComponent() != nullptr ? getParentComponent()->getWidth() : getWidth();
}

// Writes the point's cached screen position although the method is const. The cache holds only for
// the present zoom and height, so painting and hovering refresh each point before they read
// editorX or editorY.
void ControllerMap::refreshScreenCache (ControlPoint& p, int lane) const noexcept
{
    p.editorX = xOfTick (p.tick);
    p.editorY = (float) yOfValue (p.value, lane);
}

juce::Point<float> ControllerMap::handlePosition (const ControlPoint& p, int lane) const noexcept
{
    // Painting and hit testing both take the handle's place from here, so the ring that is drawn
    // is the spot that can be grabbed.
    const auto [t, v] = p.getAnchorPosition();
    return { xOfTick (t), (float) yOfValue (v, lane) };
}

bool ControllerMap::segmentHasHandle (const ControlPoint& p, int lane) const noexcept
{
    // The next point is dereferenced below only once this check has passed.
    if (! p.isCurveEditable())
        return false;
    const juce::Point<float> a (xOfTick (p.tick), (float) yOfValue (p.value, lane));
    const juce::Point<float> b (xOfTick (p.next->tick), (float) yOfValue (p.next->value, lane));
    // Short segments get no handle, as it would crowd the points at their ends. A segment 20
    // pixels wide and 15 high is exactly 25 long and still has none.
    return a.getDistanceFrom (b) > 25.0f;
}

//==============================================================================
// Painting

ControllerMap::Span ControllerMap::visibleSpan() const noexcept
{
    // A scrolled component has a negative x, so -x is its first visible column. The span is
    // widened to multiples of ten and cut to the component: at x = -237 in a viewport 800 wide,
    // columns 237 to 1037 become 230 to 1040.
    const int x = getX();
    const int left = -x, right = viewportWidth() - x;
    Span span;
    span.left = juce::jmax (0, (left / 10) * 10);
    span.right = juce::jmin (getWidth(), (right / 10) * 10 + 10);
    return span;
}

void ControllerMap::paint (juce::Graphics& g)
{
    const auto span = visibleSpan();
    const int w = span.right - span.left, h = getHeight();
    if (w <= 0 || h <= 0)
        return;
    // The private picture holds one pixel per point, so any other display scale is painted
    // directly through the renderer.
    if (! ownPictureUsed || g.getInternalContext().getPhysicalPixelScaleFactor() != 1.0f)
    {
        paintContent (g, span);
        return;
    }
    // The lane is opaque: it paints its span into a picture of its own and copies that, so crowded markers, the
    // fill and the crowded columns' bars go straight into the picture's pixels, pixel for pixel as the renderer
    // would draw them, instead of through a drawing call each (and a layer of the whole view for the markers).
    if (! frame.isValid() || frame.getWidth() < w || frame.getHeight() != h)
        frame = juce::Image (juce::Image::RGB, w, h, false, juce::SoftwareImageType());
    {
        juce::Graphics fg (frame);
        // A kept picture may be wider than this span; the clip confines drawing to the w columns
        // that are copied afterwards.
        fg.reduceClipRegion (0, 0, w, h);
        // Shifts the origin so drawing code can go on using component coordinates. Code that
        // writes pixels directly bypasses this shift and subtracts frameLeft itself.
        fg.setOrigin (-span.left, 0);
        // Being non-null is the signal for the markers, bars and fill to write into the picture's
        // pixels. It has to be set only while paintContent runs, with frameLeft matching the span.
        framePainted = &frame;
        frameLeft = span.left;
        paintContent (fg, span);
        framePainted = nullptr;
    }
    g.drawImage (frame, span.left, 0, w, h, 0, 0, w, h);
}

void ControllerMap::paintContent (juce::Graphics& g, const Span& visible)
{
    const int x = getX();
    Span span = visible;
    const int h = getHeight();
    g.setColour (kLaneFill);
    g.fillRect (span.left, 0, juce::jmax (0, span.right - span.left), h);

    if (ruler != nullptr)
    {
        g.setColour (kGridLine);
        for (float gx : ruler->getGridXs())
            g.fillRect (gx, 0.0f, 1.0f, (float) h);
        g.setColour (kBarLine);
        for (float bx : ruler->getBarXs())
            g.fillRect (bx, 0.0f, 1.0f, (float) h);
    }
    g.setColour (kGridLine);
    // Holding shift shows eight steps, the same eighths of the range that dragPoint snaps to. In a
    // lane 112 high the four plain steps give lines at 6, 31, 56, 81 and 106.
    const int steps = tools.isShiftDown() ? 8 : 4;
    for (int k = 0; k <= steps; ++k)
        g.fillRect ((float) span.left, (float) (6 + k * (h - 12) / steps), (float) (span.right - span.left), 1.0f);

    // Widens the visible span to whole measures. With 1920 ticks per measure at 0.1 pixels per
    // tick, a measure is 192 pixels; at x = -1000 and a viewport width of 800, first is 5 and last
    // is 10, so the ticks run from 9600 to 21120, if the riff has that many measures. The end
    // never passes the last measure.
    const int T = juce::jmax (1, riffer.getTicksPerMeasure());
    const double gpx = (double) T * scale.pixelsPerTick;
    const int first = (int) ((10.0 - x) / gpx);
    const double last = std::ceil (((double) viewportWidth() - x - 20.0) / gpx);
    span.tickStart = first < 1 ? 0 : first * T;
    span.tickEnd = juce::jmin (content.measures, (int) (last + 1.0)) * T;

    pointsPainted = 0;
    // The faded slots go first so that the active slot's line and markers end up on top of them.
    for (int slot = 0; slot < kControllerSlotCount; ++slot)
        if (slot != shared.activeSlot && content.isSlotVisible (slot))
            paintSlot (g, slot, false, span);
    if (hasActiveSlot())
        paintSlot (g, shared.activeSlot, true, span);

    // Handles and value labels here belong to controller lanes; paintVelocityLane draws the labels
    // of the velocity knobs itself.
    if (hasActiveSlot() && shared.currentLane != kVelocityLane && shared.currentLane >= 0)
    {
        const auto colour = juce::Colour (kControllerSlotColours[(size_t) shared.activeSlot]);
        if (hoveredSegment != nullptr && ! dragOnElement && hoveredSegment->next != nullptr
            && segmentHasHandle (*hoveredSegment, shared.currentLane))
            paintHandle (g, handlePosition (*hoveredSegment, shared.currentLane), colour);

        g.setFont (getFont (KQFontSpec { "DINPro", "Medium", 14.0f }));
        g.setColour (juce::Colours::white);
        // Shows the value as a whole number, up and to the right of the point. The top is held at
        // 0 or more, so a point near the upper edge keeps a readable label.
        auto label = [&] (const ControlPoint& p) {
            const auto text = juce::String ((int) std::lround (p.value));
            const float px = xOfTick (p.tick), py = (float) yOfValue (p.value, shared.currentLane);
            const int w = g.getCurrentFont().getStringWidth (text) + 2;
            g.drawText (text, juce::Rectangle<float> (px + 6.0f, juce::jmax (0.0f, py - 22.0f), (float) w, 16.0f),
                        juce::Justification::centredBottom, true);
        };
        // Starts far to the left so that the first selected point passes the distance test below.
        float lastLabelX = -1.0e9f;
        if (! movingPoints.empty())
        {
            // While a group moves, only the grabbed point is labelled. The index was taken from
            // the selection at the press, and the limit keeps it valid for the list of moving
            // copies.
            const int i = juce::jlimit (0, (int) movingPoints.size() - 1, grabbedIndex);
            label (*movingPoints[(size_t) i]);
            lastLabelX = xOfTick (movingPoints[(size_t) i]->tick);
        }
        else if (onPoint && tools.pointUnderMouse != nullptr)
        {
            label (*tools.pointUnderMouse);
            lastLabelX = xOfTick (tools.pointUnderMouse->tick);
        }
        if (movingPoints.empty())
            for (const auto& p : selection.getPointList (shared.currentLane).getPoints())
            {
                if (p->tick < span.tickStart || p->tick > span.tickEnd)
                    continue;
                const float px = xOfTick (p->tick);
                // Keeps labels from overlapping: with selected points at x = 100, 120 and 135, the
                // one at 120 is skipped and the one at 135 is labelled, since it is 35 pixels from
                // the last label drawn. The label of a hovered point counts as the first one.
                if (std::abs (px - lastLabelX) < 30.0f)
                    continue;
                label (*p);
                lastLabelX = px;
            }
    }
    paintRubberBand (g);
}

// Draws one of three looks: white with a coloured rim for a selected point of the active slot,
// coloured with a rim of the lane's fill for its other points, and a rimless see-through dot for
// the other slots. The rim reaches 4 pixels from the centre, which fits the 10-pixel square
// markerSprite draws into.
void ControllerMap::drawMarkerShape (juce::Graphics& g, juce::Point<float> at, juce::Colour colour, bool activeSlot, bool selected)
{
    if (selected && activeSlot)
    {
        g.setColour (juce::Colours::white);
        g.fillEllipse (at.x - 3.0f, at.y - 3.0f, 6.0f, 6.0f);
        g.setColour (colour);
        g.drawEllipse (at.x - 3.5f, at.y - 3.5f, 7.0f, 7.0f, 1.0f);
        return;
    }
    g.setColour (colour.withAlpha (activeSlot ? 1.0f : 0.2f));
    g.fillEllipse (at.x - 3.0f, at.y - 3.0f, 6.0f, 6.0f);
    if (activeSlot)
    {
        g.setColour (kLaneFill);
        g.drawEllipse (at.x - 3.5f, at.y - 3.5f, 7.0f, 7.0f, 1.0f);
    }
}

juce::Image ControllerMap::markerSprite (float pixelScale, juce::Colour colour, bool activeSlot, bool selected) const
{
    // Thousands of markers a paint: each style is drawn once into a small picture and then copied.
    const int style = selected && activeSlot ? 0 : activeSlot ? 1 : 2;
    for (auto& m : markerSprites)
        if (m.colour == colour.getARGB() && m.style == style && m.scale == pixelScale)
            return m.image;
    // Ten points scaled up to whole pixels: 15 at a scale of 1.5, and 13 at 1.25.
    const int size = (int) std::ceil (10.0f * pixelScale);
    MarkerSprite m { colour.getARGB(), style, pixelScale, juce::Image (juce::Image::ARGB, size, size, true, juce::SoftwareImageType()) };
    {
        juce::Graphics sg (m.image);
        sg.addTransform (juce::AffineTransform::scale (pixelScale));
        drawMarkerShape (sg, { 5.0f, 5.0f }, colour, activeSlot, selected);
    }
    // Bounds the cache by emptying it whole. Callers hold their sprite as a juce::Image, which is
    // reference counted, so a picture already handed out survives this.
    if (markerSprites.size() > 32)
        markerSprites.clear();
    markerSprites.push_back (m);
    return m.image;
}

void ControllerMap::paintMarker (juce::Graphics& g, juce::Point<float> at, juce::Colour colour, bool activeSlot, bool selected) const
{
    // A display scale below one still uses the full-size sprite and leaves the shrinking to the
    // renderer.
    const float pixelScale = juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const auto sprite = markerSprite (pixelScale, colour, activeSlot, selected);
    g.setOpacity (1.0f); // a picture is drawn at the current colour's opacity
    if (pixelScale == 1.0f)
        g.drawImageAt (sprite, (int) std::round (at.x) - 5, (int) std::round (at.y) - 5);
    else
        g.drawImage (sprite, juce::Rectangle<float> (std::round (at.x) - 5.0f, std::round (at.y) - 5.0f, 10.0f, 10.0f));
}

// Picks one of three ways to the same picture: pixels stamped into the private picture if one is
// being painted, single copies for fewer than 400 markers, and otherwise a layer that is composed
// once and drawn in one call. Each way puts unselected markers down before the selected ones.
void ControllerMap::paintMarkers (juce::Graphics& g, const std::vector<std::pair<juce::Point<float>, bool>>& markers,
                                  juce::Colour colour, bool activeSlot, const Span& span)
{
    if (markers.empty())
        return;
    if (framePainted != nullptr)
    {
        stampMarkers (*framePainted, markers, colour, activeSlot);
        return;
    }
    // A few hundred markers are copied one by one; the layer pays only where they cover much of the view.
    if (markers.size() < 400)
    {
        for (const auto& [at, isChosen] : markers)
            if (! isChosen)
                paintMarker (g, at, colour, activeSlot, false);
        for (const auto& [at, isChosen] : markers)
            if (isChosen)
                paintMarker (g, at, colour, activeSlot, true);
        return;
    }
    const float pixelScale = juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    // The ten extra points leave room for half a marker on each side. A span of 800 by a height of
    // 100 at a scale of 2 needs a layer of 1620 by 220.
    const int layerW = (int) std::ceil ((float) (span.right - span.left + 10) * pixelScale);
    const int layerH = (int) std::ceil ((float) (getHeight() + 10) * pixelScale);
    if (layerW <= 0 || layerH <= 0)
        return;
    if (! markerLayer.isValid() || markerLayer.getWidth() < layerW || markerLayer.getHeight() < layerH)
    {
        markerLayer = juce::Image (juce::Image::ARGB, layerW, layerH, true, juce::SoftwareImageType());
        // The new layer starts out transparent, so the area remembered from the old one no longer
        // needs clearing.
        markerLayerUsed = {};
    }
    else if (! markerLayerUsed.isEmpty())
        markerLayer.clear (markerLayerUsed);

    // The layer's origin sits five points left of and above the view's span, so a marker at its edge still fits.
    const auto plain = markerSprite (pixelScale, colour, activeSlot, false);
    const auto chosen = markerSprite (pixelScale, colour, activeSlot, true);
    const int size = plain.getWidth();
    juce::Rectangle<int> used;
    {
        juce::Image::BitmapData dst (markerLayer, juce::Image::BitmapData::readWrite);
        juce::Image::BitmapData srcPlain (plain, juce::Image::BitmapData::readOnly);
        juce::Image::BitmapData srcChosen (chosen, juce::Image::BitmapData::readOnly);
        auto stamp = [&] (juce::Point<float> at, bool isChosen) {
            // The marker's top left corner, (round (x) - 5, round (y) - 5), from the layer's origin.
            const int ox = (int) std::round ((std::round (at.x) - (float) span.left) * pixelScale);
            const int oy = (int) std::round (std::round (at.y) * pixelScale);
            // The blend below writes through raw pointers, so a marker has to be cut to the layer
            // first. The source pointer then skips the columns and rows that were cut off.
            const auto clipped = juce::Rectangle<int> (ox, oy, size, size).getIntersection ({ 0, 0, layerW, layerH });
            if (clipped.isEmpty())
                return;
            // Gathers the area touched, which is both the part that is copied out and the part
            // cleared before the next use.
            used = used.isEmpty() ? clipped : used.getUnion (clipped);
            auto& src = isChosen ? srcChosen : srcPlain;
            for (int yy = clipped.getY(); yy < clipped.getBottom(); ++yy)
            {
                auto* d = reinterpret_cast<juce::PixelARGB*> (dst.getPixelPointer (clipped.getX(), yy));
                auto* sp = reinterpret_cast<const juce::PixelARGB*> (src.getPixelPointer (clipped.getX() - ox, yy - oy));
                for (int xx = 0; xx < clipped.getWidth(); ++xx)
                    if (sp[xx].getAlpha() != 0)
                        d[xx].blend (sp[xx]);
            }
        };
        // Selected markers go on top, so a selection shows among crowded points.
        for (const auto& [at, isChosen] : markers)
            if (! isChosen)
                stamp (at, false);
        for (const auto& [at, isChosen] : markers)
            if (isChosen)
                stamp (at, true);
    }
    // Stored before the early return, because the next call clears exactly this area before it
    // reuses the layer.
    markerLayerUsed = used;
    if (used.isEmpty())
        return;
    g.setOpacity (1.0f); // a picture is drawn at the current colour's opacity
    // Copies only the used area and takes back the layer's five-point border: with the span
    // starting at 230 and the used area at x = 40, it is drawn at x = 265.
    if (pixelScale == 1.0f)
        g.drawImage (markerLayer, span.left - 5 + used.getX(), used.getY() - 5, used.getWidth(), used.getHeight(), used.getX(), used.getY(),
                     used.getWidth(), used.getHeight());
    else
        g.drawImage (markerLayer.getClippedImage ({ 0, 0, layerW, layerH }),
                     juce::Rectangle<float> ((float) span.left - 5.0f, -5.0f, (float) layerW / pixelScale, (float) layerH / pixelScale));
}

// Turns the two marker sprites of a style into lists of pixels that can be written without a
// drawing call. The line stride is part of the key because each pixel's byte offset is worked out
// from it. The reference points into stampSets and is good only until the next call, which may
// clear or regrow that vector.
const ControllerMap::StampSet& ControllerMap::stampSetFor (juce::Colour colour, bool activeSlot, int lineStride) const
{
    for (const auto& set : stampSets)
        if (set.colour == colour.getARGB() && set.active == activeSlot && set.lineStride == lineStride)
            return set;
    if (stampSets.size() >= 8)
        stampSets.clear();
    StampSet set { colour.getARGB(), activeSlot, lineStride, {}, {}, {} };
    const int size = markerSprite (1.0f, colour, activeSlot, false).getWidth();
    for (int k = 0; k < 2; ++k)
    {
        const auto image = markerSprite (1.0f, colour, activeSlot, k == 1);
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        for (int yy = 0; yy < size; ++yy)
            for (int xx = 0; xx < size; ++xx)
            {
                const auto p = *reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (xx, yy));
                if (p.getAlpha() == 0)
                    continue;
                // The offset is counted in bytes from the marker's top left corner, three per
                // pixel: with a line stride of 2400, pixel (4, 2) lies at 4812. Table -1 marks an
                // opaque pixel that simply replaces what is under it.
                StampPixel sp { xx, yy, yy * lineStride + xx * 3, p.getBlue(), p.getGreen(), p.getRed(), -1 };
                if (p.getAlpha() != 255)
                {
                    // What the pixel makes of each value under it, channel by channel (blue, green, red, as
                    // PixelRGB keeps them): the value + under * (256 - alpha) / 256, at most 255. Pixels alike
                    // share one table.
                    const auto same = std::find (set.tableColours.begin(), set.tableColours.end(), p.getNativeARGB());
                    // Pixels of the same premultiplied colour blend alike, so they point at the
                    // table made for the first of them.
                    if (same != set.tableColours.end())
                    {
                        sp.table = (int) (same - set.tableColours.begin());
                        set.pixels[(size_t) k].push_back (sp);
                        continue;
                    }
                    sp.table = (int) set.tables.size();
                    set.tableColours.push_back (p.getNativeARGB());
                    // One table holds 768 entries: blue at 0, green at 256 and red at 512, which
                    // is how blendInto indexes it.
                    auto& table = set.tables.emplace_back();
                    // With an alpha of 128 and a blue of 100, a blue of 200 beneath gives 100 +
                    // (200 * 128 >> 8) = 200. The colour is already premultiplied, so it is added
                    // as it is.
                    const juce::uint32 rest = 256u - p.getAlpha(), channels[3] = { p.getBlue(), p.getGreen(), p.getRed() };
                    for (int c = 0; c < 3; ++c)
                        for (juce::uint32 v = 0; v < 256; ++v)
                            table[(size_t) (c * 256) + v] = (juce::uint8) juce::jmin (255u, channels[c] + ((v * rest) >> 8));
                }
                set.pixels[(size_t) k].push_back (sp);
            }
    }
    stampSets.push_back (std::move (set));
    return stampSets.back();
}

void ControllerMap::stampMarkers (juce::Image& target, const std::vector<std::pair<juce::Point<float>, bool>>& markers,
                                  juce::Colour colour, bool activeSlot)
{
    // What drawing each marker's picture in turn gives, pixel for pixel, without a drawing call per marker: an
    // opaque pixel replaces what is under it, as its blend would, and a partly covering one is blended as the
    // renderer blends a premultiplied pixel, through its table.
    juce::Image::BitmapData dst (target, juce::Image::BitmapData::readWrite);
    // The offsets and the byte order below hold only for a picture of three bytes per pixel, which
    // is the format paint() creates.
    jassert (dst.pixelStride == 3);
    const int width = target.getWidth(), height = target.getHeight(), lineStride = dst.lineStride;
    const int size = markerSprite (1.0f, colour, activeSlot, false).getWidth();
    const auto& set = stampSetFor (colour, activeSlot, lineStride);
    auto blendInto = [&set] (juce::uint8* d, const StampPixel& p) {
        if (p.table < 0)
        {
            d[0] = p.b;
            d[1] = p.g;
            d[2] = p.r;
            return;
        }
        const auto* t = set.tables[(size_t) p.table].data();
        d[0] = t[d[0]];
        d[1] = t[256 + d[1]];
        d[2] = t[512 + d[2]];
    };
    auto stamp = [&] (juce::Point<float> at, const std::vector<StampPixel>& pixels) {
        // Rounds to the pixel, then moves from component to picture coordinates; this code
        // bypasses the Graphics origin, so frameLeft is subtracted here.
        const int ox = (int) std::lround (at.x) - 5 - frameLeft, oy = (int) std::lround (at.y) - 5;
        if (ox >= width || oy >= height || ox + size <= 0 || oy + size <= 0)
            return;
        // A marker wholly inside the picture can use the precomputed offsets unchecked. One that
        // crosses an edge tests each pixel instead, since an offset past the edge would reach a
        // neighbouring row or leave the buffer.
        if (ox >= 0 && oy >= 0 && ox + size <= width && oy + size <= height)
        {
            juce::uint8* const corner = dst.data + oy * lineStride + ox * 3;
            for (const auto& p : pixels)
                blendInto (corner + p.offset, p);
            return;
        }
        for (const auto& p : pixels)
        {
            const int x = ox + p.dx, y = oy + p.dy;
            if (x >= 0 && x < width && y >= 0 && y < height)
                blendInto (dst.data + y * lineStride + x * 3, p);
        }
    };
    // Selected markers go on top, so a selection shows among crowded points.
    for (const auto& [at, isChosen] : markers)
        if (! isChosen)
            stamp (at, set.pixels[0]);
    for (const auto& [at, isChosen] : markers)
        if (isChosen)
            stamp (at, set.pixels[1]);
}

void ControllerMap::paintHandle (juce::Graphics& g, juce::Point<float> at, juce::Colour colour) const
{
    // The dark centre and the two-pixel ring together reach 4 pixels out, and set the handle apart
    // from the filled point markers.
    g.setColour (kLaneFill);
    g.fillEllipse (at.x - 2.0f, at.y - 2.0f, 4.0f, 4.0f);
    g.setColour (colour);
    g.drawEllipse (at.x - 3.0f, at.y - 3.0f, 6.0f, 6.0f, 2.0f);
}

// Extends a path that already stands at p up to the given end. The start point decides the shape:
// a step for the stair type, a curve through its anchor where the points are at least 4 ticks and
// more than 2 units apart, and a straight line otherwise. The end is passed separately because a
// stroke's display point need not match n's own screen position.
void ControllerMap::appendSegment (juce::Path& path, const ControlPoint& p, const ControlPoint& n, int lane, juce::Point<float> to) const
{
    const juce::Point<float> from (xOfTick (p.tick), (float) yOfValue (p.value, lane));
    if (p.curveType == ControlPoint::stair && std::abs (to.x - from.x) >= 1.0f)
    {
        // Holds the old value up to the new tick, then jumps: from (100, 40) to (160, 80) the path
        // goes by way of (160, 40). Steps narrower than a pixel do not come here.
        path.lineTo (to.x, from.y);
        path.lineTo (to);
        return;
    }
    if (n.tick >= p.tick + 4 && std::abs (p.value - n.value) > 2.0f)
    {
        const auto [at, av] = p.anchorFor (n);
        const juce::Point<float> a (xOfTick (at), (float) yOfValue (av, lane));
        // Both control points sit on the anchor, so the curve is pulled towards it from both ends.
        path.cubicTo (a, a, to);
        return;
    }
    path.lineTo (to);
}

// Builds the slot's curve from the few points the view needs, with a stroke or moving group
// spliced in, and then draws line, crowded-column bars, fill and markers in that order. Two paths
// grow side by side: curve is unbroken and serves the fill, while line has gaps where bars stand.
void ControllerMap::paintSlot (juce::Graphics& g, int slot, bool active, const Span& span)
{
    const int lane = content.getSlotLane (slot);
    if (lane == kVelocityLane)
    {
        paintVelocityLane (g, span);
        return;
    }
    auto* controller = content.getControllerLane (lane);
    if (controller == nullptr || lane < 0)
        return;
    const auto colour = juce::Colour (kControllerSlotColours[(size_t) slot]);
    // Only the active slot can have a stroke or a moving group, so the other slots show just their
    // stored points.
    const bool drawing = active && (! stroke.isEmpty() || ! movingPoints.empty());
    // The fill runs between the curve and the value zero, held inside the lane's range: a range of
    // 0 to 127 fills from the bottom, one of -64 to 64 would fill from the middle.
    const float zeroY = (float) yOfValue (juce::jlimit (laneRange (lane).getStart(), laneRange (lane).getEnd(), 0.0f), lane);
    const float strokeWidth = active ? 2.0f : 1.0f;
    const float fillAlpha = active ? 0.1f : 0.05f;
    const auto& points = controller->getPoints();

    // What a stroke or a moving group puts over the lane's own points, as screen points in tick order.
    std::vector<juce::Point<float>> overlay;
    const bool overlayIsMove = ! movingPoints.empty();
    if (drawing)
    {
        if (overlayIsMove)
            for (const auto& m : movingPoints)
                overlay.push_back ({ xOfTick (m->tick), (float) yOfValue (m->value, lane) });
        else
            overlay = stroke.getDisplayPoints();
    }
    if (points.empty() && overlay.empty())
        return;

    // The window of points the view needs: from the point before the visible start to the first one after it.
    auto from = controller->lowerBound (span.tickStart);
    // Steps back to the point before the view, whose segment enters it. A point exactly on
    // tickStart needs no such neighbour.
    if (from != points.begin() && (from == points.end() || (*from)->tick > span.tickStart))
        --from;
    auto to = from;
    while (to != points.end() && (*to)->tick <= span.tickEnd)
        ++to;
    // Takes one point past the end as well, so the last visible segment heads for its true target.
    if (to != points.end())
        ++to;
    std::vector<ControlPoint*> window;
    for (auto it = from; it != to; ++it)
    {
        refreshScreenCache (**it, lane);
        window.push_back (it->get());
    }
    pointsPainted += (int) window.size();

    const float spanLeft = overlay.empty() ? 0.0f : overlay.front().x;
    const float spanRight = overlay.empty() ? 0.0f : overlay.back().x;
    // Stored points within the overlay's reach are left out of line and markers, so the stroke or
    // the moving group shows in their place. This reads the cached editorX, refreshed while the
    // window was gathered.
    auto inOverlay = [&] (const ControlPoint* p) { return ! overlay.empty() && p->editorX >= spanLeft && p->editorX <= spanRight; };

    curve.clear();
    curve.preallocateSpace ((int) (window.size() + overlay.size()) * 7 + 8);
    // The line leaves out what the columns' bars draw, so crowded columns are not drawn twice.
    line.clear();
    line.preallocateSpace ((int) (window.size() + overlay.size()) * 7 + 8);
    const ControlPoint* previous = nullptr;
    bool started = false;
    float firstX = 0.0f, lastY = zeroY;
    bool overlayDone = overlay.empty();
    auto startAt = [&] (juce::Point<float> p) {
        curve.startNewSubPath (p);
        line.startNewSubPath (p);
        firstX = p.x;
        started = true;
    };
    // Splices the overlay into both paths: first the segment leading into it, or a new start if no
    // point came before, then its own points. A moving group keeps the curve shapes of its points,
    // while a stroke is joined by straight lines.
    auto addOverlay = [&] {
        if (previous != nullptr && started)
        {
            // The segment that enters the span, by its start point's rule.
            ControlPoint target (lane, overlayIsMove ? movingPoints.front()->tick : tickOfX (overlay.front().x),
                                 overlayIsMove ? movingPoints.front()->value : valueAtY (overlay.front().y, lane), 0);
            appendSegment (curve, *previous, target, lane, overlay.front());
            appendSegment (line, *previous, target, lane, overlay.front());
        }
        else
            startAt (overlay.front());
        for (size_t i = 1; i < overlay.size(); ++i)
        {
            if (overlayIsMove)
            {
                appendSegment (curve, *movingPoints[i - 1], *movingPoints[i], lane, overlay[i]);
                appendSegment (line, *movingPoints[i - 1], *movingPoints[i], lane, overlay[i]);
            }
            else
            {
                curve.lineTo (overlay[i]);
                line.lineTo (overlay[i]);
            }
        }
        lastY = overlay.back().y;
        overlayDone = true;
    };

    // With every point left of the view, the last value simply holds, so a level line and its fill
    // are drawn without building a path.
    const bool allBefore = ! points.empty() && points.back()->tick < span.tickStart && overlay.empty();
    if (allBefore)
    {
        auto& lastPoint = *points.back();
        refreshScreenCache (lastPoint, lane);
        const float px = juce::jmax (0.0f, lastPoint.editorX);
        g.setColour (colour.withAlpha (fillAlpha));
        g.fillRect (juce::Rectangle<float>::leftTopRightBottom (px, juce::jmin (lastPoint.editorY, zeroY), (float) span.right,
                                                                juce::jmax (lastPoint.editorY, zeroY)));
        g.setColour (colour.withAlpha (active ? 1.0f : 0.2f));
        g.fillRect ((float) span.left, lastPoint.editorY - strokeWidth * 0.5f, (float) (span.right - span.left), strokeWidth);
        paintMarker (g, { px, lastPoint.editorY }, colour, active, lastPoint.selected && active);
        return;
    }

    bool afterOverlay = false;
    // Points closer than a pixel: the curve passes each pixel column once, to the column's last point, and the
    // column's whole span of y is drawn as a bar of the line's width.
    int column = std::numeric_limits<int>::min();
    float columnMin = 0.0f, columnMax = 0.0f;
    bool columnPending = false;
    columnSpans.clear();
    // Closes a crowded column. The curve goes on to the column's last point, while the line starts
    // a new piece there and so leaves the gap that the recorded bar fills. It reads previous and
    // column, so it has to run before the loop updates either.
    auto flushColumn = [&] {
        if (! columnPending)
            return;
        curve.lineTo (previous->editorX, previous->editorY);
        line.startNewSubPath (previous->editorX, previous->editorY);
        columnSpans.push_back ({ (float) column, columnMin, columnMax });
        columnPending = false;
    };
    for (auto* p : window)
    {
        if (inOverlay (p))
            continue;
        if (! overlayDone && p->editorX > spanRight)
        {
            // A pending column lies before the overlay, so it has to be closed before the overlay
            // is joined on.
            flushColumn();
            addOverlay();
            afterOverlay = true;
        }
        const juce::Point<float> at (p->editorX, p->editorY);
        const int pixel = (int) std::round (p->editorX);
        if (! started)
            startAt (at);
        else if (afterOverlay)
        {
            // The segment that leaves the span runs from its last point.
            if (overlayIsMove)
            {
                appendSegment (curve, *movingPoints.back(), *p, lane, at);
                appendSegment (line, *movingPoints.back(), *p, lane, at);
            }
            else
            {
                curve.lineTo (at);
                line.lineTo (at);
            }
        }
        else if (previous != nullptr && pixel == column)
        {
            if (! columnPending)
            {
                // The column's earlier point seeds the bar. For points at x = 100.1, 100.3 and
                // 100.4 with y = 50, 20 and 70, the bar at column 100 spans 20 to 70, and both
                // paths go on from the point at y = 70.
                columnMin = columnMax = previous->editorY;
                columnPending = true;
            }
            columnMin = juce::jmin (columnMin, at.y);
            columnMax = juce::jmax (columnMax, at.y);
        }
        else if (previous != nullptr)
        {
            flushColumn();
            if (std::abs (at.x - previous->editorX) < 1.0f)
            {
                // Less than a pixel from the column before: this column's bar takes the step from it.
                columnMin = juce::jmin (previous->editorY, at.y);
                columnMax = juce::jmax (previous->editorY, at.y);
                columnPending = true;
            }
            else
            {
                appendSegment (curve, *previous, *p, lane, at);
                appendSegment (line, *previous, *p, lane, at);
            }
        }
        else
        {
            curve.lineTo (at);
            line.lineTo (at);
        }
        // Set only after flushColumn has had its chance, since that records the bar under the old
        // column number.
        column = pixel;
        afterOverlay = false;
        previous = p;
        lastY = p->editorY;
    }
    // Order matters at the end: the last crowded column is closed, then an overlay lying right of
    // all the window's points is added, and only then is the last value carried to the right edge.
    flushColumn();
    if (! overlayDone)
        addOverlay();
    if (! started)
        return;
    curve.lineTo ((float) span.right, lastY);
    line.lineTo ((float) span.right, lastY);

    g.setColour (colour.withAlpha (active ? 1.0f : 0.2f));
    // The active slot's line leaves the crowded columns to their bars (its opaque markers cover the difference);
    // a faded slot's markers are see-through, so its line passes every column.
    g.strokePath (active ? line : curve, juce::PathStrokeType (strokeWidth));
    // The direct route may decline, as it does for a faded slot's thin, see-through bars; the
    // renderer then draws the same rectangles.
    if (framePainted == nullptr || ! barsInto (*framePainted, colour.withAlpha (active ? 1.0f : 0.2f), strokeWidth))
        for (const auto& c : columnSpans)
            g.fillRect (juce::Rectangle<float> (c.x - strokeWidth * 0.5f, c.top - strokeWidth * 0.5f, strokeWidth, c.bottom - c.top + strokeWidth));
    if (framePainted == nullptr || ! fillUnderCurve (*framePainted, firstX, (float) span.right, zeroY, colour.withAlpha (fillAlpha)))
    {
        // The curve is closed along the zero line only for this fallback. It has to stay open
        // until here, because both the stroke above and fillUnderCurve read it as a plain
        // left-to-right line.
        curve.lineTo ((float) span.right, zeroY);
        curve.lineTo (firstX, zeroY);
        curve.closeSubPath();
        g.setColour (colour.withAlpha (fillAlpha));
        g.fillPath (curve);
    }

    // Where points crowd, a marker within two pixels of one already drawn in the same style adds nothing to
    // see. Points come in x order, so only the markers of the last few pixel columns can be that near.
    const int gridLeft = span.left, gridWidth = juce::jmax (1, span.right - span.left), gridHeight = juce::jmax (1, getHeight());
    for (auto& recent : recentMarkers)
        recent.clear();
    markerBatch.clear();
    for (auto* p : window)
        if (! inOverlay (p))
        {
            const bool chosen = p->selected && active;
            auto& recent = recentMarkers[chosen ? 1 : 0];
            const int cx = (int) std::round (p->editorX) - gridLeft, cy = (int) std::round (p->editorY);
            // Only markers centred inside the view take part in the thinning; those outside are
            // passed on as they are.
            const bool inside = cx >= 0 && cx < gridWidth && cy >= 0 && cy < gridHeight;
            if (inside)
            {
                size_t keep = 0;
                // Drops remembered markers more than two columns to the left. After one at (50,
                // 30), a marker at (52, 31) is skipped, while one at (53, 31) is drawn.
                while (keep < recent.size() && recent[keep].x < cx - 2)
                    ++keep;
                recent.erase (recent.begin(), recent.begin() + (std::ptrdiff_t) keep);
                if (std::any_of (recent.begin(), recent.end(),
                                 [&] (juce::Point<int> m) { return std::abs (m.x - cx) <= 2 && std::abs (m.y - cy) <= 2; }))
                    continue;
                recent.push_back ({ cx, cy });
            }
            markerBatch.push_back ({ { p->editorX, p->editorY }, chosen });
        }
    paintMarkers (g, markerBatch, colour, active, span);
    // The moving copies are in no lane yet, so the loop over the window does not reach them; they
    // are drawn last, in the selected look.
    if (overlayIsMove && active)
        for (const auto& o : overlay)
            paintMarker (g, o, colour, true, true);
}

// Accepts the active slot's bars, which are 2 pixels wide and opaque. A faded slot's, 1 wide at an
// alpha of 0.2, are refused before anything is written, so the caller can draw them without
// covering anything twice.
bool ControllerMap::barsInto (juce::Image& target, juce::Colour lineColour, float strokeWidth) const
{
    // The crowded columns' bars straight into the lane's picture, as the renderer fills a rectangle of float
    // bounds: its partly covered top and bottom rows blended at their cover, the rows between filled. Only bars
    // whose sides lie on pixel edges (an even line width) and an opaque colour; else false, nothing drawn.
    if (lineColour.getAlpha() != 255 || strokeWidth != std::round (strokeWidth) || ((int) strokeWidth & 1) != 0)
        return false;
    juce::Image::BitmapData dst (target, juce::Image::BitmapData::readWrite);
    jassert (dst.pixelStride == 3);
    const int width = target.getWidth(), height = target.getHeight();
    const auto colour = lineColour.getPixelARGB();
    // Fills part of one row at a given cover. A full cover of an opaque colour overwrites the
    // pixels, anything less blends.
    auto row = [&] (int y, int x0, int x1, int alpha) {
        auto p = colour;
        p.multiplyAlpha (alpha);
        auto* d = reinterpret_cast<juce::PixelRGB*> (dst.getPixelPointer (x0, y));
        for (int x = x0; x < x1; ++x, ++d)
        {
            if (p.getAlpha() >= 0xff)
                d->set (p);
            else
                d->blend (p);
        }
    };
    const float half = strokeWidth * 0.5f;
    for (const auto& c : columnSpans)
    {
        // The bar is widened by half a line on each side: column 100 from 20 to 70 at a width of 2
        // becomes x 99 to 101 and y 19 to 71. A whole column number and an even width keep the
        // sides on pixel edges, which the assertion below checks.
        const juce::RenderingHelpers::FloatRectangleRasterisingInfo f (
            { c.x - half - (float) frameLeft, c.top - half, strokeWidth, c.bottom - c.top + strokeWidth });
        if (f.totalBottom <= 0 || f.totalTop >= height || f.totalRight <= 0 || f.totalLeft >= width)
            continue;
        jassert (f.leftAlpha == 0 && f.rightAlpha == 0);
        const int x0 = juce::jmax (f.left, 0), x1 = juce::jmin (f.right, width);
        if (x1 <= x0)
            continue;
        // A row only partly covered gets its own alpha, and is skipped when it lies outside the
        // picture, since the row helper does not check y.
        if (f.topAlpha != 0 && f.totalTop >= 0)
            row (f.totalTop, x0, x1, f.topAlpha);
        for (int y = juce::jmax (0, f.top); y < juce::jmin (f.bottom, height); ++y)
            row (y, x0, x1, 255);
        if (f.bottomAlpha != 0 && f.bottom < height)
            row (f.bottom, x0, x1, f.bottomAlpha);
    }
    return true;
}

// Returns false before it has touched a pixel, so the caller can then fill the whole path without
// blending any part twice.
bool ControllerMap::fillUnderCurve (juce::Image& target, float firstX, float lastX, float zeroY, juce::Colour fillColour)
{
    // The fill between the curve and the zero line, column by column straight into the lane's picture: a pixel
    // the fill covers wholly is blended as the renderer blends it; where the curve crosses a pixel, the pixel is
    // covered as far as the curve at the column's middle says, which the line drawn over it hides.
    curveSegments.clear();
    float lastSegmentX = -std::numeric_limits<float>::max();
    for (juce::PathFlatteningIterator it (curve); it.next();)
    {
        // The segments have to run from left to right, because the column loop below only ever
        // moves forward through them.
        if (it.x2 < it.x1 || it.x1 < lastSegmentX - 0.001f)
            return false; // turns back in x: left to the path fill
        curveSegments.push_back ({ it.x1, it.y1, it.x2, it.y2 });
        lastSegmentX = it.x2;
    }
    if (curveSegments.empty())
        return false;
    juce::Image::BitmapData dst (target, juce::Image::BitmapData::readWrite);
    const int width = target.getWidth(), height = target.getHeight(), lineStride = dst.lineStride;
    jassert (dst.pixelStride == 3);
    const juce::PixelARGB colour = fillColour.getPixelARGB();
    // A wholly covered pixel, as the renderer blends the fill's premultiplied colour into it: each channel +
    // under * (256 - alpha) / 256, at most 255, looked up per channel value.
    const juce::uint32 rest = 256u - colour.getAlpha();
    const juce::uint32 channels[3] = { colour.getBlue(), colour.getGreen(), colour.getRed() };
    // Rebuilt on each call because the fill colour changes with the slot; after that, each wholly
    // covered pixel costs three lookups.
    for (int c = 0; c < 3; ++c)
        for (juce::uint32 v = 0; v < 256; ++v)
            fillTable[(size_t) c][v] = (juce::uint8) juce::jmin (255u, channels[c] + ((v * rest) >> 8));
    const auto* tb = fillTable[0].data();
    const auto* tg = fillTable[1].data();
    const auto* tr = fillTable[2].data();
    auto blendRow = [=] (juce::uint8* d, int stride, int count) {
        // PixelRGB keeps blue, green, red in that order.
        for (int i = 0; i < count; ++i, d += stride)
        {
            d[0] = tb[d[0]];
            d[1] = tg[d[1]];
            d[2] = tr[d[2]];
        }
    };
    size_t k = 0;
    const int firstColumn = juce::jmax (0, (int) std::floor (firstX) - frameLeft);
    const int lastColumn = juce::jmin (width, (int) std::ceil (lastX) - frameLeft);
    for (int px = firstColumn; px < lastColumn; ++px)
    {
        // The column's middle in component coordinates, half a pixel from either edge. For a curve
        // that starts at 10.25, column 10 is covered from 10.25 to 11, so across is 0.75.
        const float cx = (float) (px + frameLeft) + 0.5f;
        // How much of this column lies within the curve's reach, for its first and last columns.
        const float across = juce::jlimit (0.0f, 1.0f, juce::jmin (cx + 0.5f, lastX) - juce::jmax (cx - 0.5f, firstX));
        if (across <= 0.0f)
            continue;
        const float mx = juce::jlimit (firstX, lastX, cx);
        // k is kept from one column to the next, so the whole fill goes through the segments once.
        while (k + 1 < curveSegments.size() && curveSegments[k].x2 < mx)
            ++k;
        const auto& c = curveSegments[k];
        // Reads the curve's height at the sample: a segment from (100, 40) to (110, 60) gives 49
        // at 104.5. An upright segment has no width to divide by, so its end counts.
        const float y = c.x2 > c.x1 ? c.y1 + (c.y2 - c.y1) * (mx - c.x1) / (c.x2 - c.x1) : c.y2;
        const float top = juce::jlimit (0.0f, (float) height, juce::jmin (y, zeroY));
        const float bottom = juce::jlimit (0.0f, (float) height, juce::jmax (y, zeroY));
        if (bottom <= top)
            continue;
        auto* column = dst.data + px * 3;
        // Blends one pixel by the share of it that is covered, across times down, on a scale of
        // 256. From 255 up it counts as whole and goes through the table.
        auto partly = [&] (int row, float cover) {
            const int level = (int) (across * cover * 256.0f);
            if (level >= 255)
                blendRow (column + row * lineStride, lineStride, 1);
            else if (level > 0)
                reinterpret_cast<juce::PixelRGB*> (column + row * lineStride)->blend (colour, (juce::uint32) level);
        };
        // For a top of 20.25 and a bottom of 23.5, row 20 is covered by 0.75, rows 21 and 22 are
        // whole and row 23 is covered by 0.5.
        const int firstRow = (int) top, lastRow = juce::jmin (height - 1, (int) std::ceil (bottom) - 1);
        // Top and bottom within one row: the cover is their distance, and treating them as two
        // rows would blend the pixel twice.
        if (firstRow == lastRow)
        {
            partly (firstRow, bottom - top);
            continue;
        }
        partly (firstRow, (float) (firstRow + 1) - top);
        const int wholeRows = lastRow - firstRow - 1;
        if (across >= 1.0f)
            blendRow (column + (firstRow + 1) * lineStride, lineStride, wholeRows);
        else
            for (int row = firstRow + 1; row < lastRow; ++row)
                partly (row, 1.0f);
        partly (lastRow, bottom - (float) lastRow);
    }
    return true;
}

// Draws a stem and a knob per note over the visible ticks. All of it is faded when another lane is
// the current one, and no knob then counts as selected or gets a label.
void ControllerMap::paintVelocityLane (juce::Graphics& g, const Span& span)
{
    ensureVelocityItems();
    const auto& items = content.getVelocityLane().items;
    const float ppt = juce::jmax (1.0e-6f, scale.pixelsPerTick);
    // The inverse of x = tick * scale + 10, widened by 2 pixels on each side so that knobs centred
    // just outside the span are still drawn.
    const float t0 = (float) (span.left - 12) / ppt;
    const float t1 = juce::jmax (t0, (float) (span.right - 8) / ppt);
    const bool faded = shared.currentLane != kVelocityLane;
    const float alpha = faded ? 0.2f : 1.0f;
    const int h = getHeight();
    g.setFont (getFont (KQFontSpec { "DINPro", "Medium", 14.0f }));
    const auto first = std::lower_bound (items.begin(), items.end(), (int) t0,
                                         [] (const KQRiffElementBase* q, int t) { return q->begin < t; });
    // The first pass draws unselected knobs and the second the selected ones, so the selection
    // lies on top of its neighbours.
    for (int pass = 0; pass < 2; ++pass)
        for (auto it = first; it != items.end(); ++it)
        {
            const auto* item = *it;
            if ((float) item->begin > t1)
                break;
            const bool selected = item->selected && ! faded;
            if (selected != (pass == 1))
                continue;
            const float x = (float) item->begin * scale.pixelsPerTick + 10.0f;
            const float y = (float) yOfValue ((float) item->velocity, kVelocityLane);
            // Runs from blue for soft notes to red for loud ones: velocity 100 gives red 200 and
            // blue 55, velocity 0 gives red 0 and blue 255.
            const auto colour = juce::Colour ((juce::uint8) juce::jlimit (0, 255, 2 * item->velocity), (juce::uint8) 23,
                                              (juce::uint8) juce::jlimit (0, 255, 255 - 2 * item->velocity))
                                    .withAlpha (alpha);
            g.setColour (colour);
            // The stem starts below the knob and ends on the lane's bottom line; a knob too close
            // to that line has none.
            if ((float) (h - 6) > y + 4.0f)
                g.fillRect (x - 1.0f, y + 4.0f, 2.0f, (float) (h - 6) - (y + 4.0f));
            g.setColour (selected ? juce::Colours::white.withAlpha (alpha) : colour);
            g.fillEllipse (x - 4.0f, y - 4.0f, 8.0f, 8.0f);
            g.setColour (selected ? colour : kLaneFill.withAlpha (alpha));
            g.drawEllipse (x - 4.0f, y - 4.0f, 8.0f, 8.0f, 1.0f);
            if (! faded && (item->selected || item == hoveredVelocity))
            {
                g.setColour (juce::Colours::white);
                // Holds the 20-pixel label inside the span for knobs near the right edge.
                const float lx = juce::jlimit (0.0f, (float) span.right - 20.0f, x + 5.0f);
                g.drawText (juce::String (item->velocity), juce::Rectangle<float> (lx, juce::jmax (0.0f, y - 16.0f), 20.0f, 16.0f),
                            juce::Justification::centred, false);
            }
        }
}

//==============================================================================
// Hover

KQRiffElementBase* ControllerMap::velocityItemAt (juce::Point<float> position)
{
    ensureVelocityItems();
    const float ppt = juce::jmax (1.0e-6f, scale.pixelsPerTick);
    const float tick = (position.x - 10.0f) / ppt;
    const float value = valueAtY (position.y, kVelocityLane);
    const float dt = 5.0f / ppt;
    // Five pixels expressed in velocity units: in a lane 139 high, 127 usable pixels stand for 127
    // units, so the tolerance is 5.
    const float dv = 127.0f / (float) juce::jmax (1, getHeight() - 12) * 5.0f;
    std::vector<KQRiffElementBase*> candidates;
    for (auto* item : content.getVelocityLane().itemsInRange (juce::jmax (0.0f, std::ceil (tick - dt)), tick + dt))
        if (std::abs ((float) item->begin - tick) <= dt && std::abs ((float) item->velocity - value) <= dv)
            candidates.push_back (item);
    if (candidates.empty())
        return nullptr;
    if (candidates.size() == 1)
        return candidates.front();
    // Where knobs overlap, a selected one wins over a nearer unselected one, so pressing on a
    // stacked selection drags that selection. Among the rest the nearest wins, and the earlier one
    // on a tie.
    const bool anySelected = std::any_of (candidates.begin(), candidates.end(), [] (auto* c) { return c->selected; });
    KQRiffElementBase* best = nullptr;
    float bestDistance = 0.0f;
    for (auto* c : candidates)
    {
        if (anySelected && ! c->selected)
            continue;
        const juce::Point<float> knob ((float) c->begin * scale.pixelsPerTick + 10.0f, (float) yOfValue ((float) c->velocity, kVelocityLane));
        const float d = knob.getDistanceFrom (position);
        if (best == nullptr || d < bestDistance)
        {
            best = c;
            bestDistance = d;
        }
    }
    return best;
}

// Keeps the hover state that the press handlers depend on: onPoint and onHandle, the point, the
// segment and the velocity knob. For the velocity lane, or with no active slot, the point state is
// cleared, so a stale point cannot be grabbed after a lane change.
void ControllerMap::mouseMove (const juce::MouseEvent& e)
{
    const auto pos = e.position;
    if (! hasActiveSlot() || shared.currentLane < 0)
    {
        onPoint = onHandle = false;
        tools.pointUnderMouse = nullptr;
        hoveredSegment = nullptr;
        if (shared.currentLane == kVelocityLane && hasActiveSlot())
        {
            auto* found = velocityItemAt (pos);
            if ((found == nullptr) != (hoveredVelocity == nullptr))
                updateMouseCursor();
            if (found != hoveredVelocity)
            {
                hoveredVelocity = found;
                repaint();
            }
        }
        else
            hoveredVelocity = nullptr;
        return;
    }
    hoveredVelocity = nullptr;
    auto* controller = currentController();
    if (controller == nullptr)
        return;
    const int lane = shared.currentLane;
    const auto& points = controller->getPoints();
    const float mouseTick = (pos.x - 10.0f) / juce::jmax (1.0e-6f, scale.pixelsPerTick);
    auto start = controller->lowerBound ((int) (mouseTick - 4.0f));
    std::vector<ControlPoint*> candidates;
    for (auto it = start; it != points.end(); ++it)
    {
        refreshScreenCache (**it, lane);
        if ((*it)->editorX > pos.x + 4.0f)
            break;
        candidates.push_back (it->get());
    }
    // Walks left from the start until a point lies more than 4 pixels behind the mouse, and keeps
    // that one too: its segment is the one running under the mouse. Inserting at the front keeps
    // the candidates in tick order.
    for (auto it = start; it != points.begin();)
    {
        --it;
        refreshScreenCache (**it, lane);
        candidates.insert (candidates.begin(), it->get());
        if ((*it)->editorX < pos.x - 4.0f)
            break;
    }

    ControlPointPtr hovered;
    // The first candidate in tick order within 8 pixels is taken, even if a later one is nearer.
    for (auto* c : candidates)
        if (juce::Point<float> (c->editorX, c->editorY).getDistanceFrom (pos) < 8.0f)
        {
            hovered = *controller->findPoint (c);
            break;
        }
    ControlPointPtr segment;
    bool handle = false;
    // The loop does not stop at a match, so the last segment that begins at or before the mouse is
    // kept, together with whether its handle is within reach.
    for (auto* c : candidates)
        if (c->next != nullptr && segmentHasHandle (*c, lane) && mouseTick >= (float) c->tick)
        {
            segment = *controller->findPoint (c);
            handle = handlePosition (*c, lane).getDistanceFrom (pos) <= 8.0f;
        }

    const bool nowOnPoint = hovered != nullptr;
    if (nowOnPoint != onPoint || hovered != tools.pointUnderMouse)
    {
        onPoint = nowOnPoint;
        tools.pointUnderMouse = hovered;
        if (hovered != nullptr)
        {
            // The point's place at hover time; controllerMouseDown takes it as the origin from
            // which a drag is measured.
            hoveredTick = hovered->tick;
            hoveredValue = hovered->value;
        }
        tools.updateEffectiveTool();
        updateMouseCursor();
        repaint();
    }
    if (handle != onHandle)
    {
        onHandle = handle;
        updateMouseCursor();
        repaint();
    }
    if (segment != hoveredSegment)
    {
        hoveredSegment = segment;
        repaint();
    }
}

// Called after edits, when hovered points may have left the lane; anything no longer in the
// current lane is dropped. A remembered segment is kept only while the mouse stays within 25
// pixels of its handle, a wider reach than the 8 pixels needed to grab it.
void ControllerMap::refreshHoverState()
{
    auto* controller = currentController();
    auto inLane = [&] (const ControlPointPtr& p) { return controller != nullptr && p != nullptr && controller->findPoint (p.get()) != controller->getPoints().end(); };
    if (onPoint && ! inLane (tools.pointUnderMouse))
    {
        onPoint = false;
        tools.pointUnderMouse = nullptr;
    }
    if (hoveredSegment != nullptr && ! inLane (hoveredSegment))
        hoveredSegment = nullptr;
    if (hoveredSegment != nullptr)
    {
        const auto mouse = getMouseXYRelative().toFloat();
        const bool keep = getLocalBounds().toFloat().contains (mouse) && hoveredSegment->next != nullptr
                          && segmentHasHandle (*hoveredSegment, shared.currentLane)
                          && handlePosition (*hoveredSegment, shared.currentLane).getDistanceFrom (mouse) <= 25.0f;
        if (! keep)
        {
            hoveredSegment = nullptr;
            onHandle = false;
        }
    }
    else
        onHandle = false;
    repaint();
}

juce::MouseCursor ControllerMap::getMouseCursor()
{
    const int tool = tools.getEffectiveTool();
    // The draw and erase cursors win over the hand, whatever lies under the mouse.
    if (tool == EditTool::Draw || tool == EditTool::Erase)
        return makeEditToolCursor (getEditToolImages(), tool, 1.0f);
    if (panning || (shared.currentLane == kVelocityLane && hoveredVelocity != nullptr) || (shared.currentLane >= 0 && (onPoint || onHandle)))
        return juce::MouseCursor::PointingHandCursor;
    return juce::MouseCursor::NormalCursor;
}

//==============================================================================
// Gestures

void ControllerMap::mouseEnter (const juce::MouseEvent& e)
{
    tools.setModifierKeys (e.mods);
    // nudgeSelectedValue contains no beginTransaction call, so entering the lane starts an entry
    // named after the selection it would change.
    if (shared.currentLane == kVelocityLane && ! selection.getSelectedNotes().isEmpty())
        edits.beginTransaction ("Update Selected Note's Velocity", true);
    else if (shared.currentLane >= 0 && ! selection.getPointList (shared.currentLane).isEmpty())
        edits.beginTransaction ("Change " + laneName() + " CC Point Value", true);
}

void ControllerMap::mouseDown (const juce::MouseEvent& e)
{
    shared.lastClickInNoteMap = false;
    mouseIsDown = true;
    moveCommittedInDrag = false;
    if (auto* v = getViewport())
        viewAtMouseDown = v->getViewPosition();
    const bool pan = e.mods.isMiddleButtonDown();
    if (pan != panning)
    {
        panning = pan;
        updateMouseCursor();
    }
    // Panning ends the press here, before a transaction is begun or the selection is touched.
    if (panning)
        return;
    edits.beginTransaction ({}, true);
    // With no active slot there is nothing to edit, so a press only clears the selection.
    if (! hasActiveSlot())
    {
        selection.clearAll();
        selection.sendSelectionChanged();
        repaint();
        return;
    }
    // Taken once per press; the draw tool tests the rest of the gesture against it.
    usableX = usableXRange();
    mouseDownPos = e.position.roundToInt();
    if (shared.currentLane == kVelocityLane)
        velocityMouseDown (e);
    else if (shared.currentLane >= 0)
        controllerMouseDown (e);
}

// Records where a drawn ramp would start, then acts by tool: erase deletes the note at this x,
// draw waits for the drag, and select changes the selection. With ctrl held a press toggles the
// knob's note, and a press on empty space clears the selection unless shift is held.
void ControllerMap::velocityMouseDown (const juce::MouseEvent& e)
{
    lastDrawnTick = (float) tickOfX (e.position.x);
    lastDrawnVelocity = (int) valueAtY (e.position.y, kVelocityLane);
    const int tool = tools.getEffectiveTool();
    if (tool == EditTool::Erase)
    {
        deleteNoteAt (e.position.x);
        return;
    }
    edits.beginTransaction ("Change Note Velocity", true);
    if (tool != EditTool::Select)
        return;
    auto* item = velocityItemAt (e.position);
    if (tools.isCtrlDown())
    {
        if (item == nullptr)
            return;
        selection.selectNoteOfElement (! item->selected, false, *item);
        selection.sendSelectionChanged();
        startVelocity = item->velocity;
    }
    else if (item != nullptr)
    {
        // A knob that is already selected leaves the selection alone, so that a group can be
        // dragged by any of its members.
        if (! item->selected)
        {
            selection.selectNoteOfElement (true, true, *item);
            selection.sendSelectionChanged();
            repaintNoteMap();
            repaint();
        }
        // The grabbed knob's velocity is the zero point of the drag: dragVelocities adds the same
        // difference to each selected note.
        startVelocity = item->velocity;
        return;
    }
    else
    {
        if (tools.isShiftDown())
            return;
        selection.clearAll();
        selection.sendSelectionChanged();
    }
    repaintNoteMap();
}

void ControllerMap::controllerMouseDown (const juce::MouseEvent& e)
{
    const int lane = shared.currentLane;
    auto* controller = currentController();
    if (controller == nullptr)
        return;
    const int tool = tools.getEffectiveTool();
    auto& laneSelection = selection.getPointList (lane);
    // pointUnderMouse counts only while onPoint holds.
    const auto point = onPoint ? tools.pointUnderMouse : nullptr;

    if (tool == EditTool::Erase && point != nullptr)
    {
        // Erasing a selected point deletes the whole selection, which can include chord blocks,
        // hence the callback; an unselected point is deleted alone and the selection stays.
        if (point->selected)
        {
            deleteSelectedElements (selection, edits, [] (const ChordBlockPtr& b) { closeChordPickerOf (b); });
            afterEdit();
        }
        else
        {
            edits.beginTransaction ("Delete CC", true);
            edits.deleteCCPoint (lane, point);
        }
        refreshHoverState();
        selection.sendSelectionChanged();
        repaint();
        return;
    }
    if (tool == EditTool::Draw)
    {
        selection.clearAll();
        stroke.clear();
        stroke.setSnapMode (riffer.snapToGrid);
        if (usableX.contains ((int) e.position.x))
        {
            stroke.addPoint (e.position, e.position);
            lastStrokePoint = e.position;
        }
        else
            lastStrokePoint = { -1.0f, -1.0f };
        // A press outside the usable strip leaves x at -1, which tells mouseDrag that the stroke
        // has no first point yet.
        repaint();
        return;
    }
    // A double click on a point sets it, or the selected group, back to value 0 at the same tick;
    // on an empty spot it adds a stair point and selects it. The first click has already been
    // handled as a single press, so the point is normally selected by now.
    if (e.getNumberOfClicks() == 2)
    {
        if (point != nullptr)
        {
            if (laneSelection.size() == 1)
            {
                edits.beginTransaction ("Move " + laneName() + " CC Point", true);
                const auto only = laneSelection.first();
                if (only->value != 0.0f)
                    edits.moveCCPoint (lane, only, { only->tick, 0.0f });
            }
            else
            {
                edits.beginTransaction ("Move " + laneName() + " CC Points", true);
                edits.resetCCPointsValue (lane, laneSelection.getPoints());
                edits.updateModifiedState();
            }
        }
        else
        {
            selection.clearAll();
            if (usableX.contains ((int) e.position.x))
            {
                auto p = riffer.makeControlPoint (lane, tickOfX (e.position.x), valueAtY (e.position.y, lane), ControlPoint::stair);
                edits.beginTransaction ("Add " + laneName() + " CC", true);
                edits.addCCPoint (lane, p);
                laneSelection.selectOnly (p);
                selection.sendSelectionChanged();
                repaint();
            }
        }
        refreshHoverState();
        return;
    }
    // Leaves dragOnElement false, so a drag that follows draws a selection rectangle. With ctrl or
    // shift held the selection is not cleared first.
    if (point == nullptr && ! onHandle)
    {
        if (! tools.isCtrlOrShiftDown())
        {
            selection.clearAll();
            selection.sendSelectionChanged();
        }
        repaint();
        return;
    }
    if (onHandle && hoveredSegment != nullptr)
        handleStart = { hoveredSegment->anchorTick, hoveredSegment->anchorValue };
    // Where a handle and a point are both within reach, the handle wins and the selection stays as
    // it was.
    const bool grabsPoint = point != nullptr && ! onHandle;
    if (grabsPoint && ! point->selected)
    {
        if (! tools.isCtrlOrShiftDown())
            selection.clearAll();
        laneSelection.add (point);
        selection.sendSelectionChanged();
    }
    dragOnElement = true;
    if (grabsPoint)
    {
        // The span of the selection at the press bounds the drag, so that no selected element can
        // leave the riff.
        selectionSpanAtDown = selection.getTickRange();
        grabbedTick = hoveredTick;
        grabbedValue = hoveredValue;
        // A single point is moved directly in the lane and needs its entry now; a group's entry is
        // begun by startLiveMove, once it is known whether it is moved or copied.
        if (laneSelection.size() == 1)
            edits.beginTransaction ("Move " + laneName() + " CC Point", true);
        const auto& list = laneSelection.getPoints();
        grabbedIndex = (int) (std::find (list.begin(), list.end(), point) - list.begin());
    }
    else
        edits.beginTransaction ("Change " + laneName() + " CC Curve", true);
    repaint();
}

void ControllerMap::mouseDrag (const juce::MouseEvent& e)
{
    if (! e.mouseWasDraggedSinceMouseDown())
        return;
    if (panning)
    {
        if (auto* v = getViewport())
            if (auto* bar = v->getHorizontalScrollBar())
            {
                const int start = juce::jlimit (0, juce::jmax (0, getWidth() - v->getWidth()),
                                                viewAtMouseDown.x - (e.getPosition().x - mouseDownPos.x));
                bar->setCurrentRangeStart ((double) start, juce::sendNotificationSync);
            }
        return;
    }
    const int tool = tools.getEffectiveTool();
    if (! hasActiveSlot())
    {
        if (auto* v = getViewport())
        {
            const auto p = e.getEventRelativeTo (v).getPosition();
            v->autoScroll (p.x, p.y);
        }
        repaint();
        return;
    }
    if (shared.currentLane >= 0)
    {
        if (tool == EditTool::Draw)
        {
            auto p = e.position;
            // Keeps the stroke between the lane's top and bottom grid lines, so dragging above or
            // below it draws at the edge.
            p.y = juce::jlimit (6.0f, (float) getHeight() - 6.0f, p.y);
            if (p == lastStrokePoint)
                return;
            if (usableX.contains ((int) p.x))
            {
                // The first point inside the strip has no predecessor and is passed as its own.
                stroke.addPoint (p, lastStrokePoint.x < 0.0f ? p : lastStrokePoint);
                lastStrokePoint = p;
            }
        }
        else if (! dragOnElement || (tool != EditTool::Select && tool != EditTool::CopyMove))
            setDragRect (mouseDownPos, e.position.roundToInt(), getLocalBounds());
        else if (onHandle && hoveredSegment != nullptr && ! (onPoint && ! onHandle))
            dragHandle (e.position);
        else if (! moveCommittedInDrag)
            dragPoint (e.position);
    }
    else if (shared.currentLane == kVelocityLane)
    {
        if (tool == EditTool::Draw)
            drawVelocities (e.position);
        else if (tool == EditTool::Select)
        {
            // Tested at the press position, where the knob no longer is once its velocity has
            // changed; velocityDragStarted therefore keeps the drag going.
            auto* item = velocityItemAt (mouseDownPos.toFloat());
            if (velocityDragStarted || (item != nullptr && item->selected))
                dragVelocities (e.position);
            else
                setDragRect (mouseDownPos, e.position.roundToInt(), getLocalBounds());
        }
    }
    if (auto* v = getViewport())
    {
        const auto p = e.getEventRelativeTo (v).getPosition();
        v->autoScroll (p.x, p.y);
    }
    repaint();
}

// Moves points by one of two routes. A group or a copy becomes a live move, whose copies stay
// outside the lane until the release. A lone point is changed in the lane at each step and cannot
// pass its neighbours.
void ControllerMap::dragPoint (juce::Point<float> position)
{
    const int lane = shared.currentLane;
    const auto range = laneRange (lane);
    auto& laneSelection = selection.getPointList (lane);
    int tick = tickOfX (position.x);
    float value = valueAtY (position.y, lane);
    if (tools.isShiftDown())
    {
        const float step = range.getLength() * 0.125f;
        // Snaps to eighths of the range: for 0 to 127 a step is 15.875, so 50 becomes 3 steps, or
        // 47.625.
        value = range.getStart() + (float) ControllerLaneGeometry::rounded ((juce::jlimit (range.getStart(), range.getEnd(), value) - range.getStart()) / step) * step;
    }
    const int grid = juce::jmax (1, riffer.getGridTicks());
    const bool copy = tools.getEffectiveTool() == EditTool::CopyMove;
    if (laneSelection.size() > 1 || copy || ! movingPoints.empty())
    {
        if (riffer.snapToGrid)
            tick = (int) ControllerLaneGeometry::rounded ((double) tick / grid) * grid;
        int dt = tick - grabbedTick;
        float dv = value - grabbedValue;
        if (dt == 0 && dv == 0.0f && movingPoints.empty())
            return;
        // With a selection starting at tick 100 the group can go back by at most 100 ticks, and
        // its end cannot pass the riff's end.
        if (! selectionSpanAtDown.isEmpty())
            dt = juce::jlimit (-selectionSpanAtDown.start, content.getLengthInTicks() - selectionSpanAtDown.end, dt);
        const auto& sources = movingPoints.empty() ? laneSelection.getPoints() : movingPoints;
        for (size_t i = 0; i < sources.size(); ++i)
        {
            const float s = movingPoints.empty() ? sources[i]->value : moveStarts[i].second;
            // Narrows the shift point by point until each start value fits, so the group keeps its
            // shape: starts of 100 and 120 with a shift of 20 in a range of 0 to 127 both move by
            // 7. Once the move runs, moveStarts has to be used, as the points' own values have
            // already shifted.
            dv = juce::jlimit (range.getStart(), range.getEnd(), s + dv) - s;
        }
        // Asked again because the limits may have cut the move to nothing; starting it would take
        // the points out of the lane without need.
        if (dt == 0 && dv == 0.0f && movingPoints.empty())
            return;
        if (movingPoints.empty())
            startLiveMove (copy);
        applyLiveMove (dt, dv);
        return;
    }
    const auto point = laneSelection.first();
    auto* controller = currentController();
    if (point == nullptr || controller == nullptr)
        return;
    if (riffer.snapToGrid)
        tick = (int) ControllerLaneGeometry::rounded ((double) tick / grid) * grid;
    const auto* prev = controller->previousPoint (point.get());
    const auto* next = controller->nextPoint (point.get());
    // A lone point may share a tick with a neighbour but not cross it, which keeps the lane in
    // order. The first point can go back to 0 and the last one forward to the final tick.
    const int lo = prev != nullptr ? (int) prev->tick : 0;
    const int hi = next != nullptr ? (int) next->tick : content.getLengthInTicks() - 1;
    tick = juce::jlimit (lo, juce::jmax (lo, hi), tick);
    if (tick != point->tick || value != point->value)
    {
        edits.beginTransaction ("Move " + laneName() + " CC Point", false);
        edits.moveCCPoint (lane, point, { tick, value });
        selection.sendSelectionChanged();
    }
}

void ControllerMap::dragHandle (juce::Point<float> position)
{
    const auto& p = hoveredSegment;
    if (p == nullptr || p->next == nullptr)
        return;
    const auto range = laneRange (shared.currentLane);
    int tick = (int) ((position.x - (float) mouseDownPos.x) / scale.pixelsPerTick) + handleStart.first;
    // Pixels to value units, with up meaning more: 20 pixels up in a lane 112 high adds 25.4 for a
    // range of 127. The shift is measured from the press, so rounding does not build up.
    float value = handleStart.second - range.getLength() * (position.y - (float) mouseDownPos.y) / (float) juce::jmax (1, getHeight() - 12);
    tick = juce::jlimit ((int) p->tick, (int) p->next->tick, tick);
    // The anchor stays in the box spanned by its two points; the smaller value is looked up
    // because the segment may fall as well as rise.
    value = juce::jlimit (juce::jmin (p->value, p->next->value), juce::jmax (p->value, p->next->value), value);
    if (tick != p->anchorTick || value != p->anchorValue)
    {
        edits.beginTransaction ("Change " + laneName() + " CC Curve", false);
        edits.moveCCAnchorPoint (shared.currentLane, p, { tick, value });
        selection.sendSelectionChanged();
    }
}

void ControllerMap::drawVelocities (juce::Point<float> position)
{
    ensureVelocityItems();
    const float t = (float) tickOfX (position.x);
    // Covers all ticks since the last handled drag event, so a fast stroke does not skip the notes
    // in between.
    const float lo = juce::jmin (t, lastDrawnTick), hi = juce::jmax (t, lastDrawnTick);
    const auto items = content.getVelocityLane().itemsInRange (lo, hi);
    // Leaves the last position as it was, so the next ramp starts from there and spans the gap.
    if (items.empty())
        return;
    const int v = (int) valueAtY (position.y, kVelocityLane);
    edits.beginTransaction ("Change Note Velocity", false);
    // The ramp is given from low to high tick. Drawing back from tick 960 at velocity 100 to tick
    // 480 at velocity 60 therefore passes 60 first and 100 second.
    const bool forward = t >= lastDrawnTick;
    edits.setElementsVelocityRamp (items, lo, hi, forward ? lastDrawnVelocity : v, forward ? v : lastDrawnVelocity, tools.isShiftDown());
    edits.updateModifiedState();
    for (auto* item : items)
        if (auto n = noteOf (item))
            riffer.updateFromVelocity (n);
    selection.sendSelectionChanged();
    repaintNoteMap();
    repaintHead();
    lastDrawnTick = t;
    lastDrawnVelocity = v;
}

void ControllerMap::dragVelocities (juce::Point<float> position)
{
    const auto& notes = selection.getSelectedNotes().getNotes();
    const int delta = (int) ControllerLaneGeometry::rounded (valueAtY (position.y, kVelocityLane)) - startVelocity;
    if (! velocityDragStarted)
    {
        // New velocities are worked out from these starting ones, not from the current ones. Notes
        // of 120 and 90 raised by 20 become 127 and 110, and return to 120 and 90 when the mouse
        // comes back.
        recordedVelocities.clear();
        for (const auto& n : notes)
            recordedVelocities.push_back (n->velocity);
        edits.beginTransaction ("Change Note Velocity", true);
        velocityDragStarted = true;
    }
    std::vector<int> next;
    bool changed = false;
    for (size_t i = 0; i < notes.size() && i < recordedVelocities.size(); ++i)
    {
        int v = recordedVelocities[i] + delta;
        // Shift rounds to tens: 87 becomes 90, and 127 becomes 130, which the limit then brings
        // back to 127.
        if (tools.isShiftDown())
            v = (int) ControllerLaneGeometry::rounded (v * 0.1) * 10;
        v = juce::jlimit (0, 127, v);
        changed = changed || v != notes[i]->velocity;
        next.push_back (v);
    }
    if (! changed)
        return;
    edits.setNotesVelocities (notes, next);
    edits.updateModifiedState();
    for (const auto& n : notes)
        riffer.updateFromVelocity (n);
    selection.sendSelectionChanged();
    repaintNoteMap();
    repaintHead();
    repaint();
}

// Only the horizontal place counts: the note whose start is nearest within 5 pixels is deleted,
// whatever its velocity, and the first found wins a tie.
void ControllerMap::deleteNoteAt (float x)
{
    ensureVelocityItems();
    const float ppt = juce::jmax (1.0e-6f, scale.pixelsPerTick);
    const float tick = (x - 10.0f) / ppt, dt = 5.0f / ppt;
    KQRiffElementBase* found = nullptr;
    for (auto* item : content.getVelocityLane().itemsInRange (juce::jmax (0.0f, std::ceil (tick - dt)), tick + dt))
        if (found == nullptr || std::abs ((float) item->begin - tick) < std::abs ((float) found->begin - tick))
            found = item;
    auto note = noteOf (found);
    if (note == nullptr)
        return;
    edits.beginTransaction ("Delete Note", true);
    // The span is kept because it is still needed after the deletion, to relink each string's
    // notes around the gap.
    const int begin = note->begin, end = note->end;
    if (note->selected)
    {
        // Taken out of the selection first, so that the selection does not go on holding a deleted
        // note.
        selection.selectNote (false, false, note);
        selection.sendSelectionChanged();
    }
    edits.deleteNote (note);
    // This is a raw pointer and may be the deleted note, so it is dropped before the next paint
    // compares with it.
    hoveredVelocity = nullptr;
    for (int s = 0; s < kRiffStringCount; ++s)
        content.relinkStringLane (s, TickRange::make (begin, end));
    repaintNoteMap();
    repaintHead();
    afterEdit();
}

void ControllerMap::finishStroke()
{
    // The stroke has to be finished before its tick list is read.
    stroke.finish();
    const auto list = stroke.getTickList();
    const int lane = shared.currentLane;
    if (list.empty() || content.getControllerLane (lane) == nullptr)
        return;
    if (list.size() == 1)
    {
        auto p = riffer.makeControlPoint (lane, list.front().first, list.front().second, ControlPoint::curve);
        edits.beginTransaction ("Add " + laneName() + " CC Point", true);
        edits.addCCPoint (lane, p);
    }
    else
    {
        edits.beginTransaction ("Draw " + laneName() + " CC Curve", true);
        // The old points under the stroke go first; in the other order the deletion would take the
        // new curve with it. A stroke of a single point replaces nothing and just adds one.
        edits.deleteCCPointsInRange (lane, { list.front().first, juce::jmax (list.front().first, list.back().first) });
        edits.addCCCurve (lane, ControlPoint::curve, ControlPoint::curve, list);
    }
    selection.sendSelectionChanged();
}

void ControllerMap::mouseUp (const juce::MouseEvent&)
{
    if (! hasActiveSlot())
    {
        mouseIsDown = panning = false;
        return;
    }
    // The order counts: the selection reads the rectangle before it is cleared, the stroke is
    // stored before it is emptied, and a live move is committed before the hover state is checked
    // against the lane.
    selectElementsInside();
    clearDragRect();
    recordedVelocities.clear();
    velocityDragStarted = false;
    if (tools.getEffectiveTool() == EditTool::Draw && shared.currentLane >= 0 && ! stroke.isEmpty())
        finishStroke();
    commitLiveMove();
    stroke.clear();
    lastStrokePoint = { -1.0f, -1.0f };
    dragOnElement = false;
    panning = false;
    mouseIsDown = false;
    updateMouseCursor();
    refreshHoverState();
}

void ControllerMap::selectElementsInside()
{
    const auto r = getDragRect();
    if (r.isEmpty() || ! hasActiveSlot())
        return;
    const int t0 = tickOfX ((float) r.getX()), t1 = tickOfX ((float) r.getRight());
    const int lane = shared.currentLane;
    // y grows downwards, so the rectangle's bottom edge gives the lowest value.
    const float v0 = valueAtY ((float) r.getBottom(), lane), v1 = valueAtY ((float) r.getY(), lane);
    if (lane == kVelocityLane)
    {
        ensureVelocityItems();
        // Notes are added to what is already selected, whereas the controller branch below
        // replaces the lane's selected points by those inside the rectangle.
        for (auto* item : content.getVelocityLane().itemsInRange ((float) t0, (float) t1))
            if (! item->selected && (float) item->velocity >= v0 && (float) item->velocity <= v1)
                selection.selectNoteOfElement (true, false, *item);
        repaintNoteMap();
    }
    else if (auto* controller = currentController())
    {
        auto& list = selection.getPointList (lane);
        list.clear();
        list.setFrom (controller->pointsInRect ({ t0, t1 }, { v0, v1 }));
    }
    selection.sendSelectionChanged();
    repaint();
}

//==============================================================================
// Live move

void ControllerMap::startLiveMove (bool copy)
{
    const int lane = shared.currentLane;
    auto& laneSelection = selection.getPointList (lane);
    // A copy of the list, because the selection is cleared and refilled with the clones further
    // down.
    const ControlPointList sources = laneSelection.getPoints();
    ControlPointList copies;
    laneSelection.cloneInto (riffer, copies);
    copyMove = copy;
    moveLane = lane;
    const bool withNotes = ! selection.getSelectedNotes().isEmpty();
    if (copy)
    {
        edits.beginTransaction (withNotes ? juce::String ("Copy-Move Notes & CC Points") : "Copy-Move " + laneName() + " CC Points", true);
        putAside = copies;
    }
    else
    {
        edits.beginTransaction (withNotes ? juce::String ("Move Notes & CC Points") : "Move " + laneName() + " CC Points", true);
        // The sources leave the lane as the entry's first edit, under the lane's lock: the generator never sees
        // a point half moved, and the moving copies belong to no lane until the commit.
        edits.deleteCCPoints (lane, sources);
        putAside = sources;
    }
    laneSelection.clear();
    for (const auto& c : copies)
        laneSelection.add (c);
    movingPoints = laneSelection.getPoints();
    moveStarts.clear();
    for (size_t i = 0; i < movingPoints.size(); ++i)
    {
        // These starts are the fixed base of the move: applyLiveMove sets positions from them, and
        // commitLiveMove reads the distance back from the first one.
        moveStarts.emplace_back (movingPoints[i]->tick, movingPoints[i]->value);
        // The copies are linked only to each other, which gives the curves between them a next
        // point to bend towards. The ends stay null, as the group belongs to no lane yet.
        movingPoints[i]->prev = i > 0 ? movingPoints[i - 1].get() : nullptr;
        movingPoints[i]->next = i + 1 < movingPoints.size() ? movingPoints[i + 1].get() : nullptr;
    }
    // The hovered point may be one of the sources just removed from the lane.
    tools.pointUnderMouse = nullptr;
    onPoint = false;
}

void ControllerMap::applyLiveMove (int deltaTick, float deltaValue)
{
    for (size_t i = 0; i < movingPoints.size(); ++i)
    {
        // Set from the starting places, not added to the current ones, so repeated calls do not
        // pile up.
        movingPoints[i]->tick = moveStarts[i].first + deltaTick;
        movingPoints[i]->value = moveStarts[i].second + deltaValue;
    }
    // A separate loop, so that update runs only after all points have reached their new places.
    for (auto& m : movingPoints)
        m->update();
    repaint();
}

void ControllerMap::commitLiveMove()
{
    // Does nothing without a live move, so it can be called from both the release and the tool
    // callback.
    if (movingPoints.empty())
        return;
    // A commit while the button is still down, as when the tool callback asks for it, makes
    // mouseDrag ignore point moves until the next press.
    moveCommittedInDrag = mouseIsDown;
    const int lane = moveLane;
    const int deltaTick = movingPoints.front()->tick - moveStarts.front().first;
    tools.pointUnderMouse = nullptr;
    // The live list is emptied before the paste, so anything that paints or calls back during the
    // edit no longer sees a move in progress.
    const auto moving = movingPoints;
    movingPoints.clear();
    // The links to the other copies are cut before the points enter the lane.
    for (auto& m : moving)
        m->prev = m->next = nullptr;
    edits.pasteCCPoints (moving, moving.front()->tick, lane);

    auto& notes = selection.getSelectedNotes();
    if (! notes.isEmpty())
    {
        for (int slot = 0; slot < kControllerSlotCount; ++slot)
        {
            const int other = content.getSlotLane (slot);
            // Skips the lane just pasted, even if another slot shows it too, and slots without a
            // controller lane. Points selected in the remaining lanes travel with the notes by the
            // same distance.
            if (slot == shared.activeSlot || other == lane || other < 0)
                continue;
            auto& list = selection.getPointList (other);
            if (list.isEmpty())
                continue;
            ControlPointList copies;
            list.cloneInto (riffer, copies);
            // Has to come before the list is cleared, since the list still holds the originals to
            // delete. When copying, they stay in the lane.
            if (! copyMove)
                edits.deleteCCPoints (other, list.getPoints());
            list.clear();
            for (const auto& c : copies)
            {
                c->tick += deltaTick;
                edits.addCCPoint (other, c);
                list.add (c);
            }
        }
        if (copyMove)
        {
            RiffNoteList copies;
            notes.cloneInto (riffer, copies);
            int lo = std::numeric_limits<int>::max(), hi = 0;
            for (const auto& n : copies)
            {
                n->begin += deltaTick;
                n->end += deltaTick;
                lo = juce::jmin (lo, (int) n->begin);
                hi = juce::jmax (hi, (int) n->end);
                // Built only after the note's begin and end have been shifted, so the messages
                // match the new place.
                n->buildMidiMessages();
            }
            if (! copies.empty())
            {
                edits.addNotes (copies);
                edits.updateModifiedState();
                // Relinks the whole stretch the copies cover, from the earliest begin to the
                // latest end gathered above.
                content.relinkStringNotes (TickRange::make (lo, hi));
            }
        }
        else
        {
            const auto range = edits.moveNotesX (notes.getNotes(), deltaTick);
            if (! range.isEmpty())
                content.relinkStringNotes (range);
        }
        repaintNoteMap();
        repaintHead();
        afterEdit();
    }
    putAside.clear();
    moveStarts.clear();
    moveLane = -1;
    repaint();
}

//==============================================================================
void ControllerMap::nudgeSelectedValue (float wheelDeltaY)
{
    if (wheelDeltaY == 0.0f)
        return;
    // Only the direction of the wheel counts, so each event moves the value by one however far the
    // wheel turned.
    const int step = wheelDeltaY > 0.0f ? 1 : -1;
    if (shared.currentLane == kVelocityLane)
    {
        const auto first = selection.getSelectedNotes().first();
        if (first == nullptr)
            return;
        const int v = juce::jlimit (0, 127, first->velocity + step);
        // The new value is worked out from the first selected note. At 0 or 127 the limit leaves
        // it unchanged, and no callback or notification follows.
        if (v != first->velocity && shared.onSetSelectedNotesVelocity)
        {
            shared.onSetSelectedNotesVelocity (v);
            repaintHead();
            selection.sendSelectionChanged();
        }
        return;
    }
    if (shared.currentLane < 0)
        return;
    const auto first = selection.getPointList (shared.currentLane).first();
    if (first == nullptr)
        return;
    const auto range = laneRange (shared.currentLane);
    const float v = juce::jlimit (range.getStart(), range.getEnd(), first->value + (float) step);
    if (v != first->value && shared.onSetSelectedCCValue)
    {
        // The fraction is dropped on the way out: a first point at 63.6 nudged up becomes 64.6 and
        // is sent as 64.
        shared.onSetSelectedCCValue ((int) v);
        selection.sendSelectionChanged();
    }
}

std::unique_ptr<juce::AccessibilityHandler> ControllerMap::createAccessibilityHandler()
{
    // The group role lets a screen reader present the lane with the title and help text set in the
    // constructor.
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::group);
}
