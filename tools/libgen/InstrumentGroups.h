#pragma once

// The sample groups of our bass libraries: every articulation id the engine addresses, its name in the
// description, and which root notes it needs. Shared by the test library and the default library.
//
// Note numbers follow the instrument: a sample with root note n sounds at MIDI pitch n - 12 (the low E string,
// note 40, is E1 at 41.2 Hz), except the natural harmonics, whose root note n sounds at MIDI pitch n (a
// harmonic's sample note is its sounding note minus 12).

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

namespace zevlib
{
enum class Kind
{
    sustain, accent, palmMute, hammerOn, pullOff, slideIn, slideOut, harmonic,   // pitched, per string
    buzz, fretNoise, fingerRelease,                                           // noises, per string
    stringRelease, scratch, extra,                                            // noises at any note
    breath, bodyHit, fxSlide, slap                                            // effects at note 0
};

struct Group
{
    int id;
    juce::String name;
    Kind kind;
    int stringIndex;   // 0 (lowest) to 3, or -1
};

inline constexpr std::array<int, 4> kOpenStrings { 40, 45, 50, 55 };
inline constexpr int kHighestFret = 22;
inline const char* const kStringNames[4] = { "E", "A", "D", "G" };

inline bool isPitched (Kind k) { return k <= Kind::harmonic; }
inline bool isPerString (Kind k) { return k <= Kind::fingerRelease; }

inline std::vector<Group> instrumentGroups()
{
    std::vector<Group> g;
    const struct { Kind kind; int base; const char* name; } perString[] = {
        { Kind::accent, 3, "Accent" },      { Kind::buzz, 8, "Buzz" },          { Kind::palmMute, 12, "PalmMute" },
        { Kind::fretNoise, 16, "FretNoise" }, { Kind::hammerOn, 26, "HammerOn" }, { Kind::harmonic, 30, "Harmonic" },
        { Kind::pullOff, 34, "PullOff" },   { Kind::fingerRelease, 38, "FingerRelease" },
        { Kind::slideIn, 47, "SlideIn" },   { Kind::slideOut, 55, "SlideOut" }, { Kind::sustain, 59, "Sustain" },
    };
    for (const auto& p : perString)
        for (int s = 0; s < 4; ++s)
            g.push_back ({ p.base - s, juce::String (p.name) + "_" + kStringNames[s], p.kind, s });

    g.push_back ({ 4, "Breath", Kind::breath, -1 });
    g.push_back ({ 17, "StringRelease", Kind::stringRelease, -1 });
    for (int i = 0; i < 5; ++i)
        g.push_back ({ 18 + i, "BodyHit" + juce::String (i + 1), Kind::bodyHit, -1 });
    g.push_back ({ 39, "Scratch", Kind::scratch, -1 });
    for (int i = 0; i < 4; ++i)
        g.push_back ({ 40 + i, "FxSlide" + juce::String (i + 1), Kind::fxSlide, -1 });
    const char* slaps[] = { "SlapLeft", "SlapRight", "SlapString", "SlapBoth" };
    for (int i = 0; i < 4; ++i)
        g.push_back ({ 48 + i, slaps[i], Kind::slap, -1 });
    g.push_back ({ 60, "Knock", Kind::extra, -1 });
    std::sort (g.begin(), g.end(), [] (const Group& a, const Group& b) { return a.id < b.id; });
    return g;
}

/** Root notes with harmonics: open string + 0 (fret 12), 7 (fret 7), 12 (fret 5), 16 (fret 9), 19 (fret 3). */
inline std::vector<int> harmonicRoots (int stringIndex)
{
    const int open = kOpenStrings[(std::size_t) stringIndex];
    return { open, open + 7, open + 12, open + 16, open + 19 };
}

/** Every root note a group needs in a complete library. */
inline std::vector<int> rootNotes (const Group& g)
{
    std::vector<int> notes;
    if (g.kind == Kind::harmonic)
        return harmonicRoots (g.stringIndex);
    if (g.kind == Kind::palmMute || g.kind == Kind::buzz || g.kind == Kind::fretNoise || g.kind == Kind::fingerRelease
        || g.kind >= Kind::stringRelease)
        notes.push_back (0);   // dead notes, noises and effects sent without a pitch
    if (isPerString (g.kind))
        for (int f = 0; f <= kHighestFret; ++f)
            notes.push_back (kOpenStrings[(std::size_t) g.stringIndex] + f);
    else if (g.kind == Kind::stringRelease || g.kind == Kind::scratch || g.kind == Kind::extra)
        for (int n = kOpenStrings[0]; n <= kOpenStrings[3] + kHighestFret; ++n)
            notes.push_back (n);
    return notes;
}

/** The MIDI pitch a sample of this group and root note sounds at; -1 for noises and note 0. */
inline double soundingPitch (const Group& g, int rootNote)
{
    if (! isPitched (g.kind) || rootNote == 0)
        return -1.0;
    return g.kind == Kind::harmonic ? (double) rootNote : (double) (rootNote - 12);
}
} // namespace zevlib
