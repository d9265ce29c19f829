// Directive dispatch: finding a directive line's row in the directive
// table, deciding whether it is obeyed, ignored or passed through, the
// warnings that depend only on the directive, and restoring the lexer
// afterwards.  Also the conditional directives with their stack of open
// conditionals, and the small handlers #define, #undef, #ident, #sccs,
// #error, #warning and #pragma.

#include "directives.h"
#include "lex-internal.h"
#include "macro.h"
#include "utility/checked-alloc.h"

#include <cstdlib>
#include <cstring>

namespace
{

// The handlers defined later in this file are declared here so that directive_table can name them;
// the dispatcher reaches them only through the table's handler field.
void do_define (cpp_instance *instance);
void do_endif (cpp_instance *instance);
void do_ifdef (cpp_instance *instance);
void do_if (cpp_instance *instance);
void do_else (cpp_instance *instance);
void do_ifndef (cpp_instance *instance);
void do_undef (cpp_instance *instance);
void do_elif (cpp_instance *instance);
void do_error (cpp_instance *instance);
void do_pragma (cpp_instance *instance);
void do_warning (cpp_instance *instance);
void do_ident (cpp_instance *instance);

} // namespace

// Rows must stay in directive_kind order, because DIR_* values index this table, become the kind
// of conditional frames, and are stored in identifiers by register_directive_names. The length is
// the byte count of the name, for example 6 for "define". Rows sharing a handler (elif, elifdef
// and elifndef; ident and sccs) are told apart by the handler through current_directive.
const directive_row directive_table[DIRECTIVE_COUNT] = {
  {do_define, "define", 6, ORIGIN_CLASSIC, DF_PREPROCESSED_OK},
  {do_include, "include", 7, ORIGIN_CLASSIC,
   DF_HEADER_NAME | DF_EXPANDS_OPERAND},
  {do_endif, "endif", 5, ORIGIN_CLASSIC, DF_CONDITIONAL},
  {do_ifdef, "ifdef", 5, ORIGIN_CLASSIC, DF_CONDITIONAL | DF_OPENS_GROUP},
  {do_if, "if", 2, ORIGIN_CLASSIC,
   DF_CONDITIONAL | DF_OPENS_GROUP | DF_EXPANDS_OPERAND},
  {do_else, "else", 4, ORIGIN_CLASSIC, DF_CONDITIONAL},
  {do_ifndef, "ifndef", 6, ORIGIN_CLASSIC, DF_CONDITIONAL | DF_OPENS_GROUP},
  {do_undef, "undef", 5, ORIGIN_CLASSIC, DF_PREPROCESSED_OK},
  {do_line, "line", 4, ORIGIN_CLASSIC, DF_EXPANDS_OPERAND},
  {do_elif, "elif", 4, ORIGIN_C89, DF_CONDITIONAL | DF_EXPANDS_OPERAND},
  {do_elif, "elifdef", 7, ORIGIN_C23, DF_CONDITIONAL | DF_C23_ELIFDEF},
  {do_elif, "elifndef", 8, ORIGIN_C23, DF_CONDITIONAL | DF_C23_ELIFDEF},
  {do_error, "error", 5, ORIGIN_C89, 0},
  {do_pragma, "pragma", 6, ORIGIN_C89, DF_PREPROCESSED_OK},
  {do_warning, "warning", 7, ORIGIN_C23, 0},
  {do_include_next, "include_next", 12, ORIGIN_EXTENSION,
   DF_HEADER_NAME | DF_EXPANDS_OPERAND},
  {do_ident, "ident", 5, ORIGIN_EXTENSION, DF_PREPROCESSED_OK},
  {do_import, "import", 6, ORIGIN_EXTENSION,
   DF_HEADER_NAME | DF_EXPANDS_OPERAND},
  {do_assert, "assert", 6, ORIGIN_EXTENSION, DF_DEPRECATED},
  {do_unassert, "unassert", 8, ORIGIN_EXTENSION, DF_DEPRECATED},
  {do_ident, "sccs", 4, ORIGIN_EXTENSION, DF_PREPROCESSED_OK},
  {do_linemarker, "#", 1, ORIGIN_CLASSIC, DF_PREPROCESSED_OK},
};

