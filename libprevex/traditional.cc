// Traditional (pre-standard) preprocessing.  Each logical line is copied
// into the instance's output buffer while macros are replaced by their
// text; definitions keep their replacement text cut into blocks at the
// parameters; a directive line is expanded (where its directive allows)
// into the output buffer and laid over the input so that the token-based
// directive handlers read it.

#include "directives.h"
#include "lex-internal.h"
#include "macro.h"

#include <cstring>

#include "utility/char-class.h"
#include "utility/checked-alloc.h"

namespace
{

// Bytes kept readable past the output limit: the token lexer may look a
// little beyond the newline that ends an overlaid line.
const size_t OUTPUT_SLACK = 16;

// A function-like macro may be entered inside its own expansion this many
// levels deep before it counts as recursion.
const unsigned RECURSION_LEVELS = 20;

// Where the line scanner stands with respect to macro invocations and the
// operators of #if.
enum scan_state : unsigned char
{
  STATE_NONE,
  STATE_NAME_SEEN,    // a function-like macro's name, waiting for '('
  STATE_IN_ARGS,      // collecting its arguments
  STATE_DEFINED,      // after "defined" in #if
  STATE_DEFINED_OPEN, // inside "defined (...)"
  STATE_HASH,         // after '#' in #if
  STATE_PREDICATE,    // after "#predicate"
  STATE_ANSWER        // inside "#predicate (...)"
};

// A function-like invocation being collected.  The argument offsets point
// into the output buffer: argument I runs from args[I] to the character
// before args[I + 1] (the comma or the closing parenthesis).
struct invocation
{
  ident_node *node;
  macro_record *macro; // null for a built-in
  token_buffer *buffer;
  size_t *args;
  size_t name_offset;
  unsigned param_count;
  unsigned argc;
  location_t line;
};

// A block of a function-like definition: a 32-bit text length, a 16-bit
// parameter number (1-based; 0 ends the definition), then the text; the
// parameter's argument follows the text.  Blocks are 8-byte aligned.
const size_t BLOCK_HEADER = 6;

size_t
block_size (size_t text_length)
{
  return (text_length + BLOCK_HEADER + 7) & ~(size_t) 7;
}

uint32_t
block_length (const unsigned char *block)
{
  uint32_t length;
  memcpy (&length, block, sizeof length);
  return length;
}

unsigned
block_parameter (const unsigned char *block)
{
  uint16_t parameter;
  memcpy (&parameter, block + 4, sizeof parameter);
  return parameter;
}

const unsigned char *
block_text (const unsigned char *block)
{
  return block + BLOCK_HEADER;
}

bool
is_blank (unsigned char c)
{
  return c == ' ' || c == '\t' || c == '\f' || c == '\v' || c == '\0';
}

bool
starts_identifier (const cpp_instance *pfile, unsigned char c)
{
  return char_is_idstart (c)
         || (c == '$' && pfile->settings.dollars_in_identifiers);
}

bool
continues_identifier (const cpp_instance *pfile, unsigned char c)
{
  return char_is_idchar (c)
         || (c == '$' && pfile->settings.dollars_in_identifiers);
}

// The end of the identifier that starts at P.
const unsigned char *
identifier_end (const cpp_instance *pfile, const unsigned char *p)
{
  while (continues_identifier (pfile, *p))
    p++;
  return p;
}

// Makes room in the output for NEEDED more bytes.
void
ensure_output_room (cpp_instance *pfile, size_t needed)
{
  traditional_output &out = pfile->traditional;
  if (out.base && (size_t) (out.limit - out.cursor) >= needed)
    return;
  size_t used = (size_t) (out.cursor - out.base);
  size_t size = (used + needed) * 3 / 2;
  out.base = (unsigned char *) realloc_or_die (out.base, size + OUTPUT_SLACK);
  out.cursor = out.base + used;
  out.limit = out.base + size;
}

// What is left of the cleaned line of BUFFER from CUR, its newline
// included.
size_t
rest_of_line (const input_buffer *buffer, const unsigned char *cur)
{
  if (buffer->note_count == 0)
    return (size_t) (buffer->text_end - cur) + 1;
  const unsigned char *end = buffer->note_list[buffer->note_count - 1].position;
  return end > cur ? (size_t) (end - cur) : 0;
}

// Room for the rest of the current context's text, two bytes to close an
// unterminated comment and a NUL.
void
ensure_room_for_context (cpp_instance *pfile, const unsigned char *cur)
{
  const expansion_context *context = pfile->context;
  const input_buffer *buffer = pfile->buffers;
  size_t remaining;
  if (context->prev)
    remaining = (size_t) (context->u.text.last - cur);
  else if (pfile->overlay_buffer == buffer)
    // A laid-over line has no line notes of its own.
    remaining = (size_t) (buffer->text_end - cur) + 1;
  else
    remaining = rest_of_line (buffer, cur);
  ensure_output_room (pfile, remaining + 3);
}

// The line of the input advances past a newline of the buffer, unless the
// newline ends the text (the end of the input gets a line of its own when
// it is reached).
void
count_input_line (cpp_instance *pfile)
{
  input_buffer *buffer = pfile->buffers;
  if (buffer->unclean_start < buffer->text_end)
    linemap_line_start (pfile->line_maps, current_source_line (pfile) + 1, 0);
}

// A directive that stopped before the end of its line (a #define without
// a valid name) leaves the rest unread: it is not text.
void
finish_directive_line (cpp_instance *pfile, input_buffer *buffer)
{
  if (pfile->buffers != buffer || buffer->wants_new_line
      || pfile->overlay_buffer)
    return;
  const unsigned char *p = buffer->scan_pos;
  while (*p != '\n')
    p++;
  // Splices on the way still count as lines.
  buffer->scan_pos = p;
  _cpp_process_line_notes (pfile, true);
  buffer->scan_pos = p + 1;
  buffer->wants_new_line = 1;
  count_input_line (pfile);
}

// Skips the blanks and comments that may stand between a directive's '#'
// and its name, from P in the current buffer.
const unsigned char *
skip_after_hash (cpp_instance *pfile, const unsigned char *p)
{
  input_buffer *buffer = pfile->buffers;
  for (;;)
    {
      if (is_blank (*p))
        p++;
      else if (*p == '/' && p[1] == '*')
        {
          location_t line = pfile->line_maps->highest_line_start;
          buffer->scan_pos = p + 1;
          if (skip_block_comment (pfile))
            cpp_report_with_line (pfile, CPP_DIAG_ERROR, line, 0,
                                  "unterminated comment");
          p = buffer->scan_pos;
        }
      else
        return p;
    }
}

// After a directive met inside the arguments of a macro: fetches the next
// line of BUFFER that is not in a skipped group, obeying the directives
// among the skipped lines; false when there is none.
bool
next_line_after_directive (cpp_instance *pfile, input_buffer *buffer)
{
  for (;;)
    {
      if (pfile->buffers != buffer || !buffer->wants_new_line
          || buffer->unclean_start >= buffer->text_end)
        return false;
      fetch_next_line (pfile);
      if (!pfile->lex.skipping_group)
        return true;
      const unsigned char *p = buffer->scan_pos;
      if (*p == '#')
        {
          p = skip_after_hash (pfile, p + 1);
          buffer->scan_pos = p;
          if (*p != '\n')
            cpp_dispatch_directive (pfile, 0);
        }
      finish_directive_line (pfile, buffer);
    }
}

// Whether NODE, about to be expanded, is being expanded already in a way
// that makes this expansion recursive; reports it when so.
bool
recursive_macro (cpp_instance *pfile, ident_node *node)
{
  if (!(node->flags & IDENT_DISABLED))
    return false;
  // Reported once in the line already: every invocation nested in its own
  // expansion stops here, so the line's work stays linear.
  if (node->traditional_recursive)
    return true;
  bool recursive = true;
  if (node->node_type == IDENT_USER_MACRO && node->value.macro
      && node->value.macro->function_like)
    {
      // A function-like macro may appear in the arguments of its own
      // invocation; only deep nesting counts.
      recursive = false;
      unsigned level = 0;
      for (const expansion_context *context = pfile->context; context->prev;
           context = context->prev, level++)
        if (level > RECURSION_LEVELS && macro_of_context (context) == node)
          {
            recursive = true;
            break;
          }
    }
  if (recursive)
    {
      cpp_report (pfile, CPP_DIAG_ERROR,
                  "detected recursion whilst expanding macro \"%s\"",
                  node->text);
      if (pfile->traditional_recursive_count
          == pfile->traditional_recursive_room)
        {
          pfile->traditional_recursive_room
            = pfile->traditional_recursive_room * 2 + 4;
          pfile->traditional_recursive_macros = (ident_node **) realloc_or_die (
            pfile->traditional_recursive_macros,
            pfile->traditional_recursive_room * sizeof (ident_node *));
        }
      pfile->traditional_recursive_macros[pfile->traditional_recursive_count++]
        = node;
      node->traditional_recursive = 1;
    }
  return recursive;
}

// A new logical line: the macros found recursive in the last one may be
// expanded again.
void
forget_recursive_macros (cpp_instance *pfile)
{
  for (unsigned i = 0; i < pfile->traditional_recursive_count; i++)
    pfile->traditional_recursive_macros[i]->traditional_recursive = 0;
  pfile->traditional_recursive_count = 0;
}

// Pushes TEXT (LENGTH bytes, ending in a newline) as the text of NODE,
// owning a copy.
void
push_owned_text (cpp_instance *pfile, ident_node *node,
                 const unsigned char *text, size_t length)
{
  token_buffer *buffer = get_buffer (pfile, length + 1);
  memcpy (buffer->base, text, length);
  buffer->base[length] = '\n';
  push_text_context (pfile, node, buffer->base, length + 1);
  pfile->context->buffer = buffer;
}

// Pushes the text of an object-like macro or built-in NODE.
void
push_object_replacement (cpp_instance *pfile, ident_node *node)
{
  if (node->node_type == IDENT_BUILTIN_MACRO)
    {
      const unsigned char *text = _cpp_builtin_macro_text (
        pfile, node, pfile->line_maps->highest_line_start);
      push_owned_text (pfile, node, text, strlen ((const char *) text));
      return;
    }
  macro_record *macro = node->value.macro;
  macro->used = 1;
  _cpp_notify_macro_use (pfile, node, pfile->line_maps->highest_line_start);
  push_text_context (pfile, node, macro->expansion.text, macro->count + 1);
}

// Pushes the replacement of the function-like macro of FUN, whose
// arguments lie in the output buffer.
void
push_function_replacement (cpp_instance *pfile, const invocation &fun)
{
  const macro_record *macro = fun.macro;
  const unsigned char *base = pfile->traditional.base;

  // Worst case: every block's text and every argument doubled.
  size_t length = macro->count + 1;
  const unsigned char *block = macro->expansion.text;
  for (;;)
    {
      unsigned parameter = block_parameter (block);
      if (parameter == 0)
        break;
      if (parameter <= fun.argc)
        length += 2 * (fun.args[parameter] - 1 - fun.args[parameter - 1]);
      block += block_size (block_length (block));
    }

  token_buffer *buffer = get_buffer (pfile, length);
  unsigned char *out = buffer->base;
  bool in_string = false;
  block = macro->expansion.text;
  for (;;)
    {
      uint32_t text_length = block_length (block);
      const unsigned char *text = block_text (block);
      for (uint32_t i = 0; i < text_length; i++)
        {
          if (text[i] == '"')
            in_string = !in_string;
          *out++ = text[i];
        }
      unsigned parameter = block_parameter (block);
      if (parameter == 0)
        break;
      if (parameter <= fun.argc)
        {
          const unsigned char *arg = base + fun.args[parameter - 1];
          const unsigned char *arg_end = base + fun.args[parameter] - 1;
          if (!in_string)
            {
              memcpy (out, arg, (size_t) (arg_end - arg));
              out += arg_end - arg;
            }
          else
            {
              // Inside a string literal of the replacement the argument
              // is made part of the string.
              bool arg_quote = false;
              for (const unsigned char *p = arg; p < arg_end; p++)
                {
                  if (*p == '"')
                    {
                      *out++ = '\\';
                      if (p == arg || p[-1] != '\\')
                        arg_quote = !arg_quote;
                    }
                  else if (*p == '\\' && arg_quote)
                    *out++ = '\\';
                  *out++ = *p;
                }
            }
        }
      block += block_size (text_length);
    }
  *out++ = '\n';
  push_text_context (pfile, fun.node, buffer->base,
                     (size_t) (out - buffer->base));
  pfile->context->buffer = buffer;
}

// Saves the definition text in the output as a block ending at PARAMETER
// (0 for the last block, which commits the blocks).
void
save_block (cpp_instance *pfile, macro_record *macro, unsigned parameter)
{
  traditional_output &to = pfile->traditional;
  size_t text_length = (size_t) (to.cursor - to.base);
  size_t size = block_size (text_length);
  unsigned char *area = reserve_room (pfile, macro->count, size);
  unsigned char *block = area + macro->count;
  uint32_t length32 = (uint32_t) text_length;
  uint16_t parameter16 = (uint16_t) parameter;
  memcpy (block, &length32, sizeof length32);
  memcpy (block + 4, &parameter16, sizeof parameter16);
  memcpy (block + BLOCK_HEADER, to.base, text_length);
  memset (block + BLOCK_HEADER + text_length, 0,
          size - BLOCK_HEADER - text_length);
  macro->count += (uint32_t) size;
  to.cursor = to.base;
  if (parameter == 0)
    macro->expansion.text = commit_aligned (pfile, macro->count);
}

bool scan_logical_line (cpp_instance *pfile, macro_record *macro, bool builtin);

// Lays TEXT (LENGTH bytes followed by a newline) over the current buffer.
void
overlay_buffer (cpp_instance *pfile, const unsigned char *text, size_t length)
{
  input_buffer *buffer = pfile->buffers;
  traditional_output &to = pfile->traditional;
  pfile->overlay_buffer = buffer;
  to.saved_cursor = buffer->scan_pos;
  to.saved_limit = buffer->text_end;
  to.saved_line_start = buffer->unclean_start;
  buffer->wants_new_line = 0;
  buffer->scan_pos = text;
  buffer->line_start = text;
  buffer->text_end = text + length;
}

// Computes the text of built-in NODE whose argument text ("ARG)") lies in
// the output from OFFSET to CUR, and pushes it; the output goes back to
// the start of the invocation.
void
expand_function_builtin (cpp_instance *pfile, ident_node *node,
                         size_t name_offset, size_t args_offset,
                         const unsigned char *cur)
{
  cpp_lex_state &lex = pfile->lex;
  traditional_output &to = pfile->traditional;
  input_buffer *buffer = pfile->buffers;
  expansion_context *context = pfile->context;

  // "(" ARG ")" and a newline, as a line of its own.
  size_t arg_length = (size_t) (to.cursor - to.base) - args_offset;
  unsigned char *line
    = (unsigned char *) malloc_or_die (arg_length + 2 + OUTPUT_SLACK);
  line[0] = '(';
  memcpy (line + 1, to.base + args_offset, arg_length);
  line[arg_length + 1] = '\n';
  memset (line + arg_length + 2, 0, OUTPUT_SLACK);
  to.cursor = to.base + name_offset;

  if (!context->prev)
    buffer->scan_pos = cur;
  context->u.text.first = cur;
  expansion_context *saved_prev = context->prev;
  const unsigned char *saved_first = context->u.text.first;
  const unsigned char *saved_last = context->u.text.last;
  unsigned char saved_mode = lex.directive_mode;
  input_buffer *saved_overlay = pfile->overlay_buffer;
  const unsigned char *saved_cursor = to.saved_cursor;
  const unsigned char *saved_limit = to.saved_limit;
  const unsigned char *saved_line_start = to.saved_line_start;
  const unsigned char *saved_buffer_line = buffer->line_start;
  bool saved_wants = buffer->wants_new_line;

  // The argument is expanded first, then read by the built-in.
  overlay_buffer (pfile, line, arg_length + 1);
  lex.directive_mode = 1;
  context->prev = nullptr;
  size_t start = (size_t) (to.cursor - to.base);
  scan_logical_line (pfile, nullptr, true);
  ensure_output_room (pfile, 2);
  *to.cursor = '\n';
  // The built-in reads one line: line ends of kept comments become blanks.
  for (unsigned char *p = to.base + start; p < to.cursor; p++)
    if (*p == '\n')
      *p = ' ';
  buffer->scan_pos = to.base + start;
  buffer->line_start = buffer->scan_pos;
  buffer->text_end = to.cursor;
  buffer->wants_new_line = 0;
  lex.expansion_blocked++;
  const unsigned char *text = _cpp_builtin_macro_text (
    pfile, node, pfile->line_maps->highest_line_start);
  lex.expansion_blocked--;

  // Everything back as it was.
  context->prev = saved_prev;
  context->u.text.first = saved_first;
  context->u.text.last = saved_last;
  lex.directive_mode = saved_mode;
  buffer->scan_pos = to.saved_cursor;
  buffer->text_end = to.saved_limit;
  buffer->line_start = saved_buffer_line;
  buffer->wants_new_line = saved_wants;
  pfile->overlay_buffer = saved_overlay;
  to.saved_cursor = saved_cursor;
  to.saved_limit = saved_limit;
  to.saved_line_start = saved_line_start;
  to.cursor = to.base + name_offset;
  free (line);

  push_owned_text (pfile, node, text, strlen ((const char *) text));
}

// Reads the comment whose '*' is at CUR in the current context; the text
// from START (its '/') to the end of the comment is copied to OUT when
// COPY, with its line ends made blanks when ONE_LINE (text that is read
// again as the text of a macro cannot hold a line end); returns the
// position after the comment and updates *OUT.
const unsigned char *
scan_comment (cpp_instance *pfile, const unsigned char *start,
              const unsigned char *cur, unsigned char **out, bool copy,
              bool one_line)
{
  expansion_context *context = pfile->context;
  location_t comment_line = pfile->line_maps->highest_line_start;
  bool unterminated = false;
  const unsigned char *end;
  if (context->prev || pfile->overlay_buffer)
    {
      // Inside a macro's text, or a line laid over the buffer, the
      // comment ends on the same line.
      const unsigned char *p = cur + 1;
      if (*p == '/')
        p++;
      while (*p != '\n' && !(*p == '/' && p[-1] == '*'))
        p++;
      if (*p == '\n')
        unterminated = true;
      else
        p++;
      end = p;
    }
  else
    {
      input_buffer *buffer = pfile->buffers;
      traditional_output &to = pfile->traditional;
      buffer->scan_pos = cur;
      size_t used = (size_t) (*out - to.base);
      unterminated = skip_block_comment (pfile);
      end = buffer->scan_pos;
      // The comment may have run over several lines: room for all of it,
      // the rest of its last line and the closing.
      to.cursor = to.base + used;
      ensure_output_room (pfile, (size_t) (end - start)
                                   + rest_of_line (buffer, end) + 3);
      *out = to.cursor;
    }
  if (unterminated)
    cpp_report_with_line (pfile, CPP_DIAG_ERROR, comment_line, 0,
                          "unterminated comment");
  if (copy)
    {
      for (const unsigned char *p = start; p < end; p++)
        *(*out)++ = *p == '\n' && one_line ? ' ' : *p;
      if (unterminated)
        {
          *(*out)++ = '*';
          *(*out)++ = '/';
        }
    }
  return end;
}

// Whether the output so far holds only blanks.  *KNOWN is how much of it
// was found blank before: only the rest is looked at, so that the checks
// of a line cost no more than its output.
bool
blank_output (const traditional_output &to, size_t *known)
{
  size_t length = (size_t) (to.cursor - to.base);
  if (*known > length)
    *known = length;
  while (*known < length && is_blank (to.base[*known]))
    ++*known;
  return *known == length;
}

// Scans one logical line of the current context into the output buffer
// (MACRO: the definition whose body it is; BUILTIN: the argument of a
// built-in laid over the buffer).  Returns false when the line was a
// directive.
bool
scan_logical_line (cpp_instance *pfile, macro_record *macro, bool builtin)
{
  cpp_lex_state &lex = pfile->lex;
  const cpp_settings &s = pfile->settings;
  traditional_output &to = pfile->traditional;
  expansion_context *context = pfile->context;
  input_buffer *buffer = pfile->buffers;
  invocation fun = {};
  scan_state state = STATE_NONE;
  unsigned char quote = 0;
  unsigned depth = 0;
  bool header_allowed = lex.header_name_mode != 0;
  bool result = true;
  const unsigned char *cur;
  unsigned char *out;

  context->u.text.first = buffer->scan_pos;
  context->u.text.last = buffer->text_end;
  if (!builtin)
    {
      to.cursor = to.base;
      to.first_line = pfile->line_maps->highest_line_start;
      to.text_line = to.first_line;
    }
  const unsigned char *line_begin = buffer->scan_pos;
  // How much of the output is known to be blanks (see blank_output).
  size_t blank_length = 0;

new_context:
  cur = context->u.text.first;
  ensure_room_for_context (pfile, cur);
  out = to.cursor;

  for (;;)
    {
      if (!context->prev && !builtin && buffer->next_note < buffer->note_count
          && cur >= buffer->note_list[buffer->next_note].position)
        {
          buffer->scan_pos = cur;
          _cpp_process_line_notes (pfile, false);
        }

      const unsigned char *here = cur;
      unsigned char c = *cur++;
      *out++ = c;
      bool state_set = false;

      if (is_blank (c))
        continue;

      switch (c)
        {
        case '\n':
          out--;
          if (context->prev)
            {
              // The end of a macro's text: back to what invoked it.
              to.cursor = out;
              _cpp_pop_context (pfile);
              context = pfile->context;
              // A call that began the line, spanned lines and expanded to
              // nothing wrote nothing for its first line: what follows it
              // belongs on its last.
              if (!context->prev && !builtin && !macro && !lex.directive_mode
                  && pfile->line_maps->highest_line_start > to.text_line
                  && blank_output (to, &blank_length))
                to.text_line = pfile->line_maps->highest_line_start;
              goto new_context;
            }
          buffer->scan_pos = cur;
          if (builtin)
            goto done;
          buffer->wants_new_line = 1;
          count_input_line (pfile);
          if ((state == STATE_NAME_SEEN || state == STATE_IN_ARGS)
              && !lex.directive_mode
              && buffer->unclean_start < buffer->text_end)
            {
              // An invocation may go on over the next line.
              fetch_next_line (pfile);
              cur = buffer->scan_pos;
              line_begin = cur;
              if (state == STATE_IN_ARGS)
                *out++ = ' ';
              to.cursor = out;
              ensure_room_for_context (pfile, cur);
              out = to.cursor;
              continue;
            }
          goto done;

        case '"':
        case '\'':
          if (!quote)
            quote = c;
          else if (quote == c)
            quote = 0;
          break;

        case '<':
          if (header_allowed && !quote)
            quote = '>';
          break;

        case '>':
          if (quote == '>')
            quote = 0;
          break;

        case '\\':
          if (*cur == '\\' || *cur == '"' || *cur == '\'')
            *out++ = *cur++;
          break;

        case '/':
          if (!quote && *cur == '*')
            {
              bool copy;
              bool blank = false;
              if (lex.directive_mode)
                {
                  if (macro)
                    copy = !s.drop_comments_in_expansions;
                  else
                    {
                      copy = false;
                      blank = true;
                    }
                }
              else
                copy = !s.drop_comments;
              out--;
              cur = scan_comment (pfile, here, cur, &out, copy,
                                  state == STATE_IN_ARGS || macro);
              if (blank)
                *out++ = ' ';
              continue;
            }
          break;

        case '(':
          if (quote)
            break;
          depth++;
          if (state == STATE_NAME_SEEN)
            {
              if (fun.macro && recursive_macro (pfile, fun.node))
                state = STATE_NONE;
              else
                {
                  state = STATE_IN_ARGS;
                  state_set = true;
                  depth = 1;
                  out = to.base + fun.name_offset;
                  fun.argc = 0;
                  fun.args[0] = fun.name_offset;
                }
            }
          else if (state == STATE_PREDICATE)
            {
              state = STATE_ANSWER;
              state_set = true;
            }
          else if (state == STATE_DEFINED)
            {
              state = STATE_DEFINED_OPEN;
              state_set = true;
            }
          break;

        case ',':
          if (!quote && state == STATE_IN_ARGS && depth == 1)
            {
              fun.argc++;
              if (fun.argc <= fun.param_count)
                fun.args[fun.argc] = (size_t) (out - to.base);
            }
          break;

        case ')':
          if (quote)
            break;
          if (depth)
            depth--;
          if (state == STATE_IN_ARGS && depth == 0)
            {
              state = STATE_NONE;
              fun.argc++;
              if (fun.argc <= fun.param_count)
                fun.args[fun.argc] = (size_t) (out - to.base);
              ident_node *node = fun.node;
              if (!fun.macro && node->node_type == IDENT_BUILTIN_MACRO)
                {
                  macro_record one = {};
                  one.param_count = 1;
                  one.function_like = 1;
                  if (check_macro_arguments (pfile, &one, node, fun.argc))
                    {
                      to.cursor = out;
                      expand_function_builtin (pfile, node, fun.name_offset,
                                               fun.args[0], cur);
                      context = pfile->context;
                      goto new_context;
                    }
                }
              else if (fun.macro)
                {
                  // A directive among the arguments may have changed the
                  // macro: the definition the invocation began with holds.
                  macro_record *m = fun.macro;
                  m->used = 1;
                  if (m->param_count == 0 && fun.argc == 1)
                    {
                      // "f()" and "f( )" pass no argument.
                      const unsigned char *p = to.base + fun.args[0];
                      while (p < out - 1 && is_blank (*p))
                        p++;
                      if (p == out - 1)
                        fun.argc = 0;
                    }
                  if (check_macro_arguments (pfile, m, node, fun.argc))
                    {
                      _cpp_notify_macro_use (pfile, node, fun.line);
                      if (!context->prev)
                        buffer->scan_pos = cur;
                      context->u.text.first = cur;
                      push_function_replacement (pfile, fun);
                      to.cursor = to.base + fun.name_offset;
                      context = pfile->context;
                      goto new_context;
                    }
                }
              if (!lex.directive_mode)
                pfile->guard_valid = false;
            }
          else if (state == STATE_ANSWER || state == STATE_DEFINED_OPEN)
            state = STATE_NONE;
          break;

        case '#':
          if (here == line_begin && !context->prev && !lex.directive_mode
              && !builtin)
            {
              const unsigned char *p = skip_after_hash (pfile, cur);
              bool in_invocation
                = state == STATE_IN_ARGS || state == STATE_NAME_SEEN;
              if (*p == '\n' && !in_invocation)
                {
                  // The null directive.
                  buffer->scan_pos = p + 1;
                  buffer->wants_new_line = 1;
                  count_input_line (pfile);
                  result = false;
                  out = to.base;
                  goto done;
                }
              bool assembler = s.language == CPP_LANG_ASM;
              bool directive = !assembler;
              if (*p == '\n')
                directive = true;
              else if (assembler && starts_identifier (pfile, *p))
                {
                  const unsigned char *end = identifier_end (pfile, p);
                  ident_node *name = cpp_lookup_identifier (
                    pfile, (const char *) p, (size_t) (end - p));
                  directive = name->is_directive;
                }
              if (directive)
                {
                  // The directive uses the output buffer; what was
                  // collected so far is kept aside.
                  size_t kept = (size_t) (out - 1 - to.base);
                  unsigned char *saved = nullptr;
                  location_t first_line = to.first_line;
                  location_t text_line = to.text_line;
                  if (in_invocation)
                    {
                      saved = (unsigned char *) malloc_or_die (kept + 1);
                      memcpy (saved, to.base, kept);
                    }
                  buffer->scan_pos = p;
                  if (*p != '\n')
                    cpp_dispatch_directive (pfile, 0);
                  finish_directive_line (pfile, buffer);
                  if (!in_invocation)
                    {
                      result = false;
                      out = to.base;
                      goto done;
                    }
                  // Inside the arguments of a macro: the directive is
                  // obeyed and the arguments go on with the next line
                  // that is not skipped.
                  bool more = next_line_after_directive (pfile, buffer);
                  to.cursor = to.base;
                  ensure_output_room (pfile, kept + 3);
                  memcpy (to.base, saved, kept);
                  free (saved);
                  to.cursor = to.base + kept;
                  to.first_line = first_line;
                  to.text_line = text_line;
                  out = to.cursor;
                  if (!more)
                    goto done;
                  cur = buffer->scan_pos;
                  line_begin = cur;
                  to.cursor = out;
                  ensure_room_for_context (pfile, cur);
                  out = to.cursor;
                  continue;
                }
            }
          else if (lex.expression_mode)
            {
              state = STATE_HASH;
              state_set = true;
            }
          break;

        default:
          if (lex.skipping_group || (quote && !macro)
              || !starts_identifier (pfile, c))
            break;
          {
            const unsigned char *end = identifier_end (pfile, cur);
            size_t length = (size_t) (end - here);
            memcpy (out, cur, (size_t) (end - cur));
            out += end - cur;
            cur = end;
            ident_node *node
              = cpp_lookup_identifier (pfile, (const char *) here, length);

            if (node->node_type == IDENT_MACRO_ARG && macro)
              {
                // A parameter of the definition being read ends a block.
                to.cursor = out - length;
                save_block (pfile, macro, node->value.arg_index);
                out = to.cursor;
                break;
              }
            if ((node->node_type == IDENT_USER_MACRO
                 || node->node_type == IDENT_BUILTIN_MACRO)
                && (state == STATE_NONE || state == STATE_NAME_SEEN)
                && !lex.expansion_blocked && !quote)
              {
                // Only definitions made in traditional mode have text.
                if (node->node_type == IDENT_USER_MACRO
                    && (!node->value.macro
                        || node->value.macro->kind != MACRO_KIND_TRADITIONAL))
                  break;
                pfile->guard_valid = false;
                bool function_like;
                unsigned param_count = 1;
                macro_record *record = nullptr;
                if (node->node_type == IDENT_USER_MACRO)
                  {
                    record = node->value.macro;
                    function_like = record->function_like;
                    param_count = record->param_count;
                  }
                else
                  switch (node->value.builtin)
                    {
                    case BUILTIN_HAS_ATTRIBUTE:
                    case BUILTIN_HAS_STD_ATTRIBUTE:
                    case BUILTIN_HAS_BUILTIN:
                    case BUILTIN_HAS_INCLUDE:
                    case BUILTIN_HAS_INCLUDE_NEXT:
                    // These read an operand as well; as object-like
                    // macros they would read it from the raw input.
                    case BUILTIN_HAS_FEATURE:
                    case BUILTIN_HAS_EXTENSION:
                      function_like = true;
                      break;
                    default:
                      function_like = false;
                      break;
                    }
                if (function_like)
                  {
                    if (fun.buffer)
                      release_buffers (pfile, fun.buffer);
                    fun.node = node;
                    fun.macro = record;
                    fun.param_count = param_count;
                    fun.buffer
                      = get_buffer (pfile, (param_count + 1) * sizeof (size_t));
                    fun.args = (size_t *) fun.buffer->base;
                    fun.name_offset = (size_t) (out - to.base) - length;
                    fun.argc = 0;
                    fun.line = pfile->line_maps->highest_line_start;
                    state = STATE_NAME_SEEN;
                    state_set = true;
                  }
                else if (!recursive_macro (pfile, node))
                  {
                    out -= length;
                    to.cursor = out;
                    if (!context->prev)
                      buffer->scan_pos = cur;
                    context->u.text.first = cur;
                    push_object_replacement (pfile, node);
                    context = pfile->context;
                    // A waiting function-like name keeps waiting for a
                    // '(' in the new text.
                    header_allowed = false;
                    goto new_context;
                  }
              }
            else if (state == STATE_HASH)
              {
                state = STATE_PREDICATE;
                state_set = true;
              }
            else if (lex.expression_mode
                     && node == pfile->special_names.n_defined)
              {
                state = STATE_DEFINED;
                state_set = true;
              }
          }
          break;
        }

      // Any other character than a blank.
      header_allowed = false;
      if (!lex.directive_mode)
        pfile->guard_valid = false;
      if (!state_set
          && (state == STATE_NAME_SEEN || state == STATE_HASH
              || state == STATE_PREDICATE || state == STATE_DEFINED))
        state = STATE_NONE;
    }

done:
  to.cursor = out;
  if (fun.buffer)
    release_buffers (pfile, fun.buffer);
  if (state == STATE_IN_ARGS)
    cpp_report_with_line (pfile, CPP_DIAG_ERROR, fun.line, 0,
                          "unterminated argument list invoking macro \"%s\"",
                          fun.node->text);
  return result;
}

// Skips blanks, and comments when SKIP_COMMENTS, from the buffer's cursor.
void
skip_blanks_and_comments (cpp_instance *pfile, bool skip_comments)
{
  input_buffer *buffer = pfile->buffers;
  for (;;)
    {
      const unsigned char *p = buffer->scan_pos;
      if (is_blank (*p))
        buffer->scan_pos = p + 1;
      else if (skip_comments && *p == '/' && p[1] == '*')
        {
          location_t line = pfile->line_maps->highest_line_start;
          buffer->scan_pos = p + 1;
          if (skip_block_comment (pfile))
            cpp_report_with_line (pfile, CPP_DIAG_ERROR, line, 0,
                                  "unterminated comment");
        }
      else
        return;
    }
}

// Reads the parameter list of a definition after its '('; the parameters
// are saved (and in effect) on success.  *COUNT gets their number;
// *REPORTED tells whether the failure was reported already.
bool
read_parameters (cpp_instance *pfile, unsigned *count, bool *reported)
{
  input_buffer *buffer = pfile->buffers;
  *count = 0;
  skip_blanks_and_comments (pfile, true);
  if (*buffer->scan_pos == ')')
    {
      buffer->scan_pos++;
      return true;
    }
  for (;;)
    {
      skip_blanks_and_comments (pfile, true);
      const unsigned char *p = buffer->scan_pos;
      if (!starts_identifier (pfile, *p))
        break;
      const unsigned char *end = identifier_end (pfile, p);
      buffer->scan_pos = end;
      ident_node *node
        = cpp_lookup_identifier (pfile, (const char *) p, (size_t) (end - p));
      if (!save_macro_parameter (pfile, *count, node, node))
        {
          *reported = true;
          break;
        }
      ++*count;
      skip_blanks_and_comments (pfile, true);
      unsigned char c = *buffer->scan_pos;
      if (c == ')')
        {
          buffer->scan_pos++;
          return true;
        }
      if (c != ',')
        break;
      buffer->scan_pos++;
    }
  return false;
}

// Canonical form of definition text for comparison: runs of blanks
// outside quotes become one blank.  QUOTE carries the open quote from one
// block to the next.
size_t
canonicalize (const unsigned char *text, size_t length, unsigned char *dest,
              unsigned char *quote)
{
  unsigned char *out = dest;
  for (size_t i = 0; i < length; i++)
    {
      unsigned char c = text[i];
      if (!*quote && is_blank (c))
        {
          while (i + 1 < length && is_blank (text[i + 1]))
            i++;
          *out++ = ' ';
          continue;
        }
      if (c == '\\' && i + 1 < length)
        {
          *out++ = c;
          *out++ = text[++i];
          continue;
        }
      if (c == '"' || c == '\'')
        {
          if (!*quote)
            *quote = c;
          else if (*quote == c)
            *quote = 0;
        }
      *out++ = c;
    }
  return (size_t) (out - dest);
}

bool
texts_differ (const unsigned char *a, size_t a_length, unsigned char *a_quote,
              const unsigned char *b, size_t b_length, unsigned char *b_quote)
{
  unsigned char *ca = (unsigned char *) malloc_or_die (a_length + 1);
  unsigned char *cb = (unsigned char *) malloc_or_die (b_length + 1);
  size_t na = canonicalize (a, a_length, ca, a_quote);
  size_t nb = canonicalize (b, b_length, cb, b_quote);
  bool differ = na != nb || memcmp (ca, cb, na) != 0;
  free (ca);
  free (cb);
  return differ;
}

} // namespace

