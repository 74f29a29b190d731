// A library's version and copyright, read from its ELF info note without loading it: the four ELF kinds,
// files without the note or with someone else's, things that are not libraries, a pipe in the file's place,
// and mutated files.
#include "platform/LibraryFileInfo.h"
#include "tests/support/LibraryFixtures.h"
#include "tests/support/TempHome.h"
#include "tools/fuzz/Mutator.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace zev::test;
using zev::platform::LibraryFileInfo;

namespace
{
// Hands a whole in-memory image to the parser, so the ELF tests need no file on disk. The result
// is the found flag; the values and the reason come back through the two references.
bool parse (const juce::MemoryBlock& bytes, LibraryFileInfo& info, juce::String& error)
{
    return zev::platform::parseLibraryFileInfo (bytes.getData(), bytes.getSize(), info, error);
}
} // namespace

TEST (LibraryFileInfo, ReadsTheNoteOfEveryElfKind)
{
    for (bool is64 : { true, false })
        for (bool bigEndian : { false, true })
        {
            ElfSpec spec;
            spec.is64 = is64;
            spec.bigEndian = bigEndian;
            // The note is made by the product's own text maker, so writer and reader are held to
            // the same format: a change to one alone fails here.
            spec.noteText = zev::platform::makeLibraryInfoText ("2.3.4", "Copyright (c) Quorl Dariv");
            LibraryFileInfo info;
            juce::String error;
            // The two flags name the failing kind, for example "falsetrue" for 32-bit big-endian.
            // A failure ends the test, as the values below would mean nothing after it.
            ASSERT_TRUE (parse (makeElf (spec), info, error)) << is64 << bigEndian << " " << error;
            // A default for an absent value turns it into a readable mismatch, where dereferencing
            // an empty optional would be undefined.
            EXPECT_EQ (info.fileVersion.value_or ("none"), "2.3.4");
            EXPECT_EQ (info.copyright.value_or ("none"), "Copyright (c) Quorl Dariv");
        }
}

TEST (LibraryFileInfo, FilesWithoutOurNoteReadNothing)
{
    struct Case { const char* what; ElfSpec spec; bool found; const char* version; const char* copyright; };
    ElfSpec noNote;
    noNote.withNote = false;
    ElfSpec otherOwner;
    otherOwner.owner = "GNU";
    ElfSpec otherType;
    otherType.type = 3;
    ElfSpec versionOnly;
    versionOnly.noteText = "FileVersion=7\nComment=x=y\n";
    ElfSpec emptyValues;
    emptyValues.noteText = "FileVersion=\nCopyright=\n";
    ElfSpec unicode;
    // The CR must be dropped with the line end, giving "1" and not "1\r", while the multi-byte
    // characters come through whole.
    unicode.noteText = juce::String::fromUTF8 ("FileVersion=1\r\nCopyright=\xc2\xa9 Quorl Dariv \xe5\xa3\xb0\n");
    const Case cases[] = {
        { "no note section", noNote, false, nullptr, nullptr },
        { "a note of another owner", otherOwner, false, nullptr, nullptr },
        { "a note of another type", otherType, false, nullptr, nullptr },
        { "only a version", versionOnly, true, "7", nullptr },
        { "empty values", emptyValues, true, "", "" },
        { "non-ASCII and CR LF", unicode, true, "1", "\xc2\xa9 Quorl Dariv \xe5\xa3\xb0" },
    };
    for (const auto& c : cases)
    {
        LibraryFileInfo info;
        juce::String error;
        EXPECT_EQ (parse (makeElf (c.spec), info, error), c.found) << c.what;
        // Checked for refused files too: a note that is not ours must leave both values unset, not
        // half filled.
        EXPECT_EQ (info.fileVersion.has_value(), c.version != nullptr) << c.what;
        EXPECT_EQ (info.copyright.has_value(), c.copyright != nullptr) << c.what;
        if (c.version != nullptr)
        {
            // Expected texts are decoded as UTF-8, because JUCE's plain constructor from char
            // pointers is meant for ASCII only.
            EXPECT_EQ (info.fileVersion.value_or ("(none)"), juce::String::fromUTF8 (c.version)) << c.what;
        }
        if (c.copyright != nullptr)
        {
            EXPECT_EQ (info.copyright.value_or ("(none)"), juce::String::fromUTF8 (c.copyright)) << c.what;
        }
        if (! c.found)
        {
            EXPECT_TRUE (error.isNotEmpty()) << c.what;
        }
    }
}

