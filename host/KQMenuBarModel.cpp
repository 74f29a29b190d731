/*
 * Registers the model with the command manager, which must outlive it, and fills the one menu at
 * index 0; another index gets an empty menu.
 */
#include "host/KQMenuBarModel.h"

namespace tessary
{
KQMenuBarModel::KQMenuBarModel (juce::ApplicationCommandManager& commands) : commandManager (commands)
{
    setApplicationCommandManagerToWatch (&commandManager);
}

juce::StringArray KQMenuBarModel::getMenuBarNames() { return { TRANS ("File(F)") }; }

juce::PopupMenu KQMenuBarModel::getMenuForIndex (int index, const juce::String&)
{
    juce::PopupMenu menu;
    if (index == 0)
        menu.addCommandItem (&commandManager, kQuitCommand);
    return menu;
}
} // namespace tessary
