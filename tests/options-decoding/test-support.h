// Helpers of the option decoding tests: the diagnostic context set up once
// with its output captured, stand-ins for the driver's option callbacks,
// and a compact rendering of decoded options.
#ifndef TESTS_OPTIONS_DECODING_TEST_SUPPORT_H
#define TESTS_OPTIONS_DECODING_TEST_SUPPORT_H

#include <string>
#include <vector>

#include "tovra/opts.h"

// Sets main_dc up (once per process) and sends its output to a temporary
// file; take_diagnostics returns what was written since the last call.
void capture_diagnostics ();
std::string take_diagnostics ();

// The option code of TEXT (with its '-'); fails the test when unknown.
size_t code_of (const char *text);

// The driver's handler set as the driver builds it, with stand-ins for
// the driver's own callbacks: unknown options are reported, wrong-language
// options refused by the driver are reported, every handler accepts.
const option_handler_set *driver_handlers ();
// A set without handlers (values are only stored).
const option_handler_set *no_handlers ();

// Words recorded by the stand-in callbacks since the last call.
std::vector<std::string> take_kept_switches ();

// "CODE-TEXT|arg|value|ERRORS|canonical words|original text" where CODE-TEXT
// is the option text or UNKNOWN, IGNORED, REMOVED, PROGRAM, INPUT; ERRORS
// names the error bits separated by '+', "-" for none; null args are "-".
std::string describe (const decoded_option &d);

// A copy of WORD that lives until the program ends, as a driver's argv
// does (decoded options point into their words).
const char *keep_word (const std::string &word);

// Decode WORDS (program name first) with MASK and describe each element.
std::vector<std::string> decode_words (const std::vector<std::string> &words,
                                       unsigned mask);

#endif
