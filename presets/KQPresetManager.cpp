/*
 * Mirrors a preset folder on disk as a tree of folders ordered by name, plus a flat list of the
 * same entries in depth-first order. A scan fills the tree, rebuildPresetList derives the flat
 * list from it, and reselectCurrent then finds the selected path again, because its index may have
 * shifted; code that changes the tree has to keep that order of calls. Saves and moves change the
 * disk first and then bring the tree in line with it. Background scans build a separate tree that
 * the message thread swaps in, and changes are queued and reach the listeners later.
 */
#include "presets/KQPresetManager.h"

#include "core/base/LocalAppInfo.h"
#include "presets/KQRiffPresetFiles.h"
#include "presets/PresetFiles.h"
#include "tables/SharedVocabulary.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;
using namespace zev::presets;

namespace
{
/** "Name (2).ext", "Name (3).ext" ... beside `file`: the first that does not exist; none after 9999. */
juce::File numberedSibling (const juce::File& file)
{
    for (int n = 2; n < 10000; ++n)
    {
        const auto candidate = file.getSiblingFile (file.getFileNameWithoutExtension() + " (" + juce::String (n) + ")"
                                                    + file.getFileExtension());
        if (! candidate.exists())
            return candidate;
    }
    // An empty File means that no free name was found; movePresetFiles tests for it before it
    // moves anything.
    return {};
}

/** Moves a file to a target that does not exist: one rename, or, across file systems, a copy that is made
    complete beside the target and renamed into place before the source goes. False with both as they were. */
bool moveWhole (const juce::File& source, const juce::File& target)
{
    // A rename may silently replace an existing file, so the target is tested first.
    if (target.exists())
        return false;
    std::error_code ec;
    fs::rename (fs::path (source.getFullPathName().toStdString()), fs::path (target.getFullPathName().toStdString()), ec);
    if (! ec)
        return true;
    // The copy grows under a temporary name in the target's own folder, so the last step is a
    // rename within one file system and a half-written file never bears the preset's name.
    const auto partial = target.getSiblingFile ("." + target.getFileName() + "-moving.tmp");
    // The tests run in this order and stop at the first failure: copy, compare sizes to catch a
    // short copy, then rename. The source is still in place whichever of them fails.
    if (! source.copyFileTo (partial) || partial.getSize() != source.getSize() || ! partial.moveFileTo (target))
    {
        partial.deleteFile();
        return false;
    }
    // Should the source not go, both exist: the content is safe either way.
    source.deleteFile();
    return true;
}

/** Links can make a folder its own descendant; a tree this deep is not one anybody keeps presets in. */
constexpr int kMaxFolderDepth = 32;

// This order, which ignores case, is the one the binary searches in equalNameRange and
// scanFolderFilesWith rely on; change them together.
bool byName (const PresetInfo& a, const PresetInfo& b) { return compareIgnoreCase (a.name, b.name) < 0; }
bool folderByName (const PresetFolder& a, const PresetFolder& b) { return compareIgnoreCase (a.name, b.name) < 0; }

// The two words stand for a missing setting just as empty text does, so resolveRootFolder falls
// back to the default folder for all three.
bool isSettingsValue (const juce::String& text)
{
    return text.isNotEmpty() && ! text.equalsIgnoreCase ("FileNotFound") && ! text.equalsIgnoreCase ("KeyNotFound");
}

fs::path toFsPath (const juce::String& path) { return fs::path (path.toStdString()); }

/** The names in a folder, files and sub-folders apart, in code-point order so that every scan lists them
    alike. Names that are not UTF-8 cannot be preset names and are passed over. */
struct Listing
{
    juce::StringArray files, folders;
};

// Nothing here throws on a disk error: a folder that cannot be opened gives an empty listing, and
// an error on the way ends the loop with the names read so far.
Listing listFolder (const juce::String& path)
{
    Listing listing;
    std::error_code ec;
    fs::directory_iterator it (toFsPath (path), fs::directory_options::skip_permission_denied, ec);
    for (; ! ec && it != fs::directory_iterator(); it.increment (ec))
    {
        const auto raw = it->path().filename().string();
        if (raw.empty() || ! juce::CharPointer_UTF8::isValidString (raw.c_str(), (int) raw.size()))
            continue;
        const auto name = juce::String::fromUTF8 (raw.c_str(), (int) raw.size());
        // The type query has an error code of its own, because the loop ends when ec is set and
        // one odd entry must not cut the listing short. Both queries follow links, so a link to a
        // folder is listed as a folder.
        std::error_code typeError;
        if (it->is_directory (typeError))
            listing.folders.add (name);
        else if (it->is_regular_file (typeError))
            listing.files.add (name);
    }
    auto byCodePoint = [] (juce::StringArray& a) { std::sort (a.begin(), a.end(), [] (const auto& x, const auto& y) { return x.compare (y) < 0; }); };
    byCodePoint (listing.files);
    byCodePoint (listing.folders);
    return listing;
}

// Resolves links, so that two spellings of one folder compare equal. When that fails the path
// stands for itself.
juce::String canonicalOf (const juce::String& path)
{
    std::error_code ec;
    const auto c = fs::weakly_canonical (toFsPath (path), ec);
    return ec ? path : juce::String (c.string());
}

/** The range of entries named `name` (ignoring case) in a name-ordered vector. */
template <typename Vector, typename NameOf>
std::pair<size_t, size_t> equalNameRange (const Vector& v, const juce::String& name, NameOf nameOf)
{
    // The vector must be ordered by compareIgnoreCase of the same name. With Alpha, Bass, bass,
    // Cello a search for "BASS" gives the range 1 to 3, end excluded; a name that is not there
    // gives two equal numbers.
    const auto first = std::lower_bound (v.begin(), v.end(), name, [&] (const auto& e, const juce::String& n) {
        return compareIgnoreCase (nameOf (e), n) < 0;
    });
    auto last = first;
    while (last != v.end() && equalsIgnoreCase (nameOf (*last), name))
        ++last;
    return { (size_t) (first - v.begin()), (size_t) (last - v.begin()) };
}

/** The entry of `path` among the entries of its folder: an exact match first, else one in other letter
    case; -1 when there is none. */
int findEntry (const std::vector<PresetInfo>& entries, const juce::String& path)
{
    // The name narrows the search quickly, but the path decides, since files with different
    // extensions can share a base name.
    const auto [first, last] = equalNameRange (entries, getBaseName (path), [] (const PresetInfo& e) -> const juce::String& { return e.name; });
    for (auto i = first; i < last; ++i)
        if (entries[i].path == path)
            return (int) i;
    for (auto i = first; i < last; ++i)
        if (equalsIgnoreCase (entries[i].path, path))
            return (int) i;
    return -1;
}

// With "/" as the separator, "A/B" gives "A" and "B", "A/B/" gives a third, empty part, and an
// empty path gives one empty part. The result is never empty.
juce::StringArray splitComponents (const juce::String& relativePath)
{
    juce::StringArray parts;
    int start = 0;
    for (;;)
    {
        const int at = relativePath.indexOfChar (start, separator());
        parts.add (relativePath.substring (start, at < 0 ? relativePath.length() : at));
        if (at < 0)
            return parts;
        start = at + 1;
    }
}

/** What follows `root` + separator in a path that lies inside it. */
juce::String relativeTo (const juce::String& path, const juce::String& root)
{
    // A root that already ends in a separator, such as "/", has no further one to skip: "/A" under
    // "/" skips 1 character, "/p/A" under "/p" skips 3, and both leave "A".
    const int skip = root.getLastCharacter() == separator() ? root.length() : root.length() + 1;
    return path.substring (skip);
}
} // namespace

