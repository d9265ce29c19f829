// A user program of the checked-container support object build/lib/debug.o
// (the README's examples build and run it).  It supplies what the C++
// runtime normally gives debug.o: the pool of 16 mutexes, a demangler and a
// backtrace walker; then a small checked vector reads through an iterator,
// and again after clear() made it stale: debug.o prints the misuse report
// and aborts.  (tests/debug runs it too.)
// From the top of the tree:
//   clang++ -std=c++17 -g -I. libstroba-v3/example/misuse.cc
//     build/lib/debug.o build/lib/libtovra_backtrace.a
//     build/lib/libtovra_demangle.a -o misuse
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <typeinfo>
#include <vector>

#include "backtrace/backtrace.h"
#include "libstroba-v3/include/ormel-debug.h"
#include "utility/demangle.h"

// The runtime's pool of mutexes: index 0-15, the same mutex every time.
pthread_mutex_t &
__ormel_internal::get_mutex (unsigned char index)
{
  static pthread_mutex_t pool[16];
  static bool ready = [] {
    for (pthread_mutex_t &m : pool)
      pthread_mutex_init (&m, nullptr);
    return true;
  }();
  (void) ready;
  return pool[index & 15];
}

// Type and function names in the report are demangled through the suite's
// demangler (this definition takes the place of the C++ ABI runtime's).
// On a failure the caller's buffer stays the caller's.
extern "C" char *
__cxa_demangle (const char *mangled, char *buffer, size_t *length, int *status)
{
  if (!mangled || (buffer && !length))
    {
      if (status)
        *status = -3;
      return nullptr;
    }
  char *text = demangle_symbol (mangled, DM_PARAMS | DM_TYPES);
  if (status)
    *status = text ? 0 : -2;
  if (!text)
    return nullptr;
  if (buffer && strlen (text) < *length)
    {
      strcpy (buffer, text);
      free (text);
      return buffer;
    }
  free (buffer);
  if (length)
    *length = strlen (text) + 1;
  return text;
}

// The report's "Backtrace:" section: debug.o calls this walker with the
// state below; the backtrace library reads the program's debugging
// information (build with -g).
static int
walk_stack (void *state, int skip, __ormel_debug::__bt_frame_callback frame,
            __ormel_debug::__bt_error_callback error, void *data)
{
  // One more frame to skip: this function's own, which must therefore stay
  // on the stack (the volatile result keeps the call from being a tail
  // call that an optimising compiler would turn into a jump).
  volatile int result = bt_full_backtrace (static_cast<bt_state *> (state),
                                           skip + 1, frame, error, data);
  return result;
}

static void
no_backtrace (void *, const char *, int)
{
}

// A vector whose iterators register with it, as debug-mode containers do.
template <typename T>
class checked_vector : public __ormel_debug::_Safe_sequence_base
{
public:
  class iterator : public __ormel_debug::_Safe_iterator_base
  {
  public:
    iterator (checked_vector *v, size_t i)
        : _Safe_iterator_base (), vec (v), index (i)
    {
      _M_attach (v, false);
    }
    ~iterator () { _M_detach (); }
    T &operator* ();

  private:
    checked_vector *vec;
    size_t index;
  };

  checked_vector () : _Safe_sequence_base () {}
  ~checked_vector () { _M_detach_all (); }
  void
  push_back (const T &v)
  {
    items.push_back (v);
  }
  iterator
  begin ()
  {
    return iterator (this, 0);
  }
  void
  clear ()
  {
    items.clear ();
    ++_M_generation; // every iterator becomes singular
  }

private:
  std::vector<T> items;
};

template <typename T>
T &
checked_vector<T>::iterator::operator* ()
{
  if (_M_singular ())
    {
      __ormel_debug::_Error_formatter f;
      memset (&f, 0, sizeof f);
      f._M_source_file = __FILE__;
      f._M_source_line = __LINE__;
      f._M_function_name = __PRETTY_FUNCTION__;
      static bt_state *state
        = bt_create_state (nullptr, 1, no_backtrace, nullptr);
      f._M_bt_state = state;
      f._M_bt_walker = walk_stack;
      auto &p = f._M_params[0];
      p._M_kind = __ormel_debug::_Error_formatter::_Parameter::__iterator_param;
      p._M_data._M_iterator._M_name = "this";
      p._M_data._M_iterator._M_address_of = this;
      p._M_data._M_iterator._M_type_info = &typeid (iterator);
      p._M_data._M_iterator._M_constness_code = 2; // mutable
      p._M_data._M_iterator._M_state_code = 1;     // singular
      f._M_param_count = 1;
      f._M_message (__ormel_debug::__msg_bad_deref)._M_error ();
    }
  return vec->items[index];
}

int
main ()
{
  checked_vector<int> v;
  v.push_back (1);
  auto it = v.begin ();
  printf ("%d\n", *it); // a valid read
  fflush (stdout);
  v.clear ();
  return *it; // misuse: the report, then abort
}
