/* velarc.h alone, first, as a C99 program sees it: it compiles without any
 * other header before it, and without extensions. */
#include "velarc.h"

velarc_status (*const header_alone_open)(const char*, velarc_archive**) = velarc_open;
