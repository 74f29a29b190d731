#pragma once

// The first page of the host's central area: the loaded plug-in's editor in a 4-pixel frame. The panel is
// the editor's size plus 8 each way, follows the editor when it resizes itself, and shows a blue ring while
// a plug-in is dragged over it. It owns the editor it holds. Message thread only.

#include "host/HostWidgets.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace tessary
{
class PluginEditorPanel : public MouseTransparentComponent,
                          private juce::Timer,
                          private juce::ComponentListener
{
public:
    static constexpr int kFrame = 4;

    PluginEditorPanel();
    ~PluginEditorPanel() override;

    /** Called after the panel followed its editor to a new size (the main component lays out again). */
    std::function<void()> onEditorResized;

    /** Replaces the editor (the old one is deleted). At a scale of exactly 1 the editor is shown at once,
        otherwise by a timer 100 ms later. Null leaves the panel empty. */
    void setEditor (std::unique_ptr<juce::AudioProcessorEditor> editor, float scale);

    /** Takes the editor away and deletes it; nothing when there is none. */
    void removeEditor();

    juce::AudioProcessorEditor* getEditor() const noexcept { return editor.get(); }
    bool isEditorAttached() const noexcept { return editor != nullptr && editor->getParentComponent() == this; }
    bool isAttachPending() const noexcept { return isTimerRunning(); }

    void setHighlighted (bool on);
    bool isHighlighted() const noexcept { return highlighted; }

    void resized() override;
    void paint (juce::Graphics&) override;

private:
    bool highlighted = false;
    std::unique_ptr<juce::AudioProcessorEditor> editor;

    void attachEditor();
    void detachEditor();
    void timerCallback() override;
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginEditorPanel)
};
} // namespace tessary
