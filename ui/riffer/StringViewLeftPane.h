#pragma once

// The string view's left pane: a marker per string (the open string's note name and a coloured dot) and, at the
// bottom, the marks of the legato and FX rows. It owns the string rows' geometry, which the string map reads, so
// that the map's rows always line up with the markers. A click on a string's dot selects the string's notes.
// Message thread only.

#include "riffer/KQRiffer.h"
#include "ui/riffer/AuxComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

/** The string rows for a zoom: string 3 on top, rows 15 px tall, all relative to the dots column. */
struct StringRowLayout
{
    std::array<juce::Range<int>, 4> rows {};
    std::array<int, 4> centres {};
    float dotSize = 15.0f;

    void compute (float zoom);
};

class StringViewLeftPane final : public juce::Component
{
public:
    StringViewLeftPane (KQRiffer& riffer, std::function<void (int)> onDotClicked);
    ~StringViewLeftPane() override;

    /** At most 1.5; the rows, the dots column and the row marks follow. */
    void setVerticalZoom (float zoom);
    float getVerticalZoom() const noexcept { return zoom; }

    const StringRowLayout& getLayout() const noexcept;
    int getDotsY() const noexcept;
    int getDotsHeight() const noexcept;
    const AuxComponent& getAux() const noexcept { return aux; }

    void paint (juce::Graphics& g) override;
    void resized() override;

    class Dots;

private:
    float zoom = 1.0f;
    KQRiffer& riffer;
    AuxComponent aux;
    std::unique_ptr<Dots> dots;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StringViewLeftPane)
};
