/*
 * Builds the product's folder paths from one documents folder and answers its fixed names and
 * counts. The constructor stores the maker and product roots as text, and the folder getters
 * return a root, append to it through below, or return an empty string where there is no default.
 */
#include "core/base/LocalAppInfo.h"

#include "platform/Folders.h"

namespace
{
constexpr const char* kProductCode = "ZEV";

juce::String pathOf (const juce::File& f)
{
    // An empty File stands for an unknown folder and becomes an empty string, the form that below
    // tests for.
    return f == juce::File() ? juce::String() : f.getFullPathName();
}
} // namespace

KQAppInfo::~KQAppInfo() = default;

std::string KQAppInfo::getInstrumentFolderKey() const { return "InstDir"; }

LocalAppInfo::LocalAppInfo() : LocalAppInfo (zev::platform::getUserDocumentsFolder()) {}

LocalAppInfo::LocalAppInfo (const juce::File& documentsFolder)
{
    const auto maker = zev::platform::childOf (documentsFolder, { zev::platform::kMakerName });
    makerFolder = pathOf (maker);
    productFolder = pathOf (zev::platform::childOf (maker, { kProductCode }));
}

juce::String LocalAppInfo::below (const juce::String& folder, std::initializer_list<juce::String> children) const
{
    // Stops here so that an unknown root stays unknown instead of becoming a path made from an
    // empty name.
    if (folder.isEmpty())
        return {};
    return pathOf (zev::platform::childOf (juce::File (folder), children));
}

std::string LocalAppInfo::getProductCode() const { return kProductCode; }
int LocalAppInfo::getSampleChannelCount() const { return 2; }
std::string LocalAppInfo::getDefaultDatabaseName() const { return getDatabaseName (0); }
int LocalAppInfo::getDatabaseCount() const { return 1; }
std::string LocalAppInfo::getCommonDatabaseName() const { return getProductCode() + "Cm"; }
std::string LocalAppInfo::getDatabaseName (int index) const { return index == 0 ? "ZEVFg" : "Error"; }

juce::String LocalAppInfo::getPresetFolder() const { return below (productFolder, { "Presets4" }); }
juce::String LocalAppInfo::getTuneFolder() const { return below (productFolder, { "Tune" }); }
juce::String LocalAppInfo::getLocalisationFolder() const { return below (productFolder, { "Localisation" }); }
juce::String LocalAppInfo::getProductFolder() const { return productFolder; }
// Riffs and tabs hang from the maker's folder, beside the product's own, while presets and tunings
// lie inside the product folder.
juce::String LocalAppInfo::getRiffFolder() const { return below (makerFolder, { "Riff4", "Bass4" }); }
juce::String LocalAppInfo::getPatternFolder() const { return {}; }
juce::String LocalAppInfo::getChordFolder() const { return {}; }
juce::String LocalAppInfo::getTabFolder() const { return below (makerFolder, { "Tabs", "Bass" }); }
juce::String LocalAppInfo::getMakerFolder() const { return makerFolder; }

const KQAppInfo& getAppInfo()
{
    // Built once, so a documents folder that moves later is not noticed until the process
    // restarts.
    static const LocalAppInfo info;
    return info;
}