// The names a directive-name suggestion chooses from: every row looked up
// by name, in table order.
const char *const directive_name_list[DIRECTIVE_COUNT]
  = {"define", "include",  "endif",   "ifdef",        "if",      "else",
     "ifndef", "undef",    "line",    "elif",         "elifdef", "elifndef",
     "error",  "pragma",   "warning", "include_next", "ident",   "import",
     "assert", "unassert", "sccs",    nullptr};

// Marks each named row's identifier as a directive and records the row number, so dispatch finds
// the row straight from the name token. The loop stops before DIR_LINEMARKER, so "#" is never
// looked up by name; that row is reached only through a number token.
void
register_directive_names (cpp_instance *instance)
{
  for (unsigned i = 0; i < DIR_LINEMARKER; i++)
    {
      ident_node *node = cpp_lookup_identifier (
        instance, directive_table[i].name, directive_table[i].length);
      node->is_directive = 1;
      node->directive_index = i;
    }
}

void
cpp_clear_all_macros (cpp_instance *instance)
{
  // Resets every identifier to no meaning and clears the poisoned, disabled and used bits. Other
  // flag bits and the directive marks stay, so directive names are still recognised afterwards.
  cpp_for_each_identifier (
    instance,
    [] (cpp_instance *, string_pool_entry *entry, void *) {
      ident_node *node = static_cast<ident_node *> (entry);
      node->node_type = IDENT_VOID;
      node->value.pointer = nullptr;
      node->flags &= ~(IDENT_POISONED | IDENT_DISABLED | IDENT_USED);
      return 1;
    },
    nullptr);
}

// ---------------------------------------------------------------------------
// Beginning and ending directives.

bool
last_token_was_eof (const cpp_instance *instance)
{
  // Inside a macro expansion the last token came from the expansion.
  if (instance->context->prev)
    return false;
  // Outside expansions, the token just handed out sits in the slot before next_token_slot. When
  // that slot is the base of the current run, the token is at the limit of the run below. With no
  // run below, nothing has been lexed yet, so the answer is false.
  const lexed_token *slot = instance->next_token_slot;
  const token_run *run = instance->current_run;
  if (slot == run->base)
    {
      if (!run->below)
        return false;
      slot = run->below->limit;
    }
  // For example, after "#endif" has been read up to its end of line, slot[-1] is the CPP_EOF
  // token; lexing again would read into the next line.
  return slot[-1].type == CPP_EOF;
}

// Skips the padding that expansion inserts; the loop ends at the first real token, which may be
// the line's CPP_EOF.
const lexed_token *
next_expanded_token (cpp_instance *instance)
{
  const lexed_token *token;
  do
    token = cpp_next_token (instance);
  while (token->type == CPP_PADDING);
  return token;
}

void
start_directive (cpp_instance *instance)
{
  // Directive mode makes the end of the line come back as CPP_EOF. Comments stay off until
  // close_directive restores keep_comments from the settings.
  instance->lex.directive_mode = 1;
  instance->lex.keep_comments = 0;
  instance->directive_token.type = CPP_PADDING;
  instance->directive_token.flags = 0;
  instance->directive_token.val.source = nullptr;
  // The start of the highest mapped line is the directive's own line. Conditional frames, the
  // hooks and the "began here" reports all use this location.
  instance->directive_location = instance->line_maps->highest_line_start;
}

void
discard_directive_rest (cpp_instance *instance)
{
  // Macro contexts are popped first, so the loop reads the rest of the line from the source rather
  // than from an expansion.
  while (instance->context->prev)
    _cpp_pop_context (instance);
  // If the line's CPP_EOF was already handed out, lexing again would swallow the following line,
  // so the loop is skipped.
  if (!last_token_was_eof (instance))
    while (_cpp_lex_token (instance)->type != CPP_EOF)
      ;
}

