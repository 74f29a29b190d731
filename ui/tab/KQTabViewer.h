#pragma once

// The score area of the tab page: a header line (title, tab author, tempo, the shown track's capo) above a
// horizontally scrolling viewport with the tab score. Guitar Pro 3 to 5 and GPX files dropped on it from the
// desktop are loaded through the player; a loaded drop is told to the listener by a change message. It
// paints no background: the panel's shows through. Message thread only.

#include "ui/kit/ComponentSlot.h"
#include "ui/kit/KQLabels.h"
#include "ui/tab/KQTab.h"

#include <functional>

class KQTabViewer : public juce::Component,
                    public juce::FileDragAndDropTarget,
                    public juce::ChangeBroadcaster
{
public:
    KQTabViewer (juce::ChangeListener* listener, KQTabPlayer& player, KQPluginController& controller);
    ~KQTabViewer() override;

    /** Title, tab author and tempo from the player's song. */
    void updateHeaderLabels();
    /** The capo of the player's track, then the score laid out for it. Nothing without a track. */
    void updateCapoAndLayout();

    void resized() override;
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    /** Whether a dropped path names a file this viewer takes (by the extensions it holds, as written). */
    static bool isTabPath (const juce::String& path);

    /** A dropped file became the song: the owner keeps its path (the plug-in state saves it). */
    std::function<void (const juce::String& path)> onFileLoaded;

    KQTab& getTab() noexcept { return *tab.get(); }
    juce::Viewport& getViewport() noexcept { return viewport; }
    KQLabel& getTitleLabel() noexcept { return titleLabel; }
    KQLabel& getTabAuthorLabel() noexcept { return tabAuthorLabel; }
    KQLabel& getTempoLabel() noexcept { return tempoLabel; }
    KQLabel& getCapoLabel() noexcept { return capoLabel; }

    static constexpr int kWidth = 1188, kHeight = 207;

private:
    KQTabPlayer& player;
    KQLabel titleLabel { {}, {} }, tabAuthorLabel { {}, {} }, tempoLabel { {}, {} }, capoLabel { {}, {} };
    juce::Viewport viewport;
    ComponentSlot<KQTab> tab;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQTabViewer)
};
