// A user program with its own small checked vector, built the way debug
// mode builds them: the container derives from the safe-sequence base and
// its iterators register with it.  Dereferencing an iterator made singular
// by clear() prints the misuse report and aborts.
#include <cstdio>
#include <cstring>
#include <typeinfo>
#include <vector>

#include "libstroba-v3/include/ormel-debug.h"

namespace user
{

template <typename T>
class checked_vector : public __ormel_debug::_Safe_sequence_base
{
public:
  class iterator : public __ormel_debug::_Safe_iterator_base
  {
  public:
    iterator (checked_vector *v, size_t i)
        : _Safe_iterator_base (), index (i), vec (v)
    {
      _M_attach (v, false);
    }
    ~iterator () { _M_detach (); }
    T &
    operator* ()
    {
      if (_M_singular ())
        {
          __ormel_debug::_Error_formatter f;
          memset (&f, 0, sizeof f);
          f._M_source_file = __FILE__;
          f._M_source_line = __LINE__;
          f._M_function_name = __PRETTY_FUNCTION__;
          auto &p = f._M_params[0];
          p._M_kind
            = __ormel_debug::_Error_formatter::_Parameter::__iterator_param;
          p._M_data._M_iterator._M_name = "this";
          p._M_data._M_iterator._M_address_of = this;
          p._M_data._M_iterator._M_type_info = &typeid (iterator);
          p._M_data._M_iterator._M_constness_code = 2;
          p._M_data._M_iterator._M_state_code = 1;
          f._M_param_count = 1;
          f._M_message (__ormel_debug::__msg_bad_deref)._M_error ();
        }
      return vec->items[index];
    }

  private:
    size_t index;
    checked_vector *vec;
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

} // namespace user

int
main ()
{
  user::checked_vector<int> v;
  v.push_back (1);
  auto it = v.begin ();
  printf ("%d\n", *it);
  fflush (stdout);
  v.clear ();
  printf ("%d\n", *it); // misuse
  return 0;
}
