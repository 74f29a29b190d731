#pragma once

// A file manager's side of a drag and drop under the tests' own X server: a window of a second X connection
// that drags files into another window by the XDND protocol (enter, position, status, drop, the selection's
// transfer of a text/uri-list, finished), as a desktop's file manager does. Header-only; the test program
// links Xlib. Include it last: Xlib's macros are undefined at its end, as they clash with other headers.

#include <juce_core/juce_core.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>

namespace zev::test
{
class XdndSource
{
public:
    /** What the target answered, for the test to check. */
    struct Outcome
    {
        bool connected = false, targetAware = false, accepted = false, dataRequested = false, finished = false;
        long targetVersion = 0;
        juce::String problem;
    };

    explicit XdndSource (const juce::String& displayName)
    {
        display = XOpenDisplay (displayName.toRawUTF8());
        if (display == nullptr)
            return;
        window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1, 1, 0, 0, 0);
        for (auto* name : { "XdndAware", "XdndEnter", "XdndPosition", "XdndStatus", "XdndDrop", "XdndFinished",
                            "XdndSelection", "XdndActionCopy", "text/uri-list", "XdndLeave" })
            atoms.set (name, (juce::int64) XInternAtom (display, name, False));
    }

    ~XdndSource()
    {
        if (display != nullptr)
        {
            XDestroyWindow (display, window);
            XCloseDisplay (display);
        }
    }

    /** Drags `files` over the X window `target` at the root position (x, y) and drops them there, serving
        the transfer until the target says it has finished, or `timeoutMs` passes. Blocks the calling thread:
        call it off the message thread while that thread runs JUCE's event loop. */
    Outcome dropFiles (unsigned long target, int x, int y, const juce::StringArray& files, int timeoutMs = 5000)
    {
        Outcome out;
        if (display == nullptr)
        {
            out.problem = "cannot open the display";
            return out;
        }
        out.connected = true;

        out.targetVersion = awareVersion (target);
        out.targetAware = out.targetVersion >= 3;
        if (! out.targetAware)
        {
            out.problem = "the window does not take drops";
            return out;
        }
        const long version = juce::jmin (5L, out.targetVersion);

        juce::String uriList;
        for (const auto& f : files)
            uriList << juce::URL (juce::File (f)).toString (false) << "\r\n";

        XSetSelectionOwner (display, atom ("XdndSelection"), window, CurrentTime);
        send (target, "XdndEnter", { (long) window, version << 24, atom ("text/uri-list"), None, None });
        send (target, "XdndPosition", { (long) window, 0, ((long) x << 16) | (long) y, CurrentTime,
                                        atom ("XdndActionCopy") });

        bool dropped = false;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
        while (! out.finished && std::chrono::steady_clock::now() < until)
        {
            if (XPending (display) == 0)
            {
                juce::Thread::sleep (5);
                continue;
            }
            XEvent e;
            XNextEvent (display, &e);
            if (e.type == ClientMessage && (Atom) e.xclient.message_type == (Atom) atom ("XdndStatus"))
            {
                out.accepted = (e.xclient.data.l[1] & 1) != 0;
                if (! dropped)
                {
                    dropped = true;
                    if (out.accepted)
                        send (target, "XdndDrop", { (long) window, 0, CurrentTime, 0, 0 });
                    else
                        send (target, "XdndLeave", { (long) window, 0, 0, 0, 0 });
                }
            }
            else if (e.type == ClientMessage && (Atom) e.xclient.message_type == (Atom) atom ("XdndFinished"))
                out.finished = true;
            else if (e.type == SelectionRequest)
                answer (e.xselectionrequest, uriList, out);
        }
        if (! out.finished && out.problem.isEmpty())
            out.problem = dropped ? "the target never finished the drop" : "the target never answered";
        return out;
    }

private:
    Display* display = nullptr;
    ::Window window = 0;
    juce::NamedValueSet atoms;

    long atom (const char* name) const { return (long) (juce::int64) atoms[name]; }

    long awareVersion (unsigned long target) const
    {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, left = 0;
        unsigned char* data = nullptr;
        long version = 0;
        if (XGetWindowProperty (display, (::Window) target, (Atom) atom ("XdndAware"), 0, 1, False, XA_ATOM, &type,
                                &format, &items, &left, &data) == Success
            && data != nullptr && items == 1 && format == 32)
            version = (long) *reinterpret_cast<unsigned long*> (data);
        if (data != nullptr)
            XFree (data);
        return version;
    }

    void send (unsigned long target, const char* message, std::initializer_list<long> values)
    {
        XEvent e {};
        e.xclient.type = ClientMessage;
        e.xclient.display = display;
        e.xclient.window = (::Window) target;
        e.xclient.message_type = (Atom) atom (message);
        e.xclient.format = 32;
        int i = 0;
        for (auto v : values)
            e.xclient.data.l[i++] = v;
        XSendEvent (display, (::Window) target, False, NoEventMask, &e);
        XFlush (display);
    }

    void answer (const XSelectionRequestEvent& request, const juce::String& uriList, Outcome& out)
    {
        XEvent reply {};
        reply.xselection.type = SelectionNotify;
        reply.xselection.display = request.display;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.time = request.time;
        reply.xselection.property = None;
        if (request.target == (Atom) atom ("text/uri-list"))
        {
            out.dataRequested = true;
            const auto* bytes = uriList.toRawUTF8();
            XChangeProperty (display, request.requestor, request.property, request.target, 8, PropModeReplace,
                             reinterpret_cast<const unsigned char*> (bytes), (int) uriList.getNumBytesAsUTF8());
            reply.xselection.property = request.property;
        }
        XSendEvent (display, request.requestor, False, NoEventMask, &reply);
        XFlush (display);
    }
};
} // namespace zev::test

#undef None
#undef Bool
#undef Status
#undef True
#undef False
#undef Success
#undef Always
#undef CurrentTime
