// Pragmas: the registry of pragma names and namespaces, the #pragma
// handler that runs a registered handler, defers the line to the client
// or hands an unknown pragma to the client's hook, the built-in pragmas
// (once, push_macro, pop_macro, and poison, system_header, dependency,
// warning and error in the TOVRA namespace), and the _Pragma operator,
// which runs the pragma a string literal holds.

#include "pragmas.h"
#include "include-search.h"
#include "lex-internal.h"
#include "macro.h"
#include "utility/char-class.h"
#include "utility/check.h"
#include "utility/checked-alloc.h"

#include <cstdlib>
#include <cstring>

namespace
{

// The text buffer of the _Pragma operator being run, if any: a pragma
// that acts on the current file acts on the file below it.
input_buffer *pragma_operator_buffer;

pragma_registration *
find_pragma (pragma_registration *list, const ident_node *name)
{
  for (; list; list = list->next)
    if (list->name == name)
      return list;
  return nullptr;
}

ident_node *
lookup_name (cpp_instance *instance, const char *name)
{
  return cpp_lookup_identifier (instance, name, strlen (name));
}

pragma_registration *
new_registration (cpp_instance *instance, pragma_registration **list,
                  ident_node *name)
{
  pragma_registration *entry = (pragma_registration *) alloc_aligned (
    instance, sizeof (pragma_registration));
  memset (entry, 0, sizeof *entry);
  entry->name = name;
  entry->next = *list;
  *list = entry;
  return entry;
}

} // namespace

// ---------------------------------------------------------------------------
// The registry.

pragma_registration *
add_pragma_registration (cpp_instance *instance, const char *space,
                         const char *name, bool expand_name)
{
  pragma_registration **list = &instance->pragma_table;
  if (space)
    {
      ident_node *space_name = lookup_name (instance, space);
      pragma_registration *entry = find_pragma (*list, space_name);
      if (!entry)
        {
          entry = new_registration (instance, list, space_name);
          entry->is_namespace = true;
          entry->expand_tokens = expand_name;
        }
      else if (!entry->is_namespace)
        {
          cpp_report (instance, CPP_DIAG_ICE,
                      "registering \"%s\" as both a pragma and a pragma "
                      "namespace",
                      space_name->text);
          return nullptr;
        }
      else if (entry->expand_tokens != expand_name)
        {
          cpp_report (instance, CPP_DIAG_ICE,
                      "registering pragmas in namespace \"%s\" with "
                      "mismatched name expansion",
                      space_name->text);
          return nullptr;
        }
      list = &entry->payload.space;
    }
  else if (expand_name)
    {
      cpp_report (instance, CPP_DIAG_ICE,
                  "registering pragma \"%s\" with name expansion and no "
                  "namespace",
                  name);
      return nullptr;
    }

  ident_node *node = lookup_name (instance, name);
  pragma_registration *entry = find_pragma (*list, node);
  if (!entry)
    return new_registration (instance, list, node);
  if (entry->is_namespace)
    cpp_report (instance, CPP_DIAG_ICE,
                "registering \"%s\" as both a pragma and a pragma namespace",
                node->text);
  else if (space)
    cpp_report (instance, CPP_DIAG_ICE, "#pragma %s %s is already registered",
                space, name);
  else
    cpp_report (instance, CPP_DIAG_ICE, "#pragma %s is already registered",
                name);
  return nullptr;
}

void
register_pragma_handler (cpp_instance *instance, const char *space,
                         const char *name, pragma_handler handler, bool expand)
{
  if (!handler)
    {
      cpp_report (instance, CPP_DIAG_ICE,
                  "registering pragma with NULL handler");
      return;
    }
  pragma_registration *entry
    = add_pragma_registration (instance, space, name, false);
  if (entry)
    {
      entry->payload.handler = handler;
      entry->expand_tokens = expand;
    }
}

void
register_deferred_pragma (cpp_instance *instance, const char *space,
                          const char *name, uint32_t ident, bool expand,
                          bool expand_name)
{
  pragma_registration *entry
    = add_pragma_registration (instance, space, name, expand_name);
  if (entry)
    {
      entry->deferred = true;
      entry->payload.ident = ident;
      entry->expand_tokens = expand;
    }
}

