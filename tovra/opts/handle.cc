// Handling of decoded options: reporting what decoding found wrong, storing
// each option's value into its variable of the options record (and marking
// the set twin), and running the caller's option handlers.

#include "tovra/opts.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "tovra/diagnostic.h"
#include "tovra/opts/target-hooks.h"
#include "tovra/spellcheck.h"
#include "utility/check.h"
#include "utility/checked-alloc.h"

// Reads an option variable of either width by copying bytes, so its address need not be aligned
// for the type; a narrow int is sign-extended to 64 bits on return.
int64_t
read_int_var (const void *var, bool wide)
{
  if (wide)
    {
      int64_t v;
      memcpy (&v, var, sizeof v);
      return v;
    }
  int v;
  memcpy (&v, var, sizeof v);
  return v;
}

// Writes VALUE in the same layout read_int_var reads; for a narrow variable the cast keeps only an
// int's worth, so callers that must refuse out-of-range values check before calling.
static void
write_int_var (void *var, bool wide, int64_t value)
{
  if (wide)
    memcpy (var, &value, sizeof value);
  else
    {
      int v = (int) value;
      memcpy (var, &v, sizeof v);
    }
}

// A bit option: its bits set in the variable (or cleared, by the option's
// kind and polarity), and always set in the set twin.
static void
store_bit_option (const option_entry *option, void *var, void *set_var,
                  bool wide, int64_t value)
{
  // kind_value holds the mask of bits this option controls in the variable.
  int64_t bits = option->kind_value;
  int64_t current = read_int_var (var, wide);
  // Bits are set when a nonzero value meets a BIT_SET option or a zero value meets a BIT_CLEAR
  // one, and cleared in the other two cases; e.g. a BIT_CLEAR option given value 1 clears its
  // bits.
  if ((value != 0) == (option->var_kind == OPTVAR_BIT_SET))
    current |= bits;
  else
    current &= ~bits;
  write_int_var (var, wide, current);
  // The set twin gets the same bits ORed in whatever the polarity, so it records which bits were
  // given, not what they were set to.
  if (set_var)
    write_int_var (set_var, wide, read_int_var (set_var, wide) | bits);
}

// An enumerated option: the value (only the bits of MASK when there is
// one) through the enumeration's accessor.
static void
store_enum_option (const option_entry *option, void *var, void *set_var,
                   int64_t value, int64_t mask)
{
  tovra_check_in ("store_option_value",
                  option->enum_index < option_enum_table_size);
  const option_enum *e = &option_enum_table[option->enum_index];
  // With a mask, the variable's bits outside MASK are kept and ORed with VALUE; e.g. current
  // 0b1010, mask 0b0011 and value 0b0001 give 0b1001.
  if (mask)
    e->set (var, (int) (value | (e->get (var) & ~mask)));
  else
    e->set (var, (int) value);
  // The set twin is written as 1 through the same accessor, marking the enumerated option as
  // given.
  if (set_var)
    e->set (set_var, 1);
}

// A deferred option: appended to the variable's list of deferred options
// (made on first use), for the compiler to handle later.
static void
defer_option (size_t code, const char *arg, int64_t value, void *var,
              void *set_var)
{
  deferred_option_holder *holder;
  // The variable holds a pointer to the holder, copied out bytewise; null means nothing has been
  // deferred into this variable yet.
  memcpy (&holder, var, sizeof holder);
  if (holder == nullptr)
    {
      // The new holder is zero-filled and stored back into the variable, so each later deferral of
      // the same variable appends to this one.
      holder = static_cast<deferred_option_holder *> (
        calloc_or_die (1, sizeof *holder));
      memcpy (var, &holder, sizeof holder);
    }
  // The entry keeps ARG as a pointer, with no copy of its text made here, and VALUE cut to int.
  deferred_option_entry entry = {code, arg, (int) value};
  holder->entries.safe_push (entry);
  // The set twin receives the same holder pointer, so both records point at one list.
  if (set_var)
    memcpy (set_var, &holder, sizeof holder);
}

