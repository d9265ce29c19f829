// Fuzzes the #if evaluator: arbitrary bytes are evaluated as the
// expression of an #if line.  The first byte picks the language row, the
// second the precision (32, 64, 100 or 128 bits), char signedness and
// warning settings; the rest is the text after "#if ".  Numbers are
// classified and interpreted on the way; every diagnostic is formatted and
// its location expanded; the instance must come back balanced (no skipped
// evaluation left over, the directive line read to its end).
// Run by hand, e.g. (one line)
//   build-fuzz/fuzz/expr_fuzzer -max_total_time=900 -max_len=4096
//     corpus-dir tests/preprocessor-expr/fuzz-corpus

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "libprevex/expr.h"
#include "libprevex/lex-internal.h"
#include "tests/support/line-maps.h"

namespace
{

line_map_set *current_maps;

void
expand (location_t loc)
{
  location_span span = get_location_span (current_maps, loc);
  for (location_t l : {span.m_start, span.m_finish})
    {
      const ordinary_line_map *map
        = linemap_ordinary_map_lookup (current_maps, l);
      if (map)
        {
          expanded_location x = linemap_expand_location (current_maps, map, l);
          // A line past INT_MAX (a line marker can set one) is read back as
          // unsigned; a column never gets that far.
          if (x.column < 0)
            abort ();
        }
    }
}

bool
on_diagnostic (cpp_instance *, cpp_diag_level level, cpp_warn_reason,
               rich_location *richloc, const char *msgid, va_list *ap)
{
  // The one internal error allowed: a part of the library not built yet
  // (assertions, for '#').
  if ((level == CPP_DIAG_ICE || level == CPP_DIAG_FATAL)
      && strstr (msgid, "is not available in this build") == nullptr)
    {
      fprintf (stderr, "internal error from the evaluator: %s\n", msgid);
      abort ();
    }
  // The diagnostics engine's quoting directives are no printf conversions.
  std::vector<char> format;
  for (const char *p = msgid; *p; p++)
    if (p[0] == '%' && (p[1] == '<' || p[1] == '>'))
      p++;
    else
      format.push_back (*p);
  format.push_back (0);
  char text[512];
  va_list copy;
  va_copy (copy, *ap);
  vsnprintf (text, sizeof text, format.data (), copy);
  va_end (copy);
  if (richloc)
    for (unsigned i = 0; i < richloc->get_num_locations (); i++)
      expand (richloc->range_at (i)->loc);
  return true;
}

} // namespace

extern "C" int
LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  if (size < 2)
    return 0;
  uint8_t pick = data[0];
  uint8_t options = data[1];
  data += 2;
  size -= 2;

  line_map_set *maps = (line_map_set *) calloc (1, sizeof (line_map_set));
  linemap_set_init (maps, BUILTINS_LOCATION);
  maps->default_range_bits = 5;
  linemap_add (maps, LC_ENTER, 0, "fuzz.c", 1);
  linemap_line_start (maps, 1, 80);
  current_maps = maps;

  int language = pick % CPP_LANG_COUNT;
  cpp_instance *pfile = cpp_create_instance (language, nullptr, maps, nullptr);
  pfile->hooks.diagnostic = on_diagnostic;
  cpp_settings &s = pfile->settings;
  static const unsigned precisions[] = {32, 64, 100, 128};
  s.intmax_bits = precisions[options & 3];
  s.unsigned_char = (options >> 2) & 1;
  s.wchar_unsigned = (options >> 3) & 1;
  s.pedantic = (options >> 4) & 1;
  s.warn_undef = 1;
  s.warn_sign_change_in_if = (options >> 5) & 1;
  s.warn_traditional = (options >> 6) & 1;
  s.warn_long_long = (options >> 7) & 1;
  s.warn_c11_c23_compat = (signed char) ((pick >> 5) % 3) - 1;
  cpp_setup_converters (pfile);

  // A macro name for "defined" (the node only; there is no definition).
  ident_node *macro = cpp_lookup_identifier (pfile, "M", 1);
  macro->node_type = IDENT_USER_MACRO;

  // The line "#if TEXT" as the file reader leaves it.
  std::vector<unsigned char> text = {'#', 'i', 'f', ' '};
  text.insert (text.end (), data, data + size);
  size_t length = text.size ();
  text.push_back ('\n');
  text.resize (text.size () + 16, 0);
  push_input_buffer (pfile, text.data (), length, false);
  fetch_next_line (pfile);
  pfile->lex.directive_mode = 1;
  cpp_lex_one_token (pfile); // #
  cpp_lex_one_token (pfile); // if

  evaluate_if_expression (pfile, (pick & 1) != 0);
  if (pfile->lex.skip_evaluation != 0)
    {
      fprintf (stderr, "skipped evaluation left at %u\n",
               pfile->lex.skip_evaluation);
      abort ();
    }
  // The rest of the directive line, as the directive's end discards it;
  // each token takes at least one byte.
  for (size_t n = 0;; n++)
    {
      if (n > length + 2)
        {
          fprintf (stderr, "the directive line does not end\n");
          abort ();
        }
      if (_cpp_lex_token (pfile)->type == CPP_EOF)
        break;
    }
  pfile->lex.directive_mode = 0;

  macro->node_type = IDENT_VOID;
  cpp_destroy_instance (pfile);
  free_line_maps (maps);
  return 0;
}
