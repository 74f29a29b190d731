/*
 * Loads, steps through and saves sample set-up files, with the unsaved mark and the path held in
 * the parameter list rather than here. A load replaces the region list with what the database
 * reports, and a save writes that list. Stepping and loading by chooser pass through a question
 * while edits are unsaved; the path and the mark are set once the database call has succeeded, and
 * the button text is rebuilt from them. Dialogs answer later, so their callbacks hold safe
 * pointers to the bar.
 */
#include "ui/presets/SamplesComponent.h"

#include "core/ZUNParameterList.h"
#include "core/base/Language.h"
#include "core/base/LocalAppInfo.h"
#include "core/base/Settings.h"
#include "engine/SampleDatabase.h"
#include "presets/KQPresetManager.h"
#include "ui/kit/KQAlertWindow.h"
#include "ui/presets/PresetWarning.h"

SamplesComponent::SamplesComponent (ZUNParameterList* list, const juce::String& database, juce::ChangeListener* l)
    : PresetComponentBase (list, KQPresetManager::kindSampleSetup, database, true), listener (l)
{
    if (listener != nullptr)
        addChangeListener (listener);
    if (auto* db = getSampleDatabase())
        regions = db->collectRegions (databaseNames());
    if (manager != nullptr)
        manager->setCurrentPreset (params->tunePath, true);
    updateNameText();
    setNameButtonTooltip ("TuneLoad");
}

SamplesComponent::~SamplesComponent()
{
    // Ends an open question with 0, which its callback takes as a refusal; the safe pointer there
    // also covers this bar being gone.
    if (auto* q = dynamic_cast<juce::AlertWindow*> (question.getComponent()))
        q->exitModalState (0);
    loadChooser.reset();
    saveChooser.reset();
    if (listener != nullptr)
        removeChangeListener (listener);
}

juce::StringArray SamplesComponent::databaseNames() const
{
    juce::StringArray names { databaseName };
    const auto common = readConfigValue ("info", juce::String (getAppInfo().getProductCode()), "HasCmInst");
    if (common.toString().equalsIgnoreCase ("1"))
        names.add (juce::String (getAppInfo().getCommonDatabaseName()));
    return names;
}

void SamplesComponent::updateNameText()
{
    const juce::File file (params->tunePath);
    // A path whose file has since vanished shows as Default too. With unsaved edits on a file
    // called Warm the text is *Warm, without a file *Default.
    const bool named = params->tunePath.isNotEmpty() && juce::File::isAbsolutePath (params->tunePath) && file.existsAsFile();
    const auto name = named ? file.getFileNameWithoutExtension() : juce::String ("Default");
    setNameText (params->tuningSaved ? name : "*" + name);
    setDescription (getNameText());
}

bool SamplesComponent::loadSetupFile (const juce::String& path)
{
    // juce::File expects an absolute path, so the text is checked before a File is made from it
    // here.
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path) || ! juce::File (path).existsAsFile())
        return false;
    auto* db = getSampleDatabase();
    if (db == nullptr || ! canReadRegions())
        return false;
    // A file the database cannot read changes nothing and is no load.
    if (! db->loadSampleInfo (path))
        return false;
    regions = db->collectRegions (databaseNames());
    return ! regions.empty();
}

void SamplesComponent::stepPreset (bool previous)
{
    if (manager == nullptr)
        return;
    const int count = (int) manager->getPresets().size();
    if (count == 0)
        return;
    // Wraps at both ends: of 5 files, next from index 4 gives 5 and then 0, previous from 0 gives
    // -1 and then 4. With a current index of -1, next starts at 0 and previous at the last file.
    int i = manager->getCurrentIndex() + (previous ? -1 : 1);
    if (i >= count || i < 0)
        i = previous && i < 0 ? count - 1 : 0;
    const auto path = manager->getPresets()[(size_t) i].path;
    if (! loadSetupFile (path))
    {
        notice ("SetupLoadFailed", path);
        return;
    }
    // Both values come before updateNameText, which builds the text from them; setting them after
    // the load keeps the old file in use when the load fails.
    params->tunePath = path;
    params->tuningSaved = true;
    manager->selectPresetIndex (i);
    updateNameText();
    sendChangeMessage();
}

