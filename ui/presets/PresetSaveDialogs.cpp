/*
 * Fills a panel from the manager's current preset, lets the user edit it, and writes it to disk. A
 * save click runs through save(), which checks the name and fixes the target path, then
 * writeTarget(), which calls the subclass's savePreset() and broadcasts a change on success.
 * Browsing only alters the folder and the name field, so it still needs a save afterwards. Boxes
 * and choosers answer asynchronously, and their callbacks go through SafePointers. The subclasses
 * add their icon and any extra box, and set the size last because that triggers the layout.
 */
#include "ui/presets/PresetSaveDialogs.h"

#include "core/ZUNParameterList.h"
#include "core/base/Language.h"
#include "presets/KQPresetManager.h"
#include "presets/PresetPaths.h"
#include "tables/PresetTables.h"
#include "tables/SharedVocabulary.h"
#include "ui/kit/KQFonts.h"
#include "ui/kit/KQImageControl.h"
#include "ui/kit/KQLookAndFeels.h"

#include <ZevPictures.h>

#include <cmath>

namespace
{
using zev::presets::equalsIgnoreCase;

// Rounded up so that a fractional width never cuts the last glyph: 40.2 gives 41.
int textWidth (const juce::Font& font, const juce::String& text)
{
    return (int) std::ceil (font.getStringWidthFloat (text));
}

void setUpField (FXLabelWhite& label, const juce::String& text, const char* tooltipKey)
{
    label.setText (text, juce::dontSendNotification);
    // One click starts editing and a double click adds nothing. The last false keeps typed text
    // when the field loses focus, so clicking Save straight after typing does not drop the edit.
    label.setEditable (true, false, false);
    label.setJustificationType (juce::Justification::centredLeft);
    label.setTooltip (translateKey (tooltipKey));
    label.setTitle (translateKey (tooltipKey));
}

void setUpTextButton (FXClickTextButton& b, const char* key)
{
    b.setButtonText (translateKey (key));
    b.setTextColour (juce::Colour (0xff3c3c3c));
}
} // namespace

namespace zev::presets
{
// Returns a key, not display text, so the caller must translate it. The walk stops at the first
// bad character: "Lead 2" passes, while "Lead.2" is refused for its dot.
juce::String presetNameProblem (const juce::String& name)
{
    if (name.isEmpty())
        return "EmptyNameWarning";
    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        // Below 0x20 are the control characters and 0x7f is DEL. The iterator yields whole code
        // points, so accented and non-Latin letters are compared as one value and pass.
        if (c < 0x20 || c == 0x7f || juce::String ("/\\:*.?\"<>|").containsChar (c))
            return "InvalidNameWarning";
    }
    return {};
}
} // namespace zev::presets

// The button order matters: save() takes result 1, the first button, as consent to replace.
// Swapping the two would turn Cancel into an overwrite.
juce::MessageBoxOptions makeFileExistsWarning (juce::Component* associatedComponent)
{
    return juce::MessageBoxOptions()
        .withIconType (juce::MessageBoxIconType::WarningIcon)
        .withTitle (translateKey ("Warning"))
        .withMessage (translateKey ("FileAlreadyExisted"))
        .withButton (translateKey ("OK"))
        .withButton (translateKey ("Cancel"))
        .withAssociatedComponent (associatedComponent);
}

juce::MessageBoxOptions makeSaveFailedWarning (juce::Component* associatedComponent)
{
    return juce::MessageBoxOptions()
        .withIconType (juce::MessageBoxIconType::WarningIcon)
        .withTitle (translateKey ("Warning"))
        .withMessage (translateKey ("Failed2SavePreset"))
        .withButton (translateKey ("OK"))
        .withAssociatedComponent (associatedComponent);
}

