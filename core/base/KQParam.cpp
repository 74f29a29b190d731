/*
 * Keeps a parameter's value, its host counterpart and its bound widgets in step. A setValue first
 * passes the change to the host, unless it came from there on the same thread or the host already
 * agrees, then stores it and compares it with the reference to set modified. Widgets are not told
 * by setValue: markListenersDirty raises their marks and refreshDirtyListeners later does the
 * redraw. On the realtime thread only the host parameter's value is set, and notifyHostIfDeferred
 * tells its listeners afterwards.
 */
#include "core/base/KQParam.h"

#include "core/base/KQAutomationControl.h"
#include "core/base/KQParameterList.h"
#include "core/base/KQPluginController.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <limits>

bool kqNearlyEqual (float a, float b) noexcept
{
    // Infinity minus infinity is NaN and would fail the test below, so non-finite values are
    // compared directly; NaN equals nothing, itself included.
    if (! (std::isfinite (a) && std::isfinite (b)))
        return a == b;

    const float diff = std::abs (a - b);
    // The tolerance scales with size: at 1000 it is about 0.00012, which covers the next float
    // (0.00006 away) but not the one after.
    return diff <= std::numeric_limits<float>::min()
           || diff <= std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b));
}

int kqTruncateToInt (float v) noexcept
{
    // NaN and values outside the 32-bit range give the smallest integer, as the processor's own conversion does.
    if (! (v > -2147483904.0f && v < 2147483648.0f))
        return std::numeric_limits<int>::min();
    // The lower bound above is the next float below -2147483648, so that value itself still
    // converts. The cast drops the fraction: -2.7 gives -2.
    return (int) v;
}

//==============================================================================
int KQThreadMark::enter() noexcept
{
    const auto self = std::this_thread::get_id();
    for (int i = 0; i < kSlots; ++i)
    {
        // A default id means a free slot. It is made anew for each slot because a failed exchange
        // overwrites it with the owner found. A thread that enters twice takes two slots, and each
        // Scope frees its own.
        std::thread::id expected;
        if (owners[i].compare_exchange_strong (expected, self, std::memory_order_acq_rel))
            return i;
    }
    return -1;
}

void KQThreadMark::exit (int slot) noexcept
{
    if (slot >= 0)
        owners[slot].store (std::thread::id(), std::memory_order_release);
}

bool KQThreadMark::isHeldByCurrentThread() const noexcept
{
    const auto self = std::this_thread::get_id();
    for (const auto& owner : owners)
        if (owner.load (std::memory_order_acquire) == self)
            return true;
    return false;
}

//==============================================================================
KQParam::~KQParam() = default;

void KQParam::setup (const juce::String& newId, int newIndex, float newMinimum, float newMaximum,
                     float newDefault, const juce::String& newDisplayName, KQParam** parameters,
                     bool isResettable)
{
    id = newId;
    index = newIndex;
    minimum = newMinimum;
    maximum = newMaximum;
    defaultValue = newDefault;
    displayName = newDisplayName;
    resettable = isResettable;
    if (parameters != nullptr && newIndex >= 0)
        parameters[newIndex] = this;
    storedInState = true;
    tracksModified = true;
    modified = false;
    hostId = juce::String (newIndex);
    listeners.clear();
}

float KQParam::getValueAsFloat() const noexcept
{
    switch (kind)
    {
        case kindFloat:
        case kindFloatLog: return static_cast<const KQParamFloat*> (this)->getValue();
        case kindInt:      return (float) static_cast<const KQParamInt*> (this)->getIntValue();
        case kindBool:     return static_cast<const KQParamBool*> (this)->getValue() ? 1.0f : 0.0f;
        default:           return 0.0f;
    }
}

