// The library's file version and copyright as an ELF note, so that a host reads them from the file without
// loading it (the reader is platform/LibraryFileInfo.h, which names the section, owner, type and text).

#include <cstdint>

#ifndef ZEV_FILE_VERSION
 #error "the build names the file version"
#endif

namespace
{
constexpr char kText[] = "FileVersion=" ZEV_FILE_VERSION "\nCopyright=Copyright (c) Quorl Dariv\n";

constexpr std::uint32_t padded (std::uint32_t n) { return (n + 3u) & ~3u; }

struct Note
{
    std::uint32_t nameSize, descSize, type;
    char name[8];
    char desc[padded (sizeof (kText))];
};

constexpr Note makeNote()
{
    Note n {};
    n.nameSize = 6;
    n.descSize = sizeof (kText);
    n.type = 1;
    const char owner[] = "Quorl";
    for (std::uint32_t i = 0; i < sizeof (owner); ++i)
        n.name[i] = owner[i];
    for (std::uint32_t i = 0; i < sizeof (kText); ++i)
        n.desc[i] = kText[i];
    return n;
}

[[gnu::section (".note.quorl.fileinfo"), gnu::used, gnu::retain, gnu::aligned (4)]]
const Note fileInfoNote = makeNote();
} // namespace
