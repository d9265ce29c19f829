// #line and linemarkers with their checks, line numbers with digit
// separators, and the header of already-preprocessed input that names the
// original file and directory.

#include "directive-fixture.h"
#include "tests/support/row-names.h"

namespace
{

TEST_F (directives_test, LineRenumbersAndRenames)
{
  // #line N numbers the next line N, and a string renames the file. The escaped backslash in the
  // name, two backslashes in the input, comes out as one: b\c.c.
  EXPECT_EQ ((strings{"main.c:10: x", "b.c:20: y", "b.c:21: z", "b\\c.c:5: w"}),
             run ("#line 10\nx\n#line 20 \"b.c\"\ny\nz\n#line 5 \"b\\\\c.c\"\n"
                  "w\n"));
  EXPECT_TRUE (messages ().empty ());
  // Any #line sets the line table's flag.
  EXPECT_TRUE (maps->seen_line_directive);
}

TEST_F (directives_test, LineNumberWithDigitSeparators)
{
  // Digit separators in the number are only accepted in C++14 mode.
  cpp_set_language (pfile, CPP_LANG_CXX14);
  EXPECT_EQ ((strings{"main.c:1000: x"}), run ("#line 1'000\nx\n"));
  EXPECT_TRUE (messages ().empty ());
}

// One row: the text, whether parsing must fail, and on success the value and whether it wrapped.
struct number_case
{
  const char *text;
  bool fails;
  linenum_type value;
  bool wrapped;
};

TEST (LineNumbers, Parse)
{
  // A separator must stand between two digits, so "1''0" and "10'" fail. Values wrap modulo 2^32:
  // 4294967300 gives 4, and 42949672950 = 10 × 2^32 − 10 gives 4294967286.
  const number_case cases[] = {
    {"0", false, 0, false},
    {"1'000", false, 1000, false},
    {"1'0'0", false, 100, false},
    {"1''0", true, 0, false},
    {"10'", true, 0, false},
    {"12a", true, 0, false},
    {"4294967295", false, 4294967295u, false},
    {"4294967296", false, 0, true},
    {"4294967300", false, 4, true},
    {"42949672950", false, 4294967286u, true},
  };
  for (const number_case &c : cases)
    {
      SCOPED_TRACE (c.text);
      // Starting at 77 shows that a failed parse leaves the output untouched.
      linenum_type value = 77;
      bool wrapped = false;
      bool fails = parse_line_number ((const unsigned char *) c.text,
                                      strlen (c.text), &value, &wrapped);
      EXPECT_EQ (c.fails, fails);
      if (!c.fails)
        {
          EXPECT_EQ (c.value, value);
          EXPECT_EQ (c.wrapped, wrapped);
        }
      else
        EXPECT_EQ (77u, value);
    }
}

struct line_case
{
  int language;
  bool pedantic;
  const char *text;
  strings messages;
};

// The language number and the pedantic flag go before the text, so two rows with the same text
// still print differently.
void
PrintTo (const line_case &c, std::ostream *os)
{
  *os << "lang" << c.language << ' ';
  if (c.pedantic)
    *os << "pedantic ";
  print_case_text (c.text, os);
}

class line_error_test : public directives_test,
                        public ::testing::WithParamInterface<line_case>
{
};

TEST_P (line_error_test, Messages)
{
  cpp_set_language (pfile, GetParam ().language);
  pfile->settings.pedantic = GetParam ().pedantic;
  run (GetParam ().text);
  EXPECT_EQ (GetParam ().messages, messages ());
}

// Range checks warn only when pedantic: 0 is out of range, C89 allows up to 32767 and C99 up to
// 2147483647. In markers, "4" as a first flag, a repeated "3" and "12" are refused.
INSTANTIATE_NAMED_TEST_SUITE_P (
  &line_case::text, Line, line_error_test,
  ::testing::Values (
    line_case{CPP_LANG_EXT_C17,
              false,
              "#line\n",
              {"error: unexpected end of file after #line"}},
    line_case{CPP_LANG_EXT_C17,
              false,
              "#line x\n",
              {"error: \"x\" after #line is not a positive integer"}},
    line_case{CPP_LANG_EXT_C17,
              false,
              "#line 0x10\n",
              {"error: \"0x10\" after #line is not a positive integer"}},
    line_case{CPP_LANG_EXT_C17,
              false,
              "#line 5 x\n",
              {"error: \"x\" is not a valid filename"}},
    line_case{CPP_LANG_EXT_C17,
              false,
              "#line 5 \"a\" b\n",
              {"pedwarn: extra tokens at end of #line directive"}},
    line_case{CPP_LANG_EXT_C17, false, "#line 0\n", {}},
    line_case{CPP_LANG_EXT_C17,
              true,
              "#line 0\n",
              {"pedwarn: line number out of range"}},
    line_case{CPP_LANG_EXT_C89, true, "#line 32767\n", {}},
    line_case{CPP_LANG_EXT_C89,
              true,
              "#line 32768\n",
              {"pedwarn: line number out of range"}},
    line_case{CPP_LANG_EXT_C99, true, "#line 32768\n", {}},
    line_case{CPP_LANG_EXT_C99,
              true,
              "#line 2147483648\n",
              {"pedwarn: line number out of range"}},
    line_case{CPP_LANG_EXT_C99, false, "#line 2147483648\n", {}},
    // A number that does not fit in 32 bits warns in every mode.
    line_case{CPP_LANG_EXT_C99,
              false,
              "#line 4294967296\n",
              {"warning: line number out of range"}},
    line_case{CPP_LANG_EXT_C17,
              false,
              "# 5 x\n",
              {"error: \"x\" is not a valid filename"}},
    line_case{CPP_LANG_EXT_C17,
              false,
              "# 0x5\n",
              {"error: \"0x5\" after # is not a positive integer"}},
    line_case{CPP_LANG_EXT_C17,
              false,
              "# 5 \"a.c\" x\n",
              {"error: invalid flag \"x\" in line directive"}},
    line_case{CPP_LANG_EXT_C17,
              false,
              "# 5 \"a.c\" 4\n",
              {"error: invalid flag \"4\" in line directive"}},
    line_case{CPP_LANG_EXT_C17,
              false,
              "# 5 \"a.c\" 5\n",
              {"error: invalid flag \"5\" in line directive"}},
    line_case{CPP_LANG_EXT_C17,
              false,
              "# 5 \"a.c\" 3 3\n",
              {"error: invalid flag \"3\" in line directive"}},
    line_case{CPP_LANG_EXT_C17,
              false,
              "# 5 \"a.c\" 12\n",
              {"error: invalid flag \"12\" in line directive"}},
    // After 2 a 1 is refused and the flags end there.
    line_case{CPP_LANG_EXT_C17,
              false,
              "# 1 \"a.c\" 1\n# 5 \"main.c\" 2 1 3\n",
              {"error: invalid flag \"1\" in line directive",
               "pedwarn: extra tokens at end of ## directive"}},
    line_case{CPP_LANG_EXT_C17,
              false,
              "# 5 \"main.c\" 2\n",
              {"warning: file \"main.c\" linemarker ignored due to "
               "incorrect nesting"}}));

TEST_F (directives_test, LinemarkerFlagsEnterAndLeave)
{
  // Flag 1 enters a file and flag 2 leaves to its includer; 3 marks a system header, with 4 also
  // given. An empty name when leaving returns to the includer by its own name, main.c.
  EXPECT_EQ ((strings{"main.c:1: a", "inc.h:1: b", "sys.h:7: c", "inc.h:3: d",
                      "main.c:9: e"}),
             run ("a\n# 1 \"inc.h\" 1\nb\n# 7 \"sys.h\" 1 3 4\nc\n"
                  "# 3 \"inc.h\" 2\nd\n# 9 \"\" 2\ne\n"));
  // On failure the first message is printed.
  EXPECT_TRUE (messages ().empty ()) << messages ()[0];
  EXPECT_EQ (
    (strings{"main.c:1", "inc.h:1", "sys.h:7", "inc.h:3", "main.c:9", "-"}),
    file_changes);
}

TEST_F (directives_test, LinemarkerLeavesToAnIncluderNamedEmpty)
{
  // A file renamed to the empty name keeps it when a marker returns there.
  EXPECT_EQ ((strings{"inc.h:1: d", ":9: e"}),
             run ("# 7 \"\"\n# 1 \"inc.h\" 1\nd\n# 9 \"\" 2\ne\n"));
  EXPECT_TRUE (messages ().empty ()) << messages ()[0];
}

TEST_F (directives_test, LinemarkerSystemHeaderLevels)
{
  // Each cpp_next_token call also reads the marker before its token. Flag 3 sets sysp to 1 in both
  // the map and the buffer, flags 3 4 set it to 2, and a marker without flags sets it back to 0.
  open_text ("# 1 \"s.h\" 3\na\n# 1 \"c.h\" 3 4\nb\n# 1 \"n.h\"\nc\n");
  const lexed_token *t = cpp_next_token (pfile);
  EXPECT_EQ (1u, LINEMAPS_LAST_ORDINARY_MAP (maps)->sysp);
  EXPECT_EQ (1u, pfile->buffers->sysp);
  EXPECT_TRUE (token_is_identifier (t, "a"));
  t = cpp_next_token (pfile);
  EXPECT_EQ (2u, LINEMAPS_LAST_ORDINARY_MAP (maps)->sysp);
  t = cpp_next_token (pfile);
  EXPECT_EQ (0u, LINEMAPS_LAST_ORDINARY_MAP (maps)->sysp);
  EXPECT_EQ (0u, pfile->buffers->sysp);
}

TEST_F (directives_test, LinemarkerMarksTheFileIncluded)
{
  // Entering a file by a marker counts it as included, though no such file is read.
  run ("# 1 \"other.h\" 1\n");
  EXPECT_TRUE (file_included_p (pfile, "other.h"));
}

TEST_F (directives_test, LeaveToAWrongFileIsIgnored)
{
  EXPECT_EQ ((strings{"a.h:1: x", "a.h:3: y"}),
             run ("# 1 \"a.h\" 1\nx\n# 5 \"other.c\" 2\ny\n"));
  EXPECT_EQ ((strings{"warning: file \"other.c\" linemarker ignored due to "
                      "incorrect nesting"}),
             messages ());
}

// A file opened by #include is left when it ends, not by a linemarker:
// leaving it early would leave the line table one file short of the files
// still open.
TEST_F (directives_test, LeaveOutOfAnIncludedFileIsIgnored)
{
  write ("a.h", "# 1 \"b.h\" 1\nb\n# 3 \"a.h\" 2\na\n# 9 \"main.c\" 2\nc\n");
  EXPECT_EQ ((strings{"b.h:1: b", "a.h:3: a", "a.h:5: c", "main.c:2: m"}),
             run ("#include \"a.h\"\nm\n"));
  EXPECT_EQ ((strings{"warning: file \"main.c\" linemarker ignored due to "
                      "incorrect nesting"}),
             messages ());
}

TEST_F (directives_test, MarkerToLineZeroOnTheSecondLineRewinds)
{
  write ("main.c", "a\n# 0 \"main.c\"\nb\n");
  ASSERT_STREQ ("main.c", cpp_read_main_source (pfile, "main.c", true));
  EXPECT_EQ ((strings{"main.c:0: a", "main.c:0: b"}), lines ());
  EXPECT_EQ (1u, maps->ordinary_maps.used);
}

// ---------------------------------------------------------------------------
// Preprocessed input.

strings dir_changes;

// Records each directory that the on_dir_change hook reports.
void
record_dir_change (cpp_instance *, const char *dir)
{
  dir_changes.push_back (dir);
}

// The fixture for preprocessed input: it clears the shared dir_changes, installs the hook, turns
// on preprocessed mode and then applies the settings with check_settings.
class preprocessed_test : public directives_test
{
protected:
  preprocessed_test ()
  {
    dir_changes.clear ();
    pfile->hooks.on_dir_change = record_dir_change;
    pfile->settings.preprocessed = 1;
    check_settings (pfile);
  }

