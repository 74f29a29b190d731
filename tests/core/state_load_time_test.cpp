// The heaviest host states keep the host's thread for a moment only: the call copies them and a worker reads
// them. Once the worker is done the state is in effect exactly as a direct read would leave it; a save meanwhile
// gives the new state, and of two states in a row the last one wins. No sample library: only the state is read.
#include "core/base/EditorUpdateCodes.h"
#include "core/Zev2AudioProcessor.h"
#include "tests/support/HeavyStates.h"
#include "tests/support/Sanitizers.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <ctime>

namespace
{
// Counts only the processor time of the calling thread. Work on the worker and time spent waiting
// are left out, so a busy machine does not make the budget tests fail.
double threadCpuMs()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    // Seconds and nanoseconds both become milliseconds: 2 s and 500,000,000 ns give 2500.
    return (double) t.tv_sec * 1000.0 + (double) t.tv_nsec * 1.0e-6;
}

// Half a second of processor time, stretched by the slowdown factor when the tests are built with
// sanitizers.
constexpr double kHostThreadBudgetMs = 500.0 * zev::test::kSanitizerSlowdown;

juce::MemoryBlock chunkOf (const juce::XmlElement& state)
{
    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (state, chunk);
    return chunk;
}

// Goes through the host's own save call, so comparing two results compares what a host would
// store, byte for byte.
juce::MemoryBlock saved (Zev2AudioProcessor& p)
{
    juce::MemoryBlock chunk;
    p.getStateInformation (chunk);
    return chunk;
}

// Two processors run side by side: `p` takes states through the host's call, `reference` has the
// same tree applied directly. A test passes when both save the same bytes.
class HostStateLoad : public ::testing::Test
{
protected:
    zev::test::TempHome home;
    std::unique_ptr<Zev2AudioProcessor> p = std::make_unique<Zev2AudioProcessor>();
    // What a direct read of each state leaves: the worker's read must leave the same.
    std::unique_ptr<Zev2AudioProcessor> reference = std::make_unique<Zev2AudioProcessor>();
    std::unique_ptr<juce::XmlElement> base;

    void SetUp() override
    {
        p->waitForLoadingThread();
        reference->waitForLoadingThread();
        // The base state comes from a real save, so each variant has all the elements the plug-in
        // writes and differs only where a test changes it.
        const auto plain = saved (*p);
        base = juce::AudioProcessor::getXmlFromBinary (plain.getData(), (int) plain.getSize());
        ASSERT_NE (base, nullptr);
    }

    juce::MemoryBlock directly (const juce::MemoryBlock& chunk)
    {
        auto tree = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
        // An ASSERT cannot be used in a function that returns a value, so a failed parse is
        // reported here and the null tree is then stepped over.
        EXPECT_NE (tree, nullptr);
        if (tree != nullptr)
        {
            EXPECT_TRUE (reference->applyStateTree (*tree));
        }
        // Applying a tree may leave loading work behind; the save comes after that has ended.
        reference->waitForLoadingThread();
        return saved (*reference);
    }

    /** The base state with the master volume at `volume`, and the riff `riff` when given. */
    juce::MemoryBlock variant (float volume, std::unique_ptr<juce::XmlElement> riff = {})
    {
        // Works on a copy, as the base is used again for later variants. The volume is the mark by
        // which the tests tell one state from another.
        auto state = std::make_unique<juce::XmlElement> (*base);
        for (auto* e : state->getChildWithTagNameIterator ("Parameter"))
            if (e->getStringAttribute ("Name") == "M-Master Vol")
                e->setAttribute ("Value", (double) volume);
        // Without a riff argument the base's own riff stays, which also keeps the state small.
        if (riff != nullptr)
            zev::test::replaceRiff (*state, std::move (riff));
        return chunkOf (*state);
    }

    // Times the host's call alone; building the chunk and any later waiting are outside the
    // measurement.
    double setStateTimed (const juce::MemoryBlock& chunk)
    {
        const double started = threadCpuMs();
        p->setStateInformation (chunk.getData(), (int) chunk.getSize());
        return threadCpuMs() - started;
    }
};

