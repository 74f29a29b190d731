#include "riffer/KQRiffer.h"

#include <cmath>

KQRiffer::KQRiffer()
{
    setTimeSignature (content.numerator, content.denominator, false);
    timeSignatureChanged = false;
    setQuantize (content.quantizeIndex);
}

KQRiffer::~KQRiffer()
{
    // The content's elements go back to the pools before the pools go.
    content.clearElements();
}

int KQRiffer::getRiffLengthTicks() const noexcept
{
    return content.getLengthInTicks();
}

//==============================================================================
void KQRiffer::setOpenStringPitch (int string, int note) noexcept
{
    if (string >= 0 && string < (int) tuning.size())
        tuning[(size_t) string].store (note, std::memory_order_relaxed);
}

int KQRiffer::getOpenStringNote (int string) const noexcept
{
    if (string < 0 || string >= (int) tuning.size())
        return 40;
    return tuning[(size_t) string].load (std::memory_order_relaxed);
}

int KQRiffer::naturalHarmonicNote (int string, int fret) const noexcept
{
    const int o = getOpenStringNote (string);
    switch (fret)
    {
        case 3: return o + 19;
        case 5: return o + 12;
        case 7: return o + 7;
        case 9: return o + 16;
        case 12: return o;
        default: return o - 12;
    }
}

bool KQRiffer::isSlideTarget (const KQRiffToneNote& note) const noexcept
{
    const auto* p = note.prevLinked;
    return p != nullptr && p->slideOutType != 0
        && (p->begin == note.begin || (p->begin < note.begin && p->end > note.begin + 2));
}

//==============================================================================
std::shared_ptr<KQRiffToneNote> KQRiffer::makeToneNote (int begin, int velocity, int string, int fret)
{
    auto note = newToneNote (velocity, 65, 0, begin, begin + 1);
    note->fret = fret;
    note->string = (std::int16_t) string;
    note->pitchIndex = (std::int16_t) (getOpenStringNote (string) + fret - kRiffLowestNote);
    return note;
}

ControlPointPtr KQRiffer::makeControlPoint (int lane, int tick, float value, int curveType)
{
    const auto range = controllerLaneRange (lane);
    return controlPointPool.make (lane, tick, juce::jlimit (range.getStart(), range.getEnd(), value), curveType);
}

ChordBlockPtr KQRiffer::makeChordBlock (int base, int root, TickRange range)
{
    return chordBlockPool.make (base, root, range.start, range.end);
}

//==============================================================================
int KQRiffer::setTimeSignature (int newNumerator, int newDenominator, bool storeInRiff)
{
    if (! isValidTimeSignature (newNumerator, newDenominator))
        return ticksPerMeasure;
    if (storeInRiff)
    {
        content.numerator = newNumerator;
        content.denominator = newDenominator;
    }
    timeSignatureChanged = newNumerator != numerator.load() || newDenominator != denominator.load();
    numerator.exchange (newNumerator);
    denominator.exchange (newDenominator);
    ticksPerBeat = kRiffTicksPerWhole / newDenominator;
    ticksPerMeasure = newNumerator * ticksPerBeat;
    return ticksPerMeasure;
}

juce::String KQRiffer::getTimeSignatureText() const
{
    return juce::String (getNumerator()) + "/" + juce::String (getDenominator());
}

void KQRiffer::setQuantize (int index)
{
    quantizeIndex = index;
    content.quantizeIndex = index;
    const auto grid = quantizeGridFromIndex (index);
    gridTicks = std::max (1, grid.ticks);
    quantizeTriplet = grid.triplet;
}

int KQRiffer::ceilToGrid (int tick) const noexcept
{
    return gridTicks * (int) std::ceil ((float) tick / (float) gridTicks);
}

int KQRiffer::floorToGrid (int tick) const noexcept
{
    return tick - tick % gridTicks;
}

int KQRiffer::quantizeTick (int tick, const std::vector<int>& positions) const noexcept
{
    if (positions.empty())
        return (int) std::round ((float) tick / (float) gridTicks) * gridTicks;

    const int c = tick % ticksPerBeat;
    for (size_t i = 0; i + 1 < positions.size(); ++i)
    {
        const int d = positions[i];
        const int e = positions[i + 1];
        if (d <= c && c < e)
            return tick - c + (e - c < c - d ? e : d);
    }
    return tick - c + positions.back();
}

std::vector<int> KQRiffer::makeSwingPositions (int swingPercent) const
{
    const int g = gridTicks;
    const int n = ticksPerBeat / g;
    std::vector<int> out;
    if (n <= 1)
        return out;
    for (int i = 0; i < n; ++i)
        out.push_back ((i % 2) == 0 ? i * g : i * g - (int) ((float) swingPercent * (float) g * -0.01f / 3.0f));
    if (out.back() < ticksPerBeat)
        out.push_back (ticksPerBeat);
    return out;
}

int KQRiffer::positionToTick (const RiffPosition& p) const noexcept
{
    return p.measure * ticksPerMeasure + p.beat * ticksPerBeat + p.sixteenth * 120 + p.tick;
}

RiffPosition KQRiffer::tickToPosition (int tick) const noexcept
{
    const int num = std::max (1, getNumerator());
    RiffPosition p;
    p.measure = tick / ticksPerMeasure;
    p.beat = (tick / ticksPerBeat) % num;
    const int r = tick % ticksPerMeasure - p.beat * ticksPerBeat;
    p.sixteenth = r / 120;
    p.tick = r % 120;
    return p;
}

std::pair<bool, int> KQRiffer::parsePositionText (const juce::String& text) const
{
    juce::StringArray parts;
    parts.addTokens (text, ".", "");
    if (parts.size() != 4)
        return { false, -1 };
    const juce::int64 tick = (juce::int64) ticksPerMeasure * (parts[0].getIntValue() - 1)
                           + (juce::int64) ticksPerBeat * (parts[1].getIntValue() - 1)
                           + 120 * (juce::int64) (parts[2].getIntValue() - 1) + parts[3].getIntValue();
    if (tick < 0 || tick >= (juce::int64) kRiffMaxMeasures * ticksPerMeasure)
        return { false, -1 };
    return { true, (int) tick };
}

//==============================================================================
void KQRiffer::markDirty (int part) noexcept
{
    const bool allPending = dirtyParts[0].load() != 0;
    if (part == 1 || part == 3)
    {
        if (! allPending)
            dirtyParts[part == 3 ? 1 : 2].exchange (1);
        return;
    }
    dirtyParts[0].exchange (1);
    for (size_t i = 1; i < dirtyParts.size(); ++i)
        dirtyParts[i].exchange (0);
}

bool KQRiffer::takeDirtyPart (int flag) noexcept
{
    return flag >= 0 && flag < (int) dirtyParts.size() && dirtyParts[(size_t) flag].exchange (0) != 0;
}

bool KQRiffer::isDirtyPart (int flag) const noexcept
{
    return flag >= 0 && flag < (int) dirtyParts.size() && dirtyParts[(size_t) flag].load() != 0;
}
