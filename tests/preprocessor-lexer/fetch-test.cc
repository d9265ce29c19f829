// Token fetching: lines starting with '#' handed to the directive
// dispatcher, the line-change hook, skipped groups and the include-guard
// flag, tokens lexed ahead, and module control lines.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lex-fixture.h"
#include "libprevex/macro.h"

namespace
{

// Drives the fetch layer, _cpp_lex_token, through a lex_fixture and checks what comes out: token
// kinds, calls of the line-change hook, recorded messages and the lexer state left behind. Several
// tests set lexer state such as skipping_group, directive_mode or collecting_arguments by hand
// before lexing, to stand where the directive and macro code would be. The ModuleLines fixture
// lexes C++20 with module directives on, and its fetch_all marks with "!" each name flagged
// TOKEN_NO_EXPAND. Tests that change state outside the fixture, the line_changes vector or an
// identifier node, clear it first or restore it before the fixture goes.
typedef std::vector<std::string> strings;

TEST (Fetch, HashLinesThatAreNoDirectivesComeBackAsTokens)
{
  // In assembler an unknown directive (a number too) is a line of text.
  lex_fixture f (CPP_LANG_ASM);
  // In assembler none of these '#' is a directive: not the indented one at a line start, not the
  // one in mid-line, and not the one before a number.
  f.push ("  # y\nz # w\n# 33 x\n");
  // kinds (true) goes through _cpp_lex_token, the layer that would hand a directive line to the
  // dispatcher; each '#' here comes back as an operator token spelled as its kind.
  EXPECT_EQ ((strings{"#", "NAME:y", "NAME:z", "#", "NAME:w", "#", "NUMBER:33",
                      "NAME:x"}),
             f.kinds (true));
  // Treating these lines as text reports nothing.
  EXPECT_TRUE (f.messages ().empty ());
}

// Records of on_line_change calls as (token text, collecting) pairs; it lives at file scope
// because record_line_change, a free function used as the hook, has nowhere else to store them, so
// each test clears it before use.
std::vector<std::pair<std::string, int>> line_changes;

// Hook body: stores the spelling of the token that starts the new line with the collecting
// argument it was called with; for the end of input the text recorded is empty, as the
// expectations show.
void
record_line_change (cpp_instance *pfile, const lexed_token *token,
                    int collecting)
{
  line_changes.push_back ({cpp_token_text (pfile, token), collecting});
}

TEST (Fetch, LineChangeHook)
{
  line_changes.clear ();
  lex_fixture f;
  f.pfile->hooks.on_line_change = record_line_change;
  // Four lines with tokens, one blank line and one #line directive: the hook fires for "a", the
  // indented "c" and "e", but not for "b" in mid-line, the blank line or the directive line.
  f.push ("a b\n  c\n\n#line 9\ne\n");
  // The fetch layer is the one that calls the hook; the end of input gives the fourth record.
  f.lex_all (true);
  // Directive lines are not announced; the end of the input starts a line
  // too.
  EXPECT_EQ ((std::vector<std::pair<std::string, int>>{
               {"a", 0}, {"c", 0}, {"e", 0}, {"", 0}}),
             line_changes);

  line_changes.clear ();
  lex_fixture g;
  g.pfile->hooks.on_line_change = record_line_change;
  // Set before the text is pushed, so every line of the input lies in the skipped group and only
  // the end of input is announced.
  g.pfile->lex.skipping_group = 1;
  g.push ("a\nb\n");
  g.lex_all (true);
  // The end of the file ends the skipped group.
  EXPECT_EQ ((std::vector<std::pair<std::string, int>>{{"", 0}}), line_changes);
}

TEST (Fetch, SkippedGroupsGiveOnlyTheEnd)
{
  lex_fixture f;
  f.pfile->lex.skipping_group = 1;
  // The text holds an unterminated character constant and an unterminated string, one per line.
  f.push ("a b 'c\n\"d\n");
  // A skipped group gives no tokens at all: the first token fetched is already the end of input.
  const lexed_token *t = _cpp_lex_token (f.pfile);
  EXPECT_EQ (CPP_EOF, t->type);
  // Literals are still lexed (and reported) in skipped groups.
  EXPECT_EQ (2u, f.messages ().size ());
}

TEST (Fetch, TokensEndIncludeGuardDetection)
{
  lex_fixture f;
  f.push ("a\nb\n");
  // prime fetches the first line, so directive mode applies to a line already begun, as when a
  // directive starts.
  f.prime ();
  // guard_valid is set by hand to stand for a file whose include guard is still possible.
  f.pfile->guard_valid = true;
  f.pfile->lex.directive_mode = 1;
  // A token lexed inside a directive leaves the guard flag alone.
  _cpp_lex_token (f.pfile);
  EXPECT_TRUE (f.pfile->guard_valid);
  f.pfile->lex.directive_mode = 0;
  // Ordinary tokens outside a directive clear the flag.
  f.lex_all (true);
  EXPECT_FALSE (f.pfile->guard_valid);
}

TEST (Fetch, LookaheadsComeFirst)
{
  lex_fixture f;
  f.push ("a b c\nd\n");
  const lexed_token *a = _cpp_lex_token (f.pfile);
  const lexed_token *b = _cpp_lex_token (f.pfile);
  // Backing up two tokens makes the next two fetches return them again, the same objects by
  // pointer, before lexing goes on.
  _cpp_backup_tokens (f.pfile, 2);
  EXPECT_EQ (a, _cpp_lex_token (f.pfile));
  EXPECT_EQ (b, _cpp_lex_token (f.pfile));
  // After the backed-up tokens the fetch carries on with "c" and then "d" on the next line.
  EXPECT_EQ ((strings{"NAME:c", "NAME:d"}), f.kinds (true));
  // Peeking does not consume.
  lex_fixture g;
  g.push ("x\ny z\n");
  // Peeking with 2 reaches "z", the third token, across the line break.
  EXPECT_STREQ ("z", cpp_token_text (g.pfile, cpp_peek_ahead (g.pfile, 2)));
  // All three tokens still come back in order after the peek.
  EXPECT_EQ ((strings{"NAME:x", "NAME:y", "NAME:z"}), g.kinds (true));
}

TEST (Fetch, AHashWhileLookingForAParenthesisIsAToken)
{
  lex_fixture f;
  f.push ("#x\n");
  // Set as when the macro expander is reading ahead for a '(' after a function-like macro name; in
  // this state a '#' at the start of a line is not handed to the directive code.
  f.pfile->lex.collecting_arguments = 1;
  const lexed_token *t = _cpp_lex_token (f.pfile);
  EXPECT_EQ (CPP_HASH, t->type);
  f.pfile->lex.collecting_arguments = 0;
}

// ---------------------------------------------------------------------------
// Module control lines.

class ModuleLines : public ::testing::Test
{
protected:
  // Every test of this fixture lexes C++20.
  ModuleLines () : f (CPP_LANG_CXX20)
  {
    // Module control lines are lexed as such only with this setting; check_settings runs after it
    // is set and before any text is pushed.
    f.settings ().module_directives = 1;
    check_settings (f.pfile);
  }

