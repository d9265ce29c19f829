// The recorded command line (the producer text of debugging information)
// and the saved-options text: every word in single quotes, an inner quote
// written as '\''.

#include "tovra/opts/common-handler.h"

#include <cstring>
#include <string>

#include "tovra-config.h"
#include "tovra/diagnostic.h"
#include "utility/check.h"
#include "utility/checked-alloc.h"
#include "utility/obstack.h"

// Options that never go into the recorded command line.
static bool
dropped_from_record (uint64_t code)
{
  switch (code)
    {
    case OPT____:
    case OPT__output_pch:
    case OPT__sysroot_:
    case OPT_D:
    case OPT_I:
    case OPT_L:
    case OPT_U:
    case OPT_d:
    case OPT_dumpbase:
    case OPT_dumpbase_ext:
    case OPT_dumpdir:
    case OPT_fcanon_prefix_map:
    case OPT_fchecking:
    case OPT_fchecking_:
    case OPT_fcompare_debug:
    case OPT_fdebug_prefix_map_:
    case OPT_fdiagnostics_color_:
    case OPT_fdiagnostics_format_:
    case OPT_fdiagnostics_show_caret:
    case OPT_fdiagnostics_show_labels:
    case OPT_fdiagnostics_show_line_numbers:
    case OPT_fdiagnostics_show_location_:
    case OPT_fdiagnostics_show_option:
    case OPT_ffile_prefix_map_:
    case OPT_fltrans_output_list_:
    case OPT_fmacro_prefix_map_:
    case OPT_fpreprocessed:
    case OPT_fprofile_prefix_map_:
    case OPT_frecord_tovra_switches:
    case OPT_fresolution_:
    case OPT_fverbose_asm:
    case OPT_grecord_tovra_switches:
    case OPT_nostdinc:
    case OPT_nostdinc__:
    case OPT_o:
    case OPT_quiet:
    case OPT_v:
    case OPT_version:
    case OPT_w:
    case OPTCODE_UNKNOWN:
    case OPTCODE_IGNORED:
    case OPTCODE_REMOVED:
    case OPTCODE_PROGRAM_NAME:
    case OPTCODE_INPUT_FILE:
      return true;
    default:
      return false;
    }
}

// Joins the original text of each kept option with single spaces into new memory that the caller
// frees. If nothing is kept, the result is an empty string, not null. An option is skipped when
// dropped_from_record lists it, when its code is past the option table, when its table entry has
// CL_NOT_RECORDED, or when its canonical form starts with -M, -W, -i or -fdump.
char *
gen_command_line_string (const decoded_option *options, unsigned count)
{
  std::string text;
  for (unsigned i = 0; i < count; i++)
    {
      const decoded_option &d = options[i];
      if (dropped_from_record (d.code))
        continue;
      const char *word;
      // -flto= is recorded as plain -flto whatever argument it carried, and it bypasses the table
      // and prefix tests below.
      if (d.code == OPT_flto_)
        word = "-flto";
      else
        {
          // A code at or past the table size has no flags to read, so it is skipped rather than
          // used as an index.
          if (d.code >= option_table_size)
            continue;
          if (option_table[d.code].flags & CL_NOT_RECORDED)
            continue;
          const char *first = d.canonical[0];
          // Precondition: every option reaching here has a canonical spelling that starts with a
          // dash.
          tovra_check (first != nullptr && first[0] == '-');
          // Only the second byte is tested, so -MD, -Wall, -isystem and the like all go. The
          // -fdump test covers 6 bytes, so any option beginning -fdump matches.
          if (first[1] == 'M' || first[1] == 'W' || first[1] == 'i'
              || strncmp (first, "-fdump", 6) == 0)
            continue;
          // The text the user typed is recorded, not the canonical spelling.
          word = d.original_text;
        }
      // The separator goes only between words, so the result has no leading or trailing space.
      if (!text.empty ())
        text += ' ';
      text += word;
    }
  return strdup_or_die (text.c_str ());
}

// Builds LANGUAGE, the full version, then the recorded switches, joined by single spaces, in new
// memory that the caller frees. With no kept switches the text ends in a space. The intermediate
// switch string is freed here.
char *
make_producer_string (const char *language, const decoded_option *options,
                      unsigned count)
{
  char *switches = gen_command_line_string (options, count);
  std::string text = language;
  text += ' ';
  text += TOVRA_VERSION_FULL;
  text += ' ';
  text += switches;
  free (switches);
  return strdup_or_die (text.c_str ());
}

// Reads words written by append_quoted_word. Bytes outside quotes are skipped, each quoted run
// becomes one word, and '\'' inside it becomes a single quote. Returns a null-terminated array on
// OB and stores the word count in COUNT when COUNT is non-null. Example: 'a'\''b' 'c' gives
// {"a'b", "c", null} and a count of 2.
char **
split_saved_options (const char *text, obstack *ob, int *count)
{
  // The words are NUL-terminated inside this copy, which lives on OB with
  // the array.
  char *copy = static_cast<char *> (obstack_copy (ob, text, strlen (text) + 1));
  int n = 0;
  char *p = copy;
  while (*p)
    {
      if (*p != '\'')
        {
          p++;
          continue;
        }
      p++;
      char *word = p;
      char *out = p;
      for (;;)
        {
          // Reaching the end inside a quote means the closing quote is missing.
          if (*p == '\0')
            fatal_error (current_input_location,
                         "malformed %<BINDERIX_TOVRA_OPTIONS%>");
          if (*p == '\'')
            {
              // Only the exact four bytes '\'' count as an escaped quote; any other quote closes
              // the word. Each step writes at most what it reads, which keeps the in-place rewrite
              // behind the read position.
              if (p[1] == '\\' && p[2] == '\'' && p[3] == '\'')
                {
                  *out++ = '\'';
                  p += 4;
                  continue;
                }
              break;
            }
          *out++ = *p++;
        }
      // P is at the closing quote; OUT is at or before it.
      p++;
      *out = '\0';
      // The word pointers grow the current obstack object, which becomes the returned array when
      // finished.
      obstack_append (ob, &word, sizeof word);
      n++;
    }
  // The null terminator lets callers walk the array without COUNT; it is not included in N.
  char *end = nullptr;
  obstack_append (ob, &end, sizeof end);
  if (count)
    *count = n;
  return reinterpret_cast<char **> (obstack_finish_object (ob));
}

// Inverse of split_saved_options: wraps WORD in single quotes and writes each inner quote as
// close, escaped quote, reopen. For example, it's becomes 'it'\''s'.
void
append_quoted_word (obstack *ob, const char *word)
{
  obstack_append_byte (ob, '\'');
  for (const char *p = word; *p; p++)
    if (*p == '\'')
      obstack_append (ob, "'\\''", 4);
    else
      obstack_append_byte (ob, *p);
  obstack_append_byte (ob, '\'');
}

// Splits TEXT on a scratch obstack and appends each word to OB after ' '-Xassembler' ', so each
// saved word is passed on as its own assembler argument. Releasing the scratch obstack afterwards
// frees the copied text and the pointer array together.
void
append_assembler_options (const char *text, obstack *ob)
{
  obstack words;
  obstack_setup (&words, 0, 0, malloc_or_die, free);
  int count = 0;
  char **argv = split_saved_options (text, &words, &count);
  for (int i = 0; i < count; i++)
    {
      // 15 is the literal's length without its terminator, so no NUL byte is written into OB.
      obstack_append (ob, " '-Xassembler' ", 15);
      append_quoted_word (ob, argv[i]);
    }
  obstack_release_to (&words, nullptr);
}
