// The parameter list's side of the presets: the managers it owns and what they ask of the plug-in.

#include "core/ZUNParameterList.h"

#include "core/EffectPresets.h"
#include "core/StateTree.h"
#include "core/ZUNRiffPresetFiles.h"
#include "core/base/KQPluginExtAPI.h"
#include "core/base/LocalAppInfo.h"
#include "core/base/Settings.h"
#include "presets/KQPresetManager.h"

namespace
{
/** The author new presets carry: setting "UserID" of section "user"; empty when there is none. */
juce::String readUserId (const juce::String& app)
{
    const auto reading = readConfigValue ("user", app, "UserID");
    return isConfigNotFound (reading) ? juce::String() : reading.toString();
}
} // namespace

// Appends to samplePresetManagers and fxPresetManagers without clearing them, so it is meant to
// run once: a second call would add duplicates that getPresetManager never reaches, as it stops at
// the first match.
void ZUNParameterList::createPresetManagers()
{
    const auto& app = getAppInfo();
    const juce::String productCode (app.getProductCode());
    const auto author = readUserId (productCode);
    // Built before the managers, which receive this list in their constructors:
    // getRiffPresetFiles() already answers non-null by then.
    riffPresetFiles = std::make_unique<ZUNRiffPresetFiles> (*this);

    globalPresetManager = std::make_unique<KQPresetManager> (*this, author, "Presets",
                                                             "*." + zev::presets::getGlobalPresetExtension (app),
                                                             KQPresetManager::kindGlobal);
    // Managers are pushed in database order, so position i here belongs to database i.
    // getPresetManager relies on that; skipping or reordering one would hand out the wrong
    // manager.
    for (int i = 0; i < app.getDatabaseCount(); ++i)
        samplePresetManagers.push_back (std::make_unique<KQPresetManager> (
            *this, author, "Samples", "*." + juce::String (app.getDatabaseName (i)), KQPresetManager::kindSampleSetup));

    const struct
    {
        const char* name;
        int kind;
    } effects[] = { { "FX-Comp", KQPresetManager::kindCompressor }, { "FX-EQ", KQPresetManager::kindEqualiser },
                    { "FX-Echo", KQPresetManager::kindEcho }, { "FX-Reverb", KQPresetManager::kindReverb } };
    // The kind is used twice: it picks the file extension, and getPresetManager later finds the
    // manager by comparing it with getKind().
    for (const auto& e : effects)
        fxPresetManagers.push_back (std::make_unique<KQPresetManager> (
            *this, author, e.name, "*." + zev::presets::getEffectPresetExtension (e.kind), e.kind));

    // The semicolon separates two file patterns, so riffs with the sibling extension are matched
    // along with this instrument's own.
    riffPresetManager = std::make_unique<KQPresetManager> (
        *this, author, "Riffer",
        juce::String ("*.") + zev::presets::kRiffExtension + ";*." + zev::presets::kSiblingRiffExtension,
        KQPresetManager::kindRiff);
}

// The list keeps ownership of what it returns. The result is null for an unknown kind and before
// createPresetManagers has run; databaseName matters only for kindSampleSetup.
KQPresetManager* ZUNParameterList::getPresetManager (int kind, const std::string* databaseName) const noexcept
{
    switch (kind)
    {
        case KQPresetManager::kindGlobal: return globalPresetManager.get();
        case KQPresetManager::kindRiff: return riffPresetManager.get();
        case KQPresetManager::kindCompressor:
        case KQPresetManager::kindEcho:
        case KQPresetManager::kindEqualiser:
        case KQPresetManager::kindReverb:
            // Held in the order compressor, equaliser, echo, reverb: the kind is not a position.
            for (const auto& m : fxPresetManagers)
                if (m->getKind() == kind)
                    return m.get();
            return nullptr;
        case KQPresetManager::kindSampleSetup:
        {
            if (databaseName == nullptr)
                return nullptr;
            const auto& app = getAppInfo();
            // The second bound covers a vector shorter than the database count: before
            // createPresetManagers it is empty, so the loop ends at once and the answer is null.
            for (int i = 0; i < app.getDatabaseCount() && i < (int) samplePresetManagers.size(); ++i)
                if (app.getDatabaseName (i) == *databaseName)
                    return samplePresetManagers[(size_t) i].get();
            return nullptr;
        }
        default: return nullptr;
    }
}

//==============================================================================
juce::String ZUNParameterList::readPresetSetting (const juce::String& key)
{
    // With no reader set, the caller gets the kConfigFileNotFound marker in place of a stored
    // value.
    return settingsReader ? settingsReader (key) : juce::String (kConfigFileNotFound);
}

void ZUNParameterList::writePresetSetting (const juce::String& key, const juce::String& value)
{
    // With no writer set the value is dropped, and the caller is not told.
    if (settingsWriter)
        settingsWriter (key, value);
}

bool ZUNParameterList::readState (const juce::XmlElement& state)
{
    // Zev2AudioProcessor::applyStateTree waits for a queued host state and a running sample load,
    // then suspends processing around the same zev::state::readState.
    if (auto* ext = extension())
        return ext->applyStateTree (state);
    // Without an extension nothing is suspended here, so the caller must make sure that nothing
    // renders meanwhile.
    return zev::state::readState (*this, state, stateLinks);
}

std::unique_ptr<juce::XmlElement> ZUNParameterList::writeState()
{
    // Does not go through the extension as reading does, so there is no wait here for a host state
    // still being read.
    return zev::state::writeState (*this, stateLinks);
}

bool ZUNParameterList::loadFxPreset (const juce::File& file, int kind)
{
    auto* ext = extension();
    return zev::fxpreset::loadPreset (*this, file, kind, ext != nullptr ? ext->getFxPresetTarget() : nullptr);
}

bool ZUNParameterList::saveFxPreset (const juce::File& file, int kind, const juce::String& author,
                                     const juce::String& category)
{
    auto* ext = extension();
    return zev::fxpreset::savePreset (*this, file, kind, author, category, ext != nullptr ? ext->getFxPresetTarget() : nullptr);
}

KQRiffPresetFiles* ZUNParameterList::getRiffPresetFiles() { return riffPresetFiles.get(); }
