/*
 * Puts together the instrument view: prepared pictures, tuning pegs, the fretboard and the note
 * label. A peg turned by the user goes through its binding to retune(), which records a riff edit
 * if the processor is a Zev2AudioProcessor and otherwise writes the parameter directly; both ways
 * end in setTunerText(), which refreshes the label and calls onRetuned. InstrumentBodyContainer
 * shows a strip of a body component in front of a centred backdrop, and HorizontalResizer passes
 * vertical drags to its callbacks.
 */
#include "ui/editor/InstrumentBody.h"

#include "core/Zev2AudioProcessor.h"

#include "core/base/EditorUpdateCodes.h"
#include "core/base/KQParameterList.h"
#include "core/base/KQPluginController.h"
#include "core/base/KQPluginExtAPI.h"
#include "core/base/Language.h"
#include "tables/KeyboardTables.h"
#include "ui/editor/EditorPictures.h"

#include <ZevInstrumentPictures.h>
#include <ZevPictures.h>

namespace I = ZevInstrumentPictures;

namespace
{
struct TunerPlace
{
    const char* picture;
    int size;
    int x, y;
};

// By string number, 4 (the lowest) first.
const char* const kTunerTips[4] = { "tuner4", "tuner3", "tuner2", "tuner1" };

// The index is shared: entry i is the peg for tip i and for the parameter that paramIdAt() gives
// for i, so the order must match kTunerTips.
const TunerPlace kTuners[4] = { { I::ZEVTuner1_png, I::ZEVTuner1_pngSize, 195, 238 },
                                { I::ZEVTuner2_png, I::ZEVTuner2_pngSize, 132, 234 },
                                { I::ZEVTuner3_png, I::ZEVTuner3_pngSize, 116, 161 },
                                { I::ZEVTuner4_png, I::ZEVTuner4_pngSize, 166, 159 } };
} // namespace

InstrumentBody::InstrumentBody (KQParameterList& list, KQPluginExtAPI* processorToUse, KQPluginController& controllerToUse,
                                const KQPerformanceSources& sourcesToUse, bool isMainPage)
    : mainPage (isMainPage), parameterList (list), processor (processorToUse), controller (controllerToUse), sources (sourcesToUse),
      bindings (processorToUse)
{
    // Both at screen size already: the top 1280 x 570 of the backdrop and the body cut to whole pixels.
    if (mainPage)
        backgroundImage = halfSizePicture (I::ZEVBackground_png, I::ZEVBackground_pngSize).getClippedImage ({ 0, 0, 1280, 570 });
    const auto body = halfSizePicture (I::ZEVBody01_png, I::ZEVBody01_pngSize);
    bodyImage = body.getClippedImage ({ 0, 0, body.getWidth(), 570 });

    for (int i = 0; i < 4; ++i)
    {
        auto& binding = bindings.add();
        auto* tuner = &binding.attach (*tuners.add (&binding, 1.0, kTuners[i].picture, kTuners[i].size, &parameterList,
                                                    paramIndex (paramIdAt (ParamId::str4Tuner, i))));
        binding.onUserChange = [this, i] (float value) { retune (i, (int) value); };
        binding.onWidgetChanged = [this, i] { setTunerText (i); };
        tuner->setTooltip (translateKey (kTunerTips[i]));
        addAndMakeVisible (tuner);
    }

    stringAssignmentMarker.emplace (loadCachedImage (ZevPictures::StringAssignment_png, ZevPictures::StringAssignment_pngSize));
    addChildComponent (stringAssignmentMarker.get());
    stringAssignmentMarker->setVisible (sources.readStringAssignment() != -1);

    head.emplace (loadCachedImage (I::ZEVHead_png, I::ZEVHead_pngSize));
    // Added after the pegs, the head lies in front of them, so it lets clicks through to whatever
    // it covers.
    head->setInterceptsMouseClicks (false, false);
    addAndMakeVisible (head.get());

    fretboard.emplace (juce::Image(), &controller, sources, (int) parameterList.getParameterValue (ParamId::mCapo));
    addAndMakeVisible (fretboard.get());

    noteLabel.emplace();
    addAndMakeVisible (noteLabel.get());
    fretboard->noteLabel = noteLabel.get();

    if (mainPage)
    {
        // One opaque picture of the body over its backdrop: a vibrating string then costs one copy beneath it.
        juce::Image composed (juce::Image::RGB, 1280, 570, false);
        {
            juce::Graphics g (composed);
            g.drawImageAt (backgroundImage, 0, 0);
            g.drawImageAt (bodyImage, 0, 0);
        }
        // From here on the body is part of the background. The image was not cleared and the
        // component declares itself opaque, so the backdrop has to cover all 1280 x 570 pixels.
        backgroundImage = composed;
        setOpaque (true);
        // Comes last because setSize() calls resized(), which uses the fretboard, label, marker
        // and head.
        setSize (1280, 570);
    }
    else
    {
        setSize (bodyImage.getWidth(), 570);
    }
}

