// Multilib selection: chooses the library variant directory (and the
// operating-system and multiarch directories) from the multilib spec texts
// and the command-line switches, and lists the table for -print-multi-lib.
#include <cstring>

#include "tovra/diagnostic.h"
#include "tovra/opts/target-hooks.h"
#include "tovra/tovra.h"
#include "utility/check.h"
#include "utility/checked-alloc.h"
#include "utility/strings.h"

namespace
{

// One blank-separated word of a spec text, not copied: TEXT points into the spec string itself and
// LENGTH bounds it, so the word is not nul-terminated and must be compared with same_word.
struct multilib_word
{
  const char *text;
  size_t length;
};

// A command-line switch matched in multilib_matches (TEXT/LENGTH, pointing into that spec)
// together with the replacement word that the multilib tables test; for a default switch both
// halves point at the same default word.
struct multilib_used_word
{
  const char *text;
  size_t length;
  const char *replacement;
  size_t replacement_length;
};

// The words of multilib_defaults_spec, rebuilt by make_default_switches before each selection or
// listing.
multilib_word *default_switches;
int default_switch_count;
// Built by make_used_switches on the first multilib_switch_used call after a reset;
// used_switches_made records that, so the table is built once per selection.
multilib_used_word *used_switches;
int used_switch_count;
bool used_switches_made;

const char *
spec_text (const char *name)
{
  // A missing spec or a null value gives "", so callers can scan the result without a null check.
  spec_entry *sp = lookup_spec (name, strlen (name));
  return sp && *sp->value_ref ? *sp->value_ref : "";
}

bool
same_word (const char *a, size_t alen, const char *b, size_t blen)
{
  // The lengths are compared first, so memcmp never reads past the shorter word; words such as
  // "m64" and "m6" differ.
  return alen == blen && memcmp (a, b, alen) == 0;
}

void
make_default_switches ()
{
  // Freeing first lets the defaults be rebuilt on every call; the old entries only pointed into
  // the spec, so nothing else is released.
  free (default_switches);
  const char *p = multilib_defaults_spec;
  int count = 0;
  // The first pass only counts the words split on blanks and tabs, to size the array; e.g.
  // "mabi=lp64" is one word and "a  b" is two.
  for (const char *q = p; *q;)
    {
      while (*q == ' ' || *q == '\t')
        q++;
      if (!*q)
        break;
      count++;
      while (*q && *q != ' ' && *q != '\t')
        q++;
    }
  // One spare slot keeps the allocation non-zero when the spec is empty or all blanks.
  default_switches
    = (multilib_word *) calloc_or_die (count + 1, sizeof *default_switches);
  default_switch_count = 0;
  for (const char *q = p; *q;)
    {
      while (*q == ' ' || *q == '\t')
        q++;
      if (!*q)
        break;
      const char *start = q;
      while (*q && *q != ' ' && *q != '\t')
        q++;
      // The entry points into multilib_defaults_spec, so that spec must stay unchanged while the
      // array is used.
      default_switches[default_switch_count++] = {start, (size_t) (q - start)};
    }
}

bool
is_default_word (const char *text, size_t length)
{
  for (int i = 0; i < default_switch_count; i++)
    if (same_word (text, length, default_switches[i].text,
                   default_switches[i].length))
      return true;
  return false;
}

// Whether a default word occurs, alone or as an alternative, among the
// words of multilib_options; and whether any of its alternatives is used.
bool
default_in_options (const char *text, size_t length)
{
  // Words are split on blanks, and each word again on "/" into alternatives; e.g. "m64/m32 msoft"
  // gives m64, m32 and msoft.
  const char *p = spec_text ("multilib_options");
  while (*p)
    {
      while (*p == ' ')
        p++;
      const char *start = p;
      while (*p && *p != ' ' && *p != '/')
        p++;
      if (p > start && same_word (start, p - start, text, length))
        return true;
      if (*p == '/')
        p++;
    }
  return false;
}

// Checks the multilib matches text MATCHES ("switch replacement;"
// entries): a malformed text is fatal.
static void
check_multilib_matches (const char *matches)
{
  // Entries are separated by newlines or follow a ";" directly; the last entry may end at the end
  // of the text without a ";".
  for (const char *p = matches; *p;)
    {
      while (*p == '\n')
        p++;
      if (!*p)
        break;
      // The switch part must end with a blank and cannot hold ";" or a newline, so "m64;" with no
      // replacement is fatal.
      while (*p && *p != ' ')
        {
          if (*p == ';' || *p == '\n')
            fatal_error (current_input_location, "multilib spec %qs is invalid",
                         matches);
          p++;
        }
      if (!*p)
        fatal_error (current_input_location, "multilib spec %qs is invalid",
                     matches);
      p++;
      // The replacement runs to ";" or the end and may not hold a blank; make_used_switches relies
      // on this when it scans for the blank without checking for the terminator.
      while (*p && *p != ';')
        {
          if (*p == ' ')
            fatal_error (current_input_location, "multilib spec %qs is invalid",
                         matches);
          p++;
        }
      if (*p == ';')
        p++;
    }
}

// Whether another alternative of the multilib option word that holds the
// default D is already among the first SWITCH_PART used switches.
static bool
default_alternative_taken (const multilib_word &d, int switch_part)
{
  bool taken = false;
  const char *p = spec_text ("multilib_options");
  // Stops at the first option word that settles it; an option word that does not hold D is skipped
  // without looking at the used switches.
  while (*p && !taken)
    {
      while (*p == ' ')
        p++;
      const char *word = p;
      while (*p && *p != ' ')
        p++;
      const char *end = p;
      bool holds_default = false;
      // The first pass over the "/" alternatives only finds whether this option word holds D at
      // all.
      for (const char *a = word; a < end;)
        {
          const char *s = a;
          while (a < end && *a != '/')
            a++;
          if (same_word (s, a - s, d.text, d.length))
            holds_default = true;
          if (a < end)
            a++;
        }
      if (!holds_default)
        continue;
      // The second pass compares every alternative, D included, with the replacements of the
      // command-line entries, so a default also given on the command line counts as taken and is
      // not added twice.
      for (const char *a = word; a < end;)
        {
          const char *s = a;
          while (a < end && *a != '/')
            a++;
          for (int k = 0; k < switch_part; k++)
            if (same_word (used_switches[k].replacement,
                           used_switches[k].replacement_length, s, a - s))
              taken = true;
          if (a < end)
            a++;
        }
    }
  return taken;
}

void
make_used_switches ()
{
  // Set before the table is filled, so a later multilib_switch_used call reuses the table instead
  // of rebuilding it.
  used_switches_made = true;
  const char *matches = multilib_matches_spec;
  // Validation comes first: a malformed text is fatal here, and the scan below relies on each
  // entry having a blank after its switch.
  check_multilib_matches (matches);
  // Each live switch adds at most one entry and each default at most one, so this bound is enough;
  // it is kept at least 1 so the allocation is never of zero elements.
  int room = default_switch_count + switch_count;
  if (room < 1)
    room = 1;
  used_switches
    = (multilib_used_word *) calloc_or_die (room, sizeof *used_switches);
  used_switch_count = 0;
  for (int i = 0; i < switch_count; i++)
    {
      // Switches dropped from the command line play no part in selecting a library.
      if (switch_table[i].liveness & SWITCH_STATE_DROPPED)
        continue;
      const char *text = switch_table[i].text;
      size_t tlen = strlen (text);
      for (const char *p = matches; *p;)
        {
          while (*p == '\n')
            p++;
          if (!*p)
            break;
          const char *sw = p;
          while (*p != ' ')
            p++;
          size_t swlen = p - sw;
          p++;
          const char *rep = p;
          while (*p && *p != ';')
            p++;
          size_t replen = p - rep;
          if (*p == ';')
            p++;
          // The whole switch text must equal the matches word; the first matching entry wins, and
          // later entries for the same switch are not tried.
          if (same_word (sw, swlen, text, tlen))
            {
              used_switches[used_switch_count++] = {sw, swlen, rep, replen};
              break;
            }
        }
    }
  // Entries below this index come from the command line; defaults are checked only against those,
  // not against defaults added before them.
  int switch_part = used_switch_count;
  for (int i = 0; i < default_switch_count; i++)
    {
      const multilib_word &d = default_switches[i];
      // A default that no multilib option mentions would never be tested, so it is not added.
      if (!default_in_options (d.text, d.length))
        continue;
      // Skip the default when another alternative of its option word is
      // already used.
      bool taken = default_alternative_taken (d, switch_part);
      if (!taken)
        used_switches[used_switch_count++]
          = {d.text, d.length, d.text, d.length};
    }
}

// Whether the option word P (of LENGTH bytes, a leading "!" included)
// holds.
bool
option_holds (const char *p, size_t length)
{
  // "!" inverts the test on the rest of the word; e.g. "!m32" holds when no used switch has the
  // replacement "m32".
  if (*p == '!')
    return !multilib_switch_used (p + 1, length - 1);
  return multilib_switch_used (p, length);
}

} // namespace

