#pragma once

#include "presets/KQPresetOwner.h"
#include "presets/PresetInfo.h"
#include "presets/PresetPaths.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <vector>

/** One change of a preset manager's model, as a preset page shows it. */
struct KQPresetChange
{
    enum class Kind
    {
        currentPreset, // the current preset changed (no path)
        entryAdded,    // an entry was added: `path` is its file
        entryReread,   // an entry's file was read again
        folderFiles,   // a folder's files changed: `path` is the folder
        folderMade     // a folder node was made and scanned
    };

    Kind kind = Kind::currentPreset;
    juce::String path;

    bool operator== (const KQPresetChange& other) const { return kind == other.kind && path == other.path; }
};

/** Hears a preset manager's changes, later, on the message thread. */
class KQPresetListener
{
public:
    virtual ~KQPresetListener() = default;
    virtual void presetsChanged (const KQPresetChange& change) = 0;
};

class KQRiffPresetFiles;

/** The model behind the presets of one kind: a root folder mirrored as a tree of folders, one flat list of
    every preset file in tree order with the metadata of its outer element, the current preset, and
    loading, saving and moving presets through the plug-in that owns it.

    Changes are announced to preset listeners as KQPresetChange values, delivered later on the message
    thread in the order they happened.

    Owned by the parameter list for the instance's whole life. Message thread only, but for the background scan's
    worker, which fills a tree of its own; no lock. Scanning reads the outer element of each file and nothing else. */
class KQPresetManager : private juce::AsyncUpdater
{
public:
    /** Message thread; a listener removed before the delivery hears nothing more. */
    void addPresetListener (KQPresetListener* listener) { listeners.add (listener); }
    void removePresetListener (KQPresetListener* listener) { listeners.remove (listener); }

    enum Kind
    {
        kindGlobal = zev::presets::kindGlobal,
        kindCompressor = zev::presets::kindCompressor,
        kindEcho = zev::presets::kindEcho,
        kindEqualiser = zev::presets::kindEqualiser,
        kindReverb = zev::presets::kindReverb,
        kindSampleSetup = zev::presets::kindSampleSetup,
        kindRiff = zev::presets::kindRiff
    };

    /** A node of the tree with its position among its siblings; null (-1) when there is none. The pointer
        is valid until the node's parent next changes. */
    struct FolderRef
    {
        int index = -1;
        PresetFolder* folder = nullptr;
    };

    /** A neighbour of the current preset: its list index and path, or (-1, empty) for an empty list. */
    struct Step
    {
        int index = -1;
        juce::String path;
    };

    /** What movePresetFiles did with each path it was given. */
    struct MoveResult
    {
        juce::StringArray moved;    ///< now in the folder
        juce::StringArray conflicts; ///< the folder holds a file of that name: moved only when asked to replace
        juce::StringArray renamed;  ///< moved under a numbered name: another file of the drop took its name
        juce::StringArray refused;  ///< not a preset file of the kind, missing, or the move failed
        /** The caller must ask before these files replace the folder's own. */
        bool needsQuestion() const noexcept { return ! conflicts.isEmpty(); }
    };

    /** Stores the kind's details, resolves the root folder and scans it. `wildcard` holds ";"-separated
        patterns such as "*.briff;*.dorev". Message thread; reads the settings and the tree. */
    KQPresetManager (KQPresetOwner& owner, const juce::String& author, const juce::String& managerName,
                     const juce::String& wildcard, int kind);
    /** Sends nothing. */
    ~KQPresetManager() override;

    KQPresetOwner& getOwner() const noexcept { return owner; }
    const juce::String& getManagerName() const noexcept { return managerName; }
    const juce::String& getWildcard() const noexcept { return wildcard; }
    int getKind() const noexcept { return kind; }
    const juce::String& getDefaultAuthor() const noexcept { return defaultAuthor; }

    /** The pattern's extensions without the dots, in pattern order ("briff", "dorev"). */
    const juce::StringArray& getExtensions() const noexcept { return extensions; }
    /** The first extension: for the global kind the product code in lower case followed by "state". */
    juce::String getFileExtension() const { return extensions[0]; }

    //==============================================================================
    // Root folder

    /** The stored choice of the kind's root (an absolute path), else the kind's default folder. */
    juce::String resolveRootFolder();
    /** Stores `path` as the kind's choice (an empty one too: it falls back to the default at the next
        start) and rebuilds the tree from it. The current preset is kept when it is still listed. */
    void setRootFolder (const juce::String& path);
    /** Rebuilds the tree from `path` without storing anything; nothing happens for an empty path. */
    void loadRootFolder (const juce::String& path);
    const juce::String& getRootFolder() const noexcept { return root.path; }

    //==============================================================================
    // Tree and list