void
close_directive (cpp_instance *instance, bool skip_line)
{
  cpp_lex_state &lex = instance->lex;
  if (instance->settings.traditional)
    {
      if (!lex.deferred_pragma_mode && lex.expansion_blocked)
        lex.expansion_blocked--;
      if (!current_directive_is (instance, DIR_DEFINE))
        remove_overlay (instance);
    }
  else if (!lex.deferred_pragma_mode && skip_line)
    {
      discard_directive_rest (instance);
      // With no tokens held for backing up, the token runs are rewound to the first run, so the
      // slots used by this directive are reused for the next line.
      if (!instance->token_hold_count)
        {
          instance->current_run = &instance->first_run;
          instance->next_token_slot = instance->first_run.base;
        }
    }
  lex.keep_comments = !instance->settings.drop_comments;
  lex.directive_mode = 0;
  lex.header_name_mode = 0;
  lex.expression_mode = 0;
  instance->current_directive = nullptr;
}

void
check_directive_end (cpp_instance *instance, bool expand,
                     cpp_warn_reason reason)
{
  // A directive whose parse already consumed the CPP_EOF has nothing left to check. For example,
  // "#endif FOO" reads FOO here and pedwarns with the name "endif".
  if (last_token_was_eof (instance))
    return;
  const lexed_token *token
    = expand ? next_expanded_token (instance) : _cpp_lex_token (instance);
  if (token->type != CPP_EOF)
    cpp_report_pedwarning (instance, reason,
                           "extra tokens at end of #%s directive",
                           instance->current_directive->name);
}

ident_node *
read_macro_name (cpp_instance *instance, bool defining, location_t *location)
{
  // The name is read unexpanded. On error the caller gets null and skips its work, leaving the
  // rest of the line to close_directive.
  const lexed_token *token = _cpp_lex_token (instance);
  if (location)
    *location = token->location;
  if (token->type == CPP_NAME)
    {
      ident_node *node = token->val.node.node;
      // The lexer reported the use of a poisoned name already.
      if (node->flags & IDENT_POISONED)
        return nullptr;
      // "defined" is rejected only when DEFINING is true, which both #define and #undef pass;
      // #ifdef defined is accepted.
      if (defining && node == instance->special_names.n_defined)
        {
          cpp_report (instance, CPP_DIAG_ERROR,
                      "\"%s\" cannot be used as a macro name", node->text);
          return nullptr;
        }
      return node;
    }
  // Diagnostics are checked in order: a C++ named operator such as "and" first, then an empty
  // operand, then any other non-name token.
  if (token->flags & TOKEN_NAMED_OP)
    cpp_report (instance, CPP_DIAG_ERROR,
                "\"%s\" cannot be used as a macro name as it is an operator "
                "in C++",
                cpp_token_text (instance, token));
  else if (token->type == CPP_EOF)
    cpp_report (instance, CPP_DIAG_ERROR,
                "no macro name given in #%s directive",
                instance->current_directive->name);
  else
    cpp_report (instance, CPP_DIAG_ERROR, "macro names must be identifiers");
  return nullptr;
}

// ---------------------------------------------------------------------------
// Dispatch.

