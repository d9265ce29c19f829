// Option lookup and command-line decoding: finding the table row of an
// option word, remapped spellings, joined and separate arguments, aliases,
// integer and enumerated arguments, canonical forms, and the decoding and
// pruning of a whole command line.  Decoding reports nothing itself: every
// problem becomes a DECODE_ERR_ bit for the handling layer.

#include "tovra/opts.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "tovra/chunk-pool.h"
#include "utility/char-class.h"
#include "utility/check.h"
#include "utility/checked-alloc.h"
#include "utility/obstack.h"
#include "utility/strings.h"

obstack option_obstack;

// Decoding may run before the program set the obstack up explicitly.
static inline void
ensure_option_obstack ()
{
  if (option_obstack.chunk_size == 0)
    setup_option_obstack ();
}

// A row that only exists so that lookup stops at a spelling handled by the
// prefix remapping ("-fno-" and the like): an undocumented joined row of no
// class, or a joined row spelled as one of the negating prefixes.  "-gno-"
// is of the second kind: it is listed (and documented) as a common option,
// yet taking it as an option would make "-gno-split-dwarf" store a word
// (or, in the drivers, reach "-g" with the level "no-split-dwarf") instead
// of turning -gsplit-dwarf off, so lookup treats it as the prefix it is.
static bool
remapping_prefix_p (const option_entry *opt)
{
  if (!(opt->flags & CL_JOINED))
    return false;
  if ((opt->flags & CL_UNDOCUMENTED)
      && !(opt->flags & (CL_ALL_LANGUAGES | CL_DRIVER | CL_TARGET | CL_COMMON)))
    return true;
  for (unsigned i = 0; i < option_prefix_map_size; i++)
    {
      const option_prefix_remap *row = &option_prefix_map[i];
      if (row->negated && !row->second_word
          && strcmp (opt->text, row->prefix) == 0)
        return true;
    }
  return false;
}

// Whether the option text (without '-') matches INPUT: INPUT starts with it
// and ends there, or the option takes a joined argument.
static bool
row_matches (const option_entry *opt, const char *input)
{
  return (strncmp (input, opt->text + 1, opt->text_length) == 0
          && (input[opt->text_length] == '\0' || (opt->flags & CL_JOINED)));
}

size_t
lookup_option (const char *input, lang_mask mask)
{
  size_t lo = 0, hi = option_table_size;
  while (hi - lo > 1)
    {
      size_t mid = (lo + hi) / 2;
      const option_entry *opt = &option_table[mid];
      if (strncmp (input, opt->text + 1, opt->text_length) < 0)
        hi = mid;
      else
        lo = mid;
    }

  size_t wrong_lang = OPTCODE_NONE;
  size_t steps = 0;
  for (size_t i = lo;
       i != OPTCODE_NONE && i < option_table_size && steps <= option_table_size;
       i = option_table[i].prefix_chain, steps++)
    {
      const option_entry *opt = &option_table[i];
      if (!row_matches (opt, input))
        continue;
      // Asked first, so that a remapping prefix of a class the mask holds
      // ("-gno-") is not taken for an option.
      if (remapping_prefix_p (opt))
        return OPTCODE_UNKNOWN;
      if (opt->flags & mask)
        return i;
      if (wrong_lang == OPTCODE_NONE)
        wrong_lang = i;
    }
  if (wrong_lang != OPTCODE_NONE)
    return wrong_lang;

  // A word that began with "--" may be a unique abbreviation.  Two rows
  // "--X" and "--X=" count as one option.
  if (input[0] == '-')
    {
      size_t len = strlen (input);
      size_t taken = OPTCODE_NONE;
      for (size_t i = lo + 1; i < option_table_size; i++)
        {
          const option_entry *opt = &option_table[i];
          if (strncmp (input, opt->text + 1, len) != 0)
            break;
          if (i == lo + 1 && !(opt->flags & CL_JOINED))
            taken = i;
          else if (i == lo + 2 && taken != OPTCODE_NONE
                   && (opt->flags & CL_JOINED)
                   && opt->text_length == option_table[taken].text_length + 1u
                   && strncmp (opt->text, option_table[taken].text,
                               option_table[taken].text_length + 1u)
                        == 0)
            ;
          else
            return OPTCODE_UNKNOWN;
        }
      if (taken != OPTCODE_NONE)
        return taken;
    }
  return OPTCODE_UNKNOWN;
}

