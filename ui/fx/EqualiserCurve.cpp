/*
 * Draws the response curves of one eight-band equaliser and lets the user select, drag, add and
 * nudge its bands. Mouse and key input becomes parameter writes inside host gestures; the curves
 * are then read back from the model, so the writes have to come first. Band responses are summed
 * into a total, and both become paths that paint strokes without recomputing. Selection, point
 * positions and the values taken when a drag starts are shared by the mouse and key handlers.
 * Change messages tell listeners that the selection or a band has moved, and the model's own
 * messages bring the curves up to date.
 */
#include "ui/fx/EqualiserCurve.h"

#include "core/ZUNParameterList.h"
#include "core/base/KQParam.h"
#include "core/base/KQPluginExtAPI.h"
#include "core/base/Language.h"
#include "dsp/Equaliser.h"
#include "dsp/FxModule.h"
#include "tables/DspTables.h"
#include "tables/FontTables.h"
#include "ui/kit/FXWidgets.h"

#include <cmath>

namespace
{
// Types whose point height shows a gain. Points of other types rest on the 0 dB line and ignore
// vertical moves.
bool hasGain (int type) noexcept { return type == eqLowShelf || type == eqPeak || type == eqHighShelf; }
bool isCut (int type) noexcept { return type == eqLowCut || type == eqHighCut; }

// Entry 0 of the table belongs to the total curve, so band 0 takes entry 1 and band 7 takes entry
// 8. The limit keeps an odd index inside the table.
juce::Colour bandColour (int band)
{
    return juce::Colour (kEqBandColours[(size_t) juce::jlimit (0, 8, band + 1)]);
}
} // namespace

//==============================================================================
KQPoint::KQPoint (const juce::Image& strip)
{
    // Without a valid strip both images stay invalid, and draw then paints nothing.
    if (! strip.isValid())
        return;
    // The strip holds two pictures, the normal one above the selected one. They are drawn at half
    // their pixel width: a strip 40 wide and 80 high gives two 40 by 40 pictures, a drawn size of
    // 20 and a radius of 10.
    const int half = strip.getHeight() / 2;
    normalImage = strip.getClippedImage ({ 0, 0, strip.getWidth(), half });
    selectedImage = strip.getClippedImage ({ 0, half, strip.getWidth(), half });
    size = strip.getWidth() / 2;
    radius = strip.getWidth() / 4;
}

void KQPoint::draw (juce::Graphics& g, int x, int y) const
{
    const auto& image = selected ? selectedImage : normalImage;
    if (image.isValid())
        g.drawImage (image, x, y, size, size, 0, 0, image.getWidth(), image.getHeight());
}

// Hit test on the square the image is drawn in, not on a circle. The right and bottom edges are
// excluded: with radius 10 and size 20, a centre at 100 takes pixels 90 to 109.
bool KQPoint::contains (int cx, int cy, int px, int py) const noexcept
{
    return px >= cx - radius && px < cx - radius + size && py >= cy - radius && py < cy - radius + size;
}

int eqBandParameterIndex (int eqIndex, int band, int kind) noexcept
{
    // A band out of range gives -1, which writeBand takes as "write nothing".
    if (band < 0 || band >= KQEQV1::kNumBands)
        return -1;
    return KQFxModuleV1::eqParameterIndex (eqIndex, band, kind);
}

