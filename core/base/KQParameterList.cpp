/*
 * Resolves parameter indices, tracks whether the sound differs from its reference state and ties
 * parameters to the host. An index below the list's count is looked up in the pointer array, any
 * other non-negative one in the registered blocks, which add and remove themselves as they are
 * built and destroyed. A changed flag goes out as a change message at once or, on a realtime
 * thread, is noted for deliverDeferredNotifications to send later. Host parameters must be
 * detached while the parameter objects still exist, so before the base destructor runs.
 */
#include "core/base/KQParameterList.h"

#include "core/base/HostParameters.h"
#include "core/base/KQPluginController.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>

KQParameterList::KQParameterList (juce::AudioProcessor* processorToUse, KQInstrument* instrumentToUse)
    : processor (processorToUse), instrument (instrumentToUse)
{
    // Index 0 is a valid parameter, so a source without an assignment has to hold -1, not zero.
    for (auto& entry : ccMap)
        entry.store (-1);
    for (auto& entry : savedCcMap)
        entry.store (-1);
}

KQParameterList::~KQParameterList()
{
    // Frees only the array of pointers. The derived destructor has already finished here, so the
    // entries must not be dereferenced any more.
    delete[] parameters;
}

void KQParameterList::detachHostParameters() noexcept
{
    for (int i = 0; i < count; ++i)
        if (parameters[i] != nullptr && parameters[i]->hostParameter != nullptr)
            unbindHostParameter (parameters[i]->hostParameter);
}

void KQParameterList::setHostTempo (double bpm, int newNumerator, int newDenominator)
{
    tempo = bpm;
    numerator = newNumerator;
    denominator = newDenominator;
    // At 120 bpm this gives 2 beats per second, 0.002 per millisecond and, at 44100 Hz, 2 / 44100
    // per sample. The per-sample rate uses the inverse rate stored at this moment, so a later rate
    // change needs it computed again.
    beatsPerSecond = bpm / 60.0;
    beatsPerMillisecond = beatsPerSecond / 1000.0;
    beatsPerSample = beatsPerSecond * inverseSampleRate;
}

KQParam* KQParameterList::getParameter (int index) const noexcept
{
    if (index < 0)
        return nullptr;
    // A null entry below count is returned as it is. Blocks are not asked, so a block that starts
    // below count is hidden in that range.
    if (index < count)
        return parameters[index];
    for (auto* block : blocks)
        if (auto* p = block->getParameter (index))
            return p;
    return nullptr;
}

void KQParameterList::updateModifiedState (int index)
{
    auto counts = [] (const KQParam* p) {
        return p != nullptr && p->modified.load (std::memory_order_relaxed) && p->storedInState && p->tracksModified;
    };

    // The changed parameter is tested first: if it counts as modified, the scan is skipped.
    // Otherwise the whole array is searched, because another entry may still hold the flag up. An
    // index outside the array, such as one in a block, leads straight to the scan.
    bool now = index >= 0 && index < count && counts (parameters[index]);
    for (int i = 0; ! now && i < count; ++i)
        now = counts (parameters[i]);

    if (now != parametersModified.load())
    {
        parametersModified.store (now);
        announceChange();
    }
}

void KQParameterList::updateCcMapModified()
{
    bool now = false;
    for (int i = 0; i < kNumControllerSources && ! now; ++i)
        now = ccMap[(size_t) i].load() != savedCcMap[(size_t) i].load();

    if (now != ccMapModified.load())
    {
        ccMapModified.store (now);
        announceChange();
    }
}

void KQParameterList::announceChange()
{
    // Sending a change message may allocate or lock, which a realtime thread must not do. Several
    // changes held back this way merge into one message.
    if (KQPluginController::isRealtimeThread())
        changeMessageDeferred.store (true, std::memory_order_release);
    else
        sendChangeMessage();
}

void KQParameterList::deliverDeferredNotifications()
{
    // The exchange clears the flag before the scan, so a parameter that sets it again meanwhile is
    // served by the next call. Clearing it afterwards could lose that request.
    if (hostNotificationsDeferred.exchange (false, std::memory_order_acq_rel))
        for (int i = 0; i < count; ++i)
            if (auto* p = parameters[i])
                p->notifyHostIfDeferred();
    if (changeMessageDeferred.exchange (false, std::memory_order_acq_rel))
        sendChangeMessage();
}

void KQParameterList::resetModifiedState()
{
    for (int i = 0; i < count; ++i)
        if (parameters[i] != nullptr)
            parameters[i]->setModified (false);
    parametersModified.store (false);
    ccMapModified.store (false);
    riffModified.store (false);
    sendChangeMessage();
}

