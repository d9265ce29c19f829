// Directives run from text: the client defines and undefines macros and
// makes assertions (command-line -D, -U and -A strings, the built-in
// macros) by running one directive over a one-line buffer.  Also the
// #assert and #unassert directives with the assertion store that #if
// tests, and the small accessors of the instance.

#include "directives.h"
#include "macro.h"
#include "utility/checked-alloc.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <vector>

// ---------------------------------------------------------------------------
// Running a directive over a text.

void
obey_directive_text (cpp_instance *instance, int row, const char *text,
                     size_t length)
{
  push_input_buffer (instance, (const unsigned char *) text, length, true);
  start_directive (instance);
  // Cleaning the line here keeps the lexer from taking a '#' at its start
  // for a directive of its own.
  clean_line (instance);
  instance->current_directive = &directive_table[row];
  if (instance->settings.traditional)
    prepare_traditional_directive (instance);
  directive_table[row].handler (instance);
  close_directive (instance, true);
  pop_input_buffer (instance);
}

namespace
{

// Room for a line of up to LENGTH bytes, its newline and the bytes the
// line scanner may read past it.
char *
allocate_line (size_t length)
{
  return (char *) calloc_or_die (length + 2 + 16, 1);
}

// Runs ROW over LINE (LENGTH bytes, no newline yet) and frees it.
void
obey_line (cpp_instance *instance, int row, char *line, size_t length)
{
  line[length] = '\n';
  obey_directive_text (instance, row, line, length);
  free (line);
}

} // namespace

void
define_macro_from_text (cpp_instance *instance, const char *text)
{
  size_t length = strlen (text);
  char *line = allocate_line (length + 2);
  memcpy (line, text, length);
  // NAME=VALUE defines NAME as VALUE; NAME alone defines it as 1.
  if (char *equals = (char *) memchr (line, '=', length))
    *equals = ' ';
  else
    {
      line[length++] = ' ';
      line[length++] = '1';
    }
  obey_line (instance, DIR_DEFINE, line, length);
}

void
define_macro_from_text_quiet (cpp_instance *instance, const char *text)
{
  unsigned char saved = instance->settings.warn_unused_macros;
  instance->settings.warn_unused_macros = 0;
  define_macro_from_text (instance, text);
  instance->settings.warn_unused_macros = saved;
}

void
define_macro_formatted (cpp_instance *instance, const char *format, ...)
{
  va_list ap;
  va_start (ap, format);
  char *text = vasprintf_or_die (format, ap);
  va_end (ap);
  define_macro_from_text (instance, text);
  free (text);
}

void
define_macro_formatted_quiet (cpp_instance *instance, const char *format, ...)
{
  va_list ap;
  va_start (ap, format);
  char *text = vasprintf_or_die (format, ap);
  va_end (ap);
  define_macro_from_text_quiet (instance, text);
  free (text);
}

void
define_builtin_text (cpp_instance *instance, const char *text)
{
  size_t length = strlen (text);
  char *line = allocate_line (length);
  memcpy (line, text, length);
  obey_line (instance, DIR_DEFINE, line, length);
}

void
undefine_macro_by_name (cpp_instance *instance, const char *name)
{
  size_t length = strlen (name);
  char *line = allocate_line (length);
  memcpy (line, name, length);
  obey_line (instance, DIR_UNDEF, line, length);
}

namespace
{

// PREDICATE=ANSWER becomes PREDICATE(ANSWER).
void
run_assertion_text (cpp_instance *instance, int row, const char *text)
{
  size_t length = strlen (text);
  char *line = allocate_line (length + 1);
  memcpy (line, text, length);
  if (char *equals = (char *) memchr (line, '=', length))
    {
      *equals = '(';
      line[length++] = ')';
    }
  obey_line (instance, row, line, length);
}

} // namespace

void
assert_from_text (cpp_instance *instance, const char *text)
{
  run_assertion_text (instance, DIR_ASSERT, text);
}

void
unassert_from_text (cpp_instance *instance, const char *text)
{
  run_assertion_text (instance, DIR_UNASSERT, text);
}

// ---------------------------------------------------------------------------
// Assertions.

