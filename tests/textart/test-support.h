// Helpers shared by the text-art tests: writing a canvas to a string with
// chosen colour and hyperlink settings, and a reporter for failed internal
// checks that ends a death-test child quickly with a recognisable message.
#ifndef TESTS_TEXTART_TEST_SUPPORT_H
#define TESTS_TEXTART_TEST_SUPPORT_H

#include <string>

#include "tovra/text-art/types.h"

// The text that canvas::write_to_pp gives for C.
std::string canvas_text (const text_art::canvas &c, bool color = false,
                         diagnostic_url_format url = URL_FORMAT_NONE,
                         const char *prefix = nullptr);

// Makes a failed internal check print "check: in FUNC, at FILE:LINE" and
// exit with status 4.  Install it inside a death-test statement only.
void install_exiting_check_reporter ();

// Regular expression for a failed check in FUNCTION at FILE:LINE.
std::string check_regex (const char *function, const char *file, int line);

#endif
