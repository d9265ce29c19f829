// Options that switch other options: the generated implication rows run
// after an option is handled, for the language-independent options and for
// each language; and the mirror of the warning settings that the
// preprocessor library keeps in its own settings record.

#include "tovra/opts/common-handler.h"

#include <cstddef>
#include <cstring>

#include "utility/check.h"
#include "vexprep.h"

// Returns whether the user set option CODE, judged from the twin record OPTS_SET rather than from
// the option's value. It gives false for a null record, a code at or past option_table_size, or an
// option with no variable. Otherwise the test depends on the variable's kind: a string or deferred
// pointer counts as set when it is non-null, a size when it is non-zero, and a bit option when its
// mask bits are present. For example, kind_value 0x4 with a stored 0x6 gives true.
bool
option_user_set (size_t code, const options_struct *opts_set)
{
  if (opts_set == nullptr || code >= option_table_size)
    return false;
  const option_entry *option = &option_table[code];
  const void *var = option_variable (code, opts_set);
  if (var == nullptr)
    return false;
  switch (option->var_kind)
    {
    // A string option records that it was set by storing a non-null pointer in the twin. memcpy
    // reads the pointer from the untyped variable address.
    case OPTVAR_STRING:
      {
        const char *s;
        memcpy (&s, var, sizeof s);
        return s != nullptr;
      }
    case OPTVAR_BIT_SET:
    case OPTVAR_BIT_CLEAR:
    case OPTVAR_SIZE:
      {
        int64_t v = 0;
        // The width comes from the option entry: a size, or any option marked wide, occupies 8
        // bytes, and every other kind occupies 4. Reading the wrong width would mix in bytes of
        // the next variable.
        if ((option->bits & OPTBIT_WIDE_INT) || option->var_kind == OPTVAR_SIZE)
          memcpy (&v, var, 8);
        else
          {
            int i;
            memcpy (&i, var, 4);
            v = i;
          }
        if (option->var_kind == OPTVAR_SIZE)
          return v != 0;
        // Several bit options can share one variable, so only this option's own mask bits are
        // tested, not the whole word.
        return (v & option->kind_value) != 0;
      }
    case OPTVAR_ENUM:
      {
        // An enum variable has a width and layout that only its enum table entry knows, so the
        // read goes through that entry's getter.
        const option_enum *e = &option_enum_table[option->enum_index];
        return e->get (var) != 0;
      }
    case OPTVAR_DEFERRED:
      {
        void *p;
        memcpy (&p, var, sizeof p);
        return p != nullptr;
      }
    // Any other kind is treated as a plain integer whose width follows the wide bit.
    default:
      if (option->bits & OPTBIT_WIDE_INT)
        {
          int64_t v;
          memcpy (&v, var, 8);
          return v != 0;
        }
      int i;
      memcpy (&i, var, 4);
      return i != 0;
    }
}

// Returns a writable reference to option CODE's variable in OPTS, so callers can assign through
// it. The variable is assumed to hold an int. The check stops the program when CODE has no
// variable.
int &
option_int (options_struct *opts, size_t code)
{
  void *var = option_variable (code, opts);
  tovra_check (var != nullptr);
  return *static_cast<int *> (var);
}

// Same as option_int, but for a variable that holds a string pointer. Assigning through the
// reference replaces the pointer itself, not the characters it points to.
const char *&
option_string (options_struct *opts, size_t code)
{
  void *var = option_variable (code, opts);
  tovra_check (var != nullptr);
  return *static_cast<const char **> (var);
}

// The value that ROW gives its implied option for the trigger value V.
static int64_t
implied_value (const option_implication &row, int64_t v, options_struct *opts)
{
  switch (row.rule)
    {
    // Passes the trigger's value through unchanged, so -Wformat=2 gives the implied option 2.
    case IMPLY_VALUE:
      return v;
    // These rules turn any non-zero trigger into a fixed level and keep 0 as 0. For example, a
    // trigger value of 5 under IMPLY_TWO gives 2.
    case IMPLY_ONE:
      return v ? 1 : 0;
    case IMPLY_TWO:
      return v ? 2 : 0;
    case IMPLY_THREE:
      return v ? 3 : 0;
    // Reads the format level from the global program_options, not from OPTS. With -Wformat=1,
    // ABOVE_0 gives 1 and ABOVE_1 gives 0.
    case IMPLY_FORMAT_ABOVE_0:
      return (v && program_options.x_Wformat_ > 0) ? 1 : 0;
    case IMPLY_FORMAT_ABOVE_1:
      return (v && program_options.x_Wformat_ > 1) ? 1 : 0;
    // Ignores V and becomes 1 only when both -Wunused and -Wextra are already on in OPTS.
    case IMPLY_UNUSED_AND_EXTRA:
      return (opts->x_Wunused && opts->x_Wextra) ? 1 : 0;
    // A rule not listed here stops the program through the check. The 0 after it is returned only
    // if the check does not stop.
    default:
      tovra_check (false);
      return 0;
    }
}