//==============================================================================
PresetSaveDialog::PresetSaveDialog (juce::ChangeListener* listener, ZUNParameterList* list, int presetKind)
    : WhiteComponent (nullptr, false),
      manager (list->getPresetManager (presetKind)),
      params (list),
      kind (presetKind),
      tooltipWindow (this, 700)
{
    // The rest of the constructor and the later methods use manager without a null test, so this
    // states the precondition in debug builds.
    jassert (manager != nullptr);
    tooltipWindow.setOpaque (false);
    if (listener != nullptr)
        addChangeListener (listener);
    bodyColour = juce::Colour (0xfff6f6f6);
    // Without keyboard focus the panel would not receive the Escape key that keyPressed() handles.
    setWantsKeyboardFocus (true);

    auto* path = pathLabel.emplace (getLanguageFont(), juce::Colour (0xff000000), juce::Justification::centredLeft);
    addAndMakeVisible (path);

    auto* browse = browseButton.emplace (this, ZevPictures::WhiteControlButton01_png, ZevPictures::WhiteControlButton01_pngSize);
    setUpTextButton (*browse, "__browse");
    addAndMakeVisible (browse);

    auto* saveB = saveButton.emplace (this, ZevPictures::WhiteControlButton01_png, ZevPictures::WhiteControlButton01_pngSize);
    setUpTextButton (*saveB, "__save");
    addAndMakeVisible (saveB);

    auto* close = closeButton.emplace (this, ZevPictures::WhiteIconClose_png, ZevPictures::WhiteIconClose_pngSize);
    close->setButtonText (translateKey ("__close"));
    close->setTitle (translateKey ("__close"));
    close->setTooltip (translateKey ("__close"));
    addAndMakeVisible (close);

    const auto& current = manager->getCurrentPreset();
    // Item ids start at 1 because a JUCE combo box uses id 0 for "nothing selected". Genre 0
    // therefore has id 1, and whoever reads the id back has to subtract 1. A stored category that
    // matches no genre leaves the box without a selection.
    auto* category = categoryBox.emplace (nullptr, ZevPictures::WhiteIconSelection_png, ZevPictures::WhiteIconSelection_pngSize, false);
    for (int i = 0; i < 13; ++i)
        category->addItem (juce::translate (kPresetGenres[i]), i + 1);
    // The box shows translated names: match the stored category against the stored names.
    for (int i = 0; i < 13; ++i)
        if (equalsIgnoreCase (kPresetGenres[i], current.category))
            category->setSelectedId (i + 1, juce::dontSendNotification);
    category->setLookAndFeel (getLookAndFeelWhite());
    category->setTooltip (translateKey ("PLCatBox"));
    category->setTitle (translateKey ("PLCatBox"));
    addAndMakeVisible (category);

    setUpField (*authorLabel.emplace (nullptr, nullptr, 0, false), current.author, "AuthorLbl");
    addAndMakeVisible (authorLabel.get());
    setUpField (*nameLabel.emplace (nullptr, nullptr, 0, false), current.name, "presetNameLbl");
    addAndMakeVisible (nameLabel.get());

    // The listed current preset's folder; without one (or after the root moved) the kind's root folder.
    const auto listed = manager->getCurrentPresetInfo().path;
    folder = listed.isEmpty() ? manager->getRootFolder() : zev::presets::getParentPath (listed);
    // The leading "*" serves as a file pattern; targetPathFor() cuts it off to get the extension
    // with its dot.
    wildcard = "*." + manager->getFileExtension();
    title = manager->getManagerName();
    path->setText ("Path", folder);
}

// The fields are torn down here by hand, before the members and the base class go. That includes
// titleIcon, which the subclasses create but this class owns.
PresetSaveDialog::~PresetSaveDialog()
{
    fileChooser.reset();
    // Ends a box that is still open with result 0. JUCE delivers the result later, when the
    // SafePointer held by showAlert() is already null, so no answer runs on the destroyed dialog.
    if (auto* a = alert.getComponent())
        if (auto* w = dynamic_cast<juce::AlertWindow*> (a))
            w->exitModalState (0);
    // Detaches the shared look before the box is destroyed, matching the setLookAndFeel call in
    // the constructor.
    if (categoryBox)
        categoryBox->setLookAndFeel (nullptr);
    titleIcon.reset();
    nameLabel.reset();
    authorLabel.reset();
    categoryBox.reset();
    closeButton.reset();
    saveButton.reset();
    browseButton.reset();
    pathLabel.reset();
    setLookAndFeel (nullptr);
}

// Joins folder, name and extension without checking the name; save() does that first. For other
// kinds than riffs the extension is the wildcard minus its star: "*.xyz" and "Lead" give
// "Lead.xyz" in the folder.
juce::String PresetSaveDialog::targetPathFor (const juce::String& name) const
{
    const auto extension = kind == KQPresetManager::kindRiff ? kRiffFileExtension : wildcard.substring (1);
    return zev::presets::joinPath (folder, name + extension);
}

