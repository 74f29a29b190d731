#include "platform/LibraryFileInfo.h"

#include "platform/XmlFiles.h"

#include <cstring>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zev::platform
{
namespace
{
// Real libraries have a few dozen sections and a section-name table of a few hundred bytes.
constexpr juce::uint64 kMaxSections = 65535;
// Caps what a size stated in the file can make the parser allocate: 1 MiB for the section names.
constexpr juce::uint64 kMaxNameTableBytes = 1 << 20;
constexpr juce::uint64 kMaxNoteBytes = 64 * 1024;

/** Reads `size` bytes at `offset`; false when they are not all there. */
using ReadAt = std::function<bool (juce::uint64 offset, void* into, size_t size)>;

struct Elf
{
    bool is64 = false;
    bool bigEndian = false;

    juce::uint64 read (const unsigned char* p, int bytes) const noexcept
    {
        // Builds the value from its least significant byte up, whatever the machine's own order:
        // 34 12 in a little-endian file and 12 34 in a big-endian one both give 0x1234.
        juce::uint64 v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= (juce::uint64) p[bigEndian ? bytes - 1 - i : i] << (8 * i);
        return v;
    }
};

struct Section
{
    // Held in 64 bits for both ELF classes, so that one set of range checks serves 32-bit and
    // 64-bit files.
    juce::uint64 name = 0, type = 0, offset = 0, size = 0, link = 0;
};

// `h` must point to a whole entry: 40 bytes in a 32-bit file, 64 in a 64-bit one. Name and type
// sit at the same place in both; the later fields move because the flags and address before them
// are wider in the 64-bit form.
Section sectionFrom (const Elf& elf, const unsigned char* h) noexcept
{
    Section s;
    s.name = elf.read (h, 4);
    s.type = elf.read (h + 4, 4);
    if (elf.is64)
    {
        s.offset = elf.read (h + 24, 8);
        s.size = elf.read (h + 32, 8);
        s.link = elf.read (h + 40, 4);
    }
    else
    {
        s.offset = elf.read (h + 16, 4);
        s.size = elf.read (h + 20, 4);
        s.link = elf.read (h + 24, 4);
    }
    return s;
}

void parseInfoText (const juce::String& text, LibraryFileInfo& info)
{
    juce::StringArray lines;
    lines.addLines (text);
    for (const auto& line : lines)
    {
        const auto key = line.upToFirstOccurrenceOf ("=", false, false);
        const auto value = line.fromFirstOccurrenceOf ("=", false, false);
        if (! line.containsChar ('='))
            continue;
        if (key == "FileVersion")
            info.fileVersion = value;
        else if (key == "Copyright")
            info.copyright = value;
    }
}

/** The info note among the notes of one section's bytes; false when there is none. */
bool findInfoNote (const Elf& elf, const juce::MemoryBlock& notes, LibraryFileInfo& info, juce::String& error)
{
    const auto* p = static_cast<const unsigned char*> (notes.getData());
    const size_t size = notes.getSize();
    // Name and descriptor each fill up to a multiple of 4 bytes. The owner "Quorl" with its
    // closing zero is 6 bytes and takes 8, so its descriptor starts 20 bytes after the note does:
    // 12 of header and 8 of name.
    const auto pad = [] (juce::uint64 n) { return (n + 3) & ~(juce::uint64) 3; };
    const auto ownerLength = std::strlen (kLibraryInfoOwner) + 1;
    size_t at = 0;
    // `at` never passes `size`, so the subtraction cannot wrap; fewer than 12 bytes left cannot
    // hold another note header.
    while (size - at >= 12)
    {
        const auto nameSize = elf.read (p + at, 4);
        const auto descSize = elf.read (p + at + 4, 4);
        const auto type = elf.read (p + at + 8, 4);
        at += 12;
        // The name is tested first, because the second test subtracts its padded size from what is
        // left and would wrap if the name alone did not fit.
        if (pad (nameSize) > size - at || pad (descSize) > size - at - pad (nameSize))
        {
            error = "its info note runs past its section";
            return false;
        }
        const auto* name = p + at;
        const auto* desc = name + pad (nameSize);
        at += (size_t) (pad (nameSize) + pad (descSize));
        if (type != (juce::uint64) kLibraryInfoNoteType || nameSize != ownerLength
            || std::memcmp (name, kLibraryInfoOwner, ownerLength) != 0)
            continue;

        auto length = (size_t) descSize;
        // Zeros at the end of the descriptor are dropped, so that they do not become part of the
        // last value.
        while (length > 0 && desc[length - 1] == 0)
            --length;
        juce::String text;
        if (! textFromUtf8 (desc, length, text))
        {
            error = "its info note is not UTF-8 text";
            return false;
        }
        parseInfoText (text, info);
        return true;
    }
    error = "it has no info note";
    return false;
}

// Leaves both values of `info` absent whenever it returns false, since they are filled only as the
// last step before success.
bool parse (const ReadAt& readAt, juce::uint64 fileSize, LibraryFileInfo& info, juce::String& error)
{
    info = {};
    unsigned char header[64] = {};
    // 52 bytes is the whole 32-bit header and enough to tell the class and byte order; a 64-bit
    // file has its full 64 bytes read again below.
    if (fileSize < 52 || ! readAt (0, header, 52) || std::memcmp (header, "\x7f" "ELF", 4) != 0
        || (header[4] != 1 && header[4] != 2) || (header[5] != 1 && header[5] != 2))
    {
        error = "it is not an ELF file";
        return false;
    }
    Elf elf;
    elf.is64 = header[4] == 2;
    elf.bigEndian = header[5] == 2;
    if (elf.is64 && (fileSize < 64 || ! readAt (0, header, 64)))
    {
        error = "its ELF header is cut short";
        return false;
    }

    const auto sectionsAt = elf.is64 ? elf.read (header + 40, 8) : elf.read (header + 32, 4);
    const auto entrySize = elf.read (header + (elf.is64 ? 58 : 46), 2);
    auto count = elf.read (header + (elf.is64 ? 60 : 48), 2);
    auto namesIndex = elf.read (header + (elf.is64 ? 62 : 50), 2);
    const juce::uint64 wantedEntry = elf.is64 ? 64 : 40;
    if (sectionsAt == 0 || entrySize != wantedEntry || sectionsAt > fileSize || fileSize - sectionsAt < entrySize)
    {
        error = "it has no section table";
        return false;
    }

    unsigned char entry[64] = {};
    if (count == 0 || namesIndex == 0xffff)
    {
        // Many sections: the true count and name-table index are kept in section 0.
        if (! readAt (sectionsAt, entry, (size_t) entrySize))
        {
            error = "its section table is cut short";
            return false;
        }
        const auto first = sectionFrom (elf, entry);
        if (count == 0)
            count = first.size;
        if (namesIndex == 0xffff)
            namesIndex = first.link;
    }
    // Dividing the space left avoids multiplying a count that has not been checked yet, which
    // could overflow. With 1000 bytes left and entries of 64, 15 fit, so a count of 16 is refused.
    if (count == 0 || count > kMaxSections || namesIndex >= count || (fileSize - sectionsAt) / entrySize < count)
    {
        error = "its section table does not fit the file";
        return false;
    }

    juce::MemoryBlock table ((size_t) (count * entrySize));
    if (! readAt (sectionsAt, table.getData(), table.getSize()))
    {
        error = "its section table is cut short";
        return false;
    }
    const auto sectionAt = [&] (juce::uint64 i)
    { return sectionFrom (elf, static_cast<const unsigned char*> (table.getData()) + i * entrySize); };

    const auto names = sectionAt (namesIndex);
    if (names.size == 0 || names.size > kMaxNameTableBytes || names.offset > fileSize || fileSize - names.offset < names.size)
    {
        error = "its section names do not fit the file";
        return false;
    }
    juce::MemoryBlock nameTable ((size_t) names.size + 1, true);
    if (! readAt (names.offset, nameTable.getData(), (size_t) names.size))
    {
        error = "its section names are cut short";
        return false;
    }

    const auto wanted = std::strlen (kLibraryInfoSection);
    // Section 0 is reserved and never holds content, so the search starts at 1.
    for (juce::uint64 i = 1; i < count; ++i)
    {
        const auto s = sectionAt (i);
        constexpr juce::uint64 noBits = 8;
        // The name and its closing zero must lie inside the table. The wanted name needs 21 bytes,
        // so in a table of 100 the last possible start is 79. Sections of the no-bits type have no
        // bytes in the file to read.
        if (s.type == noBits || s.name > names.size - 1 || names.size - s.name < wanted + 1)
            continue;
        const auto* name = static_cast<const char*> (nameTable.getData()) + s.name;
        if (std::memcmp (name, kLibraryInfoSection, wanted + 1) != 0)
            continue;
        if (s.size > kMaxNoteBytes || s.offset > fileSize || fileSize - s.offset < s.size)
        {
            error = "its info note does not fit the file";
            return false;
        }
        juce::MemoryBlock notes ((size_t) s.size);
        if (! readAt (s.offset, notes.getData(), notes.getSize()))
        {
            error = "its info note is cut short";
            return false;
        }
        // The first section of the wanted name decides; a later one of the same name is not tried.
        return findInfoNote (elf, notes, info, error);
    }
    error = "it has no info note";
    return false;
}
} // namespace

bool readLibraryFileInfo (const juce::File& file, LibraryFileInfo& info, juce::String& error)
{
    info = {};
    if (! isRegularFile (file))
    {
        error = file.exists() ? "it is not a regular file" : "the file does not exist";
        return false;
    }
    // Without waiting: a pipe put in the file's place since the check cannot block the open.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
    {
        error = "the file cannot be opened";
        return false;
    }
    struct stat status {};
    // Asks the open descriptor rather than the path, so the type and size belong to the very file
    // that is read, even if the path has since been given to another.
    if (::fstat (fd, &status) != 0 || ! S_ISREG (status.st_mode))
    {
        ::close (fd);
        error = "it is not a regular file";
        return false;
    }
    const auto readAt = [fd] (juce::uint64 offset, void* into, size_t size)
    {
        auto* out = static_cast<char*> (into);
        // pread may return fewer bytes than asked: if 60 of 100 arrive, the next turn asks for 40
        // at an offset 60 higher. An end of file or an error fails the whole read.
        while (size > 0)
        {
            const auto n = ::pread (fd, out, size, (off_t) offset);
            if (n <= 0)
                return false;
            out += n;
            offset += (juce::uint64) n;
            size -= (size_t) n;
        }
        return true;
    };
    const bool ok = parse (readAt, (juce::uint64) status.st_size, info, error);
    ::close (fd);
    return ok;
}

bool parseLibraryFileInfo (const void* data, size_t size, LibraryFileInfo& info, juce::String& error)
{
    const auto readAt = [data, size] (juce::uint64 offset, void* into, size_t n)
    {
        // Testing the offset first keeps the subtraction from wrapping. In 10 bytes, a read of 4
        // at offset 8 is refused because only 2 are left.
        if (offset > size || size - offset < n)
            return false;
        // An empty read of empty data: memcpy may not be given the null pointer even for no bytes.
        if (n > 0)
            std::memcpy (into, static_cast<const char*> (data) + offset, n);
        return true;
    };
    return parse (readAt, size, info, error);
}

juce::String makeLibraryInfoText (const juce::String& fileVersion, const juce::String& copyright)
{
    // Must match what parseInfoText splits: a value holding a line break would be cut there when
    // read back.
    return "FileVersion=" + fileVersion + "\nCopyright=" + copyright + "\n";
}
} // namespace zev::platform
