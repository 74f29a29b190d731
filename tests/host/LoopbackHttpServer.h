#pragma once

// A small web server on the loopback interface for the update check's tests: it listens on a port of its
// own choosing, answers each connection with what the test gave it for the request's path (a whole raw
// reply, a silence, or a close), and keeps the request lines it saw. Nothing leaves the machine.

#include <juce_core/juce_core.h>

#include <csignal>
#include <map>
#include <mutex>

namespace tessary::test
{
class LoopbackHttpServer : private juce::Thread
{
public:
    struct Answer
    {
        /** Sent as it is once the request has arrived. */
        std::string raw;
        /** Waits this long before answering (the connection stays open). */
        int delayMs = 0;
        /** Closes without a word. */
        bool closeAtOnce = false;
    };

    LoopbackHttpServer() : juce::Thread ("loopback http")
    {
        // A client that hung up must not end the test program.
        std::signal (SIGPIPE, SIG_IGN);
        if (listener.createListener (0, "127.0.0.1"))
            startThread();
    }

    ~LoopbackHttpServer() override
    {
        signalThreadShouldExit();
        listener.close();
        stopThread (5000);
    }

    bool isListening() const { return listener.getBoundPort() > 0; }
    int getPort() const { return listener.getBoundPort(); }
    juce::String getAddress() const { return "http://127.0.0.1:" + juce::String (getPort()) + "/"; }

    /** The answer for a path (without the query); any other path gets a 404. */
    void answer (const juce::String& path, Answer a)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        answers[path] = std::move (a);
    }

    static std::string reply (int status, const std::string& body, bool withLength = true,
                              const std::string& extraHeaders = {})
    {
        std::string r = "HTTP/1.1 " + std::to_string (status) + (status == 200 ? " OK" : " Other") + "\r\n";
        if (withLength)
            r += "Content-Length: " + std::to_string (body.size()) + "\r\n";
        return r + "Content-Type: text/plain\r\n" + extraHeaders + "\r\n" + body;
    }

    juce::StringArray getRequestLines() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return requestLines;
    }

private:
    juce::StreamingSocket listener;
    mutable std::mutex mutex;
    std::map<juce::String, Answer> answers;
    juce::StringArray requestLines;

    void run() override
    {
        while (! threadShouldExit())
        {
            std::unique_ptr<juce::StreamingSocket> client (listener.waitForNextConnection());
            if (client == nullptr || threadShouldExit())
                return;
            serve (*client);
        }
    }

    void serve (juce::StreamingSocket& client)
    {
        std::string request;
        char buffer[512];
        while (request.find ("\r\n\r\n") == std::string::npos && request.size() < 16384)
        {
            if (client.waitUntilReady (true, 2000) != 1)
                return;
            const int n = client.read (buffer, (int) sizeof (buffer), false);
            if (n <= 0)
                return;
            request.append (buffer, (size_t) n);
        }
        const auto line = juce::String (request).upToFirstOccurrenceOf ("\r\n", false, false);
        const auto path = line.fromFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf (" ", false, false)
                              .upToFirstOccurrenceOf ("?", false, false);
        Answer a;
        {
            const std::lock_guard<std::mutex> lock (mutex);
            requestLines.add (line);
            const auto found = answers.find (path);
            a = found != answers.end() ? found->second : Answer { reply (404, "not here") };
        }
        if (a.closeAtOnce)
            return;
        for (int waited = 0; waited < a.delayMs && ! threadShouldExit(); waited += 10)
            juce::Thread::sleep (10);
        // A client that gave up may be gone: what it no longer reads does not matter.
        client.write (a.raw.data(), (int) a.raw.size());
    }
};
} // namespace tessary::test