namespace
{

size_t
count_names (const pragma_registration *list)
{
  size_t count = 0;
  for (; list; list = list->next)
    {
      count++;
      if (list->is_namespace)
        count += count_names (list->payload.space);
    }
  return count;
}

char **
save_names (const pragma_registration *list, char **out)
{
  for (; list; list = list->next)
    {
      if (list->is_namespace)
        out = save_names (list->payload.space, out);
      *out++ = strdup_or_die (list->name->text);
    }
  return out;
}

char **
restore_names (cpp_instance *instance, pragma_registration *list, char **in)
{
  for (; list; list = list->next)
    {
      if (list->is_namespace)
        in = restore_names (instance, list->payload.space, in);
      list->name = lookup_name (instance, *in);
      free (*in++);
    }
  return in;
}

} // namespace

char **
snapshot_pragma_names (cpp_instance *instance)
{
  size_t count = count_names (instance->pragma_table);
  char **names
    = (char **) malloc_or_die ((count ? count : 1) * sizeof (char *));
  save_names (instance->pragma_table, names);
  return names;
}

void
reload_pragma_names (cpp_instance *instance, char **names)
{
  restore_names (instance, instance->pragma_table, names);
  free (names);
}

// ---------------------------------------------------------------------------
// The #pragma handler.

void
run_pragma_directive (cpp_instance *instance)
{
  cpp_lex_state &lex = instance->lex;
  lex.expansion_blocked++;

  location_t first_location;
  const lexed_token *first
    = cpp_next_token_with_location (instance, &first_location);
  unsigned short first_flags = first->flags;
  const lexed_token *second = nullptr;
  pragma_registration *entry = nullptr;
  pragma_registration *space = nullptr;

  if (first->type == CPP_NAME)
    {
      entry = find_pragma (instance->pragma_table, first->val.node.node);
      if (entry && entry->is_namespace)
        {
          space = entry;
          bool expand = space->expand_tokens;
          if (expand)
            lex.expansion_blocked--;
          do
            second = cpp_next_token (instance);
          while (second->type == CPP_PADDING);
          if (expand)
            lex.expansion_blocked++;
          entry = second->type == CPP_NAME
                    ? find_pragma (space->payload.space, second->val.node.node)
                    : nullptr;
        }
    }

  if (entry && entry->deferred)
    {
      // The line goes to the client: the pragma token now, the rest of
      // the line as it is read.
      lexed_token &pragma = instance->directive_token;
      pragma.type = CPP_PRAGMA;
      pragma.flags = first_flags;
      pragma.location = first_location;
      pragma.val.pragma = entry->payload.ident;
      lex.deferred_pragma_mode = 1;
      lex.pragma_expansion = entry->expand_tokens;
      // Without expansion the blocking lasts until the line's end.
      if (entry->expand_tokens)
        lex.expansion_blocked--;
      return;
    }

  if (entry)
    {
      if (instance->hooks.on_line_change)
        instance->hooks.on_line_change (instance, first, 0);
      if (entry->expand_tokens)
        lex.expansion_blocked--;
      entry->payload.handler (instance);
      if (!entry->expand_tokens)
        lex.expansion_blocked--;
      return;
    }

  if (instance->hooks.on_unknown_pragma)
    {
      if (!space)
        _cpp_backup_tokens (instance, 1);
      else if (!instance->context->prev)
        _cpp_backup_tokens (instance, 2);
      else
        {
          // The names came (partly) from a macro: they are handed back as
          // copies that cannot be expanded again.
          token_buffer *buffer
            = get_buffer (instance, 2 * sizeof (lexed_token));
          lexed_token *tokens = (lexed_token *) buffer->base;
          tokens[0] = *first;
          tokens[0].flags |= TOKEN_NO_EXPAND;
          tokens[1] = *second;
          tokens[1].flags |= TOKEN_NO_EXPAND | TOKEN_SPACE_BEFORE;
          push_token_context (instance, nullptr, tokens, 2);
          instance->context->buffer = buffer;
        }
      instance->hooks.on_unknown_pragma (instance,
                                         instance->directive_location);
    }
  lex.expansion_blocked--;
}