//==============================================================================
EQControlPanel::EQControlPanel (KQPluginExtAPI* a, ZUNParameterList* l, KQEQV1* m, int e)
    : api (a), list (l), model (m), eqIndex (e)
{
    model->addChangeListener (this);
    setInterceptsMouseClicks (true, false);
    setWantsKeyboardFocus (true);
    setSize (kWidth, kHeight);

    const auto& images = getFXPointImages();
    // The first image is skipped, as the first colour is, so band b uses image b + 1.
    for (int b = 0; b < kNumBands; ++b)
        pointImages.push_back (images[(size_t) (b + 1)]);
    pointSize = pointImages.front().getWidth() / 2;
    pointRadius = pointSize / 2;

    for (int b = 0; b < kNumBands; ++b)
    {
        BandPoint p;
        p.band = b;
        p.point = std::make_shared<KQPoint> (pointImages[(size_t) b]);
        p.radius = p.point->radius;
        bandPoints.push_back (std::move (p));
    }
    // Needs the band points built above, since it marks one of them as selected.
    selectHighestActivatedBand();

    const float r = (float) pointRadius;
    // The plot is inset by one point radius, so a point at either end of the axis is still drawn
    // whole. Pixel r maps to the axis minimum and pixel kWidth - 1 - r to its maximum, evenly in
    // log10 of the frequency.
    freqScale = (kEqAxisLogMax - kEqAxisLogMin) / ((float) (kWidth - 1) - 2.0f * r);
    freqOffset = kEqAxisLogMin - r * freqScale;
    // The scale is negative because y grows downwards: y = r is +18 dB and y = kHeight - r is -18
    // dB. With a height of 200 and a radius of 10, a pixel is 0.2 dB, the offset is 20 and 0 dB
    // falls on y = 100.
    levelScale = -36.0f / ((float) kHeight - 2.0f * r);
    levelOffset = 18.0f - r * levelScale;
    zeroDbY = (int) ((0.0f - levelOffset) / levelScale);

    model->computeDisplayFrequencies (kDisplayPoints, displayFrequencies);
    const float rate = model->getSampleRate();
    displayX.resize ((size_t) kDisplayPoints);
    // The display frequencies are in radians per sample, so they are turned into Hz before they
    // are placed on the axis. At 48000 Hz, 0.1309 becomes about 1000 Hz.
    for (int i = 0; i < kDisplayPoints; ++i)
        displayX[(size_t) i] = (std::log10 (rate / juce::MathConstants<float>::twoPi * displayFrequencies[(size_t) i]) - freqOffset) / freqScale + 1.0f;
    total.assign ((size_t) kDisplayPoints, 0.0f);

    // The paths built from here on use displayX and the axis scales, and the total sums the band
    // responses, so this order has to stay.
    for (int b = 0; b < kNumBands; ++b)
        updatePoint (b);
    updateTotalCurve();
    setTitle (translateKey ("EQ"));
}

EQControlPanel::~EQControlPanel()
{
    // Ends gestures still open if the panel goes away during a drag; otherwise the host would wait
    // for an end that never comes.
    closeGestures();
    model->analysisOn.store (false);
    model->removeChangeListener (this);
}

// The result lies one pixel to the right of the x that frequencyOfX would turn back into the same
// frequency. Code going from a point's position to a frequency has to allow for that.
float EQControlPanel::xOfFrequency (float hz) const noexcept { return (std::log10 (hz) - freqOffset) / freqScale + 1.0f; }
float EQControlPanel::frequencyOfX (float x) const noexcept { return std::pow (10.0f, freqOffset + x * freqScale); }
float EQControlPanel::yOfGain (float db) const noexcept { return (db - levelOffset) / levelScale; }
float EQControlPanel::gainOfY (float y) const noexcept { return levelOffset + y * levelScale; }

bool EQControlPanel::isActivated (int band) const noexcept { return model->getBandSettings (band).activated; }
int EQControlPanel::typeOf (int band) const noexcept { return model->getBandSettings (band).type; }

float EQControlPanel::readParameter (int band, int kind) const
{
    return list->getParameterValue (eqBandParameterIndex (eqIndex, band, kind));
}

void EQControlPanel::writeBand (int band, int kind, float value)
{
    const int index = eqBandParameterIndex (eqIndex, band, kind);
    // A NaN or infinite value is dropped here, because limiting it to the range would not reliably
    // make it usable.
    if (index < 0 || ! std::isfinite (value))
        return;
    if (auto* p = list->getParameter (index))
        value = juce::jlimit (p->minimum, p->maximum, value);
    // Passing the source control along names this panel as the origin of the edit.
    api->setParameterFromControl (index, value, sourceControl);
}