// Dispatches on the option's var_kind to store one decoded value into OPTS and, when OPTS_SET is
// given, mark the matching variable there; a null OPTS_SET stores without marking.
void
store_option_value (options_struct *opts, options_struct *opts_set, size_t code,
                    int64_t value, const char *arg, int kind, location_t loc,
                    diagnostic_context *dc, int64_t mask)
{
  tovra_check (code < option_table_size);
  const option_entry *option = &option_table[code];
  void *var = option_variable (code, opts);
  void *set_var = opts_set ? option_variable (code, opts_set) : nullptr;
  // With no variable in the record nothing happens at all, not even the diagnostic classification
  // below.
  if (var == nullptr)
    return;

  // KIND_UNSPECIFIED leaves the classification alone; any other kind is recorded for this option
  // code at LOC.
  if (kind != KIND_UNSPECIFIED && dc)
    dc->classifier.set_option_diagnostic_kind (dc, (int) code,
                                               (diagnostic_kind) kind, loc);

  bool wide = (option->bits & OPTBIT_WIDE_INT) != 0;
  switch (option->var_kind)
    {
    case OPTVAR_INTEGER:
      // Wide integer variables take the full int64_t with no range check.
      if (!wide)
        {
          // A value parsed from an unsigned argument is compared as
          // unsigned, so that a huge number is refused rather than stored
          // as a negative one.
          bool too_big = (option->bits & OPTBIT_UINTEGER)
                           ? (uint64_t) value > (uint64_t) INT_MAX
                           : value > (int64_t) INT_MAX;
          // E.g. value -1 from an unsigned argument compares as 2^64-1 and is refused, while from
          // a signed argument it passes and is stored as -1; on refusal neither the variable nor
          // the set twin changes.
          if (too_big)
            {
              error_at_loc (loc, "argument to %qs is bigger than %d",
                            option->text, INT_MAX);
              return;
            }
        }
      write_int_var (var, wide, value);
      if (set_var)
        write_int_var (set_var, wide, 1);
      break;

    case OPTVAR_SIZE:
      write_int_var (var, wide, value);
      // Recorded as set whatever the size, 0 included.
      if (set_var)
        write_int_var (set_var, wide, 1);
      break;

    // A nonzero value stores kind_value and zero stores its logical negation: kind_value 3 gives 3
    // or 0, kind_value 0 gives 0 or 1; option_state later compares against kind_value.
    case OPTVAR_EQUAL:
      write_int_var (var, wide,
                     value ? option->kind_value : !option->kind_value);
      if (set_var)
        write_int_var (set_var, wide, 1);
      break;

    case OPTVAR_BIT_CLEAR:
    case OPTVAR_BIT_SET:
      store_bit_option (option, var, set_var, wide, value);
      break;

    // The pointer ARG itself is stored; the set twin gets a non-null pointer to a literal as its
    // mark.
    case OPTVAR_STRING:
      {
        const char *text = arg;
        memcpy (var, &text, sizeof text);
        if (set_var)
          {
            const char *empty = "";
            memcpy (set_var, &empty, sizeof empty);
          }
      }
      break;

    case OPTVAR_ENUM:
      store_enum_option (option, var, set_var, value, mask);
      break;

    case OPTVAR_DEFERRED:
      defer_option (code, arg, value, var, set_var);
      break;

    default:
      // Every var_kind the table uses is handled above.
      tovra_unreachable ();
    }
}

