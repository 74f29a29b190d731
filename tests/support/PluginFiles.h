#pragma once

#include <juce_core/juce_core.h>

#include <cerrno>
#include <ostream>
#include <csignal>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zev::test
{
#if defined(ZEV_VST3_BINARY)
/** The VST3 bundle folder ("Quorl Zev.vst3"), found from the library inside it. */
inline juce::File vst3Bundle()
{
    return juce::File (ZEV_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
}
inline juce::File vst2Library() { return juce::File (ZEV_VST2_BINARY); }
inline juce::File hostProgram() { return juce::File (ZEV_HOST_BINARY); }

/** One built format, as the plug-in tests run each of their cases against both. */
struct PluginBuild
{
    const char* label;
    juce::File (*file)();
};

inline void PrintTo (const PluginBuild& b, std::ostream* os) { *os << b.label; }

inline const PluginBuild kPluginBuilds[] = { { "VST3", vst3Bundle }, { "VST2", vst2Library } };
#endif

struct ProcessResult
{
    int exitCode = -1;
    juce::String output; // standard output and error together
};

/** Runs a program with arguments and waits up to `timeoutMs` for it. A program that a signal ended (a
    crash) or that did not finish in time has exit code -1 and says so in the output: JUCE's ChildProcess
    reports such a program as one that exited with 0. */
inline ProcessResult runProcess (const juce::StringArray& args, int timeoutMs = 120000)
{
    ProcessResult r;
    std::vector<std::string> words;
    for (const auto& a : args)
        words.push_back (a.toStdString());
    std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back (w.data());
    argv.push_back (nullptr);
    if (argv.size() < 2)
        return r;

    int channel[2];
    if (pipe (channel) != 0)
        return r;
    const pid_t pid = fork();
    if (pid < 0)
    {
        close (channel[0]);
        close (channel[1]);
        return r;
    }
    if (pid == 0)
    {
        dup2 (channel[1], 1);
        dup2 (channel[1], 2);
        close (channel[0]);
        close (channel[1]);
        execv (argv[0], argv.data());
        _exit (127);
    }
    close (channel[1]);

    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    std::string output;
    bool timedOut = false;
    for (;;)
    {
        const double left = deadline - juce::Time::getMillisecondCounterHiRes();
        if (left <= 0.0)
        {
            timedOut = true;
            break;
        }
        pollfd p { channel[0], POLLIN, 0 };
        if (poll (&p, 1, (int) juce::jmin (left, 1000.0)) <= 0)
            continue;
        char chunk[4096];
        const auto n = read (channel[0], chunk, sizeof (chunk));
        // A signal is no end of output: only the program's closing its end is.
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            break;
        output.append (chunk, (size_t) n);
    }
    close (channel[0]);
    if (timedOut)
        kill (pid, SIGKILL);

    int status = 0;
    while (waitpid (pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    r.output = juce::String::fromUTF8 (output.data(), (int) output.size());
    if (timedOut)
        r.output << "\n(killed: no end within " << timeoutMs << " ms)";
    else if (WIFSIGNALED (status))
        r.output << "\n(ended by signal " << WTERMSIG (status) << ")";
    else if (WIFEXITED (status))
        r.exitCode = WEXITSTATUS (status);
    return r;
}
} // namespace zev::test