// Begins a host gesture for the settings a drag of this type changes: both edges for a band-pass,
// frequency and Q for a cut, and gain as well for shelves and peaks. The indices are kept, so
// closeGestures ends exactly those that were begun, even if the band's type changes in between.
void EQControlPanel::openGestures (int band)
{
    closeGestures();
    const int type = typeOf (band);
    std::vector<int> kinds { eqParamFrequency };
    if (type == eqBandPass)
        kinds.push_back (eqParamUpperFrequency);
    else if (hasGain (type))
        kinds.insert (kinds.end(), { eqParamGain, eqParamQ });
    else
        kinds.push_back (eqParamQ);
    for (int k : kinds)
    {
        const int index = eqBandParameterIndex (eqIndex, band, k);
        gestures.push_back (index);
        list->beginParameterGesture (index);
    }
}

void EQControlPanel::closeGestures()
{
    for (int index : gestures)
        list->endParameterGesture (index);
    gestures.clear();
}

// Where points overlap, the lowest band number wins. Bands that are not activated can't be hit.
// Returns -1 when there is no point at the position.
int EQControlPanel::bandAt (juce::Point<int> p) const noexcept
{
    for (const auto& bp : bandPoints)
        if (isActivated (bp.band) && bp.point->contains (bp.x, bp.y, p.x, p.y))
            return bp.band;
    return -1;
}

// Takes -1 to select nothing. Choosing the band already selected does nothing, so hovering over
// one point doesn't send a stream of change messages.
void EQControlPanel::selectBand (int band)
{
    if (band == selectedBand)
        return;
    if (selectedBand >= 0)
        bandPoints[(size_t) selectedBand].point->selected = false;
    selectedBand = band;
    if (band >= 0)
        bandPoints[(size_t) band].point->selected = true;
    sendChangeMessage();
    repaint();
}

// With bands 0, 2 and 5 activated this selects 5; with none it leaves -1. It sends no message, so
// a caller that has listeners to tell does that itself.
void EQControlPanel::selectHighestActivatedBand()
{
    if (selectedBand >= 0)
        bandPoints[(size_t) selectedBand].point->selected = false;
    selectedBand = -1;
    for (int b = kNumBands - 1; b >= 0; --b)
        if (isActivated (b))
        {
            selectedBand = b;
            bandPoints[(size_t) b].point->selected = true;
            return;
        }
}

//==============================================================================
void EQControlPanel::buildPathFrom (const std::vector<float>& response, juce::Path& path) const
{
    path.clear();
    path.preallocateSpace (3 * kDisplayPoints + 8);
    const float r = (float) pointRadius;
    // Starts at -2 rather than -1, so that point 0 is seen as following a gap and opens a
    // sub-path.
    int previous = -2;
    for (int i = 0; i < (int) response.size() && i < kDisplayPoints; ++i)
    {
        const float y = (response[(size_t) i] - levelOffset) / levelScale;
        // Points outside the plot are left out, which breaks the line instead of flattening it
        // along the edge. If points 10 to 20 are outside, previous is still 9 at point 21 and a
        // new sub-path starts there. The negated test also drops NaN.
        if (! (y >= r - 0.5f && y <= (float) kHeight - r + 0.5f))
            continue;
        if (previous != i - 1)
            path.startNewSubPath (displayX[(size_t) i], y);
        else
            path.lineTo (displayX[(size_t) i], y);
        previous = i;
    }
}