// Joins all CANDIDATES with single spaces into a new buffer returned through JOINED, which the
// caller must free, and returns find_closest_string's suggestion for ARG (the caller handles a
// null hint); at least one candidate is required.
const char *
candidates_list_and_hint (const char *arg, char **joined,
                          const vec<const char *> *candidates)
{
  tovra_check (candidates != nullptr && candidates->length () > 0);
  // Each candidate counts one byte for its following separator; the last separator becomes the
  // terminator, so "a" and "bc" need 2 + 3 = 5 bytes for "a bc".
  size_t len = 0;
  for (unsigned i = 0; i < candidates->length (); i++)
    len += strlen ((*candidates)[i]) + 1;
  char *list = static_cast<char *> (malloc_or_die (len));
  char *p = list;
  for (unsigned i = 0; i < candidates->length (); i++)
    {
      size_t n = strlen ((*candidates)[i]);
      memcpy (p, (*candidates)[i], n);
      p += n;
      *p++ = ' ';
    }
  // Overwrites the final space with the terminator, which is why an empty list is refused above.
  p[-1] = '\0';
  *joined = list;
  return find_closest_string (arg, candidates);
}

// The set number of enumeration entry IDX.
static unsigned
enum_entry_set (const option_enum_arg *values, long idx)
{
  // The flag bits above ENUM_ARG_SET_SHIFT hold the entry's set number, counted from 1; the check
  // keeps it usable as a shift into a 64-bit mask.
  unsigned set = values[idx].flags >> ENUM_ARG_SET_SHIFT;
  tovra_check (set >= 1 && set <= 64);
  return set;
}

// Report an unknown argument (or unknown item) BAD of an enumerated
// option, with the list of valid ones.
static void
report_bad_enum (location_t loc, const option_entry *option, const char *opt,
                 const char *bad, unsigned lang_mask)
{
  const option_enum *e = &option_enum_table[option->enum_index];
  // The guard keeps the error and the note listing valid arguments together as one diagnostic
  // group while it is in scope.
  diagnostic_group_guard group;
  if (e->unknown_message)
    error_at_loc (loc, e->unknown_message, bad);
  else
    error_at_loc (loc, "unrecognized argument in option %qs", opt);

  vec<const char *> candidates = vec<const char *> ();
  // The value list ends at an entry with a null arg; driver-only entries are offered only when
  // LANG_MASK includes CL_DRIVER.
  for (unsigned i = 0; e->values[i].arg; i++)
    if (!(e->values[i].flags & ENUM_ARG_DRIVER_ONLY) || (lang_mask & CL_DRIVER))
      candidates.safe_push (e->values[i].arg);
  // When filtering leaves no candidate, only the error is given, which also keeps
  // candidates_list_and_hint's non-empty precondition.
  if (candidates.length () > 0)
    {
      char *list;
      const char *hint = candidates_list_and_hint (bad, &list, &candidates);
      if (hint)
        inform_at_loc (loc, "valid arguments to %qs are: %s; did you mean %qs?",
                       option->text, list, hint);
      else
        inform_at_loc (loc, "valid arguments to %qs are: %s", option->text,
                       list);
      free (list);
    }
  candidates.release ();
}