// ---------------------------------------------------------------------------
// Entry points.

bool
read_logical_line (cpp_instance *pfile)
{
  do
    {
      input_buffer *buffer = pfile->buffers;
      if (!buffer)
        return false;
      if (buffer->wants_new_line && !fetch_next_line (pfile))
        {
          pop_input_buffer (pfile);
          return false;
        }
      forget_recursive_macros (pfile);
    }
  while (!scan_logical_line (pfile, nullptr, false)
         || pfile->lex.skipping_group);
  return pfile->buffers != nullptr;
}

macro_record *
create_traditional_definition (cpp_instance *pfile)
{
  cpp_lex_state &lex = pfile->lex;
  input_buffer *buffer = pfile->buffers;
  traditional_output &to = pfile->traditional;
  expansion_context *context = pfile->context;

  to.cursor = to.base;
  context->u.text.first = buffer->scan_pos;
  context->u.text.last = buffer->text_end;
  ensure_room_for_context (pfile, buffer->scan_pos);

  unsigned param_count = 0;
  bool function_like = false;
  ident_node **params = nullptr;
  if (*buffer->scan_pos == '(')
    {
      buffer->scan_pos++;
      function_like = true;
      bool reported = false;
      bool ok = read_parameters (pfile, &param_count, &reported);
      if (!ok)
        {
          if (!reported)
            cpp_report (pfile, CPP_DIAG_ERROR,
                        "syntax error in macro parameter list");
          if (*buffer->scan_pos == ')')
            buffer->scan_pos++;
          // The rest of the line is read and dropped.
          lex.expansion_blocked++;
          scan_logical_line (pfile, nullptr, false);
          lex.expansion_blocked--;
          to.cursor = to.base;
          restore_macro_parameters (pfile, param_count);
          return nullptr;
        }
      params = (ident_node **) commit_aligned (
        pfile, param_count * sizeof (ident_node *));
    }

  macro_record *macro
    = new_macro_record (pfile, MACRO_KIND_TRADITIONAL,
                        reserve_room (pfile, 0, sizeof (macro_record)));
  macro = (macro_record *) commit_aligned (pfile, sizeof (macro_record));
  macro->parm.params = params;
  macro->param_count = (uint16_t) param_count;
  macro->function_like = function_like;

  // The body, without its leading blanks.
  skip_blanks_and_comments (pfile, pfile->settings.drop_comments_in_expansions);
  lex.expansion_blocked++;
  scan_logical_line (pfile, macro, false);
  lex.expansion_blocked--;
  restore_macro_parameters (pfile, param_count);

  while (to.cursor > to.base && is_blank (to.cursor[-1]))
    to.cursor--;
  if (function_like)
    save_block (pfile, macro, 0);
  else
    {
      // The text keeps its newline, which ends it when it is rescanned.
      size_t length = (size_t) (to.cursor - to.base);
      unsigned char *text = reserve_room (pfile, 0, length + 1);
      memcpy (text, to.base, length);
      text[length] = '\n';
      macro->expansion.text = commit_aligned (pfile, length + 1);
      macro->count = (uint32_t) length;
    }
  to.cursor = to.base;
  return macro;
}

