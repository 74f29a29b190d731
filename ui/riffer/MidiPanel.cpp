/*
 * Generates riffs and humanizes, time-stretches and swing-quantizes them from one scrolling column
 * of controls. Scale, style, density and velocity choices are written straight to the riffer's
 * generatorScale and diceChoices, which also fill the boxes at construction; the humanize and
 * swing sliders hold one-off amounts that return to 0 once applied. The root follows the chord
 * from links.chordQuery while there is one, otherwise the riff's key or the user's pick.
 * Humanizing and stretching run inside a named edit transaction and then call the links so the
 * surrounding editor can refresh. The outer panel scrolls the column with its own bar.
 */
#include "ui/riffer/MidiPanel.h"

#include "riffer/KQRiffer.h"
#include "tables/ChordTables.h"
#include "tables/RiffEditTables.h"
#include "tables/SharedVocabulary.h"
#include "ui/kit/KQAlertWindow.h"
#include "ui/kit/KQFonts.h"
#include "ui/kit/KQLookAndFeels.h"
#include "ui/riffer/RightPaneCommon.h"
#include "ui/riffer/SortedSelectedElements.h"

namespace
{
// Numerator and denominator share the index of timeStretchBox, so both arrays must keep the order
// of kTimeStretchFactors. Index 3, for example, stretches by 4/3.
constexpr int kStretchNumerators[6] = { 1, 3, 2, 4, 3, 2 };
constexpr int kStretchDenominators[6] = { 2, 4, 3, 3, 2, 1 };
} // namespace

