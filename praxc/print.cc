// The preprocessed text: each token with a blank before it where its flags
// or the need to keep it apart from the token before ask for one, each
// source line on its own output line, and "# LINE "FILE" FLAGS" markers
// where the text changes file or jumps lines (unless -P).

#include "praxc/praxc.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "mkdeps.h"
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
  // Inside the pseudo files of the predefined macros while their markers
  // are not written (no -dD or -dN).
  bool in_hidden_pseudo_file;
  // A line was written in the middle of a source line (-dU): the rest of
  // that source line starts a new output line, with a marker.
  bool out_of_step;
  // After a pragma written in the middle of a source line, the rest of
  // that line goes back to its own line and column.
  bool resync;
  linenum_type resync_line;
  const char *resync_file;
  const char *resync_flags;
  bool resumed;           // the next token goes on such a line
  linenum_type resume_at; // the source line it goes on
  bool resume_bare;       // nothing was written for that line before
  const char *file;       // the file of the current output line
  const char *file_flags; // its system-header flags (system_flags_at)
  // The location of the token a line change brought the output to
  // source line SETTLED_LINE for (see line_settled).
  location_t settled_token;
  linenum_type settled_line;
  // The source line of the directive a line was last written for.
  linenum_type directive_line;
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

// A marker for LINE of FILE.  One that only moves within the file (MOVE,
// or no flags) replaces the line of a marker still pending for that file.
void
write_marker (linenum_type line, const char *file, const char *flags,
              bool move = false)
{
  end_line ();
  if (pr.marker_pending
      && !((move || *flags == '\0') && strcmp (file, pr.marker_file) == 0))
    flush_marker ();
  if (!pr.marker_pending)
    pr.marker_flags = flags;
  pr.marker_pending = true;
  pr.marker_line = line;
  pr.marker_file = file;
  pr.line = line;
}

// What a marker says after the file name: " 1" entering a file, " 2"
// returning to one, nothing for a line change (KIND 1, 2 or 0); then " 3"
// in a system header, " 3 4" in one taken as extern "C" (C++), as SYSP is
// 1 or 2.
const char *
marker_flags (int kind, unsigned sysp)
{
  static const char *const flags[3][3]
    = {{"", " 3", " 3 4"}, {" 1", " 1 3", " 1 3 4"}, {" 2", " 2 3", " 2 3 4"}};
  return flags[kind][sysp < 2 ? sysp : 2];
}

// The flags a marker that only changes the line keeps at LOCATION: without
// them whatever reads the text takes the rest of a system header for the
// user's own code.
const char *
system_flags_at (location_t location)
{
  const line_map *map = nullptr;
  linemap_resolve_location (line_table, location, RESOLVE_EXPANSION_POINT,
                            &map);
  if (!map || linemap_is_macro_map_p (map))
    return "";
  return marker_flags (0, linemap_check_ordinary (map)->sysp);
}