// Reads the band's response from the model and rebuilds its path. It does not touch the total, so
// updateTotalCurve has to follow when the total should show the change.
void EQControlPanel::updateBandResponse (int band)
{
    auto& bp = bandPoints[(size_t) band];
    model->getBandResponse (band, displayFrequencies, bp.response);
    const auto s = model->getBandSettings (band);
    if (s.type == eqPeak && ! bp.response.empty())
    {
        // The display frequency nearest the centre takes the true peak, so the curve reaches it.
        const float f = s.frequency;
        const float m = model->getBandMagnitudeAt (band, std::log10 (f));
        // Finds the index by treating the display points as evenly spaced in log10 over the axis.
        // The model's display frequencies have to be laid out the same way, or the peak lands on
        // the wrong point.
        const float step = (kEqAxisLogMax - kEqAxisLogMin) / (float) (kDisplayPoints - 1);
        const int k = (int) ((std::log10 (f) - kEqAxisLogMin) / step);
        int j;
        if (k < 0)
            j = 0;
        else if (k >= kDisplayPoints - 1)
            j = kDisplayPoints - 1;
        else
        {
            const float fk = std::pow (10.0f, kEqAxisLogMin + (float) k * step);
            const float fk1 = std::pow (10.0f, kEqAxisLogMin + (float) (k + 1) * step);
            // Nearness is measured in Hz, not in log10. Between neighbours at 1000 and 1020 Hz, a
            // centre of 1011 Hz goes to the upper one, 9 Hz away against 11.
            j = std::abs (f - fk) < std::abs (fk1 - f) ? k : k + 1;
        }
        bp.response[(size_t) j] = m;
    }
    buildPathFrom (bp.response, bp.path);
}

void EQControlPanel::updateTotalCurve()
{
    std::fill (total.begin(), total.end(), 0.0f);
    for (const auto& bp : bandPoints)
    {
        const auto s = model->getBandSettings (bp.band);
        // A band that is activated but switched off keeps its own thin curve and point but adds
        // nothing here. A response not yet filled is skipped too, which keeps the loop below in
        // bounds.
        if (! (s.activated && s.enabled) || bp.response.size() < total.size())
            continue;
        for (size_t i = 0; i < total.size(); ++i)
            total[i] += bp.response[i];
    }
    buildPathFrom (total, totalPath);

    const float r = (float) pointRadius;
    // The fill is held at the plot's edges where the stroked curve is cut, since it has to stay
    // one closed shape down to the 0 dB line.
    auto clampedY = [&] (float v) { return juce::jlimit (r, (float) (kHeight - 1) - r, (v - levelOffset) / levelScale); };
    fillPath.clear();
    fillPath.preallocateSpace (3 * kDisplayPoints + 12);
    fillPath.startNewSubPath (displayX[0], clampedY (total[0]));
    for (int i = 1; i < kDisplayPoints; ++i)
        fillPath.lineTo (displayX[(size_t) i], clampedY (total[(size_t) i]));
    fillPath.lineTo ((float) kWidth - r, (float) zeroDbY);
    fillPath.lineTo (r, (float) zeroDbY);
    fillPath.closeSubPath();
}

// Brings a band's point, response and path in line with the model. If the selected band was
// deactivated, the selection moves to the highest activated band and listeners are told. The total
// is left to the caller, so several bands can be updated before one sum.
void EQControlPanel::updatePoint (int band)
{
    if (band < 0 || band >= kNumBands)
        return;
    auto& bp = bandPoints[(size_t) band];
    const int r = pointRadius;
    const auto s = model->getBandSettings (band);
    if (s.activated)
    {
        updateBandResponse (band);
        const int y = hasGain (s.type) ? juce::roundToInt (yOfGain (s.gain)) : zeroDbY;
        // The geometric mean is the middle of the two edges on a log axis: 100 Hz and 10000 Hz put
        // the point at 1000 Hz.
        const float f = s.type == eqBandPass ? std::sqrt (s.frequency * s.upper) : s.frequency;
        const int x = juce::roundToInt (xOfFrequency (f));
        bp.x = juce::jlimit (r, kWidth - 1 - r, x);
        bp.y = juce::jlimit (r, kHeight - 1 - r, y);
        bp.point->selected = band == selectedBand;
    }
    else if (band == selectedBand)
    {
        bp.point->selected = false;
        selectHighestActivatedBand();
        sendChangeMessage();
    }
    if (selectedBand >= 0 && band == model->getSoloBand())
        updateSoloRange (band);
}

