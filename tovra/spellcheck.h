// Edit distance between strings and the search for the closest candidate,
// behind every "did you mean" hint for options, option arguments and
// sanitizer names.
#ifndef TOVRA_SPELLCHECK_H
#define TOVRA_SPELLCHECK_H

#include <cstddef>
#include <cstdint>

#include "tovra/vec.h"

typedef uint32_t edit_distance_t;
const edit_distance_t MAX_EDIT_DISTANCE = 0xffffffffu;

// Cost units: one insertion, deletion, substitution or transposition of
// adjacent characters costs BASE_COST; a change of letter case only
// CASE_COST.
const edit_distance_t BASE_COST = 2;
const edit_distance_t CASE_COST = 1;

edit_distance_t get_edit_distance (const char *s, int len_s, const char *t,
                                   int len_t);
edit_distance_t get_edit_distance (const char *s, const char *t);

// The greatest distance at which a candidate of CANDIDATE_LEN characters is
// still a meaningful suggestion for a goal of GOAL_LEN characters.
edit_distance_t get_edit_distance_cutoff (size_t goal_len,
                                          size_t candidate_len);

// The state of one search for the closest candidate to a goal.
class closest_match_finder
{
public:
  closest_match_finder (const char *goal, size_t goal_len)
      : m_goal (goal), m_goal_len (goal_len), m_best_candidate (nullptr),
        m_best_distance (MAX_EDIT_DISTANCE), m_best_candidate_len (0)
  {
  }

  void offer (const char *candidate, size_t candidate_len);
  const char *result () const;

private:
  const char *m_goal;
  size_t m_goal_len;
  const char *m_best_candidate;
  edit_distance_t m_best_distance;
  size_t m_best_candidate_len;
};

// The closest of CANDIDATES to TARGET, or null when none is close enough
// or TARGET itself is among them.  Returns one of the candidate pointers.
const char *find_closest_string (const char *target,
                                 const vec<const char *> *candidates);

#endif