// The multiplier of a size suffix, or 0 when SUFFIX is none.
static uint64_t
size_suffix_unit (const char *suffix)
{
  static const struct
  {
    const char *text;
    bool any_case;
    uint64_t unit;
  } units[] = {
    {"kB", false, 1000ull},    {"KiB", true, 1024ull},
    {"KB", false, 1024ull},    {"MB", false, 1000000ull},
    {"MiB", true, 1048576ull}, {"GB", true, 1000000000ull},
    {"GiB", true, 1ull << 30}, {"TB", true, 1000000000000ull},
    {"TiB", true, 1ull << 40}, {"PB", true, 1000000000000000ull},
    {"PiB", true, 1ull << 50}, {"EB", true, 1000000000000000000ull},
    {"EiB", true, 1ull << 60},
  };
  for (const auto &u : units)
    {
      if (strlen (suffix) != strlen (u.text))
        continue;
      bool same = true;
      for (size_t i = 0; u.text[i]; i++)
        {
          unsigned char a = (unsigned char) suffix[i];
          unsigned char b = (unsigned char) u.text[i];
          if (u.any_case ? char_lower_map[a] != char_lower_map[b] : a != b)
            same = false;
        }
      if (same)
        return u.unit;
    }
  return 0;
}

uint64_t
parse_integer_argument (const char *arg, int *err, bool size_suffixes)
{
  if (err == nullptr)
    err = &errno;
  if (!(arg[0] >= '0' && arg[0] <= '9'))
    {
      *err = EINVAL;
      return (uint64_t) -1;
    }

  *err = 0;
  errno = 0;
  char *end;
  uint64_t value = strtoull (arg, &end, 10);
  if (*end == '\0')
    return value;

  if (!size_suffixes)
    {
      errno = 0;
      value = strtoull (arg, &end, 0);
      if (*end != '\0')
        {
          int saved = errno;
          *err = saved != 0 ? saved : EINVAL;
          return (uint64_t) -1;
        }
      return value;
    }

  uint64_t unit = size_suffix_unit (end);
  if (unit == 0)
    {
      *err = EINVAL;
      return (uint64_t) -1;
    }
  // Saturate rather than wrap.
  if (value > UINT64_MAX / unit)
    return UINT64_MAX;
  return value * unit;
}

const char *
remap_option_prefix (const char *text, size_t length, const char **new_prefix)
{
  for (unsigned i = 0; i < option_prefix_map_size; i++)
    {
      const option_prefix_remap *row = &option_prefix_map[i];
      size_t plen = strlen (row->prefix);
      if (plen <= length && strncmp (text, row->prefix, plen) == 0)
        {
          *new_prefix = row->new_prefix;
          return row->prefix;
        }
    }
  return nullptr;
}

char *
option_concat (const char *first, ...)
{
  ensure_option_obstack ();
  va_list ap;
  va_start (ap, first);
  for (const char *s = first; s; s = va_arg (ap, const char *))
    obstack_append_string (&option_obstack, s);
  va_end (ap);
  obstack_append_byte (&option_obstack, '\0');
  return static_cast<char *> (obstack_finish_object (&option_obstack));
}

// Whether the option suits LANG_MASK, apart from the "-Werror=" check.
static bool
option_ok_for_language (const option_entry *opt, lang_mask mask)
{
  if (!(opt->flags & mask))
    return false;
  // A target option that names languages (or the driver) must share one
  // of them with the mask.
  if ((opt->flags & CL_TARGET) && (opt->flags & (CL_ALL_LANGUAGES | CL_DRIVER))
      && !(opt->flags & (mask & ~(CL_COMMON | CL_TARGET))))
    return false;
  return true;
}

// Whether the option can take a separate argument under MASK.
static bool
separate_arg_possible (const option_entry *opt, lang_mask mask)
{
  return ((opt->flags & CL_SEPARATE)
          && !((opt->bits & OPTBIT_NO_DRIVER_ARG) && (mask & CL_DRIVER)));
}

