// The pragma registry: registration conflicts are internal errors that
// leave the registry as it was, the names saved and reloaded around a
// precompiled-header load, and the dispatch of #pragma lines to handlers,
// deferred lines and the client's unknown-pragma hook.

#include "pragma-fixture.h"

#include <cstdlib>

namespace
{

// Returns the snapshot's texts as strings, freeing each name and the array with free. The snapshot
// reports no length, so the loop recounts the table: one per top-level entry plus one per entry in
// each namespace's list. With the defaults that is four top-level entries plus TOVRA's five, so 9
// names.
strings
registered_names (cpp_instance *pfile)
{
  char **names = snapshot_pragma_names (pfile);
  strings out;
  // Eight built-in pragmas and their namespace, plus what a test adds.
  size_t count = 0;
  for (pragma_registration *e = pfile->pragma_table; e; e = e->next)
    {
      count++;
      if (e->is_namespace)
        for (pragma_registration *n = e->payload.space; n; n = n->next)
          count++;
    }
  for (size_t i = 0; i < count; i++)
    {
      out.push_back (names[i]);
      free (names[i]);
    }
  free (names);
  return out;
}

// A valid handler, so the conflict cases below can be refused only for their names and namespaces.
void
noop_handler (cpp_instance *)
{
}

// One registration that must be refused: a label for the trace, the call to make, and the text of
// the internal error it has to raise.
struct conflict_case
{
  const char *title;
  void (*act) (cpp_instance *);
  const char *message;
};

const conflict_case conflict_cases[] = {
  {"a handler that is null",
   [] (cpp_instance *p) {
     // A null handler is refused even though x is an unused name.
     register_pragma_handler (p, nullptr, "x", nullptr, false);
   },
   "registering pragma with NULL handler"},
  {"a pragma with the name of a namespace",
   [] (cpp_instance *p) {
     register_pragma_handler (p, nullptr, "TOVRA", noop_handler, false);
   },
   "registering \"TOVRA\" as both a pragma and a pragma namespace"},
  {"a namespace with the name of a pragma",
   [] (cpp_instance *p) {
     register_deferred_pragma (p, "once", "x", 1, false, false);
   },
   "registering \"once\" as both a pragma and a pragma namespace"},
  {"a top-level pragma twice",
   [] (cpp_instance *p) {
     register_pragma_handler (p, nullptr, "push_macro", noop_handler, false);
   },
   "#pragma push_macro is already registered"},
  {"a pragma of a namespace twice",
   [] (cpp_instance *p) {
     // poison already sits in the TOVRA namespace.
     register_deferred_pragma (p, "TOVRA", "poison", 1, true, false);
   },
   "#pragma TOVRA poison is already registered"},
  {"name expansion that differs from the namespace's",
   [] (cpp_instance *p) {
     // The last argument asks for name expansion, which TOVRA's existing registration lacks, hence
     // the mismatch.
     register_deferred_pragma (p, "TOVRA", "new", 1, false, true);
   },
   "registering pragmas in namespace \"TOVRA\" with mismatched name expansion"},
  {"name expansion without a namespace",
   [] (cpp_instance *p) {
     // Name expansion acts on the word after a namespace, so without a namespace it is refused.
     register_deferred_pragma (p, nullptr, "new", 1, false, true);
   },
   "registering pragma \"new\" with name expansion and no namespace"},
};

TEST_F (pragmas_test, ConflictsAreInternalErrorsAndChangeNothing)
{
  strings before = registered_names (pfile);
  for (const conflict_case &c : conflict_cases)
    {
      SCOPED_TRACE (c.title);
      // Cleared for each case, so each comparison sees only that case's diagnostic.
      diagnostics.clear ();
      c.act (pfile);
      EXPECT_EQ ((strings{std::string ("ice: ") + c.message}), messages ());
      // A refused registration leaves the names and their order exactly as they were.
      EXPECT_EQ (before, registered_names (pfile));
    }
}

TEST_F (pragmas_test, NamesAreSavedInRegistryOrderAndReloaded)
{
  // New entries go to the head of their list; a namespace's own list comes
  // before its name.
  EXPECT_EQ ((strings{"error", "warning", "dependency", "system_header",
                      "poison", "TOVRA", "pop_macro", "push_macro", "once"}),
             registered_names (pfile));

  register_deferred_pragma (pfile, "omp", "parallel", 7, true, false);
  char **names = snapshot_pragma_names (pfile);
  // The new namespace heads the table and its own list comes first: parallel, then omp.
  EXPECT_STREQ ("parallel", names[0]);
  EXPECT_STREQ ("omp", names[1]);
  // Reloading puts identifiers of the saved texts back on the entries.
  for (pragma_registration *e = pfile->pragma_table; e; e = e->next)
    e->name = identifier ("scratch");
  // Every top-level name was overwritten with scratch just before, so the match below can only
  // come from the reload.
  reload_pragma_names (pfile, names);
  EXPECT_EQ (identifier ("omp"), pfile->pragma_table->name);
  EXPECT_EQ ((strings{"main.c:2: <pragma 7> 1 <eol>", "main.c:3: x"}),
             run ("#define N 1\n#pragma omp parallel N\nx\n"));
  EXPECT_TRUE (messages ().empty ());
}

TEST_F (pragmas_test, DeferredLinesComeBackExpandedOrNot)
{
  register_deferred_pragma (pfile, "ns", "expanded", 1, true, false);
  register_deferred_pragma (pfile, "ns", "raw", 2, false, false);
  register_deferred_pragma (pfile, nullptr, "top", 3, true, false);
  EXPECT_EQ ((strings{"main.c:2: <pragma 1> 5 ( 5 ) <eol>",
                      "main.c:3: <pragma 2> N ( N ) <eol>",
                      "main.c:4: <pragma 3> 5 <eol>", "main.c:5: 5 5"}),
             run ("#define N 5\n#pragma ns expanded N(N)\n"
                  "#pragma ns raw N(N)\n#pragma top N\nN N\n"));
  EXPECT_TRUE (messages ().empty ());
  // Reading the raw operand blocks expansion, and the counter must be back at 0 once the run ends.
  EXPECT_EQ (0, pfile->lex.expansion_blocked);
}

TEST_F (pragmas_test, UnknownPragmasReachTheHookUnexpanded)
{
  EXPECT_EQ ((strings{"main.c:4: x"}),
             run ("#define N 5\n#pragma unknown N (N)\n#pragma TOVRA other N\n"
                  "x\n"));
  // The hook receives both lines with N unexpanded and the original spacing of N (N).
  EXPECT_EQ ((strings{"#pragma unknown N (N)", "#pragma TOVRA other N"}),
             pragmas);
}

TEST_F (pragmas_test, UnknownNameFromAMacroComesBackProtected)
{
  // The namespace expands the name after it; a name that is no pragma
  // of it is handed back, both tokens marked not to be expanded again.
  register_deferred_pragma (pfile, "ns", "known", 1, false, true);
  // Static because the hook must be a captureless lambda to convert to a function pointer.
  static std::vector<lexed_token> seen;
  seen.clear ();
  pfile->hooks.on_unknown_pragma = [] (cpp_instance *p, location_t) {
    for (const lexed_token *t = cpp_next_token (p); t->type != CPP_EOF;
         t = cpp_next_token (p))
      if (t->type != CPP_PADDING)
        seen.push_back (*t);
  };
  EXPECT_EQ ((strings{"main.c:3: <pragma 1> K <eol>", "main.c:4: y"}),
             run ("#define OTHER other\n#pragma ns OTHER tail\n"
                  "#pragma ns known K\ny\n"));
  ASSERT_EQ (3u, seen.size ());
  EXPECT_EQ (std::string ("ns"), seen[0].val.node.node->text);
  EXPECT_TRUE (seen[0].flags & TOKEN_NO_EXPAND);
  EXPECT_EQ (std::string ("other"), seen[1].val.node.node->text);
  // Besides being protected, other keeps the space that came before OTHER in the source.
  EXPECT_EQ (TOKEN_NO_EXPAND | TOKEN_SPACE_BEFORE,
             seen[1].flags & (TOKEN_NO_EXPAND | TOKEN_SPACE_BEFORE));
  EXPECT_EQ (std::string ("tail"), seen[2].val.node.node->text);
}

TEST_F (pragmas_test, HandlersRunWithOrWithoutExpansion)
{
  static strings seen;
  seen.clear ();
  // A handler gets no user data, so what it reads is collected in the static list above.
  pragma_handler record = [] (cpp_instance *p) {
    std::string text;
    for (const lexed_token *t = cpp_next_token (p); t->type != CPP_EOF;
         t = cpp_next_token (p))
      if (t->type != CPP_PADDING)
        text += std::string (text.empty () ? "" : " ") + cpp_token_text (p, t);
    seen.push_back (text);
  };
  // The same handler is registered twice, once with operand expansion and once without.
  register_pragma_handler (pfile, "mine", "expanded", record, true);
  register_pragma_handler (pfile, "mine", "raw", record, false);
  EXPECT_EQ ((strings{"main.c:4: 9"}),
             run ("#define N 9\n#pragma mine expanded N N\n"
                  "#pragma mine raw N N\nN\n"));
  EXPECT_EQ ((strings{"9 9", "N N"}), seen);
  // The blocking ends where it started.
  EXPECT_EQ (0, pfile->lex.expansion_blocked);
}

} // namespace
