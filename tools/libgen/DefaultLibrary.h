#pragma once

// The default library: acoustic-bass tones of the FluidR3 General MIDI SoundFont (Debian's fluid-soundfont-gm,
// MIT licence) rendered note by note with fluidsynth, cut, shaped per articulation and take, plus our own
// synthesised noises and effects. Two steps around the renderer:
//   writeRenderMidi: the MIDI files fluidsynth renders (one per articulation, velocity and take);
//   sliceRenders:    the rendered WAV files become one WAV per sample and the builder's manifest.
// Both derive everything from makeDefaultPlan, so the steps agree without a plan file.

#include "tools/libgen/InstrumentGroups.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace zevlib
{
enum class Bend { none, slideIn, slideOut };

struct RenderNote
{
    int key = 0;            // MIDI key as fluidsynth plays it
    int velocity = 0;
    double start = 0.0;     // seconds
    double hold = 0.0;      // seconds until note-off
    Bend bend = Bend::none;
    int bendSemitones = 0;  // slide in: from this far below; slide out: down to this far below
};

struct RenderPlan
{
    juce::String name;      // file stem of the MIDI and WAV files
    std::vector<RenderNote> notes;
    double seconds = 0.0;   // length of the render
};

struct SamplePlan
{
    Group group;
    int root = 0, layer = 0, cycle = 1;
    int render = -1, note = -1;   // which rendered note; -1 for a synthesised sample
    double pitch = -1.0;          // MIDI pitch it must sound at, or -1
    double seconds = 0.0;         // length kept
    juce::String wavName() const;
};

struct DefaultPlan
{
    juce::String dbName = "ZEVFg";
    std::vector<RenderPlan> renders;
    std::vector<SamplePlan> samples;
};

DefaultPlan makeDefaultPlan();

/** FluidR3's plucks wander up to 20 cents about their pitch for the first quarter second, until the
    SoundFont's loop takes over: an unsteady start to the ear, and out of tune to anything that listens to
    the first 300 ms. Resamples the first 0.45 s of a 44100 Hz note (`hertz` its pitch, within a semitone)
    along its measured period so that it holds the pitch of its steady part (0.3 to 0.7 s); a note that
    holds within 2 cents, or is shorter than 0.8 s or not periodic there, is left as it is. Any thread;
    allocates. */
void steadyAttackPitch (std::vector<float>& samples, double hertz);

/** Writes every render's MIDI file into `folder` as "<name>.mid". */
bool writeRenderMidi (const DefaultPlan& plan, const juce::File& folder, juce::String& error);

/** Reads "<name>.wav" for every render from `renderFolder`, writes one WAV per sample into
    `workFolder`/samples and the manifest `workFolder`/manifest.json. */
bool sliceRenders (const DefaultPlan& plan, const juce::File& renderFolder, const juce::File& workFolder,
                   const std::function<void (const juce::String&)>& progress, juce::String& error);
} // namespace zevlib