// Builds the controls from the riffer's current state without notifying, so filling a box does not
// write back to the riffer. The circle has to exist before updateFromChord, and all controls
// before setSize.
MidiWidgets::MidiWidgets (KQRiffer& r, SortedSelectedElements& s, Links l)
    : riffer (r), selection (s), links (std::move (l))
{
    keyIcon = RightPane::picture ("RiffIconKey_png");
    densityIcon = RightPane::picture ("RiffIconDensity_png");
    styleIcon = RightPane::picture ("RiffIconStyle_png");
    scaleIcon = RightPane::picture ("RiffIconScale_png");
    timeHumIcon = RightPane::picture ("RiffIconTimeHum_png");
    velHumIcon = RightPane::picture ("RiffIconVelHum_png");

    auto& scale = riffer.generatorScale;
    auto* box = makeBox (scaleBox, "__RiffScale", true);
    for (int i = 0; i < kChordScaleCount; ++i)
    {
        if (i == 34)
            box->getRootMenu()->addColumnBreak();
        if (i == kChordScaleUser)
            box->addSeparator();
        // Item ids are index + 1 because a JUCE combo box reserves id 0 for "nothing selected".
        // The rest of the class works with indices, apart from noteCountId in generateRiff.
        box->addItem (kChordScaleNames[i].name, i + 1);
    }
    // A notification here could reach comboBoxChanged, which uses the circle, and that is not made
    // until further down.
    box->setSelectedItemIndex (scale.getScaleIndex(), juce::dontSendNotification);

    box = makeBox (rootBox, "__RiffRootNote", false);
    for (int i = 0; i < kNoteNames.size(); ++i)
        box->addItem (kNoteNames[i], i + 1);
    // The root has its own handler; comboBoxChanged has no branch for this box.
    box->onChange = [this] { rootChanged(); };
    followingChord = false;

    box = makeBox (noteCountBox, "__RiffNoteNumber", true);
    for (int i = 0; i < kGenNoteCountChoices.size(); ++i)
        box->addItem (juce::translate (kGenNoteCountChoices[i]), i + 1);
    box->setSelectedItemIndex (riffer.diceChoices.noteCount, juce::dontSendNotification);

    box = makeBox (styleBox, "__RiffStyle", true);
    for (int i = 0; i < kGenStyleNames.size(); ++i)
        box->addItem (juce::translate (kGenStyleNames[i]), i + 1);
    box->setSelectedItemIndex (riffer.diceChoices.style, juce::dontSendNotification);

    box = makeBox (velocityVariationBox, "__RiffVelVar", true);
    for (int i = 0; i < kGenVelocityVariations.size(); ++i)
        box->addItem (kGenVelocityVariations[i], i + 1);
    box->setSelectedItemIndex (riffer.diceChoices.velocityVariation, juce::dontSendNotification);

    // The circle works on the scale's own editFlags(). Its change message leads to
    // changeListenerCallback, which finds the scale index that fits the flags.
    auto* c = circle.emplace (RightPane::picture ("RiffDiceChordBG_png"), RightPane::picture ("RiffDiceNote_png"), 12,
                              scale.editFlags(), scale.getRoot());
    c->addChangeListener (this);
    addAndMakeVisible (c);

    int size = 0;
    const auto* diceData = RightPane::pictureData ("RifferDiceDice_png", size);
    auto* d = diceButton.emplace (nullptr, diceData, size);
    d->hoverOverlay = false;
    d->setTitle (juce::translate ("__riffGen"));
    d->onClick = [this] { generateRiff(); };
    addAndMakeVisible (d);

    auto* positions = makeSlider (positionsSlider, "timeSwing", 100.0, "__riffTimeSwing");
    const auto unit = juce::translate ("ticks");
    positions->setLabelText (unit);
    if (containsNonAscii (unit))
        positions->setFont (getLanguageFont()); // the value font has no glyphs for a translated unit
    makeSlider (velocitiesSlider, "velSwing", 50.0, "__riffVelSwing");
    makeTextButton (humanizeButton, "__riffGen", "__riffGenC")->onClick = [this] { humanize(); };

    box = makeBox (timeStretchBox, "__RiffTimeStretchFactor", false);
    for (int i = 0; i < 6; ++i)
        box->addItem (kTimeStretchFactors[i], i + 1);
    // The factor is read when the stretch button is clicked, so a change of this box needs no
    // callback.
    box->removeListener (this);
    // Index 2 preselects the factor 2/3.
    box->setSelectedItemIndex (2, juce::dontSendNotification);
    makeTextButton (timeStretchButton, "__riffTimeStretch", "__RiffMidiTimeStretch")->onClick = [this] { timeStretch(); };

    makeSlider (swingSlider, "gridSwing", 100.0, "Swing");
    makeTextButton (quantizeButton, "Quantize", "__RiffQuanSwing")->onClick = [this] { swingQuantize(); };

    // False forces the first fill: with no chord the root box takes the riff's key, which the
    // polling variant would skip.
    updateFromChord (false);
    setOpaque (true);
    // Clicks on the bare background pass through, while the child controls still receive theirs.
    setInterceptsMouseClicks (false, true);
    // Comes last because setSize runs resized(), which dereferences the circle, the dice button
    // and all the boxes, sliders and buttons.
    setSize (contentWidth, contentHeight);
}

MidiWidgets::~MidiWidgets()
{
    // Stopped first so that no tick can run updateFromChord while the members are being torn down.
    stopTimer();
    if (circle)
        circle->removeChangeListener (this);
    currentChord.reset();
}

// Fills the slot and returns the new box for further set-up. The slot keeps it, so callers must
// not delete the pointer. The tooltip text doubles as the accessibility title.
KQSimpleCustomComboBox* MidiWidgets::makeBox (ComponentSlot<KQSimpleCustomComboBox>& slot, const char* tooltipKey, bool leftText)
{
    int size = 0;
    const auto* data = RightPane::pictureData ("IconSelection_png", size);
    auto* box = slot.emplace (this, data, size);
    if (leftText)
    {
        box->setJustificationType (juce::Justification::centredLeft);
        box->textInset = 12;
    }
    box->setTooltip (juce::translate (tooltipKey));
    box->setTitle (juce::translate (tooltipKey));
    addAndMakeVisible (box);
    return box;
}