size_t
traditional_text_length (const macro_record *macro)
{
  if (!macro->function_like)
    return macro->count;
  size_t length = 0;
  const unsigned char *block = macro->expansion.text;
  for (;;)
    {
      length += block_length (block);
      unsigned parameter = block_parameter (block);
      if (parameter == 0)
        break;
      length += macro->parm.params[parameter - 1]->length;
      block += block_size (block_length (block));
    }
  return length;
}

unsigned char *
copy_traditional_text (const macro_record *macro, unsigned char *dest)
{
  if (!macro->function_like)
    {
      memcpy (dest, macro->expansion.text, macro->count);
      return dest + macro->count;
    }
  const unsigned char *block = macro->expansion.text;
  for (;;)
    {
      uint32_t length = block_length (block);
      memcpy (dest, block_text (block), length);
      dest += length;
      unsigned parameter = block_parameter (block);
      if (parameter == 0)
        break;
      const ident_node *name = macro->parm.params[parameter - 1];
      memcpy (dest, name->text, name->length);
      dest += name->length;
      block += block_size (length);
    }
  return dest;
}

bool
traditional_expansions_differ (const macro_record *a, const macro_record *b)
{
  if (a->function_like != b->function_like)
    return true;
  unsigned char a_quote = 0, b_quote = 0;
  if (!a->function_like)
    return texts_differ (a->expansion.text, a->count, &a_quote,
                         b->expansion.text, b->count, &b_quote);
  const unsigned char *x = a->expansion.text;
  const unsigned char *y = b->expansion.text;
  for (;;)
    {
      if (block_parameter (x) != block_parameter (y))
        return true;
      if (texts_differ (block_text (x), block_length (x), &a_quote,
                        block_text (y), block_length (y), &b_quote))
        return true;
      if (block_parameter (x) == 0)
        return false;
      x += block_size (block_length (x));
      y += block_size (block_length (y));
    }
}