//==============================================================================
KQPresetManager::KQPresetManager (KQPresetOwner& ownerToUse, const juce::String& author, const juce::String& name,
                                  const juce::String& pattern, int presetKind)
    : owner (ownerToUse), managerName (name), wildcard (pattern), kind (presetKind), defaultAuthor (author)
{
    // Each piece of the pattern adds one entry to both lists, so they stay in step; a piece
    // without a dot adds an empty extension.
    for (auto piece : juce::StringArray::fromTokens (pattern, ";", ""))
    {
        piece = piece.trim();
        patterns.add (piece);
        extensions.add (piece.containsChar ('.') ? piece.fromFirstOccurrenceOf (".", false, false) : juce::String());
    }

    // The patterns must be filled before this call, as the scan matches file names against them.
    loadRootFolder (resolveRootFolder());

    current.name = "Preset";
    current.type = "Lead";
    current.path = joinPath (root.path, "Preset." + extensions[0]);
    current.category = kPresetGenres[0];
    current.author = author;
}

//==============================================================================
/** Scans one root into a tree of its own; the manager's tree is not touched until the message thread takes the
    result. */
class KQPresetManager::ScanWorker : public juce::Thread
{
public:
    // Takes its own copy of the root path, so the thread never reads the manager's tree, and a
    // weak reference for the message it posts, which may arrive after the manager has gone.
    ScanWorker (KQPresetManager& m, const juce::String& rootPath, int scanGeneration)
        : juce::Thread ("presetScan"), manager (m), weakManager (&m), path (rootPath), generation (scanGeneration)
    {
    }

    void run() override
    {
        // Reads only the disk and the manager's constant patterns; never the plug-in's riff reader, which is
        // the message thread's and may go before the manager does.
        juce::StringArray ancestors;
        // A null riff reader is enough here, because rescanInBackground never starts a worker for
        // riffs.
        manager.scanFolderAt (result, path, false, ancestors, nullptr);
        // A worker that was told to stop posts nothing; its tree is dropped with it.
        if (threadShouldExit())
            return;
        // The message carries the generation and not the worker, which may have been replaced
        // before the message is delivered.
        juce::MessageManager::callAsync ([weak = weakManager, g = generation] {
            if (auto* m = weak.get())
                m->takeScan (g);
        });
    }

    KQPresetManager& manager;
    juce::WeakReference<KQPresetManager> weakManager;
    const juce::String path;
    const int generation;
    // Belongs to the worker's thread until that thread has ended; takeScan waits for the end
    // before it moves the tree out.
    PresetFolder result;
};

