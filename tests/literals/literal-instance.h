// A preprocessor instance for the literal tests: the settings of a new
// instance, converters set up on demand, and a diagnostic hook that records
// each message with its level and reason.
#ifndef TESTS_LITERALS_LITERAL_INSTANCE_H
#define TESTS_LITERALS_LITERAL_INSTANCE_H

#include <string>
#include <vector>

#include "vexprep.h"

struct recorded_message
{
  cpp_diag_level level;
  cpp_warn_reason reason;
  std::string text;
  bool escape_source_bytes;
};

class literal_instance
{
public:
  literal_instance ();
  ~literal_instance ();
  literal_instance (const literal_instance &) = delete;
  literal_instance &operator= (const literal_instance &) = delete;

  cpp_settings &
  settings ()
  {
    return pfile->settings;
  }
  // Opens the five converters from the current settings.
  void setup ();

  // Interprets one spelling; false when interpretation failed.  BYTES gets
  // the result with its terminator.
  bool interpret (const std::string &spelling, unsigned char type,
                  std::string *bytes);
  // The value of a character constant.
  uint32_t char_constant (const std::string &spelling, unsigned char type,
                          unsigned *chars_seen = nullptr,
                          int *is_unsigned = nullptr);

  // Messages joined as "level:text" lines.
  std::string messages () const;
  bool has_message (const std::string &text) const;
  void
  clear ()
  {
    recorded.clear ();
  }

  cpp_instance *pfile;
  std::vector<recorded_message> recorded;

private:
  bool converters_open = false;
};

#endif