void EQControlPanel::updateSoloRange (int band)
{
    if (selectedBand < 0 || band != model->getSoloBand())
        return;
    const auto [lo, hi] = model->getBandRange (band);
    const float r = (float) pointRadius, right = (float) (kWidth - 1) - r;
    const float xl = juce::jlimit (r, right, xOfFrequency (lo));
    const float xh = juce::jmin (right, juce::jmax (r, xOfFrequency (hi)));
    // The extra pixel includes the column of the right edge: from 100 to 150 the width is 51.
    soloRange = { (int) xl, pointRadius, (int) (xh - xl + 1.0f), kHeight - 2 * pointRadius };
}

// Takes the lowest-numbered band not yet activated and returns its index, or -1 when all are in
// use. Frequency comes as log10, gain in dB. Selecting the new band and redrawing are left to the
// caller.
int EQControlPanel::addBand (float log10Frequency, float gain, float q)
{
    int b = -1;
    for (int i = 0; i < kNumBands && b < 0; ++i)
        if (! isActivated (i))
            b = i;
    if (b < 0)
        return -1;
    const float f = std::pow (10.0f, log10Frequency);
    bool hasLowCut = false;
    for (int i = 0; i < kNumBands; ++i)
        hasLowCut = hasLowCut || (isActivated (i) && typeOf (i) == eqLowCut);
    int type = eqPeak;
    // The first band placed at 100 Hz or below becomes a low cut, later ones peaks. A double click
    // at 80 Hz gives a low cut; a second one there gives a peak with the gain of the clicked
    // height.
    if (f <= 100.0f && ! hasLowCut)
    {
        type = eqLowCut;
        gain = 0.0f;
    }
    // One host gesture over the band's settings, and one redesign of the filters.
    const int kinds[] = { eqParamType, eqParamFrequency, eqParamGain, eqParamQ, eqParamOrder, eqParamEnabled, eqParamActivated };
    for (int k : kinds)
        list->beginParameterGesture (eqBandParameterIndex (eqIndex, b, k));
    // The writes stay between beginBatch and rebuildFilters, so the filters are not designed from
    // a half-written band.
    model->beginBatch();
    writeBand (b, eqParamType, (float) type);
    writeBand (b, eqParamFrequency, f);
    writeBand (b, eqParamGain, gain);
    writeBand (b, eqParamQ, q);
    writeBand (b, eqParamOrder, 2.0f);
    writeBand (b, eqParamEnabled, 1.0f);
    writeBand (b, eqParamActivated, 1.0f);
    model->rebuildFilters();
    for (int k : kinds)
        list->endParameterGesture (eqBandParameterIndex (eqIndex, b, k));
    return b;
}

