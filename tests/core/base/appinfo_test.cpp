/*
 * Checks the product's fixed names and the folder paths built from a documents folder. The first
 * three tests construct their own LocalAppInfo from a folder they pass in, so their results do not
 * depend on the user's real home. The last one goes through getAppInfo(), whose single object is
 * shared by the whole process.
 */
#include "core/base/LocalAppInfo.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <thread>
#include <vector>

TEST (AppInfo, ProductIdentity)
{
    const LocalAppInfo info (juce::File ("/tmp"));
    EXPECT_EQ (info.getProductCode(), "ZEV");
    EXPECT_EQ (info.getSampleChannelCount(), 2);
    EXPECT_EQ (info.getDatabaseCount(), 1);
    EXPECT_EQ (info.getDatabaseName (0), "ZEVFg");
    EXPECT_EQ (info.getDefaultDatabaseName(), "ZEVFg");
    // Index 0 is the one valid index here; one past it and a negative one both give the text
    // "Error".
    EXPECT_EQ (info.getDatabaseName (1), "Error");
    EXPECT_EQ (info.getDatabaseName (-1), "Error");
    EXPECT_EQ (info.getCommonDatabaseName(), info.getProductCode() + "Cm");
    EXPECT_EQ (info.getInstrumentFolderKey(), "InstDir");
}

TEST (AppInfo, FolderTreeUnderTheDocumentsFolder)
{
    zev::test::TempHome home;
    const auto docs = home.documents();
    const LocalAppInfo info (docs);
    const auto maker = docs.getChildFile ("Quorl Dariv");
    const auto product = maker.getChildFile ("ZEV");

    const struct
    {
        const char* what;
        juce::String folder;
        juce::File expected;
    } cases[] = {
        { "maker", info.getMakerFolder(), maker },
        { "product", info.getProductFolder(), product },
        { "presets", info.getPresetFolder(), product.getChildFile ("Presets4") },
        { "tune", info.getTuneFolder(), product.getChildFile ("Tune") },
        { "localisation", info.getLocalisationFolder(), product.getChildFile ("Localisation") },
        { "riff", info.getRiffFolder(), maker.getChildFile ("Riff4").getChildFile ("Bass4") },
        { "tab", info.getTabFolder(), maker.getChildFile ("Tabs").getChildFile ("Bass") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (c.folder, c.expected.getFullPathName());
        EXPECT_FALSE (c.folder.endsWith ("/") || c.folder.endsWith ("\\"));
        // The expected paths use forward slashes throughout.
        EXPECT_FALSE (c.folder.contains ("\\"));
    }
    EXPECT_TRUE (info.getPatternFolder().isEmpty());
    EXPECT_TRUE (info.getChordFolder().isEmpty());

    // Checked last, after the getters have run, so a folder created by one of them would show up.
    EXPECT_FALSE (docs.exists()) << "naming the folders must not create them";
}

TEST (AppInfo, UnknownDocumentsFolderLeavesEveryFolderEmpty)
{
    // Joining to an empty path would name folders at the root of the file system.
    const LocalAppInfo info { juce::File() };
    const std::vector<std::function<juce::String()>> folders {
        [&] { return info.getMakerFolder(); },        [&] { return info.getProductFolder(); },
        [&] { return info.getPresetFolder(); },       [&] { return info.getTuneFolder(); },
        [&] { return info.getLocalisationFolder(); }, [&] { return info.getRiffFolder(); },
        [&] { return info.getTabFolder(); },
    };
    for (const auto& f : folders)
        EXPECT_TRUE (f().isEmpty()) << f();
}

TEST (AppInfo, OneIdentityPerProcessEvenWhenFirstAskedFromManyThreads)
{
    std::vector<const KQAppInfo*> seen (8, nullptr);
    std::vector<std::thread> threads;
    // Each thread writes only its own slot and the vector is never resized, so no lock is needed.
    // The index is captured by value because the loop goes on changing it.
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back ([&seen, i] { seen[i] = &getAppInfo(); });
    for (auto& t : threads)
        t.join();

    // A set of one means that all eight threads saw the same address; the comparison with
    // &getAppInfo() below also rules out eight nulls.
    const std::set<const KQAppInfo*> distinct (seen.begin(), seen.end());
    EXPECT_EQ (distinct.size(), 1u);
    EXPECT_EQ (*distinct.begin(), &getAppInfo());
    EXPECT_EQ (getAppInfo().getProductCode(), "ZEV");
}
