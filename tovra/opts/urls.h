// Option names and documentation links for diagnostics: the option name
// shown after a diagnostic, the URL of an option's documentation, and the
// urlifier that links quoted option and pragma names to the manuals.
#ifndef TOVRA_OPTS_URLS_H
#define TOVRA_OPTS_URLS_H

#include <cstddef>

#include "rich-location.h"
#include "tovra/diagnostic.h"
#include "tovra/urlifier.h"

// The name of option CODE as a diagnostic shows it ("-Werror=unused" for a
// warning turned into an error); new memory or null.  Fits the context's
// option-name hook, as get_option_url fits its option-URL hook.
char *option_name_for_diagnostic (diagnostic_context *context, int code,
                                  diagnostic_kind entry_kind,
                                  diagnostic_kind kind);

// The documentation suffix of option CODE ("tovra/Warning-Options.html#
// index-Wcpp"); owned when built at run time.
label_string get_option_url_suffix (int code, unsigned lang_mask);

// The whole URL of option CODE's documentation; new memory or null.
char *get_option_url (diagnostic_context *context, int code,
                      unsigned lang_mask);

// The suffix of option CODE in the generated table, taking the D and
// Fortran variants when LANG_MASK asks for them; null when none.
const char *lookup_option_url_suffix (int code, unsigned lang_mask);

// The pragma texts with documentation, sorted by quoted_text.
struct doc_url
{
  const char *quoted_text;
  const char *url_suffix;
};
extern const doc_url doc_urls[];
extern const unsigned doc_urls_count;

// The urlifier of the drivers: options first, then pragmas.
class tovra_urlifier : public urlifier
{
public:
  explicit tovra_urlifier (unsigned lang_mask) : m_lang_mask (lang_mask) {}
  ~tovra_urlifier () override {}

  char *get_url_for_quoted_text (const char *text,
                                 size_t length) const override;

  // The documentation suffix of the LENGTH bytes at TEXT (no text when
  // there is none).
  label_string get_url_suffix_for_quoted_text (const char *text,
                                               size_t length) const;

private:
  label_string get_url_suffix_for_option (const char *text,
                                          size_t length) const;

  unsigned m_lang_mask;
};

// A new urlifier for LANG_MASK; the caller owns it.
urlifier *create_tovra_urlifier (unsigned lang_mask);

#endif
