// Preprocessor diagnostic forwarding: what each entry point hands the
// client hook.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "test-support.h"
#include "tovra/input.h"
#include "utility/checked-alloc.h"
#include "vexprep.h"

namespace
{

// Fixture giving each test a fresh line table with "fwd.c" entered, plus a test_instance whose
// preprocessor reads tokens from a four-slot run, so a test controls which location the forwarders
// treat as current.
class Forwarding : public ::testing::Test
{
protected:
  void
  SetUp () override
  {
    ensure_host_line_table ();
    ltt = new line_table_test ();
    linemap_add (line_table, LC_ENTER, false, "fwd.c", 1);
    linemap_line_start (line_table, 3, 100);
    loc = linemap_position_for_column (line_table, 12);
    ti = new test_instance ();
    ti->pfile->line_maps = line_table;
    // Both slots start at location 0, and the next slot is the run's base, so no token counts as
    // lexed until lex_one_token runs.
    tokens[0].location = 0;
    tokens[1].location = 0;
    // The run spans the four tokens, and the preprocessor's current run and next slot point into
    // this fixture's own array, which lives as long as ti.
    ti->pfile->first_run.base = tokens;
    ti->pfile->first_run.limit = tokens + 4;
    ti->pfile->current_run = &ti->pfile->first_run;
    ti->pfile->next_token_slot = tokens;
  }
  void
  TearDown () override
  {
    // The instance goes first because its preprocessor still holds line_table, which the
    // line_table_test owns.
    delete ti;
    delete ltt;
  }
  // Pretend one token was lexed at LOC.
  void
  lex_one_token ()
  {
    tokens[0].location = loc;
    // Moving the next slot past tokens[0] is what marks that token as lexed; setting its location
    // alone would not.
    ti->pfile->next_token_slot = tokens + 1;
  }