float KQParam::getReferenceAsFloat() const noexcept
{
    switch (kind)
    {
        case kindFloat:
        case kindFloatLog: return static_cast<const KQParamFloat*> (this)->getReferenceValue();
        case kindInt:      return (float) static_cast<const KQParamInt*> (this)->getReferenceValue();
        case kindBool:     return static_cast<const KQParamBool*> (this)->getReferenceValue() ? 1.0f : 0.0f;
        default:           return 0.0f;
    }
}

void KQParam::setValueFromFloat (float v) noexcept
{
    switch (kind)
    {
        case kindFloat:
        case kindFloatLog: static_cast<KQParamFloat*> (this)->setValue (v); break;
        case kindInt:      static_cast<KQParamInt*> (this)->setValue (kqTruncateToInt (v)); break;
        case kindBool:     static_cast<KQParamBool*> (this)->setValue (v > 0.5f); break;
        default:           break;
    }
}

void KQParam::addListener (KQAutomationControl* control)
{
    // A second entry would outlive removeListener, which takes out just the first match.
    if (control == nullptr || hasListener (control))
        return;
    listeners.append (control);
}

void KQParam::removeListener (KQAutomationControl* control)
{
    listeners.removeFirst ([control] (KQAutomationControl* c) { return c == control; });
}

bool KQParam::hasListener (const KQAutomationControl* control) const
{
    return listeners.containsMatch ([control] (const KQAutomationControl* c) { return c == control; });
}

// hasListener compares pointers only, so it must run before takeDirtyMark touches a widget that
// may be gone. The mark is taken before the refresh, so a change during it marks the widget again.
void KQParam::refreshDirtyListeners()
{
    // A refresh may rebind or destroy widgets, so walk a copy and skip the ones that left meanwhile.
    for (auto* control : listeners.copy())
        if (hasListener (control) && control->takeDirtyMark())
            control->parameterChanged();
}

void KQParam::markListenersDirty (const KQAutomationControl* except) noexcept
{
    listeners.forEach ([except] (KQAutomationControl* c) {
        if (c != nullptr && c != except)
            c->markDirty();
    });
    if (owner != nullptr)
        owner->links.markChanged (except, index);
}

void KQParam::beginGesture()
{
    // The exchange lets one caller through until endGesture clears the flag, so nested begins open
    // a single gesture.
    if (hostParameter != nullptr && ! gestureActive.exchange (true))
        hostParameter->beginChangeGesture();
}

void KQParam::endGesture()
{
    if (hostParameter != nullptr && gestureActive.exchange (false))
        hostParameter->endChangeGesture();
}

void KQParam::passToHost (juce::RangedAudioParameter& link, float normalised) noexcept
{
    // Off the realtime thread the host and its listeners are told at once. Those callbacks may
    // lock, so the realtime path below only sets the value and leaves a mark.
    if (! KQPluginController::isRealtimeThread())
    {
        link.setValueNotifyingHost (normalised);
        return;
    }

    // The host parameter's setValue is its own (no listener, no lock); its echo is ignored inside setValue.
    static_cast<juce::AudioProcessorParameter&> (link).setValue (normalised);
    // Set before the owner is told, so that whoever acts on the note finds the mark. Several
    // changes before the next notifyHostIfDeferred end in one message.
    hostNotificationDeferred.store (true, std::memory_order_release);
    if (owner != nullptr)
        owner->noteDeferredHostNotification();
}

void KQParam::notifyHostIfDeferred()
{
    // The mark is cleared before the value is read, so a change landing in between raises it again
    // and the last value still gets sent.
    if (hostParameter != nullptr && hostNotificationDeferred.exchange (false, std::memory_order_acq_rel))
        hostParameter->sendValueChangedMessageToListeners (hostParameter->getValue());
}

//==============================================================================
void KQParamFloat::setValue (float v) noexcept
{
    {
        // The mark covers both the host call and the store, so isInSetValue is true on this thread
        // while the host's echo comes back.
        const KQThreadMark::Scope inSetValue (inSetValueMark);
        if (floatHostLink != nullptr && ! isFromHost() && ! kqNearlyEqual (floatHostLink->get(), v))
            passToHost (*floatHostLink, floatHostLink->convertTo0to1 (v));
        value.store (v, std::memory_order_relaxed);
    }
    modified.store (! (v == getReferenceValue()), std::memory_order_relaxed);
}

