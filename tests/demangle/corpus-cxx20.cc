// Source of mangled names for the demangler's corpus test (compiled by
// tests/demangle/make_corpus.sh, never linked): C++17 and C++20 constructs
// whose names the installed libraries rarely show - generic lambdas,
// lambdas and local classes as template arguments, vector and complex
// types, fold expressions, sizeof... and typeid in signatures, destructor
// names in expressions, lifetime-extended temporaries, structured
// bindings and constrained templates.
#include <complex>
#include <concepts>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <typeinfo>
#include <utility>
#include <vector>

namespace corpus
{

typedef float v4sf __attribute__ ((vector_size (16)));
typedef int v8si __attribute__ ((vector_size (32)));

v4sf
scale (v4sf v, float f)
{
  return v * f;
}
v8si
add (v8si a, v8si b)
{
  return a + b;
}
_Complex double
cmul (_Complex double a, _Complex float b)
{
  return a * b;
}
std::complex<double>
cadd (std::complex<double> a, std::complex<float> b)
{
  return a + std::complex<double> (b);
}

// Fold expressions and sizeof... in return types.
template <typename... T>
auto
sum (T... t) -> decltype ((t + ...))
{
  return (t + ...);
}
template <typename... T>
auto
lsum (T... t) -> decltype ((... + t))
{
  return (... + t);
}
template <typename... T>
auto
isum (T... t) -> decltype ((1 + ... + t))
{
  return (1 + ... + t);
}
template <typename... T>
auto
rsum (T... t) -> decltype ((t + ... + 1))
{
  return (t + ... + 1);
}
template <typename... T>
auto
all (T... t) -> decltype ((t && ...))
{
  return (t && ...);
}
template <std::size_t N> struct count_tag
{
};
template <typename... T>
count_tag<sizeof...(T)>
count (T...)
{
  return {};
}
template <typename... T>
auto
count2 (T... t) -> count_tag<sizeof...(t)>
{
  return {};
}

// typeid, destructor names and other expressions in signatures.
template <typename T>
auto
type_of (T t) -> decltype (typeid (t)) const &
{
  return typeid (t);
}
template <typename T>
auto
type_name (T) -> decltype (typeid (T)) const &
{
  return typeid (T);
}
template <typename T>
auto
destroy (T *p) -> decltype (p->~T ())
{
  p->~T ();
}
template <typename T>
auto
destroy_ref (T &r) -> decltype (r.~T ())
{
  r.~T ();
}
template <typename T>
auto
make (T t) -> decltype (new T (t))
{
  return new T (t);
}
template <typename T>
auto
braced (T t) -> decltype (T{t})
{
  return T{t};
}
template <typename T>
auto
neg (T t) -> decltype (-t)
{
  return -t;
}
template <typename T>
auto
cast (T t) -> decltype (static_cast<long> (t))
{
  return t;
}
template <typename T>
auto
call (T t) -> decltype (t ())
{
  return t ();
}
template <typename T, typename U>
auto
index (T t, U u) -> decltype (t[u])
{
  return t[u];
}
template <typename T>
auto
size_of (T t) -> decltype (sizeof (t) + alignof (T))
{
  return 0;
}
template <typename T>
auto
no_throw (T t) -> decltype (noexcept (t ()))
{
  return true;
}

// Generic lambdas, lambdas and local classes as template arguments.
template <typename F>
void
apply_fn (F f)
{
  f (1);
}
template <typename F> struct holder
{
  F f;
  void
  run ()
  {
    f (2, 3);
  }
};
template <typename T>
void
use (T)
{
}

inline void
lambdas ()
{
  auto g = [] (auto x, auto &&y) { return x + y; };
  g (1, 2);
  g (1.0, 2);
  apply_fn ([] (auto v) { return v; });
  apply_fn ([] (int v) { return v; });
  auto tl = []<typename T> (T a, T b) { return a < b; };
  tl (1, 2);
  auto tn = []<int N> () { return N; };
  tn.operator()<3> ();
  holder<decltype (g)> h{g};
  h.run ();
  struct local
  {
    int x;
  };
  use (local{});
  use ([] {});
  std::function<int (int)> fn = [] (int a) { return a * 2; };
  fn (3);
  std::vector<local> vl;
  vl.push_back (local{});
  std::map<int, decltype (g)> m;
  (void) m.size ();
}

// Lifetime-extended temporaries, with and without internal linkage.
const std::string &global_ref = std::string ("x");
static const int &static_ref = 42;
inline const int &
local_ref ()
{
  static const int &r = 7;
  return r;
}
int
use_refs ()
{
  return static_ref + local_ref () + int (global_ref.size ());
}

// Structured bindings at namespace scope.
std::pair<int, long>
make_pair_value ()
{
  return {1, 2};
}
auto [bound_a, bound_b] = make_pair_value ();
std::tuple<int, char, double>
make_tuple_value ()
{
  return {1, 'c', 2.0};
}
auto [tuple_x, tuple_y, tuple_z] = make_tuple_value ();

// Constrained templates.
template <std::integral T>
T
twice (T t)
{
  return t * 2;
}
template <typename T>
requires std::floating_point<T> T
half (T t)
{
  return t / 2;
}
template <typename T> concept small = sizeof (T) <= 4;
template <small T> struct box
{
  T value;
  T
  get () const
  {
    return value;
  }
};
void
concepts ()
{
  twice (3);
  twice (4L);
  half (1.0);
  box<int> b{1};
  b.get ();
  auto c = [] (std::integral auto v) { return v; };
  c (1);
}

// Variadic templates, packs of packs and pointers to members.
template <typename... T> struct pack
{
};
template <typename... T, typename... U>
void
join (pack<T...>, pack<U...>)
{
}
struct widget
{
  int field;
  int method (long) const;
  int method2 (long) &&;
};
template <typename C, typename M>
void
member (M C::*)
{
}
template <auto V> struct value_tag
{
};
template <auto V>
void
tag (value_tag<V>)
{
}

void
instantiate ()
{
  scale (v4sf{}, 1.0f);
  sum (1, 2L, 3.0);
  lsum (1, 2);
  isum (1, 2u);
  rsum (1);
  all (true, false);
  count (1, 'a', 2.0);
  count2 (1, 2);
  type_of (1);
  type_name (1.0);
  std::string s;
  destroy (&s);
  destroy_ref (s);
  delete make (1);
  braced (1);
  neg (1);
  cast (1);
  call ([] { return 1; });
  index (&s, 0);
  size_of (1);
  no_throw ([] {});
  lambdas ();
  concepts ();
  join (pack<int, char>{}, pack<long>{});
  member (&widget::field);
  member (&widget::method);
  member (&widget::method2);
  tag (value_tag<5>{});
  tag (value_tag<'c'>{});
  tag (value_tag<&widget::field>{});
}

} // namespace corpus