bool PresetSaveDialog::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        // Escape takes the same path as a click on the close button. triggerClick() posts the
        // click, so the panel hides shortly after this method has returned.
        if (closeButton)
            closeButton->triggerClick();
        return true;
    }
    return false;
}

// Closing only hides the panel. Deleting it is left to the owner, who can read saved, presetName
// and presetPath until then.
void PresetSaveDialog::buttonClicked (juce::Button* b)
{
    if (b == saveButton.get())
        save();
    else if (b == browseButton.get())
        browse();
    else if (b == closeButton.get())
        setVisible (false);
}

// showAsync() returns no handle to its box, so the box is found by comparing the front modal
// component before and after the call. If the front one is unchanged, alert stays null. `then` may
// be empty for a plain notice.
void PresetSaveDialog::showAlert (const juce::MessageBoxOptions& options, std::function<void (int)> then)
{
    juce::Component::SafePointer<PresetSaveDialog> safe (this);
    auto* before = juce::ModalComponentManager::getInstance()->getModalComponent (0);
    juce::AlertWindow::showAsync (options, [safe, then] (int result) {
        // The owner may have deleted the dialog while its box was open (the loading window opened).
        if (safe == nullptr)
            return;
        // Cleared before `then` runs, because the answer may open another box: a confirmed replace
        // that fails shows the failure notice. Clearing afterwards would wipe the pointer to that
        // new box.
        safe->alert = nullptr;
        if (then)
            then (result);
    });
    auto* shown = juce::ModalComponentManager::getInstance()->getModalComponent (0);
    alert = shown != before ? shown : nullptr;
}

void PresetSaveDialog::save()
{
    // One box at a time: a further save is ignored while a question or notice of this dialog is
    // open.
    if (alert != nullptr)
        return;
    const auto name = nameLabel->getText();
    if (const auto problem = zev::presets::presetNameProblem (name); problem.isNotEmpty())
    {
        showAlert (juce::MessageBoxOptions()
                       .withIconType (juce::MessageBoxIconType::InfoIcon)
                       .withTitle (translateKey ("Info"))
                       .withMessage (translateKey (problem))
                       .withButton (translateKey ("OK"))
                       .withAssociatedComponent (this),
                   nullptr);
        return;
    }
    // Name and path are fixed here, before any question. writeTarget() works from presetPath, so
    // the file written is the one the question was about, whatever the fields hold by then.
    presetName = name;
    presetPath = targetPathFor (name);
    // exists() is also true for a folder of that name, not just for a file.
    if (juce::File (presetPath).exists())
    {
        // Capturing plain `this` is enough, since showAlert() calls the answer only while the
        // dialog lives. Any result but 1 writes nothing and leaves the panel open with its input.
        showAlert (makeFileExistsWarning (this), [this] (int result) {
            if (result == 1)
                writeTarget();
        });
        return;
    }
    writeTarget();
}

// On failure the panel stays visible with its fields intact, so the user can change the name or
// folder and try again.
void PresetSaveDialog::writeTarget()
{
    if (savePreset (presetPath))
    {
        setVisible (false);
        // Set before the change message goes out. sendChangeMessage() is asynchronous, so the
        // listener runs later and finds the panel hidden and saved already true.
        saved = true;
        sendChangeMessage();
        return;
    }
    showAlert (makeSaveFailedWarning (this), nullptr);
}

PresetSaveDialog::Chooser& PresetSaveDialog::browseChooser()
{
    // One function object shared by all dialogs. The accessor returns a reference, so assigning to
    // it replaces the chooser for every later browse.
    static Chooser chooser = [] (PresetSaveDialog& dialog, const juce::File& initial, const juce::String& pattern,
                                 std::function<void (const juce::File&)> done) {
        // The chooser is kept in the dialog because it has to outlive this call: launchAsync()
        // returns at once, and a local chooser would be destroyed before the user could answer.
        dialog.fileChooser = std::make_unique<juce::FileChooser> ("Save File As", initial, pattern, true);
        dialog.fileChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                             | juce::FileBrowserComponent::warnAboutOverwriting
                                             | juce::FileBrowserComponent::doNotClearFileNameOnRootChange,
                                         [done] (const juce::FileChooser& fc) { done (fc.getResult()); });
    };
    return chooser;
}

