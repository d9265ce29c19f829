// PROG: a small client of the diagnostic context whose exit statuses and
// standard error the context tests check.  The first argument names the
// scenario.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tovra/diagnostic-show-locus.h"
#include "tovra/diagnostic.h"
#include "tovra/selftest.h"
#include "tovra/sort.h"

// Installed as the text starter in the "reentry" scenario. It writes the normal start of the outer
// diagnostic and then reports a second error while that outer diagnostic is still being emitted,
// so the context meets a diagnostic raised from inside another.
static void
reenter (diagnostic_context *context, diagnostic_info *info)
{
  // Runs the default start first, so the outer diagnostic's prefix is already written when the
  // nested error begins.
  text_start_diagnostic (context, info);
  error_at_loc (UNKNOWN_LOCATION, "nested");
}

// Installed as the text starter in the "ice-at-lock-1" scenario. It starts the outer diagnostic
// normally, then raises an internal error while that diagnostic's output is under way.
static void
ice_inside_output (diagnostic_context *context, diagnostic_info *info)
{
  text_start_diagnostic (context, info);
  // Puts the plain starter back before the internal error, so a diagnostic started from this point
  // on no longer runs this function.
  context->text_starter = text_start_diagnostic;
  internal_error_no_backtrace ("while printing");
}

// Installed as the ICE handler in the "ice-handler" scenario. It writes a marker line to stderr,
// so the tests can see that the handler ran, then raises a second internal error while the first
// is being handled.
static void
handler_reporting_again (diagnostic_context *)
{
  fprintf (stderr, "handler ran\n");
  internal_error_no_backtrace ("from the handler");
}

// Comparator with a context argument, which is ignored. Subtracting the second value from the
// first gives negative, zero or positive; for 1 and 2 it returns -1.
static int
compare_ints (const void *a, const void *b, void *)
{
  return *(const int *) a - *(const int *) b;
}

// Size-rounding hook for the host line table: it asks for exactly the requested size.
static size_t
round_to_itself (size_t size)
{
  return size;
}

// Checks a condition that is false, so the "check" scenario reports a failed check.
static void
failing_check ()
{
  tovra_check (1 + 1 == 3);
}

