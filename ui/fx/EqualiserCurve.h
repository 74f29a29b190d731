#pragma once

// The equaliser's curve area: up to eight band points on a logarithmic 20 Hz to 20 kHz axis and a +-18 dB axis,
// each band's response, their sum with a translucent fill, and the range of the band heard solo. Hover selects a
// band, a press selects the band under the pointer and drags it (frequency and gain; Ctrl: Q; Shift: gain alone),
// a double-click adds a band. The arrow keys move the selected point as a drag of one pixel would (one host
// gesture each); Page Up and Page Down select the previous or next band. Each drag, and each key step, is one
// host gesture over exactly the parameters it writes, so a host makes one undo entry of it.
// The panel paints no background: it lies over its view's spectrum and frequency grid. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class KQAutomationControl;
class KQEQV1;
class KQPluginExtAPI;
class ZUNParameterList;

/** A draggable point drawn from a two-frame strip (normal above, selected below) at double resolution. */
struct KQPoint
{
    explicit KQPoint (const juce::Image& strip);

    /** The selected or the normal frame into a size x size square at (x, y). */
    void draw (juce::Graphics&, int x, int y) const;
    /** Whether (px, py) lies in the point's box around the centre (cx, cy). */
    bool contains (int cx, int cy, int px, int py) const noexcept;

    juce::Image normalImage, selectedImage;
    int size = 0, radius = 0;
    bool selected = false;
};

/** The parameter index of one band setting (kind: eqParamType ... eqParamUpperFrequency of dsp/Equaliser.h) of
    equaliser 0 (main) to 3 (channel equalisers); -1 outside. */
int eqBandParameterIndex (int eqIndex, int band, int kind) noexcept;

class EQControlPanel : public juce::Component,
                       public juce::ChangeBroadcaster,
                       public juce::ChangeListener
{
public:
    static constexpr int kWidth = 1050, kHeight = 228, kNumBands = 8, kDisplayPoints = 500;

    EQControlPanel (KQPluginExtAPI* api, ZUNParameterList* list, KQEQV1* eqModel, int eqIndex);
    ~EQControlPanel() override;

    /** The control the writes name as their source (the owning view), so it is not refreshed by its own edits. */
    void setSourceControl (KQAutomationControl* c) noexcept { sourceControl = c; }

    struct BandPoint
    {
        int band = 0;
        std::shared_ptr<KQPoint> point;
        std::vector<float> response;   // dB at each display frequency
        int x = 0, y = 0;
        juce::Path path;
        int radius = 9;
    };

    void updateBandResponse (int band);
    void updateTotalCurve();
    void updatePoint (int band);
    void updateSoloRange (int band);
    /** Adds a band (the first free one) and returns it, or -1 when all eight are in use. */
    int addBand (float log10Frequency, float gain, float q);
    void selectHighestActivatedBand();
    /** Makes `band` (or none) the selected band; a change message when it changed. */
    void selectBand (int band);

    // Geometry (panel pixels)
    float xOfFrequency (float hz) const noexcept;
    float frequencyOfX (float x) const noexcept;
    float yOfGain (float db) const noexcept;
    float gainOfY (float y) const noexcept;
    /** The first activated band whose point box holds the position, or -1. */
    int bandAt (juce::Point<int> p) const noexcept;

    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    /** The summed response in dB at each display frequency (activated and enabled bands). */
    const std::vector<float>& getTotalResponse() const noexcept { return total; }
    const std::vector<float>& getDisplayFrequencies() const noexcept { return displayFrequencies; }
    /** Whether a drag holds gestures open now (tests). */
    bool isDragging() const noexcept { return dragBand >= 0; }
    int getDragBand() const noexcept { return dragBand; }

    std::vector<juce::Image> pointImages;
    std::vector<BandPoint> bandPoints;
    int pointSize = 19, pointRadius = 9;
    int selectedBand = -1;
    float freqScale = 0, freqOffset = 0, levelScale = 0, levelOffset = 0;
    int zeroDbY = 114;
    std::vector<float> displayFrequencies, displayX, total;
    juce::Colour curveFillColour { 0x1700b0ec };
    juce::Path totalPath, fillPath;
    juce::Rectangle<int> soloRange;
    float dragStartQ = 1.0f, dragStartGain = 0.0f, bandPassHalfWidth = 0.0f;
    juce::Point<int> lastDragOffset, pressPosition;

private:
    enum class Mode { position, q, gain };
    void buildPathFrom (const std::vector<float>& response, juce::Path& path) const;
    bool isActivated (int band) const noexcept;
    int typeOf (int band) const noexcept;
    float readParameter (int band, int kind) const;
    /** Writes one band setting within its parameter's range, with the owning view as source. */
    void writeBand (int band, int kind, float value);
    /** Opens the gestures a drag of `band` writes and remembers them; closes them again. */
    void openGestures (int band);
    void closeGestures();
    /** One drag step of `band` to (nx, ny) (panel pixels), as the press-relative offset dy gives it. */
    void moveBand (int band, int nx, int ny, int dy, Mode mode);

    KQPluginExtAPI* api;
    ZUNParameterList* list;
    KQEQV1* model;
    int eqIndex;
    KQAutomationControl* sourceControl = nullptr;
    int dragBand = -1, dragType = -1;
    std::vector<int> gestures;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EQControlPanel)
};
