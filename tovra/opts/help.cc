// The option listings of "--help", "--target-help" and "--help=": a
// heading per group, each option with its description (or its current
// state) wrapped to the terminal width, and the valid words of enumerated
// arguments after the list.

#include "tovra/opts/common-handler.h"

#include <climits>
#include <cstdarg>
#include <cstring>
#include <string>
#include <strings.h>

#include "tovra/diagnostic-env.h"
#include "tovra/diagnostic.h"
#include "tovra/opts/target-hooks.h"
#include "utility/checked-alloc.h"

// Where help text goes; null means stdout.
FILE *help_output_stream;

static FILE *
help_out ()
{
  return help_output_stream ? help_output_stream : stdout;
}

static void help_printf (const char *format, ...)
  __attribute__ ((format (printf, 1, 2)));

static void
help_printf (const char *format, ...)
{
  va_list ap;
  va_start (ap, format);
  vfprintf (help_out (), format, ap);
  va_end (ap);
}

static std::string string_printf (const char *format, ...)
  __attribute__ ((format (printf, 1, 2)));

// Formats twice: a null-buffer call measures the length, then the string is sized N + 1 for the
// terminator vsnprintf writes and trimmed to N; va_copy is needed because the first call uses up
// AP, and a formatting error or empty result gives an empty string.
static std::string
string_printf (const char *format, ...)
{
  va_list ap;
  va_start (ap, format);
  va_list ap2;
  va_copy (ap2, ap);
  int n = vsnprintf (nullptr, 0, format, ap);
  va_end (ap);
  std::string s;
  if (n > 0)
    {
      s.resize (n + 1);
      vsnprintf (&s[0], n + 1, format, ap2);
      s.resize (n);
    }
  va_end (ap2);
  return s;
}

struct help_class_word
{
  const char *name;
  unsigned flag;
};

// Class words of "--help="; the parser takes the first word the given text is a prefix of, so "o"
// means "optimizers".
static const help_class_word help_class_words[]
  = {{"optimizers", CL_OPTIMIZERS}, {"target", CL_TARGET},
     {"warnings", CL_WARNINGS},     {"undocumented", CL_UNDOCUMENTED},
     {"params", CL_PARAMS},         {"joined", CL_JOINED},
     {"separate", CL_SEPARATE},     {"common", CL_COMMON}};

