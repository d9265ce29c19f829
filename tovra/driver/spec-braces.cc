// Conditional groups of the spec language (%{...}): conditions on switches,
// the input's suffix and the compiler's language, ordered switch lists,
// substitution bodies, and the liveness of a switch given later switches.
#include <cstdlib>
#include <cstring>

#include "tovra/diagnostic.h"
#include "tovra/tovra.h"
#include "utility/check.h"
#include "utility/checked-alloc.h"
#include "utility/strings.h"

int
switch_is_live (int index, int prefix_length)
{
  switch_record *sw = &switch_table[index];
  if (sw->liveness)
    return (sw->liveness & 0xb) == SWITCH_STATE_LIVE;
  if (prefix_length == 0 || prefix_length == 1)
    return 1;
  const char *name = sw->text;
  char first = name[0];
  switch (first)
    {
    case 'O':
      for (int j = index + 1; j < switch_count; j++)
        if (switch_table[j].text[0] == 'O')
          {
            sw->accepted = 1;
            sw->liveness |= SWITCH_STATE_DEAD;
            return 0;
          }
      break;
    case 'W':
    case 'f':
    case 'g':
    case 'm':
      {
        const char *rest = name + 1;
        bool negative = strncmp (rest, "no-", 3) == 0;
        for (int j = index + 1; j < switch_count; j++)
          {
            const char *other = switch_table[j].text;
            if (other[0] != first)
              continue;
            const char *orest = other + 1;
            bool cancels = negative ? strcmp (orest, rest + 3) == 0
                                    : (strncmp (orest, "no-", 3) == 0
                                       && strcmp (orest + 3, rest) == 0);
            if (cancels)
              {
                if (sw->recognised)
                  sw->accepted = 1;
                sw->liveness |= SWITCH_STATE_DEAD;
                return 0;
              }
          }
      }
      break;
    default:
      break;
    }
  sw->liveness |= SWITCH_STATE_LIVE;
  return 1;
}

void
emit_switch (int index, int omit_first_word)
{
  switch_record *sw = &switch_table[index];
  if (sw->liveness & SWITCH_STATE_DROPPED)
    return;
  if (!omit_first_word)
    {
      do_spec_1 ("-", 1, nullptr);
      do_spec_1 (sw->text, 1, nullptr);
    }
  if (sw->args)
    for (const char **a = sw->args; *a; a++)
      {
        do_spec_1 (" ", 0, nullptr);
        const char *override = spec_suffix_override;
        if (override)
          {
            const char *arg = *a;
            const char *slash = strrchr (arg, '/');
            const char *dot = strrchr (slash ? slash : arg, '.');
            size_t n = dot ? (size_t) (dot - arg) : strlen (arg);
            char *cut = save_string (arg, n);
            do_spec_1 (cut, 1, nullptr);
            free (cut);
            do_spec_1 (override, 1, nullptr);
          }
        else
          do_spec_1 (*a, 1, nullptr);
      }
  do_spec_1 (" ", 0, nullptr);
  sw->accepted = 1;
}

static bool
atom_char (char c)
{
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
         || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '+'
         || c == '=' || c == ',' || c == '.' || c == '@';
}

static bool
switch_matches (int i, const char *atom, size_t len, bool starred)
{
  const switch_record *sw = &switch_table[i];
  const char *text = sw->text;
  if (starred ? strncmp (text, atom, len) == 0
              : (strncmp (text, atom, len) == 0 && text[len] == '\0'))
    return switch_is_live (i, starred ? (int) len : -1) != 0;
  if ((atom[0] == 'D' || atom[0] == 'U') && text[0] == atom[0]
      && text[1] == '\0' && sw->args && sw->args[0])
    {
      const char *arg = sw->args[0];
      bool eq = starred
                  ? strncmp (arg, atom + 1, len - 1) == 0
                  : strcmp (arg, atom + 1) == 0 && strlen (atom + 1) == len - 1;
      if (eq)
        return switch_is_live (i, starred ? 1 : -1) != 0;
    }
  return false;
}

[[noreturn]] static void
invalid_at (const char *group, char c)
{
  fatal_error (current_input_location, "braced spec %qs is invalid at %qc",
               group, c);
}

struct brace_term
{
  bool negated;
  char kind; // 0 switch, '.' suffix, ',' language, 'f' function
  char *atom;
  size_t length;
  bool starred;
  bool empty;
};

