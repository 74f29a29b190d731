#pragma once

#include "core/base/KQAutomationControl.h"
#include "core/base/KQParam.h"
#include "core/base/ParameterIds.h"

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace juce
{
class AudioProcessor;
}

class KQInstrument;
class KQParameterList;

/** A named group of parameters that extends the list's index space past its own count: the parameters take
    the indices first, first + 1, ... . The creator owns the block and its parameters; the block registers
    with its list while it lives. */
class DynamicParametersBlock
{
public:
    /** Registers with `owner`. Message thread, before the host can see parameters; allocates. */
    DynamicParametersBlock (KQParameterList& owner, const juce::String& name, int firstIndex,
                            std::vector<KQParam*> parameters);

    /** Clears the first controller assignment of each parameter and leaves the list. Message thread. */
    virtual ~DynamicParametersBlock();

    /** An element named after the block with one attribute per parameter. Message thread; allocates. */
    virtual std::unique_ptr<juce::XmlElement> createXml() const;

    /** The parameter at a list index, or null outside the block. Any thread. */
    virtual KQParam* getParameter (int index) const noexcept;

    /** The value at a list index (ints as floats, bools 1 or -1); false outside the block. Any thread. */
    virtual bool getValue (int index, float& out) const noexcept;

    /** Reads every parameter from the attribute named by its id; a missing one gives the default.
        Message thread. */
    virtual void loadFromXml (const juce::XmlElement& element);

    /** Stores a float-road value (ints truncated, bools on above 0.5); false outside the block. Any thread. */
    virtual bool setValue (int index, float v) noexcept;

    int getFirstIndex() const noexcept { return first; }
    int getNumParameters() const noexcept { return (int) params.size(); }
    const juce::String& getName() const noexcept { return blockName; }

private:
    KQParameterList& list;
    juce::String blockName;
    int first;
    std::vector<KQParam*> params;

    JUCE_DECLARE_NON_COPYABLE (DynamicParametersBlock)
};

/** The list of every parameter of a product, with the MIDI controller assignment maps, the tempo and
    sample-rate fields the engine reads and the flags that tell the preset bar whether the sound differs
    from the last loaded or saved state. Its change message (message thread) says a flag changed.

    The product list creates the parameters; this base holds the pointers, the maps, the bound widget
    registry and the host parameter creation. */
class KQParameterList : public juce::ChangeBroadcaster
{
public:
    static constexpr int kNumControllerSources = 132;

    /** Controller source of a MIDI message: 0 note-on velocity, 1 note-off velocity, 2 channel pressure,
        3 pitch bend, 4 + n controller n. */
    static constexpr int kSourceNoteOnVelocity = 0;
    static constexpr int kSourceNoteOffVelocity = 1;
    static constexpr int kSourceChannelPressure = 2;
    static constexpr int kSourcePitchBend = 3;
    static constexpr int sourceOfController (int controller) noexcept { return 4 + controller; }

    /** Message thread; allocates. */
    KQParameterList (juce::AudioProcessor* processor, KQInstrument* instrument);
    ~KQParameterList() override;

    /** Applies one value through the product's change dispatch. Thread of the caller. */
    virtual void setParameter (int index, float value) = 0;
    void setParameter (ParamId id, float value) { setParameter (paramIndex (id), value); }

    /** The engine-side value of a parameter. Any thread; no allocation. */
    virtual float getParameterValue (int index) = 0;
    float getParameterValue (ParamId id) { return getParameterValue (paramIndex (id)); }

    /** Applies every default through the dispatch, then creates the host parameters. Message thread,
        once, from the processor's constructor. */
    virtual void applyAllAndCreateHostParameters (juce::AudioProcessor& processor) = 0;

    /** After the processor stored a new engine rate. Host's preparing thread; no allocation. */
    virtual void prepare() = 0;

    /** Change gestures on the host parameter of an index. Message thread. */
    virtual void beginParameterGesture (int index) = 0;
    virtual void endParameterGesture (int index) = 0;
    void beginParameterGesture (ParamId id) { beginParameterGesture (paramIndex (id)); }
    void endParameterGesture (ParamId id) { endParameterGesture (paramIndex (id)); }