namespace
{

// The warnings about the directive itself: extensions, deprecated forms,
// and the traditional-C hints.
void
warn_about_directive (cpp_instance *instance, const directive_row *dir,
                      int indented)
{
  const cpp_settings &s = instance->settings;
  const char *name = dir->name;
  // #import counts as an extension except for Objective-C input. For non-Objective-C input it is
  // pedwarned when pedantic and otherwise reported as deprecated; Objective-C #import gets neither
  // warning.
  bool import = dir == &directive_table[DIR_IMPORT];
  if (!instance->lex.skipping_group)
    {
      // The three checks are exclusive and are all skipped inside a skipped group. Under pedantic,
      // #assert gets only the extension pedwarn, not the deprecation warning.
      if (dir->origin == ORIGIN_EXTENSION && !(import && s.objc_input)
          && s.pedantic)
        cpp_report (instance, CPP_DIAG_PEDWARN, "#%s is a TOVRA extension",
                    name);
      else if (((dir->flags & DF_DEPRECATED) || (import && !s.objc_input))
               && s.warn_deprecated)
        cpp_report_warning (instance, CPP_WARN_DEPRECATED,
                            "#%s is a deprecated TOVRA extension", name);
      else if (dir == &directive_table[DIR_WARNING])
        {
          // cpp_report's result is kept so that the C11/C23 compatibility warning is issued only
          // when the pedwarn was not.
          bool warned = false;
          if (s.pedantic && !s.warning_directive_allowed)
            warned
              = cpp_report (instance, CPP_DIAG_PEDWARN,
                            s.is_cxx ? "#%s before C++23 is a TOVRA extension"
                                     : "#%s before C23 is a TOVRA extension",
                            name);
          if (!warned && s.warn_c11_c23_compat > 0)
            cpp_report_warning (instance, CPP_WARN_C11_C23_COMPAT,
                                "#%s before C23 is a TOVRA extension", name);
        }
    }

  if (s.warn_traditional)
    {
      if (dir == &directive_table[DIR_ELIF])
        cpp_report_warning (instance, CPP_WARN_TRADITIONAL,
                            "suggest not using #elif in traditional C");
      else if (indented && dir->origin == ORIGIN_CLASSIC)
        cpp_report_warning (instance, CPP_WARN_TRADITIONAL,
                            "traditional C ignores #%s with the # indented",
                            name);
      else if (!indented && dir->origin != ORIGIN_CLASSIC)
        cpp_report_warning (
          instance, CPP_WARN_TRADITIONAL,
          "suggest hiding #%s from traditional C with an indented #", name);
    }
}

void
report_unknown_directive (cpp_instance *instance, const lexed_token *name)
{
  const char *text = cpp_token_text (instance, name);
  const char *hint = nullptr;
  // The client hook, when set, picks a near name from directive_name_list. A hint adds a fix-it
  // that replaces the name token.
  if (instance->hooks.suggest_directive)
    hint
      = instance->hooks.suggest_directive (instance, text, directive_name_list);
  if (hint)
    {
      rich_location richloc (instance->line_maps, name->location);
      richloc.fixit_replace (hint);
      cpp_report_at_richloc (
        instance, CPP_DIAG_ERROR, &richloc,
        "invalid preprocessing directive #%s; did you mean #%s?", text, hint);
    }
  else
    cpp_report (instance, CPP_DIAG_ERROR, "invalid preprocessing directive #%s",
                text);
}

} // namespace

