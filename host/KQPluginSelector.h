#pragma once

// The plug-in browser at the left of the host window: the found plug-ins by category, one row each. A
// double click on a row loads that plug-in, and a row dragged onto the editor panel loads it there. It
// follows the plug-in manager's scans. Message thread only.

#include "host/HostWidgets.h"
#include "host/KQPluginManager.h"

#include <functional>
#include <memory>

namespace tessary
{
class KQPluginSelector : public MouseTransparentComponent,
                         private juce::ListBoxModel,
                         private juce::ChangeListener
{
public:
    static constexpr int kWidth = 296;

    explicit KQPluginSelector (KQPluginManager& manager);
    ~KQPluginSelector() override;

    /** Asked to load the plug-in at a found path. */
    std::function<void (const juce::String&)> onLoadRequest;

    /** Marks the row of the plug-in that is loaded (empty: none). */
    void setCurrentPlugin (const juce::String& path);

    /** The row of a found path, or -1. */
    int rowOf (const juce::String& path) const;
    juce::ListBox& getList() noexcept { return list; }
    /** Rows in order: category headings are not rows, each row names its category. */
    juce::String getRowText (int row) const;

    void resized() override;
    void paint (juce::Graphics&) override;

private:
    KQPluginManager& manager;
    juce::ListBox list;
    juce::String currentPath;

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
    void returnKeyPressed (int lastRowSelected) override;
    juce::var getDragSourceDescription (const juce::SparseSet<int>& rows) override;
    juce::String getNameForRow (int row) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQPluginSelector)
};
} // namespace tessary
