#pragma once

// Finds the maker's VST2 plug-ins in the plug-in folders without loading them, and keeps what the browser
// shows and the loader needs: a description per found library, the list of their paths, and the same
// plug-ins grouped by product category. The scan runs on a worker thread of its own and builds its results
// aside; the message thread swaps a finished scan's results in as a whole and then announces them with a
// change message, so the lists that readers see always come from one scan and agree index by index.

#include "host/HostPropertiesFile.h"
#include "host/ProductTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace tessary
{
struct PluginCategoryGroup
{
    /** 0 to 8, or kUnknownCategory for plug-ins that are not in the product table. */
    int category = kUnknownCategory;
    /** Sorted by name. */
    std::vector<juce::PluginDescription> plugins;
    /** The product row of each plug-in at the same index (kDefaultProduct when it has none). */
    std::vector<ProductInfo> products;
};

/** One scan's findings in browser order: paths[i] is plugins[i].fileOrIdentifier, and the groups' plug-ins
    one after the other are `plugins`. */
struct PluginScanResult
{
    std::vector<juce::PluginDescription> plugins;
    juce::StringArray paths;
    std::vector<PluginCategoryGroup> groups;
};

//==============================================================================
// The plug-in folder setting: one folder, or several separated by ';', where double quotes keep a ';' in a
// folder. Any thread; allocates.

/** The folders of a folder list: split at ';'. A token that opens with a double quote runs to the quote
    that is followed only by white space before the next ';' or the end, and is taken as written; any other
    token is trimmed and a stray quote at either end removed. Empty tokens are dropped. */
juce::StringArray splitPluginFolders (const juce::String& pluginsPath);

/** One folder written for the folder list, quoted when it would not read back as itself (it holds a ';' or
    a quote at either end, or white space at either end). Empty when no quoting can keep it: a double quote
    in it is followed by a ';', with only white space between. */
juce::String quotePluginFolder (const juce::String& folder);

/** The folders a scan of `pluginsPath` lists: the whole text when it names an existing folder, otherwise its
    split folders; folders that are not absolute paths are left out (they would depend on the working
    folder). Touches the file system. */
juce::StringArray foldersToScan (const juce::String& pluginsPath);

/** Whether a stored folder setting is taken at start-up: it names at least one folder, every folder is an
    absolute path and at least one of them exists. */
bool isAcceptedPluginsPath (const juce::String& pluginsPath);

//==============================================================================
// The scan, step by step. Any thread; file system reads only (no library is loaded); allocates.

/** True for a base name (file name without extension) starting with a maker's prefix: "Quorl", "YQ", "WQ",
    "VQ", "XQ", "JQ", "HQ", "KQ" or "FQ" (exact letter case). */
bool hasMakerPrefix (const juce::String& baseName);

/** A fresh description of a library from its name, modification time and its file's version and
    copyright; the maker's test sets manufacturerName to "Quorl Dariv". */
void describePluginFile (const juce::File& file, juce::PluginDescription& description);

/** Scans the folders (not recursively) for plug-in libraries of the maker that the product table knows
    (or that start with "Quorl "), groups and sorts them. Stops early, with what it has, once `cancel` is set. */
PluginScanResult scanPluginFolders (const juce::StringArray& folders, const std::atomic<bool>* cancel = nullptr);

/** Groups in scan order, each group keyed by the product table's category of the plug-in's name. */
std::vector<PluginCategoryGroup> groupByCategory (const std::vector<juce::PluginDescription>& plugins);

/** Orders groups by category and each group's plug-ins by name (code point by code point, stable), then
    fills the result's lists and the groups' product rows from them. */
PluginScanResult sortProducts (std::vector<PluginCategoryGroup> groups);

//==============================================================================
class KQPluginManager : public juce::ChangeListener,
                        public juce::ChangeBroadcaster,
                        private juce::AsyncUpdater
{
public:
    /** Reads the folder setting ("PluginsPath" of section "info" of "Tessary"; on first run, or when the
        stored value is not taken, the default folder, writing the settings file when there is none) and
        the known-plug-in list ("pluginList" of `applicationSettings`, which may be null). Does not scan.
        Message thread. */
    explicit KQPluginManager (HostPropertiesFile* applicationSettings = nullptr);

    /** Stops a running scan and waits for it. Message thread. */
    ~KQPluginManager() override;

    /** Scans the current folder list on the worker. A scan asked for while one runs makes the running one
        start again with the newest folders when it ends, so scans never overlap and only the last is
        published. Returns at once. Message thread. */
    void startScan();

    /** Stores a new folder list, writes it as "PluginsPath" (when the settings file exists) and scans;
        an equal text changes nothing. Message thread. */
    void setPluginsPath (const juce::String& folders);

    /** Message thread. */
    juce::AudioPluginFormatManager& getFormatManager() noexcept { return formatManager; }
    const std::vector<juce::PluginDescription>& getFoundPlugins() const noexcept { return found.plugins; }
    const juce::StringArray& getFoundPaths() const noexcept { return found.paths; }
    const std::vector<PluginCategoryGroup>& getCategoryGroups() const noexcept { return found.groups; }
    const juce::String& getPluginsPath() const noexcept { return pluginsPath; }
    juce::KnownPluginList& getKnownPlugins() noexcept { return knownPlugins; }

    /** The description of a found path, or null. Message thread. */
    const juce::PluginDescription* findPluginByPath (const juce::String& path) const;

    /** Whether a scan is running or its results are on their way. Any thread. */
    bool isScanning() const;

    /** How many scans have been published. Message thread. */
    int getPublishedScanCount() const noexcept { return publishedScans; }

    /** What the user should be told about the folder setting at start-up (an unreadable settings file that
        was kept aside, a stored folder that was not taken); empty when nothing. Message thread. */
    const juce::String& getSettingsNotice() const noexcept { return settingsNotice; }

    /** The settings file of the folder setting ("Tessary_info.xml"). */
    static juce::File getSettingsFile();

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

private:
    juce::AudioPluginFormatManager formatManager;
    PluginScanResult found;
    juce::KnownPluginList knownPlugins;
    juce::String pluginsPath;
    HostPropertiesFile* applicationSettings = nullptr;
    juce::String settingsNotice;
    int publishedScans = 0;

    mutable std::mutex scanLock;
    std::thread scanThread;
    juce::StringArray requestedFolders;
    juce::uint64 requestNumber = 0;
    bool scanRunning = false;
    bool resultWaiting = false;
    PluginScanResult pendingResult;
    std::atomic<bool> cancelled { false };

    void readFolderSetting();
    void scanLoop();
    void handleAsyncUpdate() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQPluginManager)
};
} // namespace tessary