float KQParamFloat::normalisedToValue (float p) const noexcept
{
    if (floatHostLink != nullptr)
    {
        const auto& r = floatHostLink->getNormalisableRange();
        return r.snapToLegalValue (r.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, p)));
    }
    // Unclamped: in a range of 20 to 120, 0.5 gives 70 and 1.2 gives 140.
    return minimum + (maximum - minimum) * p;
}

void KQParamFloat::setModified (bool m) noexcept
{
    modified.store (m, std::memory_order_relaxed);
    // The reference moves only when the flag is cleared; later setValue calls then measure against
    // the value held at this moment.
    if (! m)
        referenceValue.store (getValue(), std::memory_order_relaxed);
}

void KQParamFloatLog::setup (const juce::String& newId, int newIndex, float newMinimum, float newMaximum,
                             float newDefault, const juce::String& newDisplayName, KQParam** parameters)
{
    KQParam::setup (newId, newIndex, newMinimum, newMaximum, newDefault, newDisplayName, parameters, true);
    // The value starts at 1 and setup leaves it alone, so modified can be false here while value
    // and reference differ; the next setValue works it out afresh.
    referenceValue.store (0.0f, std::memory_order_relaxed);
}

//==============================================================================
void KQParamInt::setValue (int v) noexcept
{
    {
        const KQThreadMark::Scope inSetValue (inSetValueMark);
        // Whole numbers compare exactly, without the tolerance of the float kind.
        if (intHostLink != nullptr && ! isFromHost() && intHostLink->get() != v)
            passToHost (*intHostLink, intHostLink->convertTo0to1 ((float) v));
        value.store (v, std::memory_order_relaxed);
    }
    modified.store (v != getReferenceValue(), std::memory_order_relaxed);
}

float KQParamInt::normalisedToValue (float p) const noexcept
{
    if (intHostLink != nullptr)
    {
        const auto& r = intHostLink->getNormalisableRange();
        return r.snapToLegalValue (r.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, p)));
    }
    // Halves round away from zero: in a range of 0 to 5, 0.5 gives 2.5 and so 3.
    return std::round (minimum + (maximum - minimum) * p);
}

void KQParamInt::setModified (bool m) noexcept
{
    modified.store (m, std::memory_order_relaxed);
    if (! m)
        referenceValue.store (getIntValue(), std::memory_order_relaxed);
}

//==============================================================================
void KQParamBool::setValue (bool v) noexcept
{
    {
        const KQThreadMark::Scope inSetValue (inSetValueMark);
        // The host's own value, not its rounding: a host may leave a switch at 0.43, which reads as off
        // but is not what the plug-in's off shows it.
        if (boolHostLink != nullptr && ! isFromHost()
            && static_cast<const juce::AudioProcessorParameter*> (boolHostLink)->getValue() != (v ? 1.0f : 0.0f))
            passToHost (*boolHostLink, v ? 1.0f : 0.0f);
        value.store (v, std::memory_order_relaxed);
    }
    modified.store (v != getReferenceValue(), std::memory_order_relaxed);
}

float KQParamBool::normalisedToValue (float p) const noexcept
{
    if (boolHostLink != nullptr)
    {
        const auto& r = boolHostLink->getNormalisableRange();
        return r.snapToLegalValue (r.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, p)));
    }
    // Exactly 0.5 is off, the same threshold as in setValueFromFloat; minimum and maximum play no
    // part.
    return p > 0.5f ? 1.0f : 0.0f;
}

void KQParamBool::setModified (bool m) noexcept
{
    modified.store (m, std::memory_order_relaxed);
    if (! m)
        referenceValue.store (getValue(), std::memory_order_relaxed);
}