// Walk the comma list ARG of an enumerated option again to explain
// DECODE_ERR_BAD_ENUM_SET.  Returns 1 when reported, 0 when the walk found
// nothing; sets *BAD to a new copy of an empty or unknown item, which is
// then reported by the caller.
static int
explain_bad_enum_set (location_t loc, const option_entry *option,
                      const char *opt, const char *arg, unsigned lang_mask,
                      char **bad)
{
  const option_enum *e = &option_enum_table[option->enum_index];
  // In set-list mode each item belongs to a numbered set and a set may appear once; in other modes
  // the walk only checks that each item is known.
  bool set_mode = option->kind_value == OPTENUM_SET_LIST;
  uint64_t used = 0;
  const char *repeat = nullptr;
  size_t repeat_len = 0;
  unsigned repeat_set = 0;

  // First pass: split ARG at commas, look up each item and track the sets used so far as bits of
  // USED.
  for (const char *p = arg;;)
    {
      const char *comma = strchr (p, ',');
      size_t len = comma ? (size_t) (comma - p) : strlen (p);
      int64_t v;
      // An empty item, as in "a,,b" or a trailing comma, counts as unknown without a lookup.
      long idx
        = len == 0 ? -1 : enum_arg_lookup (e->values, p, len, &v, lang_mask);
      // The first empty or unknown item is copied out and 0 returned, so the caller reports it as
      // a bad enumerated argument.
      if (idx < 0)
        {
          *bad = strndup_or_die (p, len);
          return 0;
        }
      if (set_mode)
        {
          unsigned set = enum_entry_set (e->values, idx);
          // Set 3, for instance, maps to bit 0b100.
          uint64_t bit = 1ull << (set - 1);
          // The first item whose set is already used ends the walk, keeping its position, length
          // and set for the second pass.
          if (used & bit)
            {
              repeat = p;
              repeat_len = len;
              repeat_set = set;
              break;
            }
          used |= bit;
        }
      if (!comma)
        break;
      p = comma + 1;
    }
  // No repeat and no unknown item: returns 0 with *BAD untouched, so the caller moves on to its
  // other checks.
  if (repeat == nullptr)
    return 0;

  // Find the earlier item of the same set.
  for (const char *p = arg;;)
    {
      // Second pass from the start: the first item in the repeated set is the earlier one, and
      // every item up to the repeat was already found valid, so the lookup cannot fail here.
      const char *comma = strchr (p, ',');
      size_t len = comma ? (size_t) (comma - p) : strlen (p);
      int64_t v;
      long idx = enum_arg_lookup (e->values, p, len, &v, lang_mask);
      tovra_check (idx >= 0);
      if (enum_entry_set (e->values, idx) == repeat_set)
        {
          char *first = strndup_or_die (p, len);
          char *second = strndup_or_die (repeat, repeat_len);
          diagnostic_group_guard group;
          error_at_loc (loc, "invalid argument in option %qs", opt);
          // Equal text means the same item was given twice; different text means two items of one
          // exclusive set.
          if (strcmp (first, second) == 0)
            inform_at_loc (loc,
                           "%qs specified multiple times in the same "
                           "option",
                           first);
          else
            inform_at_loc (loc,
                           "%qs is mutually exclusive with %qs and "
                           "cannot be specified together",
                           first, second);
          free (first);
          free (second);
          return 1;
        }
      // The earlier item lies before the repeat, so the list cannot end before it is found.
      tovra_check (comma != nullptr);
      p = comma + 1;
    }
}

// Reports at most one message, for the first matching error in the fixed order below, and returns
// true; false means none of these errors applied, leaving the caller to treat the rest.
bool
cmdline_handle_error (location_t loc, const option_entry *option,
                      const char *opt, const char *arg, int errors,
                      unsigned lang_mask)
{
  if (errors & DECODE_ERR_DISABLED)
    {
      error_at_loc (loc,
                    "command-line option %qs is not supported by this "
                    "configuration",
                    opt);
      return true;
    }
  if (errors & DECODE_ERR_MISSING_ARG)
    {
      if (option->missing_arg_message)
        error_at_loc (loc, option->missing_arg_message, opt);
      else
        error_at_loc (loc, "missing argument to %qs", opt);
      return true;
    }
  if (errors & DECODE_ERR_BAD_UINT)
    {
      if (option->bits & OPTBIT_SIZE_SUFFIX)
        error_at_loc (loc,
                      "argument to %qs should be a non-negative integer "
                      "optionally followed by a size unit",
                      option->text);
      else
        error_at_loc (loc, "argument to %qs should be a non-negative integer",
                      option->text);
      return true;
    }
  if (errors & DECODE_ERR_RANGE)
    {
      error_at_loc (loc, "argument to %qs is not between %d and %d",
                    option->text, option->lowest, option->highest);
      return true;
    }
  // The set check needs an argument and an enumerated variable; when it finds nothing to say, the
  // plain bad-enum check below still runs, but reports only when DECODE_ERR_BAD_ENUM is also set.
  if ((errors & DECODE_ERR_BAD_ENUM_SET) && arg
      && option->var_kind == OPTVAR_ENUM)
    {
      char *bad = nullptr;
      if (explain_bad_enum_set (loc, option, opt, arg, lang_mask, &bad))
        return true;
      if (bad)
        {
          report_bad_enum (loc, option, opt, bad, lang_mask);
          free (bad);
          return true;
        }
    }
  if ((errors & DECODE_ERR_BAD_ENUM) && arg && option->var_kind == OPTVAR_ENUM)
    {
      report_bad_enum (loc, option, opt, arg, lang_mask);
      return true;
    }
  return false;
}