// The worker reads the manager's patterns through a plain reference, so it is stopped before any
// member goes. Clearing the master reference makes messages still in the queue find null.
KQPresetManager::~KQPresetManager()
{
    cancelPendingUpdate();
    if (scanWorker != nullptr)
        scanWorker->stopThread (10000);
    scanWorker.reset();
    masterReference.clear();
}

void KQPresetManager::rescanInBackground (std::function<void()> done)
{
    // Callbacks collect across requests: when a second request replaces a running scan, the last
    // scan answers both.
    if (done)
        scanCallbacks.push_back (std::move (done));
    if (kind == kindRiff)
    {
        // The riff reader belongs to the message thread: scan here, answer later all the same.
        rescan();
        juce::MessageManager::callAsync ([weak = juce::WeakReference<KQPresetManager> (this)] {
            if (auto* m = weak.get())
            {
                // The callbacks are moved out before any of them runs, because one may ask for
                // another scan and so add to the list during the loop.
                auto callbacks = std::move (m->scanCallbacks);
                m->scanCallbacks.clear();
                for (auto& c : callbacks)
                    c();
            }
        });
        return;
    }
    if (scanWorker != nullptr)
        scanWorker->stopThread (10000);
    // The new number makes a message from the worker before it stale. If worker 1 has posted and
    // worker 2 then takes its place, takeScan ignores the message with 1 and acts on the one with
    // 2.
    scanWorker = std::make_unique<ScanWorker> (*this, root.path, ++scanGeneration);
    scanWorker->startThread();
}

void KQPresetManager::takeScan (int generation)
{
    if (scanWorker == nullptr || scanWorker->generation != generation)
        return;
    // The worker posts its message from inside run, so its thread may still be finishing when the
    // message arrives. The tree may be taken only once it has ended.
    scanWorker->waitForThreadToExit (-1);
    // Must be read before the tree and the list are replaced, since the path comes from the old
    // list.
    const auto keep = currentListPath();
    root = std::move (scanWorker->result);
    scanWorker.reset();
    rebuildPresetList();
    reselectCurrent (keep);
    auto callbacks = std::move (scanCallbacks);
    scanCallbacks.clear();
    for (auto& c : callbacks)
        c();
}

// Only queues the change. Several changes made before the next delivery reach the listeners
// together, in the order they were announced.
void KQPresetManager::announce (KQPresetChange::Kind changeKind, const juce::String& path)
{
    pendingChanges.push_back ({ changeKind, path });
    triggerAsyncUpdate();
}

void KQPresetManager::handleAsyncUpdate()
{
    // A listener may cause further changes: those wait for the next delivery.
    auto changes = std::move (pendingChanges);
    pendingChanges.clear();
    for (const auto& change : changes)
        listeners.call ([&change] (KQPresetListener& l) { l.presetsChanged (change); });
}

//==============================================================================
juce::String KQPresetManager::resolveRootFolder()
{
    // A kind without a settings key uses the default folder.
    const auto key = getRootSettingsKey (kind);
    const auto stored = key.isNotEmpty() ? owner.readPresetSetting (key) : juce::String();
    // Only a full path can name a folder the user chose; anything else would be read against whatever
    // the working folder happens to be.
    if (isSettingsValue (stored) && juce::File::isAbsolutePath (stored))
        return withoutTrailingSeparators (stored);
    return getDefaultRootFolder (kind, getAppInfo());
}

void KQPresetManager::setRootFolder (const juce::String& path)
{
    const auto key = getRootSettingsKey (kind);
    if (key.isNotEmpty())
        owner.writePresetSetting (key, path);
    const auto keep = currentListPath();
    loadRootFolder (path);
    reselectCurrent (keep);
}

void KQPresetManager::loadRootFolder (const juce::String& path)
{
    // An empty or relative path leaves the present tree as it is. A full path to a missing folder
    // does replace it, with a root that has that path and no entries.
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return;
    root = {};
    scanFolder (root, withoutTrailingSeparators (path), false);
    rebuildPresetList();
}

//==============================================================================
void KQPresetManager::scanFolder (PresetFolder& folder, const juce::String& path, bool filesOnly)
{
    // The list of ancestors starts empty, so depth and loops are counted from this folder and not
    // from the root. The owner's riff reader ties this call to the message thread.
    juce::StringArray ancestors;
    scanFolderAt (folder, path, filesOnly, ancestors, owner.getRiffPresetFiles());
}