// Parse one atom (with its optional "*") at P; ATOM is a new string.
static const char *
parse_atom (const char *group, const char *p, brace_term *t)
{
  size_t cap = 16, n = 0;
  char *buf = (char *) malloc_or_die (cap);
  for (;;)
    {
      char c = *p;
      if (c == '\\')
        {
          if (!p[1])
            fatal_error (current_input_location,
                         "braced spec %qs ends in escape", group);
          c = p[1];
          p += 2;
        }
      else if (atom_char (c))
        p++;
      else
        break;
      if (n + 2 > cap)
        buf = (char *) realloc_or_die (buf, cap *= 2);
      buf[n++] = c;
    }
  buf[n] = '\0';
  t->atom = buf;
  t->length = n;
  t->empty = n == 0;
  t->starred = false;
  if (*p == '*')
    {
      t->starred = true;
      p++;
    }
  return p;
}

static bool
test_term (const brace_term *t, int *held_switch)
{
  if (t->kind == '.')
    return strcmp (input_name_suffix ? input_name_suffix : "", t->atom) == 0;
  if (t->kind == ',')
    {
      const char *key = "";
      if (current_compiler && current_compiler->suffix
          && current_compiler->suffix[0] == '@')
        key = current_compiler->suffix + 1;
      return strcmp (key, t->atom) == 0;
    }
  for (int i = 0; i < switch_count; i++)
    if (switch_matches (i, t->atom, t->length, t->starred))
      {
        if (held_switch)
          *held_switch = i;
        return true;
      }
  return false;
}

// Find the end of a body starting at P: the ";" or "}" at nesting level 1.
static const char *
find_body_end (const char *p, bool *substitution)
{
  int level = 1;
  *substitution = false;
  for (; *p; p++)
    {
      if (*p == '\\' && p[1])
        {
          p++;
          continue;
        }
      if (*p == '{')
        level++;
      else if (*p == '}')
        {
          if (--level == 0)
            return p;
        }
      else if (*p == ';' && level == 1)
        return p;
      else if (*p == '%' && p[1] == '*' && level == 1)
        *substitution = true;
      else if (*p == '%' && p[1])
        {
          // A directive's character (e.g. "%{") is counted normally; "%%"
          // and "%;" are plain.
          if (p[1] == '%')
            p++;
        }
    }
  return nullptr;
}

// The position after the spec function call at P ("name(args)"), skipped
// without running it.
static const char *
skip_function_call (const char *p)
{
  const char *q = strchr (p, '(');
  int depth = 0;
  for (q = q ? q : p + strlen (p); *q; q++)
    {
      if (*q == '(')
        depth++;
      else if (*q == ')' && --depth == 0)
        {
          q++;
          break;
        }
    }
  return q;
}

// An ordered list's end: the marked switches, in command-line order.
static void
emit_ordered_switches ()
{
  for (int i = 0; i < switch_count; i++)
    if (switch_table[i].order_mark)
      {
        emit_switch (i, 0);
        switch_table[i].order_mark = 0;
      }
}

// Expands the body from P to BODY_END of the alternative that held.  A
// substitution body (SUBSTITUTION, with the term HELD that matched) is
// expanded once per live switch the term names, with %* standing for the
// rest of the switch.  False when an expansion failed.
static bool
expand_body (const char *p, const char *body_end, bool substitution,
             const brace_term *held)
{
  char *body = save_string (p, body_end - p);
  if (substitution && held)
    {
      // Each switch given by a substitution starts an argument of
      // its own, also right after text such as a function's
      // result ("%(asm_cpu_spec)%{mabi=*:-mabi=%*}").
      finish_pending_argument ();
      for (int i = 0; i < switch_count; i++)
        {
          const char *text = switch_table[i].text;
          if (strncmp (text, held->atom, held->length) == 0
              && switch_is_live (i, (int) held->length))
            {
              int r = do_spec_1 (body, 0, text + held->length);
              if (r < 0)
                {
                  free (body);
                  return false;
                }
              emit_switch (i, 1);
              free (spec_suffix_override);
              spec_suffix_override = nullptr;
            }
        }
    }
  else if (do_spec_1 (body, 0, nullptr) < 0)
    {
      free (body);
      return false;
    }
  free (body);
  return true;
}

// The state of a conditional group across its alternatives.
struct brace_group
{
  bool ordered = false; // an ordered list ("%{a&b}")
  bool any_alternative_held = false;
  bool first_alternative = true;
};

// The state of one alternative while its condition is read.
struct brace_alternative
{
  bool condition_held = false;
  bool all_starred = true;
  bool saw_bar = false;
  brace_term held_term = {false, 0, nullptr, 0, false, false};
  bool have_held_term = false;
  bool otherwise = false; // the empty "otherwise" condition
};