// The initial value of option CODE's variable (0 for a kind whose stored
// value is not the value given to the option).
static int64_t
initial_value (size_t code)
{
  // The value is read from options_default_image, the record that init_options_struct copies into
  // each fresh options record.
  const option_entry *option = &option_table[code];
  const void *var = option_variable (code, &options_default_image);
  if (var == nullptr)
    return 0;
  switch (option->var_kind)
    {
    case OPTVAR_INTEGER:
      // read_int_var is told the width from the wide bit, so an 8-byte integer option is not cut
      // to 4 bytes.
      return read_int_var (var, (option->bits & OPTBIT_WIDE_INT) != 0);
    case OPTVAR_ENUM:
      return option_enum_table[option->enum_index].get (var);
    default:
      return 0;
    }
}

// Apply the rows of LIST whose trigger is CODE.  The rows of one trigger
// are consecutive in the generated lists.  A trigger that is turned on
// (VALUE non-zero) only turns warnings on: when a row's rule gives 0 there
// (-Wformat=1 and -Wformat-security, which only level 2 asks for), the
// implied option gets its initial value, so that a warning on by default
// stays on under -Wall; a trigger turned off (-Wno-format) still turns its
// rows off.  What the user set is never touched.
static void
apply_implications (const option_implication_list &list, options_struct *opts,
                    options_struct *opts_set, size_t code, int64_t value,
                    unsigned lang_mask, int kind, location_t loc,
                    const option_handler_set *handlers, diagnostic_context *dc)
{
  // The whole list is scanned and each row's trigger is compared. Nothing here depends on the rows
  // of one trigger being next to each other.
  for (unsigned i = 0; i < list.count; i++)
    {
      const option_implication &row = list.rows[i];
      if (row.trigger != code)
        continue;
      // The check uses the implied option, not the trigger. A -Wno-foo that the user gave
      // therefore survives a later -Wall.
      if (option_user_set (row.implied, opts_set))
        continue;
      int64_t v = implied_value (row, value, opts);
      // With a trigger of -Wformat=1 and rule FORMAT_ABOVE_1, V is 0. The implied option then
      // falls back to its initial value instead of being forced off.
      if (value != 0 && v == 0)
        v = initial_value (row.implied);
      // The implied option is applied with no argument text, only the numeric value V, in the same
      // language mask, kind and location as its trigger.
      apply_generated_option (opts, opts_set, row.implied, nullptr, v,
                              lang_mask, kind, loc, handlers, true, dc);
    }
}

bool
common_handle_option_auto (options_struct *opts, options_struct *opts_set,
                           const decoded_option *decoded, unsigned lang_mask,
                           int kind, location_t loc,
                           const option_handler_set *handlers,
                           diagnostic_context *dc)
{
  // The decoded option may have at most two canonical words. The check stops the program if it has
  // more.
  tovra_check (decoded->canonical_count <= 2);
  // Only the language-independent implication list is applied here. The function always returns
  // true, so it never rejects the option.
  apply_implications (common_option_implications, opts, opts_set, decoded->code,
                      decoded->value, lang_mask, kind, loc, handlers, dc);
  return true;
}

// Defines one handler per language that applies the implication list at index BIT. The handler
// ignores the argument text and always returns true.
#define TOVRA_LANG_AUTO_HANDLER(NAME, BIT)                                     \
  bool NAME##_handle_option_auto (                                             \
    options_struct *opts, options_struct *opts_set, size_t code, const char *, \
    int64_t value, unsigned lang_mask, int kind, location_t loc,               \
    const option_handler_set *handlers, diagnostic_context *dc)                \
  {                                                                            \
    apply_implications (language_option_implications[BIT], opts, opts_set,     \
                        code, value, lang_mask, kind, loc, handlers, dc);      \
    return true;                                                               \
  }
// The number in each use, not the name, chooses the list, so the index must match the position of
// that language's list in language_option_implications.
TOVRA_LANG_AUTO_HANDLER (Ada, 0)
TOVRA_LANG_AUTO_HANDLER (AdaSCIL, 1)
TOVRA_LANG_AUTO_HANDLER (AdaWhy, 2)
TOVRA_LANG_AUTO_HANDLER (C, 3)
TOVRA_LANG_AUTO_HANDLER (CXX, 4)
TOVRA_LANG_AUTO_HANDLER (D, 5)
TOVRA_LANG_AUTO_HANDLER (Fortran, 6)
TOVRA_LANG_AUTO_HANDLER (Go, 7)
TOVRA_LANG_AUTO_HANDLER (LTO, 8)
TOVRA_LANG_AUTO_HANDLER (WpoDump, 9)
TOVRA_LANG_AUTO_HANDLER (Modula2, 10)
TOVRA_LANG_AUTO_HANDLER (ObjC, 11)
TOVRA_LANG_AUTO_HANDLER (ObjCXX, 12)
TOVRA_LANG_AUTO_HANDLER (Rust, 13)
#undef TOVRA_LANG_AUTO_HANDLER

// Where each mirrored warning lives in cpp_settings.
struct cpp_field_place
{
  // The option code whose variable is mirrored.
  size_t code;
  // The byte offset of the mirroring field inside cpp_settings, taken with offsetof.
  size_t offset;
};

