// Children held by value: construction and destruction order, replacement, arrays with gaps, failures.
#include "ui/kit/ComponentSlot.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace
{
// Shared by all tests in this file, so each clears it first. "+name" is logged on construction and
// "-name" on destruction.
std::vector<std::string> events;

struct Probe
{
    // Throws before logging, so a failed build leaves no "+" entry. It leaves no "-" either,
    // because C++ runs no destructor for an object whose constructor threw.
    explicit Probe (std::string n, bool fail = false) : name (std::move (n))
    {
        if (fail)
            throw std::runtime_error ("cannot build " + name);
        events.push_back ("+" + name);
    }
    virtual ~Probe() { events.push_back ("-" + name); }
    std::string name;
    char payload[40] {};
};

// Logs ahead of the base destructor, so "~derived d" without a following "-d", or the reverse,
// would show that only part of the object was destroyed.
struct Derived : Probe
{
    using Probe::Probe;
    ~Derived() override { events.push_back ("~derived " + name); }
};

// The order of declaration is what the last test checks, since members are destroyed in reverse.
// `empty` is never filled.
struct Owner
{
    ComponentSlot<Probe> first;
    ComponentSlot<Probe> second;
    ComponentSlot<Probe> empty;
    ComponentArray<Probe, 3> row;
};
} // namespace

TEST (ComponentSlot, BuildReplaceResetAndDestroy)
{
    events.clear();
    {
        ComponentSlot<Probe> slot;
        EXPECT_EQ (slot.get(), nullptr);
        slot.reset();
        EXPECT_TRUE (events.empty()) << "reset on an empty slot calls no destructor";

        auto* a = slot.emplace ("a");
        EXPECT_EQ (slot.get(), a);
        EXPECT_EQ (slot->name, "a");
        // Destroys the first child, so `a` dangles from here on and is not used again.
        auto* b = slot.emplace ("b");
        EXPECT_EQ (slot.get(), b);
        EXPECT_EQ (events, (std::vector<std::string> { "+a", "-a", "+b" })) << "the old child goes before the new is built";

        slot.reset();
        EXPECT_EQ (slot.get(), nullptr);
        // Left in place on purpose: the closing "-c" must come from the slot's own destructor at
        // the end of the scope.
        slot.emplace ("c");
    }
    EXPECT_EQ (events, (std::vector<std::string> { "+a", "-a", "+b", "-b", "+c", "-c" }));
}

TEST (ComponentSlot, AThrowingConstructorLeavesTheSlotEmpty)
{
    events.clear();
    ComponentSlot<Probe> slot;
    slot.emplace ("a");
    // The old child is destroyed before the new constructor runs and throws, so neither is left. A
    // slot that still counted as filled would destroy a Probe that does not exist at the next
    // `reset`.
    EXPECT_THROW (slot.emplace ("b", true), std::runtime_error);
    EXPECT_EQ (slot.get(), nullptr);
    EXPECT_EQ (events, (std::vector<std::string> { "+a", "-a" }));
    slot.reset();
    EXPECT_EQ (events.size(), 2u) << "nothing left to destroy";
}

TEST (ComponentSlot, HeldChildrenGoThroughTheirOwnDestructor)
{
    events.clear();
    {
        ComponentSlot<Derived> slot;
        slot.emplace ("d");
    }
    EXPECT_EQ (events, (std::vector<std::string> { "+d", "~derived d", "-d" }));
}

TEST (ComponentArray, AddResetInTheMiddleAndFindByAddress)
{
    events.clear();
    {
        ComponentArray<Probe, 4> row;
        auto* a = row.add ("a");
        auto* b = row.add ("b");
        auto* c = row.add ("c");
        // Counts filled places, not the highest index: after the middle one is reset the size is 2
        // although `c` still sits at index 2.
        EXPECT_EQ (row.size(), 3);
        EXPECT_EQ (row[0], a);
        EXPECT_EQ (row[3], nullptr);
        EXPECT_EQ (row[-1], nullptr);
        EXPECT_EQ (row[4], nullptr);

        // Leaves a gap. The other elements keep both their index and their address.
        row.reset (1);
        EXPECT_EQ (row[1], nullptr);
        EXPECT_EQ (row.size(), 2);
        EXPECT_EQ (row.indexOf (a), 0);
        EXPECT_EQ (row.indexOf (c), 2);
        // The old address still lies within the array's storage, so the lookup has to check that
        // the place is filled and not just compute an index from the address.
        EXPECT_EQ (row.indexOf (b), -1) << "a reset element is not found at its old address";
        Probe outside ("x");
        EXPECT_EQ (row.indexOf (&outside), -1);
        row.reset (1);
        EXPECT_EQ (row.size(), 2) << "resetting an empty place changes nothing";

        // Places come and go independently.
        EXPECT_EQ (row.emplaceAt (2, "taken"), nullptr);
        // Index 2 still holds `c`, so the call above was refused with null. The gap at index 1 is
        // free and takes the new element.
        auto* d = row.emplaceAt (1, "d");
        EXPECT_EQ (row[1], d);
        EXPECT_EQ (row.indexOf (d), 1);
        EXPECT_EQ (row.emplaceAt (7, "outside"), nullptr);
        auto* e = row.emplaceAt (3, "e");
        EXPECT_EQ (row.indexOf (e), 3);
        EXPECT_EQ (row.size(), 4);
        EXPECT_EQ (row.add ("full"), nullptr);
    }
    // The array destroys what it holds from index 0 upward.
    const std::vector<std::string> tail (events.end() - 4, events.end());
    // The order follows the places, not the building: `d` was built after `c` but fills index 1,
    // so it goes before it. `outside` is declared later than `row` and is already gone, so its
    // "-x" falls before these four entries.
    EXPECT_EQ (tail, (std::vector<std::string> { "-a", "-d", "-c", "-e" }));
}

TEST (ComponentArray, AThrowingConstructorLeavesThePlaceEmpty)
{
    events.clear();
    ComponentArray<Probe, 2> row;
    EXPECT_THROW (row.add ("a", true), std::runtime_error);
    EXPECT_EQ (row.size(), 0);
    EXPECT_EQ (row[0], nullptr);
    // The failed add used up no place, so this one goes to index 0.
    EXPECT_NE (row.add ("b"), nullptr);
    EXPECT_EQ (row.indexOf (row[0]), 0);
}

TEST (ComponentSlot, AnOwnerDestroysItsSlotsLastDeclaredFirstAndSkipsEmptyOnes)
{
    events.clear();
    {
        Owner owner;
        owner.first.emplace ("first");
        owner.second.emplace ("second");
        owner.row.add ("row0");
        owner.row.add ("row1");
    }
    // Members go in reverse, so `row` is first, yet within it the elements go upward from index 0.
    // `empty` adds no entry.
    EXPECT_EQ (events, (std::vector<std::string> { "+first", "+second", "+row0", "+row1", "-row0", "-row1", "-second",
                                                   "-first" }));
}