static unsigned
separate_word_count (const option_entry *opt)
{
  return ((opt->bits & OPTBIT_SEPARATE_NARGS) >> OPTBIT_SEPARATE_NARGS_SHIFT)
         + 1;
}

void
generate_canonical_option (size_t code, const char *arg, int64_t value,
                           decoded_option *decoded)
{
  tovra_check (code < option_table_size);
  const option_entry *opt = &option_table[code];
  const char *text = opt->text;

  if (value == 0 && !(opt->bits & OPTBIT_REJECT_NEGATIVE)
      && (text[1] == 'W' || text[1] == 'f' || text[1] == 'g' || text[1] == 'm'))
    {
      char letter[2] = {text[1], '\0'};
      text = option_concat ("-", letter, "no-", text + 2, nullptr);
    }

  decoded->canonical[2] = nullptr;
  decoded->canonical[3] = nullptr;
  if (arg)
    {
      if ((opt->flags & CL_SEPARATE) && !(opt->bits & OPTBIT_SEPARATE_ALIAS))
        {
          decoded->canonical[0] = text;
          decoded->canonical[1] = arg;
          decoded->canonical_count = 2;
        }
      else
        {
          tovra_check (opt->flags & CL_JOINED);
          decoded->canonical[0] = option_concat (text, arg, nullptr);
          decoded->canonical[1] = nullptr;
          decoded->canonical_count = 1;
        }
    }
  else
    {
      decoded->canonical[0] = text;
      decoded->canonical[1] = nullptr;
      decoded->canonical_count = 1;
    }
}

// The words joined by single blanks, an empty word written as "".
static const char *
join_original_words (const char *const *words, unsigned count)
{
  ensure_option_obstack ();
  for (unsigned i = 0; i < count; i++)
    {
      if (i)
        obstack_append_byte (&option_obstack, ' ');
      if (words[i][0] == '\0')
        obstack_append_string (&option_obstack, "\"\"");
      else
        obstack_append_string (&option_obstack, words[i]);
    }
  obstack_append_byte (&option_obstack, '\0');
  return static_cast<const char *> (obstack_finish_object (&option_obstack));
}

// The OR of the values of every entry of enumeration VALUES in set SET.
static int64_t
enum_set_mask (const option_enum_arg *values, unsigned set)
{
  int64_t mask = 0;
  for (unsigned j = 0; values[j].arg; j++)
    if ((values[j].flags >> ENUM_ARG_SET_SHIFT) == set)
      mask |= values[j].value;
  return mask;
}

// The state of one decoding: what has been found so far about the option
// word, its argument and the words they take.
struct decode_state
{
  size_t code = OPTCODE_UNKNOWN;
  const option_entry *option = nullptr;
  const char *arg = nullptr;
  int64_t value = 1;
  int64_t enum_mask = 0;
  int errors = 0;
  const char *use_warning = nullptr;
  unsigned result = 1;      // words taken
  unsigned extra_words = 0; // words before the one holding the text
  long adjust = 0;          // matched length minus new prefix length
  unsigned separate_args = 0;
  bool have_separate_arg = false;
  bool separate_flag = false;
  bool joined_flag = false;
};

// Finds the table row of the option word ARGV[0], directly or through a
// remapped prefix (which may span two words).
static void
find_option_code (const char *const *argv, lang_mask mask, decode_state &s)
{
  const char *opt = argv[0];
  s.code = lookup_option (opt + 1, mask);
  for (unsigned i = 0; s.code == OPTCODE_UNKNOWN && i < option_prefix_map_size;
       i++)
    {
      const option_prefix_remap *row = &option_prefix_map[i];
      size_t plen = strlen (row->prefix);
      const char *rest;
      size_t matched;
      if (row->second_word)
        {
          // A two-word spelling: the first word is the prefix itself and
          // the second starts with the row's second word.
          if (strcmp (opt, row->prefix) != 0 || argv[1] == nullptr)
            continue;
          size_t slen = strlen (row->second_word);
          if (strncmp (argv[1], row->second_word, slen) != 0)
            continue;
          rest = argv[1] + slen;
          matched = slen;
        }
      else
        {
          if (strncmp (opt, row->prefix, plen) != 0)
            continue;
          rest = opt + plen;
          matched = plen;
        }
      if (row->needs_character && *rest == '\0')
        continue;
      const char *rewritten = option_concat (row->new_prefix, rest, nullptr);
      s.code = lookup_option (rewritten + 1, mask);
      if (s.code != OPTCODE_UNKNOWN)
        {
          s.extra_words = row->second_word ? 1 : 0;
          s.value = row->negated ? 0 : 1;
          s.adjust = (long) matched - (long) strlen (row->new_prefix);
        }
    }
}

