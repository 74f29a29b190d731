/*
 * Binds widgets to parameters by two routes. A single-parameter widget joins its parameter's bound
 * widgets and leaves them on rebinding or destruction. A multi-parameter widget enters the list's
 * link registry instead, where markChanged raises one flag per index and a later update turns
 * raised flags into parameterChanged calls.
 */
#include "core/base/KQAutomationControl.h"

#include "core/base/KQParameterList.h"

KQAutomationControl::KQAutomationControl (KQParameterList* parameterList, int parameterIndex,
                                          juce::ChangeListener* listener)
    : boundIndex (parameterIndex), boundList (parameterList)
{
    if (boundList != nullptr)
        boundParameter = boundList->getParameter (boundIndex);
    if (boundParameter != nullptr)
        boundParameter->addListener (this);
    if (listener != nullptr)
        addChangeListener (listener);
}

KQAutomationControl::~KQAutomationControl()
{
    if (boundParameter != nullptr)
        boundParameter->removeListener (this);
}

void KQAutomationControl::moveToValue (float) {}

void KQAutomationControl::setParameterIndex (int newIndex)
{
    if (newIndex == boundIndex)
        return;
    // Leaving comes before the pointer is replaced: removeListener waits for readers, so
    // afterwards no thread can reach this widget through the old parameter.
    if (boundParameter != nullptr)
        boundParameter->removeListener (this);
    boundParameter = (boundList != nullptr && newIndex >= 0) ? boundList->getParameter (newIndex) : nullptr;
    if (boundParameter != nullptr)
        boundParameter->addListener (this);
    boundIndex = newIndex;
}

//==============================================================================
MultiParametersAutomationControl::MultiParametersAutomationControl (KQParameterList* parameterList, int first,
                                                                    int last, juce::ChangeListener* listener)
    : KQAutomationControl (nullptr, -1, listener), linkedList (parameterList)
{
    // First 3 and last 5 make flags for 3, 4 and 5. The map keeps these entries for life, which
    // lets markChanged search it from another thread without a lock.
    for (int i = first; i <= last; ++i)
    {
        boundIndices.insert (i);
        changedFlags[i].store (false);
    }
    // Comes last because the registry copies the bound indices, and other threads may call
    // markChanged from here on.
    if (linkedList != nullptr)
        linkedList->links.registerControl (this);
}

MultiParametersAutomationControl::~MultiParametersAutomationControl()
{
    if (linkedList != nullptr)
        linkedList->links.unregisterControl (this);
}

void MultiParametersAutomationControl::parameterChanged (int) {}

void MultiParametersAutomationControl::markChanged (int changedIndex) noexcept
{
    auto it = changedFlags.find (changedIndex);
    if (it != changedFlags.end())
        it->second.store (true, std::memory_order_release);
}

bool MultiParametersAutomationControl::isChanged (int changedIndex) const noexcept
{
    auto it = changedFlags.find (changedIndex);
    return it != changedFlags.end() && it->second.load (std::memory_order_acquire);
}

void MultiParametersAutomationControl::update()
{
    for (auto& [i, flag] : changedFlags)
    {
        // Reset on each pass, as a failed exchange writes false into it.
        bool expected = true;
        // Clearing before the call keeps a change that arrives during the redraw: it raises the
        // flag again for the next update.
        if (flag.compare_exchange_strong (expected, false, std::memory_order_acq_rel))
            parameterChanged (i);
    }
}

//==============================================================================
void KQParameterLinks::registerControl (MultiParametersAutomationControl* control)
{
    if (control != nullptr)
        entries.append ({ control, control->getBoundIndices() });
}

void KQParameterLinks::unregisterControl (MultiParametersAutomationControl* control)
{
    entries.removeFirst ([control] (const Entry& e) { return e.control == control; });
}

void KQParameterLinks::markChanged (const KQAutomationControl* except, int index) noexcept
{
    entries.forEach ([except, index] (const Entry& e) {
        if (e.control != except && e.indices.count (index) != 0)
            e.control->markChanged (index);
    });
}

void KQParameterLinks::update()
{
    // parameterChanged may unregister widgets, so the walk uses a copy and checks by pointer that
    // each one is still registered.
    for (const auto& e : entries.copy())
        if (entries.containsMatch ([&e] (const Entry& other) { return other.control == e.control; }))
            e.control->update();
}