  // Writes TEXT as main.i and reads it as the main source, giving back the name that reading
  // returns.
  const char *
  read (const std::string &text)
  {
    write ("main.i", text);
    return cpp_read_main_source (pfile, "main.i", false);
  }
};

TEST_F (preprocessed_test, HeaderNamesTheOriginalFileAndDirectory)
{
  // The header is read as follows. The first marker names the original file, the second names a
  // directory written with trailing slashes, which is reported as "/work/dir", and "<built-in>"
  // and "# 1" follow.
  const char *name = read ("# 0 \"orig.c\"\n# 0 \"/work/dir//\"\n"
                           "# 0 \"<built-in>\"\n# 1 \"orig.c\"\nint x;\n");
  ASSERT_NE (nullptr, name);
  // The name returned is the original file's, not main.i.
  EXPECT_STREQ ("orig.c", name);
  EXPECT_EQ ((strings{"/work/dir"}), dir_changes);
  // The map of the file as read left no trace.
  EXPECT_STREQ ("orig.c", LINEMAPS_ORDINARY_MAP_AT (maps, 0)->file_name);
  EXPECT_EQ (LC_ENTER, LINEMAPS_ORDINARY_MAP_AT (maps, 0)->reason);
  EXPECT_EQ (LINEMAPS_ORDINARY_MAP_AT (maps, 0)->start_location,
             cpp_main_location (pfile));
  EXPECT_EQ ((strings{"orig.c:1: int x ;"}), lines ());
  EXPECT_TRUE (messages ().empty ()) << messages ()[0];
}

TEST_F (preprocessed_test, SecondMarkerThatIsNoDirectoryIsObeyed)
{
  ASSERT_STREQ ("orig.c", read ("# 0 \"orig.c\"\n# 0 \"<built-in>\"\n"
                                "# 0 \"<command-line>\"\n# 1 \"orig.c\"\n"
                                "int x;\n"));
  EXPECT_TRUE (dir_changes.empty ());
  EXPECT_EQ ((strings{"orig.c:1: int x ;"}), lines ());
  EXPECT_TRUE (messages ().empty ()) << messages ()[0];
}

TEST_F (preprocessed_test, InputWithoutHeaderStartsAtLineOne)
{
  // Without a header the name stays main.i, lines count from 1, and later markers still apply.
  ASSERT_STREQ ("main.i", read ("int x;\n# 5 \"a.c\"\ny\n"));
  EXPECT_EQ ((strings{"main.i:1: int x ;", "a.c:5: y"}), lines ());
  EXPECT_TRUE (messages ().empty ());
}

TEST_F (preprocessed_test, MarkerToLineOneOfTheSameFile)
{
  ASSERT_STREQ ("main.i", read ("# 1 \"main.i\"\nx\n"));
  EXPECT_EQ ((strings{"main.i:1: x"}), lines ());
  EXPECT_EQ (1u, maps->ordinary_maps.used);
}

TEST_F (preprocessed_test, MarkerWithFlagsInTheHeader)
{
  ASSERT_STREQ ("orig.c", read ("# 0 \"orig.c\"\n# 1 \"sys.h\" 1 3\nint y;\n"
                                "# 2 \"orig.c\" 2\nint x;\n"));
  EXPECT_EQ ((strings{"sys.h:1: int y ;", "orig.c:2: int x ;"}), lines ());
  EXPECT_TRUE (messages ().empty ()) << messages ()[0];
}

} // namespace