// ---------------------------------------------------------------------------
// The string operand of _Pragma, push_macro and pop_macro.

namespace
{

bool
is_pragma_string_kind (int type)
{
  return type == CPP_STRING || type == CPP_WSTRING || type == CPP_STRING16
         || type == CPP_STRING32 || type == CPP_UTF8STRING;
}

// The token after PADDING; an end of line is given back to be read again.
const lexed_token *
next_operand_token (cpp_instance *instance)
{
  const lexed_token *token = next_expanded_token (instance);
  if (token->type == CPP_EOF)
    _cpp_backup_tokens (instance, 1);
  return token;
}

// The text of the string token STRING between its first double quote and
// its closing one, with \\ and \" made single characters (other escapes
// are kept as written), on the heap with EXTRA more bytes of room.
// *LENGTH receives the length.
char *
destringize (const lexed_token *string, size_t extra, size_t *length)
{
  const char *text = string->val.str.text;
  size_t len = string->val.str.len;
  const char *start = (const char *) memchr (text, '"', len);
  // Every accepted kind has its quotes; be safe all the same.
  const char *end = text + len;
  if (!start)
    start = end;
  else
    {
      start++;
      if (end > start && end[-1] == '"')
        end--;
    }
  char *result = (char *) malloc_or_die ((size_t) (end - start) + extra + 1);
  char *out = result;
  for (const char *p = start; p < end; p++)
    {
      if (*p == '\\' && p + 1 < end && (p[1] == '\\' || p[1] == '"'))
        p++;
      *out++ = *p;
    }
  *length = (size_t) (out - result);
  memset (out, 0, extra + 1);
  return result;
}

} // namespace

const lexed_token *
read_pragma_string (cpp_instance *instance)
{
  const lexed_token *token = next_operand_token (instance);
  if (token->type != CPP_OPEN_PAREN)
    return nullptr;
  const lexed_token *string = next_operand_token (instance);
  if (!is_pragma_string_kind (string->type))
    return nullptr;
  token = next_operand_token (instance);
  if (token->type != CPP_CLOSE_PAREN)
    return nullptr;
  return string;
}

// ---------------------------------------------------------------------------
// #pragma once, push_macro and pop_macro.

