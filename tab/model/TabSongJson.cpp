/*
 * Turns a loaded song into a JSON-style tree of juce::var values. toJson writes the song's texts
 * and counts, then one object per measure header and one per track, and calls notesOf for each
 * track's flat note list. Ticks are shifted so that the model's 960 becomes 0, and shown texts
 * lose their leading character. The song is only read.
 */
#include "tab/model/TabSongJson.h"

namespace TabSongJson
{
namespace
{
juce::DynamicObject::Ptr object()
{
    return new juce::DynamicObject();
}

/** Drops the leading length character the readers keep in front of shown texts. */
juce::String shown (const juce::String& text)
{
    return text.isEmpty() ? text : text.substring (1);
}

juce::var list (std::initializer_list<int> values)
{
    juce::Array<juce::var> out;
    for (const int v : values)
        out.add (v);
    return out;
}
} // namespace

// An unknown type gives an empty string, which notesOf still writes as the harmonic's name.
juce::String harmonicName (int t)
{
    switch (t)
    {
        case 0: return "Natural";
        case 1: return "Artificial";
        case 2: return "Tap";
        case 3: return "Pinch";
        case 4: return "Semi";
        default: return {};
    }
}

// The model keeps one slideType for both directions. This covers 0 to 3 and slideInName 4 and 5,
// so at most one of them returns a name; 6 (none) leaves both empty.
juce::String slideOutName (int t)
{
    switch (t)
    {
        case 0: return "Shift";
        case 1: return "Legato";
        case 2: return "OutDown";
        case 3: return "OutUp";
        default: return {};
    }
}

juce::String slideInName (int t)
{
    switch (t)
    {
        case 4: return "IntoFromBelow";
        case 5: return "IntoFromAbove";
        default: return {};
    }
}

// Notes come out by bar, then voice, then beat, so within a bar all of voice 0 precedes voice 1
// and start ticks can step back. Most note flags are written only when set; a missing property
// means false.
juce::var notesOf (const TabTrack& track)
{
    juce::Array<juce::var> notes;
    for (int m = 0; m < (int) track.measures.size(); ++m)
    {
        const auto& measure = track.measures[(size_t) m];
        for (int v = 0; v < 2; ++v)
            for (int b = 0, inVoice = -1; b < (int) measure.beats.size(); ++b)
            {
                const auto& beat = measure.beats[(size_t) b];
                // A beat that only the other voice starts is skipped without being counted, so
                // beatIndexInBar can be smaller than the index in measure.beats.
                if ((size_t) v >= beat.voices.size() || ! beat.voices[(size_t) v].hasBeat)
                    continue;
                // A bar's beats hold both voices' starts: a voice counts its own.
                ++inVoice;
                for (const auto& n : beat.voices[(size_t) v].notes)
                {
                    const auto& e = n.effect;
                    auto o = object();
                    o->setProperty ("bar", m);
                    o->setProperty ("voice", v);
                    o->setProperty ("beatIndexInBar", inVoice);
                    o->setProperty ("startTick", beat.start - 960);
                    o->setProperty ("durationTicks", beat.voices[(size_t) v].duration.ticks());
                    o->setProperty ("string", n.string);
                    o->setProperty ("fret", n.fret);
                    // Strings count from 1, so string 1 reads strings[0]: an open pitch of 64 at
                    // fret 3 gives 67. A string number outside the tuning gets no midi property.
                    // The capo is not added; toJson writes it on the track.
                    if (n.string >= 1 && n.string <= (int) track.strings.size())
                        o->setProperty ("midi", track.strings[(size_t) n.string - 1].pitch + n.fret);
                    o->setProperty ("velocity", n.velocity);
                    if (n.tied)
                        o->setProperty ("tieDestination", true);
                    if (n.continuedByTie)
                        o->setProperty ("tieOrigin", true);
                    if (e.deadNote)
                        o->setProperty ("dead", true);
                    if (e.ghostNote)
                        o->setProperty ("ghost", true);
                    if (e.palmMute)
                        o->setProperty ("palmMute", true);
                    if (e.letRing)
                        o->setProperty ("letRing", true);
                    if (e.staccato)
                        o->setProperty ("staccato", true);
                    // Heavy wins when both accents are set.
                    if (e.accentuated || e.heavyAccentuated)
                        o->setProperty ("accent", e.heavyAccentuated ? "Heavy" : "Normal");
                    if (e.vibrato)
                        o->setProperty ("vibrato", true);
                    if (e.harmonic)
                    {
                        o->setProperty ("harmonic", harmonicName (e.harmonicType));
                        if (e.harmonicData != 0)
                            o->setProperty ("harmonicFret", e.harmonicData);
                    }
                    if (e.bend)
                    {
                        juce::Array<juce::var> points;
                        for (const auto& p : e.bendPoints)
                        {
                            auto point = object();
                            // Rescales 0..1200 to 0..60 in whole numbers: 600 becomes 30.
                            point->setProperty ("offset", p.position / 20);
                            point->setProperty ("value", p.value);
                            // The var holds its own reference to the object, so the point outlives
                            // the local pointer. The other get() calls here rely on the same.
                            points.add (point.get());
                        }
                        o->setProperty ("bend", points);
                    }
                    if (e.slide)
                    {
                        if (slideInName (e.slideType).isNotEmpty())
                            o->setProperty ("slideIn", slideInName (e.slideType));
                        if (slideOutName (e.slideType).isNotEmpty())
                            o->setProperty ("slideOut", slideOutName (e.slideType));
                    }
                    if (e.hammer)
                        o->setProperty ("hammerPullOrigin", true);
                    if (e.grace)
                    {
                        auto g = object();
                        g->setProperty ("fret", e.graceFret);
                        g->setProperty ("transition", e.graceTransition);
                        g->setProperty ("duration", e.graceDuration);
                        if (e.graceDead)
                            g->setProperty ("dead", true);
                        o->setProperty ("graceNote", g.get());
                    }
                    // A pair of fret and note value (16 for a sixteenth), not a length in ticks;
                    // tremolo below uses the same kind of value.
                    if (e.trill)
                        o->setProperty ("trill", list ({ e.trillFret, e.trillDuration.value }));
                    if (e.tremoloPicking)
                        o->setProperty ("tremolo", e.tremoloPickingDuration.value);
                    // These three belong to the beat, so they are repeated on each of its notes,
                    // in either voice.
                    if (beat.slapping)
                        o->setProperty ("slap", true);
                    if (beat.popping)
                        o->setProperty ("pop", true);
                    if (beat.tapping)
                        o->setProperty ("tap", true);
                    notes.add (o.get());
                }
            }
    }
    return notes;
}

juce::var toJson (const TabSong& song)
{
    auto root = object();
    root->setProperty ("title", shown (song.title));
    root->setProperty ("subTitle", shown (song.subtitle));
    root->setProperty ("artist", shown (song.artist));
    root->setProperty ("album", shown (song.album));
    root->setProperty ("tab", shown (song.tabAuthor));
    root->setProperty ("tempo", song.tempo);
    root->setProperty ("trackCount", (int) song.tracks.size());
    root->setProperty ("masterBarCount", (int) song.measureHeaders.size());

    juce::Array<juce::var> bars;
    for (int i = 0; i < (int) song.measureHeaders.size(); ++i)
    {
        const auto& h = song.measureHeaders[(size_t) i];
        auto o = object();
        o->setProperty ("index", i);
        o->setProperty ("startTick", h.start - 960);
        // The nominal length from the signature, whatever the beats add up to: 3/4 gives 960 * 3 =
        // 2880, and so does 6/8 with 480 * 6.
        o->setProperty ("durationTicks", h.timeSignature.denominator.ticks() * h.timeSignature.numerator);
        o->setProperty ("timeSignature", list ({ h.timeSignature.numerator, h.timeSignature.denominator.value }));
        o->setProperty ("repeatOpen", h.repeatOpen);
        // The model counts the extra passes, the output the total: repeatClose 1 becomes 2. A bar
        // without a repeat sign gives 0, so 1 never appears.
        o->setProperty ("repeatCount", h.repeatClose > 0 ? h.repeatClose + 1 : 0);
        o->setProperty ("alternateEndingsMask", h.alternateEndings);
        o->setProperty ("tempoAtStart", h.tempo);
        o->setProperty ("tripletFeel", h.tripletFeel);
        // Written as stored, so one flat (-1 in the file) appears as 8.
        o->setProperty ("keySignature", h.keySignature);
        o->setProperty ("isDoubleBar", h.doubleBar);
        // Bars without a marker have no section property at all, unlike the values above, which
        // are written for every bar.
        if (h.markerName.isNotEmpty())
            o->setProperty ("section", shown (h.markerName));
        bars.add (o.get());
    }
    root->setProperty ("masterBars", bars);

    juce::Array<juce::var> tracks;
    for (int t = 0; t < (int) song.tracks.size(); ++t)
    {
        const auto& track = song.tracks[(size_t) t];
        auto o = object();
        o->setProperty ("index", t);
        o->setProperty ("name", shown (track.name));
        o->setProperty ("stringCount", (int) track.strings.size());
        juce::Array<juce::var> tuning;
        for (const auto& s : track.strings)
            tuning.add (s.pitch);
        o->setProperty ("tuning", tuning);
        o->setProperty ("isPercussion", track.percussion);
        o->setProperty ("capo", track.capo);
        o->setProperty ("program", track.channel.program);
        int beats = 0, rests = 0;
        for (const auto& m : track.measures)
            for (const auto& b : m.beats)
            {
                ++beats;
                // A beat is a rest only when neither voice has notes. Both voices are indexed
                // directly, which relies on the two that TabBeat's constructor creates.
                rests += b.voices[0].notes.empty() && b.voices[1].notes.empty() ? 1 : 0;
            }
        o->setProperty ("beatCount", beats);
        o->setProperty ("restBeatCount", rests);
        o->setProperty ("notes", notesOf (track));
        tracks.add (o.get());
    }
    root->setProperty ("tracks", tracks);
    // The returned var takes over a reference to the root, which keeps the whole tree alive after
    // the local pointer is gone.
    return root.get();
}
} // namespace TabSongJson
