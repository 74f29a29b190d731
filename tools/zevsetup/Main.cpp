// zevsetup: creates the user's documents tree of the plug-in, its settings files with their defaults and the
// translation files. The plug-in itself only reads these files and updates the ones that exist.
#include "core/base/LocalAppInfo.h"
#include "core/base/Settings.h"
#include "core/StateTree.h"
#include "platform/Folders.h"
#include "presets/PresetFiles.h"
#include "presets/PresetPaths.h"
#include "tables/KeyboardTables.h"
#include "tables/SharedVocabulary.h"
#include "tools/tabgen/DefaultTab.h"

#include <juce_data_structures/juce_data_structures.h>

#include <iostream>
#include <utility>
#include <vector>

// The bytes are only pointed at, never copied or freed here. The size gives their length, so they
// need no terminating zero.
struct EmbeddedFile
{
    const char* name;
    const unsigned char* data;
    std::size_t size;
};
extern const EmbeddedFile kEmbeddedTranslations[];
// The array is declared without a bound, so its length can only come from this count; the two must
// be changed together.
extern const std::size_t kEmbeddedTranslationCount;

namespace
{
using Settings = std::vector<std::pair<juce::String, juce::String>>;

// Returns 2 for a command line that cannot be understood, while fail() returns 1, so a calling
// script can tell the two apart.
int usage()
{
    std::cerr << "usage: zevsetup [--inst-dir FOLDER] [--buf-size N] [--default-preset FILE] [--force]\n"
                 "  Creates the folders, settings and translation files under the documents folder.\n"
                 "  --inst-dir FOLDER  the sample library folder (stored as InstDir)\n"
                 "  --buf-size N       the disk-streaming block size in frames, 1 to "
              << kMaxBufSize << " (default " << kDefaultBufSize
              << ")\n"
                 "  --default-preset FILE  a state file that new instances load (installed as the Default preset)\n"
                 "  --force            rewrite settings files, the Default preset and the default tab that\n"
                 "                     exist already (they are kept otherwise)\n";
    return 2;
}

int fail (const juce::String& message)
{
    std::cerr << "zevsetup: " << message << "\n";
    return 1;
}

// Section "info": the installer's facts about the sample library, then the user's choices at their defaults.
Settings infoDefaults (int bufSize)
{
    // Every value is stored as text, and only the buffer size depends on the command line. Entries
    // taken by index from the shared tables follow the order of those tables: reordering one
    // changes the default written here.
    return {
        { "BufSize", juce::String (bufSize) },
        { "PurgeAtStart", "0" },
        { "HasCmInst", "0" },
        { "NumComs", "0" },
        { "Language", kUiLanguages[0] },
        { "DlgAlwaysOnTop", "true" },
        { "AnimationEnabled", "true" },
        { "TooltipEnabled", "true" },
        { "KBSkin", kKeyboardSkinNames[2] },
        { "ScalingFactor", "100" },
        { "GLEnabled", "true" },
        { "midiOut", "false" },
        { "midiExportMode", "strman" },
        { "midiGuitarMode", "false" },
        { "midiGuitarChannel1", "1" },
        { "midiGuitarChannel2", "2" },
        { "midiGuitarChannel3", "3" },
        { "midiGuitarChannel4", "4" },
        { "riffInDark", "true" },
        { "riffExportMode", kStringAssignModeNames[1] },
        { "riffAutoBackToStart", "true" },
        { "riffInfoBarFeedbackEnabled", "false" },
        { "riffNoteDisp", kRiffNoteDisplayIds[1] },
        { "riffFullsize", "false" },
        { "riffCCVisible", "false" },
        { "riffRightPanelVisible", "false" },
        { "riffTopPanelVisible", "true" },
        { "riffStringView", "false" },
        { "riffConnectNotesOfSameString", "true" },
        { "riffNoteInStringColour", "false" },
        { "riffCCHeight", "160" },
        { "riffTabHeight", "222" },
        { "riffPianoHeight", "308" },
        { "riffPanelHeight", "748" },
        { "riffPanelWidth", "1280" },
        { "riffRightPanelIndex", "0" },
    };
}

// Without a folder its key is left out altogether instead of being written empty. The key's name
// is passed in because it comes from LocalAppInfo at run time.
Settings instDefaults (const juce::String& instDir, const juce::String& instDirKey)
{
    Settings s;
    if (instDir.isNotEmpty())
        s.emplace_back (instDirKey, instDir);
    s.emplace_back ("SampleVersion", "0");
    return s;
}

bool writeSettingsFile (const juce::File& file, const Settings& values)
{
    juce::PropertiesFile::Options options;
    // The file is handed to the constructor below, so the options that would build a path from
    // names stay empty.
    options.applicationName = {};
    options.filenameSuffix = {};
    options.folderName = {};
    options.osxLibrarySubFolder = {};
    options.ignoreCaseOfKeyNames = false;
    options.millisecondsBeforeSaving = -1; // saved once below
    options.storageFormat = juce::PropertiesFile::storeAsXML;

    juce::PropertiesFile properties (file, options);
    // The constructor has loaded a file that already exists. Clearing drops its keys, so a rewrite
    // holds exactly the given values and no leftovers.
    properties.clear();
    for (const auto& [key, value] : values)
        properties.setValue (key, value);
    return properties.save();
}

bool parseBufSize (const juce::String& text, int& out)
{
    // The empty text needs its own check, as containsOnly() accepts it. Nine digits at most give
    // 999999999, which still fits an int, so the conversion cannot overflow. Signs and spaces are
    // refused as well.
    if (text.isEmpty() || text.length() > 9 || ! text.containsOnly ("0123456789"))
        return false;
    out = text.getIntValue();
    // Zero passes the checks on the text and is refused here. The output has been written by then,
    // so a caller must not use it after false.
    return out >= 1 && out <= kMaxBufSize;
}
} // namespace

