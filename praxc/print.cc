// The preprocessed text: each token with a blank before it where its flags
// or the need to keep it apart from the token before ask for one, each
// source line on its own output line, and "# LINE "FILE" FLAGS" markers
// where the text changes file or jumps lines (unless -P).  Pragmas the
// preprocessor does not act on come out as "#pragma" lines of their own.

#include "praxc/praxc.h"

#include <cstring>

#include "pragma-registry.h"
#include "tovra/input.h"
#include "tovra/opts.h"
#include "tovra/opts/common-handler.h"

namespace
{

// More blank lines than this between two source lines become a marker.
const linenum_type max_blank_lines = 8;

struct printer
{
  FILE *out;
  bool discard;            // -M, -MM: the text is not wanted
  int scanning_macros;     // inside an -imacros file
  const lexed_token *prev; // last token written on this line; null at its
                           // start
  const lexed_token *padding_source; // spacing a padding run stands for
  bool seen_padding;
  bool line_has_text;
  bool trailing_backslash; // the line ends in a stray '\'
  linenum_type line;       // source line of the output line
  // A marker not yet written: a file change followed by nothing yet.  A
  // rename of the same file before any text only changes its line.
  bool marker_pending;
  linenum_type marker_line;
  const char *marker_file;
  const char *marker_flags;
  // -include files still to read, and whether one is being read.
  vec<const char *> includes;
  unsigned next_include;
  bool in_include;
  // After a pragma written in the middle of a source line, the rest of
  // that line goes back to it on a fresh output line.
  bool resync;
  linenum_type resync_line;
  const char *resync_file;
};

printer pr;

bool
writing ()
{
  return !pr.discard && pr.scanning_macros == 0;
}

// Ends the output line when it has text.  A stray backslash last on the
// line would join it with the next when read again, so an empty comment
// separates them.
void
end_line ()
{
  if (!pr.line_has_text)
    return;
  if (pr.trailing_backslash)
    fputs ("/**/", pr.out);
  putc ('\n', pr.out);
  pr.line++;
  pr.line_has_text = false;
  pr.trailing_backslash = false;
}

// A file name inside a marker: quotes and backslashes escaped, control
// bytes in octal.
void
write_quoted_name (const char *name)
{
  putc ('"', pr.out);
  for (const unsigned char *p = (const unsigned char *) name; *p; p++)
    {
      if (*p == '"' || *p == '\\')
        {
          putc ('\\', pr.out);
          putc (*p, pr.out);
        }
      else if (*p < 0x20 || *p == 0x7f)
        fprintf (pr.out, "\\%03o", *p);
      else
        putc (*p, pr.out);
    }
  putc ('"', pr.out);
}

void
flush_marker ()
{
  if (!pr.marker_pending)
    return;
  pr.marker_pending = false;
  fprintf (pr.out, "# %u ", pr.marker_line);
  write_quoted_name (pr.marker_file);
  fputs (pr.marker_flags, pr.out);
  putc ('\n', pr.out);
}

void
write_marker (linenum_type line, const char *file, const char *flags)
{
  end_line ();
  if (pr.marker_pending
      && !(*flags == '\0' && strcmp (file, pr.marker_file) == 0))
    flush_marker ();
  if (!pr.marker_pending)
    pr.marker_flags = flags;
  pr.marker_pending = true;
  pr.marker_line = line;
  pr.marker_file = file;
  pr.line = line;
}

// Brings the output to source line LINE of the current file.
void
move_to_line (linenum_type line, const char *file)
{
  end_line ();
  if (line == pr.line)
    return;
  flush_marker ();
  if (line > pr.line && line - pr.line <= max_blank_lines)
    {
      while (pr.line < line)
        {
          putc ('\n', pr.out);
          pr.line++;
        }
      return;
    }
  if (praxc.line_markers)
    write_marker (line, file, "");
  else
    {
      if (line > pr.line)
        putc ('\n', pr.out);
      pr.line = line;
    }
}

void
push_next_include (cpp_instance *cpp)
{
  while (pr.next_include < pr.includes.length ())
    {
      const char *name = pr.includes[pr.next_include++];
      if (push_command_line_include (cpp, name))
        {
          pr.in_include = true;
          return;
        }
    }
  pr.in_include = false;
}

void
on_file_change (cpp_instance *cpp, const ordinary_line_map *map)
{
  if (!map)
    return;
  if (writing ())
    {
      const char *flags = "";
      bool system = map->sysp != 0;
      bool extern_c = map->sysp == 2;
      if (map->reason == LC_ENTER && !MAIN_FILE_P (map))
        flags = extern_c ? " 1 3 4" : system ? " 1 3" : " 1";
      else if (map->reason == LC_LEAVE)
        flags = extern_c ? " 2 3 4" : system ? " 2 3" : " 2";
      else
        flags = extern_c ? " 3 4" : system ? " 3" : "";
      if (praxc.line_markers)
        write_marker (map->start_line, map->file_name, flags);
      else
        {
          end_line ();
          pr.line = map->start_line;
        }
    }
  // Back in the main file from a -include file: the next one follows.
  if (map->reason == LC_LEAVE && MAIN_FILE_P (map) && pr.in_include)
    push_next_include (cpp);
}

void
on_line_change (cpp_instance *, const lexed_token *token, int parsing_args)
{
  if (!writing () || parsing_args || token->type == CPP_EOF)
    return;
  expanded_location where = expand_location (token->location);
  // A pragma run by _Pragma in the middle of a line announces that line
  // again: the line goes on.
  if (pr.line_has_text && (linenum_type) where.line == pr.line)
    return;
  pr.resync = false;
  move_to_line ((linenum_type) where.line, where.file);
  pr.prev = nullptr;
  pr.padding_source = nullptr;
  pr.seen_padding = false;
}

// LOCATION is where the token stands in the source: for a token of a
// macro expansion, the macro's use.
void
write_token (cpp_instance *cpp, const lexed_token *token, location_t location)
{
  // The spacing the token asks for: its own, or that of the token a
  // padding run stands for.
  bool blank = (token->flags & TOKEN_SPACE_BEFORE) != 0;
  if (pr.seen_padding)
    blank = pr.padding_source
            && (pr.padding_source->flags & TOKEN_SPACE_BEFORE) != 0;

  // Where the token stands: for a token of a macro expansion, the macro's
  // use.
  location_t at = linemap_resolve_location (line_table, location,
                                            RESOLVE_EXPANSION_POINT, nullptr);
  expanded_location where = expand_location (at);

  // What follows a pragma on its source line goes on after a fresh marker.
  if (pr.resync)
    {
      pr.resync = false;
      if (where.file)
        move_to_line ((linenum_type) where.line, where.file);
      else
        move_to_line (pr.resync_line, pr.resync_file);
      pr.prev = nullptr;
    }
  flush_marker ();
  if (pr.prev == nullptr)
    {
      // First on its line: it goes to its column; a blank before it at
      // column 1 is kept as one.
      int width = where.column > 1 ? where.column - 1 : blank ? 1 : 0;
      for (int i = 0; i < width; i++)
        putc (' ', pr.out);
      // A '#' that did not start its source line would start a directive
      // when read again.
      if (width == 0 && token->type == CPP_HASH
          && !(token->flags & TOKEN_LINE_START))
        putc (' ', pr.out);
    }
  else if (blank || tokens_need_space (cpp, pr.prev, token))
    putc (' ', pr.out);

  write_token_spelling (token, pr.out);
  pr.line_has_text = true;
  pr.trailing_backslash = token->type == CPP_OTHER && token->val.str.len == 1
                          && token->val.str.text[0] == '\\';
  pr.prev = token;
  pr.padding_source = nullptr;
  pr.seen_padding = false;
}

// ---------------------------------------------------------------------
// Pragmas.

// A pragma the compiler proper registers for its preprocessing step.  It
// is deferred: its line comes back as a PRAGMA token (whose number is the
// row's index), the line's tokens and a PRAGMA_EOL, and is written out
// with its tokens macro-expanded.
struct deferred_pragma
{
  const char *space;
  const char *name;
};

vec<deferred_pragma> deferred_pragmas;

void
register_deferred (cpp_instance *cpp, const char *space, const char *name)
{
  register_deferred_pragma (cpp, space, name, deferred_pragmas.length (), true,
                            false);
  deferred_pragmas.safe_push ({space, name});
}

// The directives of OpenMP and of OpenACC: their operands name variables
// and take expressions, so macros in them are expanded.
const char *const openmp_names[]
  = {"allocate", "assume",        "assumes",      "atomic",   "barrier",
     "begin",    "cancel",        "cancellation", "critical", "declare",
     "depobj",   "dispatch",      "distribute",   "end",      "error",
     "flush",    "for",           "interop",      "loop",     "masked",
     "master",   "metadirective", "nothing",      "ordered",  "parallel",
     "requires", "scan",          "scope",        "section",  "sections",
     "simd",     "single",        "target",       "task",     "taskgroup",
     "taskloop", "taskwait",      "taskyield",    "teams",    "threadprivate",
     "tile",     "unroll"};
const char *const openmp_simd_names[] = {"declare", "simd"};
const char *const openacc_names[]
  = {"atomic",    "cache", "data",     "declare", "enter",    "exit",
     "host_data", "init",  "kernels",  "loop",    "parallel", "routine",
     "serial",    "set",   "shutdown", "update",  "wait"};

void
register_compiler_pragmas (cpp_instance *cpp)
{
  deferred_pragmas.truncate (0);
  if (option_int (&program_options, OPT_fopenmp))
    for (const char *name : openmp_names)
      register_deferred (cpp, "omp", name);
  else if (option_int (&program_options, OPT_fopenmp_simd))
    for (const char *name : openmp_simd_names)
      register_deferred (cpp, "omp", name);
  if (option_int (&program_options, OPT_fopenacc))
    for (const char *name : openacc_names)
      register_deferred (cpp, "acc", name);
}

// Starts the output line of a pragma at its source line.
void
begin_pragma_line (location_t location)
{
  expanded_location where = expand_location (location);
  end_line ();
  if (where.file)
    move_to_line ((linenum_type) where.line, where.file);
  flush_marker ();
  fputs ("#pragma", pr.out);
  pr.line_has_text = true;
  pr.resync = false;
  pr.resync_line = (linenum_type) where.line;
  pr.resync_file = where.file;
}

// Ends the line of a pragma: what follows on the same source line is
// written after a fresh marker.
void
end_pragma_line ()
{
  end_line ();
  pr.resync = true;
  pr.prev = nullptr;
  pr.padding_source = nullptr;
  pr.seen_padding = false;
}

// A pragma the preprocessor does not know: its line as written, the
// tokens read unexpanded up to the end of the directive.
void
on_unknown_pragma (cpp_instance *cpp, location_t location)
{
  if (!writing ())
    return;
  begin_pragma_line (location);
  const lexed_token *prev = nullptr;
  for (const lexed_token *token = cpp_next_token (cpp); token->type != CPP_EOF;
       token = cpp_next_token (cpp))
    {
      if (token->type == CPP_PADDING)
        continue;
      if (!prev || (token->flags & TOKEN_SPACE_BEFORE)
          || tokens_need_space (cpp, prev, token))
        putc (' ', pr.out);
      write_token_spelling (token, pr.out);
      prev = token;
    }
  end_pragma_line ();
}

// The PRAGMA token of a deferred pragma: "#pragma" and its names; the
// tokens after it follow as usual.
void
write_pragma_start (const lexed_token *token)
{
  begin_pragma_line (token->location);
  if (token->val.pragma < deferred_pragmas.length ())
    {
      const deferred_pragma &p = deferred_pragmas[token->val.pragma];
      if (p.space)
        fprintf (pr.out, " %s", p.space);
      fprintf (pr.out, " %s", p.name);
    }
  pr.prev = token;
  pr.padding_source = nullptr;
  pr.seen_padding = false;
}

} // namespace