// Takes the option's argument: the rest of its word for a joined option,
// the following word or words for a separate one.
static void
take_argument_words (const char *const *argv, lang_mask mask, decode_state &s)
{
  if (s.option->var_kind == OPTVAR_SIZE)
    s.value = 0;
  s.result = s.extra_words + 1;
  s.use_warning = s.option->use_warning;
  if (s.option->bits & OPTBIT_DISABLED)
    s.errors |= DECODE_ERR_DISABLED;

  s.separate_flag = separate_arg_possible (s.option, mask);
  s.joined_flag = (s.option->flags & CL_JOINED) != 0;
  if (s.separate_flag)
    s.separate_args = separate_word_count (s.option);

  {
    const char *word = argv[s.extra_words];
    const char *const *next = argv + s.extra_words + 1;
    if (s.joined_flag)
      {
        s.arg = word + s.option->text_length + 1 + s.adjust;
        if (*s.arg == '\0' && !(s.option->bits & OPTBIT_MISSING_OK))
          {
            if (s.separate_flag)
              {
                s.arg = next[0];
                if (s.arg)
                  {
                    s.result++;
                    s.have_separate_arg = true;
                  }
              }
            else
              s.arg = nullptr;
          }
      }
    else if (s.separate_flag)
      {
        s.arg = next[0];
        for (unsigned i = 0; i < s.separate_args; i++)
          {
            if (next[i] == nullptr)
              {
                s.errors |= DECODE_ERR_MISSING_ARG;
                break;
              }
            s.result++;
          }
        s.have_separate_arg = s.arg != nullptr;
      }
  }

  if (s.arg == nullptr && (s.separate_flag || s.joined_flag))
    s.errors |= DECODE_ERR_MISSING_ARG;
}

// Replaces an alias by its target option, with the alias's fixed argument
// and polarity.  False when the alias is ignored or removed, which ends the
// decoding.
static bool
follow_alias (lang_mask mask, decode_state &s)
{
  if (s.option->alias_of != OPTCODE_NONE
      && (!(s.option->bits & OPTBIT_SEPARATE_ALIAS) || s.have_separate_arg))
    {
      size_t target = s.option->alias_of;
      if (target == OPTCODE_IGNORED || target == OPTCODE_REMOVED)
        {
          s.code = target;
          s.arg = nullptr;
          return false;
        }
      tovra_check_in ("decode_cmdline_option", target < option_table_size);
      const option_entry *new_option = &option_table[target];
      tovra_check_in ("decode_cmdline_option",
                      new_option->alias_of == OPTCODE_NONE);

      if (s.option->negative_alias_argument)
        {
          tovra_check_in ("decode_cmdline_option",
                          s.option->alias_argument != nullptr);
          s.arg = s.value ? s.option->alias_argument
                          : s.option->negative_alias_argument;
          s.value = 1;
        }
      else if (s.option->alias_argument)
        s.arg = s.option->alias_argument;

      if (s.option->bits & OPTBIT_NEGATIVE_ALIAS)
        s.value = !s.value;

      s.code = target;
      s.option = new_option;
      s.separate_flag = separate_arg_possible (s.option, mask);
      s.joined_flag = (s.option->flags & CL_JOINED) != 0;
      if (!(s.errors & DECODE_ERR_MISSING_ARG))
        {
          if (s.separate_flag || s.joined_flag)
            {
              if ((s.option->bits & OPTBIT_MISSING_OK) && s.arg == nullptr)
                s.arg = "";
              tovra_check_in ("decode_cmdline_option", s.arg != nullptr);
            }
          else
            tovra_check_in ("decode_cmdline_option", s.arg == nullptr);
        }
      if (s.use_warning == nullptr)
        s.use_warning = s.option->use_warning;
      if (s.option->bits & OPTBIT_DISABLED)
        s.errors |= DECODE_ERR_DISABLED;
    }
  return true;
}

