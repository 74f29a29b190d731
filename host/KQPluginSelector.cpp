#include "host/KQPluginSelector.h"

#include "host/HostFonts.h"

namespace tessary
{
KQPluginSelector::KQPluginSelector (KQPluginManager& m) : manager (m)
{
    list.setModel (this);
    list.setRowHeight (30);
    list.setColour (juce::ListBox::backgroundColourId, juce::Colour (0xff1e1e1e));
    list.setTitle (TRANS ("Plug-ins"));
    addAndMakeVisible (list);
    manager.addChangeListener (this);
    setSize (kWidth, 678);
}

KQPluginSelector::~KQPluginSelector()
{
    manager.removeChangeListener (this);
    list.setModel (nullptr);
}

void KQPluginSelector::setCurrentPlugin (const juce::String& path)
{
    currentPath = path;
    list.repaint();
}

int KQPluginSelector::rowOf (const juce::String& path) const { return manager.getFoundPaths().indexOf (path); }

juce::String KQPluginSelector::getRowText (int row) const
{
    const auto& plugins = manager.getFoundPlugins();
    if (row < 0 || row >= (int) plugins.size())
        return {};
    if (const auto* product = findProduct (plugins[(size_t) row].name))
        return product->displayName.isNotEmpty() ? product->displayName : product->productName;
    return plugins[(size_t) row].name;
}

int KQPluginSelector::getNumRows() { return (int) manager.getFoundPlugins().size(); }

juce::String KQPluginSelector::getNameForRow (int row) { return getRowText (row); }

void KQPluginSelector::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    const bool loaded = currentPath.isNotEmpty() && manager.getFoundPaths()[row] == currentPath;
    if (selected || loaded)
    {
        g.setColour (juce::Colour (loaded ? 0xff006088 : 0xff323232));
        g.fillRect (0, 0, width, height);
    }
    const auto text = getRowText (row);
    g.setFont (fontForText (getBaseFont (16), text));
    g.setColour (juce::Colour (loaded ? 0xffffffff : 0xffb4b4b4));
    g.drawText (text, 12, 0, width - 16, height, juce::Justification::centredLeft, true);
}

void KQPluginSelector::listBoxItemDoubleClicked (int row, const juce::MouseEvent&) { returnKeyPressed (row); }

void KQPluginSelector::returnKeyPressed (int row)
{
    const auto path = manager.getFoundPaths()[row];
    if (path.isNotEmpty() && onLoadRequest)
        onLoadRequest (path);
}

juce::var KQPluginSelector::getDragSourceDescription (const juce::SparseSet<int>& rows)
{
    if (rows.size() != 1)
        return {};
    return manager.getFoundPaths()[rows[0]];
}

void KQPluginSelector::changeListenerCallback (juce::ChangeBroadcaster*) { list.updateContent(); list.repaint(); }

void KQPluginSelector::resized() { list.setBounds (4, 4, juce::jmax (0, getWidth() - 8), juce::jmax (0, getHeight() - 8)); }

void KQPluginSelector::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.fillAll (juce::Colour (0xff4b4b4b));
    g.setColour (juce::Colour (0xff3c3c3c));
    g.fillRect (1, 1, juce::jmax (0, w - 2), juce::jmax (0, h - 2));
}
} // namespace tessary