// Makes a slider with whole steps from 0 to maximum, starting at 0. Zero means "leave unchanged"
// to humanize(), so the start value must stay neutral.
KQTextSlider* MidiWidgets::makeSlider (ComponentSlot<KQTextSlider>& slot, const char* name, double maximum, const char* tooltipKey)
{
    auto* slider = slot.emplace (nullptr, 1.0, nullptr, -1, nullptr, -1, name, false);
    slider->setRange (0.0, maximum, 1.0);
    slider->setValue (0.0, juce::dontSendNotification);
    slider->setTooltip (juce::translate (tooltipKey));
    slider->setTitle (juce::translate (tooltipKey));
    addAndMakeVisible (slider);
    return slider;
}

FXClickTextButton* MidiWidgets::makeTextButton (ComponentSlot<FXClickTextButton>& slot, const char* textKey, const char* tooltipKey)
{
    int size = 0;
    const auto* data = RightPane::pictureData ("BlackControlButton01_png", size);
    auto* button = slot.emplace (nullptr, data, size);
    button->setLookAndFeel (getLookAndFeelV1());
    button->setTextColour (juce::Colours::white);
    button->setButtonText (juce::translate (textKey));
    button->setTooltip (juce::translate (tooltipKey));
    addAndMakeVisible (button);
    return button;
}

//==============================================================================
void MidiWidgets::setScaleRoot (int root)
{
    auto& scale = riffer.generatorScale;
    // The scale is written only when the root differs, but the circle below is brought up to date
    // in either case, since it keeps a root of its own.
    if (root != scale.getRoot())
        scale.setRoot (root);
    if (circle)
    {
        circle->setRoot (root);
        circle->repaint();
    }
}

void MidiWidgets::rootChanged()
{
    const int i = rootBox->getSelectedItemIndex();
    // The index is negative when no item is selected; the scale then keeps its root.
    if (i < 0)
        return;
    setScaleRoot (i);
}

// Sets the root box, the scale and the circle from the current chord, or from the riff's key when
// there is none. The timer passes true, the constructor false.
void MidiWidgets::updateFromChord (bool onlyWhileFollowing)
{
    auto chord = links.chordQuery ? links.chordQuery() : ChordBlockPtr();
    // With no chord now and none at the last update, a poll must leave the box alone, or it would
    // overwrite the root picked by the user. When a chord has just gone, followingChord is still
    // true, so one more pass restores the key and unlocks the box; later polls stop here.
    if (onlyWhileFollowing && ! followingChord && chord == nullptr)
        return;
    followingChord = chord != nullptr;
    if (chord == nullptr)
    {
        rootBox->setSelectedItemIndex (riffer.getContent().getKeyRoot(), juce::dontSendNotification);
        rootBox->setEnabled (true);
    }
    else
    {
        const int root = chord->chord.root;
        rootBox->setSelectedItemIndex (root, juce::dontSendNotification);
        // The name is set as custom text as well; a root outside the note table gives an empty
        // text instead of an out-of-range read.
        rootBox->setCustomText (juce::isPositiveAndBelow (root, kNoteNames.size()) ? kNoteNames[root] : juce::String());
        // Locked while a chord decides the root, as the next poll would replace a manual pick
        // anyway.
        rootBox->setEnabled (false);
    }
    currentChord = chord;
    // Read back from the box so that both branches share one path to the scale; a negative index
    // leaves the scale's root as it was.
    const int r = rootBox->getSelectedItemIndex();
    if (r >= 0)
        setScaleRoot (r);
}

