/* Includes a header named through a macro, then tests its definition. */
#define NAME "include.h"
#include NAME
#ifdef FROM_HEADER
defined in the header: FROM_HEADER
#endif
