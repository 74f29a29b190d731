#pragma once

// Small fixtures of the kit's tests: a parameter list of a few float parameters, picture strips of known
// colours, and painting into images.

#include "core/base/KQParam.h"
#include "core/base/KQParameterList.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>
#include <vector>

namespace zev::test
{
/** A parameter list whose parameters 0 to n - 1 are floats from -1 to 1; values are what the tests set. */
class FakeParameterList : public KQParameterList
{
public:
    explicit FakeParameterList (int n = 8) : KQParameterList (nullptr, nullptr)
    {
        parameters = new KQParam*[(size_t) n]();
        count = n;
        for (int i = 0; i < n; ++i)
        {
            auto p = std::make_unique<KQParamFloat>();
            p->setup ("P" + juce::String (i), i, -1.0f, 1.0f, 0.0f, "Parameter " + juce::String (i), parameters, true);
            owned.push_back (std::move (p));
        }
    }

    /** Gives parameter i another range, default and flags (before widgets bind to it). */
    void shape (int i, float minimum, float maximum, float defaultValue, bool resettable = true, bool learnable = true)
    {
        auto* p = owned.at ((size_t) i).get();
        p->setup ("P" + juce::String (i), i, minimum, maximum, defaultValue, "Parameter " + juce::String (i), parameters,
                  resettable);
        p->automatable = learnable;
        p->setValue (defaultValue);
    }

    void setParameter (int index, float value) override
    {
        if (auto* p = dynamic_cast<KQParamFloat*> (getParameter (index)))
            p->setValue (value);
    }
    float getParameterValue (int index) override
    {
        auto* p = dynamic_cast<KQParamFloat*> (getParameter (index));
        return p != nullptr ? p->getValue() : 0.0f;
    }
    void applyAllAndCreateHostParameters (juce::AudioProcessor&) override {}
    void prepare() override {}
    void beginParameterGesture (int) override {}
    void endParameterGesture (int) override {}
    bool isModified() override { return false; }

private:
    std::vector<std::unique_ptr<KQParamFloat>> owned;
};

/** A mouse event on `c` at `pos` (local), pressed at `down`, with the given modifiers (buttons included). */
inline juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> pos, juce::ModifierKeys mods = {},
                                    std::optional<juce::Point<float>> down = {}, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    const auto pressedAt = down.value_or (pos);
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, pressedAt,
                             now, clicks, pos != pressedAt);
}

inline const juce::ModifierKeys leftButton { juce::ModifierKeys::leftButtonModifier };
inline const juce::ModifierKeys rightButton { juce::ModifierKeys::rightButtonModifier };
inline const juce::ModifierKeys ctrlLeft { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier };
inline const juce::ModifierKeys altLeft { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier };

/** Runs the message loop for a while (asynchronous notifications, change messages). */
inline void pumpMessages (int ms = 20) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

/** Runs the message loop until done() holds or ms have passed; done()'s last answer. */
template <class Condition>
bool pumpUntil (Condition&& done, int ms = 4000)
{
    for (int waited = 0; waited < ms && ! done(); waited += 20)
        pumpMessages (20);
    return done();
}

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

/** An image of the size given, cleared to `background`, that a paint function draws into. */
template <class Paint>
juce::Image paintInto (int w, int h, Paint&& paint, juce::Colour background = juce::Colours::black)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    g.fillAll (background);
    paint (g);
    return image;
}

/** Channels within `tolerance` of each other. */
inline bool near (juce::Colour a, juce::Colour b, int tolerance = 2)
{
    auto close = [tolerance] (int x, int y) { return std::abs (x - y) <= tolerance; };
    return close (a.getRed(), b.getRed()) && close (a.getGreen(), b.getGreen()) && close (a.getBlue(), b.getBlue())
           && close (a.getAlpha(), b.getAlpha());
}

inline std::string hex (juce::Colour c) { return c.toDisplayString (true).toStdString(); }

/** Where the screenshots and the contact sheet go: out/screens in the source tree. */
inline juce::File screensFolder()
{
    const auto folder = juce::File (ZEV_SOURCE_DIR).getChildFile ("out").getChildFile ("screens");
    folder.createDirectory();
    return folder;
}
} // namespace zev::test
