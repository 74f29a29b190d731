/*
 * Turns selected notes into controller curves and draws the controls that decide which lane each
 * slot shows. Slot lanes and visibility live in the riffer's content, while the active slot lives
 * in the shared lane state, so the widgets read both afresh instead of caching them. Lane buttons
 * report changes through their callback to the pane, which repaints its lane buttons and passes
 * the news to its own owner. The preset strip only reports an index; the map's preset method
 * merges the notes into tick ranges and writes one shape per range into the current lane.
 */
#include "ui/riffer/ControllerLeftPane.h"

#include "ui/kit/KQFonts.h"
#include "ui/kit/KQLookAndFeels.h"

#include <ZevPictures.h>

#include <cmath>

// The position in this table is the preset's number: applyCCPreset switches on it and the strip's
// buttons are created in the same order, so entries can't be reordered alone. The second text
// names the transaction and also supplies the button's title.
const std::array<CCPresetInfo, 6> kCCPresets { {
    { "CCAuto01_png", "CC - Auto Mod" },
    { "CCHold01_png", "CC - Hold" },
    { "CCExp02_png", "CC - Exp1" },
    { "CCExp01_png", "CC - Exp2" },
    { "CCBend02_png", "CC - Bend" },
    { "CCBend03_png", "CC - Release" },
} };

// Each note is compared only with the last range collected, so the merging relies on notes
// arriving in order of their start. Chords and legato runs thus get one shape instead of several
// overwriting each other.
std::vector<TickRange> presetNoteRanges (const RiffNoteList& notes)
{
    std::vector<TickRange> ranges;
    for (const auto& n : notes)
    {
        const auto r = TickRange::make (n->begin, n->end);
        if (! ranges.empty())
        {
            auto& last = ranges.back();
            if (r == last)
                continue;
            // The overlap is positive when the two share ticks. Notes that merely touch give 0 and
            // are caught by the second test: 0..480 followed by 480..960 becomes 0..960.
            const int overlap = juce::jmin (last.end, r.end) - juce::jmax (last.start, r.start);
            if (overlap > 0 || r.start == last.end)
            {
                last = { juce::jmin (last.start, r.start), juce::jmax (last.end, r.end) };
                continue;
            }
        }
        ranges.push_back (r);
    }
    // Short ranges are dropped only after merging, so touching notes of 2 and 4 ticks survive as
    // one range of 6, while a lone note of 3 ticks gets no shape.
    ranges.erase (std::remove_if (ranges.begin(), ranges.end(), [] (const TickRange& r) { return r.length() <= 3; }), ranges.end());
    return ranges;
}

