// Common option handling: the diagnostics of bad arguments, list parsing
// (sanitizers, comma lists, alignments, patch areas), debug-format
// selection, groups of options, and the settings of the diagnostic
// context.

#include <climits>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support.h"
#include "tests/support/row-names.h"
#include "tovra/diagnostic.h"

namespace
{

// A command line, the diagnostics it gives, and variables to check after
// it (option text or one of the fixed fields named below).
struct message_case
{
  // Command-line words, given to run_options in this order.
  std::vector<std::string> words;
  // The exact diagnostic text expected, built from the E and W macros; "" means no diagnostic at
  // all.
  const char *diagnostics;
  // Pairs of a name and the value it must hold after the run; the name is either option text such
  // as "-gdwarf-", read through int_var, or one of the field names that field() matches.
  std::vector<std::pair<const char *, long>> expected;
};

// Stable test names for CTest: the case's words, not its bytes.
void
PrintTo (const message_case &c, std::ostream *os)
{
  // With no words the name would be empty, so "(none)" is printed instead; each word is followed
  // by one space.
  if (c.words.empty ())
    *os << "(none)";
  for (const auto &w : c.words)
    *os << w << ' ';
}

// Reads fields that have no option text of their own by name and falls back to int_var for
// everything else, so one table can mix both kinds of name.
long
field (options_struct *opts, const char *name)
{
  if (strcmp (name, "write_symbols") == 0)
    return opts->write_symbols;
  if (strcmp (name, "debug_info_level") == 0)
    return opts->debug_info_level;
  if (strcmp (name, "ctf_debug_info_level") == 0)
    return opts->ctf_debug_info_level;
  // The sanitizer masks go through uint32_t, so only the low 32 bits are compared and the value is
  // never negative; the table's masks, e.g. 0x7ffff6e7, are written on that basis.
  if (strcmp (name, "flag_sanitize") == 0)
    return (uint32_t) opts->flag_sanitize;
  if (strcmp (name, "flag_sanitize_recover") == 0)
    return (uint32_t) opts->flag_sanitize_recover;
  if (strcmp (name, "flag_sanitize_trap") == 0)
    return (uint32_t) opts->flag_sanitize_trap;
  if (strcmp (name, "flag_stack_check") == 0)
    return opts->flag_stack_check;
  if (strcmp (name, "initial_max_fld_align") == 0)
    return opts->initial_max_fld_align;
  if (strcmp (name, "flag_zero_call_used_regs") == 0)
    return opts->flag_zero_call_used_regs;
  if (strcmp (name, "flag_stack_usage_info") == 0)
    return opts->flag_stack_usage_info;
  if (strcmp (name, "flag_debug_asm") == 0)
    return opts->flag_debug_asm;
  if (strcmp (name, "flag_print_asm_name") == 0)
    return opts->flag_print_asm_name;
  if (strcmp (name, "rtl_dump_and_exit") == 0)
    return opts->rtl_dump_and_exit;
  if (strcmp (name, "exit_after_options") == 0)
    return opts->exit_after_options;
  return int_var (opts, name);
}

// Each macro makes one full diagnostic line with the "praxc:" prefix and a newline, so adjacent
// uses join into a multi-line expectation.
#define E(TEXT) "praxc: error: " TEXT "\n"
#define W(TEXT) "praxc: warning: " TEXT "\n"

// One test instance per row. The "-gvms -gctf" row checks that write_symbols stays at 0x8 despite
// the conflict; the -fpack-struct rows accept 16 but refuse both 3 and 32; "-falign-loops=0"
// stores 1, while 65537 is past the 65536 bound.
const message_case message_cases[] = {
  // Debug formats and levels.
  {{"-gdwarf-6"}, E ("dwarf version 6 is not supported"), {}},
  {{"-gdwarf-4"}, "", {{"-gdwarf-", 4}, {"write_symbols", 0x2}}},
  {{"-gbtf", "-gdwarf"}, "", {{"write_symbols", 0x12}}},
  {{"-gvms", "-gctf"},
   E ("debug format 'ctf' conflicts with prior selection"),
   {{"write_symbols", 0x8}}},
  {{"-g4"}, E ("debug output level '4' is too high"), {}},
  {{"-gfoo"}, E ("unrecognized debug output level 'foo'"), {}},
  {{"-gbtf1"}, E ("unrecognized btf debug output level '1'"), {}},
  {{"-g"}, "", {{"write_symbols", 0x2}, {"debug_info_level", 2}}},
  {{"-g1"}, "", {{"debug_info_level", 1}}},
  {{"-gdwarf5"},
   E ("'-gdwarf5' is ambiguous; use '-gdwarf-5' for DWARF version or "
      "'-gdwarf' '-g5' for debug level"),
   {}},
  // Sanitizer lists.
  {{"-fsanitize=address,kernel-address", "-fno-sanitize=kernel-address"},
   "",
   {{"flag_sanitize", 0x3}}},
  {{"-fsanitize=undefined,,thread"}, "", {{"flag_sanitize", 0x37e7fe8}}},
  {{"-fsanitize=all"},
   E ("'-fsanitize=all' option is not valid"),
   {{"flag_sanitize", 0}}},
  {{"-fsanitize-recover=all"}, "", {{"flag_sanitize_recover", 0x7ffff6e7}}},
  {{"-fno-sanitize-recover", "-fsanitize-recover=undefined"},
   "",
   {{"flag_sanitize_recover", 0x40000004 | 0x37e76e0}}},
  {{"-fsanitize-trap=vptr"},
   E ("'-fsanitize-trap=vptr' is not supported"),
   {{"flag_sanitize_trap", 0}}},
  {{"-fsanitize-trap=all", "-fno-sanitize-trap=vptr"},
   "",
   {{"flag_sanitize_trap", 0x3bfffe0}}},
  {{"-fsanitize=adress"},
   E ("unrecognized argument to '-fsanitize=' option: 'adress'; did you mean "
      "'address'?"),
   {}},
  {{"-fno-sanitize=zzzzzzzzzz"},
   E ("unrecognized argument to '-fno-sanitize=' option: 'zzzzzzzzzz'"),
   {}},
  {{"-fsanitize-recover=thred"},
   E ("unrecognized argument to '-fsanitize-recover=' option: 'thred'"),
   {}},
  {{"-fsanitize-trap", "-fno-sanitize-trap"}, "", {{"flag_sanitize_trap", 0}}},
  // Other lists and numbers.
  {{"-fstack-check=specific"}, "", {{"flag_stack_check", 1}}},
  {{"-fstack-check=generic"}, "", {{"flag_stack_check", 1}}},
  {{"-fstack-check=yes"}, W ("unknown stack check parameter 'yes'"), {}},
  {{"-fpack-struct=3"},
   E ("structure alignment must be a small power of two, not 3"),
   {}},
  {{"-fpack-struct=32"},
   E ("structure alignment must be a small power of two, not 32"),
   {}},
  {{"-fpack-struct=16"}, "", {{"initial_max_fld_align", 16}}},
  {{"-falign-loops=16:8:4:2:1"},
   E ("invalid number of arguments for '-falign-loops' option: "
      "'16:8:4:2:1'"),
   {}},
  {{"-falign-loops=0"}, "", {{"-falign-loops", 1}}},
  {{"-falign-loops=65537"},
   E ("'-falign-loops' is not between 0 and 65536"),
   {}},
  {{"-falign-jumps=-1"},
   E ("invalid arguments for '-falign-jumps' option: '-1'"),
   {}},
  {{"-fpatchable-function-entry=10,11"},
   E ("invalid arguments for '-fpatchable-function-entry'"),
   {}},
  {{"-fpatchable-function-entry=10,5"}, "", {}},
  {{"-fpatchable-function-entry=70000"},
   E ("invalid arguments for '-fpatchable-function-entry'"),
   {}},
  {{"-fzero-call-used-regs=leafy-gpr"},
   "",
   {{"flag_zero_call_used_regs", 0x34}}},
  {{"-fzero-call-used-regs=most"},
   E ("unrecognized argument to '-fzero-call-used-regs=': 'most'"),
   {}},
  {{"-flto=auto"}, "", {}},
  {{"-flto=8"}, "", {}},
  {{"-flto=0"}, E ("unrecognized argument to '-flto=' option: '0'"), {}},
  {{"-flto=4x"}, E ("unrecognized argument to '-flto=' option: '4x'"), {}},
  {{"-fcallgraph-info=su,xx"},
   E ("unrecognized command-line option '-fcallgraph-info=su,xx'"),
   {}},
  {{"-fcallgraph-info=su,da"},
   "",
   {{"-fcallgraph-info", 6}, {"flag_stack_usage_info", 1}}},
  {{"-frandom-seed"},
   E ("unrecognized command-line option '-frandom-seed'"),
   {}},
  {{"-fno-random-seed"}, "", {}},
  {{"-dAzPx"},
   W ("unrecognized tovra debugging option: z"),
   {{"flag_debug_asm", 1},
    {"flag_print_asm_name", 1},
    {"rtl_dump_and_exit", 1}}},
  {{"-foffload-abi=lp64"},
   E ("'-foffload-abi' option can be specified only for offload compiler"),
   {}},
  // -Werror= and its warnings.
  {{"-Werror=foo-bar-baz-quux"},
   E ("'-Werror=foo-bar-baz-quux': no option '-Wfoo-bar-baz-quux'"),
   {}},
  {{"-Wno-error=unusd-variable"},
   E ("'-Wno-error=unusd-variable': no option '-Wunusd-variable'; did you "
      "mean '-Wunused-variable'?"),
   {}},
  {{"-Werror=unused-variable"}, "", {}},
  {{"-Wattributes=foo"},
   E ("arguments ignored for '-Wattributes='; use '-Wno-attributes=' "
      "instead"),
   {}},
  {{"-Wno-attributes=a::b,"},
   E ("trailing ',' in arguments for '-Wno-attributes='"),
   {}},
  {{"-Wstrict-aliasing"}, "", {{"-Wstrict-aliasing=", 3}}},
  {{"-Wno-strict-overflow"}, "", {{"-Wstrict-overflow=", 0}}},
  // Groups.
  {{"-ffast-math"},
   "",
   {{"-funsafe-math-optimizations", 1},
    {"-ftrapping-math", 0},
    {"-fsigned-zeros", 0},
    {"-fassociative-math", 1},
    {"-freciprocal-math", 1},
    {"-ffinite-math-only", 1},
    {"-fmath-errno", 0},
    {"-fexcess-precision=", 1},
    {"-fcx-limited-range", 1}}},
  {{"-fprofile-use"},
   "",
   {{"-fbranch-probabilities", 1},
    {"-fipa-cp-clone", 1},
    {"-fvpt", 1},
    {"-fvect-cost-model=", -1},
    {"-fprofile-reorder-functions", 1}}},
  {{"-fno-unroll-loops", "-fprofile-use"}, "", {{"-funroll-loops", 0}}},
  {{"-fstrict-overflow"}, "", {{"-fwrapv", 0}, {"-fwrapv-pointer", 0}}},
  {{"-ftrapv", "-fwrapv"}, "", {{"-ftrapv", 0}, {"-fwrapv", 1}}},
  {{"--help=warnings"}, "", {{"exit_after_options", 1}}},
};

// An empty fixture; it exists only so TEST_P can be given the rows as parameters.
class common_messages : public ::testing::TestWithParam<message_case>
{
};

// run_options returns the diagnostics that the words produced, and those must match the row
// exactly before the values are checked.
TEST_P (common_messages, diagnostics_and_values)
{
  const message_case &c = GetParam ();
  options_struct opts, opts_set;
  EXPECT_EQ (run_options (c.words, &opts, &opts_set), c.diagnostics);
  for (const auto &e : c.expected)
    EXPECT_EQ (field (&opts, e.first), e.second) << e.first;
  // Called after every row, so help text left by a row such as "--help=warnings" is taken before
  // the next instance runs.
  take_help ();
}

// Names each instance from the row's words rather than from the bytes of the whole struct.
INSTANTIATE_NAMED_TEST_SUITE_P (&message_case::words, cases, common_messages,
                                ::testing::ValuesIn (message_cases));

// main_dc is shared by every test, so a copy is taken before the run and put back at the end;
// without that, later tests would inherit these settings.
TEST (diagnostic_options, configure_main_dc)
{
  options_struct opts, opts_set;
  // Takes any diagnostics left by earlier tests, so the expected "" covers only this run.
  take_diagnostics ();
  diagnostic_context saved = *main_dc;
  EXPECT_EQ (run_options ({"-fdiagnostics-show-caret", "-fno-show-column",
                           "-fmax-errors=7", "-ftabstop=100", "-Werror",
                           "-Wfatal-errors", "-fdiagnostics-parseable-fixits",
                           "-fdiagnostics-column-origin=0", "-w",
                           "-fdiagnostics-show-cwe", "-Wsystem-headers"},
                          &opts, &opts_set),
             "");
  EXPECT_TRUE (main_dc->show_source);
  EXPECT_FALSE (main_dc->show_column);
  EXPECT_EQ (main_dc->max_errors, 7);
  EXPECT_EQ (main_dc->tabstop, 100);
  EXPECT_TRUE (main_dc->werror_requested);
  EXPECT_TRUE (main_dc->fatal_errors);
  EXPECT_EQ (main_dc->extra_output_kind, EXTRA_OUTPUT_FIXITS_V1);
  EXPECT_EQ (main_dc->column_origin, 0);
  EXPECT_TRUE (main_dc->inhibit_warnings);
  EXPECT_TRUE (main_dc->show_cwe);
  EXPECT_TRUE (main_dc->warn_system_headers);
  // Tab stops outside 1..100 are ignored.
  run_options ({"-ftabstop=0", "-ftabstop=101"}, &opts, &opts_set);
  EXPECT_EQ (main_dc->tabstop, 100);
  *main_dc = saved;
}

// Whole numbers are tested: one too big for an int is refused when it is
// stored and never cut down to a small one that the context takes; the
// bounded settings keep the one in force beyond their bounds.
TEST (diagnostic_options, numbers_beyond_the_bounds)
{
  options_struct opts, opts_set;
  take_diagnostics ();
  diagnostic_context saved = *main_dc;
  EXPECT_EQ (run_options ({"-ftabstop=4294967297", "-fmax-errors=4294967298",
                           "-fmessage-length=4294967296",
                           "-fdiagnostics-column-origin=100001",
                           "-fdiagnostics-minimum-margin-width=101"},
                          &opts, &opts_set),
             E ("argument to '-ftabstop=' is bigger than 2147483647")
               E ("argument to '-fmax-errors=' is bigger than 2147483647")
                 E ("argument to '-fmessage-length=' is bigger than "
                    "2147483647")
                   E ("argument to '-fdiagnostics-column-origin=' is not "
                      "between 0 and 100000")
                     E ("argument to '-fdiagnostics-minimum-margin-width=' "
                        "is not between 0 and 100"));
  // None of the refused numbers reaches the context: every setting is still the one from the saved
  // copy.
  EXPECT_EQ (main_dc->tabstop, saved.tabstop);
  EXPECT_EQ (main_dc->max_errors, saved.max_errors);
  EXPECT_EQ (main_dc->caret_width_limit, saved.caret_width_limit);
  EXPECT_EQ (main_dc->column_origin, saved.column_origin);
  EXPECT_EQ (main_dc->min_margin_width, saved.min_margin_width);
  // The option variable itself also keeps the earlier value, not only the context.
  EXPECT_EQ (int_var (&opts, "-fdiagnostics-column-origin="),
             saved.column_origin);
  EXPECT_EQ (int_var (&opts, "-fdiagnostics-minimum-margin-width="),
             saved.min_margin_width);
  *main_dc = saved;
}

// With CL_DRIVER, plain --help, --target-help and --version neither set exit_after_options nor
// give help text, but "--help=optimizers" sets it and adds its argument to the list.
TEST (driver_mask, help_requests_are_left_to_the_children)
{
  options_struct opts, opts_set;
  EXPECT_EQ (run_options ({"--help", "--target-help", "--version"}, &opts,
                          &opts_set, CL_DRIVER),
             "");
  EXPECT_EQ (opts.exit_after_options, 0);
  EXPECT_EQ (take_help (), "");
  // help_option_arguments is a global that earlier tests may have filled, so only the growth from
  // this count is checked.
  unsigned before = help_option_arguments.length ();
  run_options ({"--help=optimizers"}, &opts, &opts_set, CL_DRIVER);
  EXPECT_EQ (opts.exit_after_options, 1);
  ASSERT_EQ (help_option_arguments.length (), before + 1);
  EXPECT_STREQ (help_option_arguments[before], "optimizers");
}

struct comma_case
{
  const char *text;
  std::vector<std::string> parts;
};

// A backslash keeps a comma inside a part; a trailing comma adds no empty part; in "a,,b" the
// second comma starts the next part, giving ",b"; empty text gives no parts.
const comma_case comma_cases[] = {
  {"a\\,b,c", {"a,b", "c"}},
  {"a,", {"a"}},
  {"a,,b", {"a", ",b"}},
  {"", {}},
  {"x", {"x"}},
};

TEST (split_comma_list, parts)
{
  for (const comma_case &c : comma_cases)
    {
      // split_comma_list puts a newly allocated vec in holder, and this loop owns it and deletes
      // it.
      void *holder = nullptr;
      const char *text = c.text;
      std::string before = text;
      unsigned n = split_comma_list (&holder, text);
      // The input text must come back unchanged.
      EXPECT_EQ (before, text); // works on a copy
      vec<const char *> *v = static_cast<vec<const char *> *> (holder);
      ASSERT_EQ (n, c.parts.size ()) << c.text;
      for (unsigned i = 0; i < n; i++)
        EXPECT_STREQ ((*v)[i], c.parts[i].c_str ()) << c.text;
      // Only element 0 is freed, as the parts of one call share its buffer; an empty list has no
      // buffer to free.
      if (v->length ())
        free (const_cast<char *> ((*v)[0]));
      v->release ();
      delete v;
    }
}

TEST (split_comma_list, option_appends)
{
  options_struct opts, opts_set;
  run_options ({"-finstrument-functions-exclude-file-list=a\\,b,c",
                "-finstrument-functions-exclude-file-list=d,"},
               &opts, &opts_set);
  // Both uses of the option add to one vector: two parts from the first use and one from "d,",
  // whose trailing comma adds nothing, give 3.
  auto *v = static_cast<vec<const char *> *> (
    opts.flag_instrument_functions_exclude_files);
  ASSERT_NE (v, nullptr);
  ASSERT_EQ (v->length (), 3u);
  EXPECT_STREQ ((*v)[0], "a,b");
  EXPECT_STREQ ((*v)[1], "c");
  EXPECT_STREQ ((*v)[2], "d");
  // One buffer per use of the option: [0] holds "a,b" and "c", [2] holds "d", so [1] is freed with
  // [0].
  free (const_cast<char *> ((*v)[0]));
  free (const_cast<char *> ((*v)[2]));
  v->release ();
  delete v;
}

TEST (sanitizers, table_and_names)
{
  // 33 real rows and then a closing row whose name is null; each row's stored name_length must
  // equal the length of its name.
  EXPECT_EQ (sanitizer_table_size, 33u);
  EXPECT_EQ (sanitizer_table[sanitizer_table_size].name, nullptr);
  for (unsigned i = 0; i < sanitizer_table_size; i++)
    EXPECT_EQ (sanitizer_table[i].name_length,
               strlen (sanitizer_table[i].name));
  EXPECT_STREQ (sanitizer_name_for (0x3 | 0x8, 0x1), "address");
  EXPECT_STREQ (sanitizer_name_for (0x8, 0x8), "thread");
  EXPECT_EQ (sanitizer_name_for (0x1, 0x1), nullptr);
  // Takes earlier output first, so the check below sees only the warning for "bogus".
  take_diagnostics ();
  EXPECT_EQ (sanitizer_attribute_flags ("address,undefined"),
             0x3u | 0x37e7fe0u | 0x818000u);
  // An unknown name is warned about and skipped, while the known names before it still count.
  EXPECT_EQ (sanitizer_attribute_flags ("thread,bogus"), 0x8u);
  EXPECT_EQ (take_diagnostics (), W ("'bogus' attribute directive ignored"));
}

TEST (debug_formats, names_and_counts)
{
  // Names are joined by spaces in a fixed order, "none" for an empty set.
  EXPECT_STREQ (debug_format_names_text (0), "none");
  EXPECT_STREQ (debug_format_names_text (0x12), "dwarf-2 btf");
  EXPECT_STREQ (debug_format_names_text (0x1e), "dwarf-2 vms ctf btf");
  // 0x1a has three bits set (binary 11010), hence a count of 3; 0x10 is bit 4, which gives format
  // 4.
  EXPECT_EQ (debug_format_count (0x1a), 3);
  EXPECT_EQ (debug_set_to_format (0x10), 4);
  EXPECT_EQ (debug_set_to_format (0), 0);
}

TEST (file_names, strip_and_base_length)
{
  char name[] = "file.c";
  // The length is passed in, and the name is cut at its last dot ("a.b.cpp" becomes "a.b"); with
  // no dot the name stays as it is.
  strip_name_extension (name, 6);
  EXPECT_STREQ (name, "file");
  char longer[] = "a.b.cpp";
  strip_name_extension (longer, 7);
  EXPECT_STREQ (longer, "a.b");
  char none[] = "abcdef";
  strip_name_extension (none, 6);
  EXPECT_STREQ (none, "abcdef");
  const char *base;
  // base points past the last slash, and the length stops at the last dot: "x.tar.gz" gives
  // "x.tar", 5 characters, while "plain" has no dot and gives all 5.
  EXPECT_EQ (base_name_length ("dir/sub/x.tar.gz", &base), 5);
  EXPECT_STREQ (base, "x.tar.gz");
  EXPECT_EQ (base_name_length ("plain", &base), 5);
}

TEST (struct_debug, detailed_spec)
{
  options_struct opts, opts_set;
  init_options_struct (&opts, &opts_set);
  take_diagnostics ();
  // The spec sets the entries checked below and must give no diagnostic.
  parse_struct_debug_option (&opts, 0, "dir:ord:sys,ind:base");
  EXPECT_EQ (opts.debug_struct_ordinary[1], 2);
  EXPECT_EQ (opts.debug_struct_ordinary[2], 1);
  EXPECT_EQ (opts.debug_struct_generic[2], 1);
  EXPECT_EQ (take_diagnostics (), "");
  // A "dir" setting of none alongside an "ind" setting of any breaks the rule that dir allows at
  // least as much as ind.
  parse_struct_debug_option (&opts, 0, "dir:none,ind:any");
  EXPECT_EQ (take_diagnostics (),
             E ("'-femit-struct-debug-detailed=dir:...' must allow at least "
                "as much as '-femit-struct-debug-detailed=ind:...'"));
  // Resets the record so the state from the earlier specs cannot mix into the next one.
  init_options_struct (&opts, &opts_set);
  parse_struct_debug_option (&opts, 0, "dfn:huh");
  EXPECT_EQ (take_diagnostics (),
             E ("argument 'dfn:huh' to '-femit-struct-debug-detailed' not "
                "recognized"));
}

} // namespace

namespace
{

TEST (multiflags, ordinary_error_outside_the_driver)
{
  options_struct opts, opts_set;
  take_diagnostics ();
  init_options_struct (&opts, &opts_set);
  decoded_option d;
  // Builds the decoded form of -fmultiflags with value 1 once and hands the same option to both
  // calls.
  generate_option (OPT_fmultiflags, nullptr, 1, CL_DRIVER, &d);
  // Handled for the driver it gives no diagnostic; handled with C_MASK it gives the error. Both
  // calls still return true.
  EXPECT_TRUE (common_handle_option (&opts, &opts_set, &d, CL_DRIVER, 0, 0,
                                     common_handlers (), main_dc, nullptr));
  EXPECT_EQ (take_diagnostics (), "");
  EXPECT_TRUE (common_handle_option (&opts, &opts_set, &d, C_MASK, 0, 0,
                                     common_handlers (), main_dc, nullptr));
  EXPECT_EQ (take_diagnostics (),
             E ("'-fmultiflags' is only accepted by the driver"));
}

} // namespace
