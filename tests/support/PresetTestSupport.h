#pragma once

// Helpers for tests of the preset managers: the changes a manager announced, and files written as
// bytes.

#include "presets/KQPresetManager.h"

#include <juce_events/juce_events.h>

#include <atomic>

namespace zev::test
{
/** Delivers every message posted to the message thread before this call. Message thread. */
inline void deliverPendingMessages()
{
    auto delivered = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([delivered] { delivered->store (true); });
    for (int i = 0; i < 5000 && ! delivered->load(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
}

/** Records the changes one preset manager announced, each as a short text: "0" the current preset,
    "1:" + path an added entry, "3:" + path a re-read one, "4:" + folder its files, "5:" + folder a made node. */
class PresetLog final : public KQPresetListener
{
public:
    explicit PresetLog (KQPresetManager& m) : manager (m) { manager.addPresetListener (this); }
    ~PresetLog() override { manager.removePresetListener (this); }

    /** The changes delivered so far (after delivering what is pending), and forgets them. */
    juce::StringArray take()
    {
        deliverPendingMessages();
        auto result = messages;
        messages.clear();
        return result;
    }

    void presetsChanged (const KQPresetChange& change) override
    {
        using Kind = KQPresetChange::Kind;
        switch (change.kind)
        {
            case Kind::currentPreset: messages.add ("0"); break;
            case Kind::entryAdded:    messages.add ("1:" + change.path); break;
            case Kind::entryReread:   messages.add ("3:" + change.path); break;
            case Kind::folderFiles:   messages.add ("4:" + change.path); break;
            case Kind::folderMade:    messages.add ("5:" + change.path); break;
        }
    }

private:
    KQPresetManager& manager;
    juce::StringArray messages;
};

/** The texts as a string array. */
template <typename... Texts>
juce::StringArray strings (const Texts&... texts)
{
    juce::StringArray a;
    (a.add (juce::String (texts)), ...);
    return a;
}

/** Writes `text` as the whole file, making its folder. */
inline bool writeText (const juce::File& file, const juce::String& text)
{
    return file.getParentDirectory().createDirectory() && file.replaceWithText (text, false, false, nullptr);
}
} // namespace zev::test