// Fills one folder and, unless filesOnly is set, calls itself for each sub-folder. With filesOnly
// the children stay as they were, except that a folder no longer on disk loses them too.
void KQPresetManager::scanFolderAt (PresetFolder& folder, const juce::String& path, bool filesOnly,
                                    juce::StringArray& ancestors, const KQRiffPresetFiles* riffFiles)
{
    folder.name = getFileName (path);
    folder.path = path;
    folder.presets.clear();

    std::error_code ec;
    if (path.isEmpty() || ! fs::is_directory (toFsPath (path), ec))
    {
        folder.children.clear();
        return;
    }

    scanFolderFilesWith (folder, riffFiles);
    if (filesOnly)
        return;

    folder.children.clear();
    // The folder where the scan starts has 0 ancestors, so a folder 32 levels below it still lists
    // its files but none of its sub-folders.
    if (ancestors.size() >= kMaxFolderDepth)
        return;
    ancestors.add (canonicalOf (path));
    for (const auto& name : listFolder (path).folders)
    {
        const auto childPath = joinPath (path, name);
        // Passes over a link that leads back to a folder on the way down, which would never end.
        // Only that chain is tested: a link to some other folder is scanned like a normal one.
        if (ancestors.contains (canonicalOf (childPath)))
            continue;
        folder.children.emplace_back();
        // The reference to the new child stays valid during the call, because the recursion adds
        // to the child's own vector and not to this one.
        scanFolderAt (folder.children.back(), childPath, false, ancestors, riffFiles);
    }
    // Takes this folder off again, so that the list holds just the chain above the folder being
    // scanned and its siblings are not taken for loops.
    ancestors.remove (ancestors.size() - 1);
    // findChildByName searches by this order. The sort is stable, so names that differ only in
    // case keep the code-point order of the listing.
    std::stable_sort (folder.children.begin(), folder.children.end(), folderByName);
}

void KQPresetManager::scanFolderFiles (PresetFolder& folder)
{
    scanFolderFilesWith (folder, owner.getRiffPresetFiles());
}

void KQPresetManager::scanFolderFilesWith (PresetFolder& folder, const KQRiffPresetFiles* riffFiles)
{
    // Only the entries present before the loop are searched for a name, as they are sorted and the
    // appended ones are not yet. Two new files with the same base name therefore both get an
    // entry.
    const auto heldBefore = folder.presets.size();

    for (const auto& fileName : listFolder (folder.path).files)
    {
        bool matches = false;
        for (const auto& p : patterns)
            matches = matches || fileName.matchesWildcard (p, true);
        if (! matches)
            continue;

        const auto base = getBaseName (fileName);
        // Worked out anew for each file, because push_back may move the vector and leave older
        // iterators invalid.
        const auto heldEnd = folder.presets.begin() + (std::ptrdiff_t) heldBefore;
        const auto at = std::lower_bound (folder.presets.begin(), heldEnd, base, [] (const PresetInfo& e, const juce::String& n) {
            return compareIgnoreCase (e.name, n) < 0;
        });
        const bool held = at != heldEnd && equalsIgnoreCase (at->name, base);
        if (held)
            continue;

        PresetInfo entry;
        fillPresetInfo (entry, joinPath (folder.path, fileName), riffFiles);
        folder.presets.push_back (std::move (entry));
    }
    std::stable_sort (folder.presets.begin(), folder.presets.end(), byName);
}

// The flat list holds copies of the entries, so a change in the tree shows there only after this
// call, which also renews every folder's listStart.
void KQPresetManager::rebuildPresetList()
{
    presets.clear();
    rebuildFrom (root, 0);
}

// Puts a folder's own presets before those of its children and returns the next free index. A root
// with 3 presets and children with 2 and 4 gets the starts 0, 3 and 5, and the call returns 9.
int KQPresetManager::rebuildFrom (PresetFolder& folder, int start)
{
    folder.listStart = start;
    presets.insert (presets.end(), folder.presets.begin(), folder.presets.end());
    int next = start + (int) folder.presets.size();
    for (auto& child : folder.children)
        next = rebuildFrom (child, next);
    return next;
}

void KQPresetManager::rescan()
{
    // The selection is remembered by path, since its index may mean another preset after the scan.
    const auto keep = currentListPath();
    scanFolder (root, root.path, false);
    rebuildPresetList();
    reselectCurrent (keep);
}

//==============================================================================
void KQPresetManager::fillPresetInfo (PresetInfo& entry, const juce::String& path, const KQRiffPresetFiles* riffFiles)
{
    // Path and name are set first: readPresetInfo keeps these two and resets everything else.
    entry.path = path;
    entry.name = getBaseName (path);
    readPresetInfo (entry, path, riffFiles);
}

bool KQPresetManager::isRiffDocumentExtension (const juce::String& extension, const KQRiffPresetFiles* riffFiles)
{
    // The length test asks for at least one character before "riff": "xriff" passes it, plain
    // "riff" does not.
    return equalsIgnoreCase (extension, kRiffExtension) || equalsIgnoreCase (extension, kSiblingRiffExtension)
           || (extension.length() >= 5 && extension.endsWithIgnoreCase ("riff"))
           || (riffFiles != nullptr && riffFiles->readsRiffExtension (extension));
}