    /** Fills `folder` from the disk folder `path`: its preset files and, unless `filesOnly`, its whole
        sub-tree (a link back to a folder above is not followed, nor anything deeper than 32 levels). A
        path that is empty, missing or a file gives an empty node. Creates and changes nothing on disk. */
    void scanFolder (PresetFolder& folder, const juce::String& path, bool filesOnly);
    /** Adds the preset files directly in `folder.path` whose base names no entry held before, then sorts. */
    void scanFolderFiles (PresetFolder& folder);
    /** The flat list again from the tree. */
    void rebuildPresetList();
    /** Scans the whole root again and re-selects the current preset by its path without notifying. */
    void rescan();
    /** The same scan on a worker thread: the tree and list stay as they are until the result is taken in on the
        message thread (the current preset kept by its path, nothing announced); then every `done` asked for
        since runs there. A scan asked for while one runs starts again from the root with the disk as it is then,
        and the first result is dropped. Riffs, whose reader is the message thread's, are scanned at once and
        `done` still runs later. The destructor stops the worker; its `done` never runs. Message thread. */
    void rescanInBackground (std::function<void()> done);
    /** A background scan is running or its result waits for the message thread. */
    bool isScanning() const noexcept { return scanWorker != nullptr; }

    /** Describes one file: name, path, then readPresetInfo. `riffFiles` may be null. */
    static void fillPresetInfo (PresetInfo& entry, const juce::String& path, const KQRiffPresetFiles* riffFiles = nullptr);
    /** Reads a file's time and the attributes of its outer element into `entry`: "Author", "Category",
        "Rating" for every preset; the riff header for riff documents; "Type" for global presets. A file
        that does not read, or whose outer element is not its kind's, leaves the entry's other fields at
        their defaults and marks it unreadable. */
    static void readPresetInfo (PresetInfo& entry, const juce::String& path, const KQRiffPresetFiles* riffFiles = nullptr);

    /** Riff documents are the riff kind's extensions, any extension of five or more characters ending in
        "riff", and whatever `riffFiles` reads. Ignoring case. */
    static bool isRiffDocumentExtension (const juce::String& extension, const KQRiffPresetFiles* riffFiles);

    /** The file's extension is one of the pattern's (ignoring case); the file need not exist. */
    bool isPresetFile (const juce::String& path) const;
    /** Not empty, an existing file (not a folder), and a preset file of this kind. */
    bool isExistingPresetFile (const juce::String& path) const;

    /** The node of a folder path (root included); none when it is not in the tree. */
    FolderRef findFolder (const juce::String& path);
    /** The node below `folder` along a separator-joined relative path. */
    FolderRef findChildFolder (PresetFolder& folder, const juce::String& relativePath);
    /** The child of `folder` named `name` (ignoring case; an exact match first). */
    FolderRef findChildByName (PresetFolder& folder, const juce::String& name);
    /** A copy of a folder's entries; empty when the folder is not in the tree. */
    std::vector<PresetInfo> getFolderPresets (const juce::String& folderPath);

    static bool isInsideFolder (const juce::String& path, const juce::String& folder) { return zev::presets::isInsideFolder (path, folder); }
    static juce::String getBaseName (const juce::String& path) { return zev::presets::getBaseName (path); }
    static juce::String getParentPath (const juce::String& path) { return zev::presets::getParentPath (path); }

    /** The result of ensureFolderNode: the node of the folder (null when it is not under the root or not on
        disk), and the one node made on the way, if any. */
    struct EnsuredFolder
    {
        PresetFolder* folder = nullptr;
        juce::String createdPath;
        bool created = false;
    };
    /** Finds the node of a folder under the root, making and scanning the first missing node on the way
        when that folder exists on disk. Components "." and ".." are never followed. */
    EnsuredFolder ensureFolderNode (const juce::String& folderPath);

    /** Takes a preset file the plug-in has just written into the tree and list: folderMade when its folder's
        node had to be made, entryAdded for a new entry, entryReread when its entry was read again.
        A file outside the root or of another kind changes nothing. Does not make it current. */
    void addPresetFile (const juce::String& path);

    /** Moves preset files of this kind (dropped from the system's file manager) into a folder of the tree,
        then reads that folder's files and those of the tree folders they came from again and announces
        folderFiles for the folder, then for each distinct source folder in code-point order. A file the folder already
        holds under the same name is replaced only when `replaceExisting`; otherwise it stays where it was
        and is returned as a conflict for the caller to ask about. A file whose name another file of the same
        drop has just taken never replaces that one: it moves under a numbered name ("Lead (2)"). A source is
        gone only once its content is at the target (one rename, or a copy that is complete); a move that
        fails leaves both where they were. Nothing is moved into a folder that is not in the tree or whose
        real place lies outside the root, and no other file than the moved and the replaced ones is touched. */
    MoveResult movePresetFiles (const juce::StringArray& paths, const juce::String& folderPath,
                                bool replaceExisting = false);

    const std::vector<PresetInfo>& getPresets() const noexcept { return presets; }
    const PresetFolder& getRoot() const noexcept { return root; }

