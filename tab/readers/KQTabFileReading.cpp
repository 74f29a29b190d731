/*
 * Turns a tab file on disk into a TabSong. The file is first checked and loaded whole into memory,
 * then its extension picks the route: "gpx" goes to the container reader, "gp" has its score
 * document unpacked from the zip and parsed as XML, and everything else is treated as a binary
 * file. For binary files the version text in the header, not the extension, selects the reader.
 * Failures come back as false with a reason, which the file-level entry point wraps into one
 * sentence naming the file.
 */
#include "tab/readers/KQTabFileReading.h"

#include "tab/readers/KQGP5Reader.h"
#include "tab/readers/KQGPContainer.h"
#include "tab/readers/KQGPXReader.h"
#include "tab/readers/KQScoreXmlReader.h"

namespace KQTabFileReading
{
namespace
{
// The cut keeps the character itself, and text without it comes back whole, so such a candidate
// can still match in full.
juce::String upToLast (const juce::String& text, juce::juce_wchar c)
{
    const int at = text.lastIndexOfChar (c);
    return at < 0 ? text : text.substring (0, at + 1);
}

juce::String upToFirst (const juce::String& text, juce::juce_wchar c)
{
    const int at = text.indexOfChar (c);
    return at < 0 ? text : text.substring (0, at + 1);
}
} // namespace

std::unique_ptr<KQGP3Reader> chooseReader (const juce::uint8* header, size_t size, bool bassMode)
{
    // The header is one length byte plus 30 text bytes. Callers rely on a non-null result to mean
    // that at least 31 bytes exist.
    if (header == nullptr || size < 31)
        return nullptr;

    // The text ends at its length byte: the padding after it never decides the layout.
    const int length = juce::jmin ((int) header[0], 30);
    auto text = KQGPStream::textOf (header + 1, length);
    // Anything before the first 'F' is dropped; without an 'F' the text becomes empty and matches
    // no version below.
    const int f = text.indexOfChar ('F');
    text = f < 0 ? juce::String() : text.substring (f);

    const auto last0 = upToLast (text, '0');
    const auto last6 = upToLast (text, '6');
    const auto first4 = upToFirst (text, '4');
    const auto first3 = upToFirst (text, '3');
    const auto first5 = upToFirst (text, '5');
    const auto is = [] (const juce::String& candidate, std::initializer_list<const char*> texts)
    {
        for (const auto* t : texts)
            if (candidate == t)
                return true;
        return false;
    };

    // The order of these tests matters, and the reader receives the shortened text, not the full
    // one. "v4.06" cut at its last '0' is "v4.0" and matches the first version 4 test, while
    // "L4.06" needs the cut at '6'. Exact versions come before the looser cuts: "v5.02" fails as
    // "v5.0", then matches as "v5".
    if (is (last0, { "FICHIER GUITAR PRO v3.00" }))
        return std::make_unique<KQGP3Reader> (last0, bassMode);
    if (is (first3, { "FICHIER GUITAR PRO v3" }))
        return std::make_unique<KQGP3Reader> (first3, bassMode);
    if (is (last0, { "FICHIER GUITAR PRO v4.00", "FICHIER GUITAR PRO v4.0", "FICHIER GUITAR PRO v4.00A" }))
        return std::make_unique<KQGP4Reader> (last0, bassMode);
    if (is (last6, { "FICHIER GUITAR PRO v4.06", "FICHIER GUITAR PRO L4.06", "FICHIER GUITAR PRO v4.0" }))
        return std::make_unique<KQGP4Reader> (last6, bassMode);
    if (is (first4, { "FICHIER GUITAR PRO v4" }))
        return std::make_unique<KQGP4Reader> (first4, bassMode);
    if (is (last0, { "FICHIER GUITAR PRO v5.00", "FICHIER GUITAR PRO v5.10" }))
        return std::make_unique<KQGP5Reader> (last0, bassMode);
    if (is (first5, { "FICHIER GUITAR PRO v5" }))
        return std::make_unique<KQGP5Reader> (first5, bassMode);
    return nullptr;
}

bool readGuitarPro (const void* data, size_t size, TabSong& song, juce::String& error, bool bassMode)
{
    if (size > maxBinarySize)
    {
        error = "the file is too large for a tab";
        return false;
    }
    auto reader = chooseReader (static_cast<const juce::uint8*> (data), size, bassMode);
    if (reader == nullptr)
    {
        error = "it is not a Guitar Pro 3, 4 or 5 file";
        return false;
    }

    // The subtraction cannot wrap, because chooseReader rejects sizes below 31. Reading starts
    // right after the header.
    KQGPStream in (static_cast<const juce::uint8*> (data) + 31, size - 31);
    try
    {
        reader->readSong (in, song);
    }
    catch (const KQGPReadFailure& failure)
    {
        error = failure.reason;
        return false;
    }
    catch (const std::exception& e)
    {
        // Running out of memory while building the song is a failed load too.
        error = e.what();
        return false;
    }
    return true;
}

bool readTabFile (const juce::File& file, TabSong& song, juce::String& error, bool bassMode)
{
    const auto name = file.getFileName();
    // Returns false so that callers can return it directly. Reasons are passed without a final
    // full stop, which is added here.
    const auto failWith = [&] (const juce::String& why)
    {
        error = "Cannot load \"" + name + "\": " + why + ".";
        return false;
    };

    const auto path = file.getFullPathName();
    const int dot = path.lastIndexOfChar ('.');
    const auto extension = dot < 0 ? path : path.substring (dot + 1);
    if (! file.existsAsFile())
        return failWith ("the file does not exist");
    // Checked before loading, so an oversized file never reaches memory.
    if (file.getSize() > maxFileSize)
        return failWith ("the file is too large for a tab");

    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return failWith ("the file cannot be read");

    juce::String why;
    if (extension == "gpx")
    {
        // The stream reads from `bytes` without copying, so the block must outlive it.
        juce::MemoryInputStream in (bytes, false);
        if (! KQGPXReader (bassMode).readContainer (in, song, why))
            return failWith (why);
        return true;
    }
    if (extension == "gp")
    {
        juce::MemoryBlock score;
        // The score is parsed only once the entry has been unpacked; `why` comes from whichever
        // step failed.
        if (! zev::tab::readZipEntry (bytes.getData(), bytes.getSize(), zev::tab::kGpScoreEntry, score, why)
            || ! KQScoreXml::readScore (score.getData(), score.getSize(), KQScoreXml::Flavour::gp, bassMode, song, why))
            return failWith (why);
        return true;
    }
    if (! readGuitarPro (bytes.getData(), bytes.getSize(), song, why, bassMode))
        return failWith (why);
    return true;
}
} // namespace KQTabFileReading