SamplesComponent::Chooser& SamplesComponent::chooser()
{
    // One launcher serves all bars, as the static is returned by reference and can be replaced.
    // The chooser is kept in the bar because launchAsync needs the object to live until the
    // answer; opening another of the same kind replaces it.
    static Chooser launch = [] (SamplesComponent& bar, bool save, const juce::File& folder, const juce::String& pattern,
                                std::function<void (const juce::File&)> done) {
        auto& slot = save ? bar.saveChooser : bar.loadChooser;
        slot = std::make_unique<juce::FileChooser> (save ? "Save to" : "Load Preset", folder, pattern, true);
        using F = juce::FileBrowserComponent;
        const int flags = save ? F::saveMode | F::canSelectFiles | F::warnAboutOverwriting | F::doNotClearFileNameOnRootChange
                               : F::openMode | F::canSelectFiles | F::filenameBoxIsReadOnly;
        slot->launchAsync (flags, [done] (const juce::FileChooser& fc) { done (fc.getResult()); });
    };
    return launch;
}

void SamplesComponent::openLoadChooser()
{
    const juce::File folder (manager != nullptr ? manager->getRootFolder() : juce::String());
    juce::Component::SafePointer<SamplesComponent> safe (this);
    chooser() (*this, false, folder, "*." + databaseName, [safe] (const juce::File& chosen) {
        // The sample editor may have closed while the chooser was open.
        if (safe == nullptr || chosen == juce::File())
            return;
        const auto path = chosen.getFullPathName();
        if (! safe->loadSetupFile (path))
        {
            safe->notice ("SetupLoadFailed", path);
            return;
        }
        safe->params->tuningSaved = true;
        safe->params->tunePath = path;
        safe->updateNameText();
        safe->sendChangeMessage();
    });
}

void SamplesComponent::openSaveChooser()
{
    const juce::File folder (manager != nullptr ? manager->getRootFolder() : juce::String());
    juce::Component::SafePointer<SamplesComponent> safe (this);
    chooser() (*this, true, folder, "*." + databaseName, [safe] (const juce::File& chosen) {
        if (safe != nullptr && chosen != juce::File())
            safe->saveSetupFile (chosen.getFullPathName());
    });
}

bool SamplesComponent::saveSetupFile (const juce::String& path)
{
    auto* db = getSampleDatabase();
    // Readability is tested before the list is handed on, since its pointers belong to a library
    // that may be going.
    if (db == nullptr || ! canReadRegions() || ! db->saveSampleInfo (regions, juce::File (path), "Quorl Dariv"))
    {
        // The corrections are still only in the editor: the mark stays.
        notice ("SetupSaveFailed", path);
        return false;
    }
    params->tuningSaved = true;
    params->tunePath = path;
    updateNameText();
    if (manager != nullptr)
        manager->setCurrentPreset (path, true);
    return true;
}

void SamplesComponent::askThen (std::function<void()> then)
{
    // Without unsaved edits `then` runs at once, before askThen returns; otherwise it waits for
    // the answer, and a request made while the question is open is dropped.
    if (params->tuningSaved)
    {
        then();
        return;
    }
    if (question != nullptr)
        return;
    juce::Component::SafePointer<SamplesComponent> safe (this);
    // showAsync hands back no component, so the question is found by comparing the topmost modal
    // component before and after the call. If both are the same, no question is tracked.
    auto* before = juce::ModalComponentManager::getInstance()->getModalComponent (0);
    juce::AlertWindow::showAsync (makeUnsavedPresetWarning (this).withMessage (translateKey ("EditUnsavedWarning")),
                                  [safe, then] (int result) {
                                      if (safe == nullptr)
                                          return;
                                      // Cleared before `then`, so that a question raised from
                                      // there is not refused as already open.
                                      safe->question = nullptr;
                                      if (result == 1)
                                          then();
                                  });
    auto* shown = juce::ModalComponentManager::getInstance()->getModalComponent (0);
    question = shown != before ? shown : nullptr;
}

void SamplesComponent::notice (const char* key, const juce::String& path)
{
    showAlertAsync (this, juce::MessageBoxIconType::WarningIcon, translateKey ("Warning"),
                    translateKey (key) + "\n" + path, translateKey ("OK"), {}, nullptr);
}

void SamplesComponent::buttonClicked (juce::Button* b)
{
    juce::Component::SafePointer<SamplesComponent> safe (this);
    if (b == saveButton.get())
        openSaveChooser();
    else if (b == nameButton.get())
        askThen ([safe] { if (safe != nullptr) safe->openLoadChooser(); });
    else if (b == prevButton.get() || b == nextButton.get())
    {
        // The direction is copied now because the step may have to wait for the question's answer.
        const bool previous = b == prevButton.get();
        askThen ([safe, previous] { if (safe != nullptr) safe->stepPreset (previous); });
    }
}
