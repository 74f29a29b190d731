#pragma once

#include "core/base/KQAutomationControlList.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <thread>

namespace juce
{
class RangedAudioParameter;
class AudioParameterFloat;
class AudioParameterInt;
class AudioParameterBool;
} // namespace juce

class KQParameterList;
class KQAutomationControl;
class juceParameterFloat;
class juceParameterFloatLog;
class juceParameterInt;
class juceParameterBool;

/** Equality within one unit of single precision relative to the larger magnitude (or the smallest normal
    float absolutely); non-finite values only equal themselves. The test that decides whether a plug-in
    change must be passed on to the host. Any thread; no allocation. */
bool kqNearlyEqual (float a, float b) noexcept;

/** A float-road value as an int: truncated toward zero; NaN and values outside the 32-bit range give the
    smallest 32-bit integer. Any thread; no allocation. */
int kqTruncateToInt (float v) noexcept;

/** Marks that a thread is inside a guarded section for one parameter. Echo guards must hold for the thread
    that set them only: a host change on one thread must not swallow a plug-in change on another.
    Up to four threads can hold the mark at once; a fifth goes unmarked. Any thread; no allocation. */
class KQThreadMark
{
public:
    class Scope
    {
    public:
        explicit Scope (KQThreadMark& m) noexcept : mark (m), slot (m.enter()) {}
        ~Scope() { mark.exit (slot); }
        Scope (const Scope&) = delete;
        Scope& operator= (const Scope&) = delete;

    private:
        KQThreadMark& mark;
        int slot;
    };

    bool isHeldByCurrentThread() const noexcept;

private:
    int enter() noexcept;
    void exit (int slot) noexcept;

    static constexpr int kSlots = 4;
    std::atomic<std::thread::id> owners[kSlots] {};
};

/** One value of the instrument that the host, the widgets and the state see: range, default, flags, the
    reference value for change tracking, the widgets bound to it and its change callback.

    The four kinds below hold the value. Fields are set once at construction (message thread) and read
    from any thread afterwards; the value, the modified flag and the gesture flag are atomics. */
class KQParam
{
public:
    enum Kind
    {
        kindFloat = 0,
        kindFloatLog = 1,
        kindInt = 2,
        kindBool = 3
    };

    using ChangeCallback = std::function<void (int index, float value)>;

    virtual ~KQParam();

    /** The value for a 0..1 proportion: through the host parameter's range when linked, else linear
        (unclamped) in the parameter's own range. Any thread; no allocation. */
    virtual float normalisedToValue (float proportion) const noexcept = 0;

    /** Sets `modified`; clearing it makes the current value the reference. Any thread; no allocation. */
    virtual void setModified (bool m) noexcept = 0;

    /** Stores the catalogue entry and enters the parameter into `parameters` at `index`. Clears the echo
        marks and `modified`, sets storedInState and tracksModified, empties the bound widgets. Leaves the
        kind, `automatable` and the value alone. Message thread; allocates. */
    void setup (const juce::String& id, int index, float minimum, float maximum, float defaultValue,
                const juce::String& displayName, KQParam** parameters, bool resettable);

    /** The value as the list's float road carries it: floats as they are, ints converted, bools 1 or 0.
        Any thread; no allocation. */
    float getValueAsFloat() const noexcept;

    /** Stores a float-road value by kind: floats as given, ints truncated toward zero, bools on above 0.5;
        passes it to the host as setValue does. Any thread; no allocation. */
    void setValueFromFloat (float v) noexcept;

    /** The reference value as a float (see getValueAsFloat). Any thread. */
    float getReferenceAsFloat() const noexcept;

    void setOnChange (ChangeCallback callback) { onChange = std::move (callback); }

    /** Calls the change callback with (index, v); an empty callback throws std::bad_function_call.
        Thread of the caller; no allocation of its own. */
    void notifyChange (float v) { onChange (index, v); }

    /** Binds a widget, once. Message thread; allocates; waits for readers of the widget list. */
    void addListener (KQAutomationControl* control);

    /** Unbinds the first occurrence of a widget. Message thread; allocates; waits for readers. */
    void removeListener (KQAutomationControl* control);

    /** Message thread. */
    bool hasListener (const KQAutomationControl* control) const;
    size_t getNumListeners() const { return listeners.size(); }

    /** Refreshes every bound widget whose dirty mark was set, in binding order. Message thread. */
    void refreshDirtyListeners();

    /** Sets the dirty mark of every bound widget but `except` (null excepts none), then tells the owner's
        multi-parameter widgets. Any thread; no allocation, no lock. */
    void markListenersDirty (const KQAutomationControl* except) noexcept;

    /** Opens or closes a change gesture on the host parameter; a second begin or an end without a begin
        does nothing. Message thread (the host call may lock inside JUCE). */
    void beginGesture();
    void endGesture();

    void clearAutomatable() noexcept { automatable = false; }

    /** True while setValue runs on the calling thread. Any thread. */
    bool isInSetValue() const noexcept { return inSetValueMark.isHeldByCurrentThread(); }