namespace
{

// The identifier a push_macro or pop_macro string names: its identifier
// characters, UTF-8 sequences of extended characters included.
ident_node *
lookup_pushed_name (cpp_instance *instance, const char *name)
{
  const unsigned char *p = (const unsigned char *) name;
  bool dollars = instance->settings.dollars_in_identifiers;
  while (char_is_idchar (*p) || *p >= 0x80 || (*p == '$' && dollars))
    p++;
  ident_node *node = cpp_lookup_identifier (
    instance, name, (size_t) (p - (const unsigned char *) name));
  check_identifier_use (instance, node);
  return node;
}

// Whether the current buffer is the primary source file.
bool
in_primary_file (cpp_instance *instance)
{
  const input_buffer *buffer = instance->buffers;
  return !instance->settings.main_file_search && buffer && buffer->file
         && buffer->file == instance->main_file;
}

void
do_pragma_once (cpp_instance *instance)
{
  if (in_primary_file (instance))
    cpp_report (instance, CPP_DIAG_WARNING, "#pragma once in main file");
  check_directive_end (instance, false, CPP_WARN_NONE);
  if (instance->buffers && instance->buffers->file)
    mark_file_once_only (instance, instance->buffers->file);
}

// Reads the parenthesized string naming a macro; the name on the heap, or
// null after the error of DIRECTIVE.
char *
read_macro_name_string (cpp_instance *instance, const char *directive)
{
  const lexed_token *string = read_pragma_string (instance);
  if (!string)
    {
      cpp_report_with_line (instance, CPP_DIAG_ERROR,
                            cpp_current_diagnostic_location (instance), 0,
                            "invalid #pragma %s directive", directive);
      check_directive_end (instance, false, CPP_WARN_NONE);
      discard_directive_rest (instance);
      return nullptr;
    }
  size_t length;
  char *name = destringize (string, 0, &length);
  check_directive_end (instance, false, CPP_WARN_NONE);
  discard_directive_rest (instance);
  return name;
}

void
do_pragma_push_macro (cpp_instance *instance)
{
  char *name = read_macro_name_string (instance, "push_macro");
  if (!name)
    return;
  pushed_macro *saved = (pushed_macro *) calloc_or_die (1, sizeof *saved);
  saved->name = name;
  ident_node *node = lookup_pushed_name (instance, name);
  if (node->node_type == IDENT_VOID)
    saved->was_undefined = 1;
  else if (node->node_type == IDENT_BUILTIN_MACRO)
    saved->was_builtin = 1;
  else
    {
      const unsigned char *text = nullptr;
      if (node->node_type == IDENT_USER_MACRO)
        text = cpp_macro_definition (instance, node);
      if (!text || !node->value.macro)
        saved->was_undefined = 1;
      else
        {
          size_t length = strlen ((const char *) text);
          saved->definition = (unsigned char *) malloc_or_die (length + 2);
          memcpy (saved->definition, text, length);
          saved->definition[length] = '\n';
          saved->definition[length + 1] = '\0';
          const macro_record *macro = node->value.macro;
          saved->line = macro->line;
          saved->syshdr = macro->from_system_header;
          saved->used = macro->used;
        }
    }
  saved->next = instance->saved_macro_list;
  instance->saved_macro_list = saved;
}

void
do_pragma_pop_macro (cpp_instance *instance)
{
  char *name = read_macro_name_string (instance, "pop_macro");
  if (!name)
    return;
  for (pushed_macro **link = &instance->saved_macro_list; *link;
       link = &(*link)->next)
    {
      pushed_macro *saved = *link;
      if (strcmp (saved->name, name) != 0)
        continue;
      *link = saved->next;
      cpp_pop_definition (instance, saved);
      free (saved->definition);
      free (saved->name);
      free (saved);
      break;
    }
  free (name);
}

// Drops the current definition of NODE and puts the pushed one back.
void
restore_pushed_definition (cpp_instance *instance, ident_node *node,
                           pushed_macro *saved)
{
  if (ident_is_macro (node))
    {
      if (instance->hooks.on_undef)
        instance->hooks.on_undef (instance, instance->directive_location, node);
      if (instance->settings.warn_unused_macros)
        warn_unused_macro (instance, node);
      drop_macro_definition (node);
    }

  if (saved->was_undefined)
    return;
  if (saved->was_builtin)
    {
      restore_special_builtin (instance, saved);
      return;
    }

  // The definition goes back onto NODE: the text after the name is read
  // as the rest of a #define line.
  const char *text = (const char *) saved->definition;
  tovra_check_in ("cpp_pop_definition", text != nullptr);
  size_t split = strcspn (text, "( \n");
  const char *rest = text + split;
  size_t length = strcspn (rest, "\n");
  // The line reader wants a newline and 16 readable bytes after the text.
  unsigned char *line = (unsigned char *) calloc_or_die (length + 1 + 16, 1);
  memcpy (line, rest, length);
  line[length] = '\n';
  input_buffer *buffer = push_input_buffer (instance, line, length, true);
  tovra_check_in ("cpp_pop_definition", buffer != nullptr);
  clean_line (instance);
  buffer->sysp = 1;
  bool defined = create_macro_definition (instance, node, 0);
  pop_input_buffer (instance);
  free (line);
  tovra_check_in ("cpp_pop_definition", defined);

  macro_record *macro = node->value.macro;
  macro->line = saved->line;
  macro->from_system_header = saved->syshdr;
  macro->used = saved->used;
}

} // namespace

void
cpp_pop_definition (cpp_instance *instance, pushed_macro *saved)
{
  ident_node *node = lookup_pushed_name (instance, saved->name);
  if (instance->hooks.on_before_define)
    instance->hooks.on_before_define (instance);
  // A macro popped by _Pragma in its own expansion stays marked as being
  // expanded until that expansion ends: the definition put back must not
  // be expanded again inside it, or a macro pushing and popping itself
  // would expand without end.
  unsigned disabled = node->flags & IDENT_DISABLED;
  restore_pushed_definition (instance, node, saved);
  node->flags |= disabled;
}

