// Accessors of the generated option tables: the variable of an option in an
// options record, and the translation between enumeration words and values.
// Also the prefix remapping table and the program's option records.

#include "tovra/opts.h"

#include <cstring>

#include "utility/check.h"

options_struct program_options;
options_struct program_options_set;

// Tried in this order; a row with a second word (the empty string matches any
// word) looks at the word that follows the one with the prefix.
const option_prefix_remap option_prefix_map[] = {
  {"-Wno-", nullptr, "-W", false, true},
  {"-fno-", nullptr, "-f", false, true},
  {"-gno-", nullptr, "-g", false, true},
  {"-mno-", nullptr, "-m", false, true},
  {"--debug=", nullptr, "-g", false, false},
  {"--machine-", nullptr, "-m", true, false},
  {"--machine-no-", nullptr, "-m", false, true},
  {"--machine=", nullptr, "-m", false, false},
  {"--machine=no-", nullptr, "-m", false, true},
  {"--machine", "", "-m", false, false},
  {"--machine", "no-", "-m", false, true},
  {"--optimize=", nullptr, "-O", false, false},
  {"--std=", nullptr, "-std=", false, false},
  {"--std", "", "-std=", false, false},
  {"--warn-", nullptr, "-W", true, false},
  {"--warn-no-", nullptr, "-W", false, true},
  {"--", nullptr, "-f", true, false},
  {"--no-", nullptr, "-f", false, true},
};
const unsigned int option_prefix_map_size
  = sizeof option_prefix_map / sizeof option_prefix_map[0];

const void *
option_variable (size_t code, const options_struct *opts)
{
  tovra_check (code < option_table_size);
  unsigned offset = option_table[code].var_offset;
  if (offset == OPTION_NO_VARIABLE)
    return nullptr;
  return reinterpret_cast<const char *> (opts) + offset;
}

void *
option_variable (size_t code, options_struct *opts)
{
  return const_cast<void *> (
    option_variable (code, static_cast<const options_struct *> (opts)));
}

// Whether an enumeration word may be used under LANG_MASK.
static bool
enum_arg_ok_for_mask (const option_enum_arg *entry, lang_mask lang_mask)
{
  return !(entry->flags & ENUM_ARG_DRIVER_ONLY) || (lang_mask & CL_DRIVER);
}

long
enum_arg_lookup (const option_enum_arg *values, const char *text, size_t len,
                 int64_t *value, lang_mask lang_mask)
{
  for (long i = 0; values[i].arg != nullptr; i++)
    {
      const option_enum_arg *entry = &values[i];
      bool match;
      if (len == 0)
        match = strcmp (entry->arg, text) == 0;
      else
        match
          = (strncmp (entry->arg, text, len) == 0 && entry->arg[len] == '\0');
      if (match && enum_arg_ok_for_mask (entry, lang_mask))
        {
          *value = entry->value;
          return i;
        }
    }
  return -1;
}

bool
opt_enum_arg_to_value (size_t code, const char *arg, int *value,
                       lang_mask lang_mask)
{
  tovra_check (code < option_table_size);
  const option_entry *option = &option_table[code];
  tovra_check (option->var_kind == OPTVAR_ENUM);
  tovra_check (option->enum_index < option_enum_table_size);

  int64_t wide_value;
  if (enum_arg_lookup (option_enum_table[option->enum_index].values, arg, 0,
                       &wide_value, lang_mask)
      < 0)
    return false;
  *value = static_cast<int> (wide_value);
  return true;
}

bool
enum_value_spelling (const option_enum_arg *values, const char **spelling,
                     int value, lang_mask lang_mask)
{
  for (unsigned i = 0; values[i].arg != nullptr; i++)
    if ((values[i].flags & ENUM_ARG_CANONICAL) && values[i].value == value
        && enum_arg_ok_for_mask (&values[i], lang_mask))
      {
        *spelling = values[i].arg;
        return true;
      }

  for (unsigned i = 0; values[i].arg != nullptr; i++)
    if (values[i].value == value
        && enum_arg_ok_for_mask (&values[i], lang_mask))
      {
        *spelling = values[i].arg;
        return false;
      }

  *spelling = nullptr;
  return false;
}
