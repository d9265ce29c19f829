// Macro definitions: a #define line turned into a macro_record (parameter
// list, replacement tokens, the # and ## constraints, __VA_OPT__ checks),
// the judgement of redefinitions, lazy and deferred macros completed by the
// client, the notification of macro use, the unused-macro warning and the
// textual form of a definition.

#include "macro.h"
#include "utility/check.h"
#include "utility/checked-alloc.h"

#include <cstring>

namespace
{

// What a parameter's identifier was before the definition borrowed it.
struct saved_parameter
{
  ident_node *node;
  unsigned node_type;
  decltype (ident_node::value) value;
};

// Parameters are numbered 1 up in 16 bits.
const unsigned MAX_MACRO_PARAMETERS = 0xffff;

const char PASTE_AT_END[]
  = "'##' cannot appear at either end of a macro expansion";

// Makes sure the instance's macro_text buffer holds at least SIZE bytes.
void
grow_macro_text (cpp_instance *pfile, size_t size)
{
  // Returns at once when the buffer is already big enough, so repeated calls with the same or a
  // smaller SIZE cost nothing and keep what the buffer already holds.
  if (pfile->macro_text_length >= size)
    return;
  // Doubles the request so that a run of slowly growing calls reallocates only a few times; for
  // example, a request for 40 bytes against a 24-byte buffer yields an 80-byte buffer.
  size_t wanted = size * 2;
  // The length field is 32 bits wide, so a doubled size that would not fit falls back to exactly
  // SIZE.
  if (wanted > UINT32_MAX)
    wanted = size;
  pfile->macro_text
    = (unsigned char *) realloc_or_die (pfile->macro_text, wanted);
  // The cast is exact because WANTED has been brought within UINT32_MAX just above.
  pfile->macro_text_length = (uint32_t) wanted;
}

// ---------------------------------------------------------------------------
// Parameter lists.

void
report_bad_parameter (cpp_instance *pfile, const lexed_token *token,
                      bool after_name, bool variadic)
{
  // The variadic case is tested first because after "..." only ')' is accepted, whatever the token
  // is.
  if (variadic)
    cpp_report (pfile, CPP_DIAG_ERROR, "expected ')' after \"...\"");
  else if (token->type == CPP_EOF)
    cpp_report (pfile, CPP_DIAG_ERROR,
                after_name ? "expected ')' before end of line"
                           : "expected parameter name before end of line");
  else if (after_name)
    cpp_report (pfile, CPP_DIAG_ERROR, "expected ',' or ')', found \"%s\"",
                cpp_token_text (pfile, token));
  else
    cpp_report (pfile, CPP_DIAG_ERROR, "expected parameter name, found \"%s\"",
                cpp_token_text (pfile, token));
}

// Issues the dialect diagnostics for a "..." parameter; NAMED is true for the "args..." form,
// where the ellipsis follows a parameter name, and false for a bare "...".
void
note_variadic_parameter (cpp_instance *pfile, bool named)
{
  const cpp_settings &s = pfile->settings;
  if (named)
    {
      // The named form is never standard, so it is reported only when both pedantic mode and the
      // variadic-macro warning are on.
      if (s.pedantic && s.warn_variadic_macros)
        cpp_report_pedwarning (pfile, CPP_WARN_VARIADIC_MACROS,
                               s.is_cxx
                                 ? "ISO C++ does not permit named variadic "
                                   "macros"
                                 : "ISO C does not permit named variadic "
                                   "macros");
      return;
    }
  // A bare "..." earns a pedwarn only before C99 or C++11; otherwise C code may still get the
  // C90/C99 compatibility warning, which C++ never gets.
  if (!s.c99_rules && s.pedantic && s.warn_variadic_macros)
    cpp_report_pedwarning (pfile, CPP_WARN_VARIADIC_MACROS,
                           s.is_cxx ? "anonymous variadic macros were "
                                      "introduced in C++11"
                                    : "anonymous variadic macros were "
                                      "introduced in C99");
  else if (s.warn_c90_c99_compat > 0 && !s.is_cxx)
    cpp_report_warning (pfile, CPP_WARN_C90_C99_COMPAT,
                        "anonymous variadic macros were introduced in C99");
}

// Reads the parameters after the '(' that follows the macro name, up to
// the closing ')'.  *COUNT receives the number of parameters saved (also
// on failure, so that they can be restored).
bool
parse_parameter_list (cpp_instance *pfile, unsigned *count, bool *variadic)
{
  // AFTER_NAME records whether the last accepted token was a parameter name, so it decides what
  // may come next: a ',', a ')' or a "...".
  const cpp_settings &s = pfile->settings;
  bool after_name = false;
  *count = 0;
  *variadic = false;
  // Each case either continues to read the next token, returns, or breaks to the single error
  // report at the bottom.
  for (;;)
    {
      const lexed_token *token = _cpp_lex_token (pfile);
      switch (token->type)
        {
        case CPP_COMMENT:
          // When comments are not being dropped from expansions, a comment inside the parameter
          // list is simply passed over.
          if (!s.drop_comments_in_expansions)
            continue;
          break;

        case CPP_NAME:
          // A name is accepted only where one is expected: at the start or after a ',', and never
          // after "...".
          if (after_name || *variadic)
            break;
          // Parameter indices are stored in 16 bits, so the count stops at MAX_MACRO_PARAMETERS;
          // the error is reported before any save is attempted.
          if (*count == MAX_MACRO_PARAMETERS)
            {
              cpp_report (pfile, CPP_DIAG_ERROR,
                          "too many parameters in macro definition "
                          "(at most %u are allowed)",
                          MAX_MACRO_PARAMETERS);
              return false;
            }
          // save_macro_parameter reports a repeated name itself, so a false result needs no
          // further message here.
          if (!save_macro_parameter (pfile, *count, token->val.node.node,
                                     token->val.node.spelling))
            return false;
          ++*count;
          after_name = true;
          continue;

        case CPP_CLOSE_PAREN:
          // Accepts ')' after a name, for an empty list "()", or after "..."; for "(a,)" the ','
          // has cleared AFTER_NAME and COUNT is 1, so the ')' is refused.
          if (after_name || *count == 0 || *variadic)
            return true;
          // A ')' right after a ',' is refused as a ',' would be.
          break;

        case CPP_COMMA:
          // A ',' is valid only right after a name, which rejects "(,a)" and "(a,,b)".
          if (!after_name || *variadic)
            break;
          after_name = false;
          continue;

        case CPP_ELLIPSIS:
          if (*variadic)
            break;
          // A bare "..." makes __VA_ARGS__ a parameter of its own; in "args..." the preceding name
          // already stands for the variable arguments.
          if (!after_name)
            {
              if (*count == MAX_MACRO_PARAMETERS)
                {
                  cpp_report (pfile, CPP_DIAG_ERROR,
                              "too many parameters in macro definition "
                              "(at most %u are allowed)",
                              MAX_MACRO_PARAMETERS);
                  return false;
                }
              ident_node *va_args = pfile->special_names.n__VA_ARGS__;
              if (!save_macro_parameter (pfile, *count, va_args, va_args))
                return false;
              ++*count;
              // Lets __VA_ARGS__ appear in the replacement list; create_iso_definition clears the
              // flag again on every exit path.
              pfile->lex.va_names_allowed = 1;
            }
          note_variadic_parameter (pfile, after_name);
          *variadic = true;
          continue;

        default:
          break;
        }
      // Each break from the switch ends up here, so every malformed list gets exactly one message
      // before the parse fails.
      report_bad_parameter (pfile, token, after_name, *variadic);
      return false;
    }
}

// ---------------------------------------------------------------------------
// Replacement lists.

bool
is_identifier_start (const cpp_instance *pfile, unsigned char c)
{
  // '$' counts as an identifier character only when the dollars_in_identifiers setting allows it.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'
         || (c == '$' && pfile->settings.dollars_in_identifiers);
}

bool
is_identifier_char (const cpp_instance *pfile, unsigned char c)
{
  return is_identifier_start (pfile, c) || (c >= '0' && c <= '9');
}

// Traditional C replaced parameter names inside string and character
// literals; warns about each identifier-shaped run of TOKEN's text that
// names a parameter of MACRO.
void
check_traditional_stringification (cpp_instance *pfile,
                                   const macro_record *macro,
                                   const lexed_token *token)
{
  // Scans the raw text of the string or character token for runs shaped like identifiers.
  const unsigned char *p = (const unsigned char *) token->val.str.text;
  const unsigned char *limit = p + token->val.str.len;
  while (p < limit)
    {
      // A character that cannot begin an identifier is skipped alone, so in "1x" the '1' is passed
      // and the run "x" is still checked.
      if (!is_identifier_start (pfile, *p))
        {
          p++;
          continue;
        }
      const unsigned char *q = p;
      // The run extends over letters, digits, '_' and the allowed '$'; for "x+y" the first run is
      // just "x".
      while (q < limit && is_identifier_char (pfile, *q))
        q++;
      size_t length = (size_t) (q - p);
      for (unsigned i = 0; i < macro->param_count; i++)
        {
          const ident_node *param = macro->parm.params[i];
          // Compares length first so memcmp never reads past the parameter's text; for example the
          // run "ab" does not match a parameter "abc".
          if (param->length == length && memcmp (p, param->text, length) == 0)
            {
              cpp_report_warning (pfile, CPP_WARN_TRADITIONAL,
                                  "macro argument \"%s\" would be stringified "
                                  "in traditional C",
                                  param->text);
              // Stops after the first matching parameter, so each run yields at most one warning.
              break;
            }
        }
      p = q;
    }
}

// Lexes the next replacement token into the token array of MACRO (which
// may move while the reserve area grows) and returns the record.
macro_record *
lex_replacement_token (cpp_instance *pfile, macro_record *macro)
{
  // HAVE is the size of the record header plus the tokens already stored, which is the part of the
  // reserve area that must survive if it grows.
  size_t have
    = offsetof (macro_record, expansion) + macro->count * sizeof (lexed_token);
  // reserve_room returns the start of the reserve area, which is also where the record lives, so
  // the record pointer is refreshed from it; callers must use the returned record.
  macro = (macro_record *) reserve_room (pfile, have, sizeof (lexed_token));
  lexed_token *slot = &macro->expansion.tokens[macro->count];
  *slot = *cpp_lex_one_token (pfile);

  // Parameter names were given IDENT_MACRO_ARG by save_macro_parameter while the definition is
  // read, which is how a name is recognized here as a parameter.
  if (slot->type == CPP_NAME
      && slot->val.node.node->node_type == IDENT_MACRO_ARG)
    {
      // The stored index is 1-based, since save_macro_parameter writes index + 1.
      uint32_t index = slot->val.node.node->value.arg_index;
      ident_node *spelling = slot->val.node.spelling;
      slot->type = CPP_MACRO_ARG;
      slot->val.macro_arg.index = index;
      slot->val.macro_arg.spelling = spelling;
    }
  else if (pfile->settings.warn_traditional && macro->param_count
           && (slot->type == CPP_STRING || slot->type == CPP_CHAR))
    check_traditional_stringification (pfile, macro, slot);
  return macro;
}

// The warning for a replacement list that starts right after the name.
void
warn_missing_whitespace (cpp_instance *pfile, const lexed_token *token)
{
  const cpp_settings &s = pfile->settings;
  // Under C99 or C++11 rules the missing space is always a pedwarn, whatever the token.
  if (s.c99_rules)
    {
      cpp_report (pfile, CPP_DIAG_PEDWARN,
                  s.is_cxx ? "ISO C++11 requires whitespace after the macro "
                             "name"
                           : "ISO C99 requires whitespace after the macro "
                             "name");
      return;
    }
  // Characters outside the basic set are worth a pedantic warning only.
  static const char basic[] = "!\"#%&'()*+,-./:;<=>?[\\]^{|}~";
  bool pedantic = false;
  switch (token->type)
    {
    case CPP_ATSIGN:
    case CPP_AT_NAME:
    case CPP_OBJC_STRING:
      pedantic = true;
      break;
    case CPP_OTHER:
      // A CPP_OTHER token whose first character lies outside the basic set, such as '`', or whose
      // text is empty, gets only the pedantic form.
      pedantic = token->val.str.len == 0
                 || !memchr (basic, token->val.str.text[0], sizeof basic - 1);
      break;
    default:
      break;
    }
  // Every remaining token, '+' for example, gets a plain warning.
  cpp_report (pfile, pedantic ? CPP_DIAG_PEDWARN : CPP_DIAG_WARNING,
              "missing whitespace after the macro name");
}

// Moves the redundant ## tokens (a ## right after another) behind all the
// others, in order.
void
move_extra_paste_tokens (cpp_instance *pfile, macro_record *macro,
                         unsigned extra)
{
  // The scratch space lies past the start of the reserve area; at this point the record has
  // already been committed, so the scratch space does not overlap it.
  lexed_token *temp = (lexed_token *) reserve_room (
    pfile, 0, (size_t) extra * sizeof (lexed_token));
  lexed_token *tokens = macro->expansion.tokens;
  unsigned kept = 0, moved = 0;
  // A stable split: the other tokens keep their order at the front and the ## tokens keep their
  // order at the back; for example [a, ##, b] becomes [a, b, ##].
  for (unsigned i = 0; i < macro->count; i++)
    if (tokens[i].type == CPP_PASTE)
      temp[moved++] = tokens[i];
    else
      tokens[kept++] = tokens[i];
  // COUNT is unchanged, so the moved ## tokens stay inside the record and are counted by
  // macros_differ but skipped by macro_real_token_count.
  memcpy (&tokens[kept], temp, (size_t) moved * sizeof (lexed_token));
  // Tells macro_real_token_count that trailing ## tokens must be trimmed.
  macro->extra_paste_tokens = 1;
}

// Reads the rest of a #define line after the macro name and returns a committed record, or nullptr
// after an error has been reported; any parameter identifiers borrowed on the way are handed back
// on every path.
macro_record *
create_iso_definition (cpp_instance *pfile)
{
  const cpp_settings &s = pfile->settings;
  unsigned param_count = 0;
  bool variadic = false;
  bool has_params = false;
  ident_node **params = nullptr;
  macro_record *macro = nullptr;
  bool ok = false;

  // The first token decides between a parameter list and a replacement
  // list; it is not left in the token run.
  lexed_token *lexed = cpp_lex_one_token (pfile);
  // The token is copied because its slot is handed back to the lexer on the next line and will be
  // overwritten by the next token read.
  lexed_token first = *lexed;
  pfile->next_token_slot = lexed;

  // A token preceded by whitespace always begins the replacement list of an object-like macro,
  // even if it is '('.
  if (first.flags & TOKEN_SPACE_BEFORE)
    ;
  else if (first.type == CPP_OPEN_PAREN)
    {
      // A '(' written directly after the name makes the macro function-like.
      if (!parse_parameter_list (pfile, &param_count, &variadic))
        goto out;
      // Commits the spellings that save_macro_parameter wrote, one pointer per parameter, at the
      // start of the reserve area, so that the record built next lies after them.
      params = (ident_node **) commit_aligned (
        pfile, param_count * sizeof (ident_node *));
      has_params = true;
    }
  else if (first.type != CPP_EOF
           && !(first.type == CPP_COMMENT && !s.drop_comments_in_expansions))
    warn_missing_whitespace (pfile, &first);

  {
    // The record starts at the beginning of the reserve area and grows there token by token until
    // it is committed.
    macro = new_macro_record (pfile, MACRO_KIND_ISO,
                              reserve_room (pfile, 0, sizeof (macro_record)));
    lexed_token *token = nullptr;
    if (has_params)
      {
        macro->variadic = variadic;
        macro->param_count = (uint16_t) param_count;
        macro->parm.params = params;
        macro->function_like = 1;
      }
    else
      {
        // For an object-like macro the first token already read is the first replacement token;
        // TOKEN is set so that the loop handles it without lexing again.
        macro->expansion.tokens[0] = first;
        macro->count = 1;
        token = &macro->expansion.tokens[0];
      }

    unsigned extra_pastes = 0;
    bool after_paste = false;
    va_opt_tracker tracker (pfile, macro->variadic, nullptr);
    // TOKEN is cleared after each pass so that every later pass lexes a new token.
    for (;; token = nullptr)
      {
        if (!token)
          {
            macro = lex_replacement_token (pfile, macro);
            // COUNT is raised before the checks below, so token[-1] is the previous token and
            // COUNT includes the current one.
            token = &macro->expansion.tokens[macro->count++];
          }

        // '#' in a function-like macro applies to the parameter after it.
        if (macro->count > 1 && token[-1].type == CPP_HASH
            && macro->function_like)
          {
            // "#__VA_OPT__" is accepted only in a variadic macro, where __VA_OPT__ is not a
            // parameter name.
            if (token->type == CPP_MACRO_ARG
                || (macro->variadic && token->type == CPP_NAME
                    && token->val.node.node
                         == pfile->special_names.n__VA_OPT__))
              {
                // Merges '#' with its operand: the operand's own leading space becomes
                // TOKEN_SPELL_SPACE, a "%:" digraph is noted, and the '#'s leading space is
                // carried over; for example "a # x" yields one token, x, marked with the stringify
                // flag and with a space before it.
                unsigned short flags = token->flags;
                if (flags & TOKEN_SPACE_BEFORE)
                  flags |= TOKEN_SPELL_SPACE;
                if (token[-1].flags & TOKEN_DIGRAPH)
                  flags |= TOKEN_SPELL_DIGRAPH;
                flags &= (unsigned short) ~TOKEN_SPACE_BEFORE;
                flags
                  |= TOKEN_STRINGIFY | (token[-1].flags & TOKEN_SPACE_BEFORE);
                token->flags = flags;
                // The operand overwrites the '#' slot and COUNT drops, so the next token goes into
                // the slot the operand occupied.
                token[-1] = token[0];
                macro->count--;
              }
            else if (s.language != CPP_LANG_ASM)
              {
                // In assembler mode a '#' followed by anything else is kept as an ordinary token.
                cpp_report (pfile, CPP_DIAG_ERROR,
                            "'#' is not followed by a macro parameter");
                goto out;
              }
          }

        if (token->type == CPP_EOF)
          {
            // A ## just before the end of the line has no right operand.
            if (after_paste)
              {
                cpp_report (pfile, CPP_DIAG_ERROR, PASTE_AT_END);
                goto out;
              }
            // Stops the definition when a __VA_OPT__ is still open at the end of the line.
            if (!tracker.completed ())
              goto out;
            break;
          }

        if (token->type == CPP_PASTE)
          {
            // COUNT is 1 only when ## is the first replacement token, so it has no left operand.
            if (macro->count == 1)
              {
                cpp_report (pfile, CPP_DIAG_ERROR, PASTE_AT_END);
                goto out;
              }
            if (after_paste)
              {
                // A second ## in a row is kept, out of the way, for
                // comparisons and the textual form.
                extra_pastes++;
                // The extra ## records the index of the token before it; move_extra_paste_tokens
                // later moves it to the end of the list.
                token->val.token_no = macro->count - 1;
              }
            else
              {
                // The first ## of a run is not stored: it becomes TOKEN_PASTE_LEFT on its left
                // operand, and its slot is reused by the next token.
                macro->count--;
                token[-1].flags |= TOKEN_PASTE_LEFT;
                if (token->flags & TOKEN_DIGRAPH)
                  token[-1].flags |= TOKEN_SPELL_DIGRAPH;
                if (token->flags & TOKEN_SPACE_BEFORE)
                  token[-1].flags |= TOKEN_SPELL_SPACE;
              }
            // Stays set across a run of ##, so "a ## ##" still ends with the error at EOF.
            after_paste = true;
          }
        else
          after_paste = false;

        // Every stored token passes through the tracker, which follows __VA_OPT__ and its
        // parentheses.
        if (tracker.update (token) == va_opt_tracker::VA_OPT_ERROR)
          goto out;
      }

    // The EOF is not part of the definition.
    macro->count--;
    // Claims exactly the bytes of the record and its tokens, so later reserve-area use cannot
    // overwrite them.
    macro = (macro_record *) commit_aligned (pfile,
                                             macro_record_size (macro->count));
    // The first token's leading space is dropped, so that "A x" and "A  x" are stored the same way
    // and compare equal.
    if (macro->count)
      macro->expansion.tokens[0].flags &= (unsigned short) ~TOKEN_SPACE_BEFORE;
    // Runs after the commit, so its scratch space lies past the committed record.
    if (extra_pastes)
      move_extra_paste_tokens (pfile, macro, extra_pastes);
    ok = true;
  }

// Success and failure both reach this point, so the lexer flag and the borrowed parameter
// identifiers are reset on every path.
out:
  // Resets the permission that a bare "..." gave, so __VA_ARGS__ is refused again outside this
  // definition.
  pfile->lex.va_names_allowed = 0;
  // PARAM_COUNT also counts parameters saved before a failed parse, because parse_parameter_list
  // updates it on failure too.
  restore_macro_parameters (pfile, param_count);
  return ok ? macro : nullptr;
}

// Whether redefining NODE (a macro) as MACRO deserves the warning, and
// with which reason.
bool
redefinition_warns (cpp_instance *pfile, ident_node *node,
                    const macro_record *macro, cpp_warn_reason *reason)
{
  *reason = CPP_WARN_NONE;
  // Names flagged IDENT_WARN, such as reserved __STDC_ names, warn on every redefinition,
  // identical or not, with no specific reason.
  if (node->flags & IDENT_WARN)
    return true;
  // A builtin has no record to compare, so the warning depends only on the builtin-redefined
  // setting.
  if (node->node_type == IDENT_BUILTIN_MACRO)
    {
      *reason = CPP_WARN_BUILTIN_REDEFINED;
      return pfile->settings.warn_builtin_redefined;
    }
  // A conditional macro may be redefined freely.
  if (node->flags & IDENT_CONDITIONAL)
    return false;
  // A null record means a deferred definition, which is loaded so that it can be compared.
  macro_record *old = node->value.macro;
  if (!old)
    {
      old = cpp_get_deferred_macro (pfile, node, macro->line);
      // If nothing can be loaded, cpp_get_deferred_macro has already turned the node into
      // IDENT_VOID, and there is nothing to warn about.
      if (!old)
        return false;
    }
  else if (old->lazy)
    {
      // Completed without counting as a use.
      if (pfile->hooks.make_lazy_macro_real)
        pfile->hooks.make_lazy_macro_real (pfile, old, old->lazy - 1u);
      // Clearing LAZY keeps the hook from running a second time for the same macro.
      old->lazy = 0;
    }
  // A redefinition warns only when it differs from the old definition, so an identical #define is
  // silent.
  return macros_differ (old, macro);
}

bool
is_reserved_stdc_name (const ident_node *node)
{
  // Only names beginning with "__STDC_" can be reserved; checking the length first keeps memcmp
  // within the text.
  if (node->length < 7 || memcmp (node->text, "__STDC_", 7) != 0)
    return false;
  // The three names used by convention to enable format, limit and constant macros are exempt.
  return strcmp (node->text, "__STDC_FORMAT_MACROS") != 0
         && strcmp (node->text, "__STDC_LIMIT_MACROS") != 0
         && strcmp (node->text, "__STDC_CONSTANT_MACROS") != 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Reserve area and parameters.

unsigned char *
reserve_room (cpp_instance *pfile, size_t have, size_t extra)
{
  // Extends the buffer chain only when the free room cannot hold both the HAVE bytes already in
  // use and the EXTRA bytes wanted.
  if (token_buffer_room (pfile->aligned_buffers) < have + extra)
    extend_buffer_chain (pfile, &pfile->aligned_buffers, have + extra);
  // Nothing is claimed here: the pointer is the current scan position, and the bytes become
  // permanent only through commit_aligned.
  return pfile->aligned_buffers->scan_pos;
}

unsigned
macro_real_token_count (const macro_record *macro)
{
  // Only records that went through move_extra_paste_tokens have ## tokens at the end that need
  // trimming.
  if (!macro->extra_paste_tokens)
    return macro->count;
  unsigned count = macro->count;
  // Drops the trailing ## tokens; for example [a, b, ##] has a count of 3 but a real count of 2.
  while (count && macro->expansion.tokens[count - 1].type == CPP_PASTE)
    count--;
  return count;
}

macro_record *
new_macro_record (cpp_instance *pfile, macro_kind kind, void *place)
{
  macro_record *macro = (macro_record *) place;
  // Zeroing makes every flag, count and pointer start cleared, including LAZY and
  // EXTRA_PASTE_TOKENS.
  memset (macro, 0, sizeof *macro);
  macro->line = pfile->directive_location;
  // With the unused-macro warning off, the macro starts out as used, so warn_unused_macro never
  // reports it.
  macro->used = !pfile->settings.warn_unused_macros;
  // The sysp field of the current buffer decides whether the definition counts as coming from a
  // system header.
  macro->from_system_header = pfile->buffers && pfile->buffers->sysp != 0;
  macro->kind = kind;
  return macro;
}

bool
save_macro_parameter (cpp_instance *pfile, unsigned index, ident_node *node,
                      ident_node *spelling)
{
  // A parameter that has already been saved carries IDENT_MACRO_ARG, which is how "(a, a)" is
  // caught.
  if (node->node_type == IDENT_MACRO_ARG)
    {
      cpp_report (pfile, CPP_DIAG_ERROR, "duplicate macro parameter \"%s\"",
                  node->text);
      return false;
    }
  // While a definition is read, macro_text holds the saved states in index order; for example
  // index 2 needs room for three entries.
  grow_macro_text (pfile, (index + 1) * sizeof (saved_parameter));
  saved_parameter *saved = (saved_parameter *) pfile->macro_text;
  saved[index].node = node;
  saved[index].node_type = node->node_type;
  saved[index].value = node->value;
  // The identifier now stands for the parameter until restore_macro_parameters runs, so
  // lex_replacement_token can turn its uses into CPP_MACRO_ARG.
  node->node_type = IDENT_MACRO_ARG;
  // Stores index + 1, so the first parameter is 1 and the index fits the 16-bit limit that
  // MAX_MACRO_PARAMETERS enforces.
  node->value.arg_index = (unsigned short) (index + 1);

  // The spellings form an array at the start of the reserve area, one slot per index, which
  // create_iso_definition later commits as the parameter list.
  ident_node **spellings = (ident_node **) reserve_room (
    pfile, index * sizeof (ident_node *), sizeof (ident_node *));
  spellings[index] = spelling;
  return true;
}

void
restore_macro_parameters (cpp_instance *pfile, unsigned count)
{
  // Must run before macro_text is used for anything else, because the saved states live there.
  const saved_parameter *saved = (const saved_parameter *) pfile->macro_text;
  // Walks from the last parameter back to the first, giving each identifier the type and value it
  // had before it was saved.
  while (count--)
    {
      ident_node *node = saved[count].node;
      node->node_type = saved[count].node_type;
      node->value = saved[count].value;
    }
}

// ---------------------------------------------------------------------------
// Installing and dropping definitions.

// 1 + the offset of the start of the source line of NAME_LOCATION, a
// macro name the lexer has just read (the definition after it is still to
// be read), in the text of the current file; 0 when it is not known for
// certain.  It is known when the lexer is still on that line and its
// logical line has neither splices (the start of a line spliced on lies in
// the cleaned text, not in the file's) nor trigraphs, and when the line
// maps count the file's own lines (no #line directive or line marker has
// renumbered lines; traditional and directives-only reading, which go over
// lines their own way, are left out).  Kept with the definition, it takes
// a diagnostic quoting the line straight there.
inline uint32_t
line_start_of_name (cpp_instance *pfile, location_t name_location)
{
  const cpp_settings &s = pfile->settings;
  const line_map_set *set = pfile->line_maps;
  const input_buffer *buffer = pfile->buffers;
  // Without a buffer backed by a file, or after a line directive, or in traditional or
  // directives-only mode, the line start is reported as unknown.
  if (!buffer || !buffer->file || set->seen_line_directive || s.traditional
      || s.directives_only)
    return 0;
  // An ad hoc location is first reduced to the plain location it wraps.
  location_t name = IS_ADHOC_LOC (name_location)
                      ? get_location_from_adhoc_loc (set, name_location)
                      : name_location;
  // A name located before the latest line start means the lexer has already moved past its line.
  if (name < set->highest_line_start || name >= ORDINARY_LOCATION_LIMIT)
    return 0;
  // The line's end is a note; any other is a splice or a trigraph.
  if (buffer->note_count > 1)
    return 0;
  // The offset is taken from the line start recorded by the lexer, relative to the start of the
  // buffer text.
  size_t offset = (size_t) (buffer->line_start - buffer->text_start);
  // The +1 keeps 0 free to mean unknown; an offset too large for 32 bits is reported as unknown
  // too.
  return offset < UINT32_MAX ? (uint32_t) offset + 1 : 0;
}

bool
create_macro_definition (cpp_instance *pfile, ident_node *node,
                         location_t name_location)
{
  // Computed before the definition is read, because reading it moves the lexer past the name's
  // line.
  uint32_t line_start = line_start_of_name (pfile, name_location);
  macro_record *macro = pfile->settings.traditional
                          ? create_traditional_definition (pfile)
                          : create_iso_definition (pfile);
  if (!macro)
    return false;
  // A known name location replaces the directive location that new_macro_record set.
  if (name_location)
    macro->line = name_location;
  macro->line_start = line_start;

  if (ident_is_macro (node))
    {
      // An unused earlier definition is reported before it is replaced.
      if (pfile->settings.warn_unused_macros)
        warn_unused_macro (pfile, node);
      cpp_warn_reason reason;
      if (redefinition_warns (pfile, node, macro, &reason))
        {
          // The note about the previous definition follows only if the warning was actually
          // issued.
          bool warned = cpp_report_pedwarning_with_line (
            pfile, reason, macro->line, 0, "\"%s\" redefined", node->text);
          const macro_record *old = node->value.macro;
          // Builtins have no previous record, and a deferred node may still have none.
          if (warned && node->node_type == IDENT_USER_MACRO && old)
            {
              // Subtracting 1 undoes the +1 of line_start_of_name; a zero line start means the
              // line start is unknown and the hook is skipped.
              if (old->line_start && pfile->hooks.line_start_known)
                pfile->hooks.line_start_known (pfile, old->line,
                                               old->line_start - 1);
              cpp_report_with_line (
                pfile, CPP_DIAG_NOTE, old->line, 0,
                "this is the location of the previous definition");
            }
        }
      // Runs whether or not a warning was issued, clearing the old node state before the new
      // record is installed.
      drop_macro_definition (node);
    }

  node->node_type = IDENT_USER_MACRO;
  node->value.macro = macro;
  // Reserved __STDC_ names are flagged so that any later redefinition warns through
  // redefinition_warns.
  if (is_reserved_stdc_name (node))
    node->flags |= IDENT_WARN;
  // A new definition ends any conditional state the name had.
  node->flags &= ~IDENT_CONDITIONAL;
  return true;
}

void
drop_macro_definition (ident_node *node)
{
  // Turns the node back into a plain identifier; the old record itself is not freed here.
  node->node_type = IDENT_VOID;
  node->value.pointer = nullptr;
  node->flags &= ~(IDENT_DISABLED | IDENT_USED);
}

// ---------------------------------------------------------------------------
// Use, laziness and deferred definitions.

int
warn_unused_macro (cpp_instance *pfile, ident_node *node)
{
  // Returns 1 on every path; only user macros whose record is present and not yet used are
  // considered.
  if (node->node_type != IDENT_USER_MACRO)
    return 1;
  const macro_record *macro = node->value.macro;
  if (!macro || macro->used)
    return 1;
  const line_map *map
    = linemap_map_for_location (pfile->line_maps, macro->line);
  // Only macros defined in the main file are reported, so unused definitions from headers stay
  // silent.
  if (map && MAIN_FILE_P (linemap_check_ordinary (map)))
    cpp_report_warning_with_line (pfile, CPP_WARN_UNUSED_MACROS, macro->line, 0,
                                  "macro \"%s\" is not used", node->text);
  return 1;
}

int
_cpp_notify_macro_use (cpp_instance *pfile, ident_node *node,
                       location_t location)
{
  // The node is marked as used before any load is attempted, even when the load then fails.
  node->flags |= IDENT_USED;
  switch (node->node_type)
    {
    case IDENT_USER_MACRO:
      // A deferred definition that cannot be loaded has left the node IDENT_VOID, and the use is
      // reported as failed with 0.
      if (!get_deferred_or_lazy_macro (pfile, node, location))
        return 0;
      // Fall through.
    case IDENT_BUILTIN_MACRO:
      if (pfile->hooks.on_used_define)
        pfile->hooks.on_used_define (pfile, location, node);
      break;
    case IDENT_VOID:
      if (pfile->hooks.on_used_undef)
        pfile->hooks.on_used_undef (pfile, location, node);
      break;
    default:
      // Only macros and plain identifiers are expected here; any other node type stops with an
      // assertion.
      assertion_failed (__FILE__, __LINE__, "_cpp_notify_macro_use");
    }
  return 1;
}

bool
macro_is_function_like (const ident_node *node)
{
  // A user macro whose record is not yet loaded counts as not function-like.
  return node->node_type == IDENT_USER_MACRO && node->value.macro
         && node->value.macro->function_like;
}

macro_record *
get_deferred_or_lazy_macro (cpp_instance *pfile, ident_node *node,
                            location_t location)
{
  macro_record *macro = node->value.macro;
  if (!macro)
    {
      macro = cpp_get_deferred_macro (pfile, node, location);
      // A definition loaded through the hook is never expected to be lazy.
      tovra_check (!macro || !macro->lazy);
    }
  else if (macro->lazy)
    {
      // Passes back the index given to cpp_define_lazily, which was stored with 1 added.
      if (pfile->hooks.make_lazy_macro_real)
        pfile->hooks.make_lazy_macro_real (pfile, macro, macro->lazy - 1u);
      macro->lazy = 0;
    }
  return macro;
}

macro_record *
cpp_get_deferred_macro (cpp_instance *pfile, ident_node *node,
                        location_t location)
{
  tovra_check (node->node_type == IDENT_USER_MACRO);
  macro_record *macro
    = pfile->hooks.load_deferred_macro
        ? pfile->hooks.load_deferred_macro (pfile, location, node)
        : nullptr;
  // The record is cached on the node, so the loader hook runs at most once while the record is
  // present.
  node->value.macro = macro;
  // A failed load turns the node into an ordinary identifier.
  if (!macro)
    node->node_type = IDENT_VOID;
  return macro;
}

void
cpp_define_lazily (cpp_instance *pfile, ident_node *node, unsigned index)
{
  tovra_check_in ("cpp_define_lazily", pfile->hooks.make_lazy_macro_real
                                         && node->node_type == IDENT_USER_MACRO
                                         && node->value.macro && index < 255);
  // Storing index + 1 keeps 0 free to mean not lazy; the check on INDEX keeps the sum within 8
  // bits.
  node->value.macro->lazy = (uint8_t) (index + 1);
}

// ---------------------------------------------------------------------------
// Comparison and the textual form.

bool
macros_differ (const macro_record *a, const macro_record *b)
{
  // The cheapest comparisons come first: parameter count, function-like and variadic.
  if (a->param_count != b->param_count || a->function_like != b->function_like
      || a->variadic != b->variadic)
    return true;
  // Parameters are compared by identifier pointer, so "(a)" and "(b)" differ even if the bodies
  // match.
  for (unsigned i = 0; i < a->param_count; i++)
    if (a->parm.params[i] != b->parm.params[i])
      return true;
  // A traditional record never equals an ISO one; two traditional records are compared by their
  // stored text.
  if (a->kind == MACRO_KIND_TRADITIONAL || b->kind == MACRO_KIND_TRADITIONAL)
    return a->kind != b->kind || traditional_expansions_differ (a, b);
  // COUNT includes the ## tokens moved to the end, so "a ## ## b" differs from "a ## b".
  if (a->count != b->count)
    return true;
  for (unsigned i = 0; i < a->count; i++)
    if (!tokens_equal (&a->expansion.tokens[i], &b->expansion.tokens[i]))
      return true;
  return false;
}

const unsigned char *
cpp_macro_definition (cpp_instance *pfile, ident_node *node)
{
  // Only user macros may be asked for; deferred and lazy ones are completed first.
  tovra_check_in ("cpp_macro_definition", node->node_type == IDENT_USER_MACRO);
  macro_record *macro = get_deferred_or_lazy_macro (pfile, node, 0);
  // A deferred definition that could not be loaded yields nullptr.
  if (!macro)
    return nullptr;
  return macro_definition_text (pfile, node, macro);
}

const unsigned char *
macro_definition_text (cpp_instance *pfile, ident_node *node,
                       const macro_record *macro)
{
  bool traditional = macro->kind == MACRO_KIND_TRADITIONAL;
  // Trailing ## tokens are left out, since their effect already appears as TOKEN_PASTE_LEFT on the
  // token before.
  unsigned real_count = traditional ? 0 : macro_real_token_count (macro);

  // An upper bound of the length.
  size_t length = (size_t) node->length * 10 + 2;
  if (macro->function_like)
    {
      // Room for the parentheses and the ellipsis, plus each parameter name and its separator.
      length += 4;
      for (unsigned i = 0; i < macro->param_count; i++)
        length += macro->parm.params[i]->length + 1;
    }
  if (traditional)
    length += traditional_text_length (macro);
  else
    for (unsigned i = 0; i < real_count; i++)
      {
        const lexed_token *token = &macro->expansion.tokens[i];
        if (token->type == CPP_MACRO_ARG)
          length += token->val.macro_arg.spelling->length;
        else
          length += token_spelling_bound (token);
        // Each token is also allowed a blank, a '#' and " ##", the most this loop can add around
        // it.
        length += 1 + 1 + 3; // blank, '#', " ##"
      }
  // The extra byte is for the terminating NUL.
  grow_macro_text (pfile, length + 1);

  // The buffer is shared with save_macro_parameter and with earlier results, so the returned text
  // stays valid only until the next use of macro_text.
  unsigned char *out = identifier_spelling_to_ucn (pfile->macro_text, node);
  if (macro->function_like)
    {
      *out++ = '(';
      for (unsigned i = 0; i < macro->param_count; i++)
        {
          const ident_node *param = macro->parm.params[i];
          // __VA_ARGS__ is not written, so a bare "..." appears alone; for example "F(x, ...)" is
          // written as "F(x,...)".
          if (param != pfile->special_names.n__VA_ARGS__)
            {
              memcpy (out, param->text, param->length);
              out += param->length;
            }
          // The ',' goes between parameters and "..." only after the last one, which also gives
          // "args..." for a named variadic parameter.
          if (i + 1 < macro->param_count)
            *out++ = ',';
          else if (macro->variadic)
            {
              memcpy (out, "...", 3);
              out += 3;
            }
        }
      *out++ = ')';
    }
  *out++ = ' ';

  if (traditional)
    out = copy_traditional_text (macro, out);
  else
    for (unsigned i = 0; i < real_count; i++)
      {
        const lexed_token *token = &macro->expansion.tokens[i];
        // The first token has had its leading space removed, so the definition text never has two
        // blanks after the name.
        if (token->flags & TOKEN_SPACE_BEFORE)
          *out++ = ' ';
        // Restores the '#' that create_iso_definition merged into its operand.
        if (token->flags & TOKEN_STRINGIFY)
          *out++ = '#';
        if (token->type == CPP_MACRO_ARG)
          {
            const ident_node *spelling = token->val.macro_arg.spelling;
            memcpy (out, spelling->text, spelling->length);
            out += spelling->length;
          }
        else
          out = spell_token_into (pfile, token, out, true);
        // A paste is written after its left operand, so "#define F(x) #x ## y" is written as "F(x)
        // #x ## y".
        if (token->flags & TOKEN_PASTE_LEFT)
          {
            memcpy (out, " ##", 3);
            out += 3;
          }
      }
  *out = '\0';
  // The result is NUL-terminated and lives in macro_text, which later calls reuse.
  return pfile->macro_text;
}
