// Diagnostic paths and event meanings (see diagnostic-path.h).
#include "tovra/diagnostic-path.h"

#include <cerrno>
#include <cstdlib>

#include "utility/check.h"
#include "utility/checked-alloc.h"

// Builds and owns a concrete event path and reads any path through the abstract interface. The
// constructor registers a thread named "main" at index 0. add_event and add_thread_event pass
// their variadic arguments to add_event_va, which formats the message with the shared
// pretty_printer and stores a heap copy of the text in a new event. The destructor deletes every
// event and thread the path holds. first_event_in_function and path_interprocedural_p inspect
// function handles and stack depths, and three lookup tables turn event_meaning values into the
// names that print_event_meaning writes.
simple_diagnostic_thread::simple_diagnostic_thread (const char *name)
    : m_name (strdup_or_die (name))
{
}

simple_diagnostic_thread::~simple_diagnostic_thread () { free (m_name); }

simple_diagnostic_event::simple_diagnostic_event (location_t loc,
                                                  const void *fndecl, int depth,
                                                  const char *desc,
                                                  int thread_id)
    : m_loc (loc), m_fndecl (fndecl), m_depth (depth),
      m_desc (strdup_or_die (desc)), m_thread_id (thread_id)
{
}

simple_diagnostic_event::~simple_diagnostic_event () { free (m_desc); }

simple_diagnostic_path::simple_diagnostic_path (pretty_printer *pp) : m_pp (pp)
{
  // Thread 0 must exist because add_event records every event on thread id 0; this first call
  // therefore returns 0.
  add_thread ("main");
}

simple_diagnostic_path::~simple_diagnostic_path ()
{
  for (diagnostic_event *e : m_events)
    delete e;
  for (diagnostic_thread *t : m_threads)
    delete t;
  // Runs after both loops have deleted the pointees, so the vectors are released only once no
  // element is used again.
  m_events.release ();
  m_threads.release ();
}

const diagnostic_event &
simple_diagnostic_path::event_at (unsigned idx) const
{
  // An index equal to event_count is already out of range.
  tovra_check (idx < m_events.length ());
  return *m_events[idx];
}

const diagnostic_thread &
simple_diagnostic_path::thread_at (unsigned idx) const
{
  tovra_check (idx < m_threads.length ());
  return *m_threads[idx];
}

int
simple_diagnostic_path::add_thread (const char *name)
{
  m_threads.safe_push (new simple_diagnostic_thread (name));
  // The new thread's id is its position in the list: the constructor's call yields 0, the next
  // call 1.
  return (int) m_threads.length () - 1;
}

diagnostic_event_id
simple_diagnostic_path::add_event_va (int thread_id, location_t loc,
                                      const void *fndecl, int depth,
                                      const char *format, va_list *args)
{
  // Clears anything left in the shared printer so the stored text holds only this message.
  pp_discard_output (m_pp);
  // A placeholder location for formatting only; the event keeps its own location in loc.
  rich_location richloc (line_table, UNKNOWN_LOCATION);
  // errno is read here, at formatting time, and passed along with the format and argument list.
  text_message message = {format, args, errno, nullptr, &richloc};
  pp_format (m_pp, &message);
  pp_output_formatted_text (m_pp);
  // The event copies the formatted text, which is why the printer buffer can be discarded straight
  // after.
  m_events.safe_push (new simple_diagnostic_event (
    loc, fndecl, depth, pp_formatted_text (m_pp), thread_id));
  pp_discard_output (m_pp);
  // The id is the new event's index, e.g. 2 when two events were already stored.
  return (int) m_events.length () - 1;
}

diagnostic_event_id
simple_diagnostic_path::add_event (location_t loc, const void *fndecl,
                                   int depth, const char *format, ...)
{
  va_list ap;
  va_start (ap, format);
  // Events added this way always go to thread 0, the "main" thread created in the constructor.
  diagnostic_event_id id = add_event_va (0, loc, fndecl, depth, format, &ap);
  va_end (ap);
  return id;
}

diagnostic_event_id
simple_diagnostic_path::add_thread_event (int thread_id, location_t loc,
                                          const void *fndecl, int depth,
                                          const char *format, ...)
{
  va_list ap;
  va_start (ap, format);
  // Same as add_event, with a caller-chosen thread index, normally one returned by add_thread.
  diagnostic_event_id id
    = add_event_va (thread_id, loc, fndecl, depth, format, &ap);
  va_end (ap);
  return id;
}

// Sets *out to the index of the first event that has a non-null function handle or a nonzero stack
// depth; when it returns false, *out is left unchanged.
bool
first_event_in_function (const diagnostic_path &path, unsigned *out)
{
  for (unsigned i = 0; i < path.event_count (); i++)
    {
      const diagnostic_event &e = path.event_at (i);
      if (e.function_handle () != nullptr || e.stack_depth () != 0)
        {
          *out = i;
          return true;
        }
    }
  return false;
}

bool
path_interprocedural_p (const diagnostic_path &path)
{
  unsigned first;
  // Events before the first in-function event, with null handle and depth 0, are ignored, so a
  // path with none is not interprocedural.
  if (!first_event_in_function (path, &first))
    return false;
  const diagnostic_event &f = path.event_at (first);
  // Any later event whose handle or depth differs from the first one makes the path
  // interprocedural; e.g. depths 1, 1, 2 give true, while 1, 1, 1 in one function give false.
  for (unsigned i = first + 1; i < path.event_count (); i++)
    {
      const diagnostic_event &e = path.event_at (i);
      if (e.function_handle () != f.function_handle ()
          || e.stack_depth () != f.stack_depth ())
        return true;
    }
  return false;
}

const char *
verb_text (int verb)
{
  static const char *const texts[]
    = {nullptr, "acquire", "release", "enter", "exit",
       "call",  "return",  "branch",  "danger"};
  // Values outside 0 to 8 abort; 0, the unknown verb, maps to nullptr so that callers skip it.
  if (verb < 0 || verb > 8)
    assertion_failed (__FILE__, __LINE__, "maybe_get_verb_str");
  return texts[verb];
}

const char *
noun_text (int noun)
{
  static const char *const texts[]
    = {nullptr, "taint", "sensitive", "function", "lock", "memory", "resource"};
  // Values outside 0 to 6 abort; 0, the unknown noun, yields nullptr.
  if (noun < 0 || noun > 6)
    assertion_failed (__FILE__, __LINE__, "maybe_get_noun_str");
  return texts[noun];
}

const char *
property_text (int property)
{
  static const char *const texts[] = {nullptr, "true", "false"};
  // Values outside 0 to 2 abort; 0, the unknown property, yields nullptr.
  if (property < 0 || property > 2)
    assertion_failed (__FILE__, __LINE__, "maybe_get_property_str");
  return texts[property];
}

void
print_event_meaning (const event_meaning &meaning, pretty_printer *pp)
{
  pp_string (pp, "{");
  bool need_comma = false;
  // Known parts are printed in the order verb, noun, property, with ", " only between printed
  // parts; a meaning with all three parts unknown prints "{}".
  if (const char *v = verb_text (meaning.m_verb))
    {
      pp_print (pp, "verb: %qs", v);
      need_comma = true;
    }
  if (const char *n = noun_text (meaning.m_noun))
    {
      if (need_comma)
        pp_string (pp, ", ");
      pp_print (pp, "noun: %qs", n);
      need_comma = true;
    }
  if (const char *p = property_text (meaning.m_property))
    {
      if (need_comma)
        pp_string (pp, ", ");
      pp_print (pp, "property: %qs", p);
    }
  pp_string (pp, "}");
}
