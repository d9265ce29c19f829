// Option names and documentation links for diagnostics, and the urlifier
// that links quoted option and pragma names to the manuals.

#include "tovra/opts/urls.h"

#include <cstdlib>
#include <cstring>

#include "tovra-config.h"
#include "tovra/diagnostic.h"
#include "tovra/opts.h"
#include "utility/check.h"
#include "utility/checked-alloc.h"
#include "utility/strings.h"

// This table must stay sorted in strcmp order, because get_url_suffix_for_quoted_text searches it
// by halving; a row out of order might not be found.
const doc_url doc_urls[] = {
  {"#pragma TOVRA diagnostic", "tovra/Diagnostic-Pragmas.html"},
  {"#pragma TOVRA diagnostic ignored_attributes",
   "tovra/Diagnostic-Pragmas.html"},
  {"#pragma TOVRA ivdep",
   "tovra/Loop-Specific-Pragmas.html#index-pragma-TOVRA-ivdep"},
  {"#pragma TOVRA novector",
   "tovra/Loop-Specific-Pragmas.html#index-pragma-TOVRA-novector"},
  {"#pragma TOVRA optimize",
   "tovra/Function-Specific-Option-Pragmas.html#index-pragma-TOVRA-optimize"},
  {"#pragma TOVRA pop_options", "tovra/Push_002fPop-Macro-Pragmas.html"},
  {"#pragma TOVRA push_options", "tovra/Push_002fPop-Macro-Pragmas.html"},
  {"#pragma TOVRA reset_options", "tovra/Function-Specific-Option-Pragmas.html"
                                  "#index-pragma-TOVRA-reset_005foptions"},
  {"#pragma TOVRA target",
   "tovra/Function-Specific-Option-Pragmas.html#index-pragma-TOVRA-target"},
  {"#pragma TOVRA unroll",
   "tovra/Loop-Specific-Pragmas.html#index-pragma-TOVRA-unroll-n"},
  {"#pragma TOVRA visibility", "tovra/Visibility-Pragmas.html"},
  {"#pragma TOVRA visibility pop", "tovra/Visibility-Pragmas.html"},
  {"#pragma message", "tovra/Diagnostic-Pragmas.html"},
  {"#pragma pack", "tovra/Structure-Layout-Pragmas.html"},
  {"#pragma redefine_extname", "tovra/Symbol-Renaming-Pragmas.html"},
  {"#pragma scalar_storage_order", "tovra/Structure-Layout-Pragmas.html"},
  {"#pragma weak", "tovra/Weak-Pragmas.html"},
};
const unsigned doc_urls_count = sizeof doc_urls / sizeof doc_urls[0];

// Code 0 means no option: it names -Werror only when the context requests it and a warning is
// involved. For a real option, a warning entry reported as an error gives -Werror= plus the option
// text after its first two bytes, so -Wunused becomes -Werror=unused. Otherwise the result is a
// copy of the text.
char *
option_name_for_diagnostic (diagnostic_context *context, int code,
                            diagnostic_kind entry_kind, diagnostic_kind kind)
{
  bool was_warning = entry_kind == KIND_WARNING || entry_kind == KIND_PEDWARN;
  if (code == 0)
    {
      if ((was_warning || kind == KIND_WARNING) && context
          && context->werror_requested)
        return strdup_or_die ("-Werror");
      return nullptr;
    }
  tovra_check (code > 0 && (unsigned) code < option_table_size);
  const char *text = option_table[code].text;
  if (was_warning && kind == KIND_ERROR)
    return concat_strings ("-Werror=", text + 2, nullptr);
  return strdup_or_die (text);
}

// Out-of-range codes give null. The D suffix wins over the Fortran one when both are in the mask.
// Each variant is used only if present; otherwise the default suffix is returned, which may itself
// be null.
const char *
lookup_option_url_suffix (int code, unsigned lang_mask)
{
  if (code < 0 || (unsigned) code >= option_table_size)
    return nullptr;
  const option_doc_url *row = &option_doc_urls[code];
  if ((lang_mask & CL_D) && row->d_suffix)
    return row->d_suffix;
  if ((lang_mask & CL_Fortran) && row->fortran_suffix)
    return row->fortran_suffix;
  return row->default_suffix;
}