// ---------------------------------------------------------------------------
// The TOVRA namespace: poison, system_header, dependency, warning, error.

namespace
{

void
do_pragma_poison (cpp_instance *instance)
{
  instance->lex.poison_allowed = 1;
  for (;;)
    {
      const lexed_token *token = _cpp_lex_token (instance);
      if (token->type == CPP_EOF)
        break;
      if (token->type != CPP_NAME)
        {
          cpp_report (instance, CPP_DIAG_ERROR,
                      "invalid #pragma TOVRA poison directive");
          break;
        }
      ident_node *node = token->val.node.node;
      if (node->flags & IDENT_POISONED)
        continue;
      if (ident_is_macro (node))
        cpp_report (instance, CPP_DIAG_WARNING,
                    "poisoning existing macro \"%s\"", node->text);
      drop_macro_definition (node);
      node->flags |= IDENT_POISONED | IDENT_DIAGNOSTIC;
      string_pool_entry *entry = string_pool_lookup (
        instance->extra_strings, node->text, node->length, 1);
      // Only entries of the instance's own pool have room for the place.
      if (instance->owns_extra_strings)
        static_cast<extra_string_entry *> (entry)->location = token->location;
    }
  instance->lex.poison_allowed = 0;
}

void
do_pragma_system_header (cpp_instance *instance)
{
  if (in_primary_file (instance))
    {
      cpp_report (instance, CPP_DIAG_WARNING,
                  "#pragma system_header ignored outside include file");
      return;
    }
  check_directive_end (instance, false, CPP_WARN_NONE);
  discard_directive_rest (instance);
  // From _Pragma the file is the one below the pragma's own text.
  input_buffer *top = instance->buffers;
  if (top && top == pragma_operator_buffer && top->below)
    {
      instance->buffers = top->below;
      set_system_header_level (instance, 1, 0);
      instance->buffers = top;
    }
  else
    set_system_header_level (instance, 1, 0);
}

void
do_pragma_dependency (cpp_instance *instance)
{
  int angle;
  location_t location;
  char *name = parse_header_operand (instance, &angle, nullptr, &location);
  if (!name)
    return;
  int order = compare_include_mtime (instance, name, angle);
  if (order < 0)
    cpp_report (instance, CPP_DIAG_WARNING, "cannot find source file %s", name);
  else if (order > 0)
    {
      cpp_report (instance, CPP_DIAG_WARNING, "current file is older than %s",
                  name);
      const lexed_token *next = next_expanded_token (instance);
      if (next->type != CPP_EOF)
        {
          location_t where = next->location;
          _cpp_backup_tokens (instance, 1);
          char *text = line_tokens_as_text (instance, nullptr);
          cpp_report_with_line (instance, CPP_DIAG_WARNING, where, 0, "%s",
                                text);
          free (text);
        }
    }
  free (name);
}

void
report_pragma_text (cpp_instance *instance, bool error)
{
  const char *kind = error ? "error" : "warning";
  const lexed_token *token = _cpp_lex_token (instance);
  bool ok = false;
  literal_string to = {0, nullptr};
  if (token->type == CPP_STRING)
    {
      literal_string from
        = {token->val.str.len, (const unsigned char *) token->val.str.text};
      ok = cpp_interpret_strings_untranslated (instance, &from, 1, &to,
                                               CPP_STRING)
           && to.text[0] != '\0';
    }
  if (!ok)
    cpp_report (instance, CPP_DIAG_ERROR,
                "invalid \"#pragma TOVRA %s\" directive", kind);
  else if (error)
    cpp_report (instance, CPP_DIAG_ERROR, "%s", (const char *) to.text);
  else
    cpp_report_warning (instance, CPP_WARN_NONE, "%s", (const char *) to.text);
  free (const_cast<unsigned char *> (to.text));
}

void
do_pragma_warning (cpp_instance *instance)
{
  report_pragma_text (instance, false);
}

void
do_pragma_error (cpp_instance *instance)
{
  report_pragma_text (instance, true);
}

} // namespace

