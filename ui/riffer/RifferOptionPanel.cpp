/*
 * Builds a column of six captioned controls and carries each change to the places that need it.
 * The constructor fills the controls from the variables behind the Values pointers without sending
 * notifications. A user's change then runs the control's handler, which updates the variable if
 * there is one and passes the value on to the riffer, its player, the settings or the note display
 * callback. Both metronome handlers end in rebuildMetronome(), because the player takes sound and
 * velocity together. Each pointer may be null; the control then starts from a fallback and still
 * works.
 */
#include "ui/riffer/RifferOptionPanel.h"

#include "core/base/LocalAppInfo.h"
#include "core/base/Settings.h"
#include "riffer/KQRiffer.h"
#include "tables/RiffNoteTables.h"
#include "tables/SharedVocabulary.h"
#include "ui/riffer/RightPaneCommon.h"

namespace
{
// Stores one option in the "info" section under the product code, so the same key can hold a
// different value for each product.
void writeOption (const juce::String& key, const juce::String& value)
{
    writeConfigValue ("info", juce::String (getAppInfo().getProductCode()), key, value);
}

// Translation keys in column order, used for both the painted captions and the control titles. The
// order must match the controls array in resized(), or captions would stand above the wrong
// controls.
const char* const kCaptionKeys[6] = { "Export", "NoteDisp", "Metronome", "MetronomeVel", "CursorMode", "FeedbackOfInfoBar" };

// Copies a plain array into the list type makeBox() takes. The caller must pass an n no larger
// than the array, since nothing here can check it.
juce::StringArray keysOf (const juce::String* keys, int n)
{
    juce::StringArray out;
    for (int i = 0; i < n; ++i)
        out.add (keys[i]);
    return out;
}
} // namespace

RifferOptionPanel::RifferOptionPanel (KQRiffer& r, const Values& v, std::function<void()> onNoteDisplay)
    : riffer (r), values (v), noteDisplayChanged (std::move (onNoteDisplay))
{
    // The handler is attached after makeBox() has set the initial selection, so building the page
    // writes nothing back. An index of -1 leaves the box with nothing selected.
    makeBox (exportBox, kStringAssignModeIds, values.exportMode != nullptr ? *values.exportMode : -1, kCaptionKeys[0])
        ->onChange = [this] { exportChanged(); };
    makeBox (noteDisplayBox, keysOf (kRiffNoteDisplayIds, 7), values.noteDisplay != nullptr ? *values.noteDisplay : -1,
             kCaptionKeys[1])
        ->onChange = [this] { noteDisplayChosen(); };
    makeBox (metronomeBox, keysOf (kFxNoteIds7, 7), values.metronomeSound != nullptr ? *values.metronomeSound : -1,
             kCaptionKeys[2])
        ->onChange = [this] { metronomeChanged(); };

    auto* slider = velocitySlider.emplace (this, 1.0, nullptr, -1, nullptr, -1, "metronome velocity", false);
    slider->setRange (0.0, 127.0, 1.0);
    slider->setValue (values.metronomeVelocity != nullptr ? *values.metronomeVelocity : 100, juce::dontSendNotification);
    slider->setTitle (juce::translate (kCaptionKeys[3]));
    addAndMakeVisible (slider);

    // Position 1 means the cursor stays, so true maps to 1 and false to 0. cursorModeChanged()
    // relies on this order.
    makeBox (cursorModeBox, { "riffMoveToStart", "riffStayAtCurrent" },
             values.staysAtStop != nullptr ? (*values.staysAtStop ? 1 : 0) : -1, kCaptionKeys[4])
        ->onChange = [this] { cursorModeChanged(); };
    // "Yes" comes first, so the mapping is reversed here: true selects position 0 and false
    // position 1.
    makeBox (feedbackBox, { "Yes", "No" }, values.infoBarFeedback != nullptr ? (*values.infoBarFeedback ? 0 : 1) : -1,
             kCaptionKeys[5])
        ->onChange = [this] { feedbackChanged(); };
}

KQSimpleCustomComboBox* RifferOptionPanel::makeBox (ComponentSlot<KQSimpleCustomComboBox>& slot, const juce::StringArray& keys,
                                                    int selectedIndex, const char* titleKey)
{
    int size = 0;
    const auto* data = RightPane::pictureData ("IconSelection_png", size);
    auto* box = slot.emplace (nullptr, data, size);
    // Item ids start at 1 because a JUCE combo box uses id 0 for "nothing selected".
    for (int i = 0; i < keys.size(); ++i)
    {
        const auto text = juce::translate (keys[i]);
        if (text.isNotEmpty())
            box->addItem (text, i + 1);
    }
    box->setSelectedItemIndex (selectedIndex, juce::dontSendNotification);
    box->setTitle (juce::translate (titleKey));
    addAndMakeVisible (box);
    return box;
}

