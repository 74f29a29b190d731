#pragma once

// The plug-in state: one XML tree with the root "ZUN_STATE" that the host chunk, the state file and the
// global preset carry. It holds the stored parameters, the velocity layer list, the controller assignments,
// the riff document, the riff, tab and sample set-up paths, the sample database name and the riff
// metronome. The parameter list builds it and applies it; what lies outside the list is reached through
// KQStateLinks.

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

class ZUNParameterList;
class KQFxPresetTarget;
class KQParam;

/** What the state reaches outside the parameter list. The processor implements it over the riffer, the tab
    player, the instrument, the control module, its own loading and the effect rack. The calls come on the
    thread that writes or reads the state (message thread, or the host's thread for the chunk). */
class KQStateLinks
{
public:
    virtual ~KQStateLinks() = default;

    /** The riff content's document element "Riff", or null for none. */
    virtual std::unique_ptr<juce::XmlElement> writeRiffXml() = 0;
    virtual juce::String getRiffFilePath() = 0;
    virtual juce::String getRiffName() = 0;
    virtual juce::String getRiffExtension() = 0;
    /** The riffer reads the document (null: an empty riff named "Untitled"); the undo history is cleared. */
    virtual void loadRiff (const juce::XmlElement* riff, const juce::String& defaultExtension) = 0;
    /** When the riff player runs: withdraws its play request and its second request flag. */
    virtual void cancelRiffPlayRequest() = 0;
    /** The riff player's metronome click from sound 0 to 6 and the velocity. */
    virtual void setRiffMetronome (int sound, int velocity) = 0;

    /** The tab player loads a Guitar Pro file; true when it became the player's song. */
    virtual bool loadTabFile (const juce::String& path) = 0;

    /** The instrument's velocity layer list. */
    virtual std::vector<int> getVelocityLayers() = 0;
    /** Entry `position` (1-based, within the list) becomes `value`. */
    virtual void setVelocityLayer (int position, int value) = 0;
    /** The instrument's main database name. */
    virtual juce::String getDatabaseName() = 0;

    /** The control module's hand position back to offset 0 and its play mode to sustain (62). */
    virtual void resetHandPositionAndPlayMode() = 0;

    /** The processor's instrument load (it waits for a running load first). */
    virtual void loadInstrument (const juce::String& databaseName, bool reloadDatabase) = 0;

    /** The parameter list's riff-settings hand-over to the riff clock (it posts code 7). */
    virtual void applyRiffSettings() = 0;

    /** The effect rack's preset framing, or null without one. */
    virtual KQFxPresetTarget* getEffectRack() = 0;
};

namespace zev::state
{
inline constexpr const char* kRootTag = "ZUN_STATE";
inline constexpr const char* kVersion = "4.1.0";

/** Builds the tree from the list and the linked objects; `links` may be null (no riff, no layers, the
    database name "unnamed"). Never fails; changes nothing. Message or host thread; allocates. */
std::unique_ptr<juce::XmlElement> writeState (ZUNParameterList& list, KQStateLinks* links);

/** Applies a tree. A root other than "ZUN_STATE" changes nothing and gives false; otherwise the state is
    applied (missing parts keep or reset what the format says) and the result is true. Paths are taken only
    when they name what they should (an existing absolute file of its kind; the riff path may be a folder);
    a database name that is empty or would leave the library folder keeps the current library loaded.
    Message or host thread; allocates; may start a sample load through `links`. */
bool readState (ZUNParameterList& list, const juce::XmlElement& state, KQStateLinks* links);

/** A name that can only name a file directly inside the library folder: not empty, at most 128
    characters, no separator, not "." or "..". Any thread. */
bool isUsableDatabaseName (const juce::String& name);

/** An absolute path to an existing regular file whose extension (without the dot, ignoring case) is one
    of `extensions` (any extension when empty). Any thread; touches the file system. */
bool isRegularFileOfKind (const juce::String& path, const juce::StringArray& extensions);

/** An absolute path to an existing regular file or folder (never a pipe or device). Touches the file
    system. */
bool isExistingFileOrFolder (const juce::String& path);

/** The name without the "*" characters at its end (the unsaved mark). Linear in the name's length. */
juce::String withoutTrailingStars (const juce::String& name);

/** The extensions of the tab files the tab player reads. */
juce::StringArray tabFileExtensions();

/** C's atoi on the text, limited to the int range: leading blanks and a sign, then digits; anything
    else gives 0. Any thread. */
int parseIntLikeAtoi (const juce::String& text) noexcept;

/** JUCE's double reading of the text as a float; a text that is no finite float gives 0. Any thread. */
float parseParameterValue (const juce::String& text) noexcept;

/** A value for `p` read from a state or preset: JUCE's double reading of the text, limited to the
    parameter's range (switches, which read any number as on or off, are not limited); NaN and values
    beyond the float range give its default; a text that is no number reads as 0 and is then limited.
    Any thread. */
float storedParameterValue (const KQParam& p, const juce::String& text) noexcept;
} // namespace zev::state
