#pragma once

// The program's constant vocabulary: note, key, metre, controller, riff, keyboard, key-switch,
// preset, editor, chord and scale tables, DSP constants, font specs, shader texts, mark shapes and
// the process-wide locks.
//
// Every table is built during library start-up, before any processor exists, and is never written
// afterwards, so any thread may read it without locking. Positions are identifiers: riff documents,
// settings and menus store a position or an entry's text, so entries are never inserted, removed or
// reordered. Reading a juce::StringArray out of range gives the empty string; the fixed C arrays
// must be indexed within their sizes.
//
// The helper functions below only read the tables: none allocates, locks or waits unless its
// comment says so.

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <array>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

//==============================================================================
// Shared vocabulary

extern const juce::StringArray kNoteNames;            // 12, position = pitch class (0 = C)
extern const juce::StringArray kOctaveOffsetNames;    // 12, "+0" ... "+11"
extern const juce::StringArray kNoteNamesWithNone;    // 13, kNoteNames then "--"
extern const juce::String kPresetGenres[13];
extern const juce::String kGridNoteValues[7];         // "1/64" ... "1/1"
extern const juce::String kTimeSignatureNames[11];
extern const juce::StringArray kNoteValueNames;       // 14: 0-7 straight, 8-13 triplets
extern const juce::StringArray kKeyNames;             // 24: 0-11 major, 12 + root minor
extern const juce::StringArray kMidiCcNames;          // 129: 0 "Bend", n + 1 = controller n
extern const juce::StringArray kMidiCcKeys;           // 129: the names without blanks and "/"
extern const std::vector<int> kMajorScaleSteps;       // 0, 2, 4, 5, 7, 9, 11
extern const juce::StringArray kStringAssignModeNames;
extern const juce::StringArray kStringAssignModeIds;
extern const juce::String kRiffNoteDisplayIds[7];
extern const juce::String kRiffFileExtension;         // ".briff"
extern const juce::String kShortcutHintPrefix;        // "(Ctrl + "
extern const juce::String kDeleteKeyHint;
extern const juce::StringArray kEditToolIds;          // 9, position = edit tool number

//==============================================================================
// Riff note vocabulary

extern const juce::String kArticulationNames[5];
extern const juce::String kArticulationAbbrevs[5];
extern const juce::String kArticulationIds[5];
extern const juce::String kFxNoteNames[14];
extern const juce::String kFxNoteAbbrevs[14];
extern const juce::String kFxNoteIds[14];
extern const juce::String kFxNoteAbbrevs7[7];         // metronome sounds, as stored
extern const juce::String kFxNoteIds7[7];
extern const juce::String kLegatoTypeNames[3];
extern const juce::String kLegatoTypeIds[3];
extern const juce::StringArray kLegatoExtraAbbrevs;   // 2, stored under "LegType"
extern const juce::StringArray kLegatoExtraIds;

/** The metronome sound stored as `abbrev`: the first equal entry of kFxNoteAbbrevs7, else 0.
    Any thread; no allocation. */
int metronomeSoundFromAbbrev (const juce::String& abbrev) noexcept;

//==============================================================================
// DSP constants

extern const std::vector<std::vector<float>> kHalfbandAllpassCoefficients; // [branch][stage]
extern const std::vector<float> kHalfbandAllpassCoefficientsFlat;          // interleaved by stage
extern const float kEqAxisLogMin;                     // log10 (20)
extern const float kEqAxisLogMax;                     // log10 (20000)
extern const std::vector<int> kEqDbGridSteps;         // range menu, item id = position + 1

/** Fills `log10Frequencies` with numPoints values spaced evenly from kEqAxisLogMin to
    kEqAxisLogMax, both ends included, the running sum kept in single precision (one point gives
    the minimum only). Any thread; allocates when the vector must grow. */
void eqAxisLog10Frequencies (int numPoints, std::vector<float>& log10Frequencies);

//==============================================================================
// Preset vocabulary

extern const std::unordered_map<int, juce::String> kPresetPathKeys; // preset kind -> "info" key
extern const juce::StringArray kPresetStyleTags;      // global preset types
extern const juce::String kRiffTypeNames[4];
extern const juce::StringArray kAmpTypeNames;
extern const std::unordered_map<juce::String, juce::String> kPresetTagNames;

extern const int kPresetMenuButtonWidth;              // 200
extern const int kPresetMenuButtonHeight;             // 26
extern const int kPresetMenuButtonRadius;             // 13
/** [0] the length of one half-circle end, [1] the length of the whole capsule outline. */
extern const float kPresetMenuButtonConstants[2];

/** The progress stroke along the preset menu button's outline for a fraction 0 to 1.
    Any thread; no allocation. */
float presetMenuStrokeLength (float fraction) noexcept;

/** True when a stroke that changed from `previousLength` to `newLength` needs a repaint: a change of
    at least 0.5, or any change that ends at or below 0 or at or above the outline length.
    Any thread; no allocation. */
bool presetMenuStrokeNeedsRepaint (float previousLength, float newLength) noexcept;

