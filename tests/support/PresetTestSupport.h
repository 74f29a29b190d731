#pragma once

// Helpers for tests of the preset managers: the action messages a manager sent, and files written as
// bytes.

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

/** Records the action messages of one broadcaster. */
class ActionLog : public juce::ActionListener
{
public:
    explicit ActionLog (juce::ActionBroadcaster& b) : broadcaster (b) { broadcaster.addActionListener (this); }
    ~ActionLog() override { broadcaster.removeActionListener (this); }

    /** The messages delivered so far (after delivering what is pending), and forgets them. */
    juce::StringArray take()
    {
        deliverPendingMessages();
        auto result = messages;
        messages.clear();
        return result;
    }

    void actionListenerCallback (const juce::String& message) override { messages.add (message); }

private:
    juce::ActionBroadcaster& broadcaster;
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