//==============================================================================
void EQControlPanel::paint (juce::Graphics& g)
{
    std::vector<int> active;
    for (int b = 0; b < kNumBands; ++b)
        if (isActivated (b))
            active.push_back (b);
    if (active.empty())
        return;
    const juce::PathStrokeType thin (1.0f), thick (2.0f);
    for (int b : active)
    {
        g.setColour (bandColour (b).withAlpha (b == selectedBand ? (juce::uint8) 255 : (juce::uint8) 128));
        g.strokePath (bandPoints[(size_t) b].path, thin);
    }
    if (! g.getClipBounds().isEmpty() && ! fillPath.isEmpty())
    {
        g.setColour (curveFillColour);
        g.fillPath (fillPath);
    }
    g.setColour (juce::Colour (kEqBandColours[0]));
    g.strokePath (totalPath, thick);
    const int solo = model->getSoloBand();
    if (solo >= 0 && solo < kNumBands)
    {
        g.setColour (bandColour (solo).withAlpha ((juce::uint8) 51));
        g.fillRect (soloRange);
    }
    // The solo range leaves a mostly transparent colour behind, and images are drawn with the
    // current opacity, so without this reset the first point would be faint.
    g.setOpacity (1.0f);
    g.setFont (juce::Font ((float) pointSize * 0.55f, juce::Font::bold));
    for (int b : active)
    {
        const auto& bp = bandPoints[(size_t) b];
        bp.point->draw (g, bp.x - bp.radius, bp.y - bp.radius);
        // The band's number, as the band row names it ("Q1" ... "Q8").
        g.setColour (juce::Colours::white);
        g.drawText (juce::String (b + 1), bp.x - bp.radius, bp.y - bp.radius, bp.point->size, bp.point->size,
                    juce::Justification::centred, false);
    }
}

void EQControlPanel::mouseMove (const juce::MouseEvent& e)
{
    const int h = bandAt (e.position.roundToInt());
    // Hovering is enough to select. Moving off a point keeps the selection, so the band's controls
    // stay usable while the pointer travels to them.
    if (h >= 0)
    {
        selectBand (h);
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
    }
    else
    {
        setMouseCursor (juce::MouseCursor::NormalCursor);
    }
}

void EQControlPanel::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.position.roundToInt();
    const int h = bandAt (p);
    // Ends what an earlier press may have left open, even when this press hits no point.
    closeGestures();
    dragBand = -1;
    if (h < 0)
        return;
    // The band under the pointer, whatever the hover chose (a point may have moved under a still pointer).
    selectBand (h);
    dragBand = h;
    dragType = typeOf (h);
    pressPosition = p;
    lastDragOffset = {};
    // Q and gain are taken once, because those drags work from the total offset since the press
    // and would build up errors if they started from the last written value.
    dragStartQ = readParameter (h, eqParamQ);
    dragStartGain = readParameter (h, eqParamGain);
    if (dragType == eqBandPass)
    {
        // Half the band's width in log10 units, measured from the drawn point. The larger side is
        // used, as the point sits on a whole pixel: edges at 100 and 10000 Hz around a centre of 3
        // give about 1.
        const float c = freqOffset + (float) bandPoints[(size_t) h].x * freqScale;
        bandPassHalfWidth = juce::jmax (c - std::log10 (readParameter (h, eqParamFrequency)),
                                        std::log10 (readParameter (h, eqParamUpperFrequency)) - c);
    }
    openGestures (h);
    juce::Logger::writeToLog ("drag started");
}

void EQControlPanel::mouseDrag (const juce::MouseEvent& e)
{
    if (dragBand < 0)
        return;
    const auto offset = (e.position - e.mouseDownPosition).roundToInt();
    // The offset is reset to zero on a press, so a click without movement writes nothing. A
    // modifier pressed in mid-drag takes effect with the next movement.
    if (offset == lastDragOffset)
        return;
    lastDragOffset = offset;
    Mode mode = Mode::position;
    // Command changes Q and wins over Shift, which changes gain alone. The soloed band ignores
    // Shift and keeps moving in frequency.
    if (e.mods.isCommandDown())
        mode = Mode::q;
    else if (e.mods.isShiftDown() && dragBand != model->getSoloBand())
        mode = Mode::gain;
    moveBand (dragBand, pressPosition.x + offset.x, pressPosition.y + offset.y, offset.y, mode);
}

