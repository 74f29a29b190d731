/*
 * Copies the available MIDI inputs once into three lists that share the row index, and shows them
 * as MidiDeviceItem rows inside a table. A click flips the item's mark at once and posts a change
 * message; changeListenerCallback later switches the input, reads back its real state and corrects
 * both the stored state and the mark. Until then the item counts as pending, and
 * refreshComponentForCell leaves its mark alone while it stays on the same row.
 */
#include "host/MidiDevicesSelector.h"

#include "host/HostFonts.h"

#include <TessaryPictures.h>

namespace tessary
{
MidiDeviceItem::MidiDeviceItem (juce::ChangeListener* listener, const juce::String& name, bool isOn, int r)
    : displayName (name), on (isOn), row (r)
{
    checkImage = juce::ImageCache::getFromMemory (TessaryPictures::MidiCheck_png, TessaryPictures::MidiCheck_pngSize);
    if (listener != nullptr)
        addChangeListener (listener);
    setTitle (name);
    setSize (450, 30);
}

void MidiDeviceItem::setName (const juce::String& name)
{
    if (name == displayName)
        return;
    displayName = name;
    setTitle (name);
    repaint();
}

void MidiDeviceItem::setOn (bool isOn)
{
    if (isOn == on)
        return;
    on = isOn;
    repaint();
}

void MidiDeviceItem::toggle()
{
    on = ! on;
    // Set before the message goes out, because change messages arrive later: a table refresh in
    // between would otherwise put the old mark back.
    changePending = true;
    repaint();
    sendChangeMessage();
}

void MidiDeviceItem::mouseUp (const juce::MouseEvent&) { toggle(); }

void MidiDeviceItem::paint (juce::Graphics& g)
{
    const int h = getHeight();
    if (checkImage.isValid())
    {
        // The picture holds two marks one above the other, off on top and on below. If it is 28
        // pixels high, half is 14 and an enabled input reads rows 14 to 27.
        const int half = checkImage.getHeight() / 2;
        const juce::Graphics::ScopedSaveState state (g);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (checkImage, 15, (h - 14) / 2, 14, 14, 0, on ? half : 0, checkImage.getWidth(), half);
    }
    const auto font = fontForText (getBaseFont (16), displayName);
    g.setFont (font);
    g.setColour (juce::Colour (0xffd2d2d2));
    const int textWidth = (int) std::ceil (font.getStringWidthFloat (displayName));
    // The text starts 10 pixels after the 14-pixel mark at 15. In a 450-pixel row it gets at most
    // 411 pixels, and a longer name ends in an ellipsis.
    g.drawText (displayName, 39, (h - 14) / 2, juce::jmin (textWidth + 6, juce::jmax (0, getWidth() - 39)), 14,
                juce::Justification::centredLeft, true);
}

std::unique_ptr<juce::AccessibilityHandler> MidiDeviceItem::createAccessibilityHandler()
{
    juce::AccessibilityActions actions;
    actions.addAction (juce::AccessibilityActionType::toggle, [this] { toggle(); });
    actions.addAction (juce::AccessibilityActionType::press, [this] { toggle(); });
    struct Handler : juce::AccessibilityHandler
    {
        Handler (MidiDeviceItem& i, juce::AccessibilityActions a)
            : juce::AccessibilityHandler (i, juce::AccessibilityRole::toggleButton, std::move (a)), item (i) {}
        juce::AccessibleState getCurrentState() const override
        {
            auto state = juce::AccessibilityHandler::getCurrentState().withCheckable();
            return item.isOn() ? state.withChecked() : state;
        }
        juce::String getTitle() const override { return item.getDisplayName(); }
        MidiDeviceItem& item;
    };
    return std::make_unique<Handler> (*this, std::move (actions));
}

//==============================================================================
MidiDevicesSelector::MidiDevicesSelector (juce::AudioDeviceManager& deviceManager)
    : MidiDevicesSelector (std::make_unique<DeviceManagerMidiInputs> (deviceManager))
{
}

MidiDevicesSelector::MidiDevicesSelector (std::unique_ptr<MidiInputSwitch> in) : inputs (std::move (in))
{
    for (const auto& device : inputs->getAvailableInputs())
    {
        deviceIdentifiers.add (device.identifier);
        deviceNames.add (device.name);
        deviceEnabled.push_back (inputs->isInputEnabled (device.identifier));
    }
    table = std::make_unique<KQTableListBox> (this, "MidiInputDevices");
    // With no height the header stays out of sight, but the table still needs its one column to
    // have cells. That column is at least 450 wide, and -1 sets no upper limit.
    table->setHeaderHeight (0);
    table->setOutlineThickness (0);
    table->getHeader().addColumn ("deviceName", 1, 450, 450, -1, juce::TableHeaderComponent::visible);
    table->setName ("MidiInputDevices");
    table->setTitle (TRANS ("MIDI inputs"));
    // Names too long for the field end in an ellipsis rather than scrolling sideways.
    table->getViewport()->setScrollBarsShown (true, false);
    addAndMakeVisible (*table);
}

// Deleting the table here lets it and its rows go while the lists and the model they refer to
// still exist.
MidiDevicesSelector::~MidiDevicesSelector() { table.reset(); }

int MidiDevicesSelector::getNumRows() { return deviceNames.size(); }

juce::Component* MidiDevicesSelector::refreshComponentForCell (int row, int, bool, juce::Component* existing)
{
    // The table hands over ownership of the existing component, so one that is not returned must
    // be deleted here.
    if (row < 0 || row >= getNumRows())
    {
        delete existing;
        return nullptr;
    }
    auto* item = dynamic_cast<MidiDeviceItem*> (existing);
    if (item != nullptr)
    {
        // Compares with the item's old row, so setRow has to come later. An item that moved to
        // another row takes that row's stored state even with a click pending.
        if (! item->isChangePending() || item->getRow() != row)
            item->setOn (deviceEnabled[(size_t) row]);
        item->setName (deviceNames[row]);
        item->setRow (row);
    }
    else
    {
        delete existing;
        item = new MidiDeviceItem (this, deviceNames[row], deviceEnabled[(size_t) row], row);
    }
    item->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    return item;
}

void MidiDevicesSelector::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    auto* item = dynamic_cast<MidiDeviceItem*> (source);
    if (item == nullptr || item->getRow() < 0 || item->getRow() >= getNumRows())
        return;
    // Quick clicks merge into one message, so the item's current mark is applied, not one flip per
    // click: an input clicked on and off again gets a single call with off.
    const int row = item->getRow();
    item->changeApplied();
    inputs->setInputEnabled (deviceIdentifiers[row], item->isOn());
    // What the device manager made of it: an input that cannot be opened stays off, and its mark with it.
    const bool nowOn = inputs->isInputEnabled (deviceIdentifiers[row]);
    deviceEnabled[(size_t) row] = nowOn;
    item->setOn (nowOn);
}

void MidiDevicesSelector::resized()
{
    // The inset of 1 keeps the frame drawn in paint uncovered.
    table->setBounds (1, 1, juce::jmax (0, getWidth() - 2), juce::jmax (0, getHeight() - 2));
    table->setRowHeight (30);
}

void MidiDevicesSelector::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff3c3c3c));
    g.drawRect (getLocalBounds(), 1);
}

void MidiDevicesSelector::paintOverChildren (juce::Graphics& g)
{
    // Drawn over the children because the table covers the whole area inside the frame.
    if (getNumRows() > 0)
        return;
    const auto text = TRANS ("No MIDI input was found.");
    g.setColour (juce::Colour (0xff787878));
    g.setFont (fontForText (getBaseFont (16.0f), text));
    g.drawText (text, getLocalBounds().reduced (8), juce::Justification::centred, true);
}
} // namespace tessary
