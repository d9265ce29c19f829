// Token fetching for the macro expander and the directive handlers: the
// next token without macro expansion, taking tokens lexed ahead first,
// running the directives that start a line, announcing new lines to the
// client, recognising module control lines and dropping the tokens of
// skipped conditional groups.

#include "lex-internal.h"
#include "utility/check.h"

namespace
{

bool
is_module_keyword (const cpp_instance *pfile, const ident_node *node,
                   module_keyword which)
{
  return node == pfile->special_names.module_keywords[which][0];
}

// A module keyword that names an object-like macro (or a built-in one) is
// an error once its use has been reported.
void
check_keyword_macro (cpp_instance *pfile, lexed_token *keyword)
{
  keyword->flags |= TOKEN_NO_EXPAND;
  ident_node *node = keyword->val.node.node;
  if (!ident_is_macro (node) || (node->flags & IDENT_CONDITIONAL))
    return;
  if (!(node->flags & IDENT_USED)
      && !_cpp_notify_macro_use (pfile, node, keyword->location))
    return;
  if (node->node_type == IDENT_USER_MACRO && macro_is_function_like (node))
    return;
  cpp_report_with_line (
    pfile, CPP_DIAG_ERROR, keyword->location, 0,
    "module control-line \"%s\" cannot be an object-like macro", node->text);
}

} // namespace

void
cpp_maybe_module_directive (cpp_instance *pfile, lexed_token *token)
{
  cpp_lex_state &lex = pfile->lex;
  const cpp_settings &s = pfile->settings;
  if (lex.header_name_mode || lex.keep_comments != !s.drop_comments)
    assertion_failed (__FILE__, __LINE__, "cpp_maybe_module_directive");

  lex.deferred_pragma_mode = 1;
  lex.pragma_expansion = 1;
  pfile->directive_location = token->location;
  lex.keep_comments = 0;

  unsigned peeked = 0;
  lexed_token *keyword = token;
  lexed_token *last = token;
  unsigned header_count = 0;
  bool module_line = true;

  if (is_module_keyword (pfile, token->val.node.node, MODULE_KW_EXPORT))
    {
      keyword = last = cpp_lex_one_token (pfile);
      peeked++;
      if (keyword->type != CPP_NAME
          || !(keyword->val.node.node->flags & IDENT_MODULE))
        module_line = false;
    }

  if (module_line)
    {
      ident_node *k = keyword->val.node.node;
      if (is_module_keyword (pfile, k, MODULE_KW__IMPORT))
        header_count = peeked + 2 + 16;
      else if (is_module_keyword (pfile, k, MODULE_KW_IMPORT))
        header_count = peeked + 2 + (s.preprocessed ? 16 : 0);
      else if (is_module_keyword (pfile, k, MODULE_KW_MODULE))
        header_count = 0;
      else
        module_line = false;
    }

  if (module_line)
    {
      if (header_count)
        lex.header_name_mode = 1;
      lexed_token *next = last = cpp_lex_one_token (pfile);
      peeked++;
      bool qualifies = next->type == CPP_NAME || next->type == CPP_COLON;
      if (header_count)
        qualifies
          = qualifies || next->type == CPP_LESS || next->type == CPP_HEADER_NAME
            || (next->type == CPP_STRING && next->val.str.text[0] != 'R');
      else
        qualifies = qualifies || next->type == CPP_SEMICOLON;
      module_line = qualifies;
    }

  if (module_line)
    {
      lex.pragma_expansion = !s.preprocessed;
      if (s.preprocessed)
        lex.expansion_blocked++;
      line_map_set *set = pfile->line_maps;
      if (header_count == 0 && set->ordinary_maps.used
          && linemap_included_from (LINEMAPS_LAST_ORDINARY_MAP (set)))
        cpp_report_with_line (pfile, CPP_DIAG_ERROR, keyword->location, 0,
                              "module control-line cannot be in included file");
      check_keyword_macro (pfile, token);
      if (keyword != token)
        check_keyword_macro (pfile, keyword);
      keyword->val.node.node
        = pfile->special_names
            .module_keywords[header_count ? MODULE_KW_IMPORT : MODULE_KW_MODULE]
                            [1];
      if (keyword != token)
        token->val.node.node
          = pfile->special_names.module_keywords[MODULE_KW_EXPORT][1];
      lex.header_token_countdown = (unsigned char) header_count;
    }
  else
    {
      lex.keep_comments = !s.drop_comments;
      lex.deferred_pragma_mode = 0;
      lex.header_name_mode = 0;
    }

  // The tokens peeked at are read again; a line end among them has done
  // its work (it ended the module line's state) and is dropped.
  if (peeked && last->type == CPP_PRAGMA_EOL)
    {
      peeked--;
      backup_lexer_tokens (pfile, 1);
      pfile->lookahead_count--;
    }
  if (peeked)
    _cpp_backup_tokens (pfile, peeked);
}

const lexed_token *
_cpp_lex_token (cpp_instance *pfile)
{
  cpp_lex_state &lex = pfile->lex;
  const lexed_token *result;
  for (;;)
    {
      if (pfile->next_token_slot == pfile->current_run->limit)
        {
          pfile->current_run = next_token_run (pfile->current_run);
          pfile->next_token_slot = pfile->current_run->base;
        }
      if (pfile->next_token_slot < pfile->current_run->base
          || pfile->next_token_slot >= pfile->current_run->limit)
        assertion_failed (__FILE__, __LINE__, "_cpp_lex_token");

      bool lexed_before = pfile->lookahead_count != 0;
      lexed_token *token;
      if (lexed_before)
        {
          pfile->lookahead_count--;
          token = pfile->next_token_slot++;
        }
      else
        token = cpp_lex_one_token (pfile);
      result = token;

      // A token lexed ahead had its line-start work done when it was first
      // lexed (its directive run, its module line recognised); only the
      // line change, which peeking holds back, is announced again.
      // A '#' given back after the search for a macro's '(' (which does
      // not run directives) is a directive line still to be run.
      bool hash_to_run = lexed_before && token->type == CPP_HASH
                         && (token->flags & TOKEN_LINE_START)
                         && lex.collecting_arguments != 1 && !lex.directive_mode
                         && !lex.deferred_pragma_mode;
      if ((token->flags & TOKEN_LINE_START) && (!lexed_before || hash_to_run))
        {
          if (token->type == CPP_HASH && lex.collecting_arguments != 1)
            {
              if (cpp_dispatch_directive (
                    pfile, (token->flags & TOKEN_SPACE_BEFORE) != 0))
                {
                  if (pfile->directive_token.type == CPP_PADDING)
                    continue;
                  result = &pfile->directive_token;
                }
            }
          else if (lex.deferred_pragma_mode && token->type != CPP_EOF)
            result = &pfile->directive_token;
          else if (token->type == CPP_NAME
                   && (token->val.node.node->flags & IDENT_MODULE)
                   && !lex.skipping_group && !lex.collecting_arguments)
            {
              if (pfile->lookahead_count)
                assertion_failed (__FILE__, __LINE__, "_cpp_lex_token");
              cpp_maybe_module_directive (pfile, token);
            }
        }
      if ((result->flags & TOKEN_LINE_START) && pfile->hooks.on_line_change
          && !lex.skipping_group)
        pfile->hooks.on_line_change (pfile, result, lex.collecting_arguments);

      if (lex.directive_mode || lex.deferred_pragma_mode)
        break;
      // Any token outside a directive ends the include-guard detection.
      pfile->guard_valid = false;
      if (!lex.skipping_group || result->type == CPP_EOF)
        break;
    }
  return result;
}