// Does one step of a drag for both mouse and keys. It relies on the drag type, start values and
// band-pass half width having been set, and on the gestures being open. Settings the mode doesn't
// change are read first and written back as they were.
void EQControlPanel::moveBand (int s, int nx, int ny, int dy, Mode mode)
{
    auto& bp = bandPoints[(size_t) s];
    const int r = pointRadius;
    float frequency = readParameter (s, eqParamFrequency), upper = readParameter (s, eqParamUpperFrequency);
    float gain = readParameter (s, eqParamGain), q = readParameter (s, eqParamQ);
    const int type = dragType;

    if (mode == Mode::q)
    {
        // Q runs from 0.1 to 40 along a tenth-power curve, giving fine control at low values. From
        // Q 1 the start position is about 0.684; 10 pixels up makes it 0.784, which is a Q of
        // about 3.6. Positions past either end are held there.
        float p = std::pow ((dragStartQ - 0.1f) / 39.9f, 0.1f) - 0.01f * (float) dy;
        q = p < 0.0f ? 0.1f : std::pow (juce::jmin (p, 1.0f), 10.0f) * 39.9f + 0.1f;
    }
    else if (mode == Mode::gain)
    {
        if (hasGain (type))
        {
            // Each pixel is 0.36 dB, so 10 pixels up from 0 dB gives +3.6 dB.
            gain = juce::jlimit (-18.0f, 18.0f, dragStartGain - 0.01f * (float) dy * 36.0f);
            bp.y = (int) yOfGain (gain);
        }
    }
    else
    {
        ny = juce::jlimit (r, kHeight - 1 - r, ny);
        nx = juce::jlimit (r, kWidth - 1 - r, nx);
        frequency = frequencyOfX ((float) nx);
        if (isCut (type))
        {
            bp.x = nx;
            bp.y = zeroDbY;
        }
        else if (type == eqBandPass)
        {
            bp.x = nx;
            bp.y = zeroDbY;
            float c = freqOffset + (float) nx * freqScale;
            upper = std::pow (10.0f, c + bandPassHalfWidth);
            frequency = std::pow (10.0f, c - bandPassHalfWidth);
            // At either end of the axis the band stops with its width unchanged: the edge is
            // pinned and the centre moved half a width inside. With a half width of 0.5, the upper
            // edge ends at ten times the axis minimum.
            if (frequency < 20.0f)
            {
                c = kEqAxisLogMin + bandPassHalfWidth;
                frequency = 20.0f;
                upper = std::pow (10.0f, c + bandPassHalfWidth);
                bp.x = (int) ((c - freqOffset) / freqScale + 1.0f);
            }
            else if (upper > 20000.0f)
            {
                c = kEqAxisLogMax - bandPassHalfWidth;
                upper = 20000.0f;
                frequency = std::pow (10.0f, c - bandPassHalfWidth);
                bp.x = (int) ((c - freqOffset) / freqScale + 1.0f);
            }
        }
        else if (s == model->getSoloBand())
        {
            bp.x = nx;
        }
        else
        {
            bp.x = nx;
            bp.y = ny;
            gain = gainOfY ((float) ny);
        }
    }

    juce::Logger::writeToLog ("EQ point:new Coord, x:" + juce::String (nx) + ", y:" + juce::String (ny) + " for Freq:"
                              + juce::String (frequency) + " gain:" + juce::String (gain));
    writeBand (s, eqParamFrequency, frequency);
    if (type == eqBandPass)
        writeBand (s, eqParamUpperFrequency, upper);
    else if (isCut (type))
        writeBand (s, eqParamQ, q);
    else
    {
        writeBand (s, eqParamGain, gain);
        writeBand (s, eqParamQ, q);
    }
    // Reads the model back after the writes, so the curves show the limited values rather than the
    // raw pointer position.
    updateBandResponse (s);
    updateTotalCurve();
    if (s == model->getSoloBand())
        updateSoloRange (s);
    sendChangeMessage();
    repaint();
}

void EQControlPanel::mouseUp (const juce::MouseEvent&)
{
    lastDragOffset = {};
    closeGestures();
    dragBand = -1;
}

