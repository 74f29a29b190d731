#pragma once

// The instrument's key switches as the riffer speaks them: articulations, slide-outs, legato types, FX sounds
// and string selection, each a MIDI note sent with velocity 30.

#include <utility>

namespace zev::riffkeys
{
inline constexpr int kKeySwitchVelocity = 30;
inline constexpr int kFirstStringKey = 100;
inline constexpr int kLastStringKey = 103;

/** 0 or 1 (sustain, accent) 24; 2 natural harmonic 25; 3 palm mute 26; 4 slide in 27; else -1. */
constexpr int articulationToKeySwitch (int articulation) noexcept
{
    switch (articulation)
    {
        case 0: case 1: return 24;
        case 2: return 25;
        case 3: return 26;
        case 4: return 27;
        default: return -1;
    }
}

/** Key 24 is an accent from velocity 126; 25..27 the other articulations; any other key sustain. */
constexpr int keySwitchToArticulation (int key, int velocity) noexcept
{
    switch (key)
    {
        case 24: return velocity > 125 ? 1 : 0;
        case 25: return 2;
        case 26: return 3;
        case 27: return 4;
        default: return 0;
    }
}

/** Sustain and accent share key 24 and are told apart by velocity. */
constexpr int articulationForVelocity (int articulation, int velocity) noexcept
{
    return articulation == 0 || articulation == 1 ? (velocity >= 126 ? 1 : 0) : articulation;
}

constexpr int velocityForArticulation (int articulation, int velocity) noexcept
{
    if (articulation == 1)
        return velocity < 126 ? 127 : velocity;
    if (articulation == 0)
        return velocity >= 126 ? 80 : velocity;
    return velocity;
}

constexpr int slideOutTypeToKey (int type) noexcept { return type == 1 ? 28 : type == 2 ? 29 : 0; }
constexpr int keyToSlideOutType (int key) noexcept { return key == 28 ? 1 : key == 29 ? 2 : 0; }
constexpr int legatoTypeToKey (int type) noexcept { return type == 1 ? 98 : 27; }
constexpr int fxArticulationToKey (int a) noexcept { return (a < 5 ? 78 : 84) + a; }
constexpr bool isSlideInKey (int key) noexcept { return key == 27; }
constexpr bool isLegatoKey98 (int key) noexcept { return key == 98; }
constexpr bool isNaturalHarmonic (int articulation) noexcept { return articulation == 2; }
constexpr bool isUpperFxKey (int key) noexcept { return (key >= 80 && key <= 82) || (key >= 89 && key <= 97); }
constexpr int getKeySwitchVelocity() noexcept { return kKeySwitchVelocity; }
constexpr std::pair<int, int> getStringKeyRange() noexcept { return { kFirstStringKey, kLastStringKey }; }
} // namespace zev::riffkeys