void PresetSaveDialog::browse()
{
    auto name = nameLabel->getText();
    // The current preset's name is only a suggestion for the chooser. The name field stays empty
    // unless a file is picked.
    if (name.isEmpty())
        name = manager->getCurrentPreset().name;
    const bool riff = kind == KQPresetManager::kindRiff;
    // Here the extension carries no dot, unlike in targetPathFor(). The file name and the pattern
    // below add it, which gives "*.briff" for riffs.
    const auto extension = riff ? juce::String ("briff") : manager->getFileExtension();
    const juce::File initial (zev::presets::joinPath (folder, name + "." + extension));
    juce::Component::SafePointer<PresetSaveDialog> safe (this);
    browseChooser() (*this, initial, "*." + extension, [safe] (const juce::File& chosen) {
        if (safe == nullptr || chosen == juce::File())
            return;
        safe->folder = chosen.getParentDirectory().getFullPathName();
        safe->pathLabel->setText ("Path", safe->folder);
        // The extension is dropped because targetPathFor() appends it again: picking "Solo.briff"
        // puts "Solo" in the field. The name still has to pass the checks in save().
        safe->nameLabel->setText (chosen.getFileNameWithoutExtension(), juce::dontSendNotification);
        safe->repaint();
    });
}

// The captions take their height from the fields, so the layout must have run before. The offset
// of 6 centres a 14-pixel caption on a 26-pixel field, as (26 - 14) / 2 = 6. typeCaption and
// typeJustification are read only when withType is true.
void PresetSaveDialog::paintTitleAndCaptions (juce::Graphics& g, bool withType, juce::Rectangle<int> typeCaption,
                                              juce::Justification typeJustification)
{
    const auto titleFont = getLanguageTitleFont();
    g.setFont (titleFont);
    g.setColour (juce::Colour (0xff3c3c3c));
    // The rectangle is exactly as wide as the text, so the title starts at x = 65 although it is
    // drawn centred.
    g.drawText (title, juce::Rectangle<int> (65, 25, textWidth (titleFont, title), 18), juce::Justification::centred, true);

    g.setFont (getLanguageFont());
    g.setColour (juce::Colour (0xff000000));
    const auto left = juce::Justification::centredLeft;
    g.drawText (translateKey ("Path"), juce::Rectangle<int> (42, 78, 32, 14), left, true);
    g.drawText (translateKey ("Name"), juce::Rectangle<int> (41, nameLabel->getY() + 6, 54, 14), left, true);
    g.drawText (translateKey ("Author"), juce::Rectangle<int> (41, authorLabel->getY() + 6, 44, 14), left, true);
    g.drawText (translateKey ("Cat"), juce::Rectangle<int> (41, categoryBox->getY() + 6, 54, 14), left, true);
    if (withType)
        g.drawText (translateKey ("Type"), typeCaption, typeJustification, true);
}

//==============================================================================
GlobalPresetSaveDialog::GlobalPresetSaveDialog (juce::ChangeListener* listener, ZUNParameterList* list)
    : PresetSaveDialog (listener, list, KQPresetManager::kindGlobal)
{
    auto menu = loadCachedImage (ZevPictures::MenuMain_png, ZevPictures::MenuMain_pngSize);
    auto* icon = titleIcon.emplace (nullptr);
    // Cuts the second 54-pixel square, rows 54 to 107, out of the image. An image that did not
    // load is passed on as it is, as there is nothing to clip.
    icon->setImage (menu.isValid() ? menu.getClippedImage ({ 0, 54, 54, 54 }) : menu);
    addAndMakeVisible (icon);

    auto* type = typeBox.emplace (nullptr, ZevPictures::WhiteIconSelection_png, ZevPictures::WhiteIconSelection_pngSize, false);
    for (int i = 0; i < kPresetStyleTags.size(); ++i)
        type->addItem (juce::translate (kPresetStyleTags[i]), i + 1);
    const auto currentType = manager->getCurrentPreset().type;
    // Unlike the category match in the base, this comparison is exact, including case. Without a
    // match the box stays empty and a save writes an empty type.
    for (int i = 0; i < kPresetStyleTags.size(); ++i)
        if (kPresetStyleTags[i] == currentType)
            type->setSelectedId (i + 1, juce::dontSendNotification);
    type->setLookAndFeel (getLookAndFeelWhite());
    type->setTooltip (translateKey ("PSTypeBox"));
    type->setTitle (translateKey ("PSTypeBox"));
    addAndMakeVisible (type);

    setLookAndFeel (getLookAndFeelWhite());
    // Must come last: setSize() calls resized() at once, and that uses every child, including the
    // icon and type box made above.
    setSize (520, 342);
}