  line_table_test *ltt = nullptr;
  test_instance *ti = nullptr;
  location_t loc = 0;
  lexed_token tokens[4] = {};
};

TEST_F (Forwarding, LevelsReasonsAndLocations)
{
  lex_one_token ();
  // other is three past loc, so each check can tell whether the hook got the caller's location or
  // the current token's.
  location_t other = loc + (3u << 0);
  // Shared by every "at richloc" case, so those cases must report other.
  rich_location caller_rl (line_table, other);
  // Each case wraps one forwarder behind a common signature and states the level and reason the
  // hook must see, and whether the location must be other rather than loc.
  struct
  {
    const char *name;
    bool (*call) (cpp_instance *, location_t, rich_location *);
    cpp_diag_level level;
    int reason; // the fixed number of the reason passed
    bool at_other;
  } cases[] = {
    {"report",
     [] (cpp_instance *p, location_t, rich_location *) {
       // A form without a location takes the last lexed token's, so loc is expected here.
       return cpp_report (p, CPP_DIAG_ERROR, "m %d", 1);
     },
     CPP_DIAG_ERROR, 0, false},
    {"warning",
     [] (cpp_instance *p, location_t, rich_location *) {
       return cpp_report_warning (p, CPP_WARN_MULTICHAR, "m %d", 1);
     },
     CPP_DIAG_WARNING, 5, false},
    {"pedwarning",
     [] (cpp_instance *p, location_t, rich_location *) {
       return cpp_report_pedwarning (p, CPP_WARN_TRADITIONAL, "m %d", 1);
     },
     CPP_DIAG_PEDWARN, 6, false},
    {"warning syshdr",
     [] (cpp_instance *p, location_t, rich_location *) {
       return cpp_report_warning_syshdr (p, CPP_WARN_UNICODE, "m %d", 1);
     },
     CPP_DIAG_WARNING_SYSHDR, 30, false},
    {"warning at richloc",
     [] (cpp_instance *p, location_t, rich_location *rl) {
       // The rich location's own location, other, is what reaches the hook.
       return cpp_report_warning_at_richloc (p, CPP_WARN_MULTICHAR, rl, "m %d",
                                             1);
     },
     CPP_DIAG_WARNING, 5, true},
    {"pedwarning at richloc",
     [] (cpp_instance *p, location_t, rich_location *rl) {
       return cpp_report_pedwarning_at_richloc (p, CPP_WARN_TRADITIONAL, rl,
                                                "m %d", 1);
     },
     CPP_DIAG_PEDWARN, 6, true},
    {"report at richloc",
     [] (cpp_instance *p, location_t, rich_location *rl) {
       return cpp_report_at_richloc (p, CPP_DIAG_NOTE, rl, "m %d", 1);
     },
     CPP_DIAG_NOTE, 0, true},
    {"report at",
     [] (cpp_instance *p, location_t o, rich_location *) {
       return cpp_report_at (p, CPP_DIAG_FATAL, o, "m %d", 1);
     },
     CPP_DIAG_FATAL, 0, true},
    {"with line",
     [] (cpp_instance *p, location_t o, rich_location *) {
       // A column of 0 leaves the location's own column in place, as ColumnOverride checks.
       return cpp_report_with_line (p, CPP_DIAG_ICE, o, 0, "m %d", 1);
     },
     CPP_DIAG_ICE, 0, true},
    {"warning with line",
     [] (cpp_instance *p, location_t o, rich_location *) {
       return cpp_report_warning_with_line (p, CPP_WARN_MULTICHAR, o, 0, "m %d",
                                            1);
     },
     CPP_DIAG_WARNING, 5, true},
    {"pedwarning with line",
     [] (cpp_instance *p, location_t o, rich_location *) {
       return cpp_report_pedwarning_with_line (p, CPP_WARN_TRADITIONAL, o, 0,
                                               "m %d", 1);
     },
     CPP_DIAG_PEDWARN, 6, true},
    {"warning syshdr with line",
     [] (cpp_instance *p, location_t o, rich_location *) {
       return cpp_report_warning_syshdr_with_line (p, CPP_WARN_UNICODE, o, 0,
                                                   "m %d", 1);
     },
     CPP_DIAG_WARNING_SYSHDR, 30, true},
  };
  // Every forwarder must hand back exactly what the hook returned, so each case runs once with the
  // hook answering true and once false.
  for (bool hook_result : {true, false})
    for (const auto &tc : cases)
      {
        SCOPED_TRACE (tc.name);
        // Cleared per case so the single recorded entry belongs to this call.
        ti->diagnostics.clear ();
        ti->hook_result = hook_result;
        EXPECT_EQ (hook_result, tc.call (ti->pfile, other, &caller_rl));
        ASSERT_EQ (1u, ti->diagnostics.size ());
        const recorded_diagnostic &d = ti->diagnostics[0];
        EXPECT_EQ (tc.level, d.level);
        EXPECT_EQ (tc.reason, d.reason);
        EXPECT_EQ (tc.at_other ? other : loc, d.loc);
        // The format and its argument are expanded before the hook sees them: "m %d" with 1 gives
        // "m 1".
        EXPECT_EQ ("m 1", d.message);
      }
}

TEST_F (Forwarding, ColumnOverride)
{
  // Column 0 keeps loc's column 12; a nonzero column, 7, replaces it.
  cpp_report_with_line (ti->pfile, CPP_DIAG_ERROR, loc, 0, "x");
  cpp_report_with_line (ti->pfile, CPP_DIAG_ERROR, loc, 7, "x");
  ASSERT_EQ (2u, ti->diagnostics.size ());
  EXPECT_EQ (12, ti->diagnostics[0].column);
  EXPECT_EQ (7, ti->diagnostics[1].column);
}

TEST_F (Forwarding, CurrentLocation)
{
  // Nothing lexed in this run yet.
  cpp_report (ti->pfile, CPP_DIAG_WARNING, "early");
  lex_one_token ();
  cpp_report (ti->pfile, CPP_DIAG_WARNING, "late");
  // Traditional mode: the directive's line, else the current line start.
  ti->pfile->settings.traditional = 1;
  ti->pfile->lex.directive_mode = 1;
  // One less than loc so this diagnostic is told apart from the "late" one.
  ti->pfile->directive_location = loc - 1;
  cpp_report (ti->pfile, CPP_DIAG_WARNING, "directive");
  ti->pfile->lex.directive_mode = 0;
  // Out of directive mode, traditional mode falls back to the line table's highest line start.
  cpp_report (ti->pfile, CPP_DIAG_WARNING, "line");
  ASSERT_EQ (4u, ti->diagnostics.size ());
  EXPECT_EQ (UNKNOWN_LOCATION, ti->diagnostics[0].loc);
  EXPECT_EQ (loc, ti->diagnostics[1].loc);
  EXPECT_EQ (loc - 1, ti->diagnostics[2].loc);
  EXPECT_EQ (line_table->highest_line_start, ti->diagnostics[3].loc);
}

TEST_F (Forwarding, ErrnoForms)
{
  // Each call is preceded by setting errno, since the forwarder reads it when called.
  errno = ENOENT;
  cpp_report_errno (ti->pfile, CPP_DIAG_ERROR, "iconv_open");
  errno = EACCES;
  // An empty file name is reported as "stdout", as the second message shows.
  cpp_report_errno_filename (ti->pfile, CPP_DIAG_FATAL, "", loc);
  errno = EACCES;
  cpp_report_errno_filename (ti->pfile, CPP_DIAG_ERROR, "out.d", loc);
  ASSERT_EQ (3u, ti->diagnostics.size ());
  EXPECT_EQ (std::string ("iconv_open: ") + describe_errno (ENOENT),
             ti->diagnostics[0].message);
  EXPECT_EQ (std::string ("stdout: ") + describe_errno (EACCES),
             ti->diagnostics[1].message);
  EXPECT_EQ (CPP_DIAG_FATAL, ti->diagnostics[1].level);
  // The file-name form reports at the location it is given, not the current token's.
  EXPECT_EQ (loc, ti->diagnostics[1].loc);
  EXPECT_EQ (std::string ("out.d: ") + describe_errno (EACCES),
             ti->diagnostics[2].message);
}

TEST_F (Forwarding, MissingHookReportsNothing)
{
  // Every client hook is optional: without a diagnostic hook the forwarders
  // report nothing and answer false.
  ti->pfile->hooks.diagnostic = nullptr;
  EXPECT_FALSE (cpp_report (ti->pfile, CPP_DIAG_ERROR, "x"));
  EXPECT_FALSE (cpp_report_with_line (ti->pfile, CPP_DIAG_ERROR, loc, 3, "x"));
  EXPECT_FALSE (cpp_report_warning (ti->pfile, CPP_WARN_NONE, "x"));
}

} // namespace
