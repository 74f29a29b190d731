// Apart from the JUCE sources: Xlib's headers define names (None, Window, Bool) that JUCE's use too.
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

namespace zevhost
{
namespace
{
// Xlib's own handler ends the program on any error. JUCE installs a forgiving one only in a standalone
// application, and some of its requests fail on a server without a window manager (the window-type atom
// it asks for does not exist there): such an error is reported and the editor goes on.
int reportXError (Display* display, XErrorEvent* event)
{
    if (std::getenv ("ZEV_LOG") != nullptr)
    {
        char text[128] {};
        XGetErrorText (display, event->error_code, text, (int) sizeof (text));
        std::fprintf (stderr, "zevhost: X error \"%s\" in request %d left alone\n", text, (int) event->request_code);
    }
    return 0;
}
} // namespace

void tolerateXErrors() { XSetErrorHandler (reportXError); }
} // namespace zevhost