// Stores the new choice in the riffer at once. The boxes are told apart by pointer, so a new box
// that should be remembered needs a branch here.
void MidiWidgets::comboBoxChanged (juce::ComboBox* box)
{
    if (box == scaleBox.get())
    {
        const int i = scaleBox->getSelectedItemIndex();
        if (i >= 0)
            riffer.generatorScale.setScaleIndex (i);
        // The new scale index changes the notes the circle shows.
        circle->repaint();
    }
    else if (box == styleBox.get())
        riffer.diceChoices.style = styleBox->getSelectedItemIndex();
    else if (box == velocityVariationBox.get())
        riffer.diceChoices.velocityVariation = velocityVariationBox->getSelectedItemIndex();
    else if (box == noteCountBox.get())
        riffer.diceChoices.noteCount = noteCountBox->getSelectedItemIndex();
}

void MidiWidgets::timerCallback() { updateFromChord (true); }

// Handles the opposite direction to comboBoxChanged: notes edited on the circle select the
// matching scale in the box. Not notifying keeps the box from setting the scale index again.
void MidiWidgets::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != circle.get())
        return;
    auto& scale = riffer.generatorScale;
    scale.detectScaleIndex();
    scaleBox->setSelectedItemIndex (scale.getScaleIndex(), juce::dontSendNotification);
}

//==============================================================================
void MidiWidgets::generateRiff()
{
    RiffDiceChoice choice;
    // This is the item id, one above the index, whereas style and root are passed as indices.
    // Without a selection the id falls back to 17.
    choice.noteCountId = noteCountBox->getSelectedId() > 0 ? noteCountBox->getSelectedId() : 17;
    choice.style = juce::jmax (0, styleBox->getSelectedItemIndex());
    // The spread is the number at the start of the item's text, so the entries of
    // kGenVelocityVariations must begin with a number to have an effect.
    choice.velocitySpread = velocityVariationBox->getText().getIntValue();
    choice.root = juce::jmax (0, rootBox->getSelectedItemIndex());
    const int tick = links.cursorTick ? links.cursorTick() : 0;
    // The plan is worked out from the riffer, the choices and the cursor tick first, and then
    // applied in a second step.
    applyRiffDice (riffer, planRiffDice (riffer, choice, tick, dice));
    if (links.selectionRefresh)
        links.selectionRefresh();
}

void MidiWidgets::humanize()
{
    const auto& notes = selection.getSelectedNotes().getNotes();
    // Returning before beginTransaction avoids opening a transaction with nothing in it; the
    // sliders keep their values for a later selection.
    if (notes.empty())
        return;
    const int p = (int) positionsSlider->getValue();
    const int v = (int) velocitiesSlider->getValue();
    if (p == 0 && v == 0)
        return;
    auto& edits = riffer.getEditController();
    // At least one amount is non-zero from here on, so p == 0 means velocities alone.
    if (p == 0)
    {
        edits.beginTransaction ("Humanize Velocities", true);
        edits.humanizeVelocities (notes, v);
        velocitiesSlider->setValue (0.0, juce::dontSendNotification);
    }
    else if (v != 0)
    {
        // One transaction covers both edits, so they belong together under a single name.
        edits.beginTransaction ("Humanize Positions & Velocities", true);
        edits.humanizePositions (notes, p);
        edits.humanizeVelocities (notes, v);
        positionsSlider->setValue (0.0, juce::dontSendNotification);
        velocitiesSlider->setValue (0.0, juce::dontSendNotification);
    }
    else
    {
        edits.beginTransaction ("Humanize Positions", true);
        edits.humanizePositions (notes, p);
        positionsSlider->setValue (0.0, juce::dontSendNotification);
    }
    if (links.repaintMaps)
        links.repaintMaps();
}

