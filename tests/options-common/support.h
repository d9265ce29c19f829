// Helpers of the common option tests: the diagnostic context set up once
// with its output captured, help output captured, and a handler set with
// the common option handler that decodes and handles whole command lines.
#ifndef TESTS_OPTIONS_COMMON_SUPPORT_H
#define TESTS_OPTIONS_COMMON_SUPPORT_H

#include <string>
#include <vector>

#include "tovra/opts/common-handler.h"

// The mask a compiler proper for C decodes with.
const unsigned C_MASK = CL_C | CL_COMMON | CL_TARGET;

// Diagnostics and help text written since the last call.
std::string take_diagnostics ();
std::string take_help ();

// Send main_dc's output to standard error (for death tests).
void main_dc_to_stderr ();

// The option code of TEXT; fails the test when unknown.
size_t code_of (const char *text);

// A handler set with common_handle_option (CL_COMMON) and a stand-in for a
// language front end's handler, which runs the common implications of the
// options that are not CL_COMMON.
const option_handler_set *common_handlers ();

// Fresh records in *OPTS and *OPTS_SET, then WORDS decoded with MASK and
// handled in order (after the optimisation level when LEVELS).  Returns the
// diagnostics written.
std::string run_options (const std::vector<std::string> &words,
                         options_struct *opts, options_struct *opts_set,
                         unsigned mask = C_MASK, bool fresh = true,
                         bool levels = false);

// The int variable of the option TEXT in OPTS.
int int_var (options_struct *opts, const char *text);

#endif
