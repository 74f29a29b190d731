/*
 * Finds the maker's plug-ins in the configured folders and publishes them sorted by product
 * category. The constructor reads the stored plug-in list and the folder setting; startScan then
 * hands the folders to a worker thread, where scanLoop runs scanPluginFolders to filter, describe,
 * group and sort. The result waits in pendingResult until handleAsyncUpdate moves it into found on
 * the message thread and sends a change message. scanLock guards the request, the waiting result
 * and their flags, which both threads use. The atomic cancelled flag lets the destructor end a
 * scan early.
 */
#include "host/KQPluginManager.h"

#include "host/HostSystem.h"
#include "host/KQProperty.h"
#include "platform/PropertiesFiles.h"
#include "platform/XmlFiles.h"

#include <algorithm>

namespace tessary
{
namespace
{
constexpr const char* kMakerName = "Quorl Dariv";
constexpr const char* kSettingsName = "Tessary";
constexpr const char* kSettingsSection = "info";
constexpr const char* kFolderKey = "PluginsPath";
constexpr const char* kKnownPluginsKey = "pluginList";

bool isQuote (juce::juce_wchar c) noexcept { return c == '"' || c == '\''; }

bool isDirectoryText (const juce::String& text)
{
    // juce::File expects an absolute path, so the text is tested before a File is made from it.
    return isAbsolutePathText (text) && juce::File (text).isDirectory();
}
} // namespace

juce::StringArray splitPluginFolders (const juce::String& pluginsPath)
{
    // A hand-written reader rather than StringArray::addTokens: a folder that ends in a quote must read
    // back, so a quoted token closes only at a quote followed by white space and then ';' or the end.
    juce::StringArray folders;
    const auto text = pluginsPath;
    const int length = text.length();
    int i = 0;
    while (i < length)
    {
        while (i < length && juce::CharacterFunctions::isWhitespace (text[i]))
            ++i;
        if (i >= length)
            break;

        // Quoted token: in "C:\a;b";D:\c the quote at index 7 is followed by the ';' at 8, so
        // close is 7, the folder is C:\a;b with its inner semicolon kept, and reading goes on at 9
        // with D:\c.
        if (text[i] == '"')
        {
            int close = -1;
            for (int j = i + 1; j < length && close < 0; ++j)
            {
                if (text[j] != '"')
                    continue;
                int k = j + 1;
                while (k < length && juce::CharacterFunctions::isWhitespace (text[k]))
                    ++k;
                if (k >= length || text[k] == ';')
                    close = j;
            }
            if (close >= 0)
            {
                const auto folder = text.substring (i + 1, close);
                if (folder.isNotEmpty())
                    folders.add (folder);
                // Only white space can lie between the closing quote and the next ';', so nothing
                // is lost by jumping past it.
                i = text.indexOfChar (close, ';');
                i = i < 0 ? length : i + 1;
                continue;
            }
        }

        // An unquoted token, or a quote that never closes: up to the next ';', trimmed, with a stray quote
        // at either end removed.
        int end = text.indexOfChar (i, ';');
        if (end < 0)
            end = length;
        auto token = text.substring (i, end).trim();
        if (token.isNotEmpty() && isQuote (token[0]))
            token = token.substring (1);
        if (token.isNotEmpty() && isQuote (token.getLastCharacter()))
            token = token.dropLastCharacters (1);
        token = token.trim();
        if (token.isNotEmpty())
            folders.add (token);
        i = end + 1;
    }
    return folders;
}

// Writes one folder so that splitPluginFolders reads the same text back. An empty result means
// that the folder cannot be written in this form, so a caller has to check for it before joining
// folders with ';'.
juce::String quotePluginFolder (const juce::String& folder)
{
    if (folder.isEmpty())
        return {};
    const bool semicolon = folder.containsChar (';');
    // Inside quotes only a quote that white space and a ';' follow would end the folder early.
    for (int i = folder.indexOfChar ('"'); i >= 0; i = folder.indexOfChar (i + 1, '"'))
    {
        int k = i + 1;
        while (k < folder.length() && juce::CharacterFunctions::isWhitespace (folder[k]))
            ++k;
        if (k < folder.length() && folder[k] == ';')
            return {};
    }
    // Quotes are needed wherever the unquoted branch of the reader would change the text: it
    // splits at ';', strips a single or double quote from either end and trims white space.
    const bool needsQuotes = semicolon || isQuote (folder[0]) || isQuote (folder.getLastCharacter())
                             || folder.trim() != folder;
    return needsQuotes ? "\"" + folder + "\"" : folder;
}

juce::StringArray foldersToScan (const juce::String& pluginsPath)
{
    // The whole text is tried as one folder first, so an existing folder with a ';' in its name
    // works without quotes. Otherwise relative entries are dropped, while absolute ones that do
    // not exist are kept for scanPluginFolders to skip.
    if (isDirectoryText (pluginsPath))
        return { pluginsPath };
    juce::StringArray folders;
    for (const auto& f : splitPluginFolders (pluginsPath))
        if (isAbsolutePathText (f))
            folders.add (f);
    return folders;
}

// One relative entry refuses the whole text, whereas missing folders are tolerated as long as at
// least one exists. A text without any entries is refused.
bool isAcceptedPluginsPath (const juce::String& pluginsPath)
{
    if (isDirectoryText (pluginsPath))
        return true;
    const auto folders = splitPluginFolders (pluginsPath);
    bool anyExists = false;
    for (const auto& f : folders)
    {
        if (! isAbsolutePathText (f))
            return false;
        anyExists = anyExists || juce::File (f).isDirectory();
    }
    return anyExists;
}

bool hasMakerPrefix (const juce::String& baseName)
{
    for (const char* prefix : { "Quorl", "YQ", "WQ", "VQ", "XQ", "JQ", "HQ", "KQ", "FQ" })
        if (baseName.startsWith (prefix))
            return true;
    return false;
}

void describePluginFile (const juce::File& file, juce::PluginDescription& d)
{
    d = juce::PluginDescription();
    d.fileOrIdentifier = file.getFullPathName();
    d.lastFileModTime = file.getLastModificationTime();
    d.pluginFormatName = "VST";
    d.category = "Synth";
    d.isInstrument = true;

    const auto properties = readPluginFileProperties (file);
    if (properties.fileVersion.has_value())
        d.version = *properties.fileVersion;
    d.name = file.getFileNameWithoutExtension();
    // The maker's test tells its libraries from others that share a prefix; the free product, whose file
    // is named by its code, passes without it.
    if (d.name == "HQN" || (properties.copyright.has_value() && properties.copyright->contains (kMakerName)))
        d.manufacturerName = kMakerName;
}

std::vector<PluginCategoryGroup> groupByCategory (const std::vector<juce::PluginDescription>& plugins)
{
    std::vector<PluginCategoryGroup> groups;
    for (const auto& p : plugins)
    {
        const auto* row = findProduct (p.name);
        const int category = row != nullptr ? row->category : kUnknownCategory;
        auto it = std::find_if (groups.begin(), groups.end(), [category] (const auto& g) { return g.category == category; });
        if (it == groups.end())
        {
            groups.push_back ({ category, {}, {} });
            it = groups.end() - 1;
        }
        it->plugins.push_back (p);
    }
    return groups;
}

// Flattens the groups into plugins and paths in the same order, so that index n means the same
// plug-in in both; findPluginByPath depends on that. Within a group, products runs parallel to
// plugins, with kDefaultProduct standing in for a name that is not in the product table.
PluginScanResult sortProducts (std::vector<PluginCategoryGroup> groups)
{
    PluginScanResult result;
    std::stable_sort (groups.begin(), groups.end(), [] (const auto& a, const auto& b) { return a.category < b.category; });
    for (auto& g : groups)
    {
        std::stable_sort (g.plugins.begin(), g.plugins.end(),
                          [] (const auto& a, const auto& b) { return a.name.compare (b.name) < 0; });
        g.products.clear();
        for (const auto& p : g.plugins)
        {
            result.plugins.push_back (p);
            result.paths.add (p.fileOrIdentifier);
            const auto* row = findProduct (p.name);
            g.products.push_back (row != nullptr ? *row : kDefaultProduct);
        }
    }
    result.groups = std::move (groups);
    return result;
}

// Looks at the folders' direct entries only, without descending. The folder texts must be
// absolute, as foldersToScan makes sure. A null cancel means that the scan cannot be stopped; a
// stopped one returns what it has so far, which scanLoop throws away.
PluginScanResult scanPluginFolders (const juce::StringArray& folders, const std::atomic<bool>* cancel)
{
    const auto stopped = [cancel] { return cancel != nullptr && cancel->load (std::memory_order_relaxed); };
    const auto extension = getPluginFileExtension();

    juce::Array<juce::File> candidates;
    for (const auto& folderText : folders)
    {
        const juce::File folder (folderText);
        if (stopped() || ! folder.isDirectory())
            continue;
        // Directories are listed as well, because on some platforms a VST plug-in is a bundle,
        // which is a directory.
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*",
                                                                 juce::File::findFilesAndDirectories))
        {
            if (stopped())
                break;
            const auto file = entry.getFile();
            const auto fileName = file.getFileName();
            if (fileName.length() <= extension.length() || ! fileName.endsWithIgnoreCase (extension))
                continue;
            // The prefix test comes before anything is read from the file.
            if (hasMakerPrefix (file.getFileNameWithoutExtension()))
                candidates.add (file);
        }
    }

    std::vector<juce::PluginDescription> plugins;
    for (const auto& file : candidates)
    {
        if (stopped())
            break;
        juce::PluginDescription d;
        describePluginFile (file, d);
        if (d.fileOrIdentifier.isEmpty() || ! file.exists() || d.manufacturerName != kMakerName)
            continue;
        const auto baseName = file.getFileNameWithoutExtension();
        if (findProduct (d.name) == nullptr)
        {
            // A name outside the product table is kept only with this six-character prefix, which
            // is then cut off: "Quorl Abc" becomes "Abc". Grouping and sorting afterwards look up
            // the shortened name.
            if (! d.name.startsWith ("Quorl "))
                continue;
            d.name = baseName.substring (6);
        }
        if (baseName.contains ("x86"))
            continue;
        plugins.push_back (std::move (d));
    }
    return sortProducts (groupByCategory (plugins));
}