GlobalPresetSaveDialog::~GlobalPresetSaveDialog()
{
    if (typeBox)
        typeBox->setLookAndFeel (nullptr);
    typeBox.reset();
}

// Ids are turned back into table indices by subtracting 1, so id 3 reads entry 2. Id 0, nothing
// chosen, must not reach the tables.
bool GlobalPresetSaveDialog::savePreset (const juce::String& path)
{
    // The boxes show translations: the file gets the stored names (empty when nothing is chosen).
    const int t = typeBox->getSelectedId(), c = categoryBox->getSelectedId();
    const auto type = t >= 1 ? kPresetStyleTags[t - 1] : juce::String();
    const auto category = c >= 1 ? kPresetGenres[c - 1] : juce::String();
    if (! manager->saveGlobalPreset (path, authorLabel->getText(), type, category))
        return false;
    // Reached only after a successful write, so a failed save leaves the settings marked as
    // modified.
    params->resetModifiedState();
    return true;
}

// Each row hangs on the one above, so moving nameLabel shifts the rest: name at 108, browse at
// 146, author at 182, category at 218, type at 254. The save button hangs on the bottom edge
// instead, at 342 - 48 = 294.
void GlobalPresetSaveDialog::resized()
{
    WhiteComponent::resized();
    titleIcon->setBounds (22, 21, 27, 27);
    pathLabel->setBounds (80, 78, 410, 14);
    nameLabel->setBounds (122, 108, 360, 26);
    browseButton->setBounds (392, nameLabel->getY() + 38, 90, 20);
    authorLabel->setBounds (122, browseButton->getY() + 36, 360, 26);
    categoryBox->setBounds (122, authorLabel->getY() + 36, 200, 26);
    typeBox->setBounds (382, categoryBox->getY() + 36, 100, 26);
    saveButton->setBounds (392, getHeight() - 48, 90, 20);
    closeButton->setBounds (getWidth() - 42, 22, 26, 26);
}

void GlobalPresetSaveDialog::paint (juce::Graphics& g)
{
    WhiteComponent::paint (g);
    // The type caption stands left of its box, in the box's row.
    paintTitleAndCaptions (g, true, { categoryBox->getX() + 176, typeBox->getY() + 6, 54, 14 },
                           juce::Justification::centredLeft);
}

//==============================================================================
FXPresetSaveDialog::FXPresetSaveDialog (juce::ChangeListener* listener, ZUNParameterList* list, int presetKind)
    : PresetSaveDialog (listener, list, presetKind)
{
    auto* icon = titleIcon.emplace (nullptr, ZevPictures::WhiteTitleFX_png, ZevPictures::WhiteTitleFX_pngSize);
    addAndMakeVisible (icon);
    setLookAndFeel (getLookAndFeelWhite());
    // Last for the same reason as in the global dialog. Without a type row the panel needs less
    // height.
    setSize (520, 316);
}

FXPresetSaveDialog::~FXPresetSaveDialog() = default;

bool FXPresetSaveDialog::savePreset (const juce::String& path)
{
    const int index = categoryBox->getSelectedItemIndex();
    // The index is -1 when nothing is chosen, and jmax() turns that into 0, the first genre.
    // Unlike the global dialog, this never stores an empty category.
    const auto category = kPresetGenres[juce::jmax (index, 0)];
    return manager->saveFxPreset (path, authorLabel->getText(), category);
}

void FXPresetSaveDialog::resized()
{
    WhiteComponent::resized();
    titleIcon->setBounds (22, 21, 27, 27);
    pathLabel->setBounds (80, 78, 410, 14);
    nameLabel->setBounds (122, 108, 360, 26);
    browseButton->setBounds (392, nameLabel->getY() + 38, 90, 20);
    authorLabel->setBounds (122, browseButton->getY() + 36, 360, 26);
    categoryBox->setBounds (122, authorLabel->getY() + 36, 200, 26);
    saveButton->setBounds (392, getHeight() - 48, 90, 20);
    closeButton->setBounds (getWidth() - 42, 22, 26, 26);
}

void FXPresetSaveDialog::paint (juce::Graphics& g)
{
    WhiteComponent::paint (g);
    // With false the empty rectangle is never used.
    paintTitleAndCaptions (g, false, {}, juce::Justification::centredLeft);
}
