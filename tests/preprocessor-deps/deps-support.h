// Support for the dependency-output tests: an owned record, text captured
// from the writers, and an instance whose diagnostic hook records warnings.
#ifndef TESTS_PREPROCESSOR_DEPS_DEPS_SUPPORT_H
#define TESTS_PREPROCESSOR_DEPS_DEPS_SUPPORT_H

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mkdeps.h"
#include "vexprep.h"

struct deps_deleter
{
  void
  operator() (deps_record *r) const
  {
    deps_free (r);
  }
};
typedef std::unique_ptr<deps_record, deps_deleter> deps_ptr;

inline deps_ptr
new_deps ()
{
  return deps_ptr (deps_create ());
}

// What WRITE puts on a stream.
std::string capture (const std::function<void (FILE *)> &write);

// The make rules of RECORD under SETTINGS with the given column limit.
std::string make_rules (const deps_record *record, const cpp_settings &settings,
                        unsigned limit = 0);
std::string make_rules (const deps_record *record, unsigned limit = 0);

std::string module_json (const deps_record *record);

// The dependency names of RECORD, in order.
std::vector<std::string> dep_names (const deps_record *record);

// A zero-filled instance whose diagnostic hook (unless turned off) records
// every message as "level:reason:text".
class recording_instance
{
public:
  explicit recording_instance (bool with_hook = true);
  ~recording_instance ();
  recording_instance (const recording_instance &) = delete;
  recording_instance &operator= (const recording_instance &) = delete;

  cpp_instance *pfile;
  std::vector<std::string> messages;
};

#endif
