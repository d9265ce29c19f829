// Quoting of source lines under a diagnostic: the character policy that
// decides how wide each character is and how it is printed (plain or
// escaped), and helpers of the layout that tests check on their own.
#ifndef TOVRA_DIAGNOSTIC_SHOW_LOCUS_H
#define TOVRA_DIAGNOSTIC_SHOW_LOCUS_H

#include "tovra/diagnostic.h"

typedef void (*print_codepoint_fn) (pretty_printer *pp,
                                    const decoded_codepoint &cp);

// The width rules of cpp_char_column_policy plus the printer of one
// decoded character.
struct source_print_policy : cpp_char_column_policy
{
  source_print_policy (int tab_stop, int (*width) (uint32_t),
                       print_codepoint_fn printer)
      : cpp_char_column_policy (tab_stop, width), print_fn (printer)
  {
  }
  print_codepoint_fn print_fn;
};

void print_plain_codepoint (pretty_printer *pp, const decoded_codepoint &cp);
// The width print_plain_codepoint gives CP: 4 for a C0 control character
// (its escape), cpp_wcwidth otherwise.
int plain_codepoint_width (uint32_t cp);
void print_unicode_escaped (pretty_printer *pp, const decoded_codepoint &cp);
void print_byte_escaped (pretty_printer *pp, const decoded_codepoint &cp);
int unicode_escape_width (uint32_t cp);
int byte_escape_width (uint32_t cp);

// The policy quoting uses for RICHLOC under CONTEXT's settings.
source_print_policy make_policy (const diagnostic_context &context,
                                 const rich_location &richloc);

// LENGTH less the trailing run of blanks, tabs and carriage returns.
int get_line_bytes_without_trailing_whitespace (const char *line, int length);

// The label the self-tests attach to ranges: one text for every index.
class fixed_text_label : public location_label
{
public:
  explicit fixed_text_label (const char *text) : m_text (text) {}
  ~fixed_text_label () override;
  label_string text_for_range (unsigned range_idx) const override;

private:
  const char *m_text;
};

// Runs the quoting self-tests (for every line-table case).
void show_locus_selftests ();

#endif
