// Helpers of the option decoding tests.

#include "test-support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

#include <gtest/gtest.h>

#include "tovra/diagnostic.h"
#include "tovra/opts/target-hooks.h"

static FILE *capture_file;
// Byte position up to which the capture file has already been returned; it only grows.
static long capture_offset;

void
capture_diagnostics ()
{
  // A function-local flag makes setup happen at most once per process, so repeated calls from
  // several tests keep the same temporary file.
  static bool done;
  if (done)
    return;
  done = true;
  // The obstack and the context are set up before the printer's stream is replaced, so the
  // redirection applies to the context after it has been set up.
  setup_option_obstack ();
  main_dc->setup (N_OPTS);
  capture_file = tmpfile ();
  main_dc->printer->buffer->stream = capture_file;
  program_basename = "pellar";
}

std::string
take_diagnostics ()
{
  // Ensures the capture file exists even when no earlier test set it up.
  capture_diagnostics ();
  // Flushes the printer's buffered output to the file, then seeks to the end to measure how much
  // has accumulated.
  fflush (capture_file);
  fseek (capture_file, 0, SEEK_END);
  long end = ftell (capture_file);
  // Sizes the string to the unread span. For example, with the offset at 120 and the end at 180,
  // it reads 60 bytes starting at 120.
  std::string text (end - capture_offset, '\0');
  fseek (capture_file, capture_offset, SEEK_SET);
  if (!text.empty ())
    {
      size_t got = fread (&text[0], 1, text.size (), capture_file);
      // Shrinks the string to the bytes actually read, in case fread returns fewer than requested.
      text.resize (got);
    }
  // Advances the offset so the next call returns only later output; with nothing new, the result
  // is empty.
  capture_offset = end;
  return text;
}

size_t
code_of (const char *text)
{
  // Linear search comparing the full text, including the leading '-' and any trailing '='.
  for (size_t i = 0; i < option_table_size; i++)
    if (strcmp (option_table[i].text, text) == 0)
      return i;
  // Records a non-fatal failure and returns OPTCODE_UNKNOWN, so the calling test keeps running.
  ADD_FAILURE () << "no option " << text;
  return OPTCODE_UNKNOWN;
}

static std::vector<std::string> kept;

std::vector<std::string>
take_kept_switches ()
{
  std::vector<std::string> result;
  // Swapping hands over the accumulated lines and leaves the shared list empty in one step.
  result.swap (kept);
  return result;
}

static void
keep_canonical (const char *mark, const decoded_option *d)
{
  std::string s = mark;
  // At most four canonical words are appended, and null entries are skipped. For example, mark
  // "unknown" with words "-fx" and null gives "unknown -fx".
  for (unsigned i = 0; i < d->canonical_count && i < 4; i++)
    if (d->canonical[i])
      s += std::string (" ") + d->canonical[i];
  kept.push_back (s);
}

static bool
stand_in_unknown_option (const decoded_option *d)
{
  // Records every unknown option and returns true for all of them.
  keep_canonical ("unknown", d);
  return true;
}

static void
stand_in_wrong_language (const decoded_option *d, unsigned)
{
  // The bound check keeps codes beyond the table from indexing option_table. Rows flagged
  // OPTBIT_REJECT_DRIVER produce an error naming the text as written; any other row is only
  // recorded as "known".
  if (d->code < option_table_size
      && (option_table[d->code].bits & OPTBIT_REJECT_DRIVER))
    error_at_loc (current_input_location,
                  "unrecognized command-line option %qs", d->original_text);
  else
    keep_canonical ("known", d);
}

static bool
accept_option (options_struct *, options_struct *, const decoded_option *,
               unsigned, int, location_t, const option_handler_set *,
               diagnostic_context *, target_hook_fn)
{
  // Ignores every argument and accepts each option.
  return true;
}

static void
no_target_hook ()
{
}

const option_handler_set *
driver_handlers ()
{
  // Built once and returned by address. The count of 3 matches the three entries: driver and
  // common options are accepted unchanged, while target options go to the real
  // target_handle_option.
  static option_handler_set set = {stand_in_unknown_option,
                                   stand_in_wrong_language,
                                   no_target_hook,
                                   3,
                                   {{accept_option, CL_DRIVER},
                                    {accept_option, CL_COMMON},
                                    {target_handle_option, CL_TARGET}}};
  return &set;
}

const option_handler_set *
no_handlers ()
{
  // A count of 0 with an empty handler list, so no option is dispatched to a handler.
  static option_handler_set set
    = {stand_in_unknown_option, stand_in_wrong_language, no_target_hook, 0, {}};
  return &set;
}

std::string
describe (const decoded_option &d)
{
  std::string s;
  switch (d.code)
    {
    case OPTCODE_UNKNOWN:
      s = "UNKNOWN";
      break;
    case OPTCODE_IGNORED:
      s = "IGNORED";
      break;
    case OPTCODE_REMOVED:
      s = "REMOVED";
      break;
    case OPTCODE_PROGRAM_NAME:
      s = "PROGRAM";
      break;
    case OPTCODE_INPUT_FILE:
      s = "INPUT";
      break;
    default:
      // Ordinary codes show the table text, and a code outside both the special values and the
      // table shows "?".
      s = d.code < option_table_size ? option_table[d.code].text : "?";
    }
  s += "|";
  s += d.arg ? d.arg : "-";
  s += "|" + std::to_string (d.value) + "|";
  static const char *const names[]
    = {"DISABLED", "MISSING",  "WRONG_LANG", "BAD_UINT",
       "RANGE",    "BAD_ENUM", "NEGATIVE",   "BAD_ENUM_SET"};
  std::string errs;
  // Each of the eight low error bits names itself, joined by '+'. For example, errors 0b101 gives
  // "DISABLED+WRONG_LANG", and 0 gives "-".
  for (int i = 0; i < 8; i++)
    if (d.errors & (1 << i))
      errs += (errs.empty () ? "" : "+") + std::string (names[i]);
  s += errs.empty () ? "-" : errs;
  s += "|";
  // The canonical words are space-separated, at most four are shown, and a null word appears as
  // "-".
  for (unsigned i = 0; i < d.canonical_count && i < 4; i++)
    s += std::string (i ? " " : "") + (d.canonical[i] ? d.canonical[i] : "-");
  s += "|";
  s += d.original_text ? d.original_text : "-";
  return s;
}

const char *
keep_word (const std::string &word)
{
  // A deque keeps references to existing elements valid across push_back, so each returned pointer
  // stays usable while later words are added.
  static std::deque<std::string> words;
  words.push_back (word);
  return words.back ().c_str ();
}

std::vector<std::string>
decode_words (const std::vector<std::string> &words, unsigned mask)
{
  std::vector<const char *> argv;
  // Each word is copied into the long-lived store, because the decoded options keep pointers into
  // these strings after this function returns.
  for (const auto &w : words)
    argv.push_back (keep_word (w));
  // The argv passed to the decoder gets a trailing null, as a real argv does; the count passed
  // excludes it.
  std::vector<const char *> copy = argv;
  copy.push_back (nullptr);
  decoded_option *decoded;
  unsigned count;
  decode_command_line ((unsigned) words.size (), copy.data (), mask, &decoded,
                       &count);
  std::vector<std::string> result;
  for (unsigned i = 0; i < count; i++)
    result.push_back (describe (decoded[i]));
  // Frees only the decoded array; the strings it points to remain in the keep_word store.
  free (decoded);
  return result;
}