// Marks an option that the languages of MASK do not accept ("-Werror=foo"
// also by the warning it names).
static void
check_option_language (const char *opt, lang_mask mask, decode_state &s)
{
  if (!option_ok_for_language (s.option, mask))
    s.errors |= DECODE_ERR_WRONG_LANG;
  else if (strcmp (s.option->text, "-Werror=") == 0 && strlen (opt) >= 8)
    {
      // Check the named warning too: "-Werror=foo" looks up "Wfoo".
      size_t warning_code = werror_named_warning (opt + 8, mask);
      if (warning_code < option_table_size
          && !option_ok_for_language (&option_table[warning_code], mask))
        s.errors |= DECODE_ERR_WRONG_LANG;
    }
}

size_t
werror_named_warning (const char *arg, lang_mask mask)
{
  if (strchr (arg, ',') != nullptr)
    return OPTCODE_UNKNOWN;
  char *warning = concat_strings ("W", arg, nullptr);
  size_t code = lookup_option (warning, mask);
  free (warning);
  // An alias stands for its target, whose languages count (as when the
  // warning is applied): "-Werror=format" names "-Wformat=".
  if (code < option_table_size
      && option_table[code].alias_of < option_table_size)
    code = option_table[code].alias_of;
  return code < option_table_size ? code : OPTCODE_UNKNOWN;
}

// The argument in lower case, for options that ask for it.
static void
lower_case_argument (decode_state &s)
{
  if (s.arg && (s.option->bits & OPTBIT_TOLOWER))
    {
      ensure_option_obstack ();
      size_t len = strlen (s.arg);
      char *lower
        = static_cast<char *> (obstack_allocate (&option_obstack, len + 1));
      for (size_t i = 0; i < len; i++)
        lower[i] = (char) char_lower_map[(unsigned char) s.arg[i]];
      lower[len] = '\0';
      s.arg = lower;
    }
}

// The items of a comma-separated enumeration argument: their values ORed
// together as the result, their masks ORed into the state's mask; a bad or
// repeated item is an error.
static int64_t
parse_enum_list (const option_enum *e, lang_mask mask, decode_state &s)
{
  uint64_t used_sets = 0;
  int64_t items_value = 0;
  const char *p = s.arg;
  for (;;)
    {
      const char *comma = strchr (p, ',');
      size_t len = comma ? (size_t) (comma - p) : strlen (p);
      int64_t item_value;
      long idx = len == 0
                   ? -1
                   : enum_arg_lookup (e->values, p, len, &item_value, mask);
      if (idx < 0)
        {
          s.errors |= DECODE_ERR_BAD_ENUM_SET;
          break;
        }
      unsigned set = e->values[idx].flags >> ENUM_ARG_SET_SHIFT;
      int64_t item_mask;
      if (s.option->kind_value == OPTENUM_SET_LIST)
        {
          tovra_check_in ("decode_cmdline_option", set >= 1 && set <= 64);
          uint64_t bit = 1ull << (set - 1);
          if (used_sets & bit)
            {
              s.errors |= DECODE_ERR_BAD_ENUM_SET;
              break;
            }
          used_sets |= bit;
          item_mask = enum_set_mask (e->values, set);
        }
      else
        {
          tovra_check_in ("decode_cmdline_option", set == 0);
          item_mask = item_value;
        }
      items_value |= item_value;
      s.enum_mask |= item_mask;
      if (!comma)
        break;
      p = comma + 1;
    }
  return items_value;
}