bool
multilib_switch_used (const char *text, size_t length)
{
  // The first call after select_multilib_directory or a reset builds the table from the current
  // switch table and specs.
  if (!used_switches_made)
    make_used_switches ();
  // Only replacements are compared, so a command-line spelling counts through the word that
  // multilib_matches maps it to.
  for (int i = 0; i < used_switch_count; i++)
    if (same_word (used_switches[i].replacement,
                   used_switches[i].replacement_length, text, length))
      return true;
  return false;
}

void
make_multilib_strings ()
{
  // The built-in texts give one multilib entry whose directory is "." with no options, so it
  // always matches and selects no subdirectory; the only default is mabi=lp64.
  set_static_spec (&multilib_spec, ". ;", false);
  set_static_spec (&multilib_matches_spec, "", false);
  set_static_spec (&multilib_exclusions_spec, "", false);
  set_static_spec (&multilib_reuse_spec, "", false);
  set_static_spec (&multilib_defaults_spec, "mabi=lp64", false);
}

// Whether an entry of the exclusion text TEXT ("word word;" entries, blank
// lines skipped) has every word accepted by HOLDS (word, length); entries
// are tried in order and the first whose words all hold wins.  A text that
// ends inside an entry is the fatal error MESSAGE with TEXT.
template <typename Holds>
static bool
exclusion_entry_matches (const char *text, const char *message, Holds holds)
{
  // Blank lines between entries are skipped; every other entry must end with ";".
  for (const char *p = text; *p;)
    {
      if (*p == '\n')
        {
          p++;
          continue;
        }
      bool all = true;
      // A word is checked only while all earlier words held, so HOLDS is not called after the
      // first failing word; an entry with no words counts as matching.
      while (*p != ';')
        {
          if (!*p)
            fatal_error (current_input_location, message, text);
          const char *start = p;
          while (*p && *p != ' ' && *p != ';')
            p++;
          if (all && p > start)
            all = holds (start, (size_t) (p - start));
          if (*p == ' ')
            p++;
        }
      p++;
      if (all)
        return true;
    }
  return false;
}