//==============================================================================
juce::File KQPluginManager::getSettingsFile() { return KQPropertyV3::getFile (kSettingsSection, kSettingsName); }

KQPluginManager::KQPluginManager (HostPropertiesFile* settings) : applicationSettings (settings)
{
    formatManager.addFormat (new juce::VSTPluginFormat());

    if (applicationSettings != nullptr)
        if (auto xml = applicationSettings->getXmlValueBounded (kKnownPluginsKey))
            knownPlugins.recreateFromXml (*xml);
    // Listening starts after the stored list has been read, so that reading it does not make
    // changeListenerCallback write it straight back.
    knownPlugins.addChangeListener (this);

    readFolderSetting();
}

KQPluginManager::~KQPluginManager()
{
    // The order matters: the flag makes the worker stop early, the join waits for it, and only
    // then can no new update be triggered, so the cancel that follows catches the last one.
    cancelled = true;
    if (scanThread.joinable())
        scanThread.join();
    cancelPendingUpdate();
    knownPlugins.removeChangeListener (this);
}

void KQPluginManager::readFolderSetting()
{
    const auto answer = KQPropertyV3().get (kSettingsSection, kSettingsName, kFolderKey).toString();
    if (! isSettingNotFound (answer) && isAcceptedPluginsPath (answer))
    {
        pluginsPath = answer;
        return;
    }

    // Not taken (missing, unreadable, or no existing folder): the default folder, for this run at least.
    pluginsPath = getDefaultPluginFolder().getFullPathName();
    const auto file = getSettingsFile();
    if (file == juce::File() || (answer != kKeyNotFound && answer != kFileNotFound))
        return; // a stored folder that is not there stays in the file for when it is back
    if (answer == kKeyNotFound)
    {
        const auto problem = KQPropertyV3::getProblem (file);
        if (problem.isEmpty())
            return; // a readable file without the key is the user's and stays as it is
        // A file that cannot be read is kept aside and replaced, so that later choices of folder are kept.
        const auto kept = file.getSiblingFile (file.getFileName() + ".unreadable").getNonexistentSibling (false);
        // If the move fails, nothing is written, so the unreadable file stays as it was.
        if (! file.moveFileTo (kept))
            return;
        settingsNotice = "The settings file \"" + file.getFullPathName() + "\" could not be read (" + problem
                         + "). It was kept as \"" + kept.getFileName()
                         + "\"; the plug-ins are looked for in the default folder \"" + pluginsPath + "\".";
    }
    if (file.exists())
        return; // something that is no file is in its place
    if (! file.getParentDirectory().createDirectory())
        return;
    auto document = zev::platform::makePropertiesDocument();
    zev::platform::setPropertyValue (*document, kFolderKey, pluginsPath);
    zev::platform::writeXmlFile (*document, file, juce::XmlElement::TextFormat().singleLine());
}