    /** True while a host change is applied on the calling thread. Any thread. */
    bool isFromHost() const noexcept { return fromHostMark.isHeldByCurrentThread(); }

    int versionHint = 1;
    juce::String id;
    float minimum = 0.0f, maximum = 0.0f, defaultValue = 0.0f;
    juce::String displayName;
    bool storedInState = true;
    bool tracksModified = true;
    KQParameterList* owner = nullptr;
    int index = -1;
    bool automatable = true;
    bool resettable = false;
    std::atomic<bool> modified { false };
    juce::String hostId;
    std::atomic<bool> gestureActive { false };
    juce::RangedAudioParameter* hostParameter = nullptr;
    const int kind;

    /** Used by the host parameters: a host change applies the value under this mark. */
    KQThreadMark fromHostMark;

protected:
    explicit KQParam (int kindOfParameter) noexcept : kind (kindOfParameter) {}

    KQThreadMark inSetValueMark;

private:
    friend class KQAutomationControl;

    KQAutomationControlList<KQAutomationControl*> listeners;
    ChangeCallback onChange;

    JUCE_DECLARE_NON_COPYABLE (KQParam)
};

/** A float parameter with a linear host range. Also the base of the logarithmic kind. */
class KQParamFloat : public KQParam
{
public:
    KQParamFloat() noexcept : KQParamFloat (kindFloat, 0.0f) {}

    /** Stores v and tells the host when its value is not nearly v; tracks `modified` (exact comparison,
        NaN always differs). Never calls the change callback. Any thread; no allocation. */
    void setValue (float v) noexcept;

    float getValue() const noexcept { return value.load (std::memory_order_relaxed); }
    float getReferenceValue() const noexcept { return referenceValue.load (std::memory_order_relaxed); }

    float normalisedToValue (float proportion) const noexcept override;
    void setModified (bool m) noexcept override;

    /** One step of the one-pole smoother towards the value. Audio thread; no allocation. */
    float nextSmoothedValue() noexcept
    {
        smoothedValue = smoothingStep (getValue(), smoothedValue);
        return smoothedValue;
    }

    /** True when nextSmoothedValue would give the last smoothed value again: the smoother has settled. */
    bool isSmootherSettled() const noexcept { return smoothingStep (getValue(), smoothedValue) == smoothedValue; }

    float getSmoothedValue() const noexcept { return smoothedValue; }

    /** The host parameter of this kind (either float class), set by createHostParameters. */
    juce::AudioParameterFloat* floatHostLink = nullptr;

protected:
    KQParamFloat (int kindOfParameter, float initialValue) noexcept : KQParam (kindOfParameter), value (initialValue) {}

    std::atomic<float> value;
    std::atomic<float> referenceValue { 0.0f };

private:
    static float smoothingStep (float target, float previous) noexcept
    {
        return smoothingGain * target - smoothingFeedback * previous;
    }

    float smoothedValue = 0.0f;
    static constexpr float smoothingGain = 0.005f;
    static constexpr float smoothingFeedback = -0.995f;
};

/** A float parameter whose host range is logarithmic. Starts at 1 with reference 0 and is always
    resettable. */
class KQParamFloatLog : public KQParamFloat
{
public:
    KQParamFloatLog() noexcept : KQParamFloat (kindFloatLog, 1.0f) {}

    /** KQParam::setup with resettable set, then reference 0. Message thread. */
    void setup (const juce::String& id, int index, float minimum, float maximum, float defaultValue,
                const juce::String& displayName, KQParam** parameters);
};

class KQParamInt : public KQParam
{
public:
    KQParamInt() noexcept : KQParam (kindInt) {}

    /** As KQParamFloat::setValue, the host told when its rounded value differs. Any thread; no allocation. */
    void setValue (int v) noexcept;

    int getIntValue() const noexcept { return value.load (std::memory_order_relaxed); }
    int getValue() const noexcept { return getIntValue(); }
    int getReferenceValue() const noexcept { return referenceValue.load (std::memory_order_relaxed); }

    float normalisedToValue (float proportion) const noexcept override;
    void setModified (bool m) noexcept override;

    juce::AudioParameterInt* intHostLink = nullptr;

private:
    std::atomic<int> value { 0 };
    std::atomic<int> referenceValue { 0 };
};

class KQParamBool : public KQParam
{
public:
    KQParamBool() noexcept : KQParam (kindBool) {}

    /** As KQParamFloat::setValue, the host told when its on state differs. Any thread; no allocation. */
    void setValue (bool v) noexcept;

    bool getValue() const noexcept { return value.load (std::memory_order_relaxed); }
    bool getReferenceValue() const noexcept { return referenceValue.load (std::memory_order_relaxed); }

    float normalisedToValue (float proportion) const noexcept override;
    void setModified (bool m) noexcept override;

    juce::AudioParameterBool* boolHostLink = nullptr;

private:
    std::atomic<bool> value { false };
    std::atomic<bool> referenceValue { false };
};
