// The option suggester: every spelling under which the option table
// accepts an option, for "did you mean" hints on unrecognised options and
// for shell completion of option prefixes ("--completion=").
#ifndef TOVRA_OPT_SUGGESTIONS_H
#define TOVRA_OPT_SUGGESTIONS_H

#include "tovra/vec.h"

class option_suggester
{
public:
  option_suggester () : m_option_suggestions (nullptr) {}
  ~option_suggester ();
  option_suggester (const option_suggester &) = delete;
  option_suggester &operator= (const option_suggester &) = delete;

  // The closest known spelling to BAD_OPT (an option without its leading
  // '-'), without its '-'; owned by the suggester.  Null when none is
  // close enough.
  const char *suggest_option (const char *bad_opt);

  // Append to RESULTS (as new strings the caller owns) every known
  // spelling that begins with OPTION_PREFIX.
  void get_completions (const char *option_prefix, vec<char *> *results);

  // Print the completions of OPTION_PREFIX on standard output, one a line.
  void print_completions (const char *option_prefix);

private:
  struct candidate_list
  {
    vec<const char *> strings;
  };

  void build_option_suggestions (const char *prefix);

  candidate_list *m_option_suggestions;
};

#endif
