#pragma once

// A settings store of the host program kept in one file of JUCE's XML properties format: the program's
// application settings ("Quorl Dariv Host.settings") and its own file ("Tessary.xml"), both in the folder
// "Quorl Dariv" of the per-user application-data folder. It reads through the bounded XML reader and writes
// through a temporary file, unlike JUCE's PropertiesFile, which parses without limits and would overwrite a
// file it could not read. Message thread; file I/O; allocates.

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

namespace tessary
{
class HostPropertiesFile : public juce::PropertySet,
                           public juce::ChangeBroadcaster,
                           private juce::Timer
{
public:
    struct Options
    {
        juce::String applicationName;
        juce::String filenameSuffix;
        juce::String folderName;
        /** 0 writes every change at once; otherwise changes are written this long after the first of them. */
        int millisecondsBeforeSaving = 0;
    };

    /** The file the options name: application-data folder / folderName / applicationName.suffix; an empty
        File when a part would leave its folder. */
    static juce::File fileFor (const Options& options);

    /** Reads the file at once; keys are compared case-sensitively. */
    explicit HostPropertiesFile (const Options& options);
    HostPropertiesFile (const juce::File& file, int millisecondsBeforeSaving);

    /** Writes what is still unsaved. */
    ~HostPropertiesFile() override;

    const juce::File& getFile() const noexcept { return file; }

    /** Replaces the values with the file's; a missing file gives none. False when a file is there but is
        not a settings file (its values are then the defaults, and getLoadProblem says why). */
    bool reload();

    /** Why the file was not read at the last reload: empty when it was, or when there was none. The file
        is left as it was; the next save keeps a copy of it beside the new one (getKeptCopy). */
    const juce::String& getLoadProblem() const noexcept { return loadProblem; }

    /** Where an unreadable file was kept ("<file>.unreadable") when the store first wrote over it; empty
        until then. */
    const juce::File& getKeptCopy() const noexcept { return keptCopy; }

    /** Writes every value now, creating the folder when needed; false when writing failed. */
    bool save();

    /** Writes when something changed since the last save. */
    bool saveIfNeeded();

    bool needsToBeSaved() const;

    /** The value of `key` read as XML through the bounded reader; null when it is missing or no XML. */
    std::unique_ptr<juce::XmlElement> getXmlValueBounded (juce::StringRef key) const;

protected:
    void propertyChanged() override;

private:
    juce::File file;
    int saveDelay = 0;
    bool unsaved = false;
    juce::String loadProblem;
    bool keepBeforeWriting = false;
    juce::File keptCopy;

    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HostPropertiesFile)
};
} // namespace tessary
