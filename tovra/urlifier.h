// The urlifier: turns a span of quoted message text (an option name, a
// pragma) into a documentation URL.  Message formatting asks it for every
// quoted span when hyperlinks are on and wraps the span in an OSC 8 link.
#ifndef TOVRA_URLIFIER_H
#define TOVRA_URLIFIER_H

#include <cstddef>

class urlifier
{
public:
  virtual ~urlifier () {}

  // Return a URL in new memory (the caller frees it with free) for the
  // LENGTH bytes at TEXT, or null when the text has no documentation.
  // TEXT need not be NUL-terminated.
  virtual char *get_url_for_quoted_text (const char *text,
                                         size_t length) const = 0;
};

#endif