void
setup_printer (cpp_instance *cpp, FILE *out, bool discard)
{
  pr.out = out;
  pr.discard = discard;
  pr.line = 1;
  cpp_client_hooks *hooks = cpp_get_client_hooks (cpp);
  hooks->on_file_change = on_file_change;
  hooks->on_line_change = on_line_change;
  hooks->on_unknown_pragma = on_unknown_pragma;
  register_compiler_pragmas (cpp);
}

void
scan_macros_file (cpp_instance *cpp, const char *name)
{
  pr.scanning_macros++;
  if (push_command_line_macros (cpp, name))
    while (cpp_next_token (cpp)->type != CPP_EOF)
      ;
  pr.scanning_macros--;
}

void
queue_command_line_includes (cpp_instance *cpp)
{
  for (const praxc_deferred_option &option : praxc.deferred)
    if (option.code == OPT_include)
      pr.includes.safe_push (option.arg);
  push_next_include (cpp);
}

void
print_translation_unit (cpp_instance *cpp)
{
  for (;;)
    {
      location_t location;
      const lexed_token *token = cpp_next_token_with_location (cpp, &location);
      if (token->type == CPP_EOF)
        break;
      if (!writing ())
        continue;
      if (token->type == CPP_PADDING)
        {
          // The first padding with a source decides the spacing; one
          // without a source only keeps tokens apart, which the check of
          // write_token does anyway.
          if (!pr.seen_padding || !pr.padding_source)
            pr.padding_source = token->val.source;
          pr.seen_padding = true;
          continue;
        }
      if (token->type == CPP_PRAGMA)
        write_pragma_start (token);
      else if (token->type == CPP_PRAGMA_EOL)
        end_pragma_line ();
      else
        write_token (cpp, token, location);
    }
  if (writing ())
    {
      end_line ();
      flush_marker ();
    }
}
