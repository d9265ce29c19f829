// Numbers that diagnostics read from the environment (such as COLUMNS).
// Every one is range-checked: a value that does not fit counts as unset.
#ifndef TOVRA_DIAGNOSTIC_ENV_H
#define TOVRA_DIAGNOSTIC_ENV_H

// Read the decimal number at the start of the variable NAME (leading
// blanks and a sign allowed, anything after the digits ignored).  True,
// with *VALUE set, when the variable is set, starts with a number and the
// number lies in [MIN, MAX]; false otherwise, leaving *VALUE alone.
bool env_int_in_range (const char *name, long min, long max, int *value);

// The terminal width from COLUMNS: its value when it is a number from 1
// to INT_MAX, else INT_MAX.
int columns_from_environment ();

#endif