// The table's suffix is returned borrowed. The Fortran manual link is built at run time and
// returned owned, so the caller must free it.
label_string
get_option_url_suffix (int code, unsigned lang_mask)
{
  if (const char *suffix = lookup_option_url_suffix (code, lang_mask))
    return label_string (suffix);
  if (code < 0 || (unsigned) code >= option_table_size)
    return label_string ();
  // Fortran's own warnings are documented in the Fortran manual; the test
  // is on the languages asked for, since such options are often shared
  // with C++ ("-Wline-truncation").
  const option_entry *option = &option_table[code];
  // The anchor is "#index" followed directly by the full option text, dash included, e.g.
  // #index-Wline-truncation.
  if ((lang_mask & (CL_C | CL_CXX | CL_Fortran)) == CL_Fortran
      && (option->flags & CL_Fortran))
    return label_string::take (
      concat_strings ("quillan/Error-and-Warning-Options.html", "#index",
                      option->text, nullptr));
  return label_string ();
}

// Joins the documentation root and the suffix, freeing the suffix only when it is owned. Code 0,
// or an option without a suffix, gives null.
char *
get_option_url (diagnostic_context *, int code, unsigned lang_mask)
{
  if (code == 0)
    return nullptr;
  label_string suffix = get_option_url_suffix (code, lang_mask);
  if (suffix.text == nullptr)
    return nullptr;
  char *url
    = concat_strings (TOVRA_DOCUMENTATION_ROOT_URL, suffix.text, nullptr);
  if (suffix.owned)
    free (suffix.text);
  return url;
}

label_string
tovra_urlifier::get_url_suffix_for_option (const char *text,
                                           size_t length) const
{
  // Precondition: a non-empty span that starts with a dash.
  tovra_check (length > 0 && text[0] == '-');

  // The span as written first, so that an option spelt with a remappable
  // prefix ("--pie") is not taken for another one ("-fpie").
  char *option_text = strndup_or_die (text, length);
  // lookup_option takes the name without its leading dash; any result at or past the table size
  // means not found.
  size_t code = lookup_option (option_text + 1, m_lang_mask);
  if (code >= option_table_size)
    {
      const char *new_prefix = nullptr;
      // On a miss, the span's old prefix is replaced by the new one, with the rest kept, and the
      // result is looked up again. If that also misses, the code stays past the table.
      if (const char *old_prefix
          = remap_option_prefix (text, length, &new_prefix))
        {
          tovra_check (old_prefix[0] == '-');
          tovra_check (new_prefix != nullptr);
          tovra_check (new_prefix[0] == '-');
          size_t old_len = strlen (old_prefix);
          // The old prefix must fit inside the span, so length minus old_len cannot wrap.
          tovra_check (length >= old_len);
          char *rest = strndup_or_die (text + old_len, length - old_len);
          free (option_text);
          option_text = concat_strings (new_prefix, rest, nullptr);
          free (rest);
          code = lookup_option (option_text + 1, m_lang_mask);
        }
    }
  // The built text is needed only for lookup, so it is freed on every path.
  free (option_text);

  // A found option without documentation falls through to the empty result.
  if (code < option_table_size)
    {
      label_string suffix = get_option_url_suffix ((int) code, m_lang_mask);
      if (suffix.text)
        return suffix;
    }
  return label_string ();
}

label_string
tovra_urlifier::get_url_suffix_for_quoted_text (const char *text,
                                                size_t length) const
{
  if (length == 0)
    return label_string ();

  if (text[0] == '-')
    {
      label_string suffix = get_url_suffix_for_option (text, length);
      if (suffix.text)
        return suffix;
    }

  // Halving over the pragma table; signed bounds, so that a text sorting
  // before the first row ends the search instead of wrapping.
  int lo = 0;
  int hi = (int) doc_urls_count - 1;
  while (lo <= hi)
    {
      int mid = (lo + hi) / 2;
      tovra_check (mid >= 0 && (unsigned) mid < doc_urls_count);
      const char *row = doc_urls[mid].quoted_text;
      int cmp = strncmp (text, row, length);
      if (cmp == 0)
        {
          if (row[length] == '\0')
            return label_string (doc_urls[mid].url_suffix);
          cmp = -1; // a proper prefix of the row sorts before it
        }
      if (cmp < 0)
        hi = mid - 1;
      else
        lo = mid + 1;
    }
  return label_string ();
}

// Returns the documentation root joined with the quoted text's suffix, freeing the suffix only
// when owned; no suffix gives null.
char *
tovra_urlifier::get_url_for_quoted_text (const char *text, size_t length) const
{
  label_string suffix = get_url_suffix_for_quoted_text (text, length);
  if (suffix.text == nullptr)
    return nullptr;
  char *url
    = concat_strings (TOVRA_DOCUMENTATION_ROOT_URL, suffix.text, nullptr);
  if (suffix.owned)
    free (suffix.text);
  return url;
}

// The urlifier is allocated with new, so the caller releases it with delete.
urlifier *
create_tovra_urlifier (unsigned lang_mask)
{
  return new tovra_urlifier (lang_mask);
}