TEST (LibraryFileInfo, FilesThatAreNoLibrariesAreRefusedWithAReason)
{
    TempHome home;
    const auto folder = home.home().getChildFile ("libs");
    ASSERT_TRUE (folder.createDirectory());
    const auto text = folder.getChildFile ("notes.so");
    ASSERT_TRUE (text.replaceWithText ("just some text, not a library"));
    const auto empty = folder.getChildFile ("empty.so");
    ASSERT_TRUE (empty.create());
    const auto sub = folder.getChildFile ("folder.so");
    ASSERT_TRUE (sub.createDirectory());
    const auto pipe = folder.getChildFile ("pipe.so");
    // Opening a pipe for reading normally waits until a writer opens it. None ever does here, so a
    // reader that opens before it looks at the file's type would hang.
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);

    for (const auto& f : { text, empty, sub, pipe, folder.getChildFile ("missing.so") })
    {
        // Fresh for each file, so a reason left by the one before cannot satisfy the check.
        LibraryFileInfo info;
        juce::String error;
        const auto started = juce::Time::getMillisecondCounterHiRes();
        EXPECT_FALSE (zev::platform::readLibraryFileInfo (f, info, error)) << f.getFileName();
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 1000.0) << "never waits on " << f.getFileName();
        EXPECT_TRUE (error.isNotEmpty()) << f.getFileName();
        EXPECT_FALSE (info.fileVersion.has_value());
    }
}

TEST (LibraryFileInfo, ALargeLibraryIsReadOnlyWhereItsSectionsAre)
{
    TempHome home;
    ElfSpec spec;
    // 48 * 1024 * 1024 is 50,331,648 bytes of filler, enough for a read of the whole file to cost
    // far more than a read of the sections alone.
    spec.filler = 48 * 1024 * 1024;
    const auto bytes = makeElf (spec);
    const auto file = home.home().getChildFile ("Big.so");
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    LibraryFileInfo info;
    juce::String error;
    // The clock starts after the file is written, so only the read counts towards the 200 ms.
    const auto started = juce::Time::getMillisecondCounterHiRes();
    ASSERT_TRUE (zev::platform::readLibraryFileInfo (file, info, error)) << error;
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 200.0);
    EXPECT_EQ (info.copyright.value_or (""), "Copyright (c) Quorl Dariv");
}

TEST (LibraryFileInfo, MutatedLibrariesNeverCrashOrOverread)
{
    for (bool is64 : { true, false })
    {
        ElfSpec spec;
        spec.is64 = is64;
        spec.filler = 40;
        const auto original = makeElf (spec);
        // A fixed seed for each word size, not one taken from the clock, so a failure can be met
        // again.
        Mutator mutator (is64 ? 5150u : 1138u);
        for (int i = 0; i < 3000; ++i)
        {
            // Each round starts from the untouched original, so damage does not pile up until
            // nothing gets past the first checks.
            const auto bytes = mutator.mutate (original);
            // An exact-size copy, so that a read past the end is caught by the sanitizers.
            std::vector<char> exact ((const char*) bytes.getData(), (const char*) bytes.getData() + bytes.getSize());
            LibraryFileInfo info;
            juce::String error;
            const bool ok = zev::platform::parseLibraryFileInfo (exact.data(), exact.size(), info, error);
            // Either outcome is right, since a mutation may leave the note readable. What may not
            // happen is a refusal without a reason.
            EXPECT_TRUE (ok || error.isNotEmpty());
        }
    }
}
