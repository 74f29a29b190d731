/*
 * Keeps a scale as twelve flags indexed by absolute pitch class, so a look-up needs no root, and
 * handles the numbers and text of riff positions and time signatures. Changes of root or scale
 * index go through update, which either refills the flags from a table row or rotates the user's
 * own. RiffPosition's accessors by component number all reach the fields through stored, whose
 * null result makes an unknown component read as 0 and ignore writes.
 */
#include "riffer/RiffScale.h"

#include "tables/ChordTables.h"

bool RiffScale::isInScale (int pitchClass) const noexcept
{
    return pitchClass >= 0 && pitchClass < 12 && pitchClassFlags[(size_t) pitchClass] != 0;
}

void RiffScale::setFlag (int pitchClass, bool on) noexcept
{
    if (pitchClass >= 0 && pitchClass < 12)
        pitchClassFlags[(size_t) pitchClass] = on ? 1 : 0;
}

void RiffScale::setRoot (int pitchClass) noexcept
{
    if (pitchClass == root)
        return;
    // Saved before root is overwritten, because update takes the user scale's rotation from the
    // difference of the two.
    previousRoot = root;
    root = pitchClass;
    update (true);
}

void RiffScale::setScaleIndex (int index) noexcept
{
    if (index == scaleIndex)
        return;
    scaleIndex = index;
    update (false);
}

void RiffScale::update (bool rotate) noexcept
{
    if (scaleIndex == kUserScale)
    {
        // Switching to the user scale keeps the flags already there as its starting point.
        if (! rotate)
            return;
        const int c = ((previousRoot - root) % 12 + 12) % 12;
        if (c == 0)
            return;
        // Rotates from a copy, since in place later steps would read overwritten flags. Root 0 to
        // 2 gives c = 10, so flag 2 takes old flag 0.
        const auto old = pitchClassFlags;
        for (int j = 0; j < 12; ++j)
            pitchClassFlags[(size_t) j] = old[(size_t) ((j + c) % 12)];
        return;
    }
    if (scaleIndex < 0 || scaleIndex > kUserScale)
        return;
    const auto& flags = kChordScaleNames[scaleIndex].pitchClasses;
    // Row flags count from the root: at root 9, entry 4 lands on pitch class 1.
    for (int i = 0; i < 12; ++i)
        pitchClassFlags[(size_t) (((root + i) % 12 + 12) % 12)] = flags[(size_t) i];
}

void RiffScale::detectScaleIndex() noexcept
{
    // Sets the index without update, so the flags stay untouched.
    scaleIndex = ::detectScaleIndex (pitchClassFlags, ((root % 12) + 12) % 12);
}

//==============================================================================
juce::String RiffPosition::toString() const
{
    return juce::String (measure + 1) + "." + juce::String (beat + 1) + "." + juce::String (sixteenth + 1) + "."
         + juce::String (tick);
}

std::int32_t* RiffPosition::stored (int component) noexcept
{
    switch (component)
    {
        case 0: return &measure;
        case 1: return &beat;
        case 2: return &sixteenth;
        case 3: return &tick;
        default: return nullptr;
    }
}

int RiffPosition::getStored (int component) const noexcept
{
    auto* p = const_cast<RiffPosition*> (this)->stored (component);
    return p != nullptr ? *p : 0;
}

int RiffPosition::get (int component) const noexcept
{
    if (component >= 0 && component <= 2)
        return getStored (component) + 1;
    return component == 3 ? tick : 0;
}

void RiffPosition::set (int component, int value) noexcept
{
    if (auto* p = stored (component))
        *p = component == 3 ? value : value - 1;
}

void RiffPosition::add (int component, int delta) noexcept
{
    // Works on the stored value without carrying: sixteenth 3 plus 1 becomes 4 and the beat stays.
    if (auto* p = stored (component))
        *p += delta;
}

//==============================================================================
std::pair<int, int> parseTimeSignature (const juce::String& text)
{
    if (! text.containsChar ('/'))
        return { text.getIntValue(), text.getIntValue() };
    return { text.upToFirstOccurrenceOf ("/", false, false).getIntValue(),
             text.fromLastOccurrenceOf ("/", false, false).getIntValue() };
}

bool isValidTimeSignature (int numerator, int denominator) noexcept
{
    // A power of two shares no bit with its predecessor: 8 & 7 is 0, but 6 & 5 is 4.
    return numerator >= 1 && numerator <= 128 && denominator >= 2 && denominator <= 128
        && (denominator & (denominator - 1)) == 0;
}