// A file that fails a check keeps its entry with name, path and time, but readable stays false and
// the other fields keep their defaults.
void KQPresetManager::readPresetInfo (PresetInfo& entry, const juce::String& path, const KQRiffPresetFiles* riffFiles)
{
    // The entry describes the file as it is now: nothing of an earlier reading survives.
    PresetInfo fresh;
    fresh.name = entry.name;
    fresh.path = entry.path;
    entry = fresh;

    const juce::File file (path);
    entry.modifiedTime = file.exists() ? file.getLastModificationTime().toMilliseconds() : 0;
    entry.readable = false;

    // Only the outer element is needed, as all the listed details are its attributes; a scan does
    // not parse whole presets.
    const auto outer = readOuterElement (file);
    if (outer == nullptr)
        return;

    const auto extension = getExtension (path);
    const auto& app = getAppInfo();
    const bool riff = isRiffDocumentExtension (extension, riffFiles);
    KQRiffHeader header;
    if (riff)
    {
        // The owner's reader goes first for the extensions it claims. Other riff files must have
        // the plain riff root tag, or they stay unreadable.
        if (riffFiles != nullptr && riffFiles->readsRiffExtension (extension))
        {
            if (! riffFiles->readRiffHeader (*outer, extension, header))
                return;
        }
        else if (outer->hasTagName (kRiffRootTag))
            header = readPlainRiffHeader (*outer);
        else
            return;
    }
    else if (const auto tag = getExpectedRootTag (extension, app); tag.isNotEmpty() && ! outer->hasTagName (tag))
    {
        return;
    }

    entry.readable = true;
    entry.author = outer->getStringAttribute ("Author");
    entry.category = outer->getStringAttribute ("Category");
    // A negative rating counts as 0.
    entry.rating = (float) juce::jmax (0, parseInteger (outer->getStringAttribute ("Rating")));

    if (riff)
    {
        entry.key = header.key;
        entry.type = header.type;
        entry.quantize = header.quantize;
        entry.timeSignature = header.timeSignature;
        entry.chord = header.chord;
        entry.inst = header.inst;
        entry.tempo = header.tempo;
        entry.measures = header.measures;
    }
    else if (equalsIgnoreCase (extension, getGlobalPresetExtension (app)))
    {
        entry.type = outer->getStringAttribute ("Type");
    }
}

bool KQPresetManager::isPresetFile (const juce::String& path) const
{
    // Without any pattern every path counts as a preset. Otherwise only the extension is compared,
    // in any letter case, and not the whole wildcard.
    if (extensions.isEmpty())
        return true;
    const auto extension = getExtension (path);
    for (const auto& e : extensions)
        if (equalsIgnoreCase (e, extension))
            return true;
    return false;
}

bool KQPresetManager::isExistingPresetFile (const juce::String& path) const
{
    return path.isNotEmpty() && juce::File::isAbsolutePath (path) && isRegularFile (juce::File (path)) && isPresetFile (path);
}

//==============================================================================
KQPresetManager::FolderRef KQPresetManager::findFolder (const juce::String& path)
{
    // The pointer in the result leads into the tree's vectors. Adding, sorting or replacing
    // folders can make it stale, so copy what is needed or look the folder up again.
    if (root.path.isEmpty())
        return {};
    const auto p = withoutTrailingSeparators (path);
    if (equalsIgnoreCase (p, root.path))
        return { 0, &root };
    if (! isInsideFolder (p, root.path))
        return {};
    return findChildFolder (root, relativeTo (p, root.path));
}

// Takes one part of the path per call: for "A/B" it finds A here and then looks for "B" inside A.
// A separator at the end is ignored, and the index returned is the place in the direct parent's
// children.
KQPresetManager::FolderRef KQPresetManager::findChildFolder (PresetFolder& folder, const juce::String& relativePath)
{
    const int at = relativePath.indexOfChar (separator());
    const auto name = at < 0 ? relativePath : relativePath.substring (0, at);
    if (! isPlainName (name))
        return {};
    const auto found = findChildByName (folder, name);
    if (found.folder == nullptr || at < 0 || at == relativePath.length() - 1)
        return found;
    return findChildFolder (*found.folder, relativePath.substring (at + 1));
}

KQPresetManager::FolderRef KQPresetManager::findChildByName (PresetFolder& folder, const juce::String& name)
{
    const auto [first, last] = equalNameRange (folder.children, name, [] (const PresetFolder& f) -> const juce::String& { return f.name; });
    // A folder spelled exactly alike wins over one in other letter case, so "Bass" and "bass" can
    // stand side by side.
    for (auto i = first; i < last; ++i)
        if (folder.children[i].name == name)
            return { (int) i, &folder.children[i] };
    if (first < last)
        return { (int) first, &folder.children[first] };
    return {};
}

std::vector<PresetInfo> KQPresetManager::getFolderPresets (const juce::String& folderPath)
{
    const auto ref = findFolder (folderPath);
    return ref.folder != nullptr ? ref.folder->presets : std::vector<PresetInfo>();
}

// Finds the node of a folder or, when the folder is new on disk, adds it by a scan. The result
// holds no folder when the path lies outside the root, has a part that is no plain name, or does
// not exist.
KQPresetManager::EnsuredFolder KQPresetManager::ensureFolderNode (const juce::String& folderPath)
{
    const auto p = withoutTrailingSeparators (folderPath);
    if (auto found = findFolder (p); found.folder != nullptr)
        return { found.folder, {}, false };
    if (root.path.isEmpty() || ! isInsideFolder (p, root.path))
        return {};

    const auto components = splitComponents (relativeTo (p, root.path));
    for (const auto& c : components)
        if (! isPlainName (c))
            return {};

    // Walks down as far as the tree knows the path; i stops at the first part that is missing.
    PresetFolder* node = &root;
    int i = 0;
    for (; i < components.size(); ++i)
    {
        const auto child = findChildByName (*node, components[i]);
        if (child.folder == nullptr)
            break;
        node = child.folder;
    }
    if (i == components.size())
        return { node, {}, false };

    // Only the topmost missing folder is added, as its full scan brings in all below it. With A
    // known and "A/B/C" asked for, i is 1, B is scanned under A, and C comes with it.
    const auto createdPath = joinPath (node->path, components[i]);
    if (! juce::File (createdPath).isDirectory())
        return {};
    node->children.emplace_back();
    scanFolder (node->children.back(), createdPath, false);
    std::stable_sort (node->children.begin(), node->children.end(), folderByName);
    // The sort may have moved the new node, so it is looked up again. The folder can be null
    // although created is true, when a deeper part does not exist.
    return { findFolder (p).folder, createdPath, true };
}