//==============================================================================
// Keyboard and key-switch vocabulary

extern const juce::StringArray kUiLanguages;          // 0 "English", 1 "Chinese"

extern const int kKeySwitchLowestNote;                // 24: position 0 of the key-switch tables
extern const std::vector<juce::String> kKeySwitchIdsByNote;      // 84, position = note - 24
extern const std::vector<juce::String> kKeySwitchIdsByNoteMode1; // empty: keyboard mode 1

/** A colour zone: colour class and note sets (one note = that key, two = the inclusive range). */
using KQKeyboardZone = std::pair<int, std::set<std::set<int>>>;

extern const std::vector<std::vector<KQKeyboardZone>> kKeyboardZoneMap; // position = keyboard mode
extern const int kKeyboardClassNone;                  // 5: a key without colour

extern const std::vector<int> kKeyboardKeyOffsetsA;   // 12, left edge in an octave 140 wide
extern const std::vector<int> kKeyboardKeyOffsetsB;
extern const int kKeyboardOctaveWidth;                // 140
extern const juce::String kKeyboardSkinNames[3];
extern const juce::String kOpenStringNames[12];       // three per string, lowest string first
extern const juce::String kSampleLayerNames[2];
extern const juce::String kKeyboardArticulationAbbrevs[6];

/** The key-switch id of `note` in `keyboardMode` (mode 1 has none); empty when the note has none.
    Any thread (audio included); no allocation. */
const juce::String& keySwitchIdForNote (int note, int keyboardMode) noexcept;

/** True when one of the note sets holds `key`. Any thread; no allocation. */
bool keyboardZoneContains (const std::set<std::set<int>>& noteSets, int key) noexcept;

/** The colour class of `key` in `keyboardMode`. `selectedZone` is the keyboard state's selected
    entry of mode 2, `rangeWidth` its movable range width in mode 3. Any thread; no allocation. */
int keyboardColourClass (int keyboardMode, int key, int selectedZone, int rangeWidth) noexcept;

/** Left edge of MIDI note `note` (0 to 127) on the on-screen keyboard with the given offsets.
    Any thread; no allocation. */
int keyboardKeyLeftEdge (int note, const std::vector<int>& offsets) noexcept;

/** Tuner text of string position 0 (lowest) to 3 with tuner value 0, -1 or -2; empty otherwise.
    Any thread; no allocation. */
const juce::String& openStringName (int stringPosition, int tunerValue) noexcept;

//==============================================================================
// Font specs and band colours

/** A font as the panels ask for it: typeface and style name, height, and the index of the embedded
    typeface that serves it (-1 for a system font). */
struct KQFontSpec
{
    /** Assigns the embedded index; a pair that no embedded face serves and that the system lacks
        becomes "SimSun" "Regular" 13. Message thread when the pair is not embedded (it enumerates
        the installed fonts); allocates. */
    KQFontSpec (const juce::String& typeface, const juce::String& style, float height);

    /** The embedded typeface index for a pair, or -1. Any thread; no allocation. */
    static int embeddedIndexFor (const juce::String& typeface, const juce::String& style) noexcept;

    juce::String typefaceName;
    juce::String styleName;
    float height = 0.0f;
    int embeddedIndex = -1;
};

extern const KQFontSpec kFontDinRegular16;
extern const KQFontSpec kFontDinMedium16;
extern const KQFontSpec kFontHelveticaRegular14;
extern const KQFontSpec kFontHelveticaBold14;
extern const KQFontSpec kFontHelveticaNeueMdCn18;
extern const KQFontSpec kFontFzHeiRegular14;
extern const KQFontSpec kFontFzDaHeiRegular14;
extern const KQFontSpec kFontFzDaHeiRegular16;
extern const KQFontSpec kFontTabRegular16;

/** ARGB; equaliser band i uses entry i + 1, echo tap i entry i. */
extern const std::vector<juce::uint32> kEqBandColours;

//==============================================================================
// Editor and echo vocabulary

extern const juce::String kAutomationSourceNames[3];
extern const juce::String kAutomationExtraTargets[2]; // shown for targets 123 and 122
extern const juce::String kMainPanelControlIds[4];    // control i is bound to parameter 10 + i
extern const juce::StringArray kRiffFileMenuIds;
extern const std::vector<double> kDelaySyncFactors;   // 18, in whole notes, position = sync value
extern const juce::String kDelaySyncNames[18];
extern const juce::String kNoteOnDetailKeys[4];
extern const juce::String kNoteOffDetailKeys[4];
extern const juce::String kCcPosDetailKeys[4];

/** Name of automation source 0 to 131 (0-2 the velocities and aftertouch, 3 + k entry k of
    kMidiCcNames); empty for any other number. Any thread; no allocation. */
const juce::String& automationSourceName (int source) noexcept;

//==============================================================================
// Process-wide statics.
// Lock order: gPluginGlobalLock may be held while gSampleDatabaseCreationLock is taken (the
// parameter dispatcher can reach the sample database), never the other way round.

