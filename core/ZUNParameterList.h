#pragma once

#include "core/KQParameterList.h"
#include "core/SavedUiSettings.h"

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class KQPresetManager;
class WQLocalPluginController;
class KQControlModule;
class KQRiffer;
class KQTabPlayer;
class KQFxModuleV1;

/** The instrument's parameter list: the 426 parameters of the catalogue, the lookup by id, the preset
    managers, the saved interface settings and the default controller map.

    Every change of a parameter ends in parameterChanged on the caller's thread. Until the dispatcher
    that drives the engine is installed through setChangeHandler, parameterChanged stores the value in the
    parameter. */
class ZUNParameterList : public KQParameterList
{
public:
    static constexpr int kNumParameters = 426;
    static constexpr int kLastHostParameterIndex = 403;

    using ChangeHandler = std::function<void (int index, float value)>;

    /** Where the interface settings come from and go to; empty members use the product's settings files. */
    struct SettingsAccess
    {
        SavedUiSettings::Reader reader;
        SavedUiSettings::Writer writer;
    };

    /** Builds the catalogue and reads the interface settings. Never fails outwards. Message thread;
        allocates; reads the settings files. */
    ZUNParameterList (juce::AudioProcessor* processor, KQInstrument* instrument, WQLocalPluginController* controller,
                      SettingsAccess settings = {});

    /** Writes the riff editor's layout back. Message thread; writes the settings file. */
    ~ZUNParameterList() override;

    //==============================================================================
    /** Applies a value through parameterChanged; under the AAX wrapper it holds gPluginGlobalLock.
        Thread of the caller. */
    void setParameter (int index, float value) override;

    /** The engine-side value: floats as stored (the width times 100), ints as floats (404 gives 0), bools 1
        when on and, when off, -1 for the effect switches and 0 for the others; 0 outside 0 to 425.
        Any thread; no allocation. */
    float getParameterValue (int index) override;

    /** Every default through setParameter in index order, then the host parameters. Message thread, once. */
    void applyAllAndCreateHostParameters (juce::AudioProcessor& processor) override;

    /** Takes the new engine rate. Host's preparing thread; no allocation. */
    void prepare() override;

    /** Gestures for indices 0 to 403; anything else is ignored. Message thread. */
    void beginParameterGesture (int index) override;
    void endParameterGesture (int index) override;

    /** The riff, a parameter or the controller map differs from the last loaded or saved state. Any thread. */
    bool isModified() override;

    //==============================================================================
    /** Where every change ends: calls the installed change handler, or stores the value. Indices outside
        0 to 425 are ignored. Thread of the caller; allocates nothing itself. */
    void parameterChanged (int index, float value);

    /** Installs the dispatch that parameterChanged calls. Message thread, before changes can arrive. */
    void setChangeHandler (ChangeHandler handler) { changeHandler = std::move (handler); }

    /** Stores a float-road value in a parameter (ints truncated, bools on above 0.5), telling the host as
        setValue does. Thread of the caller; no allocation. */
    void storeValue (int index, float value) noexcept;

    /** The index of an id in any letter case, or -1. Any thread; allocates for the lower-casing. */
    int indexOfId (const juce::String& id) const;

    /** The parameter of an id in any letter case, or null. */
    KQParam* findParameter (const juce::String& id) const;

    int getNumParameters() const noexcept { return kNumParameters; }

    //==============================================================================
    /** The preset managers, owned by the list. Message thread. */
    KQPresetManager* getGlobalPresetManager() const noexcept { return globalPresetManager.get(); }
    const std::vector<std::unique_ptr<KQPresetManager>>& getSampleSetupPresetManagers() const noexcept { return samplePresetManagers; }
    /** Compressor, equaliser, echo, reverb. */
    const std::vector<std::unique_ptr<KQPresetManager>>& getFxPresetManagers() const noexcept { return fxPresetManagers; }
    KQPresetManager* getRiffPresetManager() const noexcept { return riffPresetManager.get(); }
    /** The first manager of a kind (0 global, 1 compressor, 2 echo, 3 equaliser, 4 reverb, 6 sample set-up,
        9 riff), or null. */
    KQPresetManager* getPresetManager (int kind) const noexcept;

    //==============================================================================
    SavedUiSettings uiSettings;

    int savedPlayMode = 0;
    int savedAutoLegatoMode = 0;
    int capoLogicCopy = 1;

    juce::String tabPath, tunePath, riffPath;
    juce::String startPageName { "main" };

    WQLocalPluginController* const controller;
    KQControlModule* controlModule = nullptr;
    KQRiffer* riffer = nullptr;
    KQTabPlayer* tabPlayer = nullptr;
    KQFxModuleV1* effectRack = nullptr;

private:
    void buildCatalogue();
    void createPresetManagers();
    void fillDefaultControllerMap();

    std::vector<std::unique_ptr<KQParam>> ownedParameters;
    std::unordered_map<juce::String, int> indexByLowerCaseId;

    std::unique_ptr<KQPresetManager> globalPresetManager;
    std::vector<std::unique_ptr<KQPresetManager>> samplePresetManagers;
    std::vector<std::unique_ptr<KQPresetManager>> fxPresetManagers;
    std::unique_ptr<KQPresetManager> riffPresetManager;

    SavedUiSettings::Writer settingsWriter;
    ChangeHandler changeHandler;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZUNParameterList)
};
