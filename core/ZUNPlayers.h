#pragma once

// The riffer and the tab player of one instance. Both are built on the instrument, so they sit above the
// engine; the control module drives them through its player links, the dispatcher through the parameter
// list's pointers. This object binds them into both for its lifetime.

#include "riffer/ZUNRiffer.h"
#include "tab/KQTabPlayer.h"

class KQInstrument;
class ZUNLocalCtrlModule;
class ZUNParameterList;

class ZUNPlayers
{
public:
    /** Builds both players and binds them into the list and the module. Message thread. */
    ZUNPlayers (KQInstrument& instrument, ZUNParameterList& list, ZUNLocalCtrlModule& module);
    /** Unbinds them (both players leave the instrument's tasks). Message thread, while nothing renders. */
    ~ZUNPlayers();

private:
    KQInstrument& instrument;
    KQInstrumentRiffOutput riffOutput;

public:
    ZUNRiffer riffer;
    KQTabPlayer tabPlayer;

private:
    ZUNParameterList& list;
    ZUNLocalCtrlModule& module;

    JUCE_DECLARE_NON_COPYABLE (ZUNPlayers)
};
