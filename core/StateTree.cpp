/*
 * Saves the whole plugin state as an XML tree and restores it from one. writeState collects paths,
 * velocity layers, controller assignments and parameters from the list, and from the optional
 * links the parts that lie outside it; a null links skips those parts. readState first resets what
 * the tree may leave out, then walks the children in document order, and only afterwards loads the
 * riff and the instrument, because these depend on the finished walk. Stored text is treated as
 * possibly malformed: the helpers check paths, names and numbers before they are used. The reading
 * mark on the list is set during the restore and cleared just before the riff settings are
 * applied.
 */
#include "core/StateTree.h"

#include "core/base/EditorUpdateCodes.h"
#include "core/EffectPresets.h"
#include "core/WQLocalPluginController.h"
#include "core/ZUNParameterList.h"
#include "platform/Folders.h"
#include "presets/KQPresetManager.h"
#include "tables/RiffNoteTables.h"
#include "tables/SharedVocabulary.h"

#include <cfloat>
#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>

namespace zev::state
{
namespace
{
// Inclusive upper bound: only parameters from index 0 up to this one can be the target of a stored
// controller assignment.
constexpr int kLastAssignable = paramIndex (ParamId::mReleaseTime);
constexpr int kNumMetronomeSounds = 7;
constexpr int kMaxDatabaseNameLength = 128;

void post (ZUNParameterList& list, EditorUpdateCode code)
{
    // A list without a controller simply drops the update.
    if (list.controller != nullptr)
        list.controller->postUpdate (code);
}

juce::String trimmedRiffName (const juce::String& name)
{
    // "Song**" is stored as "Song", and a name made only of stars, or an empty one, as "Untitled".
    const auto trimmed = withoutTrailingStars (name);
    return trimmed.isEmpty() ? juce::String ("Untitled") : trimmed;
}

/** While a riff plays, the values it overrides are stored as the user had them before it started. */
std::optional<juce::String> valueBeforeRiffPlay (ZUNParameterList& list, int index, const KQParam& p)
{
    const auto id = static_cast<ParamId> (index);
    if (id == ParamId::holdPedalTog && p.kind == KQParam::kindBool)
        return juce::String (static_cast<const KQParamBool&> (p).getReferenceValue() ? "1" : "0");
    if (id == ParamId::playMode)
        return juce::String (list.savedPlayMode);
    if (id == ParamId::autoLegato)
        return juce::String (list.savedAutoLegatoMode);
    // No value means the parameter is not one of the three, and writeState stores its live value
    // instead.
    return std::nullopt;
}

// Returns the index of the parameter with this id, or -1 when it is unknown or lies beyond the
// assignable range; readState then ignores the assignment.
int assignableIndexOf (ZUNParameterList& list, const juce::String& id)
{
    for (int i = 0; i <= kLastAssignable; ++i)
        if (auto* p = list.getParameter (i); p != nullptr && p->id == id)
            return i;
    return -1;
}

/** Clears the reading mark however the read ends. */
struct ReadingMark
{
    explicit ReadingMark (ZUNParameterList& l) : list (l) { list.readingState = true; }
    ~ReadingMark() { list.readingState = false; }
    ZUNParameterList& list;
};
} // namespace

//==============================================================================
bool isUsableDatabaseName (const juce::String& name)
{
    // The length is counted in characters, and a name of exactly 128 still passes.
    if (name.isEmpty() || name.length() > kMaxDatabaseNameLength)
        return false;
    // The name is tried in both roles, as a folder and as the start of a file name inside it. An
    // empty File as the result means childOf refused it.
    const auto probe = zev::platform::childOf (juce::File ("/library"), { name, name + "_DBConfig.cf" });
    return probe != juce::File();
}

bool isRegularFileOfKind (const juce::String& path, const juce::StringArray& extensions)
{
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return false;
    // With an error code the query reports failure through ec instead of throwing, so an
    // unreadable path just counts as not usable.
    std::error_code ec;
    if (! std::filesystem::is_regular_file (std::filesystem::path (path.toStdString()), ec) || ec)
        return false;
    // An empty list accepts every regular file; the tuning path is checked this way.
    if (extensions.isEmpty())
        return true;
    // getFileExtension includes the dot, so the first character is dropped: "song.GP5" gives
    // "GP5", which matches "gp5" in any case.
    const auto extension = juce::File (path).getFileExtension().substring (1);
    for (const auto& e : extensions)
        if (extension.equalsIgnoreCase (e))
            return true;
    return false;
}

// Looser than isRegularFileOfKind, since the riff path may name a folder as well. The single
// status query answers both questions.
bool isExistingFileOrFolder (const juce::String& path)
{
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return false;
    std::error_code ec;
    const auto status = std::filesystem::status (path.toStdString(), ec);
    return ! ec && (std::filesystem::is_regular_file (status) || std::filesystem::is_directory (status));
}

juce::String withoutTrailingStars (const juce::String& name)
{
    // One pass from the end: dropping a character at a time copies the rest each time.
    auto end = name.getCharPointer().findTerminatingNull();
    const auto start = name.getCharPointer();
    int stars = 0;
    while (end != start)
    {
        // Steps back on a copy, so that end stays behind the last character to keep when that
        // character is not a star. "a*b**" therefore ends up as "a*b".
        auto previous = end;
        if (*--previous != '*')
            break;
        end = previous;
        ++stars;
    }
    return stars == 0 ? name : juce::String (start, end);
}

juce::StringArray tabFileExtensions() { return { "gp3", "gp4", "gp5", "gpx", "gp" }; }

// Skips leading white space, takes one optional sign and then digits up to the first other
// character: " -12ab" gives -12, and text without leading digits gives 0. Unlike a plain
// conversion, numbers too large for an int saturate.
int parseIntLikeAtoi (const juce::String& text) noexcept
{
    auto p = text.getCharPointer();
    while (! p.isEmpty() && (*p == ' ' || (*p >= '\t' && *p <= '\r')))
        ++p;
    bool negative = false;
    if (*p == '-' || *p == '+')
    {
        negative = *p == '-';
        ++p;
    }
    long long value = 0;
    // One more than the largest int, so that the magnitude of the smallest int, 2147483648,
    // survives until the sign is applied.
    constexpr long long limit = (long long) std::numeric_limits<int>::max() + 1;
    while (*p >= '0' && *p <= '9')
    {
        // Capping after each digit keeps value * 10 far inside the long long range, however many
        // digits follow.
        value = std::min (limit, value * 10 + (long long) (*p - '0'));
        ++p;
    }
    if (negative)
        value = -value;
    // Needed for the positive side: 2147483648 without a minus sign comes down to 2147483647.
    return (int) std::clamp (value, (long long) std::numeric_limits<int>::min(),
                             (long long) std::numeric_limits<int>::max());
}

float parseParameterValue (const juce::String& text) noexcept
{
    const double v = text.getDoubleValue();
    // The test is made on the double, because converting one beyond the float range is undefined.
    // "1e39" therefore gives 0.
    if (! std::isfinite (v) || std::abs (v) > (double) FLT_MAX)
        return 0.0f;
    return (float) v;
}

// Differs from parseParameterValue in two ways: an unusable number gives the parameter's default
// instead of 0, and the result is held within the parameter's range. Text that is no number reads
// as 0 and is then clamped, so a range of 1 to 10 yields 1.
float storedParameterValue (const KQParam& p, const juce::String& text) noexcept
{
    const double v = text.getDoubleValue();
    if (! std::isfinite (v) || std::abs (v) > (double) FLT_MAX)
        return p.defaultValue;
    // A switch reads any number as on or off (effect switches hold -1 for off): only numbers are limited.
    if (p.kind != KQParam::kindBool && p.minimum < p.maximum)
        return (float) std::clamp (v, (double) p.minimum, (double) p.maximum);
    return (float) v;
}

//==============================================================================
std::unique_ptr<juce::XmlElement> writeState (ZUNParameterList& list, KQStateLinks* links)
{
    auto root = std::make_unique<juce::XmlElement> (kRootTag);
    auto* global = list.getGlobalPresetManager();

    // The sound indexes the table of abbreviations below, so a value outside 0..6 is replaced by 0
    // first.
    int sound = list.uiSettings.riffMetronomeSound;
    if (sound < 0 || sound >= kNumMetronomeSounds)
        sound = 0;

    root->setAttribute ("Name", global != nullptr ? global->getCurrentPreset().name : juce::String());
    root->setAttribute ("Ver", kVersion);
    root->setAttribute ("riffMetronomeSound", kFxNoteAbbrevs7[sound]);
    root->setAttribute ("riffMetronomeVel", list.uiSettings.riffMetronomeVelocity);

    root->createNewChildElement ("Riff-Path")->setAttribute ("Value", list.riffPath);

    if (links != nullptr)
    {
        // A null result means there is no riff to store, and the element is left out.
        if (auto riff = links->writeRiffXml())
        {
            riff->setAttribute ("Path", links->getRiffFilePath());
            riff->setAttribute ("Name", trimmedRiffName (links->getRiffName()));
            riff->setAttribute ("Ext", links->getRiffExtension());
            // addChildElement takes ownership, hence the release.
            root->addChildElement (riff.release());
        }
    }

    root->createNewChildElement ("Tab-Path")->setAttribute ("Value", list.tabPath);

    if (links != nullptr)
    {
        const auto layers = links->getVelocityLayers();
        for (size_t i = 0; i < layers.size(); ++i)
        {
            auto* e = root->createNewChildElement ("Layer");
            // Layer IDs count from 1, as setVelocityLayer expects when readState passes them on.
            e->setAttribute ("ID", (int) i + 1);
            e->setAttribute ("Value", layers[i]);
        }
    }

    for (int s = 0; s < KQParameterList::kNumControllerSources; ++s)
    {
        const int index = list.ccMap[(size_t) s].load();
        // -1 marks a source without an assignment. It gets no element, which is why readState
        // clears the whole map before it reads.
        if (index == -1)
            continue;
        if (auto* p = list.getParameter (index))
        {
            auto* e = root->createNewChildElement ("Control");
            e->setAttribute ("ID", s + 1);
            // The target is stored by its id, not its index, and readState looks it up again.
            // Source 0 is written as ID 1.
            e->setAttribute ("Parameter", p->id);
        }
    }

    // Asked once before the loop, so all parameters are written under the same assumption about
    // playback.
    const bool riffPlaying = list.getParameterValue (ParamId::rPlayToggle) > 0.5f;
    for (int i = 0; i < ZUNParameterList::kNumParameters; ++i)
    {
        auto* p = list.getParameter (i);
        if (p == nullptr || ! p->storedInState)
            continue;
        auto* e = root->createNewChildElement ("Parameter");
        e->setAttribute ("Name", p->id);
        // Without this, saving during playback would store the riff's temporary pedal, play mode
        // and legato values as if the user had chosen them.
        if (auto kept = riffPlaying ? valueBeforeRiffPlay (list, i, *p) : std::nullopt)
            e->setAttribute ("Value", *kept);
        else
            e->setAttribute ("Value", (double) list.getParameterValue (i));
        // Additional information only: readState finds the parameter by its Name.
        e->setAttribute ("Index", i);
    }

    root->createNewChildElement ("DBName")->setAttribute ("Value", links != nullptr ? links->getDatabaseName()
                                                                                    : juce::String ("unnamed"));
    root->createNewChildElement ("Tune-Path")->setAttribute ("Value", list.tunePath);
    root->createNewChildElement ("PresetDirectory")
        ->setAttribute ("PresetDir", global != nullptr ? global->getRootFolder() : juce::String());
    return root;
}

//==============================================================================
bool readState (ZUNParameterList& list, const juce::XmlElement& state, KQStateLinks* links)
{
    // A foreign tree is refused before anything has been touched, so the current state survives.
    if (state.getTagName() != kRootTag)
        return false;

    // From here to the end there is no early return, so the batches opened below reach their
    // matching ends.
    const ReadingMark reading (list);
    list.riffModified.store (false);
    if (links != nullptr)
        links->cancelRiffPlayRequest();

    auto* global = list.getGlobalPresetManager();
    if (global != nullptr)
        global->setCurrentPresetName (state.getStringAttribute ("Name"));

    auto* rack = links != nullptr ? links->getEffectRack() : nullptr;
    // Opened before any parameter is set and closed after the riff is loaded, so the equaliser and
    // reverb changes in between fall into one batch.
    if (rack != nullptr)
    {
        rack->beginEqualiserBatch();
        rack->beginReverbBatch();
    }

    // Switched on ahead of the parameters. While it is on, a stored delay tempo is not passed to
    // the echo; a stored "off" later in the tree then applies the tempo the list holds at that
    // point. A tree without this parameter leaves it on.
    if (auto* sync = list.getParameter (ParamId::fxDelayBpmSync); sync != nullptr && sync->kind == KQParam::kindBool)
    {
        static_cast<KQParamBool*> (sync)->setValue (true);
        sync->markListenersDirty (nullptr);
    }

    // The root attributes are only starting values. A "R-Metronome Snd" or "R-Metronome Vel"
    // parameter element replaces them during the walk, so nothing is applied until after it.
    int sound = metronomeSoundFromAbbrev (state.getStringAttribute ("riffMetronomeSound"));
    int velocity = state.hasAttribute ("riffMetronomeVel") ? parseIntLikeAtoi (state.getStringAttribute ("riffMetronomeVel"))
                                                            : 100;
    for (int s = 0; s < KQParameterList::kNumControllerSources; ++s)
    {
        list.ccMap[(size_t) s].store (-1);
        list.savedCcMap[(size_t) s].store (-1);
    }
    // Has to come before the walk, so that the stored parameter values have the last word over
    // this reset.
    if (links != nullptr)
        links->resetHandPositionAndPlayMode();
    post (list, EditorUpdateCode::articulationChanged);

    // Stays 0 without links, and layer elements beyond this count are ignored.
    const size_t numLayers = links != nullptr ? links->getVelocityLayers().size() : 0;
    const juce::XmlElement* riff = nullptr;
    juce::String databaseName, tuneCandidate;

    // Elements are handled in the order they appear, so for a repeated one the later wins. Unknown
    // tags are skipped.
    for (auto* child : state.getChildIterator())
    {
        const auto& tag = child->getTagName();

        if (tag == "Riff-Path")
        {
            const auto path = child->getStringAttribute ("Value");
            // A path that no longer exists leaves the list's present path in place.
            if (isExistingFileOrFolder (path))
                list.riffPath = path;
        }
        else if (tag == "Riff")
        {
            // Only remembered here; it is loaded after the walk, once all parameters have their
            // stored values.
            riff = child;
        }
        else if (tag == "Tab-Path")
        {
            const auto path = child->getStringAttribute ("Value");
            // The tests run from cheap to costly and stop at the first failure, so only an
            // existing tab file is loaded, and the path is taken over only if loading succeeds.
            if (links != nullptr && isRegularFileOfKind (path, tabFileExtensions()) && links->loadTabFile (path))
            {
                list.tabPath = path;
                post (list, EditorUpdateCode::tabLoaded);
            }
        }
        else if (tag == "Layer")
        {
            const int position = parseIntLikeAtoi (child->getStringAttribute ("ID"));
            const int value = parseIntLikeAtoi (child->getStringAttribute ("Value"));
            if (links != nullptr && position >= 1 && (size_t) position <= numLayers)
                links->setVelocityLayer (position, value);
        }
        else if (tag == "Control")
        {
            const int index = assignableIndexOf (list, child->getStringAttribute ("Parameter"));
            const int id = parseIntLikeAtoi (child->getStringAttribute ("ID"));
            // An ID that is not a number reads as 0 and fails here, as does an unknown parameter
            // with its index of -1. ID 1 goes to slot 0.
            if (index >= 0 && id >= 1 && id <= KQParameterList::kNumControllerSources)
            {
                list.ccMap[(size_t) id - 1].store (index);
                list.savedCcMap[(size_t) id - 1].store (index);
            }
        }
        else if (tag == "Parameter")
        {
            const auto name = child->getStringAttribute ("Name");
            const int index = list.indexOfId (name);
            if (index >= 0)
            {
                auto* p = list.getParameter (index);
                // A parameter that is not part of the state is left alone even if the tree names
                // it.
                if (p != nullptr && p->storedInState)
                {
                    list.setParameter (index, storedParameterValue (*p, child->getStringAttribute ("Value")));
                    p->markListenersDirty (nullptr);
                }
            }
            else if (name == "R-Metronome Snd")
            {
                const int s = parseIntLikeAtoi (child->getStringAttribute ("Value"));
                sound = s >= 0 && s < kNumMetronomeSounds ? s : 0;
            }
            else if (name == "R-Metronome Vel")
            {
                velocity = parseIntLikeAtoi (child->getStringAttribute ("Value"));
            }
        }
        else if (tag == "DBName")
        {
            databaseName = child->getStringAttribute ("Value");
        }
        else if (tag == "Tune-Path")
        {
            tuneCandidate = child->getStringAttribute ("Value");
        }
    }

    list.uiSettings.riffMetronomeSound = sound;
    list.uiSettings.riffMetronomeVelocity = velocity;
    if (links != nullptr)
        links->setRiffMetronome (sound, velocity);

    // Pitch bend always comes back centred, whatever the tree stored. It is therefore set after
    // the walk.
    if (auto* bend = list.getParameter (ParamId::mPitchBend))
    {
        list.setParameter (ParamId::mPitchBend, 0.0f);
        bend->markListenersDirty (nullptr);
        if (bend->storedInState && bend->tracksModified)
            list.updateModifiedState (ParamId::mPitchBend);
    }

    // The pointer is null when the tree has no riff, and the call is made all the same.
    if (links != nullptr)
        links->loadRiff (riff, kRiffFileExtension);

    if (rack != nullptr)
    {
        rack->endEqualiserBatch();
        rack->endReverbBatch();
    }

    // Follows the parameter changes above, which could otherwise still count as modifications.
    list.resetModifiedState();

    // No extension is required, but the file must exist; otherwise the previous tuning path stays.
    if (isRegularFileOfKind (tuneCandidate, {}))
        list.tunePath = tuneCandidate;

    // Left until the parameters, the assignments and the riff are in place. An empty or refused
    // name keeps the current instrument.
    if (links != nullptr && isUsableDatabaseName (databaseName))
        links->loadInstrument (databaseName, list.preparedFlag == 1);
    post (list, EditorUpdateCode::stateRestored);

    // writeState puts no Author on the root, so a tree it wrote gives the default author.
    if (auto* riffPresets = list.getRiffPresetManager())
        riffPresets->setCurrentAuthor (state.hasAttribute ("Author") ? state.getStringAttribute ("Author")
                                                                     : riffPresets->getDefaultAuthor());
    for (const auto& m : list.getFxPresetManagers())
        m->setCurrentAuthor (m->getDefaultAuthor());

    // Cleared by hand so that applyRiffSettings already runs as a normal change. ReadingMark
    // clears it once more on return, which does no harm.
    list.readingState = false;
    if (links != nullptr)
        links->applyRiffSettings();
    return true;
}
} // namespace zev::state
