/* Includes a header holding #error, then reads __LINE__ after it. */
int before;
#include "include-error.h"
int after = __LINE__;
