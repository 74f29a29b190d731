#pragma once

// A preset tree on disk for the browser tests: a parameter list of its own (no processor) whose managers read
// a root folder in a temporary home, and preset files written as text with the metadata a test names.

#include "core/StateTree.h"
#include "core/ZUNParameterList.h"
#include "presets/KQPresetManager.h"
#include "presets/PresetFiles.h"
#include "tests/support/PresetTestSupport.h"
#include "tests/support/TempHome.h"
#include "ui/presets/PresetBrowsers.h"

#include <gtest/gtest.h>

#include <memory>

namespace juce
{
inline void PrintTo (const StringArray& a, std::ostream* os) { *os << "{" << a.joinIntoString ("|") << "}"; }
inline void PrintTo (const String& s, std::ostream* os) { *os << "\"" << s << "\""; }
} // namespace juce

namespace zev::test
{
struct PresetSpec
{
    const char* relativePath; // below the root, '/'-separated, with the extension
    const char* author = "";
    const char* category = "";
    const char* type = "";
    int rating = 0;
    int year = 2024; // the file's modification time: 1 March of that year, noon local time
};

class PresetTree
{
public:
    PresetTree()
        : list (std::make_unique<ZUNParameterList> (nullptr, nullptr, nullptr,
                                                    ZUNParameterList::SettingsAccess {
                                                        [] (const juce::String&) { return juce::String ("KeyNotFound"); },
                                                        [] (const juce::String&, const juce::String&) {} }))
    {
        root = home.home().getChildFile ("Presets");
        fxRoot = home.home().getChildFile ("Reverbs");
        root.createDirectory();
        fxRoot.createDirectory();
    }

    KQPresetManager& global() { return *list->getPresetManager (0); }
    KQPresetManager& reverb() { return *list->getPresetManager (4); }

    /** Writes the files and has both managers read their roots again. */
    void write (std::initializer_list<PresetSpec> specs, const juce::File& under = {})
    {
        for (const auto& s : specs)
            writeOne (under == juce::File() ? root : under, s);
        reload();
    }

    void reload()
    {
        global().loadRootFolder (root.getFullPathName());
        reverb().loadRootFolder (fxRoot.getFullPathName());
    }

    static juce::File writeOne (const juce::File& base, const PresetSpec& s)
    {
        const auto file = base.getChildFile (s.relativePath);
        const bool fx = file.hasFileExtension ("fxreverbstate");
        juce::XmlElement e (fx ? "Reverb" : "ZUN_STATE");
        e.setAttribute ("Author", s.author);
        e.setAttribute ("Category", s.category);
        if (! fx)
            e.setAttribute ("Type", s.type);
        e.setAttribute ("Rating", s.rating);
        e.createNewChildElement ("Keep")->setAttribute ("Value", "as read");
        EXPECT_TRUE (file.getParentDirectory().createDirectory());
        EXPECT_TRUE (zev::presets::writePresetFile (e, file)) << file.getFullPathName();
        file.setLastModificationTime (juce::Time (s.year, 2, 1, 12, 0));
        return file;
    }

    /** A global preset the parameter list can load: its own state with the metadata given. */
    juce::File writeLoadable (const juce::String& relativePath, const juce::String& name)
    {
        auto state = zev::state::writeState (*list, nullptr);
        state->setAttribute ("Name", name);
        state->setAttribute ("Author", "Ann");
        state->setAttribute ("Category", "Jazz");
        state->setAttribute ("Type", "Lead");
        const auto file = root.getChildFile (relativePath);
        EXPECT_TRUE (file.getParentDirectory().createDirectory());
        EXPECT_TRUE (zev::presets::writePresetFile (*state, file));
        return file;
    }

    juce::String path (const juce::String& relative) const { return root.getChildFile (relative).getFullPathName(); }

    TempHome home;
    juce::File root, fxRoot;
    std::unique_ptr<ZUNParameterList> list;
};

/** The names of the rows in table order. */
inline juce::StringArray rowNames (const PresetContent& browser)
{
    juce::StringArray names;
    for (const auto& r : browser.getRows())
        names.add (r.name);
    return names;
}

inline void pump (int ms = 20)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

/** Delivers what is pending (tree change messages, manager changes) and lets the tree build its rows. */
inline void settle()
{
    deliverPendingMessages();
    pump (30);
    deliverPendingMessages();
}

/** Rescans through the manager's worker and waits until the browser has its new rows and tree. */
inline void rescanAndWait (PresetContent& browser, bool keepTreeSelection)
{
    browser.rescanPresets (keepTreeSelection);
    for (int i = 0; i < 500 && browser.isRescanning(); ++i)
        pump (10);
    EXPECT_FALSE (browser.isRescanning());
    settle();
}

/** A window the browser sits in, that counts the loads it is told of. */
struct LoadWindow : juce::Component,
                    juce::ChangeBroadcaster,
                    juce::ChangeListener
{
    LoadWindow() { addChangeListener (this); }
    ~LoadWindow() override { removeChangeListener (this); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++loads; }
    int loads = 0;
};
} // namespace zev::test
