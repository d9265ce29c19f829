// Fuzzes the directive layer: arbitrary bytes are read as a main file
// through a preprocessor instance, in token mode or in directives-only
// mode.  The first two bytes pick the language row and the settings
// (pedantic, preprocessed input, directives-only, kept comments,
// traditional and compatibility warnings, includes allowed, a -A/-U style
// text taken from the first line); the rest is the main file.
//
// Includes read only a small tree in a scratch directory that is the
// working directory while the fuzzer runs: with includes allowed every '/'
// of the input becomes '_', so no name reaches outside the tree (the
// price: no comments in that mode); otherwise the nesting limit stops
// every include before a lookup.  Every token is spelled and every
// diagnostic formatted with its locations expanded.  Run by hand, e.g.
// (one line)
//   build-fuzz/fuzz/directives_fuzzer -max_total_time=900 -max_len=4096
//     corpus-dir tests/preprocessor-directives/fuzz-corpus

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "libprevex/directives.h"
#include "tests/support/line-maps.h"

namespace
{

line_map_set *current_maps;

void
expand (location_t loc)
{
  if (!current_maps)
    return;
  location_span span = get_location_span (current_maps, loc);
  for (location_t l : {span.m_start, span.m_finish})
    {
      location_t spelling = linemap_resolve_location (
        current_maps, l, RESOLVE_SPELLING_POINT, nullptr);
      const ordinary_line_map *map
        = linemap_ordinary_map_lookup (current_maps, spelling);
      if (map)
        {
          // #line takes any 32-bit number, so the line may show as
          // negative; the column may not.
          expanded_location x
            = linemap_expand_location (current_maps, map, spelling);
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
  // them; that is no fault of the directives.
  if (level == CPP_DIAG_ICE && strstr (msgid, "not available in this build"))
    return true;
  if (level == CPP_DIAG_ICE)
    {
      fprintf (stderr, "internal error: %s\n", msgid);
      abort ();
    }
  char text[1024];
  va_list copy;
  va_copy (copy, *ap);
  vsnprintf (text, sizeof text, msgid, copy);
  va_end (copy);
  if (richloc)
    for (unsigned i = 0; i < richloc->get_num_locations (); i++)
      expand (richloc->range_at (i)->loc);
  return true;
}

// Files entered so far.  Past a limit every further include fails on the
// nesting limit: a file that includes itself several times at each level
// reads a number of copies exponential in the depth, a slow input but no
// fault.
unsigned files_entered;
const unsigned files_entered_limit = 64;

void
on_file_change (cpp_instance *pfile, const ordinary_line_map *map)
{
  if (map && map->file_name)
    (void) strlen (map->file_name);
  if (map && map->reason == LC_ENTER && ++files_entered > files_entered_limit)
    pfile->settings.include_depth_limit = 0;
}

void
on_include (cpp_instance *, location_t loc, const unsigned char *,
            const char *name, int, const lexed_token **comments)
{
  expand (loc);
  (void) strlen (name);
  if (comments)
    for (const lexed_token **c = comments; *c; c++)
      if ((*c)->type != CPP_COMMENT)
        abort ();
}

void
on_ident (cpp_instance *, location_t loc, const unsigned char *text,
          size_t length)
{
  expand (loc);
  if (length < 2 || text[0] != '"' || text[length - 1] != '"')
    abort ();
}

const char *
suggest (cpp_instance *, const char *name, const char *const *candidates)
{
  // Suggests the first candidate that starts with the same letter.
  for (const char *const *c = candidates; *c; c++)
    if ((*c)[0] == name[0])
      return *c;
  return nullptr;
}

unsigned long directives_only_sum;

void
directives_only_output (cpp_instance *pfile, int kind, void *data, ...)
{
  va_list ap;
  va_start (ap, data);
  if (kind == DIRECTIVES_ONLY_TEXT)
    {
      unsigned lines = va_arg (ap, unsigned);
      const unsigned char *start = va_arg (ap, const unsigned char *);
      size_t length = va_arg (ap, size_t);
      unsigned newlines = 0;
      for (size_t i = 0; i < length; i++)
        {
          directives_only_sum += start[i];
          newlines += start[i] == '\n' || start[i] == '\r';
        }
      // Every line end counted is in the text (a CR LF counts once).
      if (lines > newlines)
        abort ();
    }
  else if (kind == DIRECTIVES_ONLY_LOCATION)
    expand (va_arg (ap, location_t));
  else if (kind == DIRECTIVES_ONLY_TOKEN)
    {
      const lexed_token *token = va_arg (ap, const lexed_token *);
      expand (va_arg (ap, location_t));
      if (token_spelling_category_of (token->type) != SPELL_NONE)
        (void) cpp_token_text (pfile, token);
    }
  else
    abort ();
  va_end (ap);
}

struct tree_file
{
  const char *name;
  const char *text;
};

const tree_file tree_files[] = {
  {"a.h", "#ifndef A_H\n#define A_H\nint a;\n#endif\n"},
  {"b.h", "#include_next <b.h>\nb\n"},
  {"c.h", "#if 1\n#ifdef X\n#else\n#include \"a.h\"\n#endif\n"},
  {"d.h", "# 1 \"d.h\" 3\n#line 7 \"e.h\"\n#import \"a.h\"\n"},
  {"e.h", "\xef\xbb\xbf#pragma once\ne\n"},
  {"inc/b.h", "#include_next <b.h>\ninner\n"},
  {"inc2/b.h", "#error last\n"},
  {"inc/x.h", "#include \"x.h\"\n"},
};
const char *const tree_dirs[] = {"inc", "inc2", "dir.h"};
std::string tree_root;

void
remove_tree ()
{
  if (tree_root.empty () || chdir (tree_root.c_str ()) != 0)
    return;
  unlink ("main.c");
  for (const tree_file &f : tree_files)
    unlink (f.name);
  for (const char *d : tree_dirs)
    rmdir (d);
  if (chdir ("/") == 0)
    rmdir (tree_root.c_str ());
}

// The scratch tree the includes may read, made on the first call and
// removed at exit.
void
make_tree ()
{
  if (!tree_root.empty ())
    return;
  const char *tmp = getenv ("TMPDIR");
  std::string dir
    = std::string (tmp && *tmp ? tmp : "/tmp") + "/directives-fuzz-XXXXXX";
  if (!mkdtemp (&dir[0]) || chdir (dir.c_str ()) != 0)
    abort ();
  tree_root = dir;
  atexit (remove_tree);
  for (const char *d : tree_dirs)
    mkdir (d, 0777);
  for (const tree_file &f : tree_files)
    {
      FILE *out = fopen (f.name, "wb");
      if (!out)
        abort ();
      fputs (f.text, out);
      fclose (out);
    }
}

search_dir quote_dir = {};
search_dir angle_dirs[2] = {};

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
  make_tree ();

  bool includes = options & 0x01;
  std::string text ((const char *) data, size);
  if (includes)
    for (char &c : text)
      if (c == '/')
        c = '_';
  FILE *out = fopen ("main.c", "wb");
  if (!out)
    abort ();
  fwrite (text.data (), 1, text.size (), out);
  fclose (out);

  files_entered = 0;
  line_map_set *maps = (line_map_set *) calloc (1, sizeof (line_map_set));
  linemap_set_init (maps, BUILTINS_LOCATION);
  maps->default_range_bits = 5;
  current_maps = maps;

  cpp_instance *pfile
    = cpp_create_instance (pick % CPP_LANG_COUNT, nullptr, maps, nullptr);
  cpp_client_hooks &h = pfile->hooks;
  h.diagnostic = on_diagnostic;
  h.on_file_change = on_file_change;
  h.on_include = on_include;
  h.on_ident = on_ident;
  if (pick & 0x80)
    h.suggest_directive = suggest;
  cpp_settings &s = pfile->settings;
  s.pedantic = (options >> 1) & 1;
  s.preprocessed = (options >> 2) & 1;
  s.directives_only = (options >> 3) & 1;
  s.drop_comments = !((options >> 4) & 1);
  s.warn_traditional = (options >> 5) & 1;
  s.warn_c11_c23_compat = (options >> 5) & 1;
  s.warn_unused_macros = (options >> 6) & 1;
  s.module_directives = s.is_cxx && (pick & 0x40);
  s.include_depth_limit = includes ? 6 : 1;
  pfile->lex.keep_comments = !s.drop_comments;

  quote_dir.name = "inc";
  quote_dir.next = &angle_dirs[0];
  angle_dirs[0].name = "inc";
  angle_dirs[0].next = &angle_dirs[1];
  angle_dirs[1].name = "inc2";
  angle_dirs[1].next = nullptr;
  angle_dirs[1].sysp = 1;
  set_include_chains (pfile, &quote_dir, &angle_dirs[0], false);

  check_settings (pfile);
  cpp_setup_converters (pfile);

  if (cpp_read_main_source (pfile, "main.c", false))
    {
      // The first line, as a command-line assertion or undefinition.
      if (options & 0x80)
        {
          size_t end = text.find_first_of ("\n\r");
          std::string first
            = text.substr (0, end == std::string::npos ? text.size () : end);
          first = first.substr (0, strlen (first.c_str ()));
          if (pick & 0x20)
            unassert_from_text (pfile, first.c_str ());
          else if (pick & 0x10)
            undefine_macro_by_name (pfile, first.c_str ());
          else
            assert_from_text (pfile, first.c_str ());
        }

      if (s.directives_only)
        cpp_directive_only_process (pfile, nullptr, directives_only_output);
      else
        {
          // Every token takes at least one byte of some file read, the files
          // of the tree are small and only so many files are entered (a
          // linemarker with flag 1 enters one too, without reading it).
          size_t limit = 64 * (size + 1000) * (files_entered_limit + 2);
          for (size_t n = 0;; n++)
            {
              if (n > limit)
                {
                  fprintf (stderr, "no end of the input\n");
                  abort ();
                }
              const lexed_token *token = cpp_next_token (pfile);
              if (token->type == CPP_EOF)
                break;
              expand (token->location);
              if (token_spelling_category_of (token->type) != SPELL_NONE)
                (void) cpp_token_text (pfile, token);
            }
        }
    }
  cpp_finish_instance (pfile, nullptr, nullptr);
  cpp_destroy_instance (pfile);
  current_maps = nullptr;
  free_line_maps (maps);
  return 0;
}
