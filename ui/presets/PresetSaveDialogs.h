#pragma once

// The save dialogs: a white panel that asks for the name, author and category (and for whole-instrument
// presets the type) under which the current settings of one preset kind are written into the current preset's
// folder, or a folder picked with Browse. The base owns the fields, the name checks, the question before an
// existing file is replaced and the chooser; the subclasses write. Nothing here is modal, and every answer
// that arrives later (a question, the chooser) reaches the dialog only while it still exists.
// Message thread only.

#include "ui/kit/ComponentSlot.h"
#include "ui/kit/FXButtons.h"
#include "ui/kit/KQButtons.h"
#include "ui/kit/KQComboBoxes.h"
#include "ui/kit/KQLabels.h"
#include "ui/kit/KQWindows.h"
#include "ui/presets/PresetContent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class KQPresetManager;
class ZUNParameterList;

namespace zev::presets
{
/** The translation key a save refuses `name` with: "EmptyNameWarning" for an empty name, "InvalidNameWarning"
    for one holding / \ : * . ? " < > | or a control character (so no separator, "." or ".." can lead out of
    the folder); empty for a name a save may use. Spaces are allowed. */
juce::String presetNameProblem (const juce::String& name);
} // namespace zev::presets

/** OK/Cancel: the target exists; replace it? */
juce::MessageBoxOptions makeFileExistsWarning (juce::Component* associatedComponent);
/** One button: the preset could not be written. */
juce::MessageBoxOptions makeSaveFailedWarning (juce::Component* associatedComponent);

class PresetSaveDialog : public WhiteComponent,
                         public juce::Button::Listener,
                         public juce::ChangeBroadcaster
{
public:
    /** `listener` (may be null) hears one change message after each successful save. The manager of `kind`
        must exist. The subclass sets size and look. */
    PresetSaveDialog (juce::ChangeListener* listener, ZUNParameterList* params, int kind);
    ~PresetSaveDialog() override;

    /** Writes the preset at `path` (validated, inside `folder`) and updates the manager; true on success. */
    virtual bool savePreset (const juce::String& path) = 0;

    bool keyPressed (const juce::KeyPress&) override;
    void buttonClicked (juce::Button*) override;

    /** The save button's steps: checks, the question when the file exists, then savePreset. */
    void save();
    /** The browse button's steps: a chooser whose file gives the folder and the name (nothing is written). */
    void browse();

    /** Where the browse chooser is launched; tests replace it. Gets the dialog, the initial file and the
        pattern, and answers with the chosen file (juce::File() when cancelled). */
    using Chooser = std::function<void (PresetSaveDialog&, const juce::File&, const juce::String&,
                                        std::function<void (const juce::File&)>)>;
    static Chooser& browseChooser();

    /** The file a save of the name field would write (the extension of the kind). */
    juce::String targetPathFor (const juce::String& name) const;
    /** The open question or notice of this dialog, while one is open. */
    juce::Component* getOpenAlert() const noexcept { return alert.getComponent(); }

    juce::String title;
    ComponentSlot<ReadonlyLabelAccessible> pathLabel;
    ComponentSlot<FXClickTextButton> browseButton;
    ComponentSlot<FXClickTextButton> saveButton;
    ComponentSlot<KQSimpleComboBox> categoryBox;
    ComponentSlot<FXLabelWhite> authorLabel;
    ComponentSlot<FXLabelWhite> nameLabel;
    ComponentSlot<FXClickButton> closeButton;
    KQPresetManager* manager;
    ZUNParameterList* params;
    int kind;
    juce::String wildcard;
    juce::String folder;
    ComponentSlot<FXImageButton> titleIcon;
    bool saved = false;
    juce::String presetName;
    juce::String presetPath;
    juce::TooltipWindow tooltipWindow;
    std::unique_ptr<juce::FileChooser> fileChooser;

protected:
    /** The common painting of the subclasses: title and the captions of the fields. */
    void paintTitleAndCaptions (juce::Graphics&, bool withTypeCaption, juce::Rectangle<int> typeCaption,
                                juce::Justification typeJustification);

private:
    void showAlert (const juce::MessageBoxOptions& options, std::function<void (int)> then);
    void writeTarget();

    juce::Component::SafePointer<juce::Component> alert;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetSaveDialog)
};

/** Whole-instrument presets (kind 0), with a type box. A save resets the parameter list's modified state. */
class GlobalPresetSaveDialog : public PresetSaveDialog
{
public:
    GlobalPresetSaveDialog (juce::ChangeListener* listener, ZUNParameterList* params);
    ~GlobalPresetSaveDialog() override;

    bool savePreset (const juce::String& path) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    ComponentSlot<KQSimpleComboBox> typeBox;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlobalPresetSaveDialog)
};

/** Effect presets (kinds 1 to 4); no category chosen saves "Rock". */
class FXPresetSaveDialog : public PresetSaveDialog
{
public:
    FXPresetSaveDialog (juce::ChangeListener* listener, ZUNParameterList* params, int kind);
    ~FXPresetSaveDialog() override;

    bool savePreset (const juce::String& path) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FXPresetSaveDialog)
};
