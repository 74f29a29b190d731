/*
 * Keeps tune, gain and ID settings of single samples in an XML file and puts them back onto the
 * regions of the loaded databases. Loading sets the databases that the file covers to neutral,
 * then turns each child of SampleInfo into an entry, looks its region up with findRegion and
 * applies the values within the editor's ranges. Saving writes just the regions that differ from
 * neutral, so loading depends on that reset coming first: a sample missing from the file is one
 * with tune 0 and gain 1.
 */
#include "engine/SampleDatabaseInternal.h"

#include "core/base/LocalAppInfo.h"
#include "platform/XmlFiles.h"

#include <algorithm>

#include <cmath>

namespace
{
int intAttribute (const juce::XmlElement& e, const char* name) noexcept
{
    return (int) kqdetail::parseLeadingInteger (e.getStringAttribute (name), std::numeric_limits<int>::min(),
                                                std::numeric_limits<int>::max());
}

// The match ignores case and the first child in document order wins. The pointer belongs to the
// parent element and is valid only as long as the document lives.
const juce::XmlElement* firstChildNamed (const juce::XmlElement& parent, const char* tag) noexcept
{
    for (auto* child : parent.getChildIterator())
        if (child->getTagName().equalsIgnoreCase (tag))
            return child;
    return nullptr;
}

// The names, root note, velocity layer and cycle are the search key for findRegion; tune, ID and
// gain are the values to apply. hasGain is false for a missing or non-finite gain, and gain must
// then not be used.
struct TuningEntry
{
    juce::String databaseName, groupName;
    int rootNote, velocityLayer, cycle, tune, id;
    bool hasGain;
    float gain;
};

void apply (KQSampleRegion& region, const TuningEntry& entry) noexcept
{
    // The sample editor's ranges: a file cannot set what the editor could not.
    region.setTune (std::clamp (entry.tune, -kMaxSampleTuneCents, kMaxSampleTuneCents));
    region.setSampleId (entry.id);
    // A sample listed without a gain keeps its gain: silence is never what an absent value means.
    if (entry.hasGain)
        region.setGain (std::clamp (entry.gain, 0.0f, kMaxSampleGain));
}
} // namespace

void KQSampleDatabase::resetSampleInfo (const juce::String& name1, const juce::String& name2)
{
    const ReadScope scope (*this);
    if (scope.get() == nullptr)
        return;

    for (const auto& e : scope.get()->entries)
    {
        // The second name counts only when it is not empty, because an empty name would equal that
        // of an unnamed entry.
        const bool named = e.databaseName.equalsIgnoreCase (name1)
                        || (name2.isNotEmpty() && e.databaseName.equalsIgnoreCase (name2));
        if (! named)
            continue;
        for (const auto& c : e.group->getCycleGroups())
            for (int i = 0; i < c->size(); ++i)
            {
                auto* r = c->getRegion (i);
                r->setTune (0);
                r->setGain (1.0f);
            }
    }
}

bool KQSampleDatabase::loadSampleInfo (const juce::File& path)
{
    // Set-ups hold one short element per changed sample: a few megabytes are far more than a library has.
    const auto document = zev::platform::readXmlFile (path, { 16 * 1024 * 1024, 16 }).document;
    // A file that cannot be read or has another root is turned down before the reset, so the
    // current settings stay as they were.
    if (document == nullptr || ! document->getTagName().equalsIgnoreCase ("Infos"))
        return false;

    // The file's extension names its database: "set.abc" resets the database "abc" together with
    // the common one.
    const auto extension = path.getFileExtension();
    const auto name1 = extension.startsWithChar ('.') ? extension.substring (1) : juce::String();
    resetSampleInfo (name1, juce::String (getAppInfo().getCommonDatabaseName()));

    const auto* sampleInfo = firstChildNamed (*document, "SampleInfo");
    // An Infos file without samples is valid and leaves the databases reset above at neutral.
    if (sampleInfo == nullptr)
        return true;

    const ReadScope scope (*this);
    const juce::StringArray loadedNames = scope.get() != nullptr ? scope.get()->loadedNames : juce::StringArray();

    // Entries are applied in document order, so where two of them reach the same region the later
    // one wins.
    for (auto* s : sampleInfo->getChildIterator())
    {
        const auto gainText = s->getStringAttribute ("Gain");
        const auto gainValue = gainText.getDoubleValue();
        const TuningEntry entry { s->getStringAttribute ("DBName"), s->getStringAttribute ("Articulation"),
                                  intAttribute (*s, "RootNote"), intAttribute (*s, "VelLayer"),
                                  intAttribute (*s, "Cycle"), intAttribute (*s, "Tune"), intAttribute (*s, "ID"),
                                  s->hasAttribute ("Gain") && std::isfinite (gainValue), (float) gainValue };

        if (auto* region = findRegion (entry.databaseName, entry.groupName, entry.rootNote, entry.velocityLayer, entry.cycle))
            apply (*region, entry);

        // The layer databases ("<name>Com<n>") follow their main database.
        if (entry.databaseName.isEmpty())
            continue;
        // For the database "Bass" the prefix is "BassCom", which finds "BassCom1" and "BassCom2"
        // among the loaded names. An empty name would shorten the prefix to "Com" and reach the
        // layers of unrelated databases, hence the check before.
        const auto layerPrefix = entry.databaseName + "Com";
        for (const auto& name : loadedNames)
            if (name.contains (layerPrefix))
                if (auto* region = findRegion (name, entry.groupName, entry.rootNote, entry.velocityLayer, entry.cycle))
                    apply (*region, entry);
    }
    return true;
}

bool KQSampleDatabase::loadSampleInfo (const juce::String& path)
{
    return juce::File::isAbsolutePath (path) && loadSampleInfo (juce::File (path));
}

bool KQSampleDatabase::saveSampleInfo (std::vector<KQSampleRegion*> regions, const juce::File& path,
                                       const juce::String& author) const
{
    // Null pointers go first because the comparison below dereferences both sides. The vector is
    // the method's own copy, so the caller's order stays untouched, and regions with equal IDs
    // keep their given order.
    regions.erase (std::remove (regions.begin(), regions.end(), nullptr), regions.end());
    std::stable_sort (regions.begin(), regions.end(),
                      [] (const KQSampleRegion* a, const KQSampleRegion* b) { return a->sampleId() < b->sampleId(); });

    juce::XmlElement root ("Infos");
    root.createNewChildElement ("AuthorInfo")->setAttribute ("Name", author);
    auto* sampleInfo = root.createNewChildElement ("SampleInfo");

    for (const auto* r : regions)
    {
        // Tune 0 with gain 1 is what resetSampleInfo restores, so such a region needs no element.
        // Changing the neutral values in one place means changing them in the other.
        if (r->tune() == 0 && std::abs ((double) r->gain() - 1.0) <= 1e-9)
            continue;
        const auto& s = r->getSettings();
        auto* e = sampleInfo->createNewChildElement ("Sample");
        e->setAttribute ("ID", r->sampleId());
        // The region's own database, so that a layer database's sample comes back to that layer.
        e->setAttribute ("DBName", s.databaseName);
        e->setAttribute ("Articulation", s.groupName);
        e->setAttribute ("RootNote", s.rootNote);
        e->setAttribute ("VelLayer", s.velocityLayer);
        e->setAttribute ("Cycle", s.cycle);
        e->setAttribute ("Tune", r->tune());
        e->setAttribute ("Gain", (double) r->gain());
    }

    juce::XmlElement::TextFormat format;
    format.lineWrapLength = 999;
    format.newLineChars = "\r\n";
    return zev::platform::writeXmlFile (root, path, format);
}