InstrumentBody::~InstrumentBody() = default;

void InstrumentBody::paint (juce::Graphics& g)
{
    if (mainPage)
        g.drawImageAt (backgroundImage, 0, 0);
    else
        g.drawImageAt (bodyImage, 0, 0);
}

void InstrumentBody::resized()
{
    fretboard->setBounds (210, 140, 1018, 127);
    for (int i = 0; i < 4; ++i)
        if (auto* t = tuners[i])
            t->setBounds (kTuners[i].x, kTuners[i].y, 111, 51);

    const int parentWidth = getParentComponent() != nullptr ? getParentWidth() : 0;
    // Centres the label in the parent, then subtracts this component's x to get local coordinates.
    // A label 150 wide in a parent 1280 wide, with the body at x 0, gets (1280 - 150) / 2 = 565,
    // the value also used without a parent.
    const int labelX = getParentComponent() != nullptr ? (parentWidth - noteLabel->getWidth()) / 2 - getX() : 565;
    noteLabel->setTopLeftPosition (labelX, 270);

    const int v = sources.readStringAssignment();
    // The table runs from assignment 3 down to 0: 3 gives entry 0, y 174, and 0 gives entry 3, y
    // 250.
    if (v >= 0 && v <= 3)
        stringAssignmentMarker->setTopLeftPosition (1235, kStringAssignmentMarkerY[3 - v]);
    head->setTopLeftPosition (40, 182);
}

void InstrumentBody::updateStringAssignmentMarker()
{
    const int v = sources.readStringAssignment();
    if (v < 0 || v > 3)
    {
        stringAssignmentMarker->setVisible (false);
        return;
    }
    stringAssignmentMarker->setTopLeftPosition (1235, kStringAssignmentMarkerY[3 - v]);
    stringAssignmentMarker->setVisible (true);
}

void InstrumentBody::setStringActive (int string, bool active)
{
    if (string < 0 || string > 3)
        return;
    if (auto* s = fretboard->getString (string))
        s->setActive (active);
}

void InstrumentBody::setCapoFret (int fret) { fretboard->setCapoFret (fret); }

void InstrumentBody::repaintFretboard()
{
    fretboard->repaint();
}

void InstrumentBody::addFretboardListener (juce::ActionListener* listener) { fretboard->addActionListener (listener); }

void InstrumentBody::setNoteLabelOutlineThickness (float thickness) { noteLabel->setOutlineThickness (thickness); }

juce::String InstrumentBody::tunerText (int tuner, int tuning)
{
    const auto& name = openStringName (tuner, tuning);
    // Tuner 0 is string 4, so at tuning -1 it reads "String 4, Tune -1, " followed by the open
    // string's name.
    const int number = 4 - tuner;
    if (getLanguageIndex() == 1)
        return juce::String (number) + juce::String (juce::CharPointer_UTF8 ("\xe5\xbc\xa6, \xe8\xb0\x83\xe9\x9f\xb3")) + juce::String (tuning)
               + ", " + name;
    return "String " + juce::String (number) + ", Tune " + juce::String (tuning) + ", " + name;
}

void InstrumentBody::setTunerText (int i)
{
    if (auto* t = tuners[i])
        noteLabel->setText (tunerText (i, (int) t->getValue()));
    if (onRetuned)
        onRetuned();
}

