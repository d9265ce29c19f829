// Helpers of the common option tests.

#include "support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

#include <gtest/gtest.h>

#include "tovra/diagnostic.h"
#include "tovra/opts/target-hooks.h"

namespace
{
FILE *diag_file;
long diag_offset;
FILE *help_file;
long help_offset;

void
set_up_once ()
{
  static bool done;
  if (done)
    return;
  done = true;
  setup_option_obstack ();
  main_dc->setup (N_OPTS);
  diag_file = tmpfile ();
  main_dc->printer->buffer->stream = diag_file;
  help_file = tmpfile ();
  help_output_stream = help_file;
  program_basename = "praxc";
}

std::string
take_from (FILE *f, long *offset)
{
  fflush (f);
  fseek (f, 0, SEEK_END);
  long end = ftell (f);
  std::string text (end - *offset, '\0');
  fseek (f, *offset, SEEK_SET);
  if (!text.empty ())
    text.resize (fread (&text[0], 1, text.size (), f));
  *offset = end;
  return text;
}

bool
report_unknown (const decoded_option *)
{
  return true;
}

void
wrong_language (const decoded_option *d, unsigned)
{
  error_at_loc (0, "command-line option %qs is not valid here",
                d->original_text);
}
// What a language front end's handler does for the implications: the
// common rows of an option that the common handler does not see.
bool
language_handler (options_struct *opts, options_struct *opts_set,
                  const decoded_option *decoded, unsigned lang_mask, int kind,
                  location_t loc, const option_handler_set *handlers,
                  diagnostic_context *dc, target_hook_fn)
{
  if (!(option_table[decoded->code].flags & CL_COMMON))
    common_handle_option_auto (opts, opts_set, decoded, lang_mask, kind, loc,
                               handlers, dc);
  return true;
}
// Lists that the handlers hang off a record (deferred options, comma
// lists) live as long as the program, as they do in a compiler proper;
// the records of the tests are on the stack, so keep the lists reachable.
void
keep_lists_reachable (options_struct *opts)
{
  // Never destroyed: the leak check runs after static destructors.
  static std::vector<void *> &kept = *new std::vector<void *>;
  for (size_t code = 0; code < option_table_size; code++)
    if (option_table[code].var_kind == OPTVAR_DEFERRED)
      {
        void *var = option_variable (code, opts);
        void *holder;
        if (var && (memcpy (&holder, var, sizeof holder), holder))
          kept.push_back (holder);
      }
  for (void *list : {opts->flag_ignored_attributes,
                     opts->flag_instrument_functions_exclude_files,
                     opts->flag_instrument_functions_exclude_functions})
    if (list)
      kept.push_back (list);
}
// Every test may be run on its own: set the context up before any.
class set_up_environment : public ::testing::Environment
{
public:
  void
  SetUp () override
  {
    set_up_once ();
  }
};

::testing::Environment *const environment
  = ::testing::AddGlobalTestEnvironment (new set_up_environment);
} // namespace

std::string
take_diagnostics ()
{
  set_up_once ();
  return take_from (diag_file, &diag_offset);
}

std::string
take_help ()
{
  set_up_once ();
  return take_from (help_file, &help_offset);
}

void
main_dc_to_stderr ()
{
  set_up_once ();
  main_dc->printer->buffer->stream = stderr;
}

size_t
code_of (const char *text)
{
  for (size_t i = 0; i < option_table_size; i++)
    if (strcmp (option_table[i].text, text) == 0)
      return i;
  ADD_FAILURE () << "no option " << text;
  return OPTCODE_UNKNOWN;
}

const option_handler_set *
common_handlers ()
{
  static option_handler_set set;
  set.unknown_option_callback = report_unknown;
  set.wrong_lang_callback = wrong_language;
  set.target_hook = nullptr;
  set.handler_count = 2;
  set.handlers[0].handler = common_handle_option;
  set.handlers[0].mask = CL_COMMON;
  set.handlers[1].handler = language_handler;
  set.handlers[1].mask = CL_ALL_LANGUAGES;
  return &set;
}

std::string
run_options (const std::vector<std::string> &words, options_struct *opts,
             options_struct *opts_set, unsigned mask, bool fresh, bool levels)
{
  set_up_once ();
  take_diagnostics ();
  if (fresh)
    init_options_struct (opts, opts_set);
  std::vector<const char *> argv = {"praxc"};
  // Arguments stored in the records point into these words.
  static std::deque<std::string> keep;
  for (const auto &w : words)
    {
      keep.push_back (w);
      argv.push_back (keep.back ().c_str ());
    }
  argv.push_back (nullptr);
  decoded_option *decoded;
  unsigned count;
  decode_command_line ((unsigned) argv.size () - 1, argv.data (), mask,
                       &decoded, &count);
  if (levels)
    apply_optimization_level (opts, opts_set, decoded, count, 0, mask,
                              common_handlers (), main_dc);
  for (unsigned i = 1; i < count; i++)
    if (decoded[i].code != OPTCODE_INPUT_FILE)
      read_cmdline_option (opts, opts_set, &decoded[i], 0, mask,
                           common_handlers (), main_dc);
  free (decoded);
  keep_lists_reachable (opts);
  keep_lists_reachable (opts_set);
  return take_diagnostics ();
}

int
int_var (options_struct *opts, const char *text)
{
  return option_int (opts, code_of (text));
}
