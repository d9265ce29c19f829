// Shorthands of the option rules in the common handler and the finishing
// rules, for functions with the options record OPTS and its set twin
// OPTS_SET in scope.  The including file defines IV (CODE), the int
// variable of option CODE, before using SET_UNLESS_USER.
#ifndef TOVRA_OPTS_RULE_MACROS_H
#define TOVRA_OPTS_RULE_MACROS_H

#include "tovra/opts/common-handler.h"

// Whether the user set option CODE.
#define USER_SET(CODE) option_user_set (CODE, opts_set)
// Gives option CODE the value VALUE unless the user set it.
#define SET_UNLESS_USER(CODE, VALUE)                                           \
  do                                                                           \
    {                                                                          \
      if (!USER_SET (CODE))                                                    \
        IV (CODE) = (VALUE);                                                   \
    }                                                                          \
  while (0)

#endif