// Asks for a scan of the current folders. While one is running, raising the number is enough:
// scanLoop sees that its own number is old and starts over with the new folders, so there is one
// worker at a time.
void KQPluginManager::startScan()
{
    const std::scoped_lock lock (scanLock);
    requestedFolders = foldersToScan (pluginsPath);
    ++requestNumber;
    if (scanRunning || cancelled)
        return;
    scanRunning = true;
    // Joining with scanLock held cannot deadlock: the worker clears scanRunning as its last step
    // under the lock and does not take it again.
    if (scanThread.joinable())
        scanThread.join(); // it has finished: only its end is left
    scanThread = std::thread ([this] { scanLoop(); });
}

void KQPluginManager::scanLoop()
{
    juce::Thread::setCurrentThreadName ("Tessary plug-in scan");
    for (;;)
    {
        juce::StringArray folders;
        juce::uint64 request = 0;
        {
            const std::scoped_lock lock (scanLock);
            folders = requestedFolders;
            request = requestNumber;
        }
        auto result = scanPluginFolders (folders, &cancelled);
        {
            const std::scoped_lock lock (scanLock);
            if (cancelled)
            {
                scanRunning = false;
                return;
            }
            // If the worker took request 1 and startScan made it 2 meanwhile, the loop runs again.
            // Comparing and clearing scanRunning under one lock means that a request is either
            // seen here or finds no scan running and starts a new thread.
            if (request != requestNumber)
                continue; // asked again meanwhile: this result is already out of date
            pendingResult = std::move (result);
            resultWaiting = true;
            scanRunning = false;
        }
        triggerAsyncUpdate();
        return;
    }
}