namespace
{

enum assertion_use
{
  ASSERTION_TEST, // in #if: no answer asks for any answer
  ASSERTION_ASSERT,
  ASSERTION_UNASSERT // no answer removes them all
};

// An answer as read, before it is kept.
typedef std::vector<lexed_token> answer_tokens;

// Reads the parenthesized answer after a predicate at PREDICATE_LOCATION.
// False after an error; *HAS_ANSWER tells whether there was one.
bool
parse_answer (cpp_instance *instance, assertion_use use,
              location_t predicate_location, answer_tokens *answer,
              bool *has_answer)
{
  *has_answer = false;
  const lexed_token *paren = next_expanded_token (instance);
  if (paren->type != CPP_OPEN_PAREN)
    {
      if (use == ASSERTION_TEST)
        {
          _cpp_backup_tokens (instance, 1);
          return true;
        }
      if (use == ASSERTION_UNASSERT && paren->type == CPP_EOF)
        return true;
      cpp_report_with_line (instance, CPP_DIAG_ERROR, predicate_location, 0,
                            "missing '(' after predicate");
      return false;
    }
  for (;;)
    {
      const lexed_token *token = next_expanded_token (instance);
      if (token->type == CPP_CLOSE_PAREN)
        break;
      if (token->type == CPP_EOF)
        {
          cpp_report (instance, CPP_DIAG_ERROR,
                      "missing ')' to complete answer");
          return false;
        }
      answer->push_back (*token);
    }
  if (answer->empty ())
    {
      cpp_report (instance, CPP_DIAG_ERROR, "predicate's answer is empty");
      return false;
    }
  // Answers compare equal whatever blanks lead them.
  (*answer)[0].flags &= (unsigned short) ~TOKEN_SPACE_BEFORE;
  *has_answer = true;
  return true;
}

// Reads a predicate and its answer; the result is the identifier that
// holds the predicate's answers, or null after an error.
ident_node *
parse_assertion (cpp_instance *instance, assertion_use use,
                 answer_tokens *answer, bool *has_answer)
{
  ident_node *result = nullptr;
  *has_answer = false;
  // Neither predicates nor answers are macro-expanded.
  instance->lex.expansion_blocked++;
  const lexed_token *predicate = next_expanded_token (instance);
  if (predicate->type == CPP_EOF)
    cpp_report (instance, CPP_DIAG_ERROR, "assertion without predicate");
  else if (predicate->type != CPP_NAME)
    cpp_report_with_line (instance, CPP_DIAG_ERROR, predicate->location, 0,
                          "predicate must be an identifier");
  else if (parse_answer (instance, use, predicate->location, answer,
                         has_answer))
    {
      const ident_node *name = predicate->val.node.node;
      std::vector<char> text (name->length + 1);
      text[0] = '#';
      memcpy (text.data () + 1, name->text, name->length);
      result = cpp_lookup_identifier (instance, text.data (), text.size ());
    }
  instance->lex.expansion_blocked--;
  return result;
}

// The link that holds the answer of NODE equal to ANSWER, or null.
macro_record **
find_answer (ident_node *node, const answer_tokens &answer)
{
  for (macro_record **link = &node->value.macro; *link;
       link = &(*link)->parm.next_answer)
    {
      const macro_record *candidate = *link;
      if (candidate->count != answer.size ())
        continue;
      uint32_t i = 0;
      while (i < candidate->count
             && tokens_equal (&candidate->expansion.tokens[i], &answer[i]))
        i++;
      if (i == candidate->count)
        return link;
    }
  return nullptr;
}

// Makes ANSWER a permanent answer record in the instance's memory.
macro_record *
keep_answer (cpp_instance *instance, const answer_tokens &answer)
{
  size_t size = macro_record_size ((uint32_t) answer.size ());
  if (token_buffer_room (instance->aligned_buffers) < size)
    extend_buffer_chain (instance, &instance->aligned_buffers, size);
  macro_record *record = (macro_record *) instance->aligned_buffers->scan_pos;
  memset (record, 0, size);
  record->line = instance->directive_location;
  record->count = (uint32_t) answer.size ();
  record->kind = MACRO_KIND_ASSERTION;
  record->used = 1;
  if (!answer.empty ())
    memcpy (record->expansion.tokens, answer.data (),
            answer.size () * sizeof (lexed_token));
  record = (macro_record *) commit_aligned (instance, size);
  return record;
}

} // namespace

void
do_assert (cpp_instance *instance)
{
  answer_tokens answer;
  bool has_answer;
  ident_node *node
    = parse_assertion (instance, ASSERTION_ASSERT, &answer, &has_answer);
  if (!node)
    return;
  if (find_answer (node, answer))
    {
      cpp_report_warning (instance, CPP_WARN_NONE, "\"%s\" re-asserted",
                          node->text + 1);
      return;
    }
  macro_record *record = keep_answer (instance, answer);
  record->parm.next_answer = node->value.macro;
  node->value.macro = record;
  check_directive_end (instance, false, CPP_WARN_NONE);
}

void
do_unassert (cpp_instance *instance)
{
  answer_tokens answer;
  bool has_answer;
  ident_node *node
    = parse_assertion (instance, ASSERTION_UNASSERT, &answer, &has_answer);
  if (!node)
    return;
  if (has_answer)
    {
      if (macro_record **link = find_answer (node, answer))
        *link = (*link)->parm.next_answer;
      check_directive_end (instance, false, CPP_WARN_NONE);
    }
  else
    drop_macro_definition (node);
}

bool
evaluate_assertion (cpp_instance *instance, int *value)
{
  answer_tokens answer;
  bool has_answer;
  ident_node *node
    = parse_assertion (instance, ASSERTION_TEST, &answer, &has_answer);
  *value = 0;
  if (node)
    {
      if (node->value.macro)
        *value = !has_answer || find_answer (node, answer) != nullptr;
    }
  else if (last_token_was_eof (instance))
    _cpp_backup_tokens (instance, 1);
  return node == nullptr;
}

// ---------------------------------------------------------------------------
// Accessors.

void
cpp_set_client_hooks (cpp_instance *instance, const cpp_client_hooks *hooks)
{
  instance->hooks = *hooks;
}

const char *
narrow_charset_name (cpp_instance *instance)
{
  return instance->narrow_cset_desc.to;
}

const char *
wide_charset_name (cpp_instance *instance)
{
  return instance->wide_cset_desc.to;
}