void KQPresetManager::addPresetFile (const juce::String& path)
{
    if (! isPresetFile (path) || ! juce::File::isAbsolutePath (path) || ! isRegularFile (juce::File (path)))
        return;

    const auto keep = currentListPath();
    const auto ensured = ensureFolderNode (getParentPath (path));
    if (ensured.created)
    {
        // The new node's scan read the file.
        rebuildPresetList();
        reselectCurrent (keep);
        announce (KQPresetChange::Kind::folderMade, ensured.createdPath);
        return;
    }
    if (ensured.folder == nullptr)
        return;

    auto& entries = ensured.folder->presets;
    auto* riffFiles = owner.getRiffPresetFiles();
    auto change = KQPresetChange::Kind::entryAdded;
    // A file already listed is read again in its place; its name stays the same, so the order
    // holds without a sort.
    if (const int i = findEntry (entries, path); i >= 0)
    {
        readPresetInfo (entries[(size_t) i], path, riffFiles);
        change = KQPresetChange::Kind::entryReread;
    }
    else
    {
        PresetInfo entry;
        fillPresetInfo (entry, path, riffFiles);
        entries.push_back (std::move (entry));
        std::stable_sort (entries.begin(), entries.end(), byName);
    }
    rebuildPresetList();
    reselectCurrent (keep);
    announce (change, path);
}

// Renews the entries of one folder only. The flat list is out of step until the caller runs
// rebuildPresetList.
void KQPresetManager::rescanFolderFiles (const juce::String& folderPath)
{
    if (auto ref = findFolder (folderPath); ref.folder != nullptr)
    {
        // A copy, because the scan writes to the folder's path while it still reads its own
        // argument.
        const auto path = ref.folder->path;
        scanFolder (*ref.folder, path, true);
    }
}

// Each path ends up in exactly one of refused, conflicts and moved; renamed marks those among the
// moved that were given a number. A failure concerns its own file only, and the rest still move.
KQPresetManager::MoveResult KQPresetManager::movePresetFiles (const juce::StringArray& paths, const juce::String& folderPath,
                                                              bool replaceExisting)
{
    MoveResult result;
    const auto ref = findFolder (folderPath);
    if (ref.folder == nullptr)
    {
        result.refused = paths;
        return result;
    }
    // The tree's own spelling of the folder: the target never depends on how the caller wrote it.
    const auto targetFolder = ref.folder->path;
    juce::String why;
    // The root itself skips this test, which is made for paths that lie inside the root.
    if (! equalsIgnoreCase (targetFolder, root.path) && ! isWritableTarget (targetFolder, why))
    {
        lastError = why;
        juce::Logger::writeToLog ("Quorl Zev: presets not moved to \"" + targetFolder + "\": " + why);
        result.refused = paths;
        return result;
    }
    lastError.clear();
    // The targets this drop has filled: a later file of the same name must not replace one of them.
    juce::Array<juce::File> filled;
    const auto keep = currentListPath();
    // keep stays the path from before the drop, to compare each source with; keepAfterMove follows
    // the selected file to its new place.
    juce::String keepAfterMove = keep;
    juce::StringArray sourceFolders;

    for (const auto& path : paths)
    {
        const juce::File source (path);
        if (! juce::File::isAbsolutePath (path) || ! isRegularFile (source) || ! isPresetFile (path))
        {
            result.refused.add (path);
            continue;
        }

        juce::File target (joinPath (targetFolder, source.getFileName()));
        bool moved = false;
        // Tested before anything else, so even replaceExisting cannot overwrite a file of this
        // same drop. Of "x/Lead.p" and "y/Lead.p" the second arrives as "Lead (2).p", if that name
        // is free.
        if (filled.contains (target))
        {
            target = numberedSibling (target);
            moved = target != juce::File() && moveWhole (source, target);
            if (moved)
                result.renamed.add (path);
        }
        else if (target == source)
            moved = true;
        else if (target.exists())
        {
            // A folder can bear a preset's file name; it is never replaced.
            if (target.isDirectory())
            {
                result.refused.add (path);
                continue;
            }
            if (! replaceExisting)
            {
                // Nothing is touched on a conflict, so the caller can decide and call again with
                // replaceExisting.
                result.conflicts.add (path);
                continue;
            }
            moved = source.replaceFileIn (target);
        }
        else
            moved = moveWhole (source, target);

        if (! moved)
        {
            result.refused.add (path);
            continue;
        }
        // A file that already lay in the target folder is noted too, so a later one of that name
        // gets a number instead of replacing it.
        filled.add (target);
        result.moved.add (path);
        sourceFolders.addIfNotAlreadyThere (getParentPath (path));
        if (keep.isNotEmpty() && equalsIgnoreCase (keep, path))
            keepAfterMove = target.getFullPathName();
    }

    if (result.moved.isEmpty())
        return result;

    // The scans come first and the list is rebuilt once for all of them. A source folder outside
    // the root is not in the tree, and its scan does nothing.
    rescanFolderFiles (targetFolder);
    for (const auto& folder : sourceFolders)
        if (! equalsIgnoreCase (folder, targetFolder))
            rescanFolderFiles (folder);
    rebuildPresetList();
    reselectCurrent (keepAfterMove);

    // Sorted so that the order of the announcements does not depend on the order of the paths
    // dropped.
    std::sort (sourceFolders.begin(), sourceFolders.end(), [] (const auto& a, const auto& b) { return a.compare (b) < 0; });
    announce (KQPresetChange::Kind::folderFiles, targetFolder);
    for (const auto& folder : sourceFolders)
        announce (KQPresetChange::Kind::folderFiles, folder);
    return result;
}

