#pragma once

// The library builder: packs WAV files (or audio made in memory) into compact sample files and writes the
// database description, from a manifest. Pitched samples are measured and re-pitched so that every one
// lands within a few cents of its note. Tool thread only; everything allocates and does file I/O.

#include "engine/SampleLibraryWriter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <memory>
#include <vector>

/** One sample of a manifest. Loop and cue positions are frames of the source; `loopStart` is where the loop
    resumes (the builder writes what a load turns back into it). */
struct KQLibrarySample
{
    juce::File wav;                                          // the source, unless `audio` is given
    std::shared_ptr<const juce::AudioBuffer<float>> audio;   // audio made in memory, at 44100 Hz
    int audioWidth = 2;                                      // bytes per sample to store `audio` with

    int groupId = 0;
    int rootNote = 0;
    int velocityLayer = 0;
    int cycle = 1;                                           // 1-based, as in the description
    int useLoop = 0;
    std::int64_t loopStart = 0, loopEnd = 0;
    std::int64_t cueStart = 0;
    int useCue = 0;
    juce::String compactFile;                                // empty: the builder chooses
    double pitch = -1.0;                                     // expected MIDI pitch (69 = 440 Hz); < 0: unpitched
    double pitchFrom = 0.15, pitchLength = 0.4;              // seconds of the measuring window
    bool pitchRequired = true;                               // false: a pitch that cannot be measured is left
    int sampleId = 0;                                        // 0: its position in the manifest, from 1
};

struct KQLibraryManifest
{
    juce::String dbName;
    std::vector<KQDescription::Group> groups;
    std::vector<KQLibrarySample> samples;
    double toleranceCents = 3.0;                             // largest pitch error left after correction
    double correctAboveCents = 0.5;                          // smaller errors are left alone
    double largestCorrectionCents = 100.0;                   // a larger error means the wrong note
    std::int64_t compactFileBytes = 64ll * 1024 * 1024;      // size at which the builder starts a new file
};

struct KQLibraryBuildResult
{
    bool ok = false;
    juce::String error;                                      // the first problem, in words
    int samples = 0;
    int corrected = 0;                                       // samples re-pitched
    int unmeasured = 0;                                      // pitched samples left alone, not measurable
    std::int64_t bytes = 0;                                  // of the compact files
    double worstCentsBefore = 0.0, worstCentsAfter = 0.0;
    std::vector<double> centsBefore, centsAfter;             // of every measured sample, in manifest order
    juce::StringArray compactFiles;
    juce::File description;
};

/** Reads a JSON manifest: {"database", "tolerance"?, "groups": [{"id", "name"}], "samples": [{"wav", "group",
    "root", "layer"?, "cycle"?, "loop"?, "loopStart"?, "loopEnd"?, "cue"?, "useCue"?, "file"?, "pitch"?,
    "pitchFrom"?, "pitchLength"?, "pitchRequired"?, "id"?}]}; "wav" paths are relative to the manifest's folder. */
bool readLibraryManifest (const juce::File& json, KQLibraryManifest& manifest, juce::String& error);

/** Builds the library into `outFolder` (created when missing). Checks everything before anything is
    replaced: a missing WAV, a rate other than 44100 Hz, a format other than 16- or 24-bit PCM, one or two
    channels, a duplicate sample (group, root, layer, cycle), an unknown group, bad loop points or a pitch
    that cannot be corrected refuse the build and leave the folder as it was. */
KQLibraryBuildResult buildSampleLibrary (const KQLibraryManifest& manifest, const juce::File& outFolder,
                                         const std::function<void (const juce::String&)>& progress = {});