// The value of an integer or enumerated argument.
static void
interpret_argument_value (lang_mask mask, decode_state &s)
{
  if (s.arg && (s.option->bits & (OPTBIT_UINTEGER | OPTBIT_WIDE_INT)))
    {
      int error = 0;
      if (*s.arg == '\0')
        s.value = 0;
      else
        s.value = (int64_t) parse_integer_argument (
          s.arg, &error, (s.option->bits & OPTBIT_SIZE_SUFFIX) != 0);
      if (error)
        s.errors |= DECODE_ERR_BAD_UINT;
      if (s.option->highest != -1
          && (s.value < s.option->lowest || s.value > s.option->highest))
        s.errors |= DECODE_ERR_RANGE;
    }
  else if (s.arg && s.option->var_kind == OPTVAR_ENUM)
    {
      tovra_check_in ("decode_cmdline_option",
                      s.option->enum_index < option_enum_table_size);
      const option_enum *e = &option_enum_table[s.option->enum_index];
      if (s.option->kind_value == OPTENUM_SINGLE)
        {
          tovra_check_in ("decode_cmdline_option", s.value == 1);
          int64_t found;
          if (enum_arg_lookup (e->values, s.arg, 0, &found, mask) >= 0)
            {
              const char *spelling = nullptr;
              s.value = found;
              bool canonical
                = enum_value_spelling (e->values, &spelling, (int) found, mask);
              tovra_check_in ("decode_cmdline_option", spelling != nullptr);
              if (canonical)
                s.arg = spelling;
            }
          else
            s.errors |= DECODE_ERR_BAD_ENUM;
        }
      else
        {
          int64_t items_value = parse_enum_list (e, mask, s);
          if (s.value == 1)
            s.value = items_value;
          else
            tovra_check_in ("decode_cmdline_option", s.value == 0);
        }
    }
}

// Fills DECODED from the finished state: code, argument, value, errors and
// the canonical words.
static void
fill_decoded_option (const char *const *argv, const decode_state &s,
                     decoded_option *decoded)
{
  decoded->code = s.code;
  decoded->arg = s.arg;
  decoded->value = s.value;
  decoded->mask = s.enum_mask;
  decoded->errors = s.errors;
  decoded->use_warning = s.use_warning;

  if (s.code == OPTCODE_UNKNOWN)
    tovra_check_in ("decode_cmdline_option", s.result == 1);
  tovra_check_in ("decode_cmdline_option", s.result >= 1 && s.result <= 4);

  decoded->canonical_count = s.result;
  for (unsigned i = 0; i < 4; i++)
    decoded->canonical[i]
      = (i < s.result && s.code == OPTCODE_UNKNOWN) ? argv[i] : nullptr;

  if (s.code != OPTCODE_UNKNOWN && s.code != OPTCODE_IGNORED
      && s.code != OPTCODE_REMOVED)
    {
      generate_canonical_option (s.code, s.arg, s.value, decoded);
      if (s.separate_args > 1)
        {
          unsigned i;
          for (i = 0; i < s.separate_args; i++)
            {
              const char *word = argv[s.extra_words + 1 + i];
              if (word == nullptr)
                break;
              decoded->canonical[1 + i] = word;
            }
          decoded->canonical_count = s.result;
        }
    }
}

unsigned
decode_cmdline_option (const char *const *argv, lang_mask mask,
                       decoded_option *decoded)
{
  const char *opt = argv[0];
  decode_state s;
  find_option_code (argv, mask, s);
  if (s.code == OPTCODE_UNKNOWN)
    {
      s.arg = opt;
      s.value = 1;
      s.extra_words = 0;
    }
  else if (s.value == 0 && (option_table[s.code].bits & OPTBIT_REJECT_NEGATIVE))
    {
      s.code = OPTCODE_UNKNOWN;
      s.arg = opt;
      s.errors = DECODE_ERR_NEGATIVE;
      s.extra_words = 0;
    }
  else
    {
      s.option = &option_table[s.code];
      take_argument_words (argv, mask, s);
      if (follow_alias (mask, s))
        {
          check_option_language (opt, mask, s);
          lower_case_argument (s);
          interpret_argument_value (mask, s);
        }
    }
  fill_decoded_option (argv, s, decoded);
  decoded->original_text = join_original_words (argv, s.result);
  return s.result;
}