void
remove_overlay (cpp_instance *pfile)
{
  input_buffer *buffer = pfile->overlay_buffer;
  if (!buffer)
    return;
  traditional_output &to = pfile->traditional;
  buffer->scan_pos = to.saved_cursor;
  buffer->text_end = to.saved_limit;
  buffer->line_start = to.saved_line_start;
  buffer->wants_new_line = 1;
  pfile->overlay_buffer = nullptr;
}

void
prepare_traditional_directive (cpp_instance *pfile)
{
  cpp_lex_state &lex = pfile->lex;
  if (pfile->buffers->wants_new_line
      && !current_directive_is (pfile, DIR_DEFINE))
    {
      // The lexer has read the whole line (a directive without a name):
      // nothing is left to expand.
      traditional_output &to = pfile->traditional;
      ensure_output_room (pfile, 1);
      to.cursor = to.base;
      *to.cursor = '\n';
      overlay_buffer (pfile, to.base, 0);
    }
  else if (!current_directive_is (pfile, DIR_DEFINE))
    {
      const directive_row *dir = pfile->current_directive;
      unsigned char was_skipping = lex.skipping_group;
      if (current_directive_is (pfile, DIR_IF)
          || current_directive_is (pfile, DIR_ELIF))
        {
          lex.expression_mode = 1;
          lex.skipping_group = 0;
        }
      bool block = !dir || !(dir->flags & DF_EXPANDS_OPERAND);
      if (block)
        lex.expansion_blocked++;
      scan_logical_line (pfile, nullptr, false);
      if (block)
        lex.expansion_blocked--;
      lex.skipping_group = was_skipping;
      traditional_output &to = pfile->traditional;
      *to.cursor = '\n';
      overlay_buffer (pfile, to.base, (size_t) (to.cursor - to.base));
    }
  lex.expansion_blocked++;
}
