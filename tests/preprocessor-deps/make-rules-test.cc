// Make rules: quoting, target order, wrapping, phony rules, vpath
// stripping, default targets, module rules, refused names and the
// internal checks.

#include <gtest/gtest.h>

#include <unistd.h>

#include "deps-support.h"
#include "utility/check.h"

namespace
{

TEST (MakeRules, QuotingOfBlanksHashesDollarsAndBackslashes)
{
  deps_ptr d = new_deps ();
  deps_add_target (d.get (), "a b.o", 1);
  deps_add_target (d.get (), "x$y", 1);
  deps_add_dep (d.get (), "c#d.h");
  EXPECT_EQ (make_rules (d.get ()), "a\\ b.o x$$y: c\\#d.h\n");

  static const struct
  {
    const char *name;
    const char *written;
  } cases[] = {
    {"plain.h", "plain.h"},
    {"tab\there.h", "tab\\\there.h"},
    {"two  blanks", "two\\ \\ blanks"},
    {"a\\ b", "a\\\\\\ b"},         // one backslash before a blank: three
    {"a\\\\ b", "a\\\\\\\\\\ b"},   // two before a blank: five
    {"a\\\\\tb", "a\\\\\\\\\\\tb"}, // the same before a tab
    {"back\\slash", "back\\slash"}, // not before a blank: left alone
    {"end\\", "end\\"},
    {"\\#", "\\\\#"},        // '#' gets exactly one backslash
    {"a\\$ b", "a\\$$\\ b"}, // '$' ends the run of backslashes
    {"$$", "$$$$"},
    {"a\\x b", "a\\x\\ b"}, // so does any other character
    {"%:=", "%:="},
  };
  for (const auto &c : cases)
    {
      deps_ptr r = new_deps ();
      deps_add_target (r.get (), "t", 1);
      deps_add_dep (r.get (), c.name);
      EXPECT_EQ (make_rules (r.get ()), std::string ("t: ") + c.written + "\n")
        << c.name;
    }
}

TEST (MakeRules, TargetsGivenReadyAreWrittenFirstAndAsTheyAre)
{
  deps_ptr d = new_deps ();
  deps_add_target (d.get (), "q 1", 1);
  deps_add_target (d.get (), "raw$(X)", 0);
  deps_add_target (d.get (), "q 2", 1);
  deps_add_target (d.get (), "raw\\ 2", 0);
  deps_add_dep (d.get (), "x.c");
  EXPECT_EQ (d->quote_lwm, 2u);
  EXPECT_EQ (make_rules (d.get ()), "raw$(X) raw\\ 2 q\\ 2 q\\ 1: x.c\n");
}

TEST (MakeRules, NothingWithoutDependencies)
{
  deps_ptr d = new_deps ();
  deps_add_target (d.get (), "t.o", 1);
  EXPECT_EQ (make_rules (d.get ()), "");
  EXPECT_EQ (make_rules (nullptr), "");
}

// Column limits: after "t.o:" the words of 10, 10, 4 and 10 bytes fit in
// 34 columns up to the fourth.
TEST (MakeRules, WrappingAtTheColumnLimit)
{
  deps_ptr d = new_deps ();
  deps_add_target (d.get (), "t.o", 1);
  for (const char *n : {"aaaaaaaa.h", "bbbbbbbb.h", "cc.h", "dddddddd.h"})
    deps_add_dep (d.get (), n);

  const std::string at_34 = "t.o: aaaaaaaa.h bbbbbbbb.h cc.h \\\n dddddddd.h\n";
  const std::string unwrapped = "t.o: aaaaaaaa.h bbbbbbbb.h cc.h dddddddd.h\n";
  static const struct
  {
    unsigned limit;
    const std::string *expected;
  } cases[] = {
    {0, &unwrapped}, {1, &at_34},      {10, &at_34},
    {20, &at_34},    {33, &at_34},     {34, &at_34},
    {40, &at_34},    {41, &unwrapped}, {72, &unwrapped},
  };
  for (const auto &c : cases)
    EXPECT_EQ (make_rules (d.get (), c.limit), *c.expected) << c.limit;

  // Long names under a limit of 20 (which acts as 34): a line ends with
  // " \\" wherever the next name would pass the limit.
  deps_ptr l = new_deps ();
  deps_add_target (l.get (), "t.o", 1);
  for (const char *n : {"include/first-long-name.h", "include/second-long.h",
                        "short.h", "include/third-long-name.h"})
    deps_add_dep (l.get (), n);
  EXPECT_EQ (make_rules (l.get (), 20),
             "t.o: include/first-long-name.h \\\n include/second-long.h short.h"
             " \\\n include/third-long-name.h\n");
}

TEST (MakeRules, WrappingCountsQuotedLengthAndTheColon)
{
  deps_ptr d = new_deps ();
  deps_add_target (d.get (), "t", 1);
  // The limit is checked against the quoted length.
  std::string name (28, 'x');
  name += " y"; // 30 bytes, 31 quoted
  deps_add_dep (d.get (), name.c_str ());
  deps_add_dep (d.get (), "z");
  // "t:" ends at column 2 and 2 + 31 fits, leaving the column at 34; then
  // 34 + 1 for "z" passes the limit.  Counting the 30 unquoted bytes would
  // leave room for "z".
  EXPECT_EQ (make_rules (d.get (), 34),
             "t: " + std::string (28, 'x') + "\\ y \\\n z\n");
}

TEST (MakeRules, PhonyTargetsForEveryDependencyAfterTheFirst)
{
  deps_ptr d = new_deps ();
  deps_add_target (d.get (), "main.o", 1);
  for (const char *n : {"main.c", "a.h", "b c.h"})
    deps_add_dep (d.get (), n);
  cpp_settings s = {};
  s.deps_phony_targets = true;
  EXPECT_EQ (make_rules (d.get (), s),
             "main.o: main.c a.h b\\ c.h\na.h:\nb\\ c.h:\n");
}

TEST (MakeRules, VpathAndLeadingDotSlashAreTakenOff)
{
  static const struct
  {
    const char *vpath;
    const char *name;
    const char *written;
  } cases[] = {
    {"src", "src/x.h", "x.h"},
    {"src", "src/../x.h", "src/../x.h"},
    {"src", "src/..x.h", "..x.h"},
    {"src", "srcx/y.h", "srcx/y.h"},
    {"src", "src", "src"},
    {"", "./././y.h", "y.h"},
    {"", ".//.///z.h", "z.h"},
    {"", "../a.h", "../a.h"},
    {"src", "src/./w.h", "w.h"},
    // The element added last is tried first.
    {"a:a/b", "a/b/c.h", "c.h"},
    {"a/b:a", "a/b/c.h", "b/c.h"},
    // Empty elements are kept but match nothing: absolute names stay so.
    {"src::", "/usr/include/stdio.h", "/usr/include/stdio.h"},
    {":inc", "inc/q.h", "q.h"},
    // Nothing empty is ever recorded.
    {"", ".//", ".//"},
    {"inc", "inc/", "inc/"},
    {"inc", "inc/./", "inc/./"},
  };
  for (const auto &c : cases)
    {
      deps_ptr d = new_deps ();
      deps_add_vpath (d.get (), c.vpath);
      deps_add_dep (d.get (), c.name);
      ASSERT_EQ (d->deps.count, 1u);
      EXPECT_STREQ (d->deps.names[0], c.written) << c.vpath << " " << c.name;
    }

  // The elements, empty ones included, are stored with their lengths.
  deps_ptr d = new_deps ();
  deps_add_vpath (d.get (), "one::three:");
  ASSERT_EQ (d->vpaths.count, 4u);
  EXPECT_STREQ (d->vpaths.elements[0].text, "one");
  EXPECT_EQ (d->vpaths.elements[0].length, 3u);
  EXPECT_EQ (d->vpaths.elements[1].length, 0u);
  EXPECT_STREQ (d->vpaths.elements[2].text, "three");
  EXPECT_EQ (d->vpaths.elements[3].length, 0u);

  // Targets and outputs are stripped too.
  deps_add_vpath (d.get (), "obj");
  deps_add_target (d.get (), "obj/t.o", 1);
  deps_add_output (d.get (), "./obj/t.o", 1);
  EXPECT_STREQ (d->targets.names[0], "t.o");
  EXPECT_STREQ (d->primary_output, "obj/t.o"); // "./" goes after the vpath
}

TEST (MakeRules, DefaultTarget)
{
  static const struct
  {
    const char *main_file;
    const char *rule;
  } cases[] = {
    {"dir/file.c", "file.o: x\n"},
    {"name", "name.o: x\n"},
    {"", "-: x\n"},
    {"a.d/b", "b.o: x\n"},
    {"x.tar.gz", "x.tar.o: x\n"},
    {"/abs/my file.cc", "my\\ file.o: x\n"},
    {"cost$.c", "cost$$.o: x\n"},
  };
  for (const auto &c : cases)
    {
      deps_ptr d = new_deps ();
      deps_add_default_target (d.get (), c.main_file);
      deps_add_dep (d.get (), "x");
      EXPECT_EQ (make_rules (d.get ()), c.rule) << c.main_file;
    }

  // Only when there is no target yet.
  deps_ptr d = new_deps ();
  deps_add_target (d.get (), "given.o", 1);
  deps_add_default_target (d.get (), "main.c");
  EXPECT_EQ (d->targets.count, 1u);
}

TEST (MakeRules, ArraysGrowBeyondTheirFirstSize)
{
  deps_ptr d = new_deps ();
  deps_add_target (d.get (), "t", 1);
  std::string expected = "t:";
  for (int i = 0; i < 1000; i++)
    {
      std::string n = "h" + std::to_string (i) + ".h";
      deps_add_dep (d.get (), n.c_str ());
      expected += " " + n;
    }
  EXPECT_EQ (d->deps.count, 1000u);
  EXPECT_EQ (d->deps.capacity, 1024u);
  EXPECT_EQ (make_rules (d.get ()), expected + "\n");
}

// A unit that provides the exported module m (interface m.gcm) and
// imports n and "p q".
deps_ptr
module_unit (bool header_unit)
{
  deps_ptr d = new_deps ();
  deps_add_target (d.get (), "x.o", 1);
  deps_add_dep (d.get (), "x.cc");
  deps_add_dep (d.get (), "a.h");
  deps_add_module_target (d.get (), "m", "m.gcm", header_unit, true);
  deps_add_module_dep (d.get (), "n");
  deps_add_module_dep (d.get (), "p q");
  return d;
}

TEST (MakeRules, ModuleRules)
{
  cpp_settings s = {};
  s.deps_modules = true;
  deps_ptr d = module_unit (false);
  EXPECT_EQ (make_rules (d.get (), s), "x.o m.gcm: x.cc a.h\n"
                                       "x.o m.gcm: n.c++m p\\ q.c++m\n"
                                       "m.c++m: m.gcm\n"
                                       ".PHONY: m.c++m\n"
                                       "m.gcm:| x.o\n"
                                       "CXX_IMPORTS += n.c++m p\\ q.c++m\n");

  // A header unit has no rule making its interface from the target.
  deps_ptr h = module_unit (true);
  EXPECT_EQ (make_rules (h.get (), s), "x.o m.gcm: x.cc a.h\n"
                                       "x.o m.gcm: n.c++m p\\ q.c++m\n"
                                       "m.c++m: m.gcm\n"
                                       ".PHONY: m.c++m\n"
                                       "CXX_IMPORTS += n.c++m p\\ q.c++m\n");

  // Module rules only with deps_modules and without the JSON format.
  for (int json : {0, 1})
    for (bool modules : {false, true})
      {
        if (json == 0 && modules)
          continue;
        cpp_settings o = {};
        o.deps_json_format = json;
        o.deps_modules = modules;
        EXPECT_EQ (make_rules (d.get (), o), "x.o: x.cc a.h\n");
      }
}

TEST (MakeRules, ModuleRulesWithoutInterfaceOrTargets)
{
  cpp_settings s = {};
  s.deps_modules = true;

  // No interface file: no interface in the targets and no module rule.
  deps_ptr d = new_deps ();
  deps_add_target (d.get (), "u.o", 1);
  deps_add_dep (d.get (), "u.cc");
  deps_add_module_target (d.get (), "m", nullptr, false, false);
  deps_add_module_dep (d.get (), "n");
  EXPECT_EQ (make_rules (d.get (), s),
             "u.o: u.cc\nu.o: n.c++m\nCXX_IMPORTS += n.c++m\n");

  // No target: the interface has nothing to be made from.
  deps_ptr t = new_deps ();
  deps_add_module_target (t.get (), "m", "m.gcm", false, true);
  EXPECT_EQ (make_rules (t.get (), s), "m.c++m: m.gcm\n.PHONY: m.c++m\n");
}

TEST (MakeRules, ModuleRulesWrap)
{
  cpp_settings s = {};
  s.deps_modules = true;
  deps_ptr d = new_deps ();
  deps_add_target (d.get (), "target-object.o", 1);
  for (const char *n : {"first.module", "second.module"})
    deps_add_module_dep (d.get (), n);
  // "target-object.o:" is 16; " first.module.c++m" takes it to 34.
  EXPECT_EQ (make_rules (d.get (), s, 34),
             "target-object.o: first.module.c++m \\\n second.module.c++m\n"
             "CXX_IMPORTS += first.module.c++m \\\n second.module.c++m\n");
}

TEST (MakeRules, NamesWithLineBreaksAreRefusedWithAWarning)
{
  recording_instance ri;
  deps_ptr d = new_deps ();
  deps_report_to (d.get (), ri.pfile);
  deps_add_target (d.get (), "bad\n.o", 1);
  deps_add_target (d.get (), "bad\r.o", 0);
  deps_add_target (d.get (), "good.o", 1);
  deps_add_dep (d.get (), "x.c");
  deps_add_dep (d.get (), "evil.h\nall:\n\trm -rf /");
  deps_add_dep (d.get (), "cr\r.h");
  deps_add_module_dep (d.get (), "imp\n");
  deps_add_module_target (d.get (), "m\r", "m.gcm", false, true);
  deps_add_module_target (d.get (), "m", "m\n.gcm", false, true);

  ASSERT_EQ (ri.messages.size (), 7u);
  EXPECT_EQ (ri.messages[0],
             "0:0:target name \"bad\\n.o\" contains a line break and is left "
             "out of the dependency output");
  EXPECT_EQ (ri.messages[1],
             "0:0:target name \"bad\\r.o\" contains a line break and is left "
             "out of the dependency output");
  EXPECT_EQ (ri.messages[2],
             "0:0:dependency name \"evil.h\\nall:\\n\trm -rf /\" contains a "
             "line break and is left out of the dependency output");
  EXPECT_NE (ri.messages[4].find ("imported module name \"imp\\n\""),
             std::string::npos);
  EXPECT_NE (ri.messages[5].find ("module name \"m\\r\""), std::string::npos);
  EXPECT_NE (ri.messages[6].find ("module interface name \"m\\n.gcm\""),
             std::string::npos);
  EXPECT_EQ (d->targets.count, 1u);
  EXPECT_EQ (d->quote_lwm, 0u);
  EXPECT_EQ (d->module_name, nullptr);
  EXPECT_EQ (dep_names (d.get ()), std::vector<std::string>{"x.c"});

  cpp_settings s = {};
  s.deps_modules = true;
  s.deps_phony_targets = true;
  std::string rules = make_rules (d.get (), s);
  EXPECT_EQ (rules, "good.o: x.c\n");

  deps_ptr m = new_deps ();
  deps_report_to (m.get (), ri.pfile);
  deps_add_default_target (m.get (), "dir/main\n.c");
  EXPECT_EQ (m->targets.count, 0u);
  ASSERT_EQ (ri.messages.size (), 8u);
  EXPECT_NE (ri.messages[7].find ("target name \"main\\n.o\""),
             std::string::npos);

  // Nothing to report to, or a client without a diagnostic hook: the name
  // is still refused, silently.
  recording_instance silent (false);
  deps_ptr q = new_deps ();
  deps_add_dep (q.get (), "a\nb");
  deps_report_to (q.get (), silent.pfile);
  deps_add_dep (q.get (), "c\rd");
  EXPECT_EQ (q->deps.count, 0u);
}

[[noreturn]] void
exit_with_check_report (const char *, int, const char *function)
{
  fprintf (stderr, "internal check failed in %s\n", function);
  _exit (4);
}

TEST (MakeRulesDeathTest, InternalChecks)
{
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  assertion_report_hook = exit_with_check_report;
  EXPECT_EXIT (
    {
      deps_ptr d = new_deps ();
      deps_add_dep (d.get (), "");
    },
    ::testing::ExitedWithCode (4), "internal check failed in deps_add_dep");
  EXPECT_EXIT (
    {
      deps_ptr d = new_deps ();
      deps_add_module_target (d.get (), "m", "m.gcm", false, true);
      deps_add_module_target (d.get (), "m", "m.gcm", false, true);
    },
    ::testing::ExitedWithCode (4),
    "internal check failed in deps_add_module_target");
  assertion_report_hook = nullptr;
}

} // namespace