//==============================================================================
PresetInfo KQPresetManager::getCurrentPresetInfo() const
{
    // The index may be -1 or lie past the end of the list, so it is tested before each use.
    if (currentIndex >= 0 && currentIndex < (int) presets.size())
        return presets[(size_t) currentIndex];
    return {};
}

// Empty when no listed preset is selected, even though current.path may still name a file.
juce::String KQPresetManager::currentListPath() const
{
    return currentIndex >= 0 && currentIndex < (int) presets.size() ? presets[(size_t) currentIndex].path : juce::String();
}

// Right only if rebuildPresetList has run since the last change to the tree: a folder that starts
// at 3 puts its second entry at 3 + 1 = 4.
int KQPresetManager::findListIndex (const juce::String& path)
{
    const auto ref = findFolder (getParentPath (path));
    if (ref.folder == nullptr)
        return -1;
    const int i = findEntry (ref.folder->presets, path);
    return i < 0 ? -1 : ref.folder->listStart + i;
}

void KQPresetManager::copyToCurrent (const PresetInfo& entry)
{
    current.author = entry.author;
    current.path = entry.path;
    current.name = entry.name;
    current.category = entry.category;
    // Other kinds keep the type that current already had.
    if (kind == kindGlobal)
        current.type = entry.type;
}

// An empty path changes nothing. A path no longer in the tree sets the index to -1 but leaves the
// description in current as it was.
void KQPresetManager::reselectCurrent (const juce::String& path)
{
    if (path.isEmpty())
        return;
    currentIndex = findListIndex (path);
    if (currentIndex >= 0)
        copyToCurrent (presets[(size_t) currentIndex]);
}

// A path that is not in the tree leaves the selection alone and announces nothing, so a new file
// has to be added before it is selected.
void KQPresetManager::setCurrentPreset (const juce::String& path, bool notify)
{
    const int i = findListIndex (path);
    if (i < 0)
        return;
    currentIndex = i;
    copyToCurrent (presets[(size_t) i]);
    if (notify)
        announce (KQPresetChange::Kind::currentPreset);
}

// Only moves the selection; it does not load the preset. An index past the end is stored, but
// current keeps its description and nothing is announced.
void KQPresetManager::selectPresetIndex (int index)
{
    if (index < 0 || index == currentIndex)
        return;
    currentIndex = index;
    if (index < (int) presets.size())
    {
        copyToCurrent (presets[(size_t) index]);
        announce (KQPresetChange::Kind::currentPreset);
    }
}

KQPresetManager::Step KQPresetManager::peekPreviousPreset() const
{
    const int size = (int) presets.size();
    if (size == 0)
        return {};
    int i = currentIndex - 1;
    // Among 5 presets, index 0 steps back to 4, and so does -1, which means no selection. A stale
    // index such as 7 gives 6, which is past the end and becomes 0.
    if (i >= size)
        i = 0;
    else if (i < 0)
        i = size - 1;
    return { i, presets[(size_t) i].path };
}

KQPresetManager::Step KQPresetManager::peekNextPreset() const
{
    const int size = (int) presets.size();
    if (size == 0)
        return {};
    int i = currentIndex + 1;
    // Among 5 presets, index 4 gives 5 and wraps to 0; no selection, -1, gives 0 as well.
    if (i >= size || i < 0)
        i = 0;
    return { i, presets[(size_t) i].path };
}

//==============================================================================
bool KQPresetManager::loadPreset (const juce::String& path)
{
    if (! juce::File::isAbsolutePath (path))
        return false;
    const juce::File file (path);

    bool applied = false;
    if (kind == kindGlobal)
    {
        const auto state = readPresetDocument (file);
        // The root tag is checked before the owner sees the document, so a wrong one never reaches
        // the plug-in's state.
        if (state == nullptr || ! state->hasTagName (kGlobalRootTag))
            return false;
        applied = owner.readState (*state);
    }
    else if (kind >= kindCompressor && kind <= kindReverb)
    {
        // Relies on the effect kinds forming one unbroken range from kindCompressor to kindReverb.
        // Kinds outside it, other than the global one, are never loaded here.
        applied = owner.loadFxPreset (file, kind);
    }

    // The selection follows only a preset that was applied. One from outside the root is applied
    // but not selected, as the tree does not hold it.
    if (applied)
        setCurrentPreset (path, true);
    return applied;
}

