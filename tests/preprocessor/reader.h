// A preprocessor instance for the tests: its own line maps with one file
// entered at line 1, and a diagnostic hook that records every message.
#ifndef TESTS_PREPROCESSOR_READER_H
#define TESTS_PREPROCESSOR_READER_H

#include <string>
#include <vector>

#include "libprevex/internal.h"

struct recorded_diagnostic
{
  cpp_diag_level level;
  int reason;
  std::string message;
  int column; // 0 when the message has no column of its own
};

class test_reader
{
public:
  explicit test_reader (int language = CPP_LANG_EXT_C17,
                        string_pool *identifiers = nullptr,
                        string_pool *extra_strings = nullptr);
  ~test_reader ();
  test_reader (const test_reader &) = delete;
  test_reader &operator= (const test_reader &) = delete;

  cpp_settings &
  settings ()
  {
    return pfile->settings;
  }
  // The messages recorded so far, one line each: "LEVEL REASON: TEXT".
  std::vector<std::string> messages () const;

  cpp_instance *pfile;
  line_map_set *maps;
  std::vector<recorded_diagnostic> diagnostics;
};

// A line-map set with "test.c" entered at line 1, and its release.
line_map_set *make_test_line_maps ();
void free_test_line_maps (line_map_set *maps);

#endif