//==============================================================================
void ControllerMap::applyCCPreset (int preset, const RiffNoteList& selectedNotes)
{
    if (preset < 0 || preset >= (int) kCCPresets.size())
        return;
    const auto ranges = presetNoteRanges (selectedNotes);
    // Preset 0 works from the notes themselves and needs no current lane, which is why it is
    // handled before the lane check.
    if (preset == 0)
    {
        edits.beginTransaction (kCCPresets[0].entryName, true);
        edits.addAutoModulation (selectedNotes);
        refreshHoverState();
        return;
    }
    const int lane = shared.currentLane;
    // The Velocity menu entry maps to a negative lane, which has no control points to write.
    // Leaving before beginTransaction keeps a refused preset from opening a transaction.
    if (lane < 0 || content.getControllerLane (lane) == nullptr)
        return;
    edits.beginTransaction (kCCPresets[(size_t) preset].entryName, true);
    const float top = laneRange (lane).getEnd();
    // Both helpers truncate to whole ticks: an eighth of a 100-tick range is 12.
    auto at = [] (int s, double f, int len) { return s + (int) (f * (double) len); };
    auto part = [] (double f, int span) { return (int) (f * (double) span); };
    for (const auto& r : ranges)
    {
        const int s = r.start, e = r.end, len = e - s;
        std::vector<std::pair<int, float>> shape;
        // Segment i runs from shape point i to point i + 1, and its anchor bends the curve between
        // them.
        std::vector<std::pair<int, std::pair<int, float>>> anchors;   // segment index, anchor
        switch (preset)
        {
            case 1:
                shape = { { s + 1, 0.63f * top }, { e, 0.0f } };
                break;
            case 2:
            {
                // For a range 0..480 the peak is at 240, with anchors at tick 156 (value 37) and
                // tick 376 (value 74).
                const int m = (s + e) / 2;
                shape = { { s, 0.0f }, { m, 100.0f }, { e, 0.0f } };
                anchors = { { 0, { s + part (0.65, m - s), 37.0f } }, { 1, { m + part (0.57, e - m), 74.0f } } };
                break;
            }
            case 3:
            {
                // Rises over the first quarter, stays level, and falls over the last. For 0..480
                // the corners are 120 and 360; the level segment 1 needs no anchor, so the anchors
                // belong to segments 0 and 2.
                const int a = s + len / 4, b = s + 3 * len / 4;
                shape = { { s, 0.0f }, { a, 100.0f }, { b, 100.0f }, { e, 0.0f } };
                anchors = { { 0, { s + part (0.65, a - s), 37.0f } }, { 2, { b + part (0.57, e - b), 74.0f } } };
                break;
            }
            case 4:
            {
                // The shape is over after a quarter of the range: for 0..480 it stays at the top
                // until 60 and reaches 0 at 120, bent at tick 75.
                const int a = at (s, 0.125, len), b = at (s, 0.25, len);
                shape = { { s, top }, { a, top }, { b, 0.0f } };
                anchors = { { 1, { a + part (0.25, b - a), 0.37f * top } } };
                break;
            }
            default:
            {
                // For 0..480 the corners are 60, 120 and 180 and the anchors 45 and 135, mirrored
                // around the level part.
                const int a = at (s, 0.125, len), b = at (s, 0.25, len), c = at (s, 0.375, len);
                shape = { { s, 0.0f }, { a, top }, { b, top }, { c, 0.0f } };
                anchors = { { 0, { s + part (0.75, a - s), 0.37f * top } }, { 2, { b + part (0.25, c - b), 0.37f * top } } };
                break;
            }
        }
        // Old points must go before the new curve is added; deleting afterwards would remove the
        // new points too.
        edits.deleteCCPointsInRange (lane, { s, e });
        const int type = preset == 1 ? ControlPoint::stair : ControlPoint::curve;
        const auto made = edits.addCCCurve (lane, type, ControlPoint::stair, shape);
        // Anchors can be placed only once the points exist, since they are addressed through what
        // addCCCurve returned. The bounds check covers a result shorter than the shape.
        for (const auto& [index, anchor] : anchors)
            if (index < (int) made.size())
                edits.moveCCAnchorPoint (lane, made[(size_t) index], anchor);
    }
    refreshHoverState();
}

//==============================================================================
ControllerButton::ControllerButton (int s, KQRiffer& r, ControllerLaneShared& sh, SortedSelectedElements& sel, std::function<void (int)> cb)
    : slot (s), riffer (r), shared (sh), selection (sel), callback (std::move (cb))
{
    setTitle (juce::translate ("__controllerSlot") + " " + juce::String (slot + 1));
    setWantsKeyboardFocus (true);
}

void ControllerButton::paint (juce::Graphics& g)
{
    const auto colour = juce::Colour (kControllerSlotColours[(size_t) slot]);
    g.setColour (colour.withAlpha (shared.activeSlot == slot ? 1.0f : 0.5f));
    g.drawRoundedRectangle (0.5f, 0.5f, 59.0f, 19.0f, 2.0f, 1.0f);
    g.setColour (juce::Colours::white);
    g.setFont (getFont (kFontDinRegular16).withHeight (13.0f));
    g.drawText (getControllerLaneName (riffer.getContent().getSlotLane (slot)), 4, 0, 54, 20, juce::Justification::centredLeft, false);
}