void
register_builtin_pragmas (cpp_instance *instance)
{
  struct row
  {
    const char *space;
    const char *name;
    pragma_handler handler;
  };
  static const row rows[] = {
    {nullptr, "once", do_pragma_once},
    {nullptr, "push_macro", do_pragma_push_macro},
    {nullptr, "pop_macro", do_pragma_pop_macro},
    {"TOVRA", "poison", do_pragma_poison},
    {"TOVRA", "system_header", do_pragma_system_header},
    {"TOVRA", "dependency", do_pragma_dependency},
    {"TOVRA", "warning", do_pragma_warning},
    {"TOVRA", "error", do_pragma_error},
  };
  for (const row &r : rows)
    {
      pragma_registration *entry
        = add_pragma_registration (instance, r.space, r.name, false);
      if (entry)
        {
          entry->builtin = true;
          entry->payload.handler = r.handler;
        }
    }
}

location_t
poisoned_location_of (cpp_instance *instance, const ident_node *node)
{
  if (!instance->owns_extra_strings || !instance->extra_strings)
    return 0;
  string_pool_entry *entry
    = string_pool_lookup (instance->extra_strings, node->text, node->length, 0);
  return entry ? static_cast<extra_string_entry *> (entry)->location : 0;
}

// ---------------------------------------------------------------------------
// The _Pragma operator.

namespace
{

// Moves the token cursor past the COUNT tokens lexed ahead, so that what
// is lexed now does not overwrite them.
void
skip_lookahead_tokens (cpp_instance *instance, uint32_t count)
{
  while (count--)
    {
      if (instance->next_token_slot == instance->current_run->limit)
        {
          instance->current_run = next_token_run (instance->current_run);
          instance->next_token_slot = instance->current_run->base;
        }
      instance->next_token_slot++;
    }
}

// The tokens of a deferred pragma from _Pragma, collected in a token
// buffer that goes with the context they are pushed in.
struct collected_tokens
{
  token_buffer *buffer;
  unsigned count;
  unsigned capacity;

  void
  add (cpp_instance *instance, const lexed_token &token)
  {
    if (count == capacity)
      {
        unsigned grown = capacity * 3 / 2;
        token_buffer *fresh
          = get_buffer (instance, grown * sizeof (lexed_token));
        memcpy (fresh->base, buffer->base, count * sizeof (lexed_token));
        release_buffers (instance, buffer);
        buffer = fresh;
        capacity = grown;
      }
    ((lexed_token *) buffer->base)[count++] = token;
  }
};

const unsigned COLLECTED_FIRST = 50;

} // namespace