extern juce::CriticalSection gPluginGlobalLock;           // AAX parameter dispatch, velocity tables
extern juce::CriticalSection gSampleDatabaseCreationLock; // creation of the process-wide database
extern juce::CriticalSection gSampleDatabaseLock;         // the loaded databases
extern const juce::Image kFxPanelPoolImage;               // null, never assigned

//==============================================================================
// Chord and scale vocabulary

extern const int kChordKindCount;                     // 42
extern const int kChordKindUser;                      // 41
extern const juce::StringArray kChordTypeNames;       // 42, position = chord kind
extern const juce::StringArray kChordTypeLabels;      // 42 display suffixes

/** Name of a chord kind and its interval mask (bit n = a tone n semitones above the root). */
using KQChordIntervalRow = std::pair<juce::String, int>;

/** Searched group 0, then 1, then 2, each in order. */
extern const std::vector<KQChordIntervalRow> kChordTypeIntervals[3];
extern const int kScaleDegreeShifts[42][7];

struct KQChordScaleRecord
{
    int index;
    juce::String name;
    std::array<juce::uint8, 12> pitchClasses;          // flag k: k semitones above the root
};

extern const int kChordScaleCount;                    // 74
extern const int kChordScaleUser;                     // 73
extern const KQChordScaleRecord kChordScaleNames[74];

extern const juce::String kChordBaseNames[9];         // stored as "ChordType"
extern const juce::String kChordBaseShortNames[9];
extern const juce::String kChordBaseLabels[9];
extern const juce::StringArray kChordExtensionNames;  // 6, 5 = none
extern const juce::StringArray kChordAlterationNames; // 10, 9 = none
extern const juce::StringArray kChordSelectorIds;

/** Position of `name` in kChordTypeNames, or -1. Any thread; no allocation. */
int chordKindFromName (const juce::String& name) noexcept;

/** Interval mask of the first row of kChordTypeIntervals named after `kind`; 0 for "User" or a
    kind out of range. Any thread; no allocation. */
int chordIntervalMaskOfKind (int kind) noexcept;

/** The kind of the first row of group `group` (0 to 2) whose mask holds every interval of
    `intervalMask` (bit 0 ignored) and whose name is a kind; -1 when none fits.
    Any thread; no allocation. */
int chordKindInGroup (int group, int intervalMask) noexcept;

/** chordKindInGroup over the three groups in order; kChordKindUser when no row fits.
    Any thread; no allocation. */
int chordKindFromIntervals (int intervalMask) noexcept;

/** Root name, the kind's label, then "/" and the bass name when bass is not negative and differs
    from the root (pitch classes 0 to 11). Any thread; allocates the result. */
juce::String chordDisplayName (int root, int kind, int bass);

/** Semitones above the root of degree 0 to 6 in the scale implied by `kind`.
    Any thread; no allocation. */
int impliedScaleStep (int kind, int degree) noexcept;

/** Pitch-class flags of scale record `index` (0 to 72) rotated to `root`: flag (root + k) mod 12 is
    the record's flag k. Any thread; no allocation. */
std::array<juce::uint8, 12> scalePitchClasses (int index, int root) noexcept;

/** The first record 0 to 72 whose flags equal `pitchClasses` rotated back by `root`, else
    kChordScaleUser. Any thread; no allocation. */
int detectScaleIndex (const std::array<juce::uint8, 12>& pitchClasses, int root) noexcept;

//==============================================================================
// Riff editing vocabulary

extern const juce::StringArray kGenNoteCountChoices;  // 17, id 17 "Random"
extern const juce::StringArray kGenStyleNames;
extern const juce::StringArray kGenVelocityVariations;
extern const juce::String kTimeStretchFactors[6];

struct KQRatio
{
    int numerator;
    int denominator;
};

extern const KQRatio kTimeStretchRatios[6];           // the ratio of each kTimeStretchFactors entry
extern const juce::StringArray kCcCurveTypeIds;
extern const juce::String kBendTypeNames[4];
extern const juce::String kVibratoTypeNames[5];
extern const juce::String kNoteKindAbbrevs[2];

/** Position of a "Bend-Type" value in kBendTypeNames; 0 (no bend) when it is none of them.
    Any thread; no allocation. */
int bendTypeFromName (const juce::String& name) noexcept;

/** Position of a "Vibrato-Type" value in kVibratoTypeNames; 0 (no vibrato) when it is none.
    Any thread; no allocation. */
int vibratoTypeFromName (const juce::String& name) noexcept;

//==============================================================================
// Effect view shader sources (older GLSL dialect, translated by the views before compiling)

extern const juce::String kSpectrumVertexShader;
extern const juce::String kClipBelowFragmentShader;
extern const juce::String kCircleVertexShader;
extern const juce::String kFillFragmentShader;
extern const juce::String kAmplitudeLineVertexShader;

//==============================================================================
// Fretboard mark shapes

enum KQArticulationMark
{
    kArticulationMarkLarge = 0,                       // circle in (0, 0, 20, 20)
    kArticulationMarkSmall = 1                        // circle in (0, 0, 8, 8)
};

extern const juce::Path kArticulationMarkShapes[2];
