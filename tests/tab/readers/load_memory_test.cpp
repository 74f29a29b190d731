// A tab load stays within 256 MB of resident memory above where it started, whatever the file claims: the
// largest documents and containers the readers accept and the crafted ones that once built gigabytes of song.
#include "tab/model/TabSong.h"
#include "tab/readers/KQGPXReader.h"
#include "tab/readers/KQScoreXmlReader.h"
#include "tab/readers/KQTabFileReading.h"
#include "tests/support/GuitarProWriter.h"
#include "tests/support/ResidentMemory.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace
{
constexpr double kLimitMB = 256.0;

/** A Guitar Pro 3 file of measures x tracks empty measures: four bytes of file each. */
std::vector<juce::uint8> emptyMeasures (int measures, int tracks)
{
    zev::test::GpSong song;
    song.version = 3;
    song.measures = measures;
    song.tracks.assign ((size_t) tracks, zev::test::GpTrack());
    song.beats = [] (int, int) { return std::vector<zev::test::GpBeat>(); };
    return zev::test::writeGuitarPro (song);
}

/** A Guitar Pro 3 file of one track whose measures hold `beats` rests each: three bytes of file a beat. */
std::vector<juce::uint8> restBeats (int measures, int beats)
{
    zev::test::GpSong song;
    song.version = 3;
    song.measures = measures;
    song.beats = [beats] (int, int) { return std::vector<zev::test::GpBeat> ((size_t) beats, zev::test::GpBeat { .duration = 4 }); };
    return zev::test::writeGuitarPro (song);
}

/** A score document of `elements` empty elements under its root: as many nodes as the XML reader takes. */
std::string flatScore (int elements)
{
    std::string text = "<GPIF>";
    text.reserve ((size_t) elements * 4 + 16);
    for (int i = 0; i < elements; ++i)
        text += "<a/>";
    return text + "</GPIF>";
}

/** 120 tracks of `measures` measures, none with a beat: each costs room in the song though the file names it
    once per bar list. */
std::string emptyMeasureScore (int measures)
{
    std::string tracks, barList, masterBars;
    for (int t = 0; t < 120; ++t)
    {
        tracks += "<Track id=\"" + std::to_string (t) + "\"/>";
        barList += "0 ";
    }
    for (int m = 0; m < measures; ++m)
        masterBars += "<MasterBar><Bars>" + barList + "</Bars></MasterBar>";
    return "<GPIF><Tracks>" + tracks + "</Tracks><MasterBars>" + masterBars + "</MasterBars>"
           "<Bars><Bar id=\"0\"><Voices>-1</Voices></Bar></Bars><Voices/><Beats/><Notes/><Rhythms/></GPIF>";
}
} // namespace

TEST (TabLoadMemory, HostileFilesStayWithin256MBOfResidentMemory)
{
    const auto gp3 = emptyMeasures (8000, 128);
    ASSERT_LE (gp3.size(), KQTabFileReading::maxBinarySize) << "the file the readers still take";
    const auto rests = restBeats (5000, 250);
    ASSERT_LE (rests.size(), KQTabFileReading::maxBinarySize);
    const auto flat = flatScore (990000);
    const auto empty = emptyMeasureScore (4000);

    struct Case
    {
        const char* what;
        std::function<bool (TabSong&, juce::String&)> load;
    };
    const Case cases[] = {
        { "a Guitar Pro 3 file of 8,000 empty measures on each of 128 tracks",
          [&] (TabSong& song, juce::String& error) { return KQTabFileReading::readGuitarPro (gp3.data(), gp3.size(), song, error); } },
        { "a Guitar Pro 3 file of 5,000 measures of 250 rests",
          [&] (TabSong& song, juce::String& error) { return KQTabFileReading::readGuitarPro (rests.data(), rests.size(), song, error); } },
        { "a score document of 990,000 empty elements",
          [&] (TabSong& song, juce::String& error) {
              return KQScoreXml::readScore (flat.data(), flat.size(), KQScoreXml::Flavour::gpx, true, song, error); } },
        { "a score of 120 tracks of 4,000 empty measures",
          [&] (TabSong& song, juce::String& error) {
              return KQScoreXml::readScore (empty.data(), empty.size(), KQScoreXml::Flavour::gpx, true, song, error); } },
    };
    for (const auto& c : cases)
    {
        juce::String error;
        bool read = false;
        const double growth = zev::test::peakResidentGrowthMB ([&] {
            TabSong song;
            read = c.load (song, error);
        });
        if (growth < 0.0)
            GTEST_SKIP() << "the peak resident size cannot be measured here (no reset of it, or a sanitizer's own memory)";
        std::cout << "  " << c.what << ": " << (read ? "read" : "refused (" + error + ")") << ", peak "
                  << juce::String (growth, 1) << " MB above the start\n";
        EXPECT_LT (growth, kLimitMB) << c.what;
    }
}
