// The fixture of the pragma tests: the directive tests' tree and instance,
// with the built-in macros marked (for _Pragma), and a reader that shows
// deferred pragma lines as "<pragma N>" ... "<eol>".
#ifndef TESTS_PREPROCESSOR_PRAGMAS_PRAGMA_FIXTURE_H
#define TESTS_PREPROCESSOR_PRAGMAS_PRAGMA_FIXTURE_H

#include "tests/preprocessor-directives/directive-fixture.h"

#include "libprevex/pragmas.h"

class pragmas_test : public directives_test
{
protected:
  // Writes TEXT as main.c, reads it with the built-in macros and returns
  // its lines as lines () does, deferred pragmas shown as above.
  strings run (const std::string &text);
  // The same for a main file already written (NAME).
  strings read (const char *name = "main.c");
  // The tokens read so far, each with its flags, in the order read.
  std::vector<lexed_token> tokens;
};

#endif
