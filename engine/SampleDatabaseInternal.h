#pragma once

// The database's own records, shared by its source files. Not for use outside the engine.

#include "engine/SampleDatabase.h"

#include <algorithm>
#include <limits>

namespace kqdetail
{
// atoi / _atoi64: optional blanks, an optional sign, then leading digits; saturates instead of overflowing.
inline std::int64_t parseLeadingInteger (const juce::String& text, std::int64_t lowest, std::int64_t highest) noexcept
{
    auto p = text.getCharPointer();
    while (juce::CharacterFunctions::isWhitespace (*p))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = (p.getAndAdvance() == '-');

    std::int64_t value = 0;
    bool saturated = false;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        const int digit = (int) (*p - '0');
        if (! saturated && value > (std::numeric_limits<std::int64_t>::max() - digit) / 10)
            saturated = true;
        if (! saturated)
            value = value * 10 + digit;
    }
    if (saturated)
        return negative ? lowest : highest;
    value = negative ? -value : value;
    return std::clamp (value, lowest, highest);
}

} // namespace kqdetail

/** One loaded database: what a successful load entered, owned until its last use is given back. */
struct KQSampleDatabase::LoadedDatabase
{
    juce::String name;      // the name the caller loads and releases it by
    juce::String dbName;    // the description's DBName, carried by its groups and files
    int useCount = 0;
    std::vector<std::shared_ptr<KQDBFile>> files;
    std::vector<std::unique_ptr<KQSampleGroup>> groups;

    KQSampleGroup* findGroup (int groupId) const noexcept
    {
        for (const auto& g : groups)
            if (g->getId() == groupId)
                return g.get();
        return nullptr;
    }

    KQSampleGroup* findGroupByName (const juce::String& groupName) const noexcept
    {
        for (const auto& g : groups)
            if (g->getName() == groupName)
                return g.get();
        return nullptr;
    }

    std::shared_ptr<KQDBFile> findFile (const juce::String& fileName) const noexcept
    {
        for (const auto& f : files)
            if (f->getFileName() == fileName)
                return f;
        return {};
    }
};

/** The groups of every loaded database in load order, as the searches see them. Never changed once
    published; the strings are copies, so a search never touches a group it does not return. */
struct KQSampleDatabase::Index
{
    struct Entry
    {
        int groupId;
        juce::String databaseName;
        juce::String groupName;
        KQSampleGroup* group;
    };
    std::vector<Entry> entries;
    juce::StringArray loadedNames;
};

/** Counts a reader in for its lifetime: the index it holds, and the groups in it, stay alive until it ends.
    Any thread; lock-free. */
class KQSampleDatabase::ReadScope
{
public:
    explicit ReadScope (const KQSampleDatabase& db) noexcept : owner (db)
    {
        owner.readers.fetch_add (1);
        index = owner.published.load();
    }

    ~ReadScope() { owner.readers.fetch_sub (1); }

    const Index* get() const noexcept { return index; }

    ReadScope (const ReadScope&) = delete;
    ReadScope& operator= (const ReadScope&) = delete;

private:
    const KQSampleDatabase& owner;
    const Index* index = nullptr;
};
