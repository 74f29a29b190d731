#pragma once

// Mesa's GL libraries (its software driver above all) are unloaded before LeakSanitizer looks at exit. The
// blocks they hold from their own static data then look leaked, and the frames of every block they allocated
// have no names, so the suppressions in lsan.supp cannot match them. A program that may open a GL context
// calls this first under AddressSanitizer: the libraries stay loaded to the end.

#if defined(__SANITIZE_ADDRESS__)
 #include <dlfcn.h>

namespace zev::sanitizers
{
inline void keepGLDriverLoaded()
{
    for (const char* library : { "libGLX_mesa.so.0", "libglapi.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so" })
        dlopen (library, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
}
} // namespace zev::sanitizers
#endif
