/*
 * Computes the string rows for a zoom and places the string markers and the legato and FX marks by
 * them. A new zoom enters through setVerticalZoom, which recomputes the layout, resizes the dots
 * column and the marks and then runs resized() to position them. The string map reads the same
 * layout together with getDotsY(), so the row numbers here fix where its notes appear. Clicks
 * leave as a string number through the callback.
 */
#include "ui/riffer/StringViewLeftPane.h"

#include "core/base/MusicHelpers.h"
#include "ui/kit/KQFonts.h"
#include "ui/riffer/RiffMapBase.h"

void StringRowLayout::compute (float z)
{
    const int step = (int) (z * 20.0f);
    int y = (int) (z * 30.0f - 7.0f);
    for (int s = 3; s >= 0; --s)
    {
        rows[(size_t) s] = { y, y + 15 };
        centres[(size_t) s] = y + 7;
        y += step;
    }
}

namespace
{
class Dot final : public juce::Component
{
public:
    Dot (int s, std::function<void (int)> click) : string (s), onClick (std::move (click))
    {
        setSize (5, 5);
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
        // Titles count from the top: string 3 is "String 1".
        setTitle ("String " + juce::String (4 - s));
    }
    void paint (juce::Graphics& g) override
    {
        g.setColour (isMouseOver() ? juce::Colours::white : juce::Colour (kStringColours[(size_t) string]));
        g.fillEllipse (getLocalBounds().toFloat());
    }
    void mouseEnter (const juce::MouseEvent&) override { repaint(); }
    void mouseExit (const juce::MouseEvent&) override { repaint(); }
    void mouseDown (const juce::MouseEvent&) override
    {
        if (onClick)
            onClick (string);
    }
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override
    {
        // Gives assistive tools a press action with the same effect as mouseDown.
        return std::make_unique<juce::AccessibilityHandler> (
            *this, juce::AccessibilityRole::button,
            juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press, [this] { if (onClick) onClick (string); }));
    }

private:
    int string;
    std::function<void (int)> onClick;
};

class StringDot final : public juce::Component
{
public:
    StringDot (KQRiffer& r, int s, std::function<void (int)> click) : riffer (r), string (s), dot (s, std::move (click))
    {
        addAndMakeVisible (dot);
        font = getFont (kFontDinMedium16);
    }
    void paint (juce::Graphics& g) override
    {
        g.setColour (juce::Colours::white);
        g.setFont (font);
        // The open note is read at paint time, so a changed tuning shows with the next repaint.
        g.drawText (getMidiNoteName (riffer.getOpenStringNote (string)), getLocalBounds(), juce::Justification::centredLeft, true);
    }
    void resized() override { dot.setTopLeftPosition (getWidth() - 15, (getHeight() - dot.getHeight()) / 2); }

private:
    KQRiffer& riffer;
    int string;
    Dot dot;
    juce::Font font;
};
} // namespace

class StringViewLeftPane::Dots final : public juce::Component
{
public:
    Dots (KQRiffer& riffer, std::function<void (int)> click)
    {
        for (int s = 0; s < 4; ++s)
        {
            // The callback is copied for each marker; moving it would leave the later markers
            // without one.
            markers[(size_t) s] = std::make_unique<StringDot> (riffer, s, click);
            addAndMakeVisible (*markers[(size_t) s]);
        }
        setOpaque (true);
    }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff282828)); }
    void resized() override
    {
        for (int s = 0; s < 4; ++s)
            markers[(size_t) s]->setBounds (0, layout.rows[(size_t) s].getStart(), getWidth(), 15);
    }

    StringRowLayout layout;
    std::array<std::unique_ptr<StringDot>, 4> markers;
};

StringViewLeftPane::StringViewLeftPane (KQRiffer& r, std::function<void (int)> onDotClicked)
    : riffer (r), aux (&zoom), dots (std::make_unique<Dots> (r, std::move (onDotClicked)))
{
    addAndMakeVisible (aux);
    addAndMakeVisible (*dots);
    // The pane's own background lets clicks through while its children still receive them.
    setInterceptsMouseClicks (false, true);
    setWantsKeyboardFocus (false);
    setOpaque (true);
    setVerticalZoom (1.0f);
    setSize (89, 222);
}

// Defined here because destroying the unique_ptr needs the complete Dots type.
StringViewLeftPane::~StringViewLeftPane() = default;

void StringViewLeftPane::setVerticalZoom (float z)
{
    zoom = z < 1.5f ? z : 1.5f;
    dots->layout.compute (zoom);
    // Leaves room below string 0: at zoom 1 the height is 90 + 1 + 30 = 121.
    dots->setSize (40, (int) ((float) dots->layout.centres[0] + 1.0f + zoom * 30.0f));
    aux.setVerticalZoom (zoom);
    resized();
}

const StringRowLayout& StringViewLeftPane::getLayout() const noexcept { return dots->layout; }
int StringViewLeftPane::getDotsY() const noexcept { return dots->getY(); }
int StringViewLeftPane::getDotsHeight() const noexcept { return dots->getHeight(); }

void StringViewLeftPane::paint (juce::Graphics& g) { g.fillAll (juce::Colour (0xff282828)); }

void StringViewLeftPane::resized()
{
    aux.setTopLeftPosition (getWidth() - aux.getWidth(), getHeight() - aux.getHeight());
    const int y = juce::jmax (0, (getHeight() - aux.getHeight() - dots->getHeight()) / 2);
    dots->setTopLeftPosition (getWidth() - dots->getWidth(), y);
    // Moving a component does not trigger its resized(), and a new layout can come with an
    // unchanged size, so the markers are placed explicitly.
    dots->resized();
}
