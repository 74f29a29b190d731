#pragma once

// A private X server for the tests that need real windows: Xvfb on a display number it picks itself (so test
// programs running side by side never share one) with a small window manager, since JUCE's windows expect
// one. The session sets DISPLAY for this process before JUCE opens the display, and takes screenshots with
// ImageMagick's import. Header-only: one test program uses it.

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

namespace zev::test
{
/** Xlib ends a program on any X error unless a handler is installed: a host installs one, and JUCE does in an
    application of its own, but a test program is neither. With a window manager, JUCE's queries of a window's
    frame race with the manager destroying it (BadWindow on a frame it no longer has), which would end the
    whole program; such errors are written to stderr instead, and with ZEV_XTRACE set they abort, for a
    stack. Xlib's own structure is not included here: its names (None, Window) clash with JUCE's. */
struct XErrorFields
{
    int type;
    void* display;
    unsigned long resource, serial;
    unsigned char errorCode, requestCode, minorCode;
};

inline int reportXError (void*, XErrorFields* e)
{
    std::fprintf (stderr, "X error %d in request %d on 0x%lx left alone\n", (int) e->errorCode, (int) e->requestCode,
                  e->resource);
    if (std::getenv ("ZEV_XTRACE") != nullptr)
        std::abort();
    return 0;
}

inline void tolerateXErrors()
{
    using Handler = int (*) (void*, XErrorFields*);
    if (auto* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL))
        if (auto* set = (Handler (*) (Handler)) dlsym (x11, "XSetErrorHandler"))
            set (reportXError);
}

class XvfbSession
{
public:
    /** `screen` is Xvfb's screen geometry, width x height x depth; `withWindowManager` false leaves the server
        bare (no window manager, no compositor), as some hosts' test machines run. */
    explicit XvfbSession (const char* screen = "1280x800x24", bool withWindowManager = true)
    {
        if (! juce::File ("/usr/bin/Xvfb").existsAsFile())
        {
            problem = "Xvfb is not installed";
            return;
        }
        int fds[2];
        if (pipe (fds) != 0)
            return;
        server = fork();
        if (server == 0)
        {
            // The read end may itself be descriptor 3: the duplicate replaces it, so only the rest is closed.
            dup2 (fds[1], 3);
            if (fds[0] != 3)
                close (fds[0]);
            if (fds[1] != 3)
                close (fds[1]);
            execl ("/usr/bin/Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp",
                   "-noreset", (char*) nullptr);
            _exit (127);
        }
        close (fds[1]);
        char buffer[32] = {};
        ssize_t got = 0;
        while (got < (ssize_t) sizeof (buffer) - 1)
        {
            const auto n = read (fds[0], buffer + got, 1);
            if (n <= 0 || buffer[got] == '\n')
                break;
            ++got;
        }
        close (fds[0]);
        const auto number = juce::String (buffer).trim();
        if (number.isEmpty())
        {
            problem = "Xvfb did not start";
            return;
        }
        display = ":" + number;
        setenv ("DISPLAY", display.toRawUTF8(), 1);
        tolerateXErrors();
        if (! withWindowManager)
            return;

        if (juce::File ("/usr/bin/openbox").existsAsFile())
        {
            windowManager = fork();
            if (windowManager == 0)
            {
                execl ("/usr/bin/openbox", "openbox", "--sm-disable", (char*) nullptr);
                _exit (127);
            }
            // Ready once it has announced itself on the root window.
            for (int i = 0; i < 100 && ! run ({ "/usr/bin/xprop", "-root", "_NET_SUPPORTING_WM_CHECK" }).contains ("window id"); ++i)
                juce::Thread::sleep (20);
        }
        // A compositor, so that windows with transparent parts (tooltip balloons, shadows) look as on a desktop.
        if (juce::File ("/usr/bin/xcompmgr").existsAsFile())
        {
            compositor = fork();
            if (compositor == 0)
            {
                execl ("/usr/bin/xcompmgr", "xcompmgr", "-n", (char*) nullptr);
                _exit (127);
            }
            juce::Thread::sleep (150);
        }
    }

    ~XvfbSession()
    {
        for (auto pid : { compositor, windowManager, server })
            if (pid > 0)
            {
                kill (pid, SIGTERM);
                waitpid (pid, nullptr, 0);
            }
    }

    bool isRunning() const { return display.isNotEmpty(); }
    const juce::String& getProblem() const { return problem; }
    const juce::String& getDisplay() const { return display; }

    /** Output of a command run on this display (empty when it could not start). */
    static juce::String run (const juce::StringArray& args)
    {
        juce::ChildProcess p;
        if (! p.start (args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            return {};
        auto out = p.readAllProcessOutput();
        p.waitForProcessToFinish (5000);
        return out;
    }

    /** The whole screen as a PNG file. */
    bool screenshot (const juce::File& file) const
    {
        run ({ "/usr/bin/import", "-display", display, "-window", "root", file.getFullPathName() });
        return file.existsAsFile() && file.getSize() > 0;
    }

    /** A real key press through the X server (xdotool), to the window that has the focus. */
    bool pressKey (const juce::String& keyName) const
    {
        if (! juce::File ("/usr/bin/xdotool").existsAsFile())
            return false;
        run ({ "/usr/bin/xdotool", "key", keyName });
        return true;
    }

private:
    pid_t server = -1, windowManager = -1, compositor = -1;
    juce::String display, problem = "Xvfb failed";

    XvfbSession (const XvfbSession&) = delete;
    XvfbSession& operator= (const XvfbSession&) = delete;
};
/** The session of a test program, started before any test runs (JUCE opens the display once, at its first
    window) by the environment below, and stopped only at exit: Xlib ends the process when its server goes
    away while JUCE still holds the display, and JUCE closes it when main returns. */
inline std::unique_ptr<XvfbSession>& sharedXvfbSession()
{
    static std::unique_ptr<XvfbSession> session;
    return session;
}

inline XvfbSession* sharedXvfb() { return sharedXvfbSession().get(); }

struct XvfbEnvironment : ::testing::Environment
{
    /** A screen larger than the default, for windows that need it. */
    explicit XvfbEnvironment (const char* screenGeometry = "1280x800x24") : screen (screenGeometry) {}
    void SetUp() override { sharedXvfbSession() = std::make_unique<XvfbSession> (screen); }
    const char* screen;
};

/** Skips the current test when there is no X session. */
#define ZEV_REQUIRE_XVFB()                                                                                 \
    if (zev::test::sharedXvfb() == nullptr || ! zev::test::sharedXvfb()->isRunning())                   \
        GTEST_SKIP() << (zev::test::sharedXvfb() != nullptr ? zev::test::sharedXvfb()->getProblem().toStdString() \
                                                            : std::string ("no X session"))
} // namespace zev::test