// The whole command line is read before anything is written, so a mistake in it leaves the disk
// untouched. Then come folders, settings, preset, tab and translations, in an order where each
// file finds its folder made. The first failure ends the run and leaves in place what was written
// before it; running again picks up from there, since existing files are kept or compared.
int main (int argc, char* argv[])
{
    juce::String instDir;
    int bufSize = kDefaultBufSize;
    bool force = false;
    juce::File defaultPreset;

    for (int i = 1; i < argc; ++i)
    {
        const auto arg = juce::String::fromUTF8 (argv[i]);
        // An option that lacks its value matches none of the branches below and ends in usage().
        const bool hasValue = i + 1 < argc;
        if (arg == "--force")
            force = true;
        else if (arg == "--inst-dir" && hasValue)
        {
            const auto given = juce::String::fromUTF8 (argv[++i]);
            // An empty name would resolve to the working directory itself and be stored as the
            // library folder.
            if (given.isEmpty())
                return usage();
            // Stored as a full path, because a relative one would mean another folder to a process
            // with another working directory. An absolute path is taken as it is.
            instDir = juce::File::getCurrentWorkingDirectory().getChildFile (given).getFullPathName();
        }
        else if (arg == "--default-preset" && hasValue)
            defaultPreset = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[++i]));
        else if (arg == "--buf-size" && hasValue)
        {
            if (! parseBufSize (juce::String::fromUTF8 (argv[++i]), bufSize))
                return fail ("--buf-size needs a whole number from 1 to " + juce::String (kMaxBufSize));
        }
        else
            return usage();
    }

    const auto documents = zev::platform::getUserDocumentsFolder();
    // Checked before LocalAppInfo derives the other folders from it.
    if (documents == juce::File())
        return fail ("the documents folder is unknown");

    const LocalAppInfo info (documents);
    const auto code = juce::String (info.getProductCode());
    const auto maker = juce::File (info.getMakerFolder());
    const auto localisation = juce::File (info.getLocalisationFolder());
    const auto infoFile = getConfigFile ("info", code);
    const auto instFile = getConfigFile ("inst", code);

    std::vector<juce::File> folders = {
        juce::File (info.getProductFolder()),
        infoFile.getParentDirectory(),
        localisation,
        juce::File (info.getTabFolder()),
    };
    // Every preset kind's default root: the preset trees the managers scan and the browsers show.
    for (const int kind : { zev::presets::kindGlobal, zev::presets::kindCompressor, zev::presets::kindEcho,
                            zev::presets::kindEqualiser, zev::presets::kindReverb, zev::presets::kindSampleSetup,
                            zev::presets::kindChord, zev::presets::kindPattern, zev::presets::kindRiff })
        if (const auto root = zev::presets::getDefaultRootFolder (kind, info); root.isNotEmpty())
            folders.emplace_back (root);
    for (const auto& folder : folders)
    {
        // createDirectory() also makes missing parents and succeeds on a folder that is already
        // there, so repeated runs pass.
        if (folder == juce::File() || ! folder.createDirectory())
            return fail ("cannot create the folder " + folder.getFullPathName());
    }

    // Rewriting must not lose the sample library folder, the one setting without a default.
    const auto instDirKey = juce::String (info.getInstrumentFolderKey());
    // Has to happen before the settings are written, as the rewrite clears the old file. Without
    // --force an existing file is kept and there is nothing to carry over; a folder given on the
    // command line wins over the stored one.
    if (instDir.isEmpty() && force)
    {
        const auto stored = readConfigValue ("inst", code, instDirKey).toString();
        if (! isConfigNotFound (stored))
            instDir = stored;
    }

    // Only a note: the run goes on, so the library may be put there later.
    if (instDir.isNotEmpty() && ! juce::File (instDir).isDirectory())
        std::cout << "zevsetup: note: " << instDir << " is not a folder yet\n";

    // Section "user": who new presets name as their author, empty until the user says.
    const std::pair<juce::File, Settings> settingsFiles[] = {
        { infoFile, infoDefaults (bufSize) },
        { instFile, instDefaults (instDir, instDirKey) },
        { getConfigFile ("user", code), { { "UserID", "" } } },
    };
    for (const auto& [file, values] : settingsFiles)
    {
        // Decided for each file on its own, so a plain run fills in a missing one and leaves the
        // others. The values of --inst-dir and --buf-size reach an existing file only together
        // with --force.
        if (file.exists() && ! force)
        {
            std::cout << "kept     " << file.getFullPathName() << " (--force rewrites it)\n";
            continue;
        }
        if (! writeSettingsFile (file, values))
            return fail ("cannot write " + file.getFullPathName());
        std::cout << "wrote    " << file.getFullPathName() << "\n";
    }

    // The Default preset: what a new instance loads, so it keeps the user's own once there is one.
    if (defaultPreset != juce::File())
    {
        const auto preset = zev::presets::readPresetDocument (defaultPreset);
        // Checked even when the installed preset will be kept, so a wrong file is reported either
        // way.
        if (preset == nullptr || ! preset->hasTagName (zev::state::kRootTag))
            return fail (defaultPreset.getFullPathName() + " is not a state file of the plug-in");
        const auto target = zev::platform::childOf (juce::File (info.getPresetFolder()),
                                                    { "Default." + zev::presets::getGlobalPresetExtension (info) });
        // A factory preset with the preset attributes the browsers list; rewriting keeps the user's stars.
        preset->setAttribute ("Name", "Default");
        preset->setAttribute ("Author", zev::platform::kMakerName);
        preset->setAttribute ("Category", kPresetGenres[12]);
        preset->setAttribute ("Type", "Lead");
        // Read from the installed preset, so it must come before writePresetFile() replaces that
        // file. The attributes are set on the document in memory.
        preset->setAttribute ("Rating", zev::presets::readExistingRating (target));
        if (target.exists() && ! force)
            std::cout << "kept     " << target.getFullPathName() << " (--force rewrites it)\n";
        else if (! zev::presets::writePresetFile (*preset, target))
            return fail ("cannot write " + target.getFullPathName());
        else
            std::cout << "wrote    " << target.getFullPathName() << "\n";
    }

    // The default tab new instances load; a file the user put there instead is kept.
    {
        // Same rule as for the settings: an existing tab stays unless --force is given.
        const auto target = zev::platform::childOf (juce::File (info.getTabFolder()), { zev::tabgen::kDefaultTabName });
        if (target.exists() && ! force)
            std::cout << "kept     " << target.getFullPathName() << " (--force rewrites it)\n";
        else if (! zev::tabgen::writeDefaultTab (target))
            return fail ("cannot write " + target.getFullPathName());
        else
            std::cout << "wrote    " << target.getFullPathName() << "\n";
    }

    // Translations are program data, so they always match the program.
    for (std::size_t i = 0; i < kEmbeddedTranslationCount; ++i)
    {
        const auto& embedded = kEmbeddedTranslations[i];
        const auto target = zev::platform::childOf (localisation, { embedded.name });
        juce::MemoryBlock current;
        // Compared byte by byte, so a file that already matches is neither written nor reported.
        // One that differs is replaced even without --force, including one edited by hand.
        if (target.existsAsFile() && target.loadFileAsData (current)
            && current == juce::MemoryBlock (embedded.data, embedded.size))
            continue;
        // replaceWithData() writes a temporary file and then swaps it in, so a write that fails
        // midway leaves the old translation in place.
        if (! target.replaceWithData (embedded.data, embedded.size))
            return fail ("cannot write " + target.getFullPathName());
        std::cout << "wrote    " << target.getFullPathName() << "\n";
    }
    return 0;
}
