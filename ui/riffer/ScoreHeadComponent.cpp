/*
 * Paints the riff editor's ruler in layers: the two background bands, the loop row, beat and bar
 * lines, the labels, and last the small marks for slides and articulations. The line and label
 * lists and the visible ticks come from the base class, while notes are read from the riff's pitch
 * lanes at each paint. The mark pictures are scaled once in the constructor, so painting only has
 * to place them.
 */
#include "ui/riffer/ScoreHeadComponent.h"

#include "ui/kit/KQFonts.h"
#include "ui/riffer/RifferImages.h"

namespace
{
// Scales at most the top left 20 x 20 pixels of a picture into 10 x 10; a smaller picture is
// stretched to fill it. An invalid picture gives a null image, which paintNoteMarks tests for
// before drawing.
juce::Image halfSizeMark (const juce::Image& mark)
{
    if (! mark.isValid())
        return {};
    juce::Image small (juce::Image::ARGB, 10, 10, true);
    juce::Graphics g (small);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (mark, 0, 0, 10, 10, 0, 0, std::min (20, mark.getWidth()), std::min (20, mark.getHeight()));
    return small;
}
} // namespace

ScoreHeadComponent::ScoreHeadComponent (KQRiffer& r, RiffHorizontalScale& s, float threshold, const bool* autoScroll,
                                        AutoScrollSwitch* followSwitch, int* playPosition, std::function<void()> positionChanged)
    : MapHeadComponent (r, s, threshold, autoScroll, followSwitch, playPosition, std::move (positionChanged)),
      labelFont (getFont (kFontDinMedium16).withHeight (14.0f))
{
    // An opaque component has to fill its whole area itself. The two bands in paint are 26 and 30
    // pixels high, so they cover it up to a height of 56.
    setOpaque (true);
    const auto& images = getRifferImages();
    for (size_t i = 0; i < smallMarks.size(); ++i)
        smallMarks[i] = halfSizeMark (images[i]);
}

void ScoreHeadComponent::paint (juce::Graphics& g)
{
    const int h = getHeight(), w = getWidth();
    const auto clip = g.getClipBounds();
    const float ppt = scale.pixelsPerTick;

    g.setColour (juce::Colour (0xff282828));
    g.fillRect (clip.getX(), 0, clip.getWidth(), 26);
    g.setColour (juce::Colour (0xff141414));
    g.fillRect (clip.getX(), h - 30, clip.getWidth(), 30);
    juce::ignoreUnused (w);

    const auto loopRow = getLoopRowRange();
    if (loopRowHovered)
    {
        g.setColour (juce::Colour (0x0dffffff));
        g.fillRect (viewStart() + 10, loopRow.getStart(), viewportWidth(), loopRow.getLength());
    }
    if (loopEnd > loopStart)
    {
        g.setColour (riffer.getContent().loopEnabled ? juce::Colour (0xff006088) : juce::Colour (0x1affffff));
        g.fillRect (scale.tickToX (loopStart), (float) loopRow.getStart(), (float) (loopEnd - loopStart) * ppt,
                    (float) loopRow.getLength());
    }

    g.setColour (juce::Colour (0xff787878));
    for (float x : beatMarkXs)
        g.fillRect ((int) x, h - 10, 1, 10);
    g.setColour (juce::Colour (0xffb4b4b4));
    for (float x : barXs)
        g.fillRect ((int) x, h - 30, 1, 30);

    g.setColour (juce::Colour (0xffd2d2d2));
    g.setFont (labelFont);
    const int ticksPerMeasure = riffer.getTicksPerMeasure();
    const int ticksPerBeat = riffer.getTicksPerBeat();
    // At least 1, because the beat labels below divide by it.
    const int numerator = std::max (1, riffer.getNumerator());
    for (int b : barNumbers)
    {
        const int x = (int) ((float) b * (float) ticksPerMeasure * ppt + 10.0f + 4.0f);
        if (x + 24 >= clip.getX() && x <= clip.getRight())
            g.drawText (juce::String (b + 1), x, h - 30, 24, 15, juce::Justification::centredLeft, true);
    }
    for (int n : beatLabels)
    {
        // The box is 24 wide and starts 12 left of the beat, which centres the text on it. With a
        // numerator of 4, beat 6 reads "2-3": 6 / 4 + 1 = 2 and 6 % 4 + 1 = 3.
        const int x = (int) ((float) n * (float) ticksPerBeat * ppt + 10.0f - 12.0f);
        if (x + 24 >= clip.getX() && x <= clip.getRight())
            g.drawText (juce::String (n / numerator + 1) + "-" + juce::String (n % numerator + 1), x, h - 26, 24, 11,
                        juce::Justification::centred, true);
    }

    if (scale.zoom >= markerZoomThreshold)
        paintNoteMarks (g, clip);
}

void ScoreHeadComponent::paintNoteMarks (juce::Graphics& g, juce::Rectangle<int> clip)
{
    g.setOpacity (1.0f);
    const auto& content = riffer.getContent();
    const float ppt = scale.pixelsPerTick;
    // Marks sit at a note's begin and up to 22 px right of it: notes beginning that far left of the clip count.
    const int first = std::max (visibleStartTick, ppt > 0.0f ? scale.xToTick ((float) clip.getX() - 22.0f) : 0);
    // Never below first, so the range cannot run backwards when the clip lies outside the visible
    // ticks. Without a positive pixels-per-tick the visible end alone counts.
    const int last = std::max (first, std::min (visibleEndTick, ppt > 0.0f ? scale.xToTick ((float) clip.getRight()) + 1 : visibleEndTick));
    const TickRange range { first, last };
    for (int lane = 0; lane < kRiffPitchLaneCount; ++lane)
    {
        const auto& notes = content.getLane (lane);
        if (notes.isEmpty())
            continue;
        notes.forEachNoteInRange ([&] (const RiffNotePtr& note)
        {
            const float x = scale.tickToX (note->begin);
            const auto* tone = asToneNote (note.get());
            if (tone == nullptr)
                return;
            const int slide = tone->slideOutType;
            // Slide types 1 and 2 use pictures 8 and 9; higher types have no picture and draw
            // nothing. The mark covers x + 12 to x + 22, which is where the 22 pixels of the range
            // above come from, so both must change together.
            if (slide > 0 && slide + 7 < (int) smallMarks.size() && smallMarks[(size_t) (slide + 7)].isValid())
                g.drawImageAt (smallMarks[(size_t) (slide + 7)], (int) (x + 12.0f), 15);
            const int a = tone->articulation;
            // Articulations 1 to 4 use the picture of the same number, at x to x + 10 and so clear
            // of the slide mark. A note that another one slides into shows no articulation.
            if (a > 0 && a < 5 && smallMarks[(size_t) a].isValid() && ! riffer.isSlideTarget (*tone))
                g.drawImageAt (smallMarks[(size_t) a], (int) x, 15);
        }, range, false);
    }
}