void KQParameterList::createHostParameters (juce::AudioProcessor& target)
{
    for (int i = 0; i <= 403 && i < count; ++i)
    {
        auto* p = parameters[i];
        if (p == nullptr || ! p->automatable)
            continue;

        juce::RangedAudioParameter* created = nullptr;
        // The casts below are unchecked, so kind must match the object's real class. Each case
        // keeps a typed link in the parameter besides the general hostParameter pointer; a kind
        // not listed gets no host parameter.
        switch (p->kind)
        {
            case KQParam::kindFloat:
            {
                auto& f = static_cast<KQParamFloat&> (*p);
                auto* h = new juceParameterFloat (f);
                f.floatHostLink = h;
                created = h;
                break;
            }
            case KQParam::kindFloatLog:
            {
                auto& f = static_cast<KQParamFloatLog&> (*p);
                auto* h = new juceParameterFloatLog (f);
                f.floatHostLink = h;
                created = h;
                break;
            }
            case KQParam::kindInt:
            {
                auto& n = static_cast<KQParamInt&> (*p);
                auto* h = new juceParameterInt (n);
                n.intHostLink = h;
                created = h;
                break;
            }
            case KQParam::kindBool:
            {
                auto& b = static_cast<KQParamBool&> (*p);
                auto* h = new juceParameterBool (b);
                b.boolHostLink = h;
                created = h;
                break;
            }
            default:
                break;
        }

        if (created != nullptr)
        {
            p->hostParameter = created;
            // The processor takes ownership here, while the parameter keeps a plain pointer.
            target.addParameter (created);
        }
    }
}

void KQParameterList::refreshBoundControls()
{
    for (int i = 0; i < count; ++i)
        if (parameters[i] != nullptr)
            parameters[i]->refreshDirtyListeners();
    links.update();
}

void KQParameterList::registerBlock (DynamicParametersBlock* block)
{
    if (block != nullptr && std::find (blocks.begin(), blocks.end(), block) == blocks.end())
        blocks.push_back (block);
}

void KQParameterList::unregisterBlock (DynamicParametersBlock* block)
{
    blocks.erase (std::remove (blocks.begin(), blocks.end(), block), blocks.end());
}

//==============================================================================
DynamicParametersBlock::DynamicParametersBlock (KQParameterList& owner, const juce::String& name, int firstIndex,
                                                std::vector<KQParam*> parametersOfBlock)
    : list (owner), blockName (name), first (firstIndex), params (std::move (parametersOfBlock))
{
    // Registered last, once the members are filled, because the list can call getParameter on the
    // block from then on.
    list.registerBlock (this);
}

DynamicParametersBlock::~DynamicParametersBlock()
{
    for (auto* p : params)
    {
        if (p == nullptr)
            continue;
        for (auto& entry : list.ccMap)
        {
            // Set anew for each entry because a failed exchange overwrites it with the entry's
            // value: looking for 410 and meeting 7 leaves 7 here. The exchange clears a source
            // only if it still holds this parameter, so a concurrent reassignment survives.
            int expected = p->index;
            if (entry.compare_exchange_strong (expected, -1))
                break;
        }
    }
    list.unregisterBlock (this);
}

KQParam* DynamicParametersBlock::getParameter (int index) const noexcept
{
    // With first 500 and three parameters, 500 to 502 are valid and 503 gives null.
    if (index < first || index >= first + (int) params.size())
        return nullptr;
    return params[(size_t) (index - first)];
}

bool DynamicParametersBlock::getValue (int index, float& out) const noexcept
{
    auto* p = getParameter (index);
    if (p == nullptr)
        return false;
    if (p->kind == KQParam::kindBool)
        out = static_cast<KQParamBool*> (p)->getValue() ? 1.0f : -1.0f;
    else
        out = p->getValueAsFloat();
    return true;
}

bool DynamicParametersBlock::setValue (int index, float v) noexcept
{
    auto* p = getParameter (index);
    if (p == nullptr)
        return false;
    p->setValueFromFloat (v);
    return true;
}

std::unique_ptr<juce::XmlElement> DynamicParametersBlock::createXml() const
{
    auto xml = std::make_unique<juce::XmlElement> (blockName);
    for (auto* p : params)
    {
        if (p == nullptr)
            continue;
        switch (p->kind)
        {
            case KQParam::kindInt:
                xml->setAttribute (p->id, static_cast<KQParamInt*> (p)->getIntValue());
                break;
            case KQParam::kindBool:
                xml->setAttribute (p->id, static_cast<KQParamBool*> (p)->getValue() ? "true" : "false");
                break;
            default:
                xml->setAttribute (p->id, juce::String (p->getValueAsFloat()));
                break;
        }
    }
    return xml;
}

void DynamicParametersBlock::loadFromXml (const juce::XmlElement& element)
{
    for (size_t k = 0; k < params.size(); ++k)
    {
        auto* p = params[k];
        if (p == nullptr)
            continue;
        // Starting from the default means an absent attribute resets the parameter instead of
        // leaving its old value.
        float v = p->defaultValue;
        switch (p->kind)
        {
            case KQParam::kindInt:
                if (element.hasAttribute (p->id))
                    v = (float) element.getStringAttribute (p->id).getIntValue();
                break;
            case KQParam::kindBool:
                // Bools become 1 or -1, the same values getValue reports.
                v = element.getBoolAttribute (p->id, p->defaultValue > 0.5f) ? 1.0f : -1.0f;
                break;
            default:
                if (element.hasAttribute (p->id))
                    v = (float) element.getDoubleAttribute (p->id);
                break;
        }
        // Skipped null entries still use up an index, so k has to be the position in the vector:
        // with first 500, k = 2 goes to 502, which getParameter maps back to params[2].
        setValue (first + (int) k, v);
    }
}