void EQControlPanel::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto p = e.position.roundToInt();
    const int r = pointRadius;
    bool allUsed = true;
    for (int b = 0; b < kNumBands; ++b)
        allUsed = allUsed && isActivated (b);
    // The border of one radius takes no new bands. In a panel too small for both borders the limit
    // falls to r, so every position is refused.
    const int right = getWidth() - 2 * r < 1 ? r : getWidth() - r;
    const int bottom = getHeight() - 2 * r < 1 ? r : getHeight() - r;
    if (allUsed || p.x < r || p.y < r || p.x >= right || p.y >= bottom)
        return;
    const int b = addBand (freqOffset + (float) p.x * freqScale, gainOfY ((float) p.y), 1.0f);
    if (b < 0)
        return;
    if (selectedBand >= 0)
        bandPoints[(size_t) selectedBand].point->selected = false;
    // Set before updatePoint, which marks the point as selected by comparing it with this.
    selectedBand = b;
    updatePoint (b);
    updateTotalCurve();
    repaint();
    sendChangeMessage();
}

bool EQControlPanel::keyPressed (const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    if (code == juce::KeyPress::pageUpKey || code == juce::KeyPress::pageDownKey)
    {
        const int step = code == juce::KeyPress::pageDownKey ? 1 : -1;
        for (int i = 1; i <= kNumBands; ++i)
        {
            // Steps round the bands and stops at the first activated one. Adding twice the band
            // count keeps the remainder from going negative: from band 0 a step back gives 15 % 8
            // = 7. With nothing selected, Page Down starts at band 0 and Page Up at band 7.
            const int b = ((selectedBand < 0 ? (step > 0 ? -1 : 0) : selectedBand) + step * i + 2 * kNumBands) % kNumBands;
            if (isActivated (b))
            {
                selectBand (b);
                break;
            }
        }
        return true;
    }
    int dx = 0, dy = 0;
    if (code == juce::KeyPress::leftKey)
        dx = -1;
    else if (code == juce::KeyPress::rightKey)
        dx = 1;
    else if (code == juce::KeyPress::upKey)
        dy = -1;
    else if (code == juce::KeyPress::downKey)
        dy = 1;
    else
        return false;
    const int s = selectedBand;
    // The key still counts as used, so it does not pass on to a parent. During a mouse drag it
    // must not go further, since it would overwrite the drag's start values and close its
    // gestures.
    if (s < 0 || ! isActivated (s) || dragBand >= 0)
        return true;
    const int type = typeOf (s);
    if (dy != 0 && (! hasGain (type) || s == model->getSoloBand()))
        return true;   // only the gain types move up and down
    const int step = key.getModifiers().isShiftDown() ? 10 : 1;
    // One step of a drag from the point's centre: the same writes, inside one gesture of its own.
    const auto& bp = bandPoints[(size_t) s];
    dragType = type;
    dragStartQ = readParameter (s, eqParamQ);
    dragStartGain = readParameter (s, eqParamGain);
    if (type == eqBandPass)
    {
        const float c = freqOffset + (float) bp.x * freqScale;
        bandPassHalfWidth = juce::jmax (c - std::log10 (readParameter (s, eqParamFrequency)),
                                        std::log10 (readParameter (s, eqParamUpperFrequency)) - c);
    }
    openGestures (s);
    // A point's pixel sits one to the right of the pixel its frequency is read from (the drag's mapping).
    moveBand (s, bp.x - 1 + dx * step, bp.y + dy * step, dy * step, Mode::position);
    closeGestures();
    return true;
}

void EQControlPanel::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // The response is rebuilt from fresh display frequencies, as these depend on the sample rate.
    // Points stay where they are; moving them is the work of updatePoint.
    if (source != model)
        return;
    model->computeDisplayFrequencies (kDisplayPoints, displayFrequencies);
    for (int b = 0; b < kNumBands; ++b)
        if (isActivated (b))
            updateBandResponse (b);
    updateTotalCurve();
    repaint();
}
