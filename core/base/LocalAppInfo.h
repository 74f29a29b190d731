#pragma once

#include <juce_core/juce_core.h>

#include <string>

/** Who the product is and where its files live: product code, sample database names and the folder tree under
    the user's documents folder. Shared by the maker's products; nothing here touches the disk.

    Folders are full path names, never ending in a separator, and empty when the documents folder is unknown.
    Join a file name to them with zev::platform::childOf (juce::File ("").getChildFile names the root folder). */
class KQAppInfo
{
public:
    virtual std::string getProductCode() const = 0;
    /** Channels of a streaming voice's buffers. */
    virtual int getSampleChannelCount() const = 0;
    virtual std::string getDefaultDatabaseName() const = 0;
    virtual int getDatabaseCount() const = 0;
    /** The shared common database: the product code followed by "Cm". */
    virtual std::string getCommonDatabaseName() const = 0;
    /** "Error" for an index outside 0 to getDatabaseCount() - 1. */
    virtual std::string getDatabaseName (int index) const = 0;

    virtual ~KQAppInfo();

    virtual juce::String getPresetFolder() const = 0;
    virtual juce::String getTuneFolder() const = 0;
    virtual juce::String getLocalisationFolder() const = 0;
    virtual juce::String getProductFolder() const = 0;
    virtual juce::String getRiffFolder() const = 0;
    /** Empty when the product has no default pattern folder. */
    virtual juce::String getPatternFolder() const = 0;
    /** Empty when the product has no default chord folder. */
    virtual juce::String getChordFolder() const = 0;
    virtual juce::String getTabFolder() const = 0;
    virtual juce::String getMakerFolder() const = 0;
    /** The settings key of the sample-library folder in section "inst": "InstDir". */
    virtual std::string getInstrumentFolderKey() const;
};

/** This product's identity, "ZEV". Its folders are fixed when it is built. Any thread; the folder operations
    allocate. */
class LocalAppInfo final : public KQAppInfo
{
public:
    /** Folders under the platform's documents folder. */
    LocalAppInfo();
    /** Folders under `documentsFolder`; an empty File leaves every folder empty. */
    explicit LocalAppInfo (const juce::File& documentsFolder);

    std::string getProductCode() const override;
    int getSampleChannelCount() const override;
    std::string getDefaultDatabaseName() const override;
    int getDatabaseCount() const override;
    std::string getCommonDatabaseName() const override;
    std::string getDatabaseName (int index) const override;

    juce::String getPresetFolder() const override;
    juce::String getTuneFolder() const override;
    juce::String getLocalisationFolder() const override;
    juce::String getProductFolder() const override;
    juce::String getRiffFolder() const override;
    juce::String getPatternFolder() const override;
    juce::String getChordFolder() const override;
    juce::String getTabFolder() const override;
    juce::String getMakerFolder() const override;

private:
    juce::String productFolder;
    juce::String makerFolder;

    juce::String below (const juce::String& folder, std::initializer_list<juce::String> children) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LocalAppInfo)
};

/** The process-wide identity, built on the first call (concurrent first calls wait for it). Any thread. */
const KQAppInfo& getAppInfo();
