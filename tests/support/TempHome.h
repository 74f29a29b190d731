#pragma once

#include <juce_core/juce_core.h>

namespace zev::test
{
/** A new, empty folder in the temporary directory whose name starts with `prefix`, made by mkdtemp so that
    test programs running side by side never share (and delete) one; an invalid File if none could be made.
    Any thread; allocates. */
juce::File makeUniqueTempFolder (const juce::String& prefix);

/** Points HOME, XDG_DOCUMENTS_DIR and XDG_CONFIG_HOME at a fresh folder of its own for the life of the object,
    and restores them afterwards. The documents and config folders are not created: tests decide. */
class TempHome
{
public:
    TempHome();
    ~TempHome();

    juce::File home() const { return root; }
    juce::File documents() const { return root.getChildFile ("Documents"); }
    juce::File config() const { return root.getChildFile (".config"); }

    TempHome (const TempHome&) = delete;
    TempHome& operator= (const TempHome&) = delete;

private:
    juce::File root;
    juce::StringPairArray saved;
};

/** The repository's root folder and the build folder, for fixtures and built artefacts. */
juce::File sourceDir();
juce::File binaryDir();
} // namespace zev::test