void MidiWidgets::timeStretch()
{
    const int i = timeStretchBox->getSelectedItemIndex();
    // The index goes straight into the two six-entry arrays, so "nothing selected" (-1) has to
    // stop here.
    if (i < 0 || i >= 6)
        return;
    const int num = kStretchNumerators[i], den = kStretchDenominators[i];
    auto& edits = riffer.getEditController();
    // Checked before the transaction opens, so a stretch that does not fit shows the message and
    // changes nothing.
    if (! edits.timeStretchFits (num, den))
    {
        tell (juce::translate ("__riffTimeStretchTooLong"));
        return;
    }
    edits.beginTransaction ("Time-Stretch", true);
    const auto range = edits.timeStretch (num, den);
    auto& content = riffer.getContent();
    // The four string lanes are relinked over the range that the stretch returned; an empty range
    // leaves nothing to relink.
    if (! range.isEmpty())
        for (int s = 0; s < 4; ++s)
            content.relinkStringLane (s, range);
    if (links.afterEdit)
        links.afterEdit();
    if (range.end > content.getLengthInTicks())
    {
        // Grows the riff to hold the stretched end, up to kRiffMaxMeasures. With 1000 ticks per
        // measure, an end at 4500 gives 4500 / 1000 + 1 = 5 measures.
        const int m = juce::jmin (range.end / riffer.getTicksPerMeasure() + 1, kRiffMaxMeasures);
        // At the maximum the count may already be right, and then no measure change is made.
        if (m != content.measures)
            edits.setMeasureCount (m, links.measureCountHandler);
    }
    if (links.repaintMaps)
        links.repaintMaps();
}

void MidiWidgets::swingQuantize()
{
    if (links.swingQuantize)
        links.swingQuantize ((int) swingSlider->getValue());
    // Reset even when no swingQuantize link is set, so the button always leaves the slider at 0.
    swingSlider->setValue (0.0, juce::dontSendNotification);
}

// Prefers the owner's message display and falls back to an asynchronous alert box.
void MidiWidgets::tell (const juce::String& message)
{
    if (links.showMessage)
        links.showMessage (message);
    else
        showAlertAsync (this, juce::MessageBoxIconType::InfoIcon, juce::translate ("Info"), message, juce::translate ("OK"), {}, {});
}

//==============================================================================
void MidiWidgets::resized()
{
    // Rows are chained, each placed from one above it, so they must be set from top to bottom. The
    // pitch is 29: a 26 px control plus 3 px, where paint() puts the separator. rootBox at 157
    // puts velocityVariationBox at 186, and so on to scaleBox at 273. A step of 87, three rows,
    // leaves room for a button or gap and a caption.
    const int w = getWidth();
    circle->setBounds (-6, 4, 148, 148);
    // Centred on the circle: 45 + 23 = 68 = -6 + 74 across, and 55 + 23 = 78 = 4 + 74 down.
    diceButton->setBounds (45, circle->getY() + 51, 46, 46);
    rootBox->setBounds (27, 157, 60, 26);
    velocityVariationBox->setBounds (27, rootBox->getY() + 29, 60, 26);
    noteCountBox->setBounds (27, velocityVariationBox->getY() + 29, 90, 26);
    styleBox->setBounds (27, noteCountBox->getY() + 29, 90, 26);
    scaleBox->setBounds (27, styleBox->getY() + 29, 120, 26);
    positionsSlider->setBounds (27, scaleBox->getY() + 87, 60, 26);
    velocitiesSlider->setBounds (27, positionsSlider->getY() + 29, 60, 26);
    humanizeButton->setBounds (w - 92, velocitiesSlider->getBottom() + 6, 90, 20);
    timeStretchBox->setBounds (27, velocitiesSlider->getY() + 87, 60, 26);
    timeStretchButton->setBounds (w - 92, timeStretchBox->getBottom() + 6, 90, 20);
    swingSlider->setBounds (27, timeStretchBox->getY() + 87, 60, 26);
    quantizeButton->setBounds (w - 92, swingSlider->getBottom() + 6, 90, 20);
}

