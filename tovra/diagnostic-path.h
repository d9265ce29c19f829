// Diagnostic paths: the events (each at a location, in a function, at a
// stack depth, on a thread) that explain how a problem arises, a simple
// path built with the message formatter, and the texts of event meanings.
#ifndef TOVRA_DIAGNOSTIC_PATH_H
#define TOVRA_DIAGNOSTIC_PATH_H

#include "tovra/diagnostic.h"

// Declares the abstract interfaces through which a diagnostic path is read, together with simple
// implementations that own heap copies of their strings. A diagnostic_path gives indexed access to
// events and threads. Each diagnostic_event reports its location, function handle, stack depth,
// text, thread index and an event_meaning. simple_diagnostic_path builds its events from
// printf-style formats through a pretty_printer it does not delete, so the caller must keep the
// printer alive for as long as events are added. Event ids and thread ids are plain indices into
// the path's two lists.
class json_object;

// An index into a path's event list, as returned by add_event and add_thread_event.
typedef int diagnostic_event_id;

class diagnostic_thread
{
public:
  virtual ~diagnostic_thread () {}
  virtual label_string thread_name (bool colorize) const = 0;
};

// Classifies an event by what happens (verb), to what (noun) and an optional truth value; each
// part's unknown value is zero and is not printed.
struct event_meaning
{
  // The order must match the table in verb_text, which indexes by the enum value.
  enum verb
  {
    VERB_unknown,
    VERB_acquire,
    VERB_release,
    VERB_enter,
    VERB_exit,
    VERB_call,
    VERB_return,
    VERB_branch,
    VERB_danger
  };
  // The order must match the table in noun_text.
  enum noun
  {
    NOUN_unknown,
    NOUN_taint,
    NOUN_sensitive,
    NOUN_function,
    NOUN_lock,
    NOUN_memory,
    NOUN_resource
  };
  // The order must match the table in property_text.
  enum property
  {
    PROPERTY_unknown,
    PROPERTY_true,
    PROPERTY_false
  };
  verb m_verb;
  noun m_noun;
  property m_property;
};

class diagnostic_event
{
public:
  virtual ~diagnostic_event () {}
  virtual location_t event_location () const = 0;
  // path_interprocedural_p compares these handles by pointer identity and treats a null handle at
  // depth 0 as outside any function.
  virtual const void *function_handle () const = 0;
  virtual int stack_depth () const = 0;
  virtual label_string description (bool colorize) const = 0;
  virtual const void *logical_location_of () const = 0;
  virtual event_meaning meaning () const = 0;
  // An index into the path's thread list; 0 is the "main" thread of a simple path.
  virtual int thread_id () const = 0;
  virtual void add_properties (json_object *props) const = 0;
};

class diagnostic_path
{
public:
  virtual ~diagnostic_path () {}
  virtual unsigned event_count () const = 0;
  virtual const diagnostic_event &event_at (unsigned idx) const = 0;
  virtual unsigned thread_count () const = 0;
  virtual const diagnostic_thread &thread_at (unsigned idx) const = 0;
};

// A thread holding its own copy of its name.
class simple_diagnostic_thread : public diagnostic_thread
{
public:
  explicit simple_diagnostic_thread (const char *name);
  ~simple_diagnostic_thread () override;
  simple_diagnostic_thread (const simple_diagnostic_thread &) = delete;
  simple_diagnostic_thread &operator= (const simple_diagnostic_thread &)
    = delete;
  // The colorize flag is ignored; the result is built from the owned copy of the name.
  label_string
  thread_name (bool) const override
  {
    return label_string (m_name);
  }

private:
  // Copied with strdup_or_die and freed in the destructor; copying is deleted so the copy is never
  // freed twice.
  char *m_name;
};

class simple_diagnostic_event : public diagnostic_event
{
public:
  simple_diagnostic_event (location_t loc, const void *fndecl, int depth,
                           const char *desc, int thread_id = 0);
  ~simple_diagnostic_event () override;
  simple_diagnostic_event (const simple_diagnostic_event &) = delete;
  simple_diagnostic_event &operator= (const simple_diagnostic_event &) = delete;

  location_t
  event_location () const override
  {
    return m_loc;
  }
  const void *
  function_handle () const override
  {
    return m_fndecl;
  }
  int
  stack_depth () const override
  {
    return m_depth;
  }
  label_string
  description (bool) const override
  {
    return label_string (m_desc);
  }
  const void *
  logical_location_of () const override
  {
    return nullptr;
  }
  // Always reports all three parts as unknown, so print_event_meaning prints "{}" for it.
  event_meaning
  meaning () const override
  {
    return {event_meaning::VERB_unknown, event_meaning::NOUN_unknown,
            event_meaning::PROPERTY_unknown};
  }
  int
  thread_id () const override
  {
    return m_thread_id;
  }
  // Adds nothing to the JSON properties.
  void
  add_properties (json_object *) const override
  {
  }

private:
  location_t m_loc;
  const void *m_fndecl;
  int m_depth;
  // Owned copy of the formatted text, freed in the destructor.
  char *m_desc;
  // Defaults to 0, the "main" thread.
  int m_thread_id;
};

class simple_diagnostic_path : public diagnostic_path
{
public:
  explicit simple_diagnostic_path (pretty_printer *pp);
  ~simple_diagnostic_path () override;
  simple_diagnostic_path (const simple_diagnostic_path &) = delete;
  simple_diagnostic_path &operator= (const simple_diagnostic_path &) = delete;

  unsigned
  event_count () const override
  {
    return m_events.length ();
  }
  const diagnostic_event &event_at (unsigned idx) const override;
  unsigned
  thread_count () const override
  {
    return m_threads.length ();
  }
  const diagnostic_thread &thread_at (unsigned idx) const override;

  // Returns the new thread's index for use with add_thread_event.
  int add_thread (const char *name);
  diagnostic_event_id add_event (location_t loc, const void *fndecl, int depth,
                                 const char *format, ...);
  diagnostic_event_id add_thread_event (int thread_id, location_t loc,
                                        const void *fndecl, int depth,
                                        const char *format, ...);

private:
  diagnostic_event_id add_event_va (int thread_id, location_t loc,
                                    const void *fndecl, int depth,
                                    const char *format, va_list *args);
  // The path owns every pointee in both vectors, and its destructor deletes them.
  vec<diagnostic_thread *> m_threads;
  vec<diagnostic_event *> m_events;
  // Not owned; add_event_va clears its buffer before and after each message.
  pretty_printer *m_pp;
};

bool first_event_in_function (const diagnostic_path &path, unsigned *out);
bool path_interprocedural_p (const diagnostic_path &path);
const char *verb_text (int verb);
const char *noun_text (int noun);
const char *property_text (int property);
void print_event_meaning (const event_meaning &meaning, pretty_printer *pp);

#endif
