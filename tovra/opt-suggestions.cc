// The option suggester: the lazily built list of every accepted option
// spelling, searched for hints and for completions.

#include "tovra/opt-suggestions.h"
#include "tovra/opts/common-handler.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tovra/opts.h"
#include "tovra/opts/target-hooks.h"
#include "tovra/spellcheck.h"
#include "utility/check.h"
#include "utility/checked-alloc.h"
#include "utility/strings.h"

option_suggester::~option_suggester ()
{
  if (m_option_suggestions == nullptr)
    return;
  vec<const char *> &strings = m_option_suggestions->strings;
  for (unsigned i = 0; i < strings.length (); i++)
    free (const_cast<char *> (strings[i]));
  strings.release ();
  free (m_option_suggestions);
}

const char *
option_suggester::suggest_option (const char *bad_opt)
{
  // Built on first use with no prefix, so the target hook gets a null prefix here.
  if (m_option_suggestions == nullptr)
    build_option_suggestions (nullptr);
  tovra_check (m_option_suggestions != nullptr);
  return find_closest_string (bad_opt, &m_option_suggestions->strings);
}

void
option_suggester::get_completions (const char *option_prefix,
                                   vec<char *> *results)
{
  // A null or empty prefix adds nothing to RESULTS and builds nothing.
  if (option_prefix == nullptr || option_prefix[0] == '\0')
    return;
  // Only one leading '-' is dropped, because stored spellings lack their first '-'. For example,
  // "-Wal" is searched as "Wal".
  if (option_prefix[0] == '-')
    option_prefix++;
  // The list is built once, with the prefix of the first call that needs it. Later calls with
  // other prefixes search that same list.
  if (m_option_suggestions == nullptr)
    build_option_suggestions (option_prefix);
  tovra_check (m_option_suggestions != nullptr);

  size_t length = strlen (option_prefix);
  const vec<const char *> &strings = m_option_suggestions->strings;
  for (unsigned i = 0; i < strings.length (); i++)
    {
      const char *candidate = strings[i];
      // Each match gets its '-' back as a new string. For example, prefix "Wal" against a stored
      // "Wall" pushes "-Wall".
      if (strlen (candidate) >= length
          && strncmp (candidate, option_prefix, length) == 0)
        results->safe_push (concat_strings ("-", candidate, nullptr));
    }
}

void
option_suggester::print_completions (const char *option_prefix)
{
  // The completions are owned here, so they are printed first and then freed along with the
  // vector.
  vec<char *> results = vec<char *> ();
  get_completions (option_prefix, &results);
  for (unsigned i = 0; i < results.length (); i++)
    puts (results[i]);
  for (unsigned i = 0; i < results.length (); i++)
    free (results[i]);
  results.release ();
}

// "-fsanitize=" and "-fsanitize-recover=" followed by every sanitizer
// name.  From "all" on (the entry with every flag bit) "-fsanitize=" is
// offered only in its negative form "-fno-sanitize=", which rejects a
// further negation.
static void
add_sanitizer_candidates (vec<const char *> *strings,
                          const option_entry *option,
                          bool positive_only_until_all)
{
  add_misspelling_candidates (strings, option, option->text);
  // The copy lets OPTBIT_REJECT_NEGATIVE be added without touching the option table's own row.
  option_entry negated = *option;
  const option_entry *current = option;
  const char *text = option->text;
  for (unsigned i = 0; sanitizer_table[i].name; i++)
    {
      if (positive_only_until_all && sanitizer_table[i].flag == 0xffffffffu)
        {
          negated.bits |= OPTBIT_REJECT_NEGATIVE;
          current = &negated;
          // Once switched, current and text stay switched for every later sanitizer name in the
          // table.
          text = "-fno-sanitize=";
        }
      // The joined text is freed right after the call, since the vector keeps its own new string.
      char *with_name = concat_strings (text, sanitizer_table[i].name, nullptr);
      add_misspelling_candidates (strings, current, with_name);
      free (with_name);
    }
}

void
option_suggester::build_option_suggestions (const char *prefix)
{
  // The list is filled only once; a second build would leak the first.
  tovra_check (m_option_suggestions == nullptr);
  // calloc_or_die zero-fills the block, so the vector starts empty without a constructor call.
  m_option_suggestions = static_cast<candidate_list *> (
    calloc_or_die (1, sizeof (candidate_list)));
  vec<const char *> *strings = &m_option_suggestions->strings;

  for (size_t code = 0; code < option_table_size; code++)
    {
      const option_entry *option = &option_table[code];
      const char *text = option->text;

      // Only -fsanitize= passes true, so -fsanitize-recover= keeps its positive form for every
      // name.
      if (code == OPT_fsanitize_ || code == OPT_fsanitize_recover_)
        add_sanitizer_candidates (strings, option, code == OPT_fsanitize_);
      else if (option->var_kind == OPTVAR_ENUM
               && option->enum_index < option_enum_table_size)
        {
          const option_enum *e = &option_enum_table[option->enum_index];
          // Each value word is appended to the option text, then the bare text is added too. For
          // example, text "-fx=" and word "a" give "-fx=a" and "-fx=".
          for (unsigned i = 0; e->values[i].arg; i++)
            {
              char *with_value
                = concat_strings (text, e->values[i].arg, nullptr);
              add_misspelling_candidates (strings, option, with_value);
              free (with_value);
            }
          add_misspelling_candidates (strings, option, text);
        }
      else if (option->flags & CL_TARGET)
        {
          // Target options take their argument words from the target hook. When it returns none,
          // only the bare text is offered.
          vec<const char *> values
            = target_common_hooks.option_values_hook ((int) code, prefix);
          if (!values.is_empty ())
            {
              for (unsigned i = 0; i < values.length (); i++)
                {
                  char *with_value = concat_strings (text, values[i], nullptr);
                  add_misspelling_candidates (strings, option, with_value);
                  free (with_value);
                }
            }
          else
            add_misspelling_candidates (strings, option, text);
          // The hook's vector is released on both branches, empty or not.
          values.release ();
        }
      else
        add_misspelling_candidates (strings, option, text);
    }
}