// Returns 1 when the line was taken as a directive, whether obeyed, ignored in a skipped group,
// null or invalid. Returns 0 when the line is ordinary text; the name token is then backed up and
// the rest of the line is left for normal lexing.
int
cpp_dispatch_directive (cpp_instance *instance, int indented)
{
  cpp_lex_state &lex = instance->lex;
  const cpp_settings &s = instance->settings;
  unsigned char was_collecting = lex.collecting_arguments;
  unsigned char was_discarding = lex.output_discarded;
  const directive_row *dir = nullptr;
  int result = 1;

  // Output discarding and argument collection both block expansion. The block is lifted while the
  // directive runs and put back at the end.
  if (was_discarding)
    lex.expansion_blocked = 0;
  // A directive met while collecting macro arguments is still obeyed; collection is suspended here
  // and resumed after it.
  if (was_collecting)
    {
      if (s.pedantic)
        cpp_report (instance, CPP_DIAG_PEDWARN,
                    "embedding a directive within macro arguments is not "
                    "portable");
      lex.collecting_arguments = 0;
      lex.expansion_blocked = 0;
    }

  start_directive (instance);
  const lexed_token *name = _cpp_lex_token (instance);

  if (name->type == CPP_NAME)
    {
      ident_node *node = name->val.node.node;
      if (node->is_directive)
        {
          dir = &directive_table[node->directive_index];
          // In strict modes without elifdef support, #elifdef and #elifndef fall through to the
          // invalid-directive error, or are ignored in a skipped group.
          if ((dir->flags & DF_C23_ELIFDEF) && !s.elifdef && s.strict_std)
            dir = nullptr;
        }
    }
  else if (name->type == CPP_NUMBER && s.language != CPP_LANG_ASM)
    {
      // "# 12 "f.c"", with a number where the name would be, is a linemarker, except for assembly
      // input.
      dir = &directive_table[DIR_LINEMARKER];
      if (s.pedantic && !s.preprocessed && !lex.skipping_group)
        cpp_report (instance, CPP_DIAG_PEDWARN,
                    "style of line directive is a TOVRA extension");
    }

  if (dir)
    {
      // Any directive that cannot open a group (so everything except #if, #ifdef and #ifndef) ends
      // include-guard detection, even inside a skipped group. #endif may restore it in do_endif.
      if (!(dir->flags & DF_OPENS_GROUP))
        instance->guard_valid = false;
      // For already preprocessed input, only unindented rows marked DF_PREPROCESSED_OK are obeyed.
      // For example, "#include" there is passed through as text with result 0.
      if (s.preprocessed && !s.directives_only
          && (indented || !(dir->flags & DF_PREPROCESSED_OK)))
        {
          // Already preprocessed: the line is text.
          dir = nullptr;
          result = 0;
        }
      else
        {
          // Include-like directives lex '<' as the start of a header name and keep padding tokens
          // as well.
          lex.header_name_mode = (dir->flags & DF_HEADER_NAME) != 0;
          lex.keep_padding = lex.header_name_mode;
          if (!s.preprocessed)
            warn_about_directive (instance, dir, indented);
          // The warnings above are given before this check, but in a skipped group only the
          // conditional rows run their handler.
          if (lex.skipping_group && !(dir->flags & DF_CONDITIONAL))
            dir = nullptr;
        }
    }
  else if (name->type == CPP_EOF)
    ; // The null directive.
  else if (s.language == CPP_LANG_ASM)
    result = 0;
  else if (!lex.skipping_group)
    report_unknown_directive (instance, name);

  // Handlers read their own row, and hence their name, from current_directive. It is null for
  // ignored, null and text lines.
  instance->current_directive = dir;
  if (s.traditional)
    prepare_traditional_directive (instance);
  if (dir)
    dir->handler (instance);
  else if (result == 0)
    _cpp_backup_tokens (instance, 1);
  // The rest of the line is discarded only for a directive; a text line must be re-lexed.
  close_directive (instance, result != 0);

  if (was_collecting && !lex.deferred_pragma_mode)
    {
      lex.collecting_arguments = 2;
      lex.expansion_blocked = 1;
    }
  if (was_discarding)
    lex.expansion_blocked = 1;
  return result;
}

// ---------------------------------------------------------------------------
// Conditionals.

void
open_conditional (cpp_instance *instance, bool skip, int kind,
                  ident_node *guard)
{
  input_buffer *buffer = instance->buffers;
  // Frames live on the buffer obstack and are released in do_endif with obstack_release_to, which
  // also frees anything allocated after the frame.
  conditional_frame *frame = (conditional_frame *) obstack_allocate (
    &instance->buffer_obstack, sizeof (conditional_frame));
  frame->next = buffer->conditionals;
  frame->line = instance->directive_location;
  // A guard is recorded only while detection is still valid and no guard macro is known yet; for
  // example, "#ifndef H" as the first directive of a file.
  frame->guard
    = instance->guard_valid && !instance->guard_macro ? guard : nullptr;
  frame->was_skipping = instance->lex.skipping_group;
  // done is true when the enclosing group is skipped, so no later branch may be taken, or when
  // this branch is taken. For example, inside a skipped outer group, done is 1 and a later #else
  // stays skipped.
  frame->done = instance->lex.skipping_group || !skip;
  frame->kind = (unsigned char) kind;
  instance->lex.skipping_group = skip;
  buffer->conditionals = frame;
}

