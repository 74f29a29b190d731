#pragma once

// The tables are built before any other object of the program, so statics elsewhere may read them
// while they are constructed themselves.
#if defined(_MSC_VER)
 #pragma init_seg(lib)
 #define ZEV_TABLE_INIT
#else
 #define ZEV_TABLE_INIT __attribute__((init_priority (200)))
#endif