    //==============================================================================
    // Current preset

    /** A copy of the list entry at the current index, or an empty entry when the index is outside it. */
    PresetInfo getCurrentPresetInfo() const;
    /** The fields last copied from the list (name, path, author, category; type for global presets), or
        the starting values. */
    const PresetInfo& getCurrentPreset() const noexcept { return current; }
    int getCurrentIndex() const noexcept { return currentIndex; }
    /** The name a restored state gives the current preset. */
    void setCurrentPresetName (const juce::String& name) { current.name = name; }
    /** The author a restored state gives the current preset. */
    void setCurrentAuthor (const juce::String& author) { current.author = author; }

    /** Makes the listed preset at `path` (in any letter case) current; announces currentPreset when
        `notify`. A path that is not listed changes nothing and announces nothing. */
    void setCurrentPreset (const juce::String& path, bool notify);
    /** Makes the entry at `index` current and announces currentPreset; nothing for a negative or the
        current index. An index beyond the list is taken without copying or announcing anything. */
    void selectPresetIndex (int index);
    /** The neighbours of the current preset with wrap-around; nothing is loaded. */
    Step peekPreviousPreset() const;
    Step peekNextPreset() const;

    //==============================================================================
    // Loading and saving

    /** Loads a global preset (as a state) or an effect preset (into the effect parameters) and makes it
        current. False, with nothing changed, when the file does not read or is not of the kind, or for the
        other kinds (their own bars load them). Reads the file. */
    bool loadPreset (const juce::String& path);
    /** Loads the neighbour; false only when the list is empty (a failed load still steps). */
    bool loadPreviousPreset();
    bool loadNextPreset();

    /** Writes the plug-in's state as a global preset with "Name", "Author", "Category", "Type" and the
        "Rating" of the file it replaces (0 for a new one), adds it to the tree and makes it current. False,
        with the tree and the current preset unchanged, when there is no state or it cannot be written, and
        with nothing written when the path does not lie inside the root (a ".." or "." part, a relative path,
        a link on the way that leads out, or a link in the file's place), getLastError() saying why. Global
        manager only. */
    bool saveGlobalPreset (const juce::String& path, const juce::String& author, const juce::String& type,
                           const juce::String& category);
    /** Writes the effect's preset through the plug-in, adds it to the tree and makes it current; effect
        managers only. */
    bool saveFxPreset (const juce::String& path, const juce::String& author, const juce::String& category);
    /** Why the last save or move refused a path; empty after one that was let through. */
    const juce::String& getLastError() const noexcept { return lastError; }
    /** Whether `path` names a file that a save may write: inside the root, with no "." or ".." part, its
        folder's real place (links resolved) inside the root's real place, and no link in its own place.
        `why` says what is wrong otherwise. Touches the file system. */
    bool isWritableTarget (const juce::String& path, juce::String& why) const;
    /** Saves the riffer's riff through the riff writer as the folder and name of `path` with ".briff",
        adds the written file and makes it current; false without a riff writer or when writing fails.
        Riff manager only. */
    bool saveRiffPreset (const juce::String& path, const juce::String& author, int categoryIndex, int typeIndex);

private:
    void scanFolderAt (PresetFolder& folder, const juce::String& path, bool filesOnly, juce::StringArray& ancestors,
                       const KQRiffPresetFiles* riffFiles);
    void scanFolderFilesWith (PresetFolder& folder, const KQRiffPresetFiles* riffFiles);
    int rebuildFrom (PresetFolder& folder, int start);
    /** The index of the listed entry of `path` in the flat list, or -1. */
    int findListIndex (const juce::String& path);
    /** After the tree changed: the current index follows its preset, or becomes -1 when it is gone. */
    void reselectCurrent (const juce::String& path);
    juce::String currentListPath() const;
    void copyToCurrent (const PresetInfo& entry);
    /** Reads a folder node's files again, when it is in the tree. */
    void rescanFolderFiles (const juce::String& folderPath);

    KQPresetOwner& owner;
    juce::String managerName;
    int currentIndex = -1;
    PresetInfo current;
    PresetFolder root;
    juce::String wildcard;
    juce::StringArray patterns;
    juce::StringArray extensions;
    std::vector<PresetInfo> presets;
    int kind;
    juce::String defaultAuthor;
    juce::String lastError;

    void announce (KQPresetChange::Kind kind, const juce::String& path = {});
    void handleAsyncUpdate() override;

    class ScanWorker;
    /** Takes in the result of scan `generation` when it is still the newest. */
    void takeScan (int generation);
    std::unique_ptr<ScanWorker> scanWorker;
    std::vector<std::function<void()>> scanCallbacks;
    int scanGeneration = 0;

    juce::ListenerList<KQPresetListener> listeners;
    std::vector<KQPresetChange> pendingChanges;

    JUCE_DECLARE_WEAK_REFERENCEABLE (KQPresetManager)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQPresetManager)
};
