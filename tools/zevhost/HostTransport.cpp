/*
 * Turns a short text script into a tempo map, start and stop times and a loop region, then plays
 * it back block by block as the position a plug-in reads. parseTransportScript sorts the changes,
 * and the code after it relies on that ascending order. The play head keeps two clocks: render
 * samples, which run on while stopped and time the switches, and the musical position, which moves
 * only while playing. A caller asks samplesToNextChange for a length, plays that block, then
 * passes the length to advance, which applies the changes due on the new sample.
 */
#include "tools/zevhost/HostTransport.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zevhost
{
namespace
{
/** How near a position counts as reached: well under a sample at any tempo and rate. */
constexpr double kPpqEpsilon = 1.0e-9;

// The character check comes first because getDoubleValue reads what it can from the front and
// would take 120 out of "120bpm". `out` is written before the range test, so after false it may
// hold a refused value.
bool readNumber (const juce::String& text, double lo, double hi, double& out)
{
    const auto t = text.trim();
    if (t.isEmpty() || ! t.containsOnly ("0123456789.-+eE"))
        return false;
    out = t.getDoubleValue();
    return std::isfinite (out) && out >= lo && out <= hi;
}

// Digits alone pass, so a sign or a decimal point is refused. The range is tested on the 64-bit
// value: 3000000000 fails against `hi` instead of wrapping in the cast to int.
bool readWhole (const juce::String& text, int lo, int hi, int& out)
{
    const auto t = text.trim();
    if (t.isEmpty() || ! t.containsOnly ("0123456789"))
        return false;
    const auto v = t.getLargeIntValue();
    if (v < lo || v > hi)
        return false;
    out = (int) v;
    return true;
}
} // namespace

// The last match wins, which is right only while the tempi are ascending. Of two changes at one
// position, the later in the list holds.
double TransportScript::tempoAt (double ppq) const noexcept
{
    double tempo = bpm;
    for (const auto& change : tempi)
        if (change.ppq <= ppq + kPpqEpsilon)
            tempo = change.bpm;
    return tempo;
}

// With bpm=120 and bpm=60@4, quarter note 8 lies at 4 * 60 / 120 + 4 * 60 / 60 = 6 s. A position
// before 0 is measured up to 0 and the result negated.
double TransportScript::secondsAt (double ppq) const noexcept
{
    // The span from 0 to ppq, a tempo segment at a time.
    const double from = std::min (0.0, ppq), to = std::max (0.0, ppq);
    double seconds = 0.0, at = from;
    while (at < to)
    {
        double next = to;
        // Only a change beyond `at` by more than the tolerance ends the segment, so each pass
        // moves forward; a nearer one is already in tempoAt (at).
        for (const auto& change : tempi)
            if (change.ppq > at + kPpqEpsilon && change.ppq < next)
                next = change.ppq;
        seconds += (next - at) * 60.0 / tempoAt (at);
        at = next;
    }
    return ppq < 0.0 ? -seconds : seconds;
}

bool parseTransportScript (const juce::String& text, TransportScript& out, juce::String& error)
{
    out = {};
    juce::StringArray items;
    juce::StringArray lines;
    lines.addLines (text);
    // Comments are cut line by line before the commas are split, so a comma inside a comment makes
    // no item.
    for (const auto& line : lines)
        items.addTokens (line.upToFirstOccurrenceOf ("#", false, false), ",", "");
    items.trim();
    items.removeEmptyStrings();

    int loopFrom = 0, loopTo = 0;
    for (const auto& item : items)
    {
        const auto key = item.upToFirstOccurrenceOf ("=", false, false).trim();
        const auto value = item.fromFirstOccurrenceOf ("=", false, false).trim();
        const auto bad = [&] (const char* takes) {
            error = "--transport: " + item + " (" + key + " takes " + takes + ")";
            return false;
        };
        if (! item.containsChar ('='))
        {
            error = "--transport: " + item + " is not NAME=VALUE";
            return false;
        }
        if (key == "bpm")
        {
            double tempo = 0.0, at = 0.0;
            if (! readNumber (value.upToFirstOccurrenceOf ("@", false, false), 1.0, 999.0, tempo))
                return bad ("a tempo of 1 to 999, optionally @ a quarter note");
            if (! value.containsChar ('@'))
                out.bpm = tempo;
            else if (readNumber (value.fromFirstOccurrenceOf ("@", false, false), -1.0e5, 1.0e7, at))
                out.tempi.push_back ({ at, tempo });
            else
                return bad ("a tempo of 1 to 999, optionally @ a quarter note");
        }
        else if (key == "sig")
        {
            int n = 0, d = 0;
            if (! readWhole (value.upToFirstOccurrenceOf ("/", false, false), 1, 64, n)
                || ! readWhole (value.fromFirstOccurrenceOf ("/", false, false), 1, 64, d) || ! juce::isPowerOfTwo (d))
                return bad ("N/D, N from 1 to 64 and D a power of two up to 64");
            out.numerator = n;
            out.denominator = d;
        }
        else if (key == "pos")
        {
            if (! readNumber (value, -1.0e5, 1.0e7, out.startPpq))
                return bad ("a position in quarter notes");
        }
        else if (key == "start" || key == "stop")
        {
            double seconds = 0.0;
            if (! readNumber (value, 0.0, 3600.0, seconds))
                return bad ("seconds of the render, 0 to 3600");
            out.switches.push_back ({ seconds, key == "start" });
        }
        else if (key == "loop")
        {
            if (! readWhole (value.upToFirstOccurrenceOf ("-", false, false), 1, 1000000, loopFrom)
                || ! readWhole (value.fromFirstOccurrenceOf ("-", false, false), 1, 1000000, loopTo) || loopTo < loopFrom)
                return bad ("FIRST-LAST, bars counted from 1");
            out.looping = true;
        }
        else if (key == "loops")
        {
            if (! readWhole (value, 0, 1000000, out.maxLoopJumps))
                return bad ("a count of jumps");
        }
        else
        {
            error = "--transport: no item named " + key + " (bpm, sig, pos, start, stop, loop, loops)";
            return false;
        }
    }

    // Stable, so changes at the same place keep their script order and the later one has the last
    // word.
    std::stable_sort (out.tempi.begin(), out.tempi.end(), [] (auto& a, auto& b) { return a.ppq < b.ppq; });
    std::stable_sort (out.switches.begin(), out.switches.end(), [] (auto& a, auto& b) { return a.seconds < b.seconds; });
    if (out.looping)
    {
        // Bars become quarter notes only here, since sig may follow loop in the script. loop=1-2
        // in 4/4 gives 0 to 8, the end of bar 2.
        out.loopStartPpq = (loopFrom - 1) * out.quartersPerBar();
        out.loopEndPpq = loopTo * out.quartersPerBar();
    }
    return true;
}

//==============================================================================
ScriptedPlayHead::ScriptedPlayHead (const TransportScript& s, double sampleRate)
    : script (s), rate (sampleRate)
{
    bpm = script.tempoAt (script.startPpq);
    while (nextTempo < script.tempi.size() && script.tempi[nextTempo].ppq <= script.startPpq + kPpqEpsilon)
        ++nextTempo;
    timelineSample = (std::int64_t) std::llround (script.secondsAt (script.startPpq) * rate);
    anchorAt (script.startPpq);
    // The state before the first switch is its opposite: a script that opens with start stands
    // still until then, one that opens with stop is already playing.
    playing = script.switches.empty() || ! script.switches.front().playing;
    // A head that starts at or past the loop's end must not jump back at once, which
    // samplesUntil's 0 for a passed position would otherwise cause.
    loopReachable = script.looping && script.startPpq < script.loopEndPpq - kPpqEpsilon;
    applyChangesAtThisSample();
}

double ScriptedPlayHead::ppqAt (std::int64_t samplesFromNow) const noexcept
{
    // Computed from the anchor each time, so rounding does not add up over the blocks. At 120 bpm
    // and 48 kHz, 24000 samples make one quarter note.
    return anchorPpq + (double) (sinceAnchor + samplesFromNow) * bpm / (60.0 * rate);
}

void ScriptedPlayHead::anchorAt (double ppq) noexcept
{
    anchorPpq = ppq;
    sinceAnchor = 0;
}

bool ScriptedPlayHead::loopActive() const noexcept
{
    return script.looping && (script.maxLoopJumps < 0 || loopJumps < script.maxLoopJumps);
}

std::int64_t ScriptedPlayHead::samplesUntil (double ppq) const noexcept
{
    if (! playing)
        return std::numeric_limits<std::int64_t>::max();
    const double perSample = bpm / (60.0 * rate);
    // Rounded up, so a change lands on the first sample at or after its position; the tolerance
    // keeps a rounding error from adding a whole sample. The cap below keeps the cast within 64
    // bits.
    const double k = std::ceil ((ppq - kPpqEpsilon - anchorPpq) / perSample - (double) sinceAnchor);
    return k <= 0.0 ? 0 : (k > 1.0e15 ? std::numeric_limits<std::int64_t>::max() : (std::int64_t) k);
}

void ScriptedPlayHead::applyChangesAtThisSample() noexcept
{
    while (nextSwitch < script.switches.size()
           && renderSample >= (std::int64_t) std::llround (script.switches[nextSwitch].seconds * rate))
    {
        const bool starting = script.switches[nextSwitch++].playing;
        if (starting != playing)
        {
            anchorAt (ppqAt (0));
            playing = starting;
        }
    }
    if (! playing)
        return;

    while (nextTempo < script.tempi.size() && samplesUntil (script.tempi[nextTempo].ppq) == 0)
    {
        // The anchor moves before the tempo does: ppqAt applies `bpm` to the whole span since the
        // anchor, so setting the new tempo first would shift the position already reached.
        anchorAt (ppqAt (0));
        bpm = script.tempi[nextTempo++].bpm;
    }

    if (loopActive() && loopReachable && samplesUntil (script.loopEndPpq) == 0)
    {
        // The jump back, as a DAW's cycle makes it: the block that starts here starts at the loop's start.
        ++loopJumps;
        const double to = script.loopStartPpq;
        anchorAt (to);
        bpm = script.tempoAt (to);
        // Tempo changes inside the loop must come round again, so the index goes back to the first
        // one after the loop's start.
        nextTempo = 0;
        while (nextTempo < script.tempi.size() && script.tempi[nextTempo].ppq <= to + kPpqEpsilon)
            ++nextTempo;
        timelineSample = (std::int64_t) std::llround (script.secondsAt (to) * rate);
    }
}

int ScriptedPlayHead::samplesToNextChange (int wanted) const noexcept
{
    std::int64_t most = wanted;
    if (nextSwitch < script.switches.size())
        most = std::min<std::int64_t> (most, std::llround (script.switches[nextSwitch].seconds * rate) - renderSample);
    if (playing && nextTempo < script.tempi.size())
        most = std::min (most, samplesUntil (script.tempi[nextTempo].ppq));
    if (playing && loopActive() && loopReachable)
        most = std::min (most, samplesUntil (script.loopEndPpq));
    // At least 1, so that a loop asking for block lengths keeps moving.
    return (int) std::max<std::int64_t> (1, most);
}

void ScriptedPlayHead::advance (int n) noexcept
{
    // `n` must not exceed what samplesToNextChange gave, or a change inside the block is applied
    // only at its end.
    renderSample += n;
    if (playing)
    {
        sinceAnchor += n;
        timelineSample += n;
    }
    applyChangesAtThisSample();
}

juce::Optional<juce::AudioPlayHead::PositionInfo> ScriptedPlayHead::getPosition() const
{
    const double ppq = ppqAt (0);
    const double perBar = script.quartersPerBar();
    // The tolerance puts a position a hair below a bar line into the new bar. Quarter note 9 in
    // 4/4 is in bar 2, which began at 8; bars count from 0 here.
    const double bar = std::floor (ppq / perBar + kPpqEpsilon);

    PositionInfo info;
    info.setTimeInSamples (timelineSample);
    info.setTimeInSeconds ((double) timelineSample / rate);
    info.setBpm (bpm);
    info.setTimeSignature (TimeSignature { script.numerator, script.denominator });
    info.setPpqPosition (ppq);
    info.setPpqPositionOfLastBarStart (bar * perBar);
    info.setBarCount ((std::int64_t) bar);
    info.setIsPlaying (playing);
    info.setIsRecording (false);
    // Turns false once the last permitted jump is made, while the loop points stay reported.
    info.setIsLooping (loopActive());
    if (script.looping)
        info.setLoopPoints (LoopPoints { script.loopStartPpq, script.loopEndPpq });
    return info;
}
} // namespace zevhost
