/*
 * Keeps a set of named values in memory and mirrors it to one XML file. Construction loads the
 * file; each later change marks the store unsaved and either writes at once or starts a timer, and
 * the destructor writes what is left. The unsaved flag links these steps: only a completed write
 * or a reload clears it. A file that could not be read leaves a second flag behind, which makes
 * the next save copy it first.
 */
#include "host/HostPropertiesFile.h"

#include "host/HostSystem.h"
#include "platform/Folders.h"
#include "platform/PropertiesFiles.h"
#include "platform/XmlFiles.h"

namespace tessary
{
namespace
{
// The known-plug-in list and the audio set-up are the largest values: a few kilobytes each.
constexpr juce::int64 kMaxStoreBytes = 8 * 1024 * 1024;
} // namespace

juce::File HostPropertiesFile::fileFor (const Options& options)
{
    return zev::platform::childOf (getApplicationDataFolder(),
                                   { options.folderName, options.applicationName + "." + options.filenameSuffix });
}

HostPropertiesFile::HostPropertiesFile (const Options& options)
    : HostPropertiesFile (fileFor (options), options.millisecondsBeforeSaving)
{
}

HostPropertiesFile::HostPropertiesFile (const juce::File& f, int millisecondsBeforeSaving)
    : juce::PropertySet (false), file (f), saveDelay (juce::jmax (0, millisecondsBeforeSaving))
{
    reload();
}

HostPropertiesFile::~HostPropertiesFile()
{
    // The timer stops first so that no callback can arrive while the members are being destroyed.
    stopTimer();
    saveIfNeeded();
}

bool HostPropertiesFile::reload()
{
    const juce::ScopedLock l (getLock());
    // The values are cleared and filled directly, not through setValue, so loading sends no change
    // message and schedules no save. Changes not yet written are dropped.
    getAllProperties().clear();
    unsaved = false;
    loadProblem.clear();
    keepBeforeWriting = false;

    const auto reading = zev::platform::readPropertiesFile (file, kMaxStoreBytes);
    if (reading.document == nullptr)
    {
        if (reading.error.isNotEmpty() || reading.state == zev::platform::PropertiesState::tooLarge)
        {
            loadProblem = reading.error.isNotEmpty() ? reading.error : juce::String ("it is too large");
            keepBeforeWriting = zev::platform::isRegularFile (file);
            juce::Logger::writeToLog ("Tessary: the settings file \"" + file.getFullPathName() + "\" was not read ("
                                      + loadProblem + "): its settings keep their defaults");
            return false;
        }
        // No document and no error means there was nothing to read, which counts as success with
        // an empty store.
        return true;
    }
    for (auto* e : reading.document->getChildWithTagNameIterator ("VALUE"))
    {
        const auto key = e->getStringAttribute ("name");
        if (key.isEmpty())
            continue;
        juce::String value;
        // The value is looked up by key, not taken from this element, so a name that occurs twice
        // still gives one entry.
        if (zev::platform::findPropertyValue (*reading.document, key, value))
            getAllProperties().set (key, value);
    }
    return true;
}


bool HostPropertiesFile::save()
{
    // The lock is re-entrant, so saveIfNeeded can call this while already holding it.
    const juce::ScopedLock l (getLock());
    stopTimer();
    if (file == juce::File())
        return false;
    auto document = zev::platform::makePropertiesDocument();
    const auto& values = getAllProperties();
    for (int i = 0; i < values.size(); ++i)
        zev::platform::setPropertyValue (*document, values.getAllKeys()[i], values.getAllValues()[i]);

    if (! file.getParentDirectory().createDirectory())
        return false;
    if (keepBeforeWriting)
    {
        // What could not be read is the user's: it is kept beside the new file, never simply replaced.
        const auto copy = file.getSiblingFile (file.getFileName() + ".unreadable").getNonexistentSibling (false);
        // A failed copy ends the save here, with the unread file still in place and the flag still
        // set for the next attempt.
        if (! file.copyFileTo (copy))
            return false;
        keptCopy = copy;
        keepBeforeWriting = false;
    }
    if (! zev::platform::writeXmlFile (*document, file))
        return false;
    // Reached only after a successful write; a failed one leaves the store unsaved, so the next
    // change or the destructor tries again.
    unsaved = false;
    return true;
}

bool HostPropertiesFile::saveIfNeeded()
{
    const juce::ScopedLock l (getLock());
    return ! unsaved || save();
}

bool HostPropertiesFile::needsToBeSaved() const
{
    const juce::ScopedLock l (getLock());
    return unsaved;
}

std::unique_ptr<juce::XmlElement> HostPropertiesFile::getXmlValueBounded (juce::StringRef key) const
{
    const auto text = getValue (key);
    if (text.isEmpty())
        return nullptr;
    return zev::platform::parseXmlText (text).document;
}

void HostPropertiesFile::propertyChanged()
{
    sendChangeMessage();
    {
        const juce::ScopedLock l (getLock());
        unsaved = true;
    }
    if (saveDelay == 0)
        save();
    else if (! isTimerRunning())
        startTimer (saveDelay);
}

void HostPropertiesFile::timerCallback()
{
    // JUCE timers repeat until stopped, so this makes the delayed save happen once.
    stopTimer();
    saveIfNeeded();
}
} // namespace tessary
