#pragma once

// Small ELF files that stand for plug-in libraries: a header, a section-name table and, when asked, the
// info note our build writes (platform/LibraryFileInfo.h). They are never loaded; the scan only reads them.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace zev::test
{
struct ElfSpec
{
    bool is64 = true;
    bool bigEndian = false;
    /** The note's descriptor text; no note section at all when `withNote` is false. */
    bool withNote = true;
    juce::String noteText = "FileVersion=1.0.0\nCopyright=Copyright (c) Quorl Dariv\n";
    juce::String owner = "Quorl";
    std::uint32_t type = 1;
    /** Bytes of code-like filler before the sections, as a real library has. */
    size_t filler = 256;
};

inline juce::MemoryBlock makeElf (const ElfSpec& spec = {})
{
    // Header; the section table's place is patched in at the end.
    const unsigned char ident[16] = { 0x7f, 'E', 'L', 'F', (unsigned char) (spec.is64 ? 2 : 1),
                                      (unsigned char) (spec.bigEndian ? 2 : 1), 1 };
    // Built from the first bytes: GCC 12 at -O3 warns falsely (-Wstringop-overflow) on an insert into an empty vector.
    std::vector<unsigned char> out (std::begin (ident), std::end (ident));
    const auto put = [&] (std::uint64_t v, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            out.push_back ((unsigned char) (v >> (8 * (spec.bigEndian ? bytes - 1 - i : i))));
    };
    const auto align = [&] (size_t a) { while (out.size() % a != 0) out.push_back (0); };
    const int word = spec.is64 ? 8 : 4;

    put (3, 2);                  // shared object
    put (spec.is64 ? 62 : 3, 2); // machine
    put (1, 4);
    put (0, word);               // entry
    put (0, word);               // program headers
    const size_t sectionsAtField = out.size();
    put (0, word);               // section headers
    put (0, 4);
    put (spec.is64 ? 64 : 52, 2);
    put (0, 2);
    put (0, 2);
    put (spec.is64 ? 64 : 40, 2);
    put (spec.withNote ? 3 : 2, 2);
    put (1, 2);

    for (size_t i = 0; i < spec.filler; ++i)
        out.push_back ((unsigned char) (i * 37 + 11));
    align (8);

    const std::string names = std::string ("\0.shstrtab\0.note.quorl.fileinfo\0", 33);
    const size_t namesAt = out.size();
    out.insert (out.end(), names.begin(), names.end());
    align (4);

    const size_t noteAt = out.size();
    if (spec.withNote)
    {
        const auto owner = spec.owner.toStdString();
        const auto text = spec.noteText.toStdString();
        put (owner.size() + 1, 4);
        put (text.size() + 1, 4);
        put (spec.type, 4);
        out.insert (out.end(), owner.begin(), owner.end());
        out.push_back (0);
        align (4);
        out.insert (out.end(), text.begin(), text.end());
        out.push_back (0);
        align (4);
    }
    const size_t noteSize = out.size() - noteAt;
    align (8);

    const size_t sectionsAt = out.size();
    const auto section = [&] (std::uint32_t name, std::uint32_t type, std::uint64_t offset, std::uint64_t size)
    {
        put (name, 4);
        put (type, 4);
        put (0, word); // flags
        put (0, word); // address
        put (offset, word);
        put (size, word);
        put (0, 4);
        put (0, 4);
        put (1, word);
        put (0, word);
    };
    section (0, 0, 0, 0);
    section (1, 3, namesAt, names.size());
    if (spec.withNote)
        section (11, 7, noteAt, noteSize);

    for (int i = 0; i < word; ++i)
        out[sectionsAtField + (size_t) i] = (unsigned char) (sectionsAt >> (8 * (spec.bigEndian ? word - 1 - i : i)));
    return { out.data(), out.size() };
}

/** Writes an ELF file that carries `copyright` (and version "1.0.0"); an empty copyright writes none. */
inline bool writeLibrary (const juce::File& file, const juce::String& copyright, const juce::String& version = "1.0.0")
{
    ElfSpec spec;
    spec.noteText = "FileVersion=" + version + "\n" + (copyright.isNotEmpty() ? "Copyright=" + copyright + "\n" : juce::String());
    const auto bytes = makeElf (spec);
    return file.getParentDirectory().createDirectory() && file.replaceWithData (bytes.getData(), bytes.getSize());
}
} // namespace zev::test
