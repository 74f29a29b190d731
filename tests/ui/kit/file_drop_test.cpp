// Files dropped from a file manager into a real window: a second X client drags them by the XDND protocol
// into a JUCE window under the tests' own X server, and the drop must reach the component under the cursor
// that wants it, with every path exact.
#include "tests/ui/kit/KitFixtures.h"
#include "tests/ui/kit/XvfbSession.h"
#include "ui/kit/KQLookAndFeels.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/ui/kit/XdndSource.h"

namespace
{
const auto* const environment = ::testing::AddGlobalTestEnvironment (new zev::test::XvfbEnvironment);

// A drop target as the kit's panels make them: it takes only the file kinds it reads.
struct DropTarget : juce::Component, juce::FileDragAndDropTarget
{
    explicit DropTarget (juce::String kind) : extension (std::move (kind)) {}
    bool isInterestedInFileDrag (const juce::StringArray& files) override
    {
        return files.size() > 0 && files[0].endsWithIgnoreCase (extension);
    }
    void fileDragEnter (const juce::StringArray&, int, int) override { ++enters; }
    void filesDropped (const juce::StringArray& files, int x, int y) override
    {
        dropped = files;
        where = { x, y };
        ++drops;
    }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff3a3d42)); }

    juce::String extension;
    juce::StringArray dropped;
    juce::Point<int> where;
    int drops = 0, enters = 0;
};

// A window with two targets side by side: tab files on the left, presets on the right.
struct DropWindow : juce::Component
{
    DropWindow()
    {
        setLookAndFeel (getLookAndFeelV1());
        addAndMakeVisible (tabs);
        addAndMakeVisible (presets);
        tabs.setBounds (0, 0, 200, 200);
        presets.setBounds (200, 0, 200, 200);
        setOpaque (true);
        setBounds (100, 100, 400, 200);
        addToDesktop (0);
        setVisible (true);
        toFront (true);
    }
    ~DropWindow() override { setLookAndFeel (nullptr); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    DropTarget tabs { ".gp" }, presets { ".zevpreset" };
};

void pump (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }
} // namespace

TEST (FileDrops, AFileManagersDropReachesTheTargetUnderTheCursorWithExactPaths)
{
    ZEV_REQUIRE_XVFB();
    auto folder = juce::File::createTempFile ("zev-drops");
    ASSERT_TRUE (folder.createDirectory());
    const auto make = [&] (const char* utf8Name)
    {
        auto f = folder.getChildFile (juce::String::fromUTF8 (utf8Name));
        f.replaceWithText ("x");
        return f.getFullPathName();
    };
    const auto song = make ("Blue Bossa.gp");
    const auto odd = make ("b\xc3\xa4ss 50%+riff #2.gp");   // spaces, a non-ASCII letter, escapes
    const auto preset = make ("Warm.zevpreset");

    struct Case
    {
        const char* what;
        juce::StringArray files;
        juce::Point<int> at;   // in the window
        int tabDrops, presetDrops;
    };
    const Case cases[] = {
        { "one tab file on the tab target", { song }, { 50, 60 }, 1, 0 },
        { "two files with awkward names", { odd, song }, { 150, 20 }, 1, 0 },
        { "a preset on the preset target", { preset }, { 300, 100 }, 0, 1 },
        { "a preset on the tab target, which does not take it", { preset }, { 100, 100 }, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        DropWindow window;
        for (int i = 0; i < 100 && ! window.isShowing(); ++i)
            pump (20);
        pump (200);   // mapped by the window manager
        auto* peer = window.getPeer();
        ASSERT_NE (peer, nullptr);
        const auto target = (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle();
        const auto screen = window.localPointToGlobal (c.at);

        std::atomic<bool> done { false };
        zev::test::XdndSource::Outcome outcome;
        std::thread source ([&] {
            zev::test::XdndSource drag (zev::test::sharedXvfb()->getDisplay());
            outcome = drag.dropFiles (target, screen.x, screen.y, c.files);
            done = true;
        });
        while (! done)
            pump (10);
        source.join();
        pump (50);

        ASSERT_TRUE (outcome.targetAware) << outcome.problem;
        EXPECT_TRUE (outcome.accepted);
        EXPECT_TRUE (outcome.dataRequested) << "the window fetched the file list";
        EXPECT_TRUE (outcome.finished) << outcome.problem;

        EXPECT_EQ (window.tabs.drops, c.tabDrops);
        EXPECT_EQ (window.presets.drops, c.presetDrops);
        auto& hit = c.tabDrops > 0 ? window.tabs : window.presets;
        if (c.tabDrops + c.presetDrops > 0)
        {
            EXPECT_EQ (hit.dropped, c.files);
            EXPECT_EQ (hit.getLocalArea (&window, juce::Rectangle<int> (c.at, c.at)).getPosition(), hit.where);
            EXPECT_EQ (hit.enters, 1);
        }
    }
    folder.deleteRecursively();
}
