#pragma once

// The main window's menu: "File" with "Quit", routed through the application's command manager. Message
// thread only.

#include <juce_gui_basics/juce_gui_basics.h>

namespace tessary
{
/** The command that ends the program (Ctrl+Q, the menu, the close button). */
inline constexpr juce::CommandID kQuitCommand = 0x30000;

class KQMenuBarModel : public juce::MenuBarModel
{
public:
    explicit KQMenuBarModel (juce::ApplicationCommandManager& commands);

    juce::ApplicationCommandManager& getCommandManager() noexcept { return commandManager; }

    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex (int topLevelMenuIndex, const juce::String& menuName) override;
    void menuItemSelected (int, int) override {}

private:
    juce::ApplicationCommandManager& commandManager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQMenuBarModel)
};
} // namespace tessary
