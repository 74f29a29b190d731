#pragma once

// Effect preset files: the values of one effect's parameters (compressor, echo, equaliser or reverb) as a
// small XML text file whose root names the effect. Saving reads the live parameters; loading applies a
// file of the right kind through the parameter list and nothing else.

#include <juce_core/juce_core.h>

#include <memory>

class ZUNParameterList;

/** The effect rack's side of preset and state loading: batches during which equaliser and reverb changes
    are only stored, and the reverb's user impulse-response file. Message thread (or the host's thread for
    a state). */
class KQFxPresetTarget
{
public:
    virtual ~KQFxPresetTarget() = default;

    /** The main equaliser's band changes only store their values until the batch ends. */
    virtual void beginEqualiserBatch() = 0;
    /** Marks the main equaliser initialised again and rebuilds its filters once. */
    virtual void endEqualiserBatch() = 0;
    /** The reverb's changes only store their values until the batch ends. */
    virtual void beginReverbBatch() = 0;
    /** Marks the reverb prepared again and reshapes its current impulse response once. */
    virtual void endReverbBatch() = 0;

    /** The reverb's user impulse-response path; empty for none. */
    virtual juce::String getReverbIrPath() = 0;
    /** Takes the path (empty clears it) and loads the file when it is one. */
    virtual void setReverbIrPath (const juce::String& path) = 0;
};

namespace zev::fxpreset
{
inline constexpr int kCompressor = 1;
inline constexpr int kEcho = 2;
inline constexpr int kEqualiser = 3;
inline constexpr int kReverb = 4;

/** Effect preset files larger than this are refused before they are read. */
inline constexpr juce::int64 kMaxFileBytes = 1 << 20;

struct Kind
{
    int kind;
    const char* rootTag;
    const char* extension;
    int firstIndex, lastIndex;
};

/** The kind's file layout, or null for a number other than 1 to 4. Any thread. */
const Kind* findKind (int kind) noexcept;

/** Appends one "Parameter" child (Name, Value) per index from first to last. Message thread; allocates. */
void appendParameters (ZUNParameterList& list, juce::XmlElement& parent, int first, int last);

/** The kind's root element with its "Parameter" children (and, for the reverb, "third_IR"), without root
    attributes; null for an unknown kind. `rack` may be null (no impulse-response path). Message thread. */
std::unique_ptr<juce::XmlElement> createPreset (ZUNParameterList& list, int kind, KQFxPresetTarget* rack);

/** Writes the kind's preset with "Author", "Category" and "Rating" on its root in JUCE's default XML text
    format through a temporary file; the rating is that of the file it replaces, else 0. False for an
    unknown kind or a failed write (the old file then stays as it was). Message thread; file I/O. */
bool savePreset (ZUNParameterList& list, const juce::File& file, int kind, const juce::String& author,
                 const juce::String& category, KQFxPresetTarget* rack);

/** Reads and applies a preset file; false, with nothing changed, when the file is missing, too large, not
    XML or its root is not the kind's. Message thread; file I/O. */
bool loadPreset (ZUNParameterList& list, const juce::File& file, int kind, KQFxPresetTarget* rack);

/** Applies an element of the kind (root tag checked); false, with nothing changed, for another root.
    Message thread. */
bool applyPreset (ZUNParameterList& list, const juce::XmlElement& preset, int kind, KQFxPresetTarget* rack);

/** Applies one "Parameter" element when its "Name" equals the ID of an index from first to last exactly.
    Message thread. */
void applyParameter (ZUNParameterList& list, const juce::XmlElement& element, int first, int last);

/** An impulse-response path that may be handed to the reverb: empty (none), or an absolute path naming a
    WAV file, which need not exist yet but must be a regular file when it does. Any thread. */
bool isAcceptableIrPath (const juce::String& path);
} // namespace zev::fxpreset
