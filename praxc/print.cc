// The preprocessed text: each token with a blank before it where its flags
// or the need to keep it apart from the token before ask for one, each
// source line on its own output line, and "# LINE "FILE" FLAGS" markers
// where the text changes file or jumps lines (unless -P).

#include "praxc/praxc.h"

#include <cstring>

#include "tovra/input.h"
#include "tovra/opts.h"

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
  move_to_line ((linenum_type) where.line, where.file);
  pr.prev = nullptr;
  pr.padding_source = nullptr;
  pr.seen_padding = false;
}

void
write_token (cpp_instance *cpp, const lexed_token *token)
{
  // The spacing the token asks for: its own, or that of the token a
  // padding run stands for.
  bool blank = (token->flags & TOKEN_SPACE_BEFORE) != 0;
  if (pr.seen_padding)
    blank = pr.padding_source
            && (pr.padding_source->flags & TOKEN_SPACE_BEFORE) != 0;

  flush_marker ();
  if (pr.prev == nullptr)
    {
      // First on its line: a blank before it means the line is indented.
      if (blank)
        {
          expanded_location where = expand_location (token->location);
          int width = where.column > 1 ? where.column - 1 : 1;
          for (int i = 0; i < width; i++)
            putc (' ', pr.out);
        }
      // A '#' that did not start its source line would start a directive
      // when read again.
      else if (token->type == CPP_HASH && !(token->flags & TOKEN_LINE_START))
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
      expanded_location where = expand_location (text.first_line);
      move_to_line ((linenum_type) where.line, where.file);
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
  for (;;)
    {
      const lexed_token *token = cpp_next_token (cpp);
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
      write_token (cpp, token);
    }
  if (writing ())
    {
      end_line ();
      flush_marker ();
    }
}
