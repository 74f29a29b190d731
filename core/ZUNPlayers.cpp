#include "core/ZUNPlayers.h"

#include "core/ZUNParameterList.h"
#include "engine/ZUNLocalCtrlModule.h"

ZUNPlayers::ZUNPlayers (KQInstrument& instrument, ZUNParameterList& parameterList, ZUNLocalCtrlModule& controlModule)
    : tabPlayer (&riffer, instrument, parameterList), list (parameterList), module (controlModule)
{
    list.riffer = &riffer;
    list.tabPlayer = &tabPlayer;
    module.setPlayers (&riffer, &tabPlayer);
}

ZUNPlayers::~ZUNPlayers()
{
    module.setPlayers (nullptr, nullptr);
    if (list.riffer == &riffer)
        list.riffer = nullptr;
    if (list.tabPlayer == &tabPlayer)
        list.tabPlayer = nullptr;
}