    /** Stores the host tempo and metre and the derived beat rates. Audio thread; no allocation. */
    virtual void setHostTempo (double bpm, int numerator, int denominator);

    /** Whether anything differs from the last loaded or saved state. Message thread. */
    virtual bool isModified() = 0;

    /** Whether windows the widgets open (the automation window) show tooltips. Message thread. */
    virtual bool showsTooltips() const noexcept { return true; }

    /** The parameter at an index (list entries first, then the registered blocks), or null.
        Any thread; no allocation. */
    KQParam* getParameter (int index) const noexcept;
    KQParam* getParameter (ParamId id) const noexcept { return getParameter (paramIndex (id)); }

    int getCount() const noexcept { return count; }

    /** Recomputes `parametersModified` after parameter `index` changed; a change of the flag sends a change
        message (from the audio thread, the controller's timer sends it). Any thread. */
    void updateModifiedState (int index);
    void updateModifiedState (ParamId id) { updateModifiedState (paramIndex (id)); }

    /** Recomputes `ccMapModified` from `ccMap` and `savedCcMap`; a change sends a change message. Message thread. */
    void updateCcMapModified();

    /** Takes the current values as reference and clears the three flags; always sends a change message.
        Message thread. */
    void resetModifiedState();

    /** Creates a host parameter for every automatable parameter among indices 0 to 403 and registers it with
        the processor. Message thread, once, before the host sees the processor; allocates. */
    void createHostParameters (juce::AudioProcessor& processor);

    /** What the controller's timer does: refreshes the dirty widgets of every parameter, then the
        multi-parameter widgets. Message thread. */
    void refreshBoundControls();

    /** A parameter changed on the audio thread told its host parameter quietly. Any thread; no allocation. */
    void noteDeferredHostNotification() noexcept { hostNotificationsDeferred.store (true, std::memory_order_release); }

    /** What the audio thread left for the message thread: the host hears of the values it set, and a change
        message it held back goes out. Message thread (the controller's timer). */
    void deliverDeferredNotifications();

    /** Message thread, before the host can see parameters; allocates. */
    void registerBlock (DynamicParametersBlock* block);
    void unregisterBlock (DynamicParametersBlock* block);

    juce::AudioProcessor* const processor;
    KQInstrument* const instrument;

    /** Owned array of `count` pointers (the objects belong to the product list). */
    KQParam** parameters = nullptr;
    int count = 0;

    /** Parameter index assigned to each controller source, -1 for none. Read by the audio thread. */
    std::array<std::atomic<int>, kNumControllerSources> ccMap;
    std::array<std::atomic<int>, kNumControllerSources> savedCcMap;
    std::atomic<int> learnTarget { -1 };

    double tempo = 120.0;
    int numerator = 4, denominator = 4;
    double sampleRate = 44100.0;
    double inverseSampleRate = 1.0 / 44100.0;
    double beatsPerSecond = 2.0;
    double beatsPerMillisecond = 0.002;
    double beatsPerSample = 2.0 / 44100.0;

    std::atomic<bool> parametersModified { false };
    std::atomic<bool> ccMapModified { false };
    std::atomic<bool> riffModified { false };

    /** Set by the first prepare; set while a state is read. */
    int preparedFlag = 0;
    bool readingState = false;

    /** Host transport facts the audio callback keeps between blocks: whether the host played, its position
        in quarter notes in the last playing block (where a started tab picks up), and the sample position the
        next block should start at while the riff follows the host (-1: seek at the next block; riff host
        sync sets it so). Written by the audio thread and the dispatcher. */
    bool hostWasPlaying = false;
    std::atomic<double> lastPpqPosition { 0.0 };
    std::atomic<std::int64_t> lastHostSamplePosition { -1 };

    KQParameterLinks links;

protected:
    /** Makes every host parameter forget its bound parameter, so that nothing the host does after the
        parameters are gone can reach them. The product list calls it first in its destructor (the host
        parameters belong to the processor and outlive the list). Message thread. */
    void detachHostParameters() noexcept;

private:
    /** sendChangeMessage off realtime threads; on them a flag the timer's delivery reads. */
    void announceChange();

    std::vector<DynamicParametersBlock*> blocks;
    std::atomic<bool> hostNotificationsDeferred { false };
    std::atomic<bool> changeMessageDeferred { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQParameterList)
};
