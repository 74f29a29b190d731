// The MIDI input list of the settings page over an injected device list: its rows, marks that show what is
// enabled, clicks that switch exactly their own device, and a device that refuses to open.
#include "host/MidiDevicesSelector.h"
#include "tests/host/HostFixtures.h"

#include <gtest/gtest.h>

#include <map>

using namespace tessary;
using tessary::test::mouseAt;
using tessary::test::pumpMessages;

namespace
{
// Stands in for the machine's MIDI inputs. Its data lives in a State that the test owns, because
// the selector takes this object over through a unique_ptr while the test still has to set and
// read the switches. The State must therefore outlive the selector.
struct FakeInputs final : MidiInputSwitch
{
    struct State
    {
        juce::Array<juce::MidiDeviceInfo> devices;
        std::map<juce::String, bool> enabled;
        juce::StringArray refusing;
        // Counts the calls of setInputEnabled, refused ones included, so that a test can tell one
        // switch from two that cancel out.
        int switches = 0;
    };
    explicit FakeInputs (State& s) : state (s) {}
    juce::Array<juce::MidiDeviceInfo> getAvailableInputs() override { return state.devices; }
    // The map's operator[] adds a false entry for an identifier it has not met, so a device nobody
    // enabled reads as off.
    bool isInputEnabled (const juce::String& id) override { return state.enabled[id]; }
    void setInputEnabled (const juce::String& id, bool on) override
    {
        ++state.switches;
        // A refusing device stays off when it is asked to switch on. The call returns nothing, so
        // the refusal shows only when isInputEnabled is asked afterwards.
        state.enabled[id] = on && ! state.refusing.contains (id);
    }
    State& state;
};

juce::Array<juce::MidiDeviceInfo> devices (std::initializer_list<std::pair<const char*, const char*>> list)
{
    juce::Array<juce::MidiDeviceInfo> out;
    for (const auto& [name, id] : list)
        out.add (juce::MidiDeviceInfo (name, id));
    return out;
}

// Gives the table's component in column 1 of a row, or nullptr if there is none or it is of
// another type. A JUCE table makes cells only for rows in view, so callers size the selector and
// call updateContent first.
MidiDeviceItem* itemAt (MidiDevicesSelector& s, int row)
{
    return dynamic_cast<MidiDeviceItem*> (s.getTable().getCellComponent (1, row));
}
} // namespace

TEST (HostMidiInputs, NoInputsGiveAnEmptyTable)
{
    FakeInputs::State state;
    MidiDevicesSelector selector (std::make_unique<FakeInputs> (state));
    EXPECT_EQ (selector.getNumRows(), 0);
    // With no devices row 0 is already past the end, so no component may be made for it.
    EXPECT_EQ (selector.refreshComponentForCell (0, 1, false, nullptr), nullptr);
    EXPECT_EQ (selector.getTable().getHeaderHeight(), 0);
    EXPECT_EQ (selector.getTable().getName(), "MidiInputDevices");

    // And the empty field says why it is empty.
    selector.setBounds (0, 0, 300, 200);
    const auto image = tessary::test::snapshot (selector);
    int lit = 0;
    // Counts the pixels close to the message's grey along y = 100, half way down the 200 pixel
    // high selector. The wording is not compared.
    for (int x = 0; x < 300; ++x)
        lit += tessary::test::near (image.getPixelAt (x, 100), juce::Colour (0xff787878), 40) ? 1 : 0;
    EXPECT_GT (lit, 5);
}