// Puts a riff given as text in the place of the base's riff. The base riff has to be a single
// self-closing element, because the cut ends at the first "/>" after its start.
std::string riffStateText (const juce::XmlElement& base, const std::string& riff)
{
    auto text = base.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()).toStdString();
    // The space after the name keeps the search from stopping at Riff-Path. When no riff is found
    // the text is returned unchanged.
    const auto at = text.find ("<Riff ");
    const auto end = at == std::string::npos ? at : text.find ("/>", at);
    // The cut runs from `at` to `end` plus 2, so the two characters of "/>" go as well.
    if (end != std::string::npos)
        text.replace (at, end + 2 - at, riff);
    return text;
}
} // namespace

TEST_F (HostStateLoad, TheHeaviestStatesLeaveTheHostsThreadAtOnceAndAreInEffectOnceRead)
{
    auto parameters = std::make_unique<juce::XmlElement> (*base);
    zev::test::repeatParameters (*parameters, 990000);
    const struct
    {
        const char* what;
        juce::MemoryBlock chunk;
    } cases[] = {
        { "256 measures of sixteenths on every string, a bend curve and four busy lanes",
          variant (0.7f, zev::test::largestEditorRiff()) },
        { "a riff of 200,000 bend points and 50,000 notes",
          zev::test::binaryStateText (riffStateText (*base, zev::test::riffTextAtTheLimits (200000, 50000))) },
        { "every parameter written over and over, to about a million nodes", chunkOf (*parameters) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // States above this size go to the worker. Without this check a smaller test state could
        // be read inline and the timing would prove nothing about the hand-over.
        ASSERT_GT (c.chunk.getSize(), Zev2AudioProcessor::kInlineStateBytes) << "a state the worker reads";
        EXPECT_LT (setStateTimed (c.chunk), kHostThreadBudgetMs);
        // This wait also covers the worker's reading of the state, so the flag, the error and the
        // save below show the finished result.
        p->waitForLoadingThread();
        EXPECT_FALSE (p->isReadingHostState());
        EXPECT_TRUE (p->getLastStateError().isEmpty()) << p->getLastStateError();
        // The blocks are compared inside EXPECT_TRUE, so a failure does not print megabytes of
        // state.
        EXPECT_TRUE (saved (*p) == directly (c.chunk)) << "the worker's read leaves what a direct read leaves";
    }
}

TEST_F (HostStateLoad, AHostileStateAtTheLimitsIsRefusedOnTheWorkerAndChangesNothing)
{
    const auto before = saved (*p);
    // Well-formed up to its last bytes, where it breaks off.
    auto text = riffStateText (*base, zev::test::riffTextAtTheLimits (200000, 50000));
    // Cutting the last 40 characters leaves the closing tags incomplete. The parser meets the
    // error only after it has gone through nearly the whole text, the costliest way to be refused.
    text.resize (text.size() - 40);
    const auto chunk = zev::test::binaryStateText (text);
    EXPECT_LT (setStateTimed (chunk), kHostThreadBudgetMs);
    EXPECT_TRUE (p->getLastStateError().contains ("host's state was not loaded")) << p->getLastStateError();
    // The refused state must not have been applied in part: the save is still the one from before
    // the call.
    EXPECT_TRUE (saved (*p) == before);
}

TEST_F (HostStateLoad, ASaveDuringAPendingLoadGivesTheNewState)
{
    const auto chunk = variant (1.6f, zev::test::largestEditorRiff());
    // The expected bytes are worked out first. Doing it after the call would give the worker time
    // to finish, and the pending read checked below would be over.
    const auto expected = directly (chunk);
    p->setStateInformation (chunk.getData(), (int) chunk.getSize());
    EXPECT_TRUE (p->isReadingHostState()) << "the worker still reads it";
    // The save has to wait for the worker by itself; nothing in the test waits for it.
    EXPECT_TRUE (saved (*p) == expected);
    EXPECT_FALSE (p->isReadingHostState());
}

TEST_F (HostStateLoad, OfTwoLoadsInARowTheLastOneWins)
{
    // The first state has volume 1.6, the second 0.3 or 1.1, so a first state that came through
    // late would show in the saved bytes.
    const auto large = variant (1.6f, zev::test::largestEditorRiff());
    const struct
    {
        const char* what;
        juce::MemoryBlock second;
    } cases[] = {
        { "a small state after a large one", variant (0.3f) },
        { "a large state after a large one", variant (1.1f, zev::test::largestEditorRiff()) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto expected = directly (c.second);
        p->setStateInformation (large.getData(), (int) large.getSize());
        // The second call comes while the first state may still be being read, and has to stay
        // within the same budget.
        EXPECT_LT (setStateTimed (c.second), kHostThreadBudgetMs);
        p->waitForLoadingThread();
        EXPECT_TRUE (saved (*p) == expected);
    }
}

TEST_F (HostStateLoad, BlocksDuringTheReadAreSilentOnlineAndWaitForItOffline)
{
    p->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    const auto chunk = variant (1.6f, zev::test::largestEditorRiff());

    p->setStateInformation (chunk.getData(), (int) chunk.getSize());
    // In real time the block returns with the read still going on, and processing stays suspended
    // until the state is in.
    p->processBlock (buffer, midi);
    EXPECT_TRUE (p->isReadingHostState()) << "a live block does not wait for the read";
    EXPECT_TRUE (p->isProcessingSuspended());

    // An offline bounce right after the load starts with the state in effect, riff and all.
    p->setNonRealtime (true);
    // The same call now waits for the worker, because an offline render has no deadline and would
    // otherwise lose its opening.
    p->processBlock (buffer, midi);
    EXPECT_FALSE (p->isReadingHostState());
    EXPECT_FALSE (p->isProcessingSuspended());
    EXPECT_TRUE (saved (*p) == directly (chunk));
}

namespace
{
/** An editor that takes update codes, as the plug-in's does, and detaches itself as it goes. */
struct PlainEditor final : juce::AudioProcessorEditor, KQEditorUpdateSink
{
    // Sets its size in the constructor, as JUCE expects an editor to have one as soon as it is
    // created.
    explicit PlainEditor (Zev2AudioProcessor& p) : juce::AudioProcessorEditor (p), owner (p) { setSize (100, 100); }
    // Detaches on the way out, so the controller is not left with a pointer to a destroyed editor.
    ~PlainEditor() override { owner.getController().attachEditor (nullptr); }
    void paint (juce::Graphics&) override {}
    void applyUpdateCode (EditorUpdateCode, const KQEditorUpdateFacts&) override {}
    Zev2AudioProcessor& owner;
};
} // namespace

TEST_F (HostStateLoad, WithAnEditorOpenTheStateIsReadInlineAndAnEditorOpensOnlyOnceTheReadIsDone)
{
    // Creating a component needs JUCE's message manager, which lives as long as this object.
    const juce::ScopedJuceInitialiser_GUI gui;
    // The factory is static and shared by all processors, so it is cleared again at the end of the
    // test.
    Zev2AudioProcessor::setEditorFactory ([] (Zev2AudioProcessor& owner) -> juce::AudioProcessorEditor* {
        return new PlainEditor (owner);
    });
    const auto first = variant (1.6f, zev::test::largestEditorRiff());
    p->setStateInformation (first.getData(), (int) first.getSize());
    ASSERT_TRUE (p->isReadingHostState());
    // The read is still pending at this point; creating the editor must wait for it before the
    // factory is called.
    std::unique_ptr<juce::AudioProcessorEditor> editor (p->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_FALSE (p->isReadingHostState()) << "the editor is built once the riff is in";

    // Its views read the riff without a lock: the host's call reads the state itself.
    const auto second = variant (0.4f, zev::test::largestEditorRiff());
    // With the editor open the call itself does the whole read, so the flag is already down when
    // it returns, without any wait.
    p->setStateInformation (second.getData(), (int) second.getSize());
    EXPECT_FALSE (p->isReadingHostState());
    // JUCE requires this call before an editor is deleted, so that the processor drops its pointer
    // to the active one.
    p->editorBeingDeleted (editor.get());
    editor.reset();
    Zev2AudioProcessor::setEditorFactory (nullptr);
    EXPECT_TRUE (saved (*p) == directly (second));
}