// Uses the same mappings and fallbacks as the constructor, so a change to one must be made in the
// other too. The updates are silent: no handler runs, and the player's metronome is not set from
// here.
void RifferOptionPanel::refreshFromValues()
{
    auto show = [] (KQSimpleCustomComboBox& box, int index) { box.setSelectedItemIndex (index, juce::dontSendNotification); };
    show (*exportBox, values.exportMode != nullptr ? *values.exportMode : -1);
    show (*noteDisplayBox, values.noteDisplay != nullptr ? *values.noteDisplay : -1);
    show (*metronomeBox, values.metronomeSound != nullptr ? *values.metronomeSound : -1);
    velocitySlider->setValue (values.metronomeVelocity != nullptr ? *values.metronomeVelocity : 100, juce::dontSendNotification);
    show (*cursorModeBox, values.staysAtStop != nullptr ? (*values.staysAtStop ? 1 : 0) : -1);
    show (*feedbackBox, values.infoBarFeedback != nullptr ? (*values.infoBarFeedback ? 0 : 1) : -1);
}

int RifferOptionPanel::controlTop (int control) noexcept
{
    // Control 0 sits at 30 and control 1 at 88; each later one is 58 lower, so control 5 starts at
    // 88 + 58 * 4 = 320.
    return control <= 0 ? firstControlY : secondControlY + controlStep * (control - 1);
}

void RifferOptionPanel::resized()
{
    const int w = getWidth();
    // Top to bottom, in the order of kCaptionKeys.
    juce::Component* controls[6] = { exportBox.get(), noteDisplayBox.get(), metronomeBox.get(),
                                      velocitySlider.get(), cursorModeBox.get(), feedbackBox.get() };
    for (int i = 0; i < 6; ++i)
        controls[i]->setBounds (2, controlTop (i), w - 4, controlHeight);
}

void RifferOptionPanel::paint (juce::Graphics& g)
{
    const int w = getWidth();
    g.fillAll (juce::Colour (RightPane::background));
    g.setColour (juce::Colours::black);
    for (int i = 0; i < 6; ++i)
    {
        const int y = controlTop (i);
        g.fillRect (0, y - 1, w, 1);
        g.fillRect (0, y + controlHeight + 2, w, 1);
    }
    // Captions are painted after all the rules because they meet: the lower rule of control 0 is
    // at 30 + 26 + 2 = 58, which is also where the caption area of control 1 begins (88 - 30).
    for (int i = 0; i < 6; ++i)
        RightPane::drawCaption (g, juce::translate (kCaptionKeys[i]), { 0, controlTop (i) - 30, w, 28 });
}

void RifferOptionPanel::exportChanged()
{
    const int i = exportBox->getSelectedItemIndex();
    if (values.exportMode != nullptr)
        *values.exportMode = i;
    riffer.setExportMode (i);
    // The settings reader looks the stored text up among the mode names.
    writeOption ("riffExportMode", juce::isPositiveAndBelow (i, kStringAssignModeNames.size()) ? kStringAssignModeNames[i] : juce::String());
}

void RifferOptionPanel::noteDisplayChosen()
{
    const int i = noteDisplayBox->getSelectedItemIndex();
    if (values.noteDisplay != nullptr)
        *values.noteDisplay = i;
    // The text id is stored rather than the position. With nothing selected the index is -1, fails
    // the range test, and an empty string is stored.
    writeOption ("riffNoteDisp", juce::isPositiveAndBelow (i, 7) ? kRiffNoteDisplayIds[i] : juce::String());
    // Runs last, so the callback finds the new choice already in the variable.
    if (noteDisplayChanged)
        noteDisplayChanged();
}

void RifferOptionPanel::metronomeChanged()
{
    const int i = metronomeBox->getSelectedItemIndex();
    if (values.metronomeSound != nullptr)
        *values.metronomeSound = i;
    rebuildMetronome();
}

void RifferOptionPanel::sliderValueChanged (juce::Slider* s)
{
    // The listener callback does not say which slider it means, so any other slider is ignored.
    if (s != velocitySlider.get())
        return;
    const int v = (int) s->getValue();
    if (values.metronomeVelocity != nullptr)
        *values.metronomeVelocity = v;
    rebuildMetronome();
}

// Sends the complete pair to the player, whichever half changed. A missing variable is replaced by
// what its control shows, and the velocity is clamped, so a variable holding 140 is sent as 127.
void RifferOptionPanel::rebuildMetronome()
{
    const int sound = values.metronomeSound != nullptr ? *values.metronomeSound : metronomeBox->getSelectedItemIndex();
    const int velocity = values.metronomeVelocity != nullptr ? *values.metronomeVelocity : (int) velocitySlider->getValue();
    riffer.getPlayer().setMetronome (sound, juce::jlimit (0, 127, velocity));
}

void RifferOptionPanel::cursorModeChanged()
{
    const int i = cursorModeBox->getSelectedItemIndex();
    if (values.staysAtStop != nullptr)
        *values.staysAtStop = i != 0;
    riffer.getPlayer().setStopMode (i != 0 ? 1 : 0);
    // The stored option asks the opposite question: choosing "riffStayAtCurrent" (index 1) sets
    // the variable to true and the stop mode to 1, but writes "false" for going back to the start.
    writeOption ("riffAutoBackToStart", i != 0 ? "false" : "true");
}

void RifferOptionPanel::feedbackChanged()
{
    // Index 0 is "Yes", as laid out in the constructor.
    const bool on = feedbackBox->getSelectedItemIndex() == 0;
    if (values.infoBarFeedback != nullptr)
        *values.infoBarFeedback = on;
    writeOption ("riffInfoBarFeedbackEnabled", on ? "true" : "false");
}