void
generate_option (size_t code, const char *arg, int64_t value, lang_mask mask,
                 decoded_option *decoded)
{
  tovra_check (code < option_table_size);
  const option_entry *option = &option_table[code];

  decoded->code = code;
  decoded->use_warning = nullptr;
  decoded->arg = arg;
  decoded->value = value;
  decoded->mask = 0;
  decoded->errors
    = option_ok_for_language (option, mask) ? 0 : DECODE_ERR_WRONG_LANG;
  generate_canonical_option (code, arg, value, decoded);
  switch (decoded->canonical_count)
    {
    case 1:
      decoded->original_text = decoded->canonical[0];
      break;
    case 2:
      decoded->original_text = option_concat (decoded->canonical[0], " ",
                                              decoded->canonical[1], nullptr);
      break;
    default:
      tovra_unreachable ();
    }
}

void
make_input_file_option (const char *word, decoded_option *decoded)
{
  decoded->code = OPTCODE_INPUT_FILE;
  decoded->use_warning = nullptr;
  decoded->arg = word;
  decoded->original_text = word;
  decoded->canonical[0] = word;
  decoded->canonical[1] = nullptr;
  decoded->canonical[2] = nullptr;
  decoded->canonical[3] = nullptr;
  decoded->canonical_count = 1;
  decoded->value = 1;
  decoded->mask = 0;
  decoded->errors = 0;
}

// Whether an element of the command line may be cancelled by a later one
// (or cancel an earlier one): options with a negation ring, except joined
// ones that are not their own negation.
static bool
cancellable_option_p (size_t code)
{
  const option_entry *opt = &option_table[code];
  if (opt->negation < 0)
    return false;
  if ((opt->flags & CL_JOINED)
      && !((opt->bits & OPTBIT_REJECT_NEGATIVE)
           && (size_t) opt->negation == code))
    return false;
  return true;
}

// Mark in REACHED every option that a later occurrence of LATER cancels:
// those met following the negation ring from LATER until it comes back to
// LATER (LATER itself included when the ring closes).
static void
mark_cancelled_by (size_t later, bool *reached)
{
  int32_t n = option_table[later].negation;
  for (unsigned steps = 0; steps <= option_table_size; steps++)
    {
      if (n < 0 || (size_t) n >= option_table_size)
        return;
      reached[n] = true;
      if ((size_t) n == later)
        return;
      n = option_table[n].negation;
    }
}

// Drop the options that a later one cancels.  Walking backwards, each
// element is checked against the options cancelled by the elements after
// it, so the whole pass is linear in the number of elements.
static void
prune_options (decoded_option **decoded_options, unsigned *count)
{
  decoded_option *old = *decoded_options;
  unsigned old_count = *count;
  bool *keep = static_cast<bool *> (
    calloc_or_die (old_count ? old_count : 1, sizeof (bool)));
  bool *cancelled
    = static_cast<bool *> (calloc_or_die (option_table_size, sizeof (bool)));
  bool *ring_marked
    = static_cast<bool *> (calloc_or_die (option_table_size, sizeof (bool)));
  long last_complain = -1;
  long last_color = -1;

  for (unsigned i = old_count; i-- > 0;)
    {
      const decoded_option *d = &old[i];
      if ((d->errors & ~DECODE_ERR_WRONG_LANG) || d->code >= option_table_size)
        {
          keep[i] = true;
          continue;
        }
      bool candidate = cancellable_option_p (d->code);
      if (d->code == OPT_Wcomplain_wrong_lang)
        {
          tovra_check (i != 0);
          if (last_complain < 0)
            last_complain = i;
        }
      else if (d->code == OPT_fdiagnostics_color_)
        {
          tovra_check (i != 0);
          if (last_color < 0)
            last_color = i;
        }
      else
        keep[i] = !candidate || !cancelled[d->code];

      // This element may cancel the ones before it.
      if (candidate && !ring_marked[d->code])
        {
          ring_marked[d->code] = true;
          mark_cancelled_by (d->code, cancelled);
        }
    }

  // The options that govern how the others are reported take effect
  // first.  They are not among the kept ones, so the array, compacted in
  // place (a link can name a great many inputs), has room for them.
  decoded_option complain = {}, color = {};
  if (last_complain >= 0)
    complain = old[last_complain];
  if (last_color >= 0)
    color = old[last_color];
  unsigned n = 0;
  for (unsigned i = 0; i < old_count; i++)
    if (keep[i])
      {
        if (n != i)
          old[n] = old[i];
        n++;
      }

  unsigned front = (unsigned) (last_complain >= 0) + (last_color >= 0);
  if (front && n > 0)
    {
      memmove (old + 1 + front, old + 1, (n - 1) * sizeof *old);
      unsigned pos = 1;
      if (last_complain >= 0)
        old[pos++] = complain;
      if (last_color >= 0)
        old[pos++] = color;
      n += front;
    }

  free (keep);
  free (cancelled);
  free (ring_marked);
  *decoded_options = old;
  *count = n;
}