// Item ids are lane + 2 because JUCE reports 0 for a dismissed menu and 1 is taken by Velocity. A
// star marks lanes that already hold points.
juce::PopupMenu ControllerButton::buildLaneMenu() const
{
    juce::PopupMenu m;
    m.setLookAndFeel (getLookAndFeelV1());
    const auto& content = riffer.getContent();
    const int current = content.getSlotLane (slot);
    m.addItem (1, "Velocity", true, current == kVelocityLane);
    for (int lane = 0; lane < kControllerLaneCount; ++lane)
    {
        const auto* c = content.getControllerLane (lane);
        const bool hasPoints = c != nullptr && ! c->isEmpty();
        m.addItem (lane + 2, (hasPoints ? "* " : "") + getControllerLaneName (lane), true, current == lane);
    }
    return m;
}

void ControllerButton::applyLaneChoice (int result)
{
    if (result == 0)
        return;
    auto& content = riffer.getContent();
    // Reverses the menu ids: 1 becomes -1 for Velocity, 2 becomes lane 0.
    const int lane = result - 2;
    const int old = content.getSlotLane (slot);
    if (lane == old)
        return;
    if (lane >= 0)
        selection.getPointList (lane).clear();
    // A lane already shown in another slot is swapped, not duplicated. With lanes 3 and 7 in slots
    // 0 and 1, choosing 7 for slot 0 moves 3 to slot 1.
    for (int other = 0; other < kControllerSlotCount; ++other)
        if (other != slot && content.getSlotLane (other) == lane)
            content.setSlotLane (other, old);
    content.setSlotLane (slot, lane);
    if (callback)
        callback (slot);
}

// Hidden slots can't become active. The callback lets the pane repaint the previously active
// button, which would otherwise keep its full-strength outline.
void ControllerButton::activate()
{
    if (riffer.getContent().isSlotVisible (slot) && shared.activeSlot != slot)
    {
        shared.activeSlot = slot;
        if (callback)
            callback (slot);
        repaint();
    }
}

void ControllerButton::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
    {
        menu = buildLaneMenu();
        // An override receives the built menu in place of the screen; the choice then has to be
        // passed to applyLaneChoice by whoever set it.
        if (showMenuOverride)
        {
            showMenuOverride (menu);
            return;
        }
        // The menu answers later, when this button may already be deleted.
        juce::Component::SafePointer<ControllerButton> safe (this);
        menu.showMenuAsync (juce::PopupMenu::Options().withMousePosition(), [safe] (int r) {
            if (safe != nullptr)
                safe->applyLaneChoice (r);
        });
        return;
    }
    // A double click selects the lane's points. Its first press has already come through here as a
    // single click and activated the slot.
    if (e.getNumberOfClicks() == 2)
    {
        // Clearing has to precede the filling below, or it would wipe the points just selected.
        // Shift or Ctrl skips it.
        if (! e.mods.isShiftDown() && ! e.mods.isCtrlDown())
            selection.clearAll();
        const int lane = riffer.getContent().getSlotLane (slot);
        if (lane >= 0)
            if (const auto* c = riffer.getContent().getControllerLane (lane))
            {
                selection.getPointList (lane).setFrom (c->getPoints());
                selection.sendSelectionChanged();
                if (callback)
                    callback (slot);
            }
        return;
    }
    activate();
}

std::unique_ptr<juce::AccessibilityHandler> ControllerButton::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (
        *this, juce::AccessibilityRole::button,
        juce::AccessibilityActions()
            .addAction (juce::AccessibilityActionType::press, [this] { activate(); })
            .addAction (juce::AccessibilityActionType::showMenu, [this] {
                // Opens beside the button, since an assistive request has no meaningful mouse
                // position.
                menu = buildLaneMenu();
                juce::Component::SafePointer<ControllerButton> safe (this);
                menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this), [safe] (int r) {
                    if (safe != nullptr)
                        safe->applyLaneChoice (r);
                });
            }));
}

