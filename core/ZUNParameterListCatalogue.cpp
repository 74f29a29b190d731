// The parameter catalogue: every index, id, kind, range, default, flag and display name. The ids are what
// saved projects and presets carry, irregular spellings included; never change one.
#include "core/ZUNParameterList.h"

namespace
{
// Turns compact tables into the list's parameter objects. Parameters that stand alone are rows
// with a fixed index, while equaliser bands and echo taps are families whose ids and indices are
// worked out from a stem and a first index. buildCatalogue first spreads both sorts over a scratch
// array addressed by index, then walks that array from 0 to 425, creating, setting up and flagging
// one object per slot. The tables must together fill each slot exactly once, which debug
// assertions check. The flag bits below name what a row takes away, so a row with 0 keeps the full
// set of abilities.
enum : unsigned
{
    notAutomatable = 1u << 0,
    // Handled apart from the other three bits: it goes into setup as an argument instead of being
    // applied afterwards, and only on the branch for kinds other than log.
    notResettable = 1u << 1,
    notStored = 1u << 2,
    notTracked = 1u << 3
};

// Selects the class made in makeParameter, and log also selects a different setup call in
// buildCatalogue. A new kind needs a case in the first and a look at the second.
enum class K
{
    f,   // float
    log, // float with a logarithmic host range
    i,   // int
    b    // bool
};

// Rows are filled by position, so the order of these fields is the order of the columns in
// kSingles; swapping two float fields would still compile and silently change ranges or defaults.
struct Entry
{
    int index;
    // Points at a string literal, which lives as long as the program; the text is copied into a
    // juce::String when the row is added.
    const char* id;
    K kind;
    // Held as floats whatever the kind, so one row layout serves all four: an int such as "M-Capo"
    // has 0, 11 and 0 here, and a bool has 0, 1 and on or off.
    float minimum, maximum, defaultValue;
    // Flag bits joined with |. "R-Play Toggle", for instance, carries three of them and is
    // therefore not automatable, not resettable and not stored, but still tracked.
    unsigned cleared;
    const char* name;
};

// Bool defaults written as the floats the tables need, so that switches stand out from numeric
// rows.
constexpr float on = 1.0f, off = 0.0f;

// clang-format off
const Entry kSingles[] = {
    { 0, "M-Mic 1 Vol", K::f, 0, 2, 1, 0, "Neck Mic Volume" },
    { 1, "M-Mic 2 Vol", K::f, 0, 2, 0.5f, 0, "Ambience Mic Volume" },
    { 2, "M-Mic 3 Vol", K::f, 0, 2, 1, 0, "Body Mic Volume" },
    { 3, "M-DI Vol", K::f, 0, 2, 1, 0, "DI Volume" },
    { 4, "M-Master Vol", K::f, 0, 2, 0.5f, 0, "Master Volume" },
    { 5, "M-Pan", K::f, -100, 100, 0, 0, "Pan" },
    { 6, "M-Width", K::f, 1, 100, 20, 0, "Width" },
    { 7, "M-Dariv Mode", K::i, 0, 3, 0, 0, "Dariv Mode Switch" },
    { 8, "M-Buzz Freq", K::i, 10, 100, 20, 0, "Auto Buzz Frequency" },
    { 9, "M-Buzz Toggle", K::b, 0, 1, off, 0, "Auto Buzz Toggle" },
    { 10, "M-Rel Gain", K::f, 0, 2, 0.5f, 0, "Release Dariv Gain" },
    { 11, "M-Fx Gain", K::f, 0, 2, 1, 0, "Fx Dariv Gain" },
    { 12, "M-FA Gain", K::f, 0, 2, 1, 0, "Fret Dariv(Attack) Gain" },
    { 13, "M-FR Gain", K::f, 0, 2, 1, 0, "Fret Dariv(Release) Gain" },
    { 14, "M-Fret Dariv", K::b, 0, 1, on, notAutomatable, "Fret Dariv Toggle" },
    { 15, "M-DI Delay", K::i, 0, 500, 256, 0, "DI Delay" },
    { 16, "M-Capo", K::i, 0, 11, 0, 0, "Capo" },
    { 17, "M-Pitch Bend", K::f, -1, 1, 0, notStored, "Pitch Bender" },
    { 18, "M-Vibrato", K::f, 0, 1, 0, notTracked, "Manual Vibrato Wheel" },
    { 19, "R-Feedback", K::b, 0, 1, on, notAutomatable | notTracked, "Riff Acoustic Feedback Toggle" },
    { 20, "R-Metronome", K::b, 0, 1, on, notAutomatable | notTracked, "Riff Metronome Toggle" },
    { 21, "R-Insert Vel", K::i, 1, 127, 80, notAutomatable | notTracked, "Default Insert Note Velocity" },
    { 22, "R-Sync Toggle", K::b, 0, 1, off, notAutomatable | notTracked, "Riff Sync Toggle" },
    { 23, "R-Time Sig", K::i, 0, 10, 2, notAutomatable | notTracked, "Global Riff Time Signature" },
    { 24, "R-Quantize", K::i, 0, 6, 2, notAutomatable | notTracked, "Global Riff Quantize" },
    { 25, "T-Sync Toggle", K::b, 0, 1, on, notAutomatable, "Tab Sync Toggle" },
    { 26, "T-Loop Toggle", K::b, 0, 1, off, notAutomatable, "Tab Loop Toggle" },
    { 27, "T-Vel Prop", K::i, 0, 100, 100, notAutomatable, "Tab Velocity Proportion" },
    { 28, "T-Vel Hum", K::i, 0, 50, 0, notAutomatable, "Tab Velocity Humanization" },
    { 29, "T-Swing", K::i, 0, 100, 0, notAutomatable, "Tab Swing" },
    { 30, "T-Duration", K::i, 0, 100, 100, notAutomatable, "Tab Duration Proportion" },
    { 31, "FX-Bypassed", K::b, 0, 1, on, 0, "Click To Bypass" },
    { 32, "FX-Comp-Toggle", K::b, 0, 1, on, 0, "ON/OFF" },
    { 33, "FX-Comp-AttackTime", K::f, 0.1f, 100, 2, 0, "Attack Time" },
    { 34, "FX-Comp-ReleaseTime", K::f, 10, 1000, 300, 0, "Release Time" },
    { 35, "FX-Comp-SoftKnee", K::b, 0, 1, off, notAutomatable, "Soft/Hard Knee" },
    { 36, "FX-Comp-Thres", K::f, -59.9f, 0, -18, 0, "Threshold" },
    { 37, "FX-Comp-Ratio", K::f, 1, 8, 2, 0, "Ratio" },
    { 38, "FX-Comp-RMSDetection", K::b, 0, 1, off, notAutomatable, "Peak/RMS Detection" },
    { 39, "FX-Comp-AutoGain", K::b, 0, 1, off, notAutomatable, "Auto Gain" },
    { 40, "FX-Comp-AutoRelease", K::b, 0, 1, off, notAutomatable, "Auto Release" },
    { 41, "FX-Comp-MakeupGain", K::f, 0, 24, 3, 0, "Gain Makeup" },
    { 42, "FX-Comp-CFAttackTime", K::f, 0.01f, 10, 0.2f, notAutomatable, "Attack Time for Level Detection" },
    { 43, "FX-Comp-CFReleaseTime", K::f, 0.1f, 500, 1, notAutomatable, "Release Time for Level Detection" },
    { 44, "FX-EQ-Toggle", K::b, 0, 1, on, 0, "ON/OFF" },
    { 45, "FX-EQ-MakeupGain", K::f, -18, 18, 0, 0, "Gain Makeup" },
    { 110, "FX-Delay-Toggle", K::b, 0, 1, off, 0, "ON/OFF" },
    { 111, "FX-Delay-Grid", K::i, 0, 17, 4, notAutomatable, "Grid" },
    { 112, "FX-Delay-BPM", K::i, 1, 300, 60, notAutomatable, "BPM" },
    { 113, "FX-Delay-BPMSync", K::b, 0, 1, on, notAutomatable, "BPMSync" },
    { 114, "FX-Delay-Send", K::f, -60, 6, -18, 0, "Send Level" },
    { 115, "FX-Delay-Send-Reverb", K::f, -60, 6, -6, 0, "Reverb Send Level" },
    { 176, "FX-Reverb-Toggle", K::b, 0, 1, on, notAutomatable, "ON/OFF" },
    { 177, "FX-Reverb-BassGainEnabled", K::b, 0, 1, off, notAutomatable, "Bass Gain Enable/Disable" },
    { 178, "FX-Reverb-TrebleGainEnabled", K::b, 0, 1, off, notAutomatable, "Treble Gain Enable/Disable" },
    { 179, "FX-Reverb-IRType", K::i, 0, 3, 0, notAutomatable, "IR Type" },
    { 180, "FX-Reverb-Size", K::i, 1, 150, 100, notAutomatable, "Size" },
    { 181, "FX-Reverb-PreDelay", K::i, 0, 500, 0, notAutomatable, "Pre-Delay" },
    { 182, "FX-Reverb-BassGain", K::f, -18, 18, 0, notAutomatable, "Bass Gain" },
    { 183, "FX-Reverb-TrebleGain", K::f, -18, 18, 0, notAutomatable, "Treble Gain" },
    { 184, "FX-Reverb-VolumeGain", K::f, -60, 20, 0, notAutomatable, "Volume Gain" },
    { 185, "FX-Reverb-Send", K::f, -60, 6, -9, notAutomatable, "Send" },
    { 186, "FX-ChannelEQ-1-Toggle", K::b, 0, 1, off, 0, "ON/OFF" },
    { 251, "FX-ChannelEQ-2-Toggle", K::b, 0, 1, off, 0, "ON/OFF" },
    { 316, "FX-ChannelEQ-3-Toggle", K::b, 0, 1, on, 0, "ON/OFF" },
    { 381, "S-Bend Mode", K::b, 0, 1, off, 0, "Bend Mode Toggle" },
    { 382, "Str 4 Tuner", K::i, -2, 0, 0, 0, "String 4 Tuner" },
    { 383, "Str 3 Tuner", K::i, -2, 0, 0, 0, "String 3 Tuner" },
    { 384, "Str 2 Tuner", K::i, -2, 0, 0, 0, "String 2 Tuner" },
    { 385, "Str 1 Tuner", K::i, -2, 0, 0, 0, "String 1 Tuner" },
    { 386, "Hold Pedal Tog", K::b, 0, 1, off, notTracked, "Hold Pedal Toggle" },
    { 387, "Play Mode", K::i, 0, 2, 0, 0, "Play Mode Switch" },
    { 388, "Auto Legato", K::i, 0, 2, 1, 0, "Auto Legato Mode Switch(Note D#6 Vel 64-127:LS; Vel 1-63:HP)" },
    { 389, "Bend Range", K::i, 1, 12, 2, 0, "Bend Range" },
    { 390, "Poly Bender Tog", K::b, 0, 1, off, 0, "Poly Bender Toggle" },
    { 391, "S-Mod Pitch Range", K::f, 0, 300, 50, 0, "Mod Wheel Range" },
    { 392, "S-Mod Volume Range", K::f, 0, 9, 6, 0, "Mod Wheel Range" },
    { 393, "S-Mod Time", K::f, 150, 500, 260, 0, "Mod Wheel Time" },
    { 394, "S-Auto Mod Toggle", K::b, 0, 1, on, 0, "" },
    { 395, "Cycle Mode Switch", K::i, 0, 2, 1, notAutomatable, "Cycle Mode Switch" },
    { 396, "Cycle Plus Tog", K::b, 0, 1, off, notAutomatable, "Cycle Plus Toggle" },
    { 397, "Pedal Noise Tog", K::b, 0, 1, on, 0, "Hold Pedal Noise Toggle" },
    { 398, "M-Capo Logic Switch", K::i, 0, 1, 1, notAutomatable, "Capo Logic Switch" },
    { 399, "M-Start Time", K::f, 0, 50, 35, 0, "Global Sample Start Time" },
    { 400, "M-Attack Time", K::f, 1, 9000, 100, 0, "Global Sample Attack Time" },
    { 401, "M-Decay Time", K::f, 1, 9000, 500, 0, "Global Sample Decay Time" },
    { 402, "M-Sustain DB", K::f, -99, 0, 0, 0, "Global Sample Sustan DB" },
    { 403, "M-Release Time", K::f, 1, 9000, 50, 0, "Global Sample Release Time" },
    { 404, "Num Host Params", K::i, -1, -1, -1, notAutomatable, "" },
    { 405, "M-Mic2 Solo", K::b, 0, 1, off, notResettable, "" },
    { 406, "M-Mic3 Solo", K::b, 0, 1, off, notResettable, "" },
    { 407, "M-DI Solo", K::b, 0, 1, off, notResettable, "" },
    { 408, "M-Mic2 Mute", K::b, 0, 1, off, notResettable, "" },
    { 409, "M-Mic3 Mute", K::b, 0, 1, off, notResettable, "" },
    { 410, "M-DI Mute", K::b, 0, 1, off, notResettable, "" },
    { 411, "R-Play Toggle", K::b, 0, 1, off, notAutomatable | notResettable | notStored, "Riff Play Toggle(Note A#6 Vel 64-127:On; Vel 1-63:Off)" },
    { 412, "R-Sync Host Playback Toggle", K::b, 0, 1, off, notAutomatable, "Sync Host Playback Toggle" },
    { 413, "T-Play Toggle", K::b, 0, 1, off, notAutomatable | notResettable, "Tab Play Toggle(Note A6 Vel 64-127:On; Vel 1-63:Off)" },
    { 414, "T-Playback Toggle", K::b, 0, 1, off, notAutomatable, "Host Playback Toggle" },
    { 415, "T-Track Index", K::i, 0, 15, 0, notAutomatable | notResettable, "Select Track" },
    { 416, "Master Tune", K::i, 430, 450, 440, notAutomatable, "Master Tune" },
    { 417, "Max Voices", K::i, 32, 128, 64, notAutomatable, "Max Voices" },
    { 418, "Vel Sensitivity", K::f, 25, 100, 100, 0, "Velocity Sensitivity" },
    { 419, "Off Velocity", K::i, 0, 127, 65, 0, "Off Velocity" },
    { 420, "Auto Off Velocity", K::b, 0, 1, on, notAutomatable, "Auto Off Velocity Toggle" },
    { 421, "S-Mod Start Time", K::f, 0, 1000, 260, 0, "Mod Wheel Start Time" },
    { 422, "S-Mod Attack Time", K::f, 10, 1000, 750, 0, "Mod Wheel Attack Time" },
    { 423, "S-Mod Hold Time", K::f, 10, 1000, 500, 0, "Mod Wheel Hold Time" },
    { 424, "S-Mod Decay Time", K::f, 10, 5000, 500, 0, "Mod Wheel Decay Time" },
    { 425, "S-Mod Sustain", K::f, 0, 100, 0, 0, "Mod Wheel Sustain" },
};

/** Lines shown under a display name in tooltips. */
const std::pair<int, const char*> kHelpTexts[] = {
    { 9, "*When toggled on, notes will be randomly buzzed depending on frequency." },
    { 15, "*Delay DI signal to avoid phase cancellation" },
    { 16, "*Shifts all incoming notes without need to change original." },
    { 17, "*If you want to bend open string or multiple notes, open Settings Panel to toggle on Poly Bender." },
    { 18, "*If you want to vibrate automatically, open Settings Panel to toggle on Auto Mod." },
    { 26, "*When toggled on, tab will start over again when it reaches end. When toggled off, tab will stop." },
    { 27, "*Controls the percentage of original velocity with which to play." },
    { 30, "*Controls the percentage of sustain notes' duration with which to play tab." },
    { 381, "*When toggled on, use advanced bend method." },
    { 386, "*If you don't want pedal noise, open Settings Panel to toggle noise off." },
    { 387, "*When Keyboard Mode is on, multiple notes can be played on same string simultaneously. When Solo Mode is on, only single note can be played. Both Keyboard Mode and Solo Mode will mute Auto Legato." },
    { 388, "*When two notes on same string overlap and Keyboard/Solo Mode is off, a legato will be automatically made, LS for Legato Slide and HP for Hammer-On & Pull-Off." },
    { 390, "*When toggled on, open string and multiple notes can be bended." },
    { 396, "When toggled on, more cycles will be available for each note." },
    { 399, "*A plucked string needs about 50 ms before it really vibrates, and the samples keep the moment of the stroke, which would otherwise sound like a piano.\n"
           "*Set Start Time to 50ms and Track Delay of DAWs to 0ms for real-time playing.\n"
           "*Set Start Time to 0ms and Track Delay of DAWs to -50ms for playback or export." },
    { 400, "" },
    { 401, "" },
    { 402, "" },
    { 403, "" },
    { 412, "*When toggled on, Riffer follows Host playback." },
    { 413, "*Use A6 to control tab play when exporting." },
    { 414, "*When toggled on, tab can respond to host playback." },
    { 417, "*Defines the maximum number of voices which can be played simultaneously. Voices will be forced stop if the number goes beyond maximum." },
    { 419, "*Note Off Velocity." },
    { 420, "*When toggled on, all note off velocity is set to a fixed value (Off Velocity)." },
};

/** A family: members 1..count take the ids stem + n and the indices first + n - 1. */
struct Family
{
    // Index of member 1. The members follow without gaps, so the next family's first index must
    // lie at least the member count further on.
    int first;
    juce::String stem;      // members 1 and 2 (echo taps) or all members
    juce::String laterStem; // members 3 and up, when it differs
    K kind;
    float minimum, maximum;
    unsigned cleared;
    const char* name;
    // Indexed by member number minus 1, which makes eight the largest family possible. A shorter
    // initialiser leaves the rest at 0, and those are not read as long as the member count passed
    // to addFamily matches.
    float defaults[8];
};

// Eight rows of eight bands, spaced 8 apart, fill 46 to 109, exactly the gap between the single
// parameters 45 and 110. Band 3's frequency is 54 + 3 - 1 = 56, with id "FX-EQ-Freq3" and default
// 8000. The stems are juce::String objects built when the binary loads, so a parameter list must
// not be constructed from another source file's static initialiser, which could run before them.
const Family kMainEqualiser[] = {
    { 46, "FX-EQ-FilterType", {}, K::i, 0, 5, notAutomatable, "Filter Type", { 1, 2, 2, 2, 2, 2, 2, 2 } },
    { 54, "FX-EQ-Freq", {}, K::log, 20, 20000, 0, "Cutoff Frequency", { 150, 500, 8000, 1000, 1000, 1000, 1000, 1000 } },
    { 62, "FX-EQ-Q", {}, K::f, 0.1f, 40, 0, "Q", { 1, 1, 1, 1, 1, 1, 1, 1 } },
    { 70, "FX-EQ-Gain", {}, K::f, -18, 18, 0, "Gain", { 3, -3, 3, 0, 0, 0, 0, 0 } },
    { 78, "FX-EQ-Order", {}, K::i, 1, 6, notAutomatable, "Order", { 2, 2, 2, 2, 2, 2, 2, 2 } },
    { 86, "FX-EQ-Activated", {}, K::b, 0, 1, notAutomatable, "EQ Activation Flag", { on, on, on, off, off, off, off, off } },
    { 94, "FX-EQ-Enabled", {}, K::b, 0, 1, notAutomatable, "EQ Enabled Flag", { on, on, on, off, off, off, off, off } },
    { 102, "FX-EQ-Freq-Ex", {}, K::log, 20, 20000, 0, "Cutoff Frequency", { 20000, 20000, 20000, 20000, 20000, 20000, 20000, 20000 } },
};

// Ten rows of six taps, spaced 6 apart, fill 116 to 175. The last four rows change spelling after
// tap 2: the high-cut switch of tap 2 is "FX-Delay-Highcut-Enabled2" at 153, that of tap 3 is
// "FX-Delay-HighcutEnabled3" at 154.
const Family kEchoTaps[] = {
    { 116, "FX-Delay-Activated", {}, K::b, 0, 1, notAutomatable, "Delay Activation Flag", { on, on, off, off, off, off } },
    { 122, "FX-Delay-Enabled", {}, K::b, 0, 1, notAutomatable, "Delay Switch", { on, on, off, off, off, off } },
    { 128, "FX-Delay-Time", {}, K::i, 1, 8, notAutomatable, "Number of Slap", { 4, 4, 1, 1, 1, 1 } },
    { 134, "FX-Delay-Feedback", {}, K::f, 0, 95, 0, "Feedback", { 50, 50, 50, 50, 50, 50 } },
    { 140, "FX-Delay-Pan", {}, K::f, -100, 100, 0, "PAN", { -100, 100, 0, 0, 0, 0 } },
    { 146, "FX-Delay-VolumeGain", {}, K::f, -60, 6, 0, "Volume Gain", { 0, 0, 0, 0, 0, 0 } },
    { 152, "FX-Delay-Highcut-Enabled", "FX-Delay-HighcutEnabled", K::b, 0, 1, notAutomatable, "Highcut Enable/Disable", { on, on, off, off, off, off } },
    { 158, "FX-Delay-Lowcut-Enabled", "FX-Delay-LowcutEnabled", K::b, 0, 1, notAutomatable, "Lowcut Enable/Disable", { on, on, off, off, off, off } },
    { 164, "FX-Delay-Highcut-Freq", "FX-Delay-HighcutFreq", K::f, 1200, 20000, notAutomatable, "Highcut Frequency", { 12000, 10000, 3000, 3000, 3000, 3000 } },
    { 170, "FX-Delay-Lowcut-Freq", "FX-Delay-LowcutFreq", K::f, 20, 800, notAutomatable, "Lowcut Frequency", { 120, 120, 150, 150, 150, 150 } },
};
// clang-format on

/** A channel equaliser's band families; `channel` is 1 to 3. Only the filter types of channels 1 and 2 are
    spelled "Channel-EQ". Band 1 of channel 3 has its own defaults. */
std::vector<Family> channelEqualiser (int channel)
{
    // The bases lie 65 apart: 64 band parameters plus the channel's own toggle, which sits in
    // kSingles just before its block at 186, 251 and 316. Any channel other than 1 or 2 gets the
    // third block.
    const int base = channel == 1 ? 187 : channel == 2 ? 252 : 317;
    const bool third = channel == 3;
    // Ends without a separator because addFamily appends the band number directly: channel 2 with
    // "Q" gives "FX-ChannelEQ-2-Q", and band 3 becomes "FX-ChannelEQ-2-Q3".
    auto stem = [channel] (const char* suffix) {
        return juce::String ("FX-ChannelEQ-") + juce::String (channel) + "-" + suffix;
    };
    // Band 4 is thus "FX-Channel-EQ-1-FilterType4" on channel 1 but "FX-ChannelEQ-3-FilterType4"
    // on channel 3. Building all three through stem would change the ids of sixteen parameters.
    const juce::String filterStem = third ? stem ("FilterType")
                                          : juce::String ("FX-Channel-EQ-") + juce::String (channel) + "-FilterType";

    // Used for band 1 alone. On channel 3 it yields filter type 1, frequency 300 and gain 3; on
    // the other two channels type 2, frequency 1000 and gain 0.
    auto first = [third] (float band1OfThird, float common) { return third ? band1OfThird : common; };
    // Offsets step by 8, one block per property, so the last one ends at base + 63. Channel 2's
    // gain for band 5 is 252 + 24 + 5 - 1 = 280. No flags are cleared here, unlike the main
    // equaliser, where type, order and the two switches are not automatable.
    return {
        { base, filterStem, {}, K::i, 0, 5, 0, "Filter Type", { first (1, 2), 2, 2, 2, 2, 2, 2, 2 } },
        { base + 8, stem ("Freq"), {}, K::log, 20, 20000, 0, "Cutoff Frequency", { first (300, 1000), 1000, 1000, 1000, 1000, 1000, 1000, 1000 } },
        { base + 16, stem ("Q"), {}, K::f, 0.1f, 40, 0, "Q", { 1, 1, 1, 1, 1, 1, 1, 1 } },
        { base + 24, stem ("Gain"), {}, K::f, -18, 18, 0, "Gain", { first (3, 0), 0, 0, 0, 0, 0, 0, 0 } },
        { base + 32, stem ("Order"), {}, K::i, 1, 6, 0, "Order", { 2, 2, 2, 2, 2, 2, 2, 2 } },
        { base + 40, stem ("Activated"), {}, K::b, 0, 1, 0, "EQ Activation Flag", { on, off, off, off, off, off, off, off } },
        { base + 48, stem ("Enabled"), {}, K::b, 0, 1, 0, "EQ Enabled Flag", { on, off, off, off, off, off, off, off } },
        { base + 56, stem ("Freq-Ex"), {}, K::log, 20, 20000, 0, "Cutoff Frequency", { 20000, 20000, 20000, 20000, 20000, 20000, 20000, 20000 } },
    };
}

// Returns a bare object owned by the caller; it has no id, range or default until buildCatalogue
// calls setup on it.
std::unique_ptr<KQParam> makeParameter (K kind)
{
    switch (kind)
    {
        case K::f:   return std::make_unique<KQParamFloat>();
        case K::log: return std::make_unique<KQParamFloatLog>();
        case K::i:   return std::make_unique<KQParamInt>();
        case K::b:   return std::make_unique<KQParamBool>();
    }
    // Reached only with a value outside the enum. buildCatalogue dereferences the result without a
    // check, so each kind must have its case above.
    return nullptr;
}
} // namespace