bool
run_option_handlers (options_struct *opts, options_struct *opts_set,
                     const decoded_option *decoded, unsigned lang_mask,
                     int kind, location_t loc,
                     const option_handler_set *handlers, bool generated,
                     diagnostic_context *dc)
{
  tovra_check (decoded->code < option_table_size);
  const option_entry *option = &option_table[decoded->code];

  // A generated option is stored with no set record, so it is not marked as given explicitly;
  // handlers still receive OPTS_SET.
  if (option->var_offset != OPTION_NO_VARIABLE)
    store_option_value (opts, generated ? nullptr : opts_set, decoded->code,
                        decoded->value, decoded->arg, kind, loc, dc,
                        decoded->mask);

  // Handlers run in their array order, each only when its mask shares a flag with the option; the
  // first that returns false stops the rest and makes the result false, and no match at all gives
  // true.
  tovra_check (handlers->handler_count <= OPTION_HANDLERS_MAX);
  for (uint64_t i = 0; i < handlers->handler_count; i++)
    if (handlers->handlers[i].mask & option->flags)
      if (!handlers->handlers[i].handler (opts, opts_set, decoded, lang_mask,
                                          kind, loc, handlers, dc,
                                          handlers->target_hook))
        return false;
  return true;
}

// Builds a decoded option from CODE, ARG and VALUE and sends it down the same store-then-handlers
// path as a command-line option.
bool
apply_generated_option (options_struct *opts, options_struct *opts_set,
                        size_t code, const char *arg, int64_t value,
                        unsigned lang_mask, int kind, location_t loc,
                        const option_handler_set *handlers, bool generated,
                        diagnostic_context *dc)
{
  decoded_option decoded;
  generate_option (code, arg, value, lang_mask, &decoded);
  return run_option_handlers (opts, opts_set, &decoded, lang_mask, kind, loc,
                              handlers, generated, dc);
}

// Handles one decoded command-line option: warns on flagged use, filters unknown, ignored and
// removed codes, reports decode errors, and otherwise stores and handles it, reporting a handler's
// refusal as an unrecognized option.
void
read_cmdline_option (options_struct *opts, options_struct *opts_set,
                     const decoded_option *decoded, location_t loc,
                     unsigned lang_mask, const option_handler_set *handlers,
                     diagnostic_context *dc)
{
  const char *opt = decoded->original_text;

  if (decoded->use_warning)
    warning_at_loc (loc, 0, decoded->use_warning, opt);

  if (decoded->code == OPTCODE_UNKNOWN)
    {
      // The unknown option is reported here only when the callback returns true; either way
      // nothing is stored, and the message shows decoded->arg rather than the original text.
      if (handlers->unknown_option_callback (decoded))
        error_at_loc (loc, "unrecognized command-line option %qs",
                      decoded->arg);
      return;
    }
  if (decoded->code == OPTCODE_IGNORED)
    return;
  if (decoded->code == OPTCODE_REMOVED)
    {
      // A removed switch warns only when its decoded value is nonzero and is otherwise dropped
      // silently.
      if (decoded->value)
        warning_at_loc (loc, 0, "switch %qs is no longer supported", opt);
      return;
    }

  tovra_check (decoded->code < option_table_size);
  const option_entry *option = &option_table[decoded->code];
  // Any decode error stops the option before its value is stored or any handler runs.
  if (decoded->errors)
    {
      if (cmdline_handle_error (loc, option, opt, decoded->arg, decoded->errors,
                                lang_mask))
        return;
      // Once cmdline_handle_error has nothing to say, only the wrong-language error can remain.
      tovra_check (decoded->errors & DECODE_ERR_WRONG_LANG);
      handlers->wrong_lang_callback (decoded, lang_mask);
      return;
    }

  if (!run_option_handlers (opts, opts_set, decoded, lang_mask,
                            KIND_UNSPECIFIED, loc, handlers, false, dc))
    error_at_loc (loc, "unrecognized command-line option %qs", opt);
}

