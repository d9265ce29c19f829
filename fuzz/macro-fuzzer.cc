// Fuzzes macro definitions and expansion: arbitrary bytes are read as a
// source text whose "#define", "#undef" and "#if" lines are handled as the
// directive code handles them, and whose other lines are macro-expanded to
// the end.  The first two bytes pick the language row and a few settings
// (location tracking level, pedantic and traditional warnings, comments
// kept in expansions, unused-macro warnings).  Each definition's textual
// form is built, every expanded token is spelled and its location resolved
// both ways, and diagnostics are formatted, so that bad records, texts or
// locations show up.  An internal error aborts; a fatal error (a file
// named by #include that cannot be read, as praxc would report it) ends
// the input there, as it ends praxc's run.  Run by hand, e.g. (one line)
//   build-fuzz/fuzz/macro_fuzzer -max_total_time=600 -max_len=4096
//     corpus-dir tests/preprocessor-macros/fuzz-corpus

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "libprevex/macro.h"
#include "tests/support/line-maps.h"

namespace
{

line_map_set *current_maps;

void
resolve (location_t loc)
{
  if (loc < RESERVED_LOCATION_COUNT)
    return;
  for (linemap_resolve_kind kind :
       {RESOLVE_SPELLING_POINT, RESOLVE_EXPANSION_POINT})
    {
      const line_map *map = nullptr;
      location_t at = linemap_resolve_location (current_maps, loc, kind, &map);
      if (!map)
        continue;
      expanded_location x = linemap_expand_location (current_maps, map, at);
      // A line past INT_MAX (a line marker can set one) is read back as
      // unsigned; a column never gets that far.
      if (x.column < 0)
        abort ();
    }
}

// A fatal error was reported for the current input.
bool fatal_error_seen;

bool
on_diagnostic (cpp_instance *, cpp_diag_level level, cpp_warn_reason,
               rich_location *richloc, const char *msgid, va_list *ap)
{
  if (level == CPP_DIAG_ICE)
    {
      fprintf (stderr, "internal error: %s\n", msgid);
      abort ();
    }
  if (level == CPP_DIAG_FATAL)
    fatal_error_seen = true;
  char text[512];
  va_list copy;
  va_copy (copy, *ap);
  vsnprintf (text, sizeof text, msgid, copy);
  va_end (copy);
  if (richloc)
    resolve (richloc->get_loc ());
  return true;
}

time_t
fixed_time (cpp_instance *)
{
  return 1700000000;
}

int
answer_attribute (cpp_instance *pfile, bool)
{
  // Reads a parenthesised operand the way a client would.
  const lexed_token *token = cpp_next_token (pfile);
  if (token->type != CPP_OPEN_PAREN)
    return 0;
  for (int depth = 1; depth > 0;)
    {
      token = cpp_next_token (pfile);
      if (token->type == CPP_EOF)
        {
          _cpp_backup_tokens (pfile, 1);
          break;
        }
      if (token->type == CPP_OPEN_PAREN)
        depth++;
      else if (token->type == CPP_CLOSE_PAREN)
        depth--;
    }
  return 1;
}

// The rest of a directive line whose '#' was just read.
void
directive (cpp_instance *pfile, const lexed_token *hash)
{
  cpp_lex_state &lex = pfile->lex;
  lex.directive_mode = 1;
  lex.keep_comments = 0;
  pfile->directive_location = hash->location;
  const lexed_token *name = _cpp_lex_token (pfile);
  const char *word
    = name->type == CPP_NAME ? (const char *) name->val.node.node->text : "";
  if (!strcmp (word, "define"))
    {
      const lexed_token *macro = _cpp_lex_token (pfile);
      if (macro->type == CPP_NAME)
        {
          ident_node *id = macro->val.node.node;
          lex.keep_comments = !pfile->settings.drop_comments_in_expansions;
          if (create_macro_definition (pfile, id, macro->location)
              && id->node_type == IDENT_USER_MACRO)
            {
              const unsigned char *text = cpp_macro_definition (pfile, id);
              if (!text || !memchr (text, 0, 1u << 20))
                abort ();
            }
        }
    }
  else if (!strcmp (word, "undef"))
    {
      const lexed_token *macro = _cpp_lex_token (pfile);
      if (macro->type == CPP_NAME && ident_is_macro (macro->val.node.node)
          && macro->val.node.node->node_type == IDENT_USER_MACRO)
        drop_macro_definition (macro->val.node.node);
    }
  else if (!strcmp (word, "if"))
    {
      lex.expression_mode = 1;
      for (;;)
        {
          location_t loc;
          const lexed_token *t = cpp_next_token_with_location (pfile, &loc);
          if (t->type == CPP_EOF)
            break;
          if (t->type == CPP_PADDING)
            continue;
          resolve (loc);
          cpp_token_text (pfile, t);
        }
      lex.expression_mode = 0;
      while (pfile->context->prev)
        _cpp_pop_context (pfile);
    }
  while (_cpp_lex_token (pfile)->type != CPP_EOF)
    ;
  lex.directive_mode = 0;
  lex.keep_comments = !pfile->settings.drop_comments;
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
  pfile->hooks.source_date_epoch = fixed_time;
  if (pick & 0x80)
    pfile->hooks.query_attribute = answer_attribute;
  cpp_settings &s = pfile->settings;
  s.track_macro_expansion = (unsigned char) ((options >> 1) % 3);
  s.pedantic = (options >> 3) & 1;
  s.warn_traditional = (options >> 4) & 1;
  s.warn_unused_macros = (options >> 5) & 1;
  s.warn_c90_c99_compat = (pick >> 6) & 1;
  if (options & 0x40)
    s.drop_comments = 0;
  if (options & 0x80)
    s.drop_comments_in_expansions = 0;
  check_settings (pfile);
  cpp_setup_converters (pfile);

  std::vector<unsigned char> text (data, data + size);
  text.push_back ('\n');
  text.resize (text.size () + 16, 0);
  push_input_buffer (pfile, text.data (), size, false);

  fatal_error_seen = false;
  while (!fatal_error_seen)
    {
      location_t loc;
      const lexed_token *token = cpp_next_token_with_location (pfile, &loc);
      if (token->type == CPP_EOF)
        break;
      if (token->type == CPP_PADDING)
        continue;
      if (token->type == CPP_HASH && (token->flags & TOKEN_LINE_START)
          && !pfile->context->prev)
        {
          directive (pfile, token);
          continue;
        }
      resolve (loc);
      cpp_token_text (pfile, token);
    }

  cpp_destroy_instance (pfile);
  free_line_maps (maps);
  return 0;
}
