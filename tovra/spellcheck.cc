// Edit distance (optimal string alignment with doubled costs, so that a
// change of case can cost half a step) and the closest-string search.

#include "tovra/spellcheck.h"

#include <cstring>

#include "utility/char-class.h"
#include "utility/check.h"
#include "utility/checked-alloc.h"

edit_distance_t
get_edit_distance (const char *s, int len_s, const char *t, int len_t)
{
  if (len_s <= 0)
    return BASE_COST * (edit_distance_t) (len_t > 0 ? len_t : 0);
  if (len_t <= 0)
    return BASE_COST * (edit_distance_t) len_s;

  // Three rows of len_s + 1 values: the row before last, the last row and
  // the row being built.  Row A holds D(a, *).
  size_t width = (size_t) len_s + 1;
  edit_distance_t *rows = static_cast<edit_distance_t *> (
    malloc_or_die (3 * width * sizeof (edit_distance_t)));
  edit_distance_t *before_last = rows;
  edit_distance_t *last = rows + width;
  edit_distance_t *current = rows + 2 * width;

  for (size_t b = 0; b < width; b++)
    last[b] = BASE_COST * (edit_distance_t) b;

  for (int a = 1; a <= len_t; a++)
    {
      current[0] = BASE_COST * (edit_distance_t) a;
      for (int b = 1; b <= len_s; b++)
        {
          unsigned char cs = (unsigned char) s[b - 1];
          unsigned char ct = (unsigned char) t[a - 1];
          edit_distance_t cost;
          if (cs == ct)
            cost = 0;
          else if (char_lower_map[cs] == char_lower_map[ct])
            cost = CASE_COST;
          else
            cost = BASE_COST;

          edit_distance_t best = current[b - 1] + BASE_COST;
          if (last[b] + BASE_COST < best)
            best = last[b] + BASE_COST;
          if (last[b - 1] + cost < best)
            best = last[b - 1] + cost;
          if (a >= 2 && b >= 2 && s[b - 1] == t[a - 2] && s[b - 2] == t[a - 1]
              && before_last[b - 2] + BASE_COST < best)
            best = before_last[b - 2] + BASE_COST;
          current[b] = best;
        }
      edit_distance_t *recycled = before_last;
      before_last = last;
      last = current;
      current = recycled;
    }

  edit_distance_t result = last[len_s];
  free (rows);
  return result;
}

edit_distance_t
get_edit_distance (const char *s, const char *t)
{
  return get_edit_distance (s, (int) strlen (s), t, (int) strlen (t));
}

edit_distance_t
get_edit_distance_cutoff (size_t goal_len, size_t candidate_len)
{
  size_t longer = goal_len > candidate_len ? goal_len : candidate_len;
  size_t shorter = goal_len > candidate_len ? candidate_len : goal_len;
  tovra_check (longer >= shorter);

  if (longer <= 1)
    return 0;
  if (longer - shorter <= 1)
    {
      size_t third = longer / 3;
      return (edit_distance_t) (BASE_COST * (third > 1 ? third : 1));
    }
  return (edit_distance_t) ((BASE_COST * (longer + 2)) / 3);
}

void
closest_match_finder::offer (const char *candidate, size_t candidate_len)
{
  // The length difference is a lower bound on the number of edits; it is
  // compared as it stands (a count of characters) to rule candidates out
  // before their distance is computed.
  size_t delta = candidate_len > m_goal_len ? candidate_len - m_goal_len
                                            : m_goal_len - candidate_len;
  if (delta >= m_best_distance)
    return;
  if (delta > get_edit_distance_cutoff (m_goal_len, candidate_len))
    return;

  edit_distance_t d = get_edit_distance (m_goal, (int) m_goal_len, candidate,
                                         (int) candidate_len);
  if (d < m_best_distance)
    {
      m_best_candidate = candidate;
      m_best_distance = d;
      m_best_candidate_len = candidate_len;
    }
  else if (d == m_best_distance)
    {
      // Of two equally close options prefer the one that takes a joined
      // argument, unless the goal already has one.
      bool candidate_eq
        = candidate_len > 0 && candidate[candidate_len - 1] == '=';
      bool goal_eq = m_goal_len > 0 && m_goal[m_goal_len - 1] == '=';
      if (candidate_eq && !goal_eq)
        {
          m_best_candidate = candidate;
          m_best_candidate_len = candidate_len;
        }
    }
}

const char *
closest_match_finder::result () const
{
  if (m_best_candidate
      && m_best_distance
           > get_edit_distance_cutoff (m_goal_len, m_best_candidate_len))
    return nullptr;
  if (m_best_distance == 0)
    return nullptr;
  return m_best_candidate;
}

const char *
find_closest_string (const char *target, const vec<const char *> *candidates)
{
  tovra_check (target != nullptr);
  tovra_check (candidates != nullptr);
  if (!candidates->exists ())
    return nullptr;

  closest_match_finder finder (target, strlen (target));
  for (unsigned i = 0; i < candidates->length (); i++)
    {
      const char *candidate = (*candidates)[i];
      tovra_check (candidate != nullptr);
      finder.offer (candidate, strlen (candidate));
    }
  return finder.result ();
}