// Sets the diagnostic kind of CODE, after one level of alias resolution, and with IMPLY also
// applies the option as if given, with value 1 unless its argument supplies one.
void
control_warning_option (unsigned code, int kind, const char *arg, bool imply,
                        location_t loc, unsigned lang_mask,
                        const option_handler_set *handlers,
                        options_struct *opts, options_struct *opts_set,
                        diagnostic_context *dc)
{
  tovra_check (code < option_table_size);
  const option_entry *option = &option_table[code];
  // An alias is followed one level: its fixed argument replaces ARG and its target replaces CODE;
  // separate and negative aliases are refused by the checks.
  if (option->alias_of != OPTCODE_NONE)
    {
      tovra_check (!(option->bits & OPTBIT_SEPARATE_ALIAS));
      tovra_check (!(option->bits & OPTBIT_NEGATIVE_ALIAS));
      if (option->alias_argument)
        arg = option->alias_argument;
      code = option->alias_of;
      // An alias of an ignored or removed option does nothing, not even classification.
      if (code == OPTCODE_IGNORED || code == OPTCODE_REMOVED)
        return;
      tovra_check (code < option_table_size);
      option = &option_table[code];
    }

  if (dc)
    dc->classifier.set_option_diagnostic_kind (dc, (int) code,
                                               (diagnostic_kind) kind, loc);
  if (!imply)
    return;

  int64_t value = 1;
  int64_t mask = 0;
  if (option->var_kind == OPTVAR_INTEGER || option->var_kind == OPTVAR_SIZE
      || option->var_kind == OPTVAR_ENUM)
    {
      // An empty argument counts as absent unless OPTBIT_MISSING_OK, so a joined option given ""
      // reports a missing argument.
      if (arg && *arg == '\0' && !(option->bits & OPTBIT_MISSING_OK))
        arg = nullptr;
      if ((option->flags & CL_JOINED) && arg == nullptr)
        {
          cmdline_handle_error (loc, option, option->text, arg,
                                DECODE_ERR_MISSING_ARG, lang_mask);
          return;
        }
      // Unsigned and wide options take their value from ARG, with 0 when there is no argument
      // text; a parse error is reported as a bad unsigned integer and nothing is applied.
      if (option->bits & (OPTBIT_UINTEGER | OPTBIT_WIDE_INT))
        {
          int error = 0;
          value = (arg && *arg) ? (int64_t) parse_integer_argument (
                    arg, &error, (option->bits & OPTBIT_SIZE_SUFFIX) != 0)
                                : 0;
          if (error)
            {
              cmdline_handle_error (loc, option, option->text, arg,
                                    DECODE_ERR_BAD_UINT, lang_mask);
              return;
            }
        }
      // A known enumerated word gives its value, and ARG is replaced by enum_value_spelling's
      // spelling of that value when that returns true; an unknown word is reported and nothing is
      // applied.
      if (option->var_kind == OPTVAR_ENUM && arg)
        {
          const option_enum *e = &option_enum_table[option->enum_index];
          int64_t found;
          if (enum_arg_lookup (e->values, arg, 0, &found, lang_mask) >= 0)
            {
              const char *spelling = nullptr;
              value = found;
              if (enum_value_spelling (e->values, &spelling, (int) found,
                                       lang_mask))
                arg = spelling;
            }
          else
            {
              cmdline_handle_error (loc, option, option->text, arg,
                                    DECODE_ERR_BAD_ENUM, lang_mask);
              return;
            }
        }
    }

  // Passes false for GENERATED, so the option is marked in OPTS_SET as explicitly given.
  apply_generated_option (opts, opts_set, code, arg, value, lang_mask, kind,
                          loc, handlers, false, dc);
  (void) mask;
}