// Marks the definition of the user macro NODE as used.
void
mark_macro_used (ident_node *node)
{
  // Builtin macros and names without a definition are left untouched.
  if (node->node_type == IDENT_USER_MACRO && node->value.macro)
    node->value.macro->used = 1;
}

namespace
{

// Whether NODE counts as a defined macro for #ifdef and its kin.  A use
// not reported yet is reported now; a deferred macro that turns out to
// have no definition is not defined.
bool
defined_for_conditional (cpp_instance *instance, ident_node *node)
{
  // Names flagged IDENT_CONDITIONAL count as undefined here. The notifier is called only for a
  // name whose use has not been reported yet.
  bool defined = ident_is_macro (node) && !(node->flags & IDENT_CONDITIONAL);
  if (!(node->flags & IDENT_USED)
      && !_cpp_notify_macro_use (instance, node, instance->directive_location))
    defined = false;
  return defined;
}

void
report_macro_use (cpp_instance *instance, ident_node *node)
{
  if (instance->hooks.on_macro_use)
    instance->hooks.on_macro_use (instance, node, instance->directive_location);
}

void
do_if (cpp_instance *instance)
{
  // In a skipped group the expression is not evaluated, so its errors go unreported and the whole
  // conditional is skipped without a guard.
  bool skip = true;
  ident_node *guard = nullptr;
  if (!instance->lex.skipping_group)
    {
      skip = !evaluate_if_expression (instance, true);
      // The guard candidate is read after the evaluation, so it belongs to this expression.
      guard = instance->guard_candidate;
    }
  open_conditional (instance, skip, DIR_IF, guard);
}

// #ifdef (IFDEF) or #ifndef.
void
test_macro_name (cpp_instance *instance, bool ifdef)
{
  bool skip = true;
  ident_node *node = nullptr;
  if (!instance->lex.skipping_group)
    {
      node = read_macro_name (instance, false);
      if (node)
        {
          // For example, "#ifndef X" with X defined gives true != false, so the group is skipped.
          // On a bad name, skip stays true and the group is skipped.
          skip = defined_for_conditional (instance, node) != ifdef;
          mark_macro_used (node);
          report_macro_use (instance, node);
          check_directive_end (instance, false, CPP_WARN_NONE);
        }
    }
  // Only #ifndef offers its name as an include-guard candidate.
  open_conditional (instance, skip, ifdef ? DIR_IFDEF : DIR_IFNDEF,
                    ifdef ? nullptr : node);
}

void
do_ifdef (cpp_instance *instance)
{
  test_macro_name (instance, true);
}

void
do_ifndef (cpp_instance *instance)
{
  test_macro_name (instance, false);
}

void
report_after_else (cpp_instance *instance, const conditional_frame *frame,
                   const char *name)
{
  cpp_report (instance, CPP_DIAG_ERROR, "#%s after #else", name);
  cpp_report_with_line (instance, CPP_DIAG_ERROR, frame->line, 0,
                        "the conditional began here");
}

void
warn_elifdef_extension (cpp_instance *instance, const char *name)
{
  cpp_report (instance, CPP_DIAG_PEDWARN,
              instance->settings.is_cxx
                ? "#%s before C++23 is a TOVRA extension"
                : "#%s before C23 is a TOVRA extension",
              name);
}

// #elif, #elifdef and #elifndef.
void
do_elif (cpp_instance *instance)
{
  cpp_lex_state &lex = instance->lex;
  const cpp_settings &s = instance->settings;
  const directive_row *dir = instance->current_directive;
  // The innermost open conditional of the current buffer is the one this directive continues.
  conditional_frame *frame = instance->buffers->conditionals;
  if (!frame)
    {
      cpp_report (instance, CPP_DIAG_ERROR, "#%s without #if", dir->name);
      return;
    }
  // After the error the branch is still processed, so the rest of the conditional keeps its
  // structure.
  if (frame->kind == DIR_ELSE)
    report_after_else (instance, frame, dir->name);
  // The kind now names #elif for all three directives, which is what an "unterminated" report
  // prints.
  frame->kind = DIR_ELIF;

  bool is_elif = dir == &directive_table[DIR_ELIF];
  // Once a group has been taken, or the enclosing group is skipped, the test is not read at all.
  // So a later "#elif 1/0" in that position produces no error.
  if (frame->done)
    {
      // The pedwarn for #elifdef or #elifndef is given here only when the group just ending was
      // live.
      if (!is_elif && !s.elifdef && s.pedantic && !lex.skipping_group)
        warn_elifdef_extension (instance, dir->name);
      lex.skipping_group = 1;
    }
  else
    {
      // The group before was skipped; the test itself is live.
      bool was_skipping = lex.skipping_group;
      bool skip = was_skipping;
      // Skipping is turned off so that the test's tokens are lexed and evaluated normally.
      lex.skipping_group = 0;
      if (is_elif)
        skip = !evaluate_if_expression (instance, false);
      else
        {
          ident_node *node = read_macro_name (instance, false);
          if (node)
            {
              bool defined = defined_for_conditional (instance, node);
              skip = dir == &directive_table[DIR_ELIFDEF] ? !defined : defined;
              mark_macro_used (node);
              report_macro_use (instance, node);
              check_directive_end (instance, false, CPP_WARN_NONE);
              // The pedwarn is given when the outcome differs from the skipping state on entry;
              // for example, "#elifdef X" with X defined after a skipped group.
              if (!s.elifdef && s.pedantic && skip != was_skipping)
                warn_elifdef_extension (instance, dir->name);
            }
        }
      lex.skipping_group = skip;
      // Marking the frame done makes every later #elif and #else of this conditional skip.
      if (!skip)
        frame->done = 1;
    }
  // A conditional with more than one branch can no longer be an include guard.
  frame->guard = nullptr;
}

void
do_else (cpp_instance *instance)
{
  conditional_frame *frame = instance->buffers->conditionals;
  if (!frame)
    {
      cpp_report (instance, CPP_DIAG_ERROR, "#else without #if");
      return;
    }
  if (frame->kind == DIR_ELSE)
    report_after_else (instance, frame, "else");
  frame->kind = DIR_ELSE;
  // The else group is skipped if an earlier group was taken or the enclosing group is skipped.
  // Setting done then keeps a second #else skipped as well.
  instance->lex.skipping_group = frame->done;
  frame->done = 1;
  frame->guard = nullptr;
  // Trailing tokens are checked only when the enclosing group is live.
  if (!frame->was_skipping && instance->settings.warn_endif_labels)
    check_directive_end (instance, false, CPP_WARN_ENDIF_LABELS);
}

void
do_endif (cpp_instance *instance)
{
  input_buffer *buffer = instance->buffers;
  conditional_frame *frame = buffer->conditionals;
  if (!frame)
    {
      cpp_report (instance, CPP_DIAG_ERROR, "#endif without #if");
      return;
    }
  if (!frame->was_skipping && instance->settings.warn_endif_labels)
    check_directive_end (instance, false, CPP_WARN_ENDIF_LABELS);
  // The whole file so far was one conditional opened by the guard test.
  if (!frame->next && frame->guard)
    {
      instance->guard_valid = true;
      instance->guard_macro = frame->guard;
    }
  buffer->conditionals = frame->next;
  instance->lex.skipping_group = frame->was_skipping;
  // Restoring was_skipping returns to the enclosing group's state before the frame memory is
  // freed.
  obstack_release_to (&instance->buffer_obstack, frame);
}

// ---------------------------------------------------------------------------
// #define, #undef, #ident, #error, #warning and #pragma.

void
do_define (cpp_instance *instance)
{
  location_t name_location;
  // "defined" is refused as a name, and a null result leaves the line to be discarded.
  ident_node *node = read_macro_name (instance, true, &name_location);
  if (!node)
    return;
  // Comments inside the replacement list follow their own setting rather than the general one.
  instance->lex.keep_comments = !instance->settings.drop_comments_in_expansions;
  if (instance->hooks.on_before_define)
    instance->hooks.on_before_define (instance);
  // on_define is called only when the definition was created.
  if (create_macro_definition (instance, node, name_location)
      && instance->hooks.on_define)
    instance->hooks.on_define (instance, instance->directive_location, node);
  // Clearing IDENT_USED makes the first later test of the name report its use again.
  node->flags &= ~IDENT_USED;
}

void
do_undef (cpp_instance *instance)
{
  const cpp_settings &s = instance->settings;
  ident_node *node = read_macro_name (instance, true);
  if (node)
    {
      if (instance->hooks.on_before_define)
        instance->hooks.on_before_define (instance);
      if (instance->hooks.on_undef)
        instance->hooks.on_undef (instance, instance->directive_location, node);
      // The warning checks are exclusive: IDENT_WARN comes first, then builtins, then unused user
      // macros. The definition is dropped in all three cases.
      if (ident_is_macro (node))
        {
          if (node->flags & IDENT_WARN)
            cpp_report_warning (instance, CPP_WARN_NONE, "undefining \"%s\"",
                                node->text);
          else if (node->node_type == IDENT_BUILTIN_MACRO)
            {
              if (s.warn_builtin_redefined)
                cpp_report_warning (instance, CPP_WARN_BUILTIN_REDEFINED,
                                    "undefining \"%s\"", node->text);
            }
          else if (node->value.macro && s.warn_unused_macros)
            warn_unused_macro (instance, node);
          drop_macro_definition (node);
        }
    }
  // After a failed name read this still runs; if the line's CPP_EOF was already consumed, it
  // returns without reading.
  check_directive_end (instance, false, CPP_WARN_NONE);
}

void
do_ident (cpp_instance *instance)
{
  // The operand is macro-expanded, so a macro that expands to a string literal is accepted. #sccs
  // arrives here too, and the message uses the name from current_directive.
  const lexed_token *str = next_expanded_token (instance);
  if (str->type != CPP_STRING)
    cpp_report (instance, CPP_DIAG_ERROR, "invalid #%s directive",
                instance->current_directive->name);
  else if (instance->hooks.on_ident)
    instance->hooks.on_ident (instance, instance->directive_location,
                              (const unsigned char *) str->val.str.text,
                              str->val.str.len);
  check_directive_end (instance, false, CPP_WARN_NONE);
}

// The message of #error and #warning: the directive's name and the rest of
// its line, reported at the name.
void
report_directive_text (cpp_instance *instance, bool error)
{
  // The location is taken before the rest of the line is read.
  location_t where = cpp_current_diagnostic_location (instance);
  // Expansion is blocked while the text is gathered, so the message shows the tokens as written.
  instance->lex.expansion_blocked++;
  char *text
    = line_tokens_as_text (instance, instance->current_directive->name);
  instance->lex.expansion_blocked--;
  if (error)
    cpp_report_with_line (instance, CPP_DIAG_ERROR, where, 0, "%s", text);
  else
    cpp_report_warning_syshdr_with_line (instance, CPP_WARN_WARNING_DIRECTIVE,
                                         where, 0, "%s", text);
  // The text is a heap string owned by this function.
  free (text);
}

void
do_error (cpp_instance *instance)
{
  report_directive_text (instance, true);
}

void
do_warning (cpp_instance *instance)
{
  report_directive_text (instance, false);
}

void
do_pragma (cpp_instance *instance)
{
  run_pragma_directive (instance);
}

} // namespace

// ---------------------------------------------------------------------------
// Buffers with open conditionals.

void
report_unterminated_conditionals (cpp_instance *instance,
                                  const input_buffer *buffer)
{
  // The kind names the directive that last acted on the frame, while the line is that of the
  // opening directive. For example, "#if A … #else" left open reports "unterminated #else" at the
  // #if line.
  for (const conditional_frame *frame = buffer->conditionals; frame;
       frame = frame->next)
    cpp_report_with_line (instance, CPP_DIAG_ERROR, frame->line, 0,
                          "unterminated #%s",
                          directive_table[frame->kind].name);
}