// Maps each mirrored warning option to its field in the preprocessor settings record. Both copy
// functions below look fields up here by option code.
static const cpp_field_place cpp_field_places[] = {
  {OPT_Wbidi_chars_, offsetof (cpp_settings, warn_bidi)},
  {OPT_Wbuiltin_macro_redefined,
   offsetof (cpp_settings, warn_builtin_redefined)},
  {OPT_Wc___compat, offsetof (cpp_settings, warn_named_operators)},
  {OPT_Wc__11_compat, offsetof (cpp_settings, warn_cxx11_compat)},
  {OPT_Wc__20_compat, offsetof (cpp_settings, warn_cxx20_compat)},
  {OPT_Wc11_c23_compat, offsetof (cpp_settings, warn_c11_c23_compat)},
  {OPT_Wc90_c99_compat, offsetof (cpp_settings, warn_c90_c99_compat)},
  {OPT_Wcomment, offsetof (cpp_settings, warn_comment_in_comment)},
  {OPT_Wdate_time, offsetof (cpp_settings, warn_date_time)},
  {OPT_Wdeprecated, offsetof (cpp_settings, warn_deprecated)},
  {OPT_Wendif_labels, offsetof (cpp_settings, warn_endif_labels)},
  {OPT_Wexpansion_to_defined,
   offsetof (cpp_settings, warn_expansion_to_defined)},
  {OPT_Winvalid_pch, offsetof (cpp_settings, warn_invalid_pch)},
  {OPT_Winvalid_utf8, offsetof (cpp_settings, warn_invalid_utf8)},
  {OPT_Wliteral_suffix, offsetof (cpp_settings, warn_literal_suffix)},
  {OPT_Wlong_long, offsetof (cpp_settings, warn_long_long)},
  {OPT_Wmissing_include_dirs,
   offsetof (cpp_settings, warn_missing_include_dirs)},
  {OPT_Wmultichar, offsetof (cpp_settings, warn_multichar)},
  {OPT_Wnormalized_, offsetof (cpp_settings, normalization_check)},
  {OPT_Wpedantic, offsetof (cpp_settings, pedantic)},
  {OPT_Wtraditional, offsetof (cpp_settings, warn_traditional)},
  {OPT_Wtrigraphs, offsetof (cpp_settings, warn_trigraphs)},
  {OPT_Wundef, offsetof (cpp_settings, warn_undef)},
  {OPT_Wunicode, offsetof (cpp_settings, warn_unicode)},
  {OPT_Wvariadic_macros, offsetof (cpp_settings, warn_variadic_macros)},
};

// A linear search that returns the first matching offset. SIZE_MAX means that CODE has no field in
// cpp_settings.
static size_t
cpp_field_offset (size_t code)
{
  for (const cpp_field_place &p : cpp_field_places)
    if (p.code == code)
      return p.offset;
  return SIZE_MAX;
}

void
copy_option_to_cpp_settings (const options_struct *opts, size_t code,
                             cpp_settings *settings)
{
  // The loop stops at the first mirror entry for CODE. If CODE has no entry, the settings are left
  // unchanged.
  for (unsigned i = 0; i < cpp_settings_mirror_size; i++)
    {
      const cpp_mirror_entry &m = cpp_settings_mirror[i];
      if (m.code != code)
        continue;
      size_t offset = cpp_field_offset (code);
      // A code that has a mirror entry but no place in cpp_field_places is quietly skipped.
      if (offset == SIZE_MAX)
        return;
      // The option's variable is read as an int, whatever its declared kind.
      int v = *static_cast<const int *> (option_variable (code, opts));
      char *field = reinterpret_cast<char *> (settings) + offset;
      // An INT32 field receives all 4 bytes. Any other field receives one byte: a boolean store
      // writes v != 0, so v = 2 becomes 1, while other stores keep the low byte of v.
      if (m.field == CPP_MIRROR_INT32)
        memcpy (field, &v, 4);
      else
        *field = (char) (m.store == CPP_MIRROR_BOOLEAN ? (v != 0) : v);
      return;
    }
}

void
copy_options_from_cpp_settings (options_struct *opts,
                                const cpp_settings *settings)
{
  // Copies back every mirrored warning that has a known offset, overwriting the option variables
  // in OPTS with the preprocessor's current values.
  for (unsigned i = 0; i < cpp_settings_mirror_size; i++)
    {
      const cpp_mirror_entry &m = cpp_settings_mirror[i];
      size_t offset = cpp_field_offset (m.code);
      if (offset == SIZE_MAX)
        continue;
      const char *field = reinterpret_cast<const char *> (settings) + offset;
      int v;
      // The field's width and sign decide how it is widened to int. A byte of 0xFF gives -1 for
      // SBYTE and 255 for an unsigned byte.
      if (m.field == CPP_MIRROR_INT32)
        memcpy (&v, field, 4);
      else if (m.field == CPP_MIRROR_SBYTE)
        v = (signed char) *field;
      else
        v = (unsigned char) *field;
      *static_cast<int *> (option_variable (m.code, opts)) = v;
    }
}