// ASCII letters only, independent of locale.
static bool
is_alpha (char c)
{
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Print ITEM (ITEM_WIDTH characters of it) and HELP wrapped to COLUMNS.
static void
wrap_help (const char *help, const char *item, unsigned item_width,
           unsigned columns)
{
  const unsigned col_width = HELP_LEFT_COLUMN;
  size_t remaining = strlen (help);
  do
    {
      // The item column is at least HELP_LEFT_COLUMN wide, and 3 covers the two leading spaces and
      // the separating space of the format; e.g. columns 80 and a 30-character item wider than the
      // column leave room 47.
      long room_l = (long) columns - 3
                    - (long) (item_width > col_width ? item_width : col_width);
      size_t room = room_l < 0 ? 0 : (size_t) room_l;
      size_t len = remaining;
      if (room < len)
        {
          // The scan keeps the last break point found before ROOM, or the first one after it when
          // none comes earlier; a space breaks before itself, and '-' or '/' after a letter and
          // not before a space breaks after itself.
          bool cut = false;
          for (size_t i = 0; help[i]; i++)
            {
              if (i >= room && cut)
                break;
              if (help[i] == ' ')
                len = i, cut = true;
              else if ((help[i] == '-' || help[i] == '/') && help[i + 1] != ' '
                       && i > 0 && is_alpha (help[i - 1]))
                len = i + 1, cut = true;
            }
          // Text without a break point is cut at the width.
          if (!cut)
            len = room > 0 ? room : 1;
        }
      // The item is padded to the column width but printed to at most ITEM_WIDTH characters;
      // setting it to 0 below leaves the column blank on continuation lines.
      help_printf ("  %-*.*s %.*s\n", (int) col_width, (int) item_width, item,
                   (int) len, help);
      item_width = 0;
      // Spaces at the break are skipped so continuation lines do not start with one; an empty HELP
      // still prints one line holding the item.
      while (help[len] == ' ')
        len++;
      help += len;
      remaining -= len;
    }
  while (remaining);
}

// The names of the languages of FLAGS, separated by ", ".
static std::string
language_list (unsigned flags)
{
  std::string s;
  for (unsigned i = 0; i < option_language_count; i++)
    if (flags & (1u << i))
      {
        if (!s.empty ())
          s += ", ";
        s += option_language_names[i];
      }
  return s;
}

// The value or state of OPTION for the state column (without the TABs).
static std::string
option_state_text (size_t code, const options_struct *opts, unsigned lang_mask)
{
  const option_entry *option = &option_table[code];
  bool print_state;
  std::string text;
  // Options with a variable and a language outside LANG_MASK show where they are available; joined
  // ones show their current value; the rest fall through to the enabled or disabled state.
  if (option->var_offset != OPTION_NO_VARIABLE
      && option->var_kind != OPTVAR_DEFERRED)
    {
      unsigned langs = option->flags & CL_ALL_LANGUAGES;
      print_state = false;
      if (langs && !(langs & lang_mask))
        text = "[available in " + language_list (langs) + "]";
      else if (option->flags & CL_JOINED)
        {
          const void *var = option_variable (code, opts);
          if (option->var_kind == OPTVAR_STRING)
            {
              const char *s = *static_cast<const char *const *> (var);
              if (s)
                text = s;
            }
          else if (option->var_kind == OPTVAR_ENUM)
            {
              const option_enum *e = &option_enum_table[option->enum_index];
              const char *spelling = nullptr;
              if (enum_value_spelling (e->values, &spelling, e->get (var),
                                       lang_mask)
                  || spelling)
                text = spelling;
              else
                text = "[default]";
            }
          else if (option->bits & OPTBIT_WIDE_INT)
            {
              unsigned long long v;
              memcpy (&v, var, 8);
              text = string_printf ("%llu bytes", v);
            }
          else
            {
              int v;
              memcpy (&v, var, 4);
              text = string_printf ("%i", v);
            }
        }
      else
        print_state = true;
    }
  else
    print_state = !(option->flags & CL_JOINED);

  if (print_state)
    {
      // An alias shows its target's text followed by any fixed argument of the alias.
      if (option->alias_of != OPTCODE_NONE
          && option->alias_of < option_table_size)
        {
          text = option_table[option->alias_of].text;
          if (option->alias_argument)
            text += option->alias_argument;
        }
      else if (option->alias_of == OPTCODE_IGNORED)
        text = "[ignored]";
      else
        {
          // A state of -1 leaves the column empty.
          int state = option_state (code, lang_mask, opts);
          if (state > 0)
            text = "[enabled]";
          else if (state == 0)
            text = "[disabled]";
        }
    }
  return text;
}

// Lists the options matching the flags, each with its description or state wrapped to COLUMNS,
// then pending enumeration word lists and target-supplied value lists; the marks in OPTS persist,
// so repeated calls on one record show each option and enumeration once.
void
print_option_list (unsigned include_flags, unsigned exclude_flags,
                   unsigned any_flags, unsigned columns, options_struct *opts,
                   unsigned lang_mask)
{
  // Both mark arrays are made zeroed on first use and kept in OPTS; help_enum_printed holds 0 for
  // unseen, 1 for pending and 2 for printed.
  if (opts->help_printed == nullptr)
    opts->help_printed
      = static_cast<unsigned char *> (calloc_or_die (option_table_size, 1));
  if (opts->help_enum_printed == nullptr)
    opts->help_enum_printed = static_cast<unsigned char *> (
      calloc_or_die (option_enum_table_size, 1));

  bool found = false, displayed = false;
  struct kept_values
  {
    size_t code;
    vec<const char *> values;
  };
  vec<kept_values> kept;

  for (size_t i = 0; i < option_table_size; i++)
    {
      const option_entry *option = &option_table[i];
      unsigned flags = option->flags;
      // An option is taken when it has every bit of a nonzero INCLUDE_FLAGS or any bit of
      // ANY_FLAGS, and dropped when it has any bit of EXCLUDE_FLAGS.
      if (include_flags == 0 || (flags & include_flags) != include_flags)
        if ((flags & any_flags) == 0)
          continue;
      if (flags & exclude_flags)
        continue;
      // Options of the driver alone are skipped unless also language, common or target options.
      if ((flags & CL_DRIVER)
          && !(flags & (CL_ALL_LANGUAGES | CL_COMMON | CL_TARGET)))
        continue;
      // The common listing skips non-driver options of some but not all languages.
      if ((include_flags & CL_COMMON) && !(flags & CL_DRIVER)
          && (flags & CL_ALL_LANGUAGES)
          && (flags & CL_ALL_LANGUAGES) != CL_ALL_LANGUAGES)
        continue;
      // FOUND is set before the duplicate check, so a match already shown gives the "already been
      // displayed" message rather than "none found".
      found = true;
      if (opts->help_printed[i])
        continue;
      opts->help_printed[i] = 1;

      std::string help;
      bool plain = true;
      if (option->help)
        help = option->help;
      else
        {
          // Undocumented options are dropped when CL_UNDOCUMENTED is excluded, and otherwise get a
          // stock text.
          if (exclude_flags & CL_UNDOCUMENTED)
            continue;
          help = "This option lacks documentation.";
        }
      // An alias of a documented option describes itself by its target, adding its own help when
      // it has some.
      if (option->alias_of < option_table_size
          && option_table[option->alias_of].help)
        {
          const char *target = option_table[option->alias_of].text;
          plain = false;
          if (option->help == nullptr)
            {
              if (option->alias_argument && option->negative_alias_argument)
                help = string_printf ("Same as %s%s (or, in negated form, "
                                      "%s%s).",
                                      target, option->alias_argument, target,
                                      option->negative_alias_argument);
              else if (option->alias_argument)
                help = string_printf ("Same as %s%s.", target,
                                      option->alias_argument);
              else
                help = string_printf ("Same as %s.", target);
            }
          else
            help = string_printf ("%s  Same as %s.", option->help, target);
        }
      if (option->use_warning)
        {
          const char *msg = "Uses of this option are diagnosed.";
          if (plain)
            help = string_printf ("%s  %s", help.c_str (), msg);
          else
            help = help + "  " + msg;
        }

      std::string item;
      std::string description;
      // A tab in the help text splits it into the item shown in the left column and the
      // description.
      size_t tab = help.find ('\t');
      if (tab != std::string::npos)
        {
          item = help.substr (0, tab);
          description = help.substr (tab + 1);
        }
      else
        {
          item = option->text;
          description = help;
        }

      // Unless quiet, the state column replaces the description, so the option's value or state is
      // printed in place of its help text; one tab or two depending on the item's length.
      if (!opts->x_quiet)
        {
          std::string state
            = item.size () <= HELP_LEFT_COLUMN + 1 ? "\t\t" : "\t";
          state += option_state_text (i, opts, lang_mask);
          description = state;
        }

      // The <lowest,highest> range is added only when the item was not taken from the help text.
      if (option->highest != -1 && tab == std::string::npos)
        item += string_printf ("<%d,%d>", option->lowest, option->highest);

      wrap_help (description.c_str (), item.c_str (), (unsigned) item.size (),
                 columns);
      displayed = true;

      // An enumerated option with a variable marks its enumeration pending unless already printed;
      // other options ask the target hook for valid arguments, which are kept to be printed after
      // the list.
      if (option->var_kind == OPTVAR_ENUM
          && option->var_offset != OPTION_NO_VARIABLE
          && opts->help_enum_printed[option->enum_index] != 2)
        opts->help_enum_printed[option->enum_index] = 1;
      else if (target_common_hooks.option_values_hook)
        {
          vec<const char *> values
            = target_common_hooks.option_values_hook ((int) i, "");
          if (!values.is_empty ())
            kept.safe_push ({i, values});
          else
            values.release ();
        }
    }

  if (!found)
    {
      unsigned langs = include_flags & CL_ALL_LANGUAGES;
      if (langs)
        {
          for (unsigned l = 0; l < option_language_count; l++)
            if (langs & (1u << l))
              help_printf (" None found.  Use --help=%s to show *all* the "
                           "options supported by the %s front-end.\n",
                           option_language_names[l], option_language_names[l]);
        }
      else
        help_printf (" No options with the desired characteristics were "
                     "found\n");
    }
  else if (!displayed)
    help_printf (" All options with the desired characteristics have already "
                 "been displayed\n");
  help_printf ("\n");

  // Each pending enumeration with help text prints its heading, then its words wrapped at COLUMNS
  // after a four-space indent, and is marked printed.
  for (unsigned e = 0; e < option_enum_table_size; e++)
    {
      if (opts->help_enum_printed[e] != 1
          || option_enum_table[e].help == nullptr)
        continue;
      help_printf ("  %s\n    ", option_enum_table[e].help);
      unsigned pos = 4;
      for (const option_enum_arg *v = option_enum_table[e].values; v->arg; v++)
        {
          unsigned n = (unsigned) strlen (v->arg);
          // A word joins the current line with a leading space only if it ends within COLUMNS;
          // e.g. at pos 76 with columns 80, a 3-letter word fits exactly (76 + 1 + 3 = 80) and one
          // of 4 starts a new line.
          if (pos > 4 && pos + 1 + n <= columns)
            {
              help_printf (" %s", v->arg);
              pos += n + 1;
            }
          else
            {
              if (pos > 4)
                {
                  help_printf ("\n    ");
                  pos = 4;
                }
              help_printf ("%s", v->arg);
              pos += n;
            }
        }
      help_printf ("\n\n");
      opts->help_enum_printed[e] = 2;
    }

  for (kept_values &k : kept)
    {
      help_printf ("  Known valid arguments for %s option:\n   ",
                   option_table[k.code].text);
      for (const char *v : k.values)
        help_printf (" %s", v);
      help_printf ("\n\n");
      // Each kept vector is released once printed, and the list itself after the loop.
      k.values.release ();
    }
  kept.release ();
}

// Prints one heading chosen from the flags and then the matching options; the column count is read
// from the environment once and kept in OPTS, with INT_MAX taken as unknown and replaced by 80.
void
print_specific_help (unsigned include_flags, unsigned exclude_flags,
                     unsigned any_flags, options_struct *opts,
                     unsigned lang_mask)
{
  if (opts->help_columns == 0)
    {
      int c = columns_from_environment ();
      opts->help_columns = c == INT_MAX ? 80 : c;
    }

  const char *description = nullptr;
  const char *extra = "";
  unsigned i = 0;
  for (unsigned flag = 1; flag <= CL_COMMON; flag <<= 1, i++)
    {
      if (!(include_flags & flag))
        continue;
      // The language's name goes with the heading of a language alone: a
      // class that decides later keeps its heading whole.
      extra = "";
      switch (flag)
        {
        case CL_PARAMS:
          description = "The following options control parameters";
          break;
        case CL_WARNINGS:
          description = "The following options control compiler warning "
                        "messages";
          break;
        case CL_OPTIMIZERS:
          description = "The following options control optimizations";
          break;
        case CL_TARGET:
          description = "The following options are target specific";
          break;
        case CL_COMMON:
          description = "The following options are language-independent";
          break;
        case CL_DRIVER:
          break;
        default:
          if (i < option_language_count)
            {
              if (exclude_flags & CL_ALL_LANGUAGES)
                description = "The following options are specific to just "
                              "the language ";
              else
                description = "The following options are supported by the "
                              "language ";
              extra = option_language_names[i];
            }
          break;
        }
    }
  // Without a class heading, the heading comes from ANY_FLAGS or the argument-style flags;
  // anything else is an internal error.
  if (description == nullptr)
    {
      if (any_flags)
        description = (any_flags & CL_ALL_LANGUAGES)
                        ? "The following options are language-related"
                        : "The following options are language-independent";
      else if (include_flags & CL_UNDOCUMENTED)
        description = "The following options are not documented";
      else if (include_flags & CL_SEPARATE)
        description = "The following options take separate arguments";
      else if (include_flags & CL_JOINED)
        description = "The following options take joined arguments";
      else
        internal_error ("unrecognized %<include_flags 0x%x%> passed to "
                        "%<print_specific_help%>",
                        include_flags);
    }
  help_printf ("%s%s:\n", description, extra);
  print_option_list (include_flags, exclude_flags, any_flags,
                     (unsigned) opts->help_columns, opts, lang_mask);
}

static void
print_hardened_help ()
{
  // Prints a fixed list that does not depend on OPTS or the option table.
  help_printf ("The following options are enabled by -fhardened:\n");
  help_printf ("  %s\n", "-D_FORTIFY_SOURCE=3 (or =2 for tessar < 2.35)");
  help_printf ("  %s\n", "-D_VELDRIX_ASSERTIONS");
  help_printf ("  %s\n", "-ftrivial-auto-var-init=zero");
  help_printf ("  %s  %s\n", "-fPIE", "-pie");
  help_printf ("  %s\n", "-Wl,-z,now");
  help_printf ("  %s\n", "-Wl,-z,relro");
  help_printf ("  %s\n", "-fstack-protector-strong");
  help_printf ("  %s\n", "-fstack-clash-protection");
  help_printf ("  %s\n", "-fcf-protection=full");
  help_printf ("\n");
}

// Parses a comma list of class or language words, each matched case-insensitively as a prefix,
// into include flags, or exclude flags after '^', and prints the matching help.
void
print_help_classes (options_struct *opts, unsigned lang_mask, const char *arg)
{
  // A driver-only language mask prints nothing.
  if (lang_mask == CL_DRIVER)
    return;
  unsigned include_flags = 0, exclude_flags = 0;
  const char *a = arg ? arg : "";
  while (*a)
    {
      unsigned *pflags = &include_flags;
      if (*a == '^')
        {
          a++;
          if (*a == '\0')
            {
              // A lone "^" stops parsing, but the flags gathered before it are still used.
              error_at_loc (0, "missing argument to %qs", "--help=^");
              break;
            }
          pflags = &exclude_flags;
        }
      const char *comma = strchr (a, ',');
      size_t len = comma ? (size_t) (comma - a) : strlen (a);
      // Empty items such as the middle of ",," are skipped.
      if (len == 0)
        {
          a++;
          continue;
        }
      unsigned class_flag = 0;
      // strncasecmp over the item's length makes the item a prefix of the word; a longer item
      // fails at the word's terminator.
      for (const help_class_word &w : help_class_words)
        if (strncasecmp (a, w.name, len) == 0)
          {
            class_flag = w.flag;
            break;
          }
      unsigned lang_flag = 0;
      for (unsigned i = 0; i < option_language_count; i++)
        if (strncasecmp (a, option_language_names[i], len) == 0)
          {
            lang_flag = 1u << i;
            break;
          }
      // When an item matches both a class and a language, only an exact "c" is taken as the
      // language; anything else is warned about as ambiguous and ignored.
      if (class_flag && !lang_flag)
        *pflags |= class_flag;
      else if (class_flag && lang_flag)
        {
          if (strncasecmp (a, "c", len) == 0)
            *pflags |= lang_flag;
          else
            warning_at_loc (0, 0,
                            "%<--help%> argument %q.*s is ambiguous, please "
                            "be more specific",
                            (int) len, a);
        }
      else if (lang_flag)
        *pflags |= lang_flag;
      else if (strncasecmp (a, "hardened", len) == 0)
        print_hardened_help ();
      else
        warning_at_loc (0, 0,
                        "unrecognized argument to %<--help=%> option: %q.*s",
                        (int) len, a);
      a += len;
      if (*a == ',')
        a++;
    }
  // An optimizers listing leaves out warnings, and params appear only when asked for explicitly.
  if (include_flags & CL_OPTIMIZERS)
    exclude_flags |= CL_WARNINGS;
  if (!(include_flags & CL_PARAMS))
    exclude_flags |= CL_PARAMS;
  // When no class or language was included, nothing is listed.
  if (include_flags)
    print_specific_help (include_flags, exclude_flags, 0, opts, lang_mask);
}
