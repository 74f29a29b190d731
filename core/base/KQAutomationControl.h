#pragma once

#include "core/base/KQAutomationControlList.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <map>
#include <set>

class KQParam;
class KQParameterList;

/** The mix-in by which a widget binds to one parameter: it joins the parameter's bound widgets and carries the
    dirty mark that the controller's timer turns into a refresh. Its change message goes to the listener given
    at construction. The widget kit adds the mouse gestures and the automation window (ui/kit/KQBoundWidget).

    Created, rebound, refreshed and destroyed on the message thread; the dirty mark is set from any thread. */
class KQAutomationControl : public juce::ChangeBroadcaster
{
public:
    /** Binds to the list's parameter at `index` when there is one. Message thread. */
    KQAutomationControl (KQParameterList* list, int index, juce::ChangeListener* listener);

    /** Leaves the parameter's bound widgets. Message thread. */
    ~KQAutomationControl() override;

    /** The widget reads its parameter's value and shows it. Message thread. */
    virtual void parameterChanged() = 0;

    /** Moves the widget to a value with notification, so that the change takes the widget's normal road to
        its parameter (the Ctrl-click reset). Each widget kind shows the value its own way; the default does
        nothing. Message thread. */
    virtual void moveToValue (float value);

    /** Rebinds to another index (-1 for none). Message thread; waits for readers of the widget lists. */
    void setParameterIndex (int newIndex);

    int getParameterIndex() const noexcept { return boundIndex; }
    KQParameterList* getParameterList() const noexcept { return boundList; }
    KQParam* getParameter() const noexcept { return boundParameter; }

    /** Any thread; no allocation. */
    void markDirty() noexcept { dirty.store (true, std::memory_order_release); }
    bool isDirty() const noexcept { return dirty.load (std::memory_order_acquire); }

    /** Takes the dirty mark: true when it was set. Message thread. */
    bool takeDirtyMark() noexcept { return dirty.exchange (false, std::memory_order_acq_rel); }

private:
    std::atomic<bool> dirty { false };
    int boundIndex = -1;
    KQParameterList* boundList = nullptr;
    KQParam* boundParameter = nullptr;

    JUCE_DECLARE_NON_COPYABLE (KQAutomationControl)
};

/** A widget bound to a contiguous range of indices (the equaliser and echo pages, envelope curves),
    refreshed per index through the list's link registry. */
class MultiParametersAutomationControl : public KQAutomationControl
{
public:
    /** Binds `first` to `last` inclusive (none when first > last) and registers with the list's links.
        Message thread. */
    MultiParametersAutomationControl (KQParameterList* list, int first, int last, juce::ChangeListener* listener);

    /** Unregisters from the list's links. Message thread; waits for readers of the registry. */
    ~MultiParametersAutomationControl() override;

    /** The single-parameter refresh does not apply here. */
    void parameterChanged() override {}

    /** Redraws what shows `index`. Message thread. */
    virtual void parameterChanged (int index);

    /** Sets the changed flag of a bound index. Any thread; no allocation. */
    void markChanged (int index) noexcept;

    /** For each bound index in ascending order whose flag is set: clears it and calls parameterChanged.
        Message thread. */
    void update();

    const std::set<int>& getBoundIndices() const noexcept { return boundIndices; }

    /** Message thread (tests and diagnostics). */
    bool isChanged (int index) const noexcept;

private:
    KQParameterList* linkedList = nullptr;
    std::set<int> boundIndices;
    std::map<int, std::atomic<bool>> changedFlags;
};

/** The registry of multi-parameter widgets, owned by the parameter list. */
class KQParameterLinks
{
public:
    /** Message thread; allocates; waits for readers. */
    void registerControl (MultiParametersAutomationControl* control);
    void unregisterControl (MultiParametersAutomationControl* control);

    /** Sets the changed flag for `index` of every registered widget but `except` that is bound to it.
        Any thread; no allocation, no lock. */
    void markChanged (const KQAutomationControl* except, int index) noexcept;

    /** update of every registered widget in registration order. Message thread. */
    void update();

    /** Message thread. */
    size_t size() const noexcept { return entries.size(); }

private:
    struct Entry
    {
        MultiParametersAutomationControl* control;
        std::set<int> indices;
    };

    KQAutomationControlList<Entry> entries;
};