// Works in two passes because the tables do not follow index order: the families fill gaps between
// the single rows. The counts have to add up: 110 singles, 64 main equaliser, 60 echo and 3 x 64
// channel equaliser parameters make 426. Adding or removing a row therefore also means changing
// kNumParameters and the indices around it.
void ZUNParameterList::buildCatalogue()
{
    // Common form for single rows and family members. It owns its strings, since family ids are
    // put together on the fly and the temporaries are gone once add returns.
    struct Pending
    {
        K kind;
        juce::String id;
        float minimum, maximum, defaultValue;
        unsigned cleared;
        juce::String name;
    };
    // Sized up front so that add can write slots in any order. The elements start zeroed, which
    // makes an unfilled slot a K::f with an empty id and a range of 0 to 0.
    std::vector<Pending> pending ((size_t) kNumParameters);
    // Records which slots were written, because a zeroed slot in pending cannot be told from a
    // filled one by its numbers alone.
    std::vector<bool> given ((size_t) kNumParameters, false);

    auto add = [&] (int index, K kind, const juce::String& id, float lo, float hi, float def, unsigned cleared,
                    const juce::String& name) {
        // Catches an index out of range or used twice, in debug builds only. In a release build a
        // duplicate would replace the earlier entry without notice and an index beyond the end
        // would write outside the vector, so run a debug build after editing the tables.
        jassert (index >= 0 && index < kNumParameters && ! given[(size_t) index]);
        pending[(size_t) index] = { kind, id, lo, hi, def, cleared, name };
        given[(size_t) index] = true;
    };

    for (const auto& e : kSingles)
        add (e.index, e.kind, e.id, e.minimum, e.maximum, e.defaultValue, e.cleared, e.name);

    // The member count comes from the caller because Family does not hold it. It must not exceed
    // 8, the length of defaults.
    auto addFamily = [&] (const Family& f, int members) {
        for (int n = 1; n <= members; ++n)
        {
            // Members 1 and 2 keep the first stem; from 3 on the later one applies if the family
            // has one. Families with an empty laterStem use one spelling throughout.
            const auto& stem = (f.laterStem.isNotEmpty() && n > 2) ? f.laterStem : f.stem;
            // Member numbers start at 1 in ids but at 0 in indices and defaults, hence the two
            // subtractions. Tap 2 of "FX-Delay-Pan" becomes index 140 + 2 - 1 = 141 with
            // defaults[1], which is 100.
            add (f.first + n - 1, f.kind, stem + juce::String (n), f.minimum, f.maximum,
                 f.defaults[n - 1], f.cleared, f.name);
        }
    };
    for (const auto& f : kMainEqualiser)
        addFamily (f, 8);
    // Six, not eight: a seventh "FX-Delay-Activated" would land on 116 + 7 - 1 = 122, which
    // already belongs to "FX-Delay-Enabled1".
    for (const auto& f : kEchoTaps)
        addFamily (f, 6);
    // The vector returned for each channel lives until its inner loop ends, and add copies what it
    // needs, so nothing refers to it afterwards.
    for (int channel = 1; channel <= 3; ++channel)
        for (const auto& f : channelEqualiser (channel))
            addFamily (f, 8);

    // Keyed by index, so the help table may be in any order and leave parameters out. If an index
    // were listed twice, the later text would win.
    std::unordered_map<int, juce::String> help;
    for (const auto& [index, text] : kHelpTexts)
        help[index] = juce::String::fromUTF8 (text);

    // Makes room for all owners as null pointers first, so each object can be placed at its own
    // index below.
    ownedParameters.resize ((size_t) kNumParameters);
    // Ascending order matters: each setup call is handed the shared parameters list, and param()
    // later finds a parameter by its position in that list, which must equal its index.
    for (int i = 0; i < kNumParameters; ++i)
    {
        // The counterpart of the check in add: that one finds slots filled twice, this one finds
        // slots left empty.
        jassert (given[(size_t) i]);
        const auto& e = pending[(size_t) i];
        auto p = makeParameter (e.kind);
        // A copy, because the entry is const and the help text may be appended to it.
        juce::String name = e.name;
        // Display name and help travel as one string split by a line break: index 16 becomes
        // "Capo", a new line, then "*Shifts all incoming notes without need to change original."
        // Parameters without an entry keep the plain name.
        if (auto it = help.find (i); it != help.end())
            name << "\n" << it->second;

        // The cast is sound because makeParameter returns a KQParamFloatLog for exactly this kind.
        // It makes the call resolve to that class's setup, which is given no resettable argument;
        // a log row with notResettable would lose that flag here, and no log row has it.
        if (e.kind == K::log)
            static_cast<KQParamFloatLog&> (*p).setup (e.id, i, e.minimum, e.maximum, e.defaultValue, name, parameters);
        else
            p->setup (e.id, i, e.minimum, e.maximum, e.defaultValue, name, parameters, (e.cleared & notResettable) == 0);

        // From here on flags only take abilities away. A clear bit leaves the parameter as its
        // constructor and setup made it.
        if ((e.cleared & notAutomatable) != 0)
            p->clearAutomatable();
        // Applies to "M-Pitch Bend" and "R-Play Toggle", whose values describe a momentary action
        // and not a setting.
        if ((e.cleared & notStored) != 0)
            p->storedInState = false;
        // Independent of the flag above: "M-Vibrato" is stored but not tracked, while "M-Pitch
        // Bend" is tracked but not stored.
        if ((e.cleared & notTracked) != 0)
            p->tracksModified = false;
        // Ownership moves but the object stays at the same address, so pointers to it taken during
        // setup remain valid for as long as ownedParameters keeps it.
        ownedParameters[(size_t) i] = std::move (p);
    }
}
