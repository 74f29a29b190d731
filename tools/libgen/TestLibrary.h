#pragma once

// The test library: small, synthesised from seeds, the same on every run. It holds every group id the
// engine addresses, several velocity layers and round-robin takes, loops of modes 1 and 2, cue points, 16-
// and 24-bit samples, mono and stereo, and besides the main database a layer database and a common one.
// Header-only, so that tests make it themselves into their build folder.

#include "engine/SampleLibraryBuilder.h"
#include "tools/libgen/InstrumentGroups.h"
#include "tools/libgen/Synth.h"

#include <memory>

namespace zevlib
{
struct TestLibraryNames
{
    juce::String main = "ZEVFg";
    juce::String common = "ZEVCm";
    juce::String layer() const { return main + "Com1"; }
};

/** What the test library holds, for tests that check it. */
struct TestLibraryShape
{
    static std::vector<int> frets (Kind k)
    {
        if (k == Kind::sustain)
        {
            std::vector<int> all;
            for (int f = 0; f <= kHighestFret; ++f)
                all.push_back (f);
            return all;
        }
        return { 0, 5, 12 };
    }

    /** Root notes of a group in the test library's main database. */
    static std::vector<int> roots (const Group& g)
    {
        if (g.kind == Kind::harmonic)
            return harmonicRoots (g.stringIndex);
        std::vector<int> notes;
        if (g.kind == Kind::palmMute || g.kind == Kind::buzz || g.kind == Kind::fretNoise
            || g.kind == Kind::fingerRelease || g.kind >= Kind::stringRelease)
            notes.push_back (0);
        if (isPerString (g.kind))
            for (int f : frets (g.kind))
                notes.push_back (kOpenStrings[(std::size_t) g.stringIndex] + f);
        else if (g.kind == Kind::stringRelease || g.kind == Kind::scratch || g.kind == Kind::extra)
            for (int n : { 40, 52, 64, 77 })
                notes.push_back (n);
        return notes;
    }

    /** Velocity layers and takes of one root note. */
    static int layers (const Group& g, int root)
    {
        if (g.kind == Kind::sustain)
            return isRichSustainRoot (g, root) ? 4 : 1;
        return g.kind == Kind::palmMute ? 2 : 1;
    }

    static int cycles (const Group& g, int root)
    {
        if (g.kind == Kind::sustain)
            return isRichSustainRoot (g, root) ? 3 : 1;
        return g.kind == Kind::harmonic ? 1 : 2;
    }

    /** Sustain at frets 0 and 5 has four layers of three takes; fret 0 loops in mode 1, fret 5 in mode 2. */
    static bool isRichSustainRoot (const Group& g, int root)
    {
        const int fret = root - kOpenStrings[(std::size_t) std::max (0, g.stringIndex)];
        return g.kind == Kind::sustain && (fret == 0 || fret == 5);
    }