void InstrumentBody::retune (int i, int newTuning)
{
    auto* binding = bindings.find (tuners[i]);
    if (binding == nullptr)
        return;
    // The old value comes from the parameter, since the peg may already show the new one. Equal
    // values end here, so no empty edit is recorded.
    const int oldTuning = (int) parameterList.getParameterValue (binding->getParameterIndex());
    if (oldTuning == newTuning)
        return;

    // The retune is the riff's "Change Tuner" edit: its notes move with the string and undo with it. The
    // undo outlives this view, so it reaches the tuner through the processor alone.
    if (auto* owner = dynamic_cast<Zev2AudioProcessor*> (processor))
    {
        auto& edits = owner->getRiffer().getEditController();
        const int index = binding->getParameterIndex();
        auto* target = owner;
        edits.beginTransaction ("Change Tuner", true);
        // The tuning is an argument rather than a capture, so the same function can write the old
        // value as well as the new. It keeps a plain pointer to the processor, which must outlive
        // the recorded edit.
        edits.setTuner (i, oldTuning, newTuning, [target, index] (int value) {
            target->setParameterFromControl (index, (float) value, nullptr);
            target->getController().postUpdate (EditorUpdateCode::riffChanged);
        });
        setTunerText (i);
        return;
    }
    binding->writeAndRefreshWidget ((float) newTuning);
    controller.postUpdate (EditorUpdateCode::riffChanged);
    setTunerText (i);
}

//==============================================================================
InstrumentBodyContainer::InstrumentBodyContainer (juce::Component& bodyToShow)
    : body (bodyToShow), background (loadCachedImage (ZevPictures::RifferInsBG01_png, ZevPictures::RifferInsBG01_pngSize))
{
    setOpaque (true);
    setSize (1280, 262);
    setInterceptsMouseClicks (false, true);
    setWantsKeyboardFocus (false);
    addAndMakeVisible (body);
}

// Up to 2560 wide, the source is twice the container's width around the middle of the backdrop:
// 1280 gives the range 1280 to 3840 of 5120. Odd widths subtract from 2559, so the source still
// starts on an even pixel: 1281 gives x 1278. Beyond 2560 the whole picture is used and moved in:
// 3000 gives (3000 - 2560) / 2 = 220 pixels on the left.
InstrumentBodyContainer::Backdrop InstrumentBodyContainer::backdropFor (int w) noexcept
{
    if (w <= 2560)
        return { { w % 2 == 0 ? 2560 - w : 2559 - w, 0, 2 * w, 524 }, 0, false };
    return { { 0, 0, 5120, 524 }, (w - 2560) / 2, true };
}

void InstrumentBodyContainer::paint (juce::Graphics& g)
{
    const auto b = backdropFor (getWidth());
    if (b.blackBars)
        g.fillAll (juce::Colour (0xff000000));
    drawImageHalfSize (g, b.x, 0, background.getClippedImage (b.source));
}

void InstrumentBodyContainer::resized()
{
    const int w = getWidth();
    // Raised by 54 pixels, so that a frame 262 high shows rows 54 to 315 of the body. A body wider
    // than the frame starts at its left edge.
    body.setTopLeftPosition (body.getWidth() < w ? (w - body.getWidth()) / 2 : 0, -54);
    // Called directly because moving a component does not trigger its resized(), and the note
    // label's position depends on the frame's width and the body's x.
    body.resized();
}

//==============================================================================
HorizontalResizer::HorizontalResizer (std::function<void (const juce::MouseEvent&)> down, std::function<void (int)> drag)
    : onMouseDown (std::move (down)), onDrag (std::move (drag))
{
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
}

void HorizontalResizer::mouseDown (const juce::MouseEvent& e)
{
    if (onMouseDown)
        onMouseDown (e);
}

void HorizontalResizer::mouseDrag (const juce::MouseEvent& e)
{
    // The whole distance since the press, not the step since the last event: pressed at y 4, a
    // pointer at 10 gives 6 and then at 12 gives 8.
    if (onDrag)
        onDrag (juce::roundToInt (e.position.y - e.mouseDownPosition.y));
}