void
decode_command_line (unsigned argc, const char **argv, lang_mask mask,
                     decoded_option **decoded_options, unsigned *decoded_count)
{
  unsigned allocated = argc ? argc : 1;
  decoded_option *decoded = static_cast<decoded_option *> (
    malloc_or_die (allocated * sizeof (decoded_option)));

  const char *program = argc > 0 && argv[0] ? argv[0] : "";
  make_input_file_option (program, &decoded[0]);
  decoded[0].code = OPTCODE_PROGRAM_NAME;
  unsigned n = 1;

  static const char *const plain_output[] = {
    "-fno-diagnostics-show-caret",
    "-fno-diagnostics-show-line-numbers",
    "-fdiagnostics-color=never",
    "-fdiagnostics-urls=never",
    "-fdiagnostics-path-format=separate-events",
    "-fdiagnostics-text-art-charset=none",
  };

  for (unsigned i = 1; i < argc;)
    {
      const char *word = argv[i];
      if (word[0] != '-' || word[1] == '\0')
        {
          make_input_file_option (word, &decoded[n++]);
          i++;
          continue;
        }
      if (strcmp (word, "--param") == 0 && i + 1 < argc)
        {
          argv[i + 1] = option_concat ("--param=", argv[i + 1], nullptr);
          i++;
          continue;
        }
      if (strcmp (word, "-fdiagnostics-plain-output") == 0)
        {
          const unsigned words = sizeof plain_output / sizeof plain_output[0];
          // Room for the rest of the line after these six elements.
          unsigned needed = n + words + (argc - i - 1);
          if (needed > allocated)
            {
              allocated = needed > 2 * allocated ? needed : 2 * allocated;
              decoded = static_cast<decoded_option *> (
                realloc_or_die (decoded, allocated * sizeof (decoded_option)));
            }
          for (unsigned k = 0; k < words; k++)
            {
              const char *one[2] = {plain_output[k], nullptr};
              decode_cmdline_option (one, mask, &decoded[n++]);
            }
          i++;
          continue;
        }
      // The decoder looks at most four words ahead and stops at a null;
      // never let it look past argc.
      const char *window[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
      for (unsigned k = 0; k < 4 && i + k < argc; k++)
        window[k] = argv[i + k];
      unsigned used = decode_cmdline_option (window, mask, &decoded[n++]);
      i += used;
    }

  prune_options (&decoded, &n);
  *decoded_options = static_cast<decoded_option *> (
    realloc_or_die (decoded, (n ? n : 1) * sizeof (decoded_option)));
  *decoded_count = n;
}

void
add_misspelling_candidates (vec<const char *> *candidates,
                            const option_entry *option, const char *text)
{
  tovra_check (candidates != nullptr && option != nullptr && text != nullptr);
  if (remapping_prefix_p (option))
    return;

  candidates->safe_push (strdup_or_die (text + 1));
  for (unsigned i = 0; i < option_prefix_map_size; i++)
    {
      const option_prefix_remap *row = &option_prefix_map[i];
      if ((option->bits & OPTBIT_REJECT_NEGATIVE) && row->negated)
        continue;
      size_t nlen = strlen (row->new_prefix);
      if (strncmp (text, row->new_prefix, nlen) == 0)
        candidates->safe_push (
          concat_strings (row->prefix + 1, text + nlen, nullptr));
    }

  if (strncmp (text, "--param=", 8) == 0)
    {
      char *spaced = strdup_or_die (text + 1);
      spaced[6] = ' ';
      candidates->safe_push (spaced);
    }
}
