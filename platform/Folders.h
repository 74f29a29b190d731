#pragma once

#include <juce_core/juce_core.h>

namespace zev::platform
{
/** The maker's name, used for its folder in the documents folder and for its settings store. */
inline constexpr const char* kMakerName = "Quorl Dariv";

/** The user's documents folder: $XDG_DOCUMENTS_DIR when set, else the XDG user-dirs entry, else ~/Documents.
    Never created here. Any thread; allocates. */
juce::File getUserDocumentsFolder();

/** "Quorl Dariv" inside the documents folder; never created here. Any thread; allocates. */
juce::File getMakerFolder();

/** The per-user configuration folder: $XDG_CONFIG_HOME when set, else ~/.config. Any thread; allocates. */
juce::File getUserConfigFolder();

/** Joins path segments as folder and children. A segment that is empty, absolute, "." or ".." or that holds a
    separator is refused: the result is then an empty File. Use it for names that come from files or settings.
    Any thread; allocates. */
juce::File childOf (const juce::File& folder, std::initializer_list<juce::String> segments);
} // namespace zev::platform
