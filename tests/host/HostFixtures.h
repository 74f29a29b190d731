#pragma once

// Small fixtures of the host's tests: skins of known colours, painting into images, mouse events and the
// message loop.

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace tessary::test
{
/** A PNG strip of equal frames, frame k filled with colours[k]. */
inline juce::MemoryBlock stripPng (int width, int frameHeight, std::initializer_list<juce::uint32> colours)
{
    juce::Image image (juce::Image::ARGB, width, frameHeight * (int) colours.size(), true);
    {
        juce::Graphics g (image);
        int k = 0;
        for (auto c : colours)
        {
            g.setColour (juce::Colour (c));
            g.fillRect (0, frameHeight * k++, width, frameHeight);
        }
    }
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

/** The component painted as its parent would paint it, over `background`. */
inline juce::Image snapshot (juce::Component& c, juce::Colour background = juce::Colours::black)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
    juce::Graphics g (image);
    g.fillAll (background);
    c.paintEntireComponent (g, false);
    return image;
}

template <class Paint>
juce::Image paintInto (int w, int h, Paint&& paint, juce::Colour background = juce::Colours::black)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    g.fillAll (background);
    paint (g);
    return image;
}

inline bool near (juce::Colour a, juce::Colour b, int tolerance = 3)
{
    auto close = [tolerance] (int x, int y) { return std::abs (x - y) <= tolerance; };
    return close (a.getRed(), b.getRed()) && close (a.getGreen(), b.getGreen()) && close (a.getBlue(), b.getBlue());
}

inline std::string hex (juce::Colour c) { return c.toDisplayString (true).toStdString(); }

/** A mouse event on `c` at `pos` (local), pressed at `down`. */
inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> pos, std::optional<juce::Point<float>> down = {},
                                 juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier))
{
    const auto now = juce::Time::getCurrentTime();
    const auto pressedAt = down.value_or (pos);
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, pressedAt,
                             now, 1, pos != pressedAt);
}

inline void pumpMessages (int ms = 20) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

template <class Condition>
bool pumpUntil (Condition&& done, int ms = 5000)
{
    for (int waited = 0; waited < ms && ! done(); waited += 10)
        pumpMessages (10);
    return done();
}

/** Where the screenshots go: out/screens in the source tree. */
inline juce::File screensFolder()
{
    const auto folder = juce::File (ZEV_SOURCE_DIR).getChildFile ("out").getChildFile ("screens");
    folder.createDirectory();
    return folder;
}
} // namespace tessary::test
