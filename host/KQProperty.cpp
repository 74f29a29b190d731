/*
 * Maps a section and a name to one XML file and reads or writes a single text value in it. Both
 * get and set start with getFile, then parse the file afresh on each call, so no document outlives
 * a call. What the process shares is the table of the latest problem per path, filled by
 * noteProblem and read by getProblem, and two locks. When both locks are needed, set takes
 * writeLock first and noteProblem takes problemLock inside it; keep that order, or two threads
 * could block each other.
 */
#include "host/KQProperty.h"

#include "host/HostSystem.h"
#include "platform/Folders.h"
#include "platform/PropertiesFiles.h"
#include "platform/XmlFiles.h"

#include <map>
#include <mutex>

namespace tessary
{
namespace
{
// A settings file holds a few short values; anything far larger is not one of ours.
constexpr juce::int64 kMaxSettingsBytes = 1024 * 1024;

std::mutex writeLock;

// Guards the map behind problems(); hold it for as long as a reference into the map is used.
std::mutex problemLock;
std::map<juce::String, juce::String>& problems()
{
    static std::map<juce::String, juce::String> map;
    return map;
}

/** Keeps why a file that is there was not read, and says it in the log once per file and reason. */
void noteProblem (const juce::File& file, const juce::String& why)
{
    const std::scoped_lock lock (problemLock);
    // The first visit creates an empty entry, so a file without trouble returns at the comparison.
    // Reason "x" twice logs once; an empty reason in between resets the entry, and "x" is then
    // logged again.
    auto& known = problems()[file.getFullPathName()];
    if (known == why)
        return;
    known = why;
    if (why.isNotEmpty())
        juce::Logger::writeToLog ("Tessary: the settings file \"" + file.getFullPathName() + "\" was not read ("
                                  + why + "): its settings keep their defaults");
}

bool isSafePart (const juce::String& part)
{
    return part.isNotEmpty() && part != "." && part != ".." && ! part.containsAnyOf ("/\\");
}
} // namespace

bool isSettingNotFound (const juce::var& reading)
{
    const auto text = reading.toString();
    return text == kKeyNotFound || text == kFileNotFound;
}

juce::File KQPropertyV3::getFile (const juce::String& section, const juce::String& name)
{
    const auto documents = getDocumentsFolder();
    const auto fileName = name + "_" + section + ".xml";
    if (documents == juce::File() || name.isEmpty() || section.isEmpty() || ! isSafePart (fileName))
        return {};
    // The cut is at the first underscore, not at "_ext": name "my_amp_ext" with section "ui" gives
    // folder "my" and file "my_amp_ext_ui.xml".
    const auto folderName = name.contains ("_ext") ? name.upToFirstOccurrenceOf ("_", false, false) : name;
    if (folderName.isEmpty())
        return zev::platform::childOf (documents, { zev::platform::kMakerName, "Configs", fileName });
    // The check of the file name does not cover this: name ".." with section "a" makes the plain
    // file name ".._a.xml", but the folder would be "..".
    if (! isSafePart (folderName))
        return {};
    return zev::platform::childOf (documents, { zev::platform::kMakerName, folderName, "Configs", fileName });
}

juce::String KQPropertyV3::getProblem (const juce::File& file)
{
    const std::scoped_lock lock (problemLock);
    const auto it = problems().find (file.getFullPathName());
    return it != problems().end() ? it->second : juce::String();
}

juce::var KQPropertyV3::get (juce::String section, juce::String name, juce::String key)
{
    const auto file = getFile (section, name);
    if (file == juce::File())
        return juce::String (kFileNotFound);
    const auto reading = zev::platform::readPropertiesFile (file, kMaxSettingsBytes);
    // Noted ahead of the returns below, so that an empty error also clears the reason of an
    // earlier read.
    noteProblem (file, reading.error);
    if (! zev::platform::isRegularFile (file))
        return juce::String (kFileNotFound);
    juce::String value;
    if (reading.document == nullptr || ! zev::platform::findPropertyValue (*reading.document, key, value))
        return juce::String (kKeyNotFound);
    return value;
}

void KQPropertyV3::set (juce::String section, juce::String name, juce::String key, juce::String value)
{
    using zev::platform::PropertiesState;
    const auto file = getFile (section, name);
    if (file == juce::File() || key.isEmpty())
        return;
    // Taken before the read, not just around the write: two writers starting from the same
    // document would each save only their own key, and the later one would win.
    const std::scoped_lock lock (writeLock);
    auto reading = zev::platform::readPropertiesFile (file, kMaxSettingsBytes);
    noteProblem (file, reading.error);
    if (reading.state == PropertiesState::missing || reading.state == PropertiesState::tooLarge)
        return;
    // Rewriting a file that does not read as settings would replace whatever it holds with this one key.
    if (reading.state == PropertiesState::present && reading.document == nullptr)
        return;
    // Any state not turned away above may still come without a document; the key then starts a new
    // one.
    if (reading.document == nullptr)
        reading.document = zev::platform::makePropertiesDocument();
    zev::platform::setPropertyValue (*reading.document, key, value);
    // The caller gets no result, so a failure shows only in the log and through getProblem, until
    // the next read replaces the reason.
    if (! zev::platform::writeXmlFile (*reading.document, file))
        noteProblem (file, "it could not be written");
}
} // namespace tessary
