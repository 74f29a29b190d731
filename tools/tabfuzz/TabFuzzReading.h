#pragma once

// How the tab fuzz campaigns read their mutants (tools/fuzz/Mutator.h makes them): the reader an input goes
// to, and the model's invariants a successful read must keep.

#include "tab/readers/KQGPContainer.h"
#include "tab/readers/KQGPXReader.h"
#include "tab/readers/KQScoreXmlReader.h"
#include "tab/readers/KQTabFileReading.h"

#include <vector>

namespace zev::tabfuzz
{
/** What the campaign feeds its inputs to: the Guitar Pro 3 to 5 readers, a GPX container, a GP zip, or a
    bare score document (read as both flavours). */
enum class InputKind
{
    binary,
    gpx,
    gp,
    score
};

/** Reads an input of the given kind into `song`; false, with a reason, when it is refused. */
inline bool readInput (const std::vector<juce::uint8>& bytes, InputKind kind, TabSong& song, juce::String& error, int run)
{
    switch (kind)
    {
        case InputKind::gpx:
        {
            juce::MemoryInputStream in (bytes.data(), bytes.size(), false);
            return KQGPXReader (true).readContainer (in, song, error);
        }
        case InputKind::gp:
        {
            juce::MemoryBlock score;
            return zev::tab::readZipEntry (bytes.data(), bytes.size(), zev::tab::kGpScoreEntry, score, error)
                   && KQScoreXml::readScore (score.getData(), score.getSize(), KQScoreXml::Flavour::gp, true, song, error);
        }
        case InputKind::score:
            return KQScoreXml::readScore (bytes.data(), bytes.size(),
                                          run % 2 == 0 ? KQScoreXml::Flavour::gpx : KQScoreXml::Flavour::gp, true, song, error);
        case InputKind::binary:
        default:
            return KQTabFileReading::readGuitarPro (bytes.data(), bytes.size(), song, error);
    }
}

/** Reads one input as the loader would; what a successful read leaves must hold the model's invariants.
    Returns false when an invariant is broken (a crash or hang is the other failure). */
inline bool readAndCheck (const std::vector<juce::uint8>& bytes, InputKind kind = InputKind::binary, int run = 0)
{
    TabSong song;
    juce::String error;
    if (! readInput (bytes, kind, song, error, run))
        return error.isNotEmpty();

    for (const auto& track : song.tracks)
    {
        if (track.measures.size() != song.measureHeaders.size() || track.strings.size() > (kind == InputKind::binary ? 7u : 10u))
            return false;
        const bool reduced = track.strings.size() <= 4;
        for (const auto& measure : track.measures)
            for (const auto& beat : measure.beats)
            {
                if (beat.voices.size() != 2)
                    return false;
                for (const auto& voice : beat.voices)
                    for (const auto& note : voice.notes)
                        if (note.string < 1 || (reduced && note.string > (int) juce::jmax ((size_t) 4, track.strings.size()))
                            || note.fret < -1 || note.fret > 99)
                            return false;
            }
    }
    return true;
}
} // namespace zev::tabfuzz
