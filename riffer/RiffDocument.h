#pragma once

// The riff document: one element "Riff" that riff files, riff presets and the plug-in state hold. The writer
// puts down the current layout ("2.1"); the reader takes that layout and the documents of sibling instruments
// (told apart by file extension), and refuses nothing: every value is checked where it enters, so a hostile
// document gives at worst an empty or clamped riff, never a broken one.

#include "riffer/RiffContent.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <vector>

class KQRiffer;

/** Tempo range a document may set; values outside are clamped. */
inline constexpr float kRiffMinTempo = 20.0f;
inline constexpr float kRiffMaxTempo = 400.0f;

/** The element "Riff" of `riff`, owned by the caller. Message thread (or the host's state thread); allocates. */
std::unique_ptr<juce::XmlElement> writeRiffXml (const RiffContent& riff);

/** The state of one reading. */
struct RiffDocumentReader
{
    /** 0 none, 1..8: own documents 3, siblings 1 and 4..8, the six-string instrument code 2. */
    int kind = 0;
    bool currentLayout = false;
    int stringCount = 0;
    int measures = 0;
    int gridTicks = 0;

    /** How a document older than the current layout counts time: in steps of its quantize value. */
    struct LegacyTimeBase
    {
        LegacyTimeBase (const juce::String& timeSignatureText, const juce::String& quantizeText);
        /** Ticks of a span in steps, {begin, max (begin, end)}. */
        std::pair<int, int> convertSpan (int beginStep, int endStep) const noexcept;

        int numerator = 4, denominator = 4, quantizeIndex = 4, gridTicks = 120;
        float measureFactor = 1.0f;
        juce::String timeSignatureText, quantizeText;
    };
    std::optional<LegacyTimeBase> legacyTimeBase;

    struct VibratoSpan
    {
        int percent, begin, end;
    };
    std::vector<VibratoSpan> vibratoSpans;

    /** The pitch-bend points older documents give as each note's bend, (tick, value) in document order:
        placed in the lane in one pass once every note is read. At most kMaxLegacyBendPoints. */
    std::vector<std::pair<int, float>> legacyBendPoints;
    static constexpr size_t kMaxLegacyBendPoints = 262144;

    /** The kind of a file extension with its dot (".briff"); 0 for any other. */
    static int kindForExtension (const juce::String& extension);
    /** The riff string (0..3) of a "String" element's "ID"; -1 when the element is skipped. */
    int stringIndexForId (int id) const noexcept;
};

/** Fills `riffer`'s riff from `element` (any name): the header, then notes, chord blocks and control points.
    `extension` is the document's file extension with its dot (".briff" for the plug-in state). The riffer's
    metre and grid follow the document. Message thread, under the riffer's content lock; allocates. */
void readRiffXml (RiffDocumentReader& reader, KQRiffer& riffer, const juce::XmlElement& element,
                  const juce::String& extension);

/** Extension words of the sibling instruments whose riff documents the reader accepts. */
extern const juce::StringArray kSiblingRiffExtensions;
/** "Inst" of the six-string sibling instrument. */
extern const juce::String kSixStringSiblingCode;

/** The riff loaded from a document (a state or a preset), or an empty riff for none, without undo: the edit
    history is cleared, the riff is reset and filled, the riffer's metre, grid and player (length, loop) follow
    it, the play position returns to the start and the editors hear of the whole riff. The riff counts as
    saved. Message thread; takes the riffer's content lock; allocates. */
void loadRiffDocument (KQRiffer& riffer, const juce::XmlElement* element, const juce::String& extension);

/** The extension of this instrument's riff files. */
inline constexpr const char* kRiffDocumentExtension = ".briff";

/** folder + name + ".briff", or an empty File when the folder is not absolute or the name is no plain file
    name (a separator, "..", empty or blank): a name from a state or someone's file cannot point elsewhere. */
juce::File riffFileFor (const juce::String& folder, const juce::String& name);

/** Writes the riff to riffFileFor (path, name) through a temporary file that replaces the target. The riff
    counts as saved (clean, measure count kept) only when the write succeeded; a failed write leaves it as it
    was and gives false. Message thread. */
bool saveRiffFile (RiffContent& riff);