int
run_pragma_operator (cpp_instance *instance, location_t expansion_location)
{
  // Inside the line of a deferred pragma the operator stays a name, as it
  // does inside a directive: running a pragma there would end that line.
  if (instance->lex.deferred_pragma_mode)
    return 0;
  instance->token_hold_count++;
  const lexed_token *string = read_pragma_string (instance);
  instance->token_hold_count--;
  instance->directive_token.type = CPP_PADDING;
  instance->directive_token.flags = 0;
  instance->directive_token.val.source = nullptr;
  if (!string)
    {
      cpp_report (instance, CPP_DIAG_ERROR,
                  "_Pragma takes a parenthesized string literal");
      return 0;
    }

  // The pragma's text, a newline and the bytes the line reader may read
  // past it.
  size_t length;
  unsigned char *text = (unsigned char *) destringize (string, 17, &length);
  text[length] = '\n';

  // The pragma is read as a line of its own, with the expansion in
  // progress and the tokens lexed ahead set aside.  The run is held so
  // that the tokens of the current line stay where they are.
  expansion_context *saved_context = instance->context;
  lexed_token *saved_slot = instance->next_token_slot;
  token_run *saved_run = instance->current_run;
  uint32_t saved_lookahead = instance->lookahead_count;
  input_buffer *saved_operator_buffer = pragma_operator_buffer;
  skip_lookahead_tokens (instance, saved_lookahead);
  instance->lookahead_count = 0;
  instance->token_hold_count++;
  expansion_context *base
    = (expansion_context *) calloc_or_die (1, sizeof (expansion_context));
  instance->context = base;

  // The pragma's tokens, and so its diagnostics, stand at the operator.
  location_t saved_pinned = instance->pinned_token_location;
  instance->pinned_token_location = expansion_location;
  file_entry *file = instance->buffers ? instance->buffers->file : nullptr;
  input_buffer *below = instance->buffers;
  input_buffer *buffer = push_input_buffer (instance, text, length, true);
  buffer->file = file;
  pragma_operator_buffer = buffer;
  start_directive (instance);
  clean_line (instance);
  const directive_row *saved_directive = instance->current_directive;
  instance->current_directive = &directive_table[DIR_PRAGMA];
  run_pragma_directive (instance);
  if (instance->directive_token.type == CPP_PRAGMA)
    instance->directive_token.flags |= TOKEN_PRAGMA_OP;
  close_directive (instance, true);
  instance->current_directive = saved_directive;
  // The file is lent for the pragma's directive only: a buffer popped
  // with a file would end that file.
  buffer->file = nullptr;

  collected_tokens tokens = {nullptr, 0, 0};
  if (instance->directive_token.type == CPP_PRAGMA)
    {
      tokens.buffer
        = get_buffer (instance, COLLECTED_FIRST * sizeof (lexed_token));
      tokens.capacity = COLLECTED_FIRST;
      lexed_token pragma = instance->directive_token;
      pragma.location = expansion_location;
      tokens.add (instance, pragma);
      // Padding between the tokens becomes the spacing flag of the token
      // after it, as a printer would take it.
      bool padded = false;
      bool padded_space = false;
      for (;;)
        {
          const lexed_token *token = cpp_next_token (instance);
          if (token->type == CPP_PADDING)
            {
              if (!padded)
                padded_space
                  = token->val.source
                    && (token->val.source->flags & TOKEN_SPACE_BEFORE);
              padded = true;
              continue;
            }
          lexed_token copy = *token;
          copy.location = expansion_location;
          copy.flags |= TOKEN_NO_EXPAND;
          if (padded)
            {
              if (padded_space)
                copy.flags |= TOKEN_SPACE_BEFORE;
              else
                copy.flags &= (unsigned short) ~TOKEN_SPACE_BEFORE;
              padded = false;
            }
          tokens.add (instance, copy);
          if (token->type == CPP_PRAGMA_EOL || token->type == CPP_EOF)
            break;
        }
      instance->directive_token.type = CPP_PADDING;
      instance->directive_token.flags = 0;
      instance->directive_token.val.source = nullptr;
    }
  else if (instance->hooks.on_line_change)
    {
      // Output resumes after the pragma on the operator's line.
      lexed_token resume = instance->padding_token;
      resume.location = expansion_location;
      instance->hooks.on_line_change (instance, &resume, 0);
    }

  // A deferred line is over once its PRAGMA_EOL was read; anything else
  // the pragma left in the buffer goes with it.
  while (instance->buffers && instance->buffers != below)
    pop_input_buffer (instance);
  free (text);
  instance->pinned_token_location = saved_pinned;
  pragma_operator_buffer = saved_operator_buffer;
  while (instance->context != base)
    _cpp_pop_context (instance);
  for (expansion_context *level = base->next; level;)
    {
      expansion_context *next = level->next;
      free (level);
      level = next;
    }
  free (base);
  instance->context = saved_context;
  instance->token_hold_count--;
  instance->next_token_slot = saved_slot;
  instance->current_run = saved_run;
  instance->lookahead_count = saved_lookahead;

  if (tokens.buffer)
    {
      push_token_context (instance, nullptr,
                          (const lexed_token *) tokens.buffer->base,
                          tokens.count);
      instance->context->buffer = tokens.buffer;
    }
  else
    push_token_context (instance, nullptr, &instance->padding_token, 1);
  return 1;
}
