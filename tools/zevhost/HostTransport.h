#pragma once

// The host's transport as a DAW drives it: a tempo map, a time signature, start and stop at moments of the
// render and a loop region, reported to the plug-in through juce::AudioPlayHead.

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

namespace zevhost
{
/** What `--transport` (or a `--transport-file`) asks for. */
struct TransportScript
{
    struct TempoChange
    {
        double ppq, bpm;
    };
    struct Switch
    {
        double seconds; // of the render
        bool playing;
    };

    double bpm = 120.0;
    int numerator = 4, denominator = 4;
    double startPpq = 0.0;            // where the transport stands before it first plays
    std::vector<TempoChange> tempi;   // after the first tempo, by position, ascending
    std::vector<Switch> switches;     // starts and stops, ascending; none: playing from the first sample
    bool looping = false;
    double loopStartPpq = 0.0, loopEndPpq = 0.0;
    int maxLoopJumps = -1;            // < 0: as many as the render reaches

    double quartersPerBar() const noexcept { return numerator * 4.0 / denominator; }
    /** The tempo in force at `ppq`. */
    double tempoAt (double ppq) const noexcept;
    /** Seconds of the timeline from quarter note 0 to `ppq` (negative before it), through the tempo map. */
    double secondsAt (double ppq) const noexcept;
};

/** Reads the items of a transport script, separated by commas or line ends (# starts a comment):
    bpm=B, bpm=B@Q, sig=N/D, pos=Q, start=S, stop=S, loop=A-B, loops=N. False with `error` set on a word it
    does not know or a value out of range. Allocates. */
bool parseTransportScript (const juce::String& text, TransportScript& out, juce::String& error);

/** The play head a render drives: the render asks how long its next block may be (so that no start, stop,
    tempo change or loop jump falls inside one), plays it, then moves the head on by the block's length.
    Every call of getPosition inside a block gives the same position. Built before the render; after that it
    neither allocates nor locks, and only the render's thread calls it. */
class ScriptedPlayHead final : public juce::AudioPlayHead
{
public:
    ScriptedPlayHead (const TransportScript&, double sampleRate);

    juce::Optional<PositionInfo> getPosition() const override;

    /** At most this many samples from the head's render sample on share one transport state (>= 1). */
    int samplesToNextChange (int wanted) const noexcept;
    /** The block of `n` samples was played: the head moves on and applies what falls at its end. */
    void advance (int n) noexcept;

    bool isPlaying() const noexcept { return playing; }
    double getPpq() const noexcept { return ppqAt (0); }
    std::int64_t getRenderSample() const noexcept { return renderSample; }
    int getLoopJumps() const noexcept { return loopJumps; }

private:
    double ppqAt (std::int64_t samplesFromNow) const noexcept;
    void anchorAt (double ppq) noexcept;
    void applyChangesAtThisSample() noexcept;
    bool loopActive() const noexcept;
    /** Samples from now until the playing head reaches `ppq`: 0 when it is there or past it. */
    std::int64_t samplesUntil (double ppq) const noexcept;

    TransportScript script;
    double rate;
    std::int64_t renderSample = 0;   // samples rendered so far
    std::int64_t timelineSample = 0; // the position on the timeline, in samples
    double anchorPpq = 0.0;          // the position and tempo since the last start, jump or tempo change
    std::int64_t sinceAnchor = 0;
    double bpm = 120.0;
    size_t nextSwitch = 0, nextTempo = 0;
    int loopJumps = 0;
    bool playing = false;
    bool loopReachable = false;   // the head stands before the loop's end: playing on reaches it
};
} // namespace zevhost
