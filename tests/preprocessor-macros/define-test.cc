// Macro definitions: parameter lists and their errors, the # and ## rules,
// __VA_ARGS__ and __VA_OPT__ checks, the judgement of redefinitions, the
// textual form, unused macros, and lazy and deferred definitions.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "macro-fixture.h"

namespace
{

// Vectors of rendered diagnostics, compared against f.messages ().
typedef std::vector<std::string> strings;

struct definition_case
{
  const char *text;       // after "#define "
  const char *diagnostic; // "" when the definition is accepted silently
};

TEST (Definitions, ErrorsInParameterLists)
{
  // Object-like cases use the name o and function-like ones f. In an object-like body '#' is
  // ordinary, so "o #y" passes, while '##' at either end of any body fails. A doubled "## ##"
  // between operands is accepted.
  const definition_case cases[] = {
    {"f(", "error: expected parameter name before end of line"},
    {"f(a", "error: expected ')' before end of line"},
    {"f(a,", "error: expected parameter name before end of line"},
    {"f(a,) a", "error: expected parameter name, found \")\""},
    {"f(,) a", "error: expected parameter name, found \",\""},
    {"f(1) a", "error: expected parameter name, found \"1\""},
    {"f(a b) a", "error: expected ',' or ')', found \"b\""},
    {"f(a,a) a", "error: duplicate macro parameter \"a\""},
    {"f(...x) a", "error: expected ')' after \"...\""},
    {"f(a..., b) a", "error: expected ')' after \"...\""},
    {"f(... ...) a", "error: expected ')' after \"...\""},
    {"f(a... ...) a", "error: expected ')' after \"...\""},
    {"f(...", "error: expected ')' after \"...\""},
    {"f() a", ""},
    {"f(a,b , c ) a", ""},
    {"f(a, ...) a __VA_ARGS__", ""},
    {"f(a...) a", ""},
    {"f(x) #x", ""},
    {"f(x) #y", "error: '#' is not followed by a macro parameter"},
    {"f(x) x #", "error: '#' is not followed by a macro parameter"},
    {"o #y", ""},
    {"o ## x", "error: '##' cannot appear at either end of a macro expansion"},
    {"o x ##", "error: '##' cannot appear at either end of a macro expansion"},
    {"f(x) ## x",
     "error: '##' cannot appear at either end of a macro expansion"},
    {"o a ## ## b", ""},
    {"f(...) __VA_OPT__", "error: unterminated __VA_OPT__"},
    {"f(...) __VA_OPT__(a", "error: unterminated __VA_OPT__"},
    {"f(...) __VA_OPT__ a",
     "error: __VA_OPT__ must be followed by an open parenthesis"},
    {"f(...) __VA_OPT__(__VA_OPT__())",
     "error: __VA_OPT__ may not appear in a __VA_OPT__"},
    {"f(...) __VA_OPT__(## a)",
     "error: '##' cannot appear at either end of __VA_OPT__"},
    {"f(...) __VA_OPT__(a ##)",
     "error: '##' cannot appear at either end of __VA_OPT__"},
    {"f(...) __VA_OPT__((a)(b)) #__VA_OPT__(c) __VA_ARGS__", ""},
    {"o __VA_ARGS__", "pedwarn: __VA_ARGS__ can only appear in the expansion "
                      "of a C99 variadic macro"},
    {"f(__VA_ARGS__) 1", "pedwarn: __VA_ARGS__ can only appear in the "
                         "expansion of a C99 variadic macro"},
    {"o __VA_OPT__(x)", "pedwarn: __VA_OPT__ can only appear in the "
                        "expansion of a C++20 variadic macro"},
    {"f(x, ...) #__VA_OPT__", "error: unterminated __VA_OPT__"},
  };
  for (const definition_case &c : cases)
    {
      macro_fixture f;
      // Whether the definition was accepted.
      bool ok = f.define (c.text);
      strings expected;
      if (*c.diagnostic)
        expected.push_back (c.diagnostic);
      EXPECT_EQ (expected, f.messages ()) << c.text;
      // Only errors reject a definition; pedwarns and warnings leave it accepted.
      bool error = strncmp (c.diagnostic, "error", 5) == 0;
      EXPECT_EQ (!error, ok) << c.text;
      // A failed definition leaves nothing behind, parameters included.
      if (error)
        {
          // The macro name is taken as the first character alone, which holds because every case
          // is named f or o. The parameter "a" must be left void too.
          EXPECT_EQ (IDENT_VOID, f.node (std::string (c.text, 1))->node_type);
          EXPECT_EQ (IDENT_VOID, f.node ("a")->node_type) << c.text;
        }
      // Reset after every definition, accepted or not, so __VA_ARGS__ is not left allowed outside
      // variadic bodies.
      EXPECT_EQ (0, f.pfile->lex.va_names_allowed);
    }
}

TEST (Definitions, AFailedRedefinitionKeepsTheOldOne)
{
  macro_fixture f;
  ASSERT_TRUE (f.define ("A 1"));
  // The body fails on '#' without a parameter, so A keeps its old body.
  EXPECT_FALSE (f.define ("A(x) #y"));
  EXPECT_EQ ("A 1", f.definition ("A"));
}

TEST (Definitions, AssemblerAllowsAnyHash)
{
  macro_fixture f (CPP_LANG_ASM);
  // In assembler, '#' before a non-parameter is accepted and kept in the textual form.
  EXPECT_TRUE (f.define ("f(x) #y x"));
  EXPECT_EQ (strings{}, f.messages ());
  EXPECT_EQ ("f(x) #y x", f.definition ("f"));
}

TEST (Definitions, StringifiedParameterIsOneToken)
{
  macro_fixture f;
  // The digraph %: and its parameter become a single token. x, the only parameter, has index 1,
  // and its flags record the stringify, the space before it and the digraph spelling.
  ASSERT_TRUE (f.define ("f(x) %: x"));
  const macro_record *macro = f.node ("f")->value.macro;
  ASSERT_EQ (1u, macro->count);
  const lexed_token &token = macro->expansion.tokens[0];
  EXPECT_EQ (CPP_MACRO_ARG, token.type);
  EXPECT_EQ (1u, token.val.macro_arg.index);
  EXPECT_EQ (TOKEN_STRINGIFY | TOKEN_SPELL_SPACE | TOKEN_SPELL_DIGRAPH,
             token.flags);
}

TEST (Definitions, RepeatedPasteIsKeptAtTheEnd)
{
  macro_fixture f;
  // Stored as three tokens: a marked to paste left, then b, then a leftover CPP_PASTE at the end.
  // extra_paste_tokens flags it, and macro_real_token_count leaves it out (2).
  ASSERT_TRUE (f.define ("P(a, b) a ## ## b"));
  const macro_record *macro = f.node ("P")->value.macro;
  ASSERT_EQ (3u, macro->count);
  EXPECT_TRUE (macro->extra_paste_tokens);
  const lexed_token *tokens = macro->expansion.tokens;
  EXPECT_EQ (CPP_MACRO_ARG, tokens[0].type);
  EXPECT_TRUE (tokens[0].flags & TOKEN_PASTE_LEFT);
  EXPECT_EQ (CPP_MACRO_ARG, tokens[1].type);
  EXPECT_EQ (CPP_PASTE, tokens[2].type);
  EXPECT_EQ (2u, macro_real_token_count (macro));
  // The expansion still pastes the two arguments into one token.
  EXPECT_EQ ("xy", f.run ("P(x, y)"));

  // It differs from the same body with one ##.
  ASSERT_TRUE (f.define ("P(a, b) a ## b"));
  EXPECT_EQ ((strings{"pedwarn: \"P\" redefined",
                      "note: this is the location of the previous definition"}),
             f.messages ());
}

TEST (Definitions, VariadicWarnings)
{
  {
    macro_fixture f;
    // Four settings: named variadics under pedantic C, anonymous ones in pedantic C++98, C89 with
    // the compatibility warning on, and plain C89.
    f.settings ().pedantic = 1;
    EXPECT_TRUE (f.define ("f(a...) a"));
    EXPECT_EQ ((strings{"pedwarn: ISO C does not permit named variadic "
                        "macros"}),
               f.messages ());
    // The pedwarn carries the variadic-macros reason code.
    EXPECT_EQ (CPP_WARN_VARIADIC_MACROS, f.diagnostics[0].reason);
  }
  {
    macro_fixture f (CPP_LANG_CXX98);
    f.settings ().pedantic = 1;
    EXPECT_TRUE (f.define ("f(...) __VA_ARGS__"));
    EXPECT_EQ ((strings{"pedwarn: anonymous variadic macros were introduced "
                        "in C++11"}),
               f.messages ());
  }
  {
    macro_fixture f (CPP_LANG_C89);
    f.settings ().warn_c90_c99_compat = 1;
    EXPECT_TRUE (f.define ("f(...) __VA_ARGS__"));
    EXPECT_EQ ((strings{"warning: anonymous variadic macros were introduced "
                        "in C99"}),
               f.messages ());
  }
  {
    // Without the pedantic setting C89 accepts them silently.
    macro_fixture f (CPP_LANG_C89);
    EXPECT_TRUE (f.define ("f(...) __VA_ARGS__"));
    EXPECT_EQ (strings{}, f.messages ());
  }
}

TEST (Definitions, WhitespaceAfterTheName)
{
  const struct
  {
    int language;
    const char *text;
    const char *diagnostic;
  } cases[] = {
    {CPP_LANG_EXT_C17, "A+1",
     "pedwarn: ISO C99 requires whitespace after the "
     "macro name"},
    {CPP_LANG_CXX17, "A+1",
     "pedwarn: ISO C++11 requires whitespace after the "
     "macro name"},
    {CPP_LANG_EXT_C89, "A+1",
     "warning: missing whitespace after the macro "
     "name"},
    {CPP_LANG_EXT_C89, "A@",
     "pedwarn: missing whitespace after the macro "
     "name"},
    {CPP_LANG_EXT_C89, "A`",
     "pedwarn: missing whitespace after the macro "
     "name"},
    {CPP_LANG_EXT_C89, "A\"s\"",
     "warning: missing whitespace after the "
     "macro name"},
    {CPP_LANG_EXT_C17, "A", ""},
    {CPP_LANG_EXT_C17, "A/**/+", ""},
  };
  for (const auto &c : cases)
    {
      macro_fixture f (c.language);
      // Every case is accepted; only the diagnostic differs.
      EXPECT_TRUE (f.define (c.text)) << c.text;
      strings expected;
      if (*c.diagnostic)
        expected.push_back (c.diagnostic);
      EXPECT_EQ (expected, f.messages ()) << c.text;
    }
}

TEST (Definitions, TooManyParameters)
{
  // 65535 parameters fit the 16-bit count; one more does not.
  for (unsigned count : {65535u, 65536u})
    {
      std::string text = "F(";
      // Trace for a count of 3: the text becomes "F(p0,p1,p2) p0 p2".
      for (unsigned i = 0; i < count; i++)
        text += (i ? ",p" : "p") + std::to_string (i);
      text += ") p0 p" + std::to_string (count - 1);
      macro_fixture f;
      bool ok = f.define (text);
      if (count == 65535)
        {
          EXPECT_TRUE (ok);
          EXPECT_EQ (strings{}, f.messages ());
          EXPECT_EQ (65535u, f.node ("F")->value.macro->param_count);
        }
      else
        {
          EXPECT_FALSE (ok);
          EXPECT_EQ ((strings{"error: too many parameters in macro definition "
                              "(at most 65535 are allowed)"}),
                     f.messages ());
          // p7 is a sample parameter, left void once the definition fails.
          EXPECT_EQ (IDENT_VOID, f.node ("p7")->node_type);
        }
    }
}

TEST (Definitions, TraditionalStringificationWarning)
{
  macro_fixture f;
  f.settings ().warn_traditional = 1;
  // Words inside string and character literals that match parameter names are reported in order: x
  // and yy from the first string, x from 'x'. y is not a parameter, and "xx" matches none.
  EXPECT_TRUE (f.define ("f(x, yy) \"x + yy, y\" 'x' \"xx\""));
  EXPECT_EQ ((strings{"warning: macro argument \"x\" would be stringified in "
                      "traditional C",
                      "warning: macro argument \"yy\" would be stringified in "
                      "traditional C",
                      "warning: macro argument \"x\" would be stringified in "
                      "traditional C"}),
             f.messages ());
}

// ---------------------------------------------------------------------------
// Redefinitions.

struct redefinition_case
{
  const char *first;
  const char *second;
  // True when the second definition draws a pedwarn and a note.
  bool warns;
};

TEST (Redefinitions, ComparedTokenByToken)
{
  // Comments, line splices and the amount of whitespace between tokens do not matter. Whether
  // whitespace is present does matter ("1-1" against "1 - 1"), as do parameter names, variadic
  // form and spelling (## against %:%:).
  const redefinition_case cases[] = {
    // The standard's valid redefinitions...
    {"OBJ_LIKE (1-1)", "OBJ_LIKE /* white space */ (1-1) /* other */", false},
    {"FUNC_LIKE(a) ( a )",
     "FUNC_LIKE( a )( /* note the white space */ \\\n"
     " a /* other stuff on this line\n */ )",
     false},
    // ... and its invalid ones.
    {"OBJ_LIKE (1-1)", "OBJ_LIKE (0)", true},
    {"OBJ_LIKE (1-1)", "OBJ_LIKE (1 - 1)", true},
    {"FUNC_LIKE(a) ( a )", "FUNC_LIKE(b) ( a )", true},
    {"FUNC_LIKE(a) ( a )", "FUNC_LIKE(b) ( b )", true},
    {"A 1", "A 1", false},
    {"A", "A", false},
    {"A", "A 1", true},
    {"A 1", "A() 1", true},
    {"A(x) x", "A(x...) x", true},
    {"A(x) #x", "A(x) # x", true},
    {"A(x) x##x", "A(x) x ## x", true},
    {"A(x) x##x", "A(x) x%:%:x", true},
    {"A \"s\"", "A \"t\"", true},
  };
  for (const redefinition_case &c : cases)
    {
      macro_fixture f;
      ASSERT_TRUE (f.define (c.first)) << c.first;
      ASSERT_TRUE (f.define (c.second)) << c.second;
      strings expected;
      // The name is everything before the first space or '(': "FUNC_LIKE(a)" gives FUNC_LIKE.
      std::string name (c.first, strcspn (c.first, " ("));
      if (c.warns)
        expected = {"pedwarn: \"" + name + "\" redefined",
                    "note: this is the location of the previous definition"};
      EXPECT_EQ (expected, f.messages ()) << c.first << " / " << c.second;
    }
}

TEST (Redefinitions, WarningPointsAtBothDefinitions)
{
  macro_fixture f;
  // In "  #define   A 2" the name A sits at column 13, and in the first line at column 9.
  f.run ("#define A 1\n\n  #define   A 2\n");
  ASSERT_EQ (2u, f.diagnostics.size ());
  // Both at the macro name.
  EXPECT_EQ ("3:13", f.diagnostics[0].spelled);
  // The pedwarn points at the new definition and the note at the old one.
  EXPECT_EQ ("1:9", f.diagnostics[1].spelled);
  // The redefinition still replaces the body.
  EXPECT_EQ ("A 2", f.definition ("A"));
}

TEST (Redefinitions, SpecialNames)
{
  const struct
  {
    const char *name;
    bool warn_builtin_redefined;
    // Names starting __STDC_ warn, apart from the three listed. __LINE__ and __COUNTER__ warn
    // whatever the setting, while __TIME__ and __FILE__ warn only when it is on.
    bool warns;
  } cases[] = {
    {"__STDC_FOO", true, true},
    {"__STDC_LIMIT_MACROS", true, false},
    {"__STDC_FORMAT_MACROS", true, false},
    {"__STDC_CONSTANT_MACROS", true, false},
    {"__LINE__", false, true},
    {"__COUNTER__", false, true},
    {"__TIME__", true, true},
    {"__TIME__", false, false},
    {"__FILE__", false, false},
  };
  for (const auto &c : cases)
    {
      macro_fixture f;
      f.settings ().warn_builtin_redefined = c.warn_builtin_redefined;
      std::string name = c.name;
      // Builtin names are defined once, over the builtin. Other names are defined twice with the
      // same body, so __STDC_FOO warns even on an identical redefinition.
      bool builtin = f.node (name)->node_type == IDENT_BUILTIN_MACRO;
      if (!builtin)
        {
          ASSERT_TRUE (f.define (name + " 1"));
        }
      ASSERT_TRUE (f.define (name + " 1"));
      strings expected;
      if (c.warns)
        expected.push_back ("pedwarn: \"" + name + "\" redefined");
      // The note only points at a previous user definition.
      if (c.warns && !builtin)
        expected.push_back (
          "note: this is the location of the previous definition");
      EXPECT_EQ (expected, f.messages ()) << name;
      // Whatever was there before, the name ends as a user macro.
      EXPECT_EQ (IDENT_USER_MACRO, f.node (name)->node_type);
    }
}

TEST (Redefinitions, ConditionalMacrosAreSilent)
{
  macro_fixture f;
  ASSERT_TRUE (f.define ("vector 1"));
  // The conditional flag silences a differing redefinition, and the redefinition clears it.
  f.node ("vector")->flags |= IDENT_CONDITIONAL;
  ASSERT_TRUE (f.define ("vector 2"));
  EXPECT_EQ (strings{}, f.messages ());
  EXPECT_FALSE (f.node ("vector")->flags & IDENT_CONDITIONAL);
}

// ---------------------------------------------------------------------------
// The textual form.

TEST (TextualForm, OfDefinitions)
{
  const struct
  {
    const char *text;
    const char *form;
  } cases[] = {
    {"F(a, b...) a ## b", "F(a,b...) a ## b"},
    {"G(x, ...)   # x  __VA_ARGS__ ", "G(x,...) #x __VA_ARGS__"},
    {"E", "E "},
    {"E()", "E() "},
    {"D <: %: %:%: :>", "D <: %: ## :>"},
    {"S \"a\\n\"  'b' L\"w\"", "S \"a\\n\" 'b' L\"w\""},
    {"V(...) __VA_OPT__( x ## y )", "V(...) __VA_OPT__( x ## y )"},
    {"P(a, b) a ## ## b", "P(a,b) a ## b"},
    {"\xc3\xa9t\xc3\xa9 x", "\\U000000e9t\\U000000e9 x"},
  };
  for (const auto &c : cases)
    {
      macro_fixture f;
      ASSERT_TRUE (f.define (c.text)) << c.text;
      std::string name (c.text, strcspn (c.text, " ("));
      ident_node *id = f.node (name);
      ASSERT_EQ (IDENT_USER_MACRO, id->node_type) << c.text;
      // cpp_macro_definition returns the whole "name params body" text.
      EXPECT_STREQ (c.form, (const char *) cpp_macro_definition (f.pfile, id));
    }
}

TEST (TextualForm, CountsParametersBySpelling)
{
  // A parameter spelled with a universal character name is longer than its
  // canonical (UTF-8) name; every use must fit the text buffer.
  std::string body;
  std::string form = "F(\\u00e9)";
  for (int i = 0; i < 300; i++)
    {
      body += " \\u00e9";
      form += " \\u00e9";
    }
  macro_fixture f;
  ASSERT_TRUE (f.define ("F(\\u00e9)" + body));
  EXPECT_EQ (form, f.definition ("F"));
}

// ---------------------------------------------------------------------------
// Use, laziness and deferred definitions.

TEST (MacroUse, UnusedMacros)
{
  macro_fixture f;
  // When a macro is redefined without use, its first definition is reported as unused at its name,
  // 4:9, ahead of the redefinition pedwarn. USED is never reported.
  f.settings ().warn_unused_macros = 1;
  f.run ("#define USED 1\n#define UNUSED 2\nUSED\n#define REDEFINED 3\n"
         "#define REDEFINED 4\n");
  EXPECT_EQ ((strings{"warning: macro \"REDEFINED\" is not used",
                      "pedwarn: \"REDEFINED\" redefined",
                      "note: this is the location of the previous "
                      "definition"}),
             f.messages ());
  EXPECT_EQ ("4:9", f.diagnostics[0].spelled);
  f.diagnostics.clear ();
  // Walking every identifier reports the remaining unused macros, UNUSED and the current
  // REDEFINED. The results are sorted so the check does not depend on the walk's order.
  cpp_for_each_identifier (
    f.pfile,
    [] (cpp_instance *pfile, string_pool_entry *entry, void *) {
      return warn_unused_macro (pfile, static_cast<ident_node *> (entry));
    },
    nullptr);
  strings found = f.messages ();
  std::sort (found.begin (), found.end ());
  EXPECT_EQ ((strings{"warning: macro \"REDEFINED\" is not used",
                      "warning: macro \"UNUSED\" is not used"}),
             found);
  for (const recorded_diagnostic &d : f.diagnostics)
    EXPECT_EQ (CPP_WARN_UNUSED_MACROS, d.reason);
}

struct use_log
{
  // Events in the order the hooks fired.
  std::vector<std::string> events;
};
// Reached by the capture-free hook lambdas; set before use and cleared at the end.
use_log *log_of_uses;

TEST (MacroUse, NotificationHooks)
{
  use_log log;
  log_of_uses = &log;
  macro_fixture f;
  f.pfile->hooks.on_used_define
    = [] (cpp_instance *, location_t, ident_node *node) {
        log_of_uses->events.push_back (std::string ("define ") + node->text);
      };
  f.pfile->hooks.on_used_undef
    = [] (cpp_instance *, location_t, ident_node *node) {
        log_of_uses->events.push_back (std::string ("undef ") + node->text);
      };
  f.pfile->hooks.on_macro_use
    = [] (cpp_instance *, ident_node *node, location_t) {
        log_of_uses->events.push_back (std::string ("use ") + node->text);
      };
  ASSERT_TRUE (f.define ("A B"));
  ASSERT_TRUE (f.define ("B 1"));
  EXPECT_EQ ("1 1", f.run ("A A"));
  // C is not a macro, so the undef hook fires; the call returns 1.
  EXPECT_EQ (1, _cpp_notify_macro_use (f.pfile, f.node ("C"), 0));
  // The define hook fires only on the first use of each macro: the second A logs only "use A" and
  // "use B".
  EXPECT_EQ ((strings{"define A", "use A", "define B", "use B", "use A",
                      "use B", "undef C"}),
             log.events);
  EXPECT_TRUE (f.node ("A")->value.macro->used);
  log_of_uses = nullptr;
}

// The record given out for HAS, shared with the capture-free hook.
macro_record *stolen_definition;
std::vector<unsigned> lazy_calls;

TEST (MacroUse, LazyAndDeferredMacros)
{
  macro_fixture f;
  ASSERT_TRUE (f.define ("DONOR donated"));
  stolen_definition = f.node ("DONOR")->value.macro;

  // A deferred macro: the client supplies the record on first use.
  f.pfile->hooks.load_deferred_macro
    = [] (cpp_instance *, location_t, ident_node *node) -> macro_record * {
    return strcmp (node->text, "HAS") == 0 ? stolen_definition : nullptr;
  };
  ident_node *has = f.node ("HAS");
  ident_node *lacks = f.node ("LACKS");
  // Both are marked as user macros with no record, so the first use asks the hook. HAS takes
  // DONOR's record and expands to "donated". LACKS gets nullptr, stays as text and is reset to
  // void.
  has->node_type = lacks->node_type = IDENT_USER_MACRO;
  EXPECT_EQ ("donated LACKS", f.run ("HAS LACKS"));
  EXPECT_EQ (stolen_definition, has->value.macro);
  EXPECT_EQ (IDENT_VOID, lacks->node_type);

  // A lazy macro: the client completes it, once, on first use.
  f.pfile->hooks.make_lazy_macro_real
    = [] (cpp_instance *, macro_record *, unsigned index) {
        lazy_calls.push_back (index);
      };
  ASSERT_TRUE (f.define ("LAZY 7"));
  cpp_define_lazily (f.pfile, f.node ("LAZY"), 41);
  // The stored value is the index plus one (41 gives 42), so 0 can mean not lazy.
  EXPECT_EQ (42, f.node ("LAZY")->value.macro->lazy);
  EXPECT_EQ ("7 7", f.run ("LAZY LAZY"));
  // Two uses, but the hook runs once with the original index, and lazy drops to 0.
  EXPECT_EQ (std::vector<unsigned>{41}, lazy_calls);
  EXPECT_EQ (0, f.node ("LAZY")->value.macro->lazy);
  EXPECT_EQ ("LAZY 7", f.definition ("LAZY"));
  // Cleared because the vector is global and would carry into later runs.
  lazy_calls.clear ();
}

} // namespace
