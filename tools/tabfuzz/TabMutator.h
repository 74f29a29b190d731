#pragma once

// Seeded mutations of tab files for fuzzing the readers: bit flips, boundary bytes and numbers, cut, copied
// and removed runs of bytes. The same seed gives the same mutants.

#include "tab/readers/KQGPContainer.h"
#include "tab/readers/KQGPXReader.h"
#include "tab/readers/KQScoreXmlReader.h"
#include "tab/readers/KQTabFileReading.h"

#include <cstdint>
#include <random>
#include <vector>

namespace zev::tabfuzz
{
inline void mutate (std::vector<juce::uint8>& bytes, std::mt19937& random)
{
    const auto pick = [&] (size_t n) { return n == 0 ? (size_t) 0 : (size_t) (random() % n); };
    const int steps = 1 + (int) (random() % 4);
    for (int s = 0; s < steps && ! bytes.empty(); ++s)
    {
        const size_t at = pick (bytes.size());
        switch (random() % 7)
        {
            case 0: bytes[at] ^= (juce::uint8) (1u << (random() % 8)); break;
            case 1:
            {
                static constexpr juce::uint8 edges[] = { 0x00, 0x01, 0x7F, 0x80, 0xFE, 0xFF };
                bytes[at] = edges[random() % std::size (edges)];
                break;
            }
            case 2:
            {
                static constexpr std::uint32_t numbers[] = { 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0u, 10001u, 501u, 65536u, 8u };
                const auto v = numbers[random() % std::size (numbers)];
                for (size_t i = 0; i < 4 && at + i < bytes.size(); ++i)
                    bytes[at + i] = (juce::uint8) ((v >> (8 * i)) & 0xFF);
                break;
            }
            case 3: bytes.resize (at); break;
            case 4:
            {
                const size_t length = juce::jmin (pick (64) + 1, bytes.size() - at);
                bytes.erase (bytes.begin() + (long) at, bytes.begin() + (long) (at + length));
                break;
            }
            case 5:
            {
                const size_t from = pick (bytes.size());
                const size_t length = juce::jmin (pick (64) + 1, bytes.size() - from);
                std::vector<juce::uint8> run (bytes.begin() + (long) from, bytes.begin() + (long) (from + length));
                bytes.insert (bytes.begin() + (long) at, run.begin(), run.end());
                break;
            }
            default: bytes[at] = (juce::uint8) random(); break;
        }
    }
}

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
