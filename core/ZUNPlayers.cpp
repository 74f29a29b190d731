/*
 * Links the riffer and tab player to the instrument, parameter list and control module, applies
 * the saved riff settings, and undoes the links in the destructor while both players still exist.
 */
#include "core/ZUNPlayers.h"

#include "core/ZUNParameterList.h"
#include "engine/KQInstrument.h"
#include "engine/ZUNLocalCtrlModule.h"

ZUNPlayers::ZUNPlayers (KQInstrument& inst, ZUNParameterList& parameterList, ZUNLocalCtrlModule& controlModule)
    : instrument (inst), riffOutput (inst), tabPlayer (&riffer, inst, parameterList), list (parameterList),
      module (controlModule)
{
    riffer.setOutput (&riffOutput);
    // The riffer's settings the user keeps between sessions.
    riffer.setExportMode (list.uiSettings.riffExportMode);
    riffer.getPlayer().setStopMode (list.uiSettings.riffStaysAtStopPosition ? 1 : 0);
    list.riffer = &riffer;
    list.tabPlayer = &tabPlayer;
    module.setPlayers (&riffer, &tabPlayer);
}

ZUNPlayers::~ZUNPlayers()
{
    module.setPlayers (nullptr, nullptr);
    instrument.removeTask (&riffer.getPlayer());
    riffer.setOutput (nullptr);
    // Cleared only if it still points at this object's riffer, so a link set since by another
    // owner survives.
    if (list.riffer == &riffer)
        list.riffer = nullptr;
    if (list.tabPlayer == &tabPlayer)
        list.tabPlayer = nullptr;
}