// Brings the output to source line LINE of the current file; FLAGS go on
// a marker written for it (system_flags_at the place moved to).  After
// lines written in the middle of a source line (-dU) the output is ahead
// of the line it counts, so the move takes a marker; the rest of that
// source line is not resumed.
void
move_to_line (linenum_type line, const char *file, const char *flags)
{
  end_line ();
  if (pr.out_of_step && praxc.line_markers)
    {
      pr.out_of_step = false;
      write_marker (line, file, flags, true);
      return;
    }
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
    write_marker (line, file, flags, true);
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

// "<built-in>" and "<command-line>", the pseudo files the predefined and
// command-line macros come from.
bool
is_pseudo_file (const char *name)
{
  size_t length = name ? strlen (name) : 0;
  return length > 2 && name[0] == '<' && name[length - 1] == '>';
}

// Where the #include being run is shown: at its header name, which may
// stand on a line after the '#' (the directive continued with a
// backslash), and not on the last line of a comment after it; whatever
// reads the text places the inclusion there too.  A header name that a
// macro gave has the place of the macro's definition, before the
// directive: the directive's own line stands for it, as it does in
// traditional mode, whose line table has passed the directive when the
// file is entered.
location_t
include_line_location (cpp_instance *cpp)
{
  if (!cpp->include_operand_location || cpp->settings.traditional)
    return cpp->directive_location;
  location_t operand
    = linemap_resolve_location (line_table, cpp->include_operand_location,
                                RESOLVE_EXPANSION_POINT, nullptr);
  if (operand < cpp->directive_location
      || operand > line_table->highest_location)
    return cpp->directive_location;
  return operand;
}

// Before the marker entering the file of MAP, the including file comes to
// the line of its #include, as for any other line change, also when the
// lines before it printed nothing (definitions, headers read again and
// skipped whole): whatever reads the text then places the inclusion on
// that line, in a system header when the including file is one.
void
move_to_include_line (cpp_instance *cpp, const ordinary_line_map *map)
{
  location_t from = cpp->lex.directive_mode ? include_line_location (cpp)
                                            : linemap_included_from (map);
  expanded_location where = expand_location (from);
  if (!where.file || is_pseudo_file (where.file) || where.line <= 0)
    return;
  linenum_type line = (linenum_type) where.line;
  // The #include itself was written on that line (-dI): a marker after
  // it brings the text back to that line, so that the file is entered
  // there and not on the line after it.
  if (pr.directive_line == line && pr.line == line + 1 && !pr.line_has_text)
    write_marker (line, where.file, system_flags_at (from), true);
  else
    move_to_line (line, where.file, system_flags_at (from));
}

void
on_file_change (cpp_instance *cpp, const ordinary_line_map *map)
{
  if (!map)
    return;
  // The pseudo files show only when the definitions read from them are
  // written; otherwise the text never leaves the main file.
  if (map->reason == LC_RENAME && praxc.dump_definitions == 0)
    {
      bool pseudo = is_pseudo_file (map->file_name);
      if (pseudo || pr.in_hidden_pseudo_file)
        {
          pr.in_hidden_pseudo_file = pseudo;
          return;
        }
    }
  if (writing ())
    {
      int kind = map->reason == LC_ENTER && !MAIN_FILE_P (map) ? 1
                 : map->reason == LC_LEAVE                     ? 2
                                                               : 0;
      const char *flags = marker_flags (kind, map->sysp);
      if (praxc.line_markers)
        {
          if (map->reason == LC_ENTER && !MAIN_FILE_P (map))
            move_to_include_line (cpp, map);
          write_marker (map->start_line, map->file_name, flags);
          // A source line left after lines written in its middle is not
          // resumed in another file: the marker places what comes next.
          pr.out_of_step = false;
        }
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
  pr.file = where.file;
  pr.file_flags = system_flags_at (token->location);
  move_to_line ((linenum_type) where.line, where.file, pr.file_flags);
  pr.settled_token = token->location;
  pr.settled_line = pr.line;
  pr.prev = nullptr;
  pr.padding_source = nullptr;
  pr.seen_padding = false;
}

// The source location of the outermost macro invocation that LOCATION
// comes from (LOCATION itself outside expansions).
location_t
expansion_point (location_t location)
{
  return linemap_resolve_location (line_table, location,
                                   RESOLVE_EXPANSION_POINT, nullptr);
}

// The line of the current file that a token placed at WHERE (its
// expansion point) goes on when it comes first for an output line that
// has nothing written yet, and that line is later than LINE; 0 when it
// stays on LINE.  A macro call that begins a line, spans lines and
// expands to nothing writes nothing for its first line: what follows it
// on its last line goes on that line (not under -P, whose lines keep
// their places).
linenum_type
later_line_of (const expanded_location &where, linenum_type line)
{
  if (!praxc.line_markers || !pr.file || !where.file
      || (linenum_type) where.line <= line || strcmp (where.file, pr.file) != 0)
    return 0;
  return (linenum_type) where.line;
}

// Whether every token still to come belongs on the current output line or
// an earlier one: the output is still on the line a line change brought
// it to, and the lexer has started no line after that of the token the
// change was for (the last line it started begins at or before that
// token, an ordinary location).  Every token comes from a line the lexer
// has started (as itself or as the macro call it is expanded from).
bool
line_settled ()
{
  return pr.settled_line == pr.line
         && pr.settled_token < ORDINARY_LOCATION_LIMIT
         && line_table->highest_line_start <= pr.settled_token;
}

// The rest of a source line after a line written in its middle: on a new
// output line, after a marker (or a line break under -P).  The token at
// LOCATION comes first there.
void
resume_line (location_t location)
{
  if (pr.resume_bare)
    if (linenum_type later = later_line_of (
          expand_location (expansion_point (location)), pr.resume_at))
      pr.resume_at = later;
  pr.out_of_step = false;
  pr.resumed = true;
  if (praxc.line_markers && pr.file)
    {
      write_marker (pr.resume_at, pr.file, pr.file_flags, true);
      flush_marker ();
    }
  pr.line = pr.resume_at;
  pr.prev = nullptr;
}

// The keywords of module control lines come as names spelled with a
// blank after them.
bool
spelled_with_trailing_blank (const lexed_token *token)
{
  if (token->type != CPP_NAME)
    return false;
  const ident_node *node = token->val.node.node;
  return node->length && node->text[node->length - 1] == ' ';
}

// LOCATION is the token's own (virtual, in an expansion): its indentation
// is that of the expansion point.
void
write_token (cpp_instance *cpp, const lexed_token *token, location_t location)
{
  if (pr.out_of_step)
    resume_line (location);

  // The spacing the token asks for: its own, or that of the token a
  // padding run stands for.
  bool blank = (token->flags & TOKEN_SPACE_BEFORE) != 0;
  if (pr.seen_padding && pr.padding_source)
    blank = (pr.padding_source->flags & TOKEN_SPACE_BEFORE) != 0;

  // What follows a pragma on its source line goes on after a fresh
  // marker, at its own column.  The place of the token is needed only
  // then, for the indentation of a line's first token, and for a token
  // first on an output line with nothing written, which may belong on a
  // later line (later_line_of) unless the line is settled.
  bool after_pragma = pr.resync;
  bool bare_line = false;
  expanded_location where = {};
  if (after_pragma || (pr.prev == nullptr && !pr.resumed))
    {
      bare_line = !after_pragma && !pr.line_has_text && praxc.line_markers
                  && !line_settled ();
      if (after_pragma || blank || bare_line)
        where = expand_location (expansion_point (location));
    }
  if (pr.resync)
    {
      pr.resync = false;
      if (where.file)
        move_to_line ((linenum_type) where.line, where.file,
                      system_flags_at (location));
      else
        move_to_line (pr.resync_line, pr.resync_file, pr.resync_flags);
      pr.prev = nullptr;
    }
  else if (bare_line)
    if (linenum_type later = later_line_of (where, pr.line))
      move_to_line (later, where.file, pr.file_flags);
  flush_marker ();
  if (pr.prev == nullptr)
    {
      // First on its line: a blank before it means the line is indented
      // (not where a line goes on after a line written in its middle).
      if (pr.resumed)
        ;
      else if (blank || after_pragma)
        {
          int width = where.column > 1 ? where.column - 1 : blank ? 1 : 0;
          for (int i = 0; i < width; i++)
            putc (' ', pr.out);
        }
      // A '#' that did not start its source line would start a directive
      // when read again.
      else if (token->type == CPP_HASH && !(token->flags & TOKEN_LINE_START))
        putc (' ', pr.out);
    }
  else if ((blank || tokens_need_space (cpp, pr.prev, token))
           && !spelled_with_trailing_blank (pr.prev))
    putc (' ', pr.out);

  write_token_spelling (token, pr.out);
  // A comment kept by -C, and a raw string, may span lines.
  if (token_spelling_category_of (token->type) == SPELL_LITERAL)
    for (uint32_t i = 0; i < token->val.str.len; i++)
      if (token->val.str.text[i] == '\n')
        pr.line++;
  pr.line_has_text = true;
  pr.trailing_backslash = token->type == CPP_OTHER && token->val.str.len == 1
                          && token->val.str.text[0] == '\\';
  pr.prev = token;
  pr.resumed = false;
  pr.padding_source = nullptr;
  pr.seen_padding = false;
}

// Writes HEAD and TEXT (a directive) as a line of its own for LOCATION.
// For a directive, or a macro tested in one (-dU), the line takes the
// place of the directive's line (a second one for the same directive
// follows it).  In a pseudo file the lines follow one another.  For a
// macro used in the text (-dU) the line comes before the rest of the
// source line, which goes on after a marker.
void
write_directive_line (cpp_instance *cpp, location_t location, const char *head,
                      const char *text)
{
  if (!writing ())
    return;
  expanded_location where = expand_location (expansion_point (location));
  linenum_type line = (linenum_type) where.line;
  bool pseudo = !where.file || is_pseudo_file (where.file);
  bool in_directive = cpp->lex.directive_mode != 0;
  if (pseudo)
    end_line ();
  else if (in_directive)
    {
      if (!(pr.directive_line == line && pr.line == line + 1
            && !pr.line_has_text))
        move_to_line (line, where.file, system_flags_at (location));
    }
  else
    {
      if (!pr.out_of_step)
        {
          pr.resume_at = pr.line;
          pr.resume_bare = !pr.line_has_text && pr.prev == nullptr;
        }
      end_line ();
    }
  flush_marker ();
  fputs (head, pr.out);
  fputs (text, pr.out);
  putc ('\n', pr.out);
  if (pseudo)
    return;
  if (in_directive)
    {
      pr.directive_line = line;
      pr.line = line + 1;
    }
  else
    pr.out_of_step = true;
}

// The definition of NODE as "NAME(PARAMS) BODY", or the name alone for a
// built-in macro or under -dN.
const char *
definition_text (cpp_instance *cpp, ident_node *node, bool name_only)
{
  if (name_only || node->node_type != IDENT_USER_MACRO)
    return node->text;
  const unsigned char *text = cpp_macro_definition (cpp, node);
  return text ? (const char *) text : node->text;
}

// Directives-only output keeps the #define and #undef directives of the
// input, for whatever expands the macros later, without -dD's predefined
// ones.
bool
shown_definition (location_t location)
{
  if (praxc.dump_definitions)
    return true;
  expanded_location where = expand_location (location);
  return where.file && !is_pseudo_file (where.file);
}

void
on_define (cpp_instance *cpp, location_t location, ident_node *node)
{
  if (shown_definition (location))
    write_directive_line (
      cpp, location, "#define ",
      definition_text (cpp, node, praxc.dump_definitions == 'N'));
}

void
on_undef (cpp_instance *cpp, location_t location, ident_node *node)
{
  if (shown_definition (location))
    write_directive_line (cpp, location, "#undef ", node->text);
}

// Under -C the comments after the operand stay on the line.  The line is
// the one the file is entered from.
void
on_include (cpp_instance *cpp, location_t, const unsigned char *directive,
            const char *name, int angle, const lexed_token **comments)
{
  std::string text = std::string ((const char *) directive) + " "
                     + (angle ? "<" : "\"") + name + (angle ? ">" : "\"");
  for (const lexed_token **c = comments; c && *c; c++)
    text += " " + std::string ((*c)->val.str.text, (*c)->val.str.len);
  write_directive_line (cpp, include_line_location (cpp), "#", text.c_str ());
}

// #ident and #sccs go on to whatever reads the text, as #ident lines.
void
on_ident (cpp_instance *cpp, location_t location, const unsigned char *text,
          size_t length)
{
  std::string line ((const char *) text, length);
  write_directive_line (cpp, location, "#ident ", line.c_str ());
}

void
on_used_define (cpp_instance *cpp, location_t location, ident_node *node)
{
  if (node->node_type == IDENT_BUILTIN_MACRO)
    return;
  write_directive_line (cpp, location, "#define ",
                        definition_text (cpp, node, false));
}

void
on_used_undef (cpp_instance *cpp, location_t location, ident_node *node)
{
  write_directive_line (cpp, location, "#undef ", node->text);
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
  const char *flags = system_flags_at (location);
  end_line ();
  if (where.file)
    move_to_line ((linenum_type) where.line, where.file, flags);
  flush_marker ();
  fputs ("#pragma", pr.out);
  pr.line_has_text = true;
  pr.resync = false;
  pr.resync_line = (linenum_type) where.line;
  pr.resync_file = where.file;
  pr.resync_flags = flags;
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
  // A pragma run by _Pragma has its tokens placed where the operator was
  // met, which in a macro call spread over lines is on the call's first
  // line, as the tokens around it; the line the directive was read on is
  // the line the call ends on.
  if (cpp->pinned_token_location)
    location = cpp->pinned_token_location;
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

// ---------------------------------------------------------------------
// Module control lines (-fmodules-ts): the module a line declares and the
// modules and header units it imports go into the module dependencies of
// -fdeps-format=.

struct module_line
{
  bool active;
  bool exported;
  int keyword; // MODULE_KW_*, -1 until known
  bool name_done;
  std::string name;
};

module_line current_module_line;

// The module keyword TOKEN stands for, -1 for none.
int
module_keyword_of (cpp_instance *cpp, const lexed_token *token)
{
  if (token->type != CPP_NAME)
    return -1;
  for (int k = MODULE_KW_EXPORT; k <= MODULE_KW__IMPORT; k++)
    if (token->val.node.node == cpp->special_names.module_keywords[k][1])
      return k;
  return -1;
}

// The module this unit's declaration names ("m", or "m:p" for a
// partition); empty until one is seen.
std::string unit_module;

void
record_module_line (const module_line &line)
{
  deps_record *record = praxc.module_deps;
  if (line.name.empty ())
    return;
  if (line.keyword == MODULE_KW_MODULE)
    {
      // "module :private;" declares nothing; the first declaration counts.
      if (line.name[0] == ':' || !unit_module.empty ())
        return;
      unit_module = line.name;
      // An implementation unit ("module m;") provides nothing: it imports
      // the interface of its module implicitly, and a build must order it
      // after that.  Interface units and partitions of either kind provide
      // what they name.
      if (!line.exported && line.name.find (':') == std::string::npos)
        deps_add_module_dep (record, line.name.c_str ());
      else
        deps_add_module_target (record, line.name.c_str (), nullptr, false,
                                line.exported);
    }
  else if (line.keyword == MODULE_KW_IMPORT
           || line.keyword == MODULE_KW__IMPORT)
    {
      // A partition is named with the module it belongs to.
      std::string name = line.name;
      if (name[0] == ':' && !unit_module.empty ())
        name = unit_module.substr (0, unit_module.find (':')) + name;
      deps_add_module_dep (record, name.c_str ());
    }
}

// Follows TOKEN through a module control line: the keywords, then the
// name up to the ';' (or the attributes before it).
void
note_module_token (cpp_instance *cpp, const lexed_token *token)
{
  module_line &line = current_module_line;
  if (!line.active)
    {
      int keyword = module_keyword_of (cpp, token);
      if (keyword < 0 || !(token->flags & TOKEN_LINE_START))
        return;
      line = module_line ();
      line.active = true;
      line.exported = keyword == MODULE_KW_EXPORT;
      line.keyword = line.exported ? -1 : keyword;
      return;
    }
  if (token->type == CPP_PRAGMA_EOL || token->type == CPP_EOF)
    {
      line.active = false;
      record_module_line (line);
      return;
    }
  if (token->type == CPP_PADDING || line.name_done)
    return;
  if (line.keyword < 0)
    {
      line.keyword = module_keyword_of (cpp, token);
      return;
    }
  switch (token->type)
    {
    case CPP_SEMICOLON:
    case CPP_OPEN_SQUARE:
      line.name_done = true;
      break;
    case CPP_NAME:
      line.name += token->val.node.node->text;
      break;
    case CPP_HEADER_NAME:
      line.name.assign (token->val.str.text, token->val.str.len);
      break;
    default:
      line.name += cpp_token_text (cpp, token);
      break;
    }
}

// Traditional preprocessing hands over whole logical lines of text.
void
print_traditional_lines (cpp_instance *cpp)
{
  while (read_logical_line (cpp))
    {
      if (!writing ())
        continue;
      const traditional_output &text = cpp->traditional;
      size_t length = (size_t) (text.cursor - text.base);
      // With line markers the text goes on the line it belongs on, after
      // empty macro calls that spanned lines; -P keeps its first line.
      location_t line = praxc.line_markers ? text.text_line : text.first_line;
      expanded_location where = expand_location (line);
      move_to_line ((linenum_type) where.line, where.file,
                    system_flags_at (line));
      if (length == 0)
        continue;
      flush_marker ();
      fwrite (text.base, 1, length, pr.out);
      pr.line_has_text = true;
      // Comments kept in the text may hold line ends of their own.
      for (size_t i = 0; i < length; i++)
        if (text.base[i] == '\n')
          pr.line++;
    }
  if (writing ())
    {
      end_line ();
      flush_marker ();
    }
}

// -fdirectives-only: the text between directives goes out as it is.  A
// run of text ends in the middle of a line only where a directive
// follows; what precedes the '#' there is dropped when it is blank, and
// otherwise (a comment) written as the start of the directive's line.
void
write_directives_only_text (const unsigned char *text, size_t length,
                            unsigned lines)
{
  const unsigned char *end = text + length;
  const unsigned char *tail = end;
  while (tail > text && tail[-1] != '\n' && tail[-1] != '\r')
    tail--;
  // The blanks before the '#' are dropped.
  while (end > tail
         && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\f'
             || end[-1] == '\v'))
    end--;
  bool blank_tail = end == tail;
  if (tail == text && blank_tail)
    return;
  flush_marker ();
  if (tail > text)
    {
      // The output may be in the middle of the line the text goes on
      // (after a comment written before a directive).
      pr.line_has_text = false;
      fwrite (text, 1, (size_t) (tail - text), pr.out);
      pr.line += lines;
    }
  if (!blank_tail)
    {
      fwrite (tail, 1, (size_t) (end - tail), pr.out);
      pr.line_has_text = true;
    }
}

void
directives_only_output (cpp_instance *cpp, int kind, void *data, ...)
{
  va_list ap;
  va_start (ap, data);
  if (kind == DIRECTIVES_ONLY_TOKEN && praxc.module_deps)
    {
      va_list copy;
      va_copy (copy, ap);
      note_module_token (cpp, va_arg (copy, const lexed_token *));
      va_end (copy);
    }
  if (!writing ())
    kind = -1;
  switch (kind)
    {
    case DIRECTIVES_ONLY_TEXT:
      {
        unsigned lines = va_arg (ap, unsigned);
        const unsigned char *text = va_arg (ap, const unsigned char *);
        size_t length = va_arg (ap, size_t);
        write_directives_only_text (text, length, lines);
        break;
      }
    case DIRECTIVES_ONLY_LOCATION:
      {
        location_t location = va_arg (ap, location_t);
        expanded_location where = expand_location (location);
        if (where.file)
          move_to_line ((linenum_type) where.line, where.file,
                        system_flags_at (location));
        break;
      }
    case DIRECTIVES_ONLY_TOKEN:
      {
        const lexed_token *token = va_arg (ap, const lexed_token *);
        location_t location = va_arg (ap, location_t);
        if (token->type == CPP_PRAGMA_EOL)
          end_line ();
        else if (token->type != CPP_PADDING)
          write_token (cpp, token, location);
        break;
      }
    default:
      break;
    }
  va_end (ap);
}

} // namespace

void
setup_printer (cpp_instance *cpp, FILE *out, bool discard)
{
  pr.out = out;
  pr.discard = discard;
  pr.line = 1;
  pr.file_flags = "";
  pr.resync_flags = "";
  cpp_client_hooks *hooks = cpp_get_client_hooks (cpp);
  hooks->on_file_change = on_file_change;
  hooks->on_line_change = on_line_change;
  hooks->on_unknown_pragma = on_unknown_pragma;
  hooks->on_ident = on_ident;
  // Directives-only output leaves no pragma for later: each goes out as
  // its line.
  const cpp_settings *s = cpp_get_settings (cpp);
  bool directives_only = s->directives_only && !s->traditional;
  if (!directives_only)
    register_compiler_pragmas (cpp);
  if ((praxc.dump_definitions || directives_only) && !praxc.dump_macros)
    {
      hooks->on_define = on_define;
      hooks->on_undef = on_undef;
    }
  if (praxc.dump_includes && !praxc.dump_macros)
    hooks->on_include = on_include;
  if (praxc.dump_used && !praxc.dump_macros)
    {
      hooks->on_used_define = on_used_define;
      hooks->on_used_undef = on_used_undef;
    }
}

void
scan_macros_file (cpp_instance *cpp, const char *name)
{
  pr.scanning_macros++;
  if (push_command_line_macros (cpp, name))
    {
      if (cpp_get_settings (cpp)->traditional)
        while (read_logical_line (cpp))
          ;
      else
        while (cpp_next_token (cpp)->type != CPP_EOF)
          ;
    }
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
  if (cpp_get_settings (cpp)->traditional)
    {
      print_traditional_lines (cpp);
      return;
    }
  if (cpp_get_settings (cpp)->directives_only)
    {
      cpp_directive_only_process (cpp, nullptr, directives_only_output);
      if (writing ())
        {
          end_line ();
          flush_marker ();
        }
      return;
    }
  for (;;)
    {
      location_t location;
      const lexed_token *token = cpp_next_token_with_location (cpp, &location);
      if (praxc.module_deps)
        note_module_token (cpp, token);
      if (token->type == CPP_EOF)
        break;
      if (!writing ())
        continue;
      if (token->type == CPP_PADDING)
        {
          // The first padding with a source decides the spacing, unless
          // that source had no blank before it and a padding without a
          // source follows (the end of an expansion): then the next
          // token's own spacing decides again.
          if (!pr.padding_source
              || (!(pr.padding_source->flags & TOKEN_SPACE_BEFORE)
                  && !token->val.source))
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

void
print_macro_dump (cpp_instance *cpp)
{
  std::vector<ident_node *> macros;
  cpp_for_each_identifier (
    cpp,
    [] (cpp_instance *, string_pool_entry *entry, void *data) {
      ident_node *node = static_cast<ident_node *> (entry);
      if (node->node_type == IDENT_USER_MACRO)
        static_cast<std::vector<ident_node *> *> (data)->push_back (node);
      return 1;
    },
    &macros);
  std::sort (macros.begin (), macros.end (),
             [] (const ident_node *a, const ident_node *b) {
               return strcmp (a->text, b->text) < 0;
             });
  for (ident_node *node : macros)
    if (const unsigned char *text = cpp_macro_definition (cpp, node))
      fprintf (pr.out, "#define %s\n", (const char *) text);
}