void
select_multilib_directory ()
{
  // Defaults and used switches are rebuilt from the present specs and switch table, so a second
  // selection does not see stale entries; a matching exclusion then returns before any directory
  // is set.
  make_default_switches ();
  free (used_switches);
  used_switches = nullptr;
  used_switch_count = 0;
  used_switches_made = false;

  // Exclusions: an entry whose options all hold selects nothing.
  if (exclusion_entry_matches (multilib_exclusions_spec,
                               "multilib exclusions %qs is invalid",
                               option_holds))
    return;

  // Reuse entries are scanned after the multilib_spec entries in the same "path words;" form, so a
  // matching multilib_spec entry is found first.
  const char *reuse = multilib_reuse_spec;
  char *select = concat_strings (multilib_spec, reuse, nullptr);
  bool chosen = false;
  for (const char *p = select; *p;)
    {
      if (*p == '\n')
        {
          p++;
          continue;
        }
      // The path runs to the first blank and may hold ":" parts (directory:os
      // directory:multiarch); a path with no blank before ";" or the end is fatal.
      const char *path = p;
      while (*p != ' ')
        {
          if (!*p || *p == ';')
            fatal_error (current_input_location,
                         "multilib select %qs %qs is invalid", multilib_spec,
                         reuse);
          p++;
        }
      size_t path_length = p - path;
      p++;
      // OK tells whether the entry matches; WITHOUT_DEFAULTS tells whether it matched with no help
      // from a default word, which is required before its os and multiarch parts are taken.
      bool ok = true, without_defaults = true;
      while (*p != ';')
        {
          if (!*p)
            fatal_error (current_input_location,
                         "multilib select %qs %qs is invalid", multilib_spec,
                         reuse);
          const char *start = p;
          while (*p && *p != ' ' && *p != ';')
            p++;
          if (ok && p > start)
            {
              // A word that fails but names a default (with or without "!") is still accepted, yet
              // it clears WITHOUT_DEFAULTS; once a non-default word fails, later words are not
              // checked.
              ok = option_holds (start, p - start);
              if (!ok)
                without_defaults = false;
              const char *bare = *start == '!' ? start + 1 : start;
              if (is_default_word (bare, p - bare))
                ok = true;
            }
          if (*p == ' ')
            p++;
        }
      p++;
      if (!ok)
        continue;
      const char *colon = (const char *) memchr (path, ':', path_length);
      size_t dir_length = colon ? (size_t) (colon - path) : path_length;
      // The first matching entry gives the multilib directory, and a directory of "." leaves it
      // null; later matches can only supply the os and multiarch parts.
      if (!chosen)
        {
          chosen = true;
          if (!(dir_length == 1 && path[0] == '.'))
            multilib_directory = save_string (path, dir_length);
        }
      // Scanning goes on until an entry matches on its own words and has a ":" part; e.g. the path
      // "lib64:../lib64" gives the os directory "../lib64" and no multiarch, and "x::m" gives the
      // os directory "." and the multiarch "m".
      if (without_defaults && colon)
        {
          const char *os = colon + 1;
          const char *end = path + path_length;
          const char *second = (const char *) memchr (os, ':', end - os);
          const char *os_end = second ? second : end;
          multilib_os_directory = os_end == os ? save_string (".", 1)
                                               : save_string (os, os_end - os);
          if (second)
            multiarch_directory = save_string (second + 1, end - second - 1);
          break;
        }
    }
  free (select);

  // A target hook may replace the chosen directory after seeing all the spec texts and switches.
  if (target_common_hooks.multilib_select_hook)
    multilib_directory = target_common_hooks.multilib_select_hook (
      switch_table, switch_count, multilib_directory, multilib_defaults_spec,
      multilib_spec, multilib_matches_spec, multilib_exclusions_spec,
      multilib_reuse_spec);

  // A lone os directory of "." with no multilib directory is dropped; a multilib directory with no
  // os directory also serves as the os directory.
  if (!multilib_directory && multilib_os_directory
      && strcmp (multilib_os_directory, ".") == 0)
    multilib_os_directory = nullptr;
  else if (multilib_directory && !multilib_os_directory)
    multilib_os_directory = multilib_directory;
}

