// Fuzzes the token lexer: arbitrary bytes are lexed to the end of the
// input through a preprocessor instance.  The first two bytes pick the
// language row and a few settings (warning levels, kept comments,
// trigraphs, module lines, preprocessed input, header names); the rest is
// the source text.  Every token is spelled and every diagnostic formatted
// and its locations expanded, so that bad texts or locations show up; a
// raw string must come back spelled as it stands in the source.
// Run by hand, e.g. (one line)
//   build-fuzz/fuzz/lexer_fuzzer -max_total_time=1200 -max_len=4096
//     corpus-dir tests/preprocessor-lexer/fuzz-corpus

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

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
  // Parts of the library not built yet say so when a directive needs
  // them; that is no fault of the lexer.
  if (level == CPP_DIAG_ICE && strstr (msgid, "not available in this build"))
    return true;
  if (level == CPP_DIAG_ICE || level == CPP_DIAG_FATAL)
    {
      fprintf (stderr, "internal error from the lexer: %s\n", msgid);
      abort ();
    }
  char text[512];
  va_list copy;
  va_copy (copy, *ap);
  vsnprintf (text, sizeof text, msgid, copy);
  va_end (copy);
  if (richloc)
    for (unsigned i = 0; i < richloc->get_num_locations (); i++)
      {
        const location_range *range = richloc->range_at (i);
        expand (range->loc);
        if (range->label)
          {
            label_string label = range->label->text_for_range (i);
            if (label.owned)
              free (label.text);
          }
      }
  return true;
}

// Whether TOKEN is a raw string literal (with or without a user-defined
// suffix).
bool
raw_string_p (const lexed_token *token)
{
  bool string_kind
    = (token->type >= CPP_STRING && token->type <= CPP_UTF8STRING)
      || (token->type >= CPP_STRING_USERDEF
          && token->type <= CPP_UTF8STRING_USERDEF);
  if (!string_kind)
    return false;
  const char *p = token->val.str.text;
  while (*p == 'L' || *p == 'u' || *p == 'U' || *p == '8')
    p++;
  return p[0] == 'R' && p[1] == '"';
}

// A raw string's text, up to its closing quote, is the source as written:
// every splice (with its blanks and tabs) and trigraph that the line
// cleaning took out is given back.  Only line ends of a carriage return
// are not, so SOURCE without them must hold the text as it is.
void
check_raw_string (const lexed_token *token,
                  const std::vector<unsigned char> &source)
{
  if (memchr (source.data (), '\r', source.size ()))
    return;
  // The suffix, which may hold a splice of its own, is left out.
  const char *text = token->val.str.text;
  size_t length = token->val.str.len;
  while (length && text[length - 1] != '"')
    length--;
  if (!memmem (source.data (), source.size (), text, length))
    {
      fprintf (stderr, "a raw string is not spelled as written: %.*s\n",
               (int) length, text);
      abort ();
    }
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
  maps->default_range_bits = (options & 1) ? 5 : 0;
  linemap_add (maps, LC_ENTER, 0, "fuzz.c", 1);
  linemap_line_start (maps, 1, 80);
  current_maps = maps;

  cpp_instance *pfile
    = cpp_create_instance (pick % CPP_LANG_COUNT, nullptr, maps, nullptr);
  pfile->hooks.diagnostic = on_diagnostic;
  cpp_settings &s = pfile->settings;
  s.warn_invalid_utf8 = (pick >> 5) % 3;
  s.warn_bidi = (unsigned char) ((options >> 1) & 7);
  s.pedantic = (options >> 4) & 1;
  s.warn_comment_in_comment = 1;
  s.warn_c90_c99_compat = 1;
  s.warn_cxx11_compat = true;
  s.normalization_check = (pick >> 7) ? 0 : 1;
  s.fallthrough_level = (unsigned char) ((pick >> 5) % 6);
  // Assembler input is read as praxc reads it: '$' is no identifier
  // character there.
  if (s.language == CPP_LANG_ASM)
    s.dollars_in_identifiers = 0;
  if (options & 0x20)
    {
      s.drop_comments = 0;
      pfile->lex.keep_comments = 1;
    }
  if (options & 0x40)
    {
      s.trigraphs = !s.trigraphs;
      s.module_directives = s.is_cxx;
    }
  // Include directives stop at the nesting limit, before any file is
  // looked up.
  s.include_depth_limit = 1;
  bool already_clean = (options & 0x80) && (options & 0x40);
  if (already_clean)
    s.preprocessed = 1;
  check_settings (pfile);
  cpp_setup_converters (pfile);
  bidi_reset ();

  // The text as the file reader leaves it.
  const std::vector<unsigned char> source (data, data + size);
  std::vector<unsigned char> text (data, data + size);
  text.push_back ('\n');
  text.resize (text.size () + 16, 0);
  push_input_buffer (pfile, text.data (), size, already_clean);
  if ((options & 0x80) && !(options & 0x40))
    pfile->lex.header_name_mode = 1;

  // Every token takes at least one byte, and at most one end-of-line token
  // stands between two of them.
  size_t limit = 2 * size + 100;
  const lexed_token *previous = nullptr;
  lexed_token last = {};
  for (size_t n = 0;; n++)
    {
      if (n > limit)
        {
          fprintf (stderr, "the lexer does not reach the end of its input\n");
          abort ();
        }
      const lexed_token *token
        = (pick & 0x10) ? _cpp_lex_token (pfile) : cpp_lex_one_token (pfile);
      if (token->type == CPP_EOF)
        break;
      expand (token->location);
      if (raw_string_p (token))
        check_raw_string (token, source);
      if (token_spelling_category_of (token->type) != SPELL_NONE)
        {
          const char *spelling = cpp_token_text (pfile, token);
          if (spelling == nullptr)
            abort ();
          if (previous)
            tokens_need_space (pfile, &last, token);
          last = *token;
          previous = &last;
        }
    }

  cpp_destroy_instance (pfile);
  free_line_maps (maps);
  return 0;
}