    /** Channels and bytes per sample: strings E, A, D, G are mono 16, mono 24, stereo 16, stereo 24; effects
        are stereo 16 and the remaining noises mono 24. */
    static std::pair<int, int> format (const Group& g)
    {
        switch (g.stringIndex)
        {
            case 0: return { 1, 2 };
            case 1: return { 1, 3 };
            case 2: return { 2, 2 };
            case 3: return { 2, 3 };
            default: break;
        }
        return (g.kind == Kind::bodyHit || g.kind == Kind::fxSlide || g.kind == Kind::slap) ? std::pair { 2, 2 }
                                                                                             : std::pair { 1, 3 };
    }
};

namespace detail
{
inline std::uint64_t seedOf (int groupId, int root, int layer, int cycle, int salt = 0)
{
    return (std::uint64_t) groupId * 1000003ull + (std::uint64_t) root * 10007ull + (std::uint64_t) layer * 101ull
         + (std::uint64_t) cycle * 7ull + (std::uint64_t) salt * 7919ull;
}

/** A short sound for a test sample of this group, note, layer and take. */
inline std::vector<float> testSound (const Group& g, int root, int layer, int cycle, double seconds, int salt)
{
    const auto seed = seedOf (g.id, root, layer, cycle, salt);
    const double level = 0.85 * std::pow (0.7, layer);
    std::vector<float> v;
    const double pitch = soundingPitch (g, root);
    if (pitch > 0.0)
        v = zevsynth::pluck (440.0 * std::pow (2.0, (pitch - 69.0) / 12.0), seconds, 0.8 - 0.15 * layer, 1.5, seed);
    else
        switch (g.kind)
        {
            case Kind::scratch:
            case Kind::fxSlide: v = zevsynth::scratch (seconds, 400.0, 2500.0, 3.0, seed); break;
            case Kind::bodyHit:
            case Kind::slap:
            case Kind::palmMute: v = zevsynth::thump (seconds, 160.0, 70.0, 0.08, 0.6, seed); break;
            case Kind::fretNoise:
            case Kind::extra: v = zevsynth::click (seconds, seed); break;
            default: v = zevsynth::noiseHit (seconds, 900.0 + 40.0 * (root % 12), 1.5, 1.0, 0.05, seed); break;
        }
    zevsynth::normalise (v, level);
    return v;
}

inline std::shared_ptr<juce::AudioBuffer<float>> toBuffer (const std::vector<float>& left, const std::vector<float>& right,
                                                           int channels)
{
    auto b = std::make_shared<juce::AudioBuffer<float>> (channels, (int) left.size());
    b->copyFrom (0, 0, left.data(), (int) left.size());
    if (channels == 2)
        for (int i = 0; i < (int) left.size(); ++i)
            b->setSample (1, i, i < (int) right.size() ? 0.5f * (left[(std::size_t) i] + right[(std::size_t) i]) : 0.0f);
    return b;
}

inline void addSample (KQLibraryManifest& m, const Group& g, int root, int layer, int cycle, double seconds, int salt)
{
    const auto [channels, width] = TestLibraryShape::format (g);
    const auto left = testSound (g, root, layer, cycle, seconds, salt);
    const auto right = channels == 2 ? testSound (g, root, layer, cycle, seconds, salt + 1) : std::vector<float>();
    KQLibrarySample s;
    s.audio = toBuffer (left, right, channels);
    s.audioWidth = width;
    s.groupId = g.id;
    s.rootNote = root;
    s.velocityLayer = layer;
    s.cycle = cycle;
    const auto frames = (std::int64_t) left.size();
    if (TestLibraryShape::isRichSustainRoot (g, root) && layer == 0)
    {
        const bool fretZero = root == kOpenStrings[(std::size_t) g.stringIndex];
        s.useLoop = fretZero ? 1 : 2;
        s.loopStart = fretZero ? 2000 : 1500;
        s.loopEnd = frames - 300;
    }
    if (g.kind == Kind::fxSlide)
    {
        s.useLoop = 1;
        s.loopStart = frames / 3;
        s.loopEnd = frames - 1000;
    }
    if ((g.kind == Kind::hammerOn || g.kind == Kind::slideIn) && root != 0)
    {
        s.cueStart = g.kind == Kind::hammerOn ? 1500 : 800;
        s.useCue = 1;
    }
    m.samples.push_back (s);
}
} // namespace detail

/** The manifests of the test library: main, layer and common databases. */
inline std::vector<KQLibraryManifest> testLibraryManifests (const TestLibraryNames& names = {})
{
    const auto groups = instrumentGroups();
    KQLibraryManifest main, layer, common;
    main.dbName = names.main;
    layer.dbName = names.layer();
    common.dbName = names.common;

    for (const auto& g : groups)
    {
        main.groups.push_back ({ g.id, g.name });
        const double seconds = g.kind == Kind::sustain ? 0.1 : g.kind == Kind::fxSlide ? 0.2 : 0.05;
        for (int root : TestLibraryShape::roots (g))
            for (int l = 0; l < TestLibraryShape::layers (g, root); ++l)
                for (int c = 1; c <= TestLibraryShape::cycles (g, root); ++c)
                    detail::addSample (main, g, root, l, c, seconds, 0);

        if (g.kind == Kind::sustain)
        {
            layer.groups.push_back ({ g.id, g.name });
            for (int fret : { 0, 5 })
                for (int l = 0; l < 2; ++l)
                    for (int c = 1; c <= 2; ++c)
                        detail::addSample (layer, g, kOpenStrings[(std::size_t) g.stringIndex] + fret, l, c, 0.1, 5);
        }
        if (g.kind == Kind::bodyHit)
        {
            common.groups.push_back ({ g.id, g.name });
            detail::addSample (common, g, 0, 0, 1, 0.1, 9);
        }
    }
    return { main, layer, common };
}

/** Builds the test library into `folder`; false with the reason in `error`. */
inline bool buildTestLibrary (const juce::File& folder, juce::String& error, const TestLibraryNames& names = {})
{
    for (const auto& m : testLibraryManifests (names))
    {
        const auto r = buildSampleLibrary (m, folder);
        if (! r.ok)
        {
            error = m.dbName + ": " + r.error;
            return false;
        }
    }
    return true;
}
} // namespace zevlib