void MidiWidgets::paint (juce::Graphics& g)
{
    // Lines, icons and captions take their places from the controls' bounds, so a row moved in
    // resized() carries its decoration along.
    const int w = getWidth();
    g.fillAll (juce::Colour (RightPane::background));
    g.setColour (juce::Colours::black);
    auto line = [&g, w] (int y) { g.fillRect (0, y, w, 1); };
    line (rootBox->getY() - 1);
    for (auto* c : { (juce::Component*) rootBox.get(), (juce::Component*) velocityVariationBox.get(), (juce::Component*) noteCountBox.get(),
                     (juce::Component*) styleBox.get(), (juce::Component*) scaleBox.get() })
        line (c->getBottom() + 2);
    line (positionsSlider->getY() - 30);
    line (positionsSlider->getY() - 1);

    // Scales the picture to 26 x 26 at the left edge, in the 27 px margin before the controls, and
    // skips a picture that failed to load.
    auto icon = [&g] (const juce::Image& image, const juce::Component& row) {
        if (image.isValid())
            g.drawImage (image, 0, row.getY(), 26, 26, 0, 0, image.getWidth(), image.getHeight());
    };
    icon (keyIcon, *rootBox);
    icon (velHumIcon, *velocityVariationBox);
    icon (densityIcon, *noteCountBox);
    icon (styleIcon, *styleBox);
    icon (scaleIcon, *scaleBox);

    g.setColour (juce::Colours::black);
    line (positionsSlider->getBottom() + 2);
    line (velocitiesSlider->getBottom() + 2);
    // With timeStretchBox at 476 and swingSlider at 563 the lines fall at 446, 475, 504, 533, 562,
    // 591 and 620. The one at 533 closes the stretch button's row and also tops the swing caption.
    for (int y : { timeStretchBox->getY() - 30, timeStretchBox->getY() - 1, timeStretchBox->getBottom() + 2,
                   timeStretchBox->getBottom() + 31, swingSlider->getY() - 1, swingSlider->getBottom() + 2, swingSlider->getBottom() + 31 })
        line (y);

    RightPane::drawCaption (g, juce::translate ("__RiffMidiHum"), { 6, positionsSlider->getY() - 30, w - 6, 29 });
    RightPane::drawCaption (g, juce::translate ("__RiffMidiTimeStretch"), { 6, timeStretchBox->getY() - 30, w - 6, 29 });
    icon (timeHumIcon, *positionsSlider);
    icon (velHumIcon, *velocitiesSlider);
    RightPane::drawCaption (g, juce::translate ("__RiffGridSwing"), { 6, swingSlider->getY() - 30, w - 6, 29 });
}

//==============================================================================
MidiPanel::MidiPanel (KQRiffer& riffer, SortedSelectedElements& selection, MidiWidgets::Links links)
    : widgets (riffer, selection, std::move (links)), viewport (&widgets, nullptr, &scrollBar)
{
    addAndMakeVisible (viewport);
    addAndMakeVisible (scrollBar);
    // Paired with removeListener in the destructor.
    scrollBar.addListener (this);
    setInterceptsMouseClicks (false, true);
}

MidiPanel::~MidiPanel() { scrollBar.removeListener (this); }

void MidiPanel::resized()
{
    const int w = getWidth(), h = getHeight();
    // Of the 20 px kept free on the right, the 6 px bar takes the middle, with 7 px on either
    // side.
    viewport.setBounds (0, 0, w - 20, h);
    scrollBar.setBounds (w - 13, 0, 6, h);
    // The range depends on the panel's height as well as the content's, so it is set again on each
    // resize.
    RightPane::updateScrollRange (scrollBar, widgets.getHeight(), h);
}

void MidiPanel::paint (juce::Graphics& g) { g.fillAll (juce::Colour (RightPane::background)); }

// The wheel moves the bar, not the viewport; the bar then reports through scrollBarMoved, so wheel
// and drag share one path and stay in step.
void MidiPanel::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) { scrollBar.mouseWheelMove (e, wheel); }

void MidiPanel::scrollBarMoved (juce::ScrollBar* bar, double start)
{
    if (bar == &scrollBar)
        viewport.scrollBarMoved (bar, start);
}
