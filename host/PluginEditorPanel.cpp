/*
 * Takes one plug-in editor at a time through attaching, following and detaching. setEditor
 * detaches the old editor, sizes the panel around the new one and attaches it either directly or
 * from the timer. A size change by the attached editor comes back through componentMovedOrResized,
 * which fits the panel and then calls onEditorResized. The editor can be held before it is a child
 * of the panel, so layout and painting ask isEditorAttached.
 */
#include "host/PluginEditorPanel.h"

#include "host/HostFonts.h"

namespace tessary
{
PluginEditorPanel::PluginEditorPanel()
{
    setSize (1250, 580);
    setTitle (TRANS ("Plug-in editor"));
}

PluginEditorPanel::~PluginEditorPanel() { removeEditor(); }

void PluginEditorPanel::detachEditor()
{
    // The timer of a pending attach belongs to the editor that is going.
    stopTimer();
    if (editor == nullptr)
        return;
    editor->removeComponentListener (this);
    removeChildComponent (editor.get());
}

void PluginEditorPanel::setEditor (std::unique_ptr<juce::AudioProcessorEditor> newEditor, float scale)
{
    detachEditor();
    // This assignment deletes the old editor, so detachEditor has to run first, while the listener
    // can still be removed from it.
    editor = std::move (newEditor);
    if (editor == nullptr)
    {
        repaint();
        return;
    }
    // An editor of 800 by 600 gives a panel of 808 by 608.
    setBounds (getX(), getY(), editor->getWidth() + 2 * kFrame, editor->getHeight() + 2 * kFrame);
    if (scale == 1.0f)
        attachEditor();
    else
        startTimer (100);
}

void PluginEditorPanel::attachEditor()
{
    if (editor == nullptr)
        return;
    addChildComponent (editor.get());
    editor->addComponentListener (this);
    editor->setTopLeftPosition (kFrame, kFrame);
    editor->setVisible (true);
    repaint();
}

void PluginEditorPanel::timerCallback()
{
    // JUCE timers repeat until stopped, and the editor is to be attached once.
    stopTimer();
    attachEditor();
}

void PluginEditorPanel::removeEditor()
{
    detachEditor();
    if (editor == nullptr)
        return;
    editor->setVisible (false);
    editor.reset();
    repaint();
}

void PluginEditorPanel::componentMovedOrResized (juce::Component& c, bool, bool wasResized)
{
    // Plain moves are ignored, including those made by the panel's own setTopLeftPosition calls.
    if (! wasResized || &c != editor.get())
        return;
    setBounds (getX(), getY(), editor->getWidth() + 2 * kFrame, editor->getHeight() + 2 * kFrame);
    editor->setTopLeftPosition (kFrame, kFrame);
    if (onEditorResized)
        onEditorResized();
}

void PluginEditorPanel::setHighlighted (bool on)
{
    if (on == highlighted)
        return;
    highlighted = on;
    repaint();
}

void PluginEditorPanel::resized()
{
    if (isEditorAttached())
        editor->setTopLeftPosition (kFrame, kFrame);
}

void PluginEditorPanel::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    auto fill = [&g] (juce::uint32 colour, int x, int y, int width, int height)
    {
        g.setColour (juce::Colour (colour));
        g.fillRect (x, y, juce::jmax (0, width), juce::jmax (0, height));
    };
    // Each fill covers the middle of the one before: the outline stays at pixel 0, a plain band at
    // 1 and 2, the ring at 3, and the content starts at 4, where the editor sits.
    fill (0xff4b4b4b, 0, 0, w, h);
    fill (0xff3c3c3c, 1, 1, w - 2, h - 2);
    fill (highlighted ? 0xff00b0ec : 0xff4b4b4b, 3, 3, w - 6, h - 6);
    fill (0xff1e1e1e, 4, 4, w - 8, h - 8);
    // An editor still waiting for its timer gets neither the black background nor the hint.
    if (isEditorAttached())
        fill (0xff000000, 4, 4, w - 8, h - 8);
    else if (getEditor() == nullptr && w >= 400 && h >= 100)
    {
        // The empty page says how it is filled.
        const auto hint = TRANS ("Double-click a plug-in, or drag it here, to load it.");
        g.setColour (juce::Colour (0xff787878));
        g.setFont (fontForText (getBaseFont (16.0f), hint));
        g.drawText (hint, getLocalBounds().reduced (20), juce::Justification::centred, true);
    }
}
} // namespace tessary
