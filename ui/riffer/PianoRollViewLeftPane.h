#pragma once

// The piano roll's left pane: a vertical keyboard for the keys 38 to 77 and, at the bottom, the marks of the
// legato and FX rows. The keyboard owns the piano roll's vertical geometry: the semitone rows the map uses as its
// key rows and the keys' drawing extents, both from the vertical zoom. A key click auditions the key through the
// instrument; Ctrl+click selects every note of that pitch. The pane scrolls vertically with the map and carries
// the view's vertical zoom. Message thread only.

#include "riffer/KQRiffer.h"
#include "ui/kit/KQViewport.h"
#include "ui/riffer/AuxComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

/** Note 38 to 77: semitone rows and key extents, from the top key down. */
struct PianoKeyLayout
{
    static constexpr int firstKey = 38;
    static constexpr int endKey = 78;

    float rowHeight = 12.0f;
    /** Indexed by note - 38. */
    std::array<juce::Range<int>, 40> semitoneRows {};
    std::array<juce::Range<int>, 40> keyExtents {};

    void compute (float zoom);
    int height() const noexcept { return keyExtents[0].getEnd(); }
};

bool isWhiteKey (int note) noexcept;

using KeyPreviewCallback = std::function<void (int note, int velocity, bool on)>;
using SelectPitchCallback = std::function<void (int pitchIndex)>;

class PianoKeyboard final : public juce::Component
{
public:
    PianoKeyboard (KQRiffer& riffer, const float* zoom, KeyPreviewCallback preview, SelectPitchCallback selectPitch);
    ~PianoKeyboard() override;

    void updateKeyLayout();
    const PianoKeyLayout& getLayout() const noexcept { return layout; }

    class Key;
    /** The black key under the point, else the white one; null for none. */
    Key* keyAt (juce::Point<int> p) const;
    Key* getKey (int note) const;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

private:
    KQRiffer& riffer;
    const float* zoom;
    PianoKeyLayout layout;
    std::vector<std::unique_ptr<Key>> whiteKeys, blackKeys;
    Key* heldKey = nullptr;
    juce::Point<int> heldPosition;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PianoKeyboard)
};

class PianoRollViewLeftPane final : public KQViewPortContentComponent
{
public:
    /** `zoom` is the viewer's vertical zoom (not owned). */
    PianoRollViewLeftPane (KQRiffer& riffer, float* zoom, KeyPreviewCallback preview, SelectPitchCallback selectPitch);
    ~PianoRollViewLeftPane() override;

    /** 89 wide; the keyboard and the row marks, at least the viewport's height; the vertical bar follows. */
    void updateSize();
    /** After the zoom changed: layout, sizes, and the view keeps its centre. */
    void applyVerticalZoom();
    void resetVerticalZoom();
    /** The visible fractions of the content (the scroll bar's zoom handles). */
    void setVerticalZoomFromRange (float start, float end, bool keepStart);

    const PianoKeyboard& getKeyboard() const noexcept { return *keyboard; }
    PianoKeyboard& getKeyboard() noexcept { return *keyboard; }
    const AuxComponent& getAux() const noexcept { return aux; }
    float getVerticalZoom() const noexcept { return *zoom; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void relayout();

    KQRiffer& riffer;
    float* zoom;
    AuxComponent aux;
    std::unique_ptr<PianoKeyboard> keyboard;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PianoRollViewLeftPane)
};