bool KQPresetManager::loadPreviousPreset()
{
    const auto step = peekPreviousPreset();
    if (step.path.isEmpty())
        return false;
    // The result says that there was a preset to step to, not that it loaded.
    loadPreset (step.path);
    return true;
}

bool KQPresetManager::loadNextPreset()
{
    const auto step = peekNextPreset();
    if (step.path.isEmpty())
        return false;
    loadPreset (step.path);
    return true;
}

bool KQPresetManager::isWritableTarget (const juce::String& path, juce::String& why) const
{
    // The reason doubles as the answer: if it is still empty at the end, the path may be written.
    why.clear();
    if (root.path.isEmpty())
        why = "there is no preset folder";
    else if (! juce::File::isAbsolutePath (path))
        why = "the path is not a full path";
    else
    {
        // Has to come before the comparison with the root, because a path such as root/../x begins
        // like one inside it.
        const auto parts = juce::StringArray::fromTokens (path, juce::String::charToString (juce::File::getSeparatorChar()), {});
        if (parts.contains (".") || parts.contains (".."))
            why = "the path holds a \".\" or \"..\" part";
        else if (! isInsideFolder (path, root.path))
            why = "the path lies outside the preset folder " + root.path;
        else
        {
            // Links on the way could lead out of the root: the folder's real place must lie inside the root's.
            std::error_code ec;
            const fs::path target (path.toStdString());
            const auto realRoot = fs::weakly_canonical (fs::path (root.path.toStdString()), ec);
            // Resolves the parent and not the target, so that a file directly in the root passes
            // and a link in the target's own place is left for the next test to see.
            const auto realFolder = ec ? fs::path() : fs::weakly_canonical (target.parent_path(), ec);
            const auto rootText = juce::String (realRoot.string());
            const auto folderText = juce::String (realFolder.string());
            // A path that cannot be resolved is refused like one that leads outside.
            if (ec || (! equalsIgnoreCase (folderText, rootText) && ! isInsideFolder (folderText, rootText)))
                why = "the path leads outside the preset folder " + root.path;
            else if (fs::is_symlink (fs::symlink_status (target, ec)))
                why = "a link stands in the file's place";
        }
    }
    return why.isEmpty();
}

bool KQPresetManager::saveGlobalPreset (const juce::String& path, const juce::String& author, const juce::String& type,
                                        const juce::String& category)
{
    if (kind != kindGlobal)
        return false;
    // Sets lastError to the reason for a refusal, and clears it when the path is accepted.
    if (! isWritableTarget (path, lastError))
    {
        juce::Logger::writeToLog ("Quorl Zev: the preset \"" + path + "\" was not saved: " + lastError);
        return false;
    }
    auto state = owner.writeState();
    if (state == nullptr)
        return false;

    const juce::File target (path);
    // The state names the preset it came from; the file is the preset it becomes.
    state->setAttribute ("Name", getBaseName (path));
    state->setAttribute ("Author", author);
    state->setAttribute ("Category", category);
    state->setAttribute ("Type", type);
    // Saving over a preset keeps the stars the user gave it.
    state->setAttribute ("Rating", readExistingRating (target));
    if (! writePresetFile (*state, target))
        return false;

    // The file must be in the tree before setCurrentPreset can find it.
    addPresetFile (path);
    setCurrentPreset (path, true);
    return true;
}

bool KQPresetManager::saveFxPreset (const juce::String& path, const juce::String& author, const juce::String& category)
{
    if (kind < kindCompressor || kind > kindReverb)
        return false;
    if (! isWritableTarget (path, lastError))
    {
        juce::Logger::writeToLog ("Quorl Zev: the preset \"" + path + "\" was not saved: " + lastError);
        return false;
    }
    // The owner writes the file itself; the target has been checked by then, and nothing is added
    // or selected if the writing fails.
    if (! owner.saveFxPreset (juce::File (path), kind, author, category))
        return false;
    addPresetFile (path);
    setCurrentPreset (path, true);
    return true;
}

bool KQPresetManager::saveRiffPreset (const juce::String& path, const juce::String& author, int categoryIndex, int typeIndex)
{
    auto* riffFiles = owner.getRiffPresetFiles();
    if (kind != kindRiff || riffFiles == nullptr)
        return false;
    if (! isWritableTarget (path, lastError))
    {
        juce::Logger::writeToLog ("Quorl Zev: the riff \"" + path + "\" was not saved: " + lastError);
        return false;
    }
    // The writer takes folder and name apart and without an extension, so the bare name is checked
    // by itself.
    const auto name = getBaseName (path);
    if (! isPlainName (name))
        return false;
    // The writer decides the extension: add and select the file it wrote, not the one asked for.
    const auto written = riffFiles->saveRiffPreset (getParentPath (path), name, author, categoryIndex, typeIndex);
    // An empty path means that nothing was written.
    if (written.isEmpty())
        return false;
    addPresetFile (written);
    setCurrentPreset (written, true);
    return true;
}