namespace
{

// Whether the option word W occurs among WORDS (blank-separated, ending at
// END).
bool
word_among (const char *w, size_t wlen, const char *words, const char *end)
{
  for (const char *p = words; p < end;)
    {
      while (p < end && *p == ' ')
        p++;
      const char *s = p;
      while (p < end && *p != ' ')
        p++;
      if (p > s && same_word (s, p - s, w, wlen))
        return true;
    }
  return false;
}

} // namespace

// Whether the entry with the option words from WORDS to END is listed:
// not when it only adds default options (the first word that settles it
// either negates a default or names a non-default option).
static bool
entry_listed_with_defaults (const char *words, const char *words_end)
{
  bool decided = false, some_default = false;
  for (const char *w = words; w < words_end && !decided;)
    {
      while (w < words_end && *w == ' ')
        w++;
      const char *s = w;
      while (w < words_end && *w != ' ')
        w++;
      if (w == s)
        continue;
      bool negated = *s == '!';
      const char *bare = negated ? s + 1 : s;
      bool is_default = is_default_word (bare, w - bare);
      // A negated default or a plain non-default word settles that the entry is listed; a plain
      // default only marks it, and a negated non-default changes nothing. With the default
      // mabi=lp64, the words "mabi=lp64" give false and "!mabi=lp64 m" give true.
      if (negated == is_default)
        decided = true;
      else if (!negated && is_default)
        some_default = true;
    }
  return decided || !some_default;
}

