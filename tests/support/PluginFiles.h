#pragma once

#include <juce_core/juce_core.h>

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
#endif

struct ProcessResult
{
    int exitCode = -1;
    juce::String output; // standard output and error together
};

/** Runs a program with arguments and waits up to `timeoutMs` for it. */
inline ProcessResult runProcess (const juce::StringArray& args, int timeoutMs = 120000)
{
    ProcessResult r;
    juce::ChildProcess p;
    if (! p.start (args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return r;
    r.output = p.readAllProcessOutput();
    if (p.waitForProcessToFinish (timeoutMs))
        r.exitCode = (int) p.getExitCode();
    else
        p.kill();
    return r;
}
} // namespace zev::test