// Returns 1 for enabled, 0 for disabled and -1 when the option has no variable or its kind has no
// on/off state.
int
option_state (size_t code, unsigned lang_mask, const options_struct *opts)
{
  tovra_check (code < option_table_size);
  const option_entry *option = &option_table[code];
  // A language-specific option that none of LANG_MASK's languages takes reads as 0 without looking
  // at the variable; CL_COMMON options are exempt.
  if (!(option->flags & CL_COMMON) && (option->flags & CL_ALL_LANGUAGES)
      && !(option->flags & lang_mask & CL_ALL_LANGUAGES))
    return 0;

  const void *var = option_variable (code, opts);
  if (var == nullptr)
    return -1;
  bool wide = (option->bits & OPTBIT_WIDE_INT) != 0;
  int64_t v;
  switch (option->var_kind)
    {
    case OPTVAR_STRING:
    case OPTVAR_ENUM:
    case OPTVAR_DEFERRED:
      return -1;
    case OPTVAR_INTEGER:
      v = read_int_var (var, wide);
      // The sign of the integer decides, so a negative value gives -1.
      return v == 0 ? 0 : v > 0 ? 1 : -1;
    case OPTVAR_EQUAL:
      return read_int_var (var, wide) == option->kind_value;
    case OPTVAR_BIT_CLEAR:
      return (read_int_var (var, wide) & option->kind_value) == 0;
    case OPTVAR_BIT_SET:
      return (read_int_var (var, wide) & option->kind_value) != 0;
    case OPTVAR_SIZE:
      // A size option is off only at -1; 0 and any other value count as enabled.
      return read_int_var (var, wide) != -1;
    default:
      tovra_unreachable ();
    }
}

// Points VIEW at the bytes of CODE's value in OPTS and sets its size; returns false, leaving VIEW
// untouched, when there is no variable or the option is deferred.
bool
option_value_view_fill (const options_struct *opts, size_t code,
                        option_value_view *view)
{
  tovra_check (code < option_table_size);
  const option_entry *option = &option_table[code];
  const void *var = option_variable (code, opts);
  if (var == nullptr || option->var_kind == OPTVAR_DEFERRED)
    return false;
  bool wide = (option->bits & OPTBIT_WIDE_INT) != 0;
  switch (option->var_kind)
    {
    case OPTVAR_INTEGER:
    case OPTVAR_EQUAL:
    case OPTVAR_SIZE:
      view->data = var;
      view->size = wide ? 8 : 4;
      break;
    case OPTVAR_BIT_CLEAR:
    case OPTVAR_BIT_SET:
      // Bit options have no bytes of their own, so their 0/1 state is kept in view->flag and VIEW
      // points into itself; with every language bit in the mask the language test in option_state
      // never gives 0.
      view->flag = (char) option_state (code, ~0u, opts);
      view->data = &view->flag;
      view->size = 1;
      break;
    case OPTVAR_STRING:
      {
        const char *text;
        memcpy (&text, var, sizeof text);
        // A null string is viewed as empty, with size 1 for its terminator.
        if (text == nullptr)
          text = "";
        view->data = text;
        view->size = strlen (text) + 1;
      }
      break;
    case OPTVAR_ENUM:
      view->data = var;
      view->size = option_enum_table[option->enum_index].variable_size;
      break;
    default:
      tovra_unreachable ();
    }
  return true;
}

bool
target_handle_option (options_struct *opts, options_struct *opts_set,
                      const decoded_option *decoded, unsigned, int kind,
                      location_t loc, const option_handler_set *,
                      diagnostic_context *dc, target_hook_fn)
{
  // Only the main diagnostic context and an unspecified kind are accepted before the target hook
  // takes the option.
  tovra_check (dc == main_dc);
  tovra_check (kind == KIND_UNSPECIFIED);
  return target_common_hooks.option_hook (opts, opts_set, decoded, loc);
}