// One line of -print-multi-lib: the directory (without its ":os" part),
// ";", then "@" before each option word that is not negated and each word
// of EXTRA.
static void
print_multilib_entry (const char *path, size_t path_length, const char *words,
                      const char *words_end, const char *extra)
{
  // E.g. the path "lib64:../lib64" with the words "m64 !m32" and an empty EXTRA prints
  // "lib64;@m64".
  const char *colon = (const char *) memchr (path, ':', path_length);
  fwrite (path, 1, colon ? (size_t) (colon - path) : path_length, stdout);
  putchar (';');
  for (const char *w = words; w < words_end;)
    {
      while (w < words_end && *w == ' ')
        w++;
      const char *s = w;
      while (w < words_end && *w != ' ')
        w++;
      if (w > s && *s != '!')
        {
          putchar ('@');
          fwrite (s, 1, w - s, stdout);
        }
    }
  // The EXTRA words are appended to every printed entry.
  for (const char *w = extra; *w;)
    {
      while (*w == ' ')
        w++;
      const char *s = w;
      while (*w && *w != ' ')
        w++;
      if (w > s)
        {
          putchar ('@');
          fwrite (s, 1, w - s, stdout);
        }
    }
  putchar ('\n');
}

void
print_multilib_table ()
{
  // Defaults are rebuilt because the listing filters entries with them.
  make_default_switches ();
  const char *table = multilib_spec;
  const char *exclusions = multilib_exclusions_spec;
  const char *extra = spec_text ("multilib_extra");
  const char *last_path = nullptr;
  size_t last_length = 0;
  for (const char *p = table; *p;)
    {
      if (*p == '\n')
        {
          p++;
          continue;
        }
      const char *path = p;
      while (*p != ' ')
        {
          if (!*p || *p == ';')
            fatal_error (current_input_location,
                         "multilib select %qs is invalid", table);
          p++;
        }
      size_t path_length = p - path;
      p++;
      const char *words = p;
      while (*p != ';')
        {
          if (!*p)
            fatal_error (current_input_location,
                         "multilib select %qs is invalid", table);
          p++;
        }
      const char *words_end = p;
      p++;

      // An entry whose directory is "." but carries a non-empty os part (".:x", not ".::x") is not
      // listed.
      if (path_length >= 3 && path[0] == '.' && path[1] == ':'
          && path[2] != ':')
        continue;

      // For the exclusion test, a word holds when it is among this entry's own option words or is
      // a default; no command-line switch is consulted.
      auto listed = [&] (const char *s, size_t length) {
        return word_among (s, length, words, words_end)
               || is_default_word (s, length);
      };
      bool excluded = exclusion_entry_matches (
        exclusions, "multilib exclusion %qs is invalid", listed);
      if (excluded)
        continue;

      // Only the last printed path is compared, so a directory is skipped when it repeats the path
      // printed just before it.
      if (last_path && same_word (path, path_length, last_path, last_length))
        continue;

      if (!entry_listed_with_defaults (words, words_end))
        continue;

      last_path = path;
      last_length = path_length;
      print_multilib_entry (path, path_length, words, words_end, extra);
    }
}

// Back to the start values (reset_driver_state).
void
reset_multilib_state ()
{
  free (default_switches);
  default_switches = nullptr;
  default_switch_count = 0;
  free (used_switches);
  used_switches = nullptr;
  used_switch_count = 0;
  used_switches_made = false;
}
