#include "engine/KQMidiKeyboardState.h"

#include "tables/Tables.h"

KQMidiKeyboardState::KQMidiKeyboardState()
{
    for (auto& c : colours)
        c.store (kKeyboardClassNone, std::memory_order_relaxed);
    updateKeyColours();
}

int KQMidiKeyboardState::keyColour (int key) const noexcept
{
    if (key < kFirstKey || key > kLastKey)
        return kKeyboardClassNone;
    return colours[(size_t) (key - kFirstKey)].load (std::memory_order_relaxed);
}

int KQMidiKeyboardState::colourClassOf (int key) const noexcept
{
    return keyboardColourClass (mode.load(), key, selectedZone.load(), rangeWidth.load());
}

void KQMidiKeyboardState::updateKeyColours() noexcept
{
    for (int key = kFirstKey; key <= kLastKey; ++key)
        colours[(size_t) (key - kFirstKey)].store (colourClassOf (key), std::memory_order_relaxed);
}

void KQMidiKeyboardState::setMode (int m) noexcept
{
    if (m == mode.load() && selectedZone.load() == 0)
        return;

    mode.store (m);
    selectedZone.store (0);
    updateKeyColours();
    dirty.store (true);
}

void KQMidiKeyboardState::syncMode (bool capoForceArmed, int playMode) noexcept
{
    setMode (capoForceArmed ? modeCapoForce : playMode == 63 ? modeHarmonics : modeNormal);
}

void KQMidiKeyboardState::setRangeWidth (int width) noexcept
{
    rangeWidth.store (width);
    if (mode.load() == modeCapoForce)
    {
        updateKeyColours();
        dirty.store (true);
    }
}

bool KQMidiKeyboardState::inCapoRange (int key) const noexcept
{
    if (kKeyboardZoneMap.size() < 4 || kKeyboardZoneMap[3].empty() || kKeyboardZoneMap[3].front().second.empty())
        return false;
    const int first = *kKeyboardZoneMap[3].front().second.begin()->begin();
    return key >= first && key <= first + rangeWidth.load();
}

const juce::String& KQMidiKeyboardState::keySwitchId (int key) const noexcept
{
    return keySwitchIdForNote (key, mode.load() == modeAlternative ? 1 : 0);
}