  // Every token of the input: "KIND:node text" for names (the node the
  // client sees), with "!" for a token that is never expanded.
  strings
  fetch_all ()
  {
    strings out;
    // The loop stops after 1000 tokens even without an end of input, so a lexer that never ends
    // fails the comparison instead of hanging.
    for (int guard = 0; guard < 1000; guard++)
      {
        const lexed_token *t = _cpp_lex_token (f.pfile);
        if (t->type == CPP_EOF)
          break;
        std::string text = kind_name (t->type);
        // A name shows its node's text, which for module keywords carries a trailing space
        // ("import "), and a literal shows its text; other kinds show only their kind name.
        if (t->type == CPP_NAME)
          text += ":" + std::string (t->val.node.node->text);
        else if (token_spelling_category_of (t->type) == SPELL_LITERAL)
          text += ":" + std::string (t->val.str.text, t->val.str.len);
        // TOKEN_NO_EXPAND marks the keywords that open a module line.
        if (t->flags & TOKEN_NO_EXPAND)
          text += "!";
        out.push_back (text);
      }
    return out;
  }

  lex_fixture f;
};

TEST_F (ModuleLines, ExportModule)
{
  f.push ("export module m;\nx\n");
  EXPECT_EQ ((strings{"NAME:export !", "NAME:module !", "NAME:m", ";",
                      "PRAGMA_EOL", "NAME:x"}),
             fetch_all ());
  // Both pieces of per-line state are back at zero once the line is over.
  EXPECT_EQ (0, f.pfile->lex.deferred_pragma_mode);
  EXPECT_EQ (0, f.pfile->lex.header_token_countdown);
  EXPECT_TRUE (f.messages ().empty ());
}

TEST_F (ModuleLines, ImportOfAHeaderUnit)
{
  f.push ("import <vector>;\n");
  // The first token is the keyword; its node text has a trailing space, unlike the spelling in the
  // input.
  const lexed_token *t = _cpp_lex_token (f.pfile);
  EXPECT_STREQ ("import ", t->val.node.node->text);
  // The header-name countdown is left for the macro expander.
  EXPECT_EQ (2, f.pfile->lex.header_token_countdown);
  EXPECT_EQ (1, f.pfile->lex.deferred_pragma_mode);
  t = _cpp_lex_token (f.pfile);
  // "<vector>" comes back as one header-name token rather than as '<', a name and '>'.
  EXPECT_EQ (CPP_HEADER_NAME, t->type);
  EXPECT_EQ ("<vector>", std::string (t->val.str.text, t->val.str.len));
  // The line's end ends the header-name state.
  fetch_all ();
  // Nothing of the header-name state outlives the line.
  EXPECT_EQ (0, f.pfile->lex.header_name_mode);
  EXPECT_EQ (0, f.pfile->lex.header_token_countdown);
}

TEST_F (ModuleLines, ImportForms)
{
  // Five module lines: two header units with quoted names, a named module, a partition, an export
  // import, and "__import", whose node is the same "import " keyword, as the expectations show.
  f.push ("import \"a.h\";\nimport m;\nimport :p;\nexport import x;\n"
          "__import \"b.h\";\n");
  EXPECT_EQ ((strings{"NAME:import !",
                      "STRING:\"a.h\"",
                      ";",
                      "PRAGMA_EOL",
                      "NAME:import !",
                      "NAME:m",
                      ";",
                      "PRAGMA_EOL",
                      "NAME:import !",
                      ":",
                      "NAME:p",
                      ";",
                      "PRAGMA_EOL",
                      "NAME:export !",
                      "NAME:import !",
                      "NAME:x",
                      ";",
                      "PRAGMA_EOL",
                      "NAME:import !",
                      "STRING:\"b.h\"",
                      ";",
                      "PRAGMA_EOL"}),
             fetch_all ());
}

TEST_F (ModuleLines, NotModuleLines)
{
  // None of these lines is a module line: "module" followed by '=', import of a raw string, export
  // of a declaration, "module" not first on its line, and the bare keywords alone on their lines.
  f.push ("module = 1;\nimport R\"(x)\";\nexport int x;\nx module m;\n"
          "module\nimport\n");
  EXPECT_EQ ((strings{"NAME:module", "=", "NUMBER:1", ";", "NAME:import",
                      "STRING:R\"(x)\"", ";", "NAME:export", "NAME:int",
                      "NAME:x", ";", "NAME:x", "NAME:module", "NAME:m", ";",
                      "NAME:module", "NAME:import"}),
             fetch_all ());
  EXPECT_EQ (0, f.pfile->lex.deferred_pragma_mode);
  EXPECT_EQ (0, f.pfile->lex.header_name_mode);
  // keep_comments is left where the settings put it.
  EXPECT_EQ (!f.settings ().drop_comments, f.pfile->lex.keep_comments);
}

TEST_F (ModuleLines, GlobalModuleFragmentInAnIncludedFile)
{
  // Entering "inc.h" under "test.c" puts the pushed text in an included file.
  linemap_add (f.maps, LC_ENTER, 0, "inc.h", 1);
  linemap_line_start (f.maps, 1, 80);
  f.push ("module;\n");
  // The line is still lexed as a module line; only the error is added.
  EXPECT_EQ ((strings{"NAME:module !", ";", "PRAGMA_EOL"}), fetch_all ());
  EXPECT_EQ ((strings{"error: module control-line cannot be in included file"}),
             f.messages ());
  EXPECT_EQ ((place{1, 1, 6}), f.diagnostics[0].where);
}

TEST_F (ModuleLines, KeywordsThatAreObjectLikeMacros)
{
  // The lookup returns the instance's node for "module", the same node the lexer finds for the
  // keyword.
  ident_node *node = cpp_lookup_identifier (f.pfile, "module", 6);
  // An object-like macro with an empty replacement list.
  macro_record macro = {};
  // The node points at a record on the stack for the rest of the test.
  node->node_type = IDENT_USER_MACRO;
  node->value.macro = &macro;
  f.push ("module m;\n");
  fetch_all ();
  EXPECT_EQ ((strings{"error: module control-line \"module\" cannot be an "
                      "object-like macro"}),
             f.messages ());
  // The lexer marks the macro as used when it reports it.
  EXPECT_TRUE (node->flags & IDENT_USED);
  // The node is reset before the stack record goes out of scope, since the instance holding the
  // node is only destroyed after the test body.
  node->node_type = IDENT_VOID;
  node->value.macro = nullptr;
}

TEST_F (ModuleLines, PreprocessedInputBlocksExpansionOnTheLine)
{
  // Input that is already preprocessed takes another path through a module line.
  f.settings ().preprocessed = 1;
  unsigned char before = f.pfile->lex.expansion_blocked;
  f.push ("import x;\ny\n");
  // Lexing only the keyword is enough to block expansion for the rest of the line, one level above
  // where it was.
  _cpp_lex_token (f.pfile);
  EXPECT_EQ (before + 1, f.pfile->lex.expansion_blocked);
  EXPECT_EQ (18, f.pfile->lex.header_token_countdown);
  EXPECT_EQ (0, f.pfile->lex.pragma_expansion);
  fetch_all ();
  // The end of the line takes the extra level off again.
  EXPECT_EQ (before, f.pfile->lex.expansion_blocked);
}

TEST_F (ModuleLines, NotRecognisedInSkippedGroupsOrArguments)
{
  f.pfile->lex.skipping_group = 1;
  f.push ("module m;\n");
  // In a skipped group nothing is returned, so the module keyword is neither lexed as a token nor
  // opens a line.
  EXPECT_TRUE (fetch_all ().empty ());
  EXPECT_EQ (0, f.pfile->lex.deferred_pragma_mode);
}

TEST_F (ModuleLines, PeekingOverAModuleLine)
{
  f.push ("module m;\nx\n");
  // Peeking over the keyword before fetching must not stop the line from being recognised once it
  // is fetched.
  EXPECT_EQ (CPP_NAME, cpp_peek_ahead (f.pfile, 1)->type);
  EXPECT_EQ ((strings{"NAME:module !", "NAME:m", ";", "PRAGMA_EOL", "NAME:x"}),
             fetch_all ());
}

TEST_F (ModuleLines, CommentsAreDroppedOnTheLineAndKeptAfterIt)
{
  f.settings ().drop_comments = 0;
  f.pfile->lex.keep_comments = 1;
  f.push ("module /* a */ m; // b\n/* c */\n");
  // Comments on the module line are dropped even with comments kept; the one on the following line
  // comes back as a token.
  EXPECT_EQ (
    (strings{"NAME:module !", "NAME:m", ";", "PRAGMA_EOL", "COMMENT:/* c */"}),
    fetch_all ());
  // keep_comments is on again after the line.
  EXPECT_EQ (1, f.pfile->lex.keep_comments);
}

TEST_F (ModuleLines, ARawStringRunningToTheEndOfInputEndsTheLine)
{
  // The raw string opened after ';' has no end and runs to the end of the input.
  f.push ("module m; R\"(abc\ndef");
  EXPECT_EQ ((strings{"NAME:module !", "NAME:m", ";", "PRAGMA_EOL"}),
             fetch_all ());
  EXPECT_EQ ((strings{"error: unterminated raw string"}), f.messages ());
  EXPECT_EQ (0, f.pfile->lex.deferred_pragma_mode);
  // After the line the lexer keeps giving the end of input.
  EXPECT_EQ (CPP_EOF, _cpp_lex_token (f.pfile)->type);
}

} // namespace
