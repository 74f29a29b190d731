/*
 * Turns the values of one effect into an XML element and back, with one table mapping each kind to
 * its root tag and parameter range. On the way out, createPreset() builds the element and
 * savePreset() adds the root attributes and writes it. On the way in, loadPreset() checks and
 * parses the file, and applyPreset() passes its children on one by one. Both directions use the
 * same inclusive index range, so a preset cannot set a parameter of another effect.
 */
#include "core/EffectPresets.h"

#include "core/StateTree.h"
#include "core/ZUNParameterList.h"
#include "presets/PresetFiles.h"
#include "presets/PresetPaths.h"

#include <filesystem>

namespace zev::fxpreset
{
namespace
{
// Each range includes both named ends, so the order of ParamId between them decides what a preset
// of that kind contains.
constexpr Kind kKinds[] = {
    { kCompressor, zev::presets::kCompressorRootTag, ".fxcompstate", paramIndex (ParamId::fxCompToggle),
      paramIndex (ParamId::fxCompCfReleaseTime) },
    { kEcho, zev::presets::kEchoRootTag, ".fxechostate", paramIndex (ParamId::fxDelayToggle),
      paramIndex (ParamId::fxDelayLowcutFreq6) },
    { kEqualiser, zev::presets::kEqualiserRootTag, ".fxeqstate", paramIndex (ParamId::fxEqToggle),
      paramIndex (ParamId::fxEqEnabled8) },
    { kReverb, zev::presets::kReverbRootTag, ".fxreverbstate", paramIndex (ParamId::fxReverbToggle),
      paramIndex (ParamId::fxReverbSend) },
};
} // namespace

const Kind* findKind (int kind) noexcept
{
    for (const auto& k : kKinds)
        if (k.kind == kind)
            return &k;
    return nullptr;
}

bool isAcceptableIrPath (const juce::String& path)
{
    if (path.isEmpty())
        return true;
    if (! juce::File::isAbsolutePath (path) || ! juce::File (path).hasFileExtension ("wav"))
        return false;
    // The error_code overload reports failure without throwing. The missing file is tested before
    // ec, because ec may be set for it as well.
    std::error_code ec;
    const auto status = std::filesystem::status (path.toStdString(), ec);
    if (status.type() == std::filesystem::file_type::not_found)
        return true;
    return ! ec && std::filesystem::is_regular_file (status);
}

void appendParameters (ZUNParameterList& list, juce::XmlElement& parent, int first, int last)
{
    for (int i = first; i <= last; ++i)
        if (auto* p = list.getParameter (i))
        {
            auto* e = parent.createNewChildElement ("Parameter");
            e->setAttribute ("Name", p->id);
            e->setAttribute ("Value", (double) list.getParameterValue (i));
        }
}

std::unique_ptr<juce::XmlElement> createPreset (ZUNParameterList& list, int kind, KQFxPresetTarget* rack)
{
    const auto* k = findKind (kind);
    if (k == nullptr)
        return {};
    auto root = std::make_unique<juce::XmlElement> (k->rootTag);
    appendParameters (list, *root, k->firstIndex, k->lastIndex);
    if (kind == kReverb)
        root->createNewChildElement ("third_IR")->setAttribute ("path", rack != nullptr ? rack->getReverbIrPath() : juce::String());
    return root;
}

bool savePreset (ZUNParameterList& list, const juce::File& file, int kind, const juce::String& author,
                 const juce::String& category, KQFxPresetTarget* rack)
{
    auto preset = createPreset (list, kind, rack);
    if (preset == nullptr)
        return false;
    preset->setAttribute ("Author", author);
    preset->setAttribute ("Category", category);
    // Saving over a preset keeps the stars the user gave it.
    preset->setAttribute ("Rating", zev::presets::readExistingRating (file));
    // The old rating has to be read before this write replaces the file it is stored in.
    return zev::presets::writePresetFile (*preset, file);
}

bool loadPreset (ZUNParameterList& list, const juce::File& file, int kind, KQFxPresetTarget* rack)
{
    if (findKind (kind) == nullptr)
        return false;
    const auto path = file.getFullPathName();
    // The limit is inclusive: a file of exactly 1048576 bytes is still read.
    if (! zev::state::isRegularFileOfKind (path, {}) || file.getSize() > kMaxFileBytes)
        return false;
    const auto preset = zev::presets::readPresetDocument (file);
    return preset != nullptr && applyPreset (list, *preset, kind, rack);
}

void applyParameter (ZUNParameterList& list, const juce::XmlElement& element, int first, int last)
{
    const auto name = element.getStringAttribute ("Name");
    for (int i = first; i <= last; ++i)
    {
        auto* p = list.getParameter (i);
        // The ID must match exactly. An element whose name is not found in the range changes
        // nothing and is not an error.
        if (p == nullptr || p->id != name)
            continue;
        list.setParameter (i, zev::state::storedParameterValue (*p, element.getStringAttribute ("Value")));
        p->markListenersDirty (nullptr);
    }
}

bool applyPreset (ZUNParameterList& list, const juce::XmlElement& preset, int kind, KQFxPresetTarget* rack)
{
    const auto* k = findKind (kind);
    // Refused before a batch is opened, so a wrong kind leaves the rack as it was.
    if (k == nullptr || preset.getTagName() != k->rootTag)
        return false;

    if (rack != nullptr)
    {
        if (kind == kEqualiser)
            rack->beginEqualiserBatch();
        else if (kind == kReverb)
            rack->beginReverbBatch();
    }

    // Children apply in document order, so the later of two with the same name wins. Parameters
    // the file does not mention keep their current values.
    for (auto* child : preset.getChildIterator())
    {
        if (child->getTagName() == "Parameter")
            applyParameter (list, *child, k->firstIndex, k->lastIndex);
        else if (kind == kReverb && child->getTagName() == "third_IR" && rack != nullptr)
        {
            // A missing attribute reads as an empty path, which is acceptable and clears the
            // impulse response. An unacceptable path is skipped while the parameters still apply.
            const auto path = child->getStringAttribute ("path");
            if (isAcceptableIrPath (path))
                rack->setReverbIrPath (path);
        }
    }

    // Each batch opened above is closed here. A return added to the loop would leave the rack
    // storing values without rebuilding.
    if (rack != nullptr)
    {
        if (kind == kEqualiser)
            rack->endEqualiserBatch();
        else if (kind == kReverb)
            rack->endReverbBatch();
    }

    list.updateModifiedState (-1);
    return true;
}
} // namespace zev::fxpreset