TEST (HostMidiInputs, ClickingARowSwitchesItsOwnDeviceEvenWhenTwoShareAName)
{
    FakeInputs::State state;
    // The first two devices differ only in their identifier, so a switch looked up by name would
    // reach the wrong one.
    state.devices = devices ({ { "USB Keys", "hw:1" }, { "USB Keys", "hw:2" }, { "Through", "hw:0" } });
    state.enabled["hw:0"] = true; // enabled in the saved set-up
    MidiDevicesSelector selector (std::make_unique<FakeInputs> (state));
    selector.setSize (480, 200);
    selector.getTable().updateContent();
    ASSERT_EQ (selector.getNumRows(), 3);
    EXPECT_EQ (selector.getDeviceNames()[1], "USB Keys");

    auto* first = itemAt (selector, 0);
    auto* second = itemAt (selector, 1);
    auto* through = itemAt (selector, 2);
    ASSERT_TRUE (first != nullptr && second != nullptr && through != nullptr);
    EXPECT_FALSE (first->isOn());
    EXPECT_TRUE (through->isOn()) << "an input enabled in the saved set-up shows its mark";
    EXPECT_EQ (first->getBounds().getHeight(), 30);

    second->mouseUp (mouseAt (*second, { 20, 15 }));
    selector.getTable().updateContent(); // a refresh before the change message arrives keeps the click
    pumpMessages (30); // the item's change message is asynchronous
    EXPECT_TRUE (state.enabled["hw:2"]);
    EXPECT_FALSE (state.enabled["hw:1"]) << "rows are tied to identifiers, not names";
    EXPECT_TRUE (selector.isRowEnabled (1));

    // The pointer fetched before the refresh is used again, so the test also needs the table to
    // have kept this row's component.
    second->mouseUp (mouseAt (*second, { 20, 15 }));
    pumpMessages (30);
    EXPECT_FALSE (state.enabled["hw:2"]) << "a second click switches it off again";
    // One switch on and one off: the refresh between the clicks neither repeated nor lost a
    // switch.
    EXPECT_EQ (state.switches, 2);
}

TEST (HostMidiInputs, AnInputThatCannotBeOpenedKeepsItsMarkOff)
{
    FakeInputs::State state;
    state.devices = devices ({ { "Broken", "hw:9" } });
    state.refusing = { "hw:9" };
    MidiDevicesSelector selector (std::make_unique<FakeInputs> (state));
    selector.setSize (480, 100);
    selector.getTable().updateContent();
    auto* item = itemAt (selector, 0);
    ASSERT_NE (item, nullptr);
    item->mouseUp (mouseAt (*item, { 20, 15 }));
    pumpMessages (30);
    // The click did reach the device, so the mark is off because of the refusal and not because
    // the click was ignored.
    EXPECT_EQ (state.switches, 1);
    EXPECT_FALSE (item->isOn());
    EXPECT_FALSE (selector.isRowEnabled (0));
}

TEST (HostMidiInputs, AReusedRowComponentTakesTheRowsNameMarkAndIndex)
{
    FakeInputs::State state;
    state.devices = devices ({ { "One", "a" }, { "Two", "b" } });
    state.enabled["b"] = true;
    MidiDevicesSelector selector (std::make_unique<FakeInputs> (state));
    // The item starts with row 0's name, mark and index and is then offered for row 1, where all
    // three differ, so each has to be updated.
    auto* item = new MidiDeviceItem (&selector, "One", false, 0);
    auto* same = selector.refreshComponentForCell (1, 1, false, item);
    ASSERT_EQ (same, item);
    EXPECT_EQ (item->getDisplayName(), "Two");
    EXPECT_TRUE (item->isOn());
    EXPECT_EQ (item->getRow(), 1);
    EXPECT_EQ (selector.refreshComponentForCell (2, 1, false, nullptr), nullptr);
    // The item was never handed to a table, so the test still owns it.
    delete item;
}

TEST (HostMidiInputs, TheRealDeviceListComesFromJucesMidiLayer)
{
    juce::AudioDeviceManager deviceManager;
    MidiDevicesSelector selector (deviceManager);
    // Only the counts are compared, since the devices depend on the machine and there may be none.
    EXPECT_EQ (selector.getNumRows(), juce::MidiInput::getAvailableDevices().size());
}

TEST (HostMidiInputs, ARowDrawsItsMarkAndName)
{
    // The items have no selector and differ only in their enabled flag, so a difference between
    // the two pictures comes from the mark.
    MidiDeviceItem off (nullptr, "Keys", false, 0), on (nullptr, "Keys", true, 0);
    const auto a = tessary::test::snapshot (off), b = tessary::test::snapshot (on);
    int differing = 0;
    // The area is 14 by 14 pixels, 196 in all, of which more than 20 must differ.
    for (int y = 8; y < 22; ++y)
        for (int x = 15; x < 29; ++x)
            differing += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    EXPECT_GT (differing, 20) << "the mark's two frames differ";
    bool text = false;
    for (int x = 40; x < 80 && ! text; ++x)
        text = a.getPixelAt (x, 15).getBrightness() > 0.4f;
    EXPECT_TRUE (text);
}
