// libFuzzer entry for the demangler.  The input is copied into a buffer of
// exactly its length plus the terminating NUL, so that AddressSanitizer
// reports any read past the end of the text.  The first byte chooses the
// options; the rest is the name, also tried with "_Z" in front so that the
// fuzzer works on the interesting productions from the start.
#include "utility/demangle.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{

void
run (const char *text, int options)
{
  char *r = demangle_symbol (text, options);
  free (r);
}

} // namespace

extern "C" int
LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  if (size == 0 || size > 4096)
    return 0;
  const int option_sets[8] = {
    DM_PARAMS,
    0,
    DM_PARAMS | DM_QUALIFIERS | DM_VERBOSE | DM_V3,
    DM_PARAMS | DM_TYPES,
    DM_PARAMS | DM_JAVA | DM_RET_POSTFIX,
    DM_PARAMS | DM_RET_DROP,
    DM_PARAMS | DM_NO_RECURSE_LIMIT,
    DM_TYPES | DM_VERBOSE,
  };
  int options = option_sets[data[0] & 7];
  const uint8_t *body = data + 1;
  size_t n = size - 1;

  char *exact = static_cast<char *> (malloc (n + 1));
  memcpy (exact, body, n);
  exact[n] = '\0';
  run (exact, options);
  free (exact);

  char *prefixed = static_cast<char *> (malloc (n + 3));
  prefixed[0] = '_';
  prefixed[1] = 'Z';
  memcpy (prefixed + 2, body, n);
  prefixed[n + 2] = '\0';
  run (prefixed, options);
  mangled_ctor_kind (prefixed);
  free (prefixed);
  return 0;
}