void KQPluginManager::handleAsyncUpdate()
{
    {
        const std::scoped_lock lock (scanLock);
        // A second scan may replace the waiting result before the first update arrives. That
        // update then publishes the newer result, and the one after it finds nothing to do.
        if (! resultWaiting)
            return;
        found = std::move (pendingResult);
        pendingResult = {};
        resultWaiting = false;
    }
    ++publishedScans;
    sendChangeMessage();
}

bool KQPluginManager::isScanning() const
{
    const std::scoped_lock lock (scanLock);
    // A result that waits for the message thread still counts as scanning, so false means that
    // found is up to date with the last finished scan.
    return scanRunning || resultWaiting;
}

void KQPluginManager::setPluginsPath (const juce::String& folders)
{
    if (folders == pluginsPath)
        return;
    pluginsPath = folders;
    KQPropertyV3().set (kSettingsSection, kSettingsName, kFolderKey, folders);
    startScan();
}

// The pointer leads into found.plugins and is good only until handleAsyncUpdate replaces found;
// copy the description to keep it longer. An unknown path gives null.
const juce::PluginDescription* KQPluginManager::findPluginByPath (const juce::String& path) const
{
    const int index = found.paths.indexOf (path);
    return index >= 0 && (size_t) index < found.plugins.size() ? &found.plugins[(size_t) index] : nullptr;
}

void KQPluginManager::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // Without application settings there is nowhere to store the list, so changes to it last for
    // this run only.
    if (source != &knownPlugins || applicationSettings == nullptr)
        return;
    if (auto xml = knownPlugins.createXml())
    {
        applicationSettings->setValue (kKnownPluginsKey, xml.get());
        applicationSettings->saveIfNeeded();
    }
}
} // namespace tessary