//==============================================================================
ControllerLeftPane::ControllerLeftPane (KQRiffer& r, ControllerLaneShared& sh, SortedSelectedElements& sel, std::function<void()> cb)
    : riffer (r), shared (sh), selection (sel), callback (std::move (cb))
{
    int eyeSize = 0;
    const auto* eyeData = ZevPictures::getNamedResource ("RiffButtonEye_png", eyeSize);
    for (int i = 0; i < kControllerSlotCount; ++i)
    {
        // Activating one slot deactivates another and a lane choice may swap two, so one button's
        // callback repaints the whole column.
        auto* b = laneButtons.add (i, riffer, shared, selection, [this] (int) {
            for (int k = 0; k < kControllerSlotCount; ++k)
                laneButtons[k]->repaint();
            if (callback)
                callback();
        });
        addAndMakeVisible (b);
        auto* eye = eyes.add (this, eyeData, eyeSize, false);
        eye->setToggleState (riffer.getContent().isSlotVisible (i), juce::dontSendNotification);
        eye->setTitle (juce::translate ("__controllerSlotShown") + " " + juce::String (i + 1));
        addAndMakeVisible (eye);
    }
}

// Call after the content's slots changed elsewhere. The eyes are set without notification, so
// buttonClicked doesn't run and write the state back.
void ControllerLeftPane::refreshFromRiff()
{
    for (int i = 0; i < kControllerSlotCount; ++i)
    {
        eyes[i]->setToggleState (riffer.getContent().isSlotVisible (i), juce::dontSendNotification);
        laneButtons[i]->repaint();
    }
}

void ControllerLeftPane::resized()
{
    for (int i = 0; i < kControllerSlotCount; ++i)
    {
        const int y = 10 + 30 * i;
        laneButtons[i]->setBounds (20, y, 60, 20);
        eyes[i]->setBounds (4, y, 13, 20);
    }
}

void ControllerLeftPane::paint (juce::Graphics& g) { g.fillAll (juce::Colour (0xff282828)); }

void ControllerLeftPane::buttonClicked (juce::Button* b)
{
    int slot = -1;
    for (int i = 0; i < kControllerSlotCount; ++i)
        if (eyes[i] == b)
            slot = i;
    if (slot < 0)
        return;
    auto& content = riffer.getContent();
    content.setSlotVisible (slot, b->getToggleState());
    // Hiding the active slot leaves none active (-1), in keeping with activate, and drops its
    // lane's selected points so that later edits don't touch points out of sight. Showing the slot
    // again doesn't reactivate it.
    if (! b->getToggleState())
    {
        if (shared.activeSlot == slot)
        {
            shared.activeSlot = -1;
            laneButtons[slot]->repaint();
        }
        selection.getPointList (content.getSlotLane (slot)).clear();
    }
    if (callback)
        callback();
}

//==============================================================================
CCPresetComponent::CCPresetComponent (std::function<void (int)> cb) : callback (std::move (cb))
{
    const auto tip = juce::translate ("__riffCCPresets");
    for (int i = 0; i < (int) kCCPresets.size(); ++i)
    {
        int size = 0;
        const auto* data = ZevPictures::getNamedResource (kCCPresets[(size_t) i].image, size);
        auto* b = buttons.add (this, data, size, juce::String());
        b->setTooltip (tip);
        // Only the part after the dash is announced: "CC - Hold" gives "Hold".
        b->setTitle (juce::String (kCCPresets[(size_t) i].entryName).fromFirstOccurrenceOf ("- ", false, false));
        addAndMakeVisible (b);
    }
    setTooltip (tip);
}

void CCPresetComponent::resized()
{
    for (int i = 0; i < buttons.size(); ++i)
        buttons[i]->setBounds (20 + 28 * i, 3, 26, 26);
}

void CCPresetComponent::paint (juce::Graphics& g)
{
    const auto r = getLocalBounds().toFloat();
    g.setColour (juce::Colour (0xff3c3c3c));
    g.fillRoundedRectangle (r, 3.0f);
    g.setColour (juce::Colour (0xff5a5a5a));
    g.drawRoundedRectangle (0.5f, 0.5f, r.getWidth() - 1.0f, r.getHeight() - 1.0f, 3.0f, 1.0f);
}

// An unknown button is reported as -1, which applyCCPreset ignores.
void CCPresetComponent::buttonClicked (juce::Button* b)
{
    int index = -1;
    for (int i = 0; i < buttons.size(); ++i)
        if (buttons[i] == b)
            index = i;
    if (callback)
        callback (index);
}