// Reads the condition of an alternative of GROUP at P: terms joined by "|"
// (or "&" for an ordered list) up to the ':'.  Gives the position after
// the ':', or, with *ORDERED_DONE set, after the '}' that ends an ordered
// list whose switches were given; null when a spec function failed.
static const char *
read_condition (const char *group, const char *p, brace_group &g,
                brace_alternative &alt, bool *ordered_done)
{
  for (;;)
    {
      while (*p == ' ' || *p == '\t')
        p++;
      brace_term t = {false, 0, nullptr, 0, false, false};
      if (*p == '!')
        {
          t.negated = true;
          p++;
          while (*p == ' ' || *p == '\t')
            p++;
        }
      bool value = false;
      if (p[0] == '%' && p[1] == ':')
        {
          t.kind = 'f';
          if (!alt.condition_held && !g.any_alternative_held)
            {
              bool nonnull = false;
              p = expand_braces_function_call (p + 2, &nonnull);
              if (!p)
                return nullptr;
              value = nonnull;
            }
          else
            {
              p = skip_function_call (p);
            }
          alt.all_starred = false;
          if (t.negated)
            value = !value;
          while (*p == ' ' || *p == '\t')
            p++;
        }
      else
        {
          if (*p == '.' || *p == ',')
            t.kind = *p++;
          p = parse_atom (group, p, &t);
          while (*p == ' ' || *p == '\t')
            p++;
          if (t.starred && t.kind)
            invalid_at (group, '*');
          if (t.empty)
            {
              if (g.ordered || g.first_alternative || t.negated || t.kind
                  || t.starred || *p != ':' || alt.saw_bar)
                invalid_at (group, *p ? *p : '}');
              alt.otherwise = true;
              value = !g.any_alternative_held;
            }
          else if (*p == '&'
                   || (*p == '}' && !alt.saw_bar && g.first_alternative))
            {
              if (t.negated || t.kind)
                invalid_at (group, *p);
              g.ordered = true;
              for (int i = 0; i < switch_count; i++)
                if (switch_matches (i, t.atom, t.length, t.starred))
                  switch_table[i].order_mark = 1;
              free (t.atom);
              if (*p == '&')
                {
                  p++;
                  continue;
                }
              // "}": give the marked switches in order.
              emit_ordered_switches ();
              *ordered_done = true;
              return p + 1;
            }
          else if (g.ordered)
            invalid_at (group, *p);
          else
            {
              if (!t.starred)
                alt.all_starred = false;
              if (!alt.condition_held && !g.any_alternative_held)
                {
                  int which = -1;
                  bool m = test_term (&t, &which);
                  value = t.negated ? !m : m;
                  if (value && !t.negated)
                    {
                      free (alt.held_term.atom);
                      alt.held_term = t;
                      t.atom = nullptr;
                      alt.have_held_term = true;
                    }
                }
            }
          free (t.atom);
        }
      if (value)
        alt.condition_held = true;
      if (*p == '|')
        {
          if (alt.otherwise)
            invalid_at (group, *p);
          alt.saw_bar = true;
          p++;
          continue;
        }
      if (*p == ':')
        return p + 1;
      if (*p == '&')
        invalid_at (group, *p);
      invalid_at (group, *p ? *p : '}');
    }
}

const char *
expand_braces (const char *p)
{
  const char *group = p;
  brace_group g;

  for (;;)
    {
      // One alternative (or an ordered list).
      brace_alternative alt;
      bool ordered_done = false;
      p = read_condition (group, p, g, alt, &ordered_done);
      if (!p)
        return nullptr;
      if (ordered_done)
        return p;

      // The body.  A leading blank stays: it ends an argument that text
      // before the group began ("-la%{!shared: -lb}" gives two arguments).
      bool substitution;
      const char *end = find_body_end (p, &substitution);
      if (!end)
        fatal_error (current_input_location, "braced spec body %qs is invalid",
                     p);
      const char *body_end = end;
      while (body_end > p && (body_end[-1] == ' ' || body_end[-1] == '\t'))
        body_end--;
      if (substitution && !alt.all_starred)
        fatal_error (current_input_location, "braced spec body %qs is invalid",
                     p);
      if (alt.condition_held && !g.any_alternative_held)
        {
          if (!expand_body (p, body_end, substitution,
                            alt.have_held_term ? &alt.held_term : nullptr))
            {
              free (alt.held_term.atom);
              return nullptr;
            }
          g.any_alternative_held = true;
        }
      free (alt.held_term.atom);
      p = end;
      if (*p == '}')
        return p + 1;
      // ";": the next alternative.
      p++;
      if (alt.otherwise)
        {
          while (*p == ' ' || *p == '\t')
            p++;
          invalid_at (group, *p ? *p : ';');
        }
      g.first_alternative = false;
    }
}