// The scenario is chosen by argv[1]. With no argument the exit status is 2. Scenarios that print a
// summary shut the context down and exit with 0. Scenarios that end the process inside the context
// never reach the end of main. An unknown name, or a scenario whose reports return normally, exits
// with 3.
int
main (int argc, char **argv)
{
  // Set before anything is reported, so every message carries the "PROG:" prefix.
  program_basename = "PROG";
  if (argc < 2)
    return 2;
  const char *what = argv[1];
  // Sets up two option codes, which is why option 7 in "option-out-of-range" lies outside them.
  main_dc->setup (2);
  if (strcmp (what, "no-input") == 0)
    fatal_error (UNKNOWN_LOCATION, "no input files");
  else if (strcmp (what, "max-errors") == 0)
    {
      // With a limit of 2, the second error reaches the limit; the tests check which of the later
      // note, warning and error still appear.
      main_dc->max_errors = 2;
      error_at_loc (UNKNOWN_LOCATION, "first");
      inform_at_loc (UNKNOWN_LOCATION, "a note");
      error_at_loc (UNKNOWN_LOCATION, "second");
      inform_at_loc (UNKNOWN_LOCATION, "notes never hit the limit");
      warning_at_loc (UNKNOWN_LOCATION, 0, "a warning after the limit");
      error_at_loc (UNKNOWN_LOCATION, "never printed");
    }
  else if (strcmp (what, "max-errors-werror") == 0)
    {
      // With warnings made errors, each warning counts as an error, so "w3" would be the third
      // error against a limit of 2.
      main_dc->max_errors = 2;
      main_dc->werror_requested = true;
      warning_at_loc (UNKNOWN_LOCATION, 0, "w1");
      warning_at_loc (UNKNOWN_LOCATION, 0, "w2");
      warning_at_loc (UNKNOWN_LOCATION, 0, "w3");
    }
  else if (strcmp (what, "fatal-errors") == 0)
    {
      // With fatal errors on and warnings promoted, the promoted warning is already the first
      // error, so the scenario expects the process to end there, before the error that follows.
      main_dc->fatal_errors = true;
      main_dc->werror_requested = true;
      warning_at_loc (UNKNOWN_LOCATION, 0, "promoted");
      error_at_loc (UNKNOWN_LOCATION, "not reached");
    }
  else if (strcmp (what, "werror-all") == 0
           || strcmp (what, "werror-some") == 0)
    {
      // Makes a warning under option 1 an error in two ways, either for all warnings or through
      // that option's kind alone, so the tests can compare the output and the error flag of the
      // two.
      if (strcmp (what, "werror-all") == 0)
        main_dc->werror_requested = true;
      else
        main_dc->classifier.set_option_diagnostic_kind (main_dc, 1, KIND_ERROR,
                                                        UNKNOWN_LOCATION);
      warning_at_loc (UNKNOWN_LOCATION, 1, "careful");
      // Goes to stdout, apart from the diagnostics on stderr, so the tests can read the flag on
      // its own.
      printf ("any_errors_reported=%d\n", any_errors_reported ());
      main_dc->shutdown ();
      return 0;
    }
  else if (strcmp (what, "permerror") == 0)
    {
      // The first permerror is reported while the context is not permissive; the second is
      // reported after permissive is set.
      permerror_at_loc (UNKNOWN_LOCATION, "strict");
      main_dc->permissive = true;
      // The printed return value and the error and warning counts show how the two permerrors were
      // classified.
      bool r = permerror_at_loc (UNKNOWN_LOCATION, "lenient");
      printf ("result=%d errors=%d warnings=%d\n", r,
              main_dc->kind_counts[KIND_ERROR],
              main_dc->kind_counts[KIND_WARNING]);
      main_dc->shutdown ();
      return 0;
    }
  else if (strcmp (what, "reentry") == 0)
    {
      // Error reporting now goes through reenter, which nests a second error inside this one.
      main_dc->text_starter = reenter;
      error_at_loc (UNKNOWN_LOCATION, "outer");
    }
  else if (strcmp (what, "ice-at-lock-1") == 0)
    {
      // The outer error's start raises an internal error through ice_inside_output.
      main_dc->text_starter = ice_inside_output;
      error_at_loc (UNKNOWN_LOCATION, "outer");
    }
  else if (strcmp (what, "ice") == 0)
    internal_error_no_backtrace ("boom %d", 42);
  else if (strcmp (what, "ice-report-bug") == 0)
    {
      // The same kind of internal error as in "ice", with report_bug set, so the tests can compare
      // the two outputs.
      main_dc->report_bug = true;
      internal_error_no_backtrace ("boom");
    }
  else if (strcmp (what, "ice-backtrace") == 0)
    internal_error ("with a backtrace");
  else if (strcmp (what, "check") == 0)
    failing_check ();
  else if (strcmp (what, "selftest-streq") == 0)
    ASSERT_STREQ ("before", "after");
  else if (strcmp (what, "selftest-eq") == 0)
    ASSERT_EQ (1, 2);
  else if (strcmp (what, "null-richloc") == 0)
    error_at (nullptr, "no location");
  else if (strcmp (what, "option-out-of-range") == 0)
    warning_at_loc (UNKNOWN_LOCATION, 7, "option 7 of 2");
  else if (strcmp (what, "sort-check") == 0)
    {
      // Two distinct values handed to the sort-check failure report as the offending pair, with
      // compare_ints as the comparator.
      int values[2] = {1, 2};
      report_sort_check_failure (&values[0], &values[1], nullptr, compare_ints,
                                 nullptr);
    }
  else if (strcmp (what, "ice-handler") == 0)
    {
      // The handler raises another internal error while the first one is being reported.
      main_dc->ice_handler = handler_reporting_again;
      internal_error_no_backtrace ("first");
    }
  else if (strcmp (what, "abort-on-error") == 0)
    {
      // An internal error raised while abort_on_error is set.
      main_dc->abort_on_error = true;
      internal_error_no_backtrace ("aborting");
    }
  else if (strcmp (what, "selftests") == 0)
    {
      // The line-table fixture copies its allocation hooks from a host set.
      line_map_set *host = (line_map_set *) calloc (1, sizeof (line_map_set));
      // The host table is initialised and given the exact-size hook before it becomes the global
      // line table that the selftests use.
      linemap_set_init (host, BUILTINS_LOCATION);
      host->round_size_hook = round_to_itself;
      line_table = host;
      selftest::selftest_framework_tests ();
      show_locus_selftests ();
      // Printed after both selftest groups have run, so the count covers the framework tests and
      // the show-locus tests.
      printf ("passes=%d\n", selftest::selftest_pass_count);
      main_dc->shutdown ();
      return 0;
    }
  else if (strcmp (what, "null-basename") == 0)
    {
      // A null program name, so the tests see how a message is prefixed without one.
      program_basename = nullptr;
      error_at_loc (UNKNOWN_LOCATION, "nameless");
      main_dc->shutdown ();
      return 0;
    }
  // Reached only by names that match no scenario and by scenarios whose reports all return.
  return 3;
}
