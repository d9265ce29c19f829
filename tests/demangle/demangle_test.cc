// Tests of the demangler: the documented examples, option handling, the
// length and depth limits, the ctor/dtor queries and the callback sink.
#include "utility/demangle-stack.h"
#include "utility/demangle.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <pthread.h>
#include <string>
#include <vector>

namespace
{

// The demangled text, or "<null>" when the call failed.
std::string
dm (const char *mangled, int options)
{
  char *r = demangle_symbol (mangled, options);
  if (!r)
    return "<null>";
  std::string s (r);
  free (r);
  return s;
}

struct example
{
  const char *mangled;
  int options;
  const char *expected;
};

const int P = DM_PARAMS;
const int BT = DM_PARAMS | DM_QUALIFIERS | DM_VERBOSE | DM_V3; // 0x400B

const example kExamples[] = {
  // Entry points, options and the global constructor names.
  {"_Z1fv", P, "f()"},
  {"_Z1fv", 0, "f"},
  {"_GLOBAL__I_main", P, "global constructors keyed to main"},
  {"_GLOBAL__D__Z3foov", P, "global destructors keyed to foo()"},
  {"i", 0, "<null>"},
  {"i", DM_TYPES, "int"},
  {"_Z1fvX", P, "<null>"},
  {"_Z1fvX", 0, "f"},
  // Parser.
  {"_ZNSt6vectorIiSaIiEE9push_backERKi", P,
   "std::vector<int, std::allocator<int> >::push_back(int const&)"},
  {"_ZNSsC1Ev", P,
   "std::basic_string<char, std::char_traits<char>, std::allocator<char> "
   ">::basic_string()"},
  {"_Z1fSs", P, "f(std::string)"},
  {"_Z1fSs", BT,
   "f(std::basic_string<char, std::char_traits<char>, std::allocator<char> >)"},
  {"_ZN12_GLOBAL__N_11fEv", P, "(anonymous namespace)::f()"},
  {"_Z1fDF16_", P, "f(_Float16)"},
  {"_Z1fDF16b", P, "f(std::bfloat16_t)"},
  {"_Z1fDF32b", P, "<null>"},
  {"_Z1fDF32x", P, "f(_Float32x)"},
  {"_Z3fooPFivE", P, "foo(int (*)())"},
  {"_ZN1A1fEv.constprop.0", P, "A::f() [clone .constprop.0]"},
  {"_ZN1A1fEv.isra.0.123", P, "A::f() [clone .isra.0.123]"},
  {"_ZN1A1fEv.constprop.0", 0, "A::f"},
  {"_ZZ4mainE1x", P, "main::x"},
  {"_ZZ4mainEs", P, "main::string literal"},
  // Printer: declarators, qualifiers, templates, literals.
  {"_Z1fPFPFivEvE", P, "f(int (*(*)())())"},
  {"_ZNK1A1fEv", P, "A::f() const"},
  {"_ZNK1A1fEv", 0, "A::f"},
  {"_Z1fIiEvT_", P, "void f<int>(int)"},
  {"_Z1fIiEvT_", P | DM_RET_POSTFIX, "f<int>(int)void"},
  {"_Z1fIiEvT_", P | DM_RET_DROP, "f<int>(int)"},
  {"_Z1fA10_i", P, "f(int [10])"},
  {"_Z1fRA10_i", P, "f(int (&) [10])"},
  {"_Z1fIRiEvOT_", P, "void f<int&>(int&)"},
  {"_Z1fIOiEvOT_", P, "void f<int&&>(int&&)"},
  {"_ZZ4mainENKUlvE_clEv", P, "main::{lambda()#1}::operator()() const"},
  {"_Z1fI1AI1BEEvv", P, "void f<A<B> >()"},
  {"_Z1fILb1EEvv", P, "void f<true>()"},
  {"_Z1fILi5EEvv", P, "void f<5>()"},
  {"_Z1fILl5EEvv", P, "void f<5l>()"},
  {"_Z1fILin5EEvv", P, "void f<-5>()"},
  {"_Z1fILc97EEvv", P, "void f<(char)97>()"},
  {"_ZNKR1A1fEv", P, "A::f() const &"},
  {"_Z1fM1AKFvvE", P, "f(void (A::*)() const)"},
  {"_Z1fM1Ai", P, "f(int A::*)"},
  {"_Z1fPKc", P, "f(char const*)"},
  {"_Z1fPVKi", P, "f(int const volatile*)"},
  {"_Z1fRKA3_i", P, "f(int const (&) [3])"},
  {"_Z1fPA3_A4_i", P, "f(int (*) [3][4])"},
  {"_ZN1AC2Ev", P, "A::A()"},
  {"_ZN1AD0Ev", P, "A::~A()"},
  {"_ZN1AcviEv", P, "A::operator int()"},
  {"_ZN1AplERKS_", P, "A::operator+(A const&)"},
  {"_ZN1AnwEm", P, "A::operator new(unsigned long)"},
  {"_ZN1AdaEPv", P, "A::operator delete[](void*)"},
  // Packs, special names, abi tags, expressions.
  {"_Z1fIJicEEvDpT_", P, "void f<int, char>(int, char)"},
  {"_Z1fIJEEvDpT_", P, "void f<>()"},
  {"_Z1fIJEEviDpT_", P, "void f<>(int)"},
  {"_ZTV1A", P, "vtable for A"},
  {"_ZTI1A", P, "typeinfo for A"},
  {"_ZTS1A", P, "typeinfo name for A"},
  {"_ZTT1A", P, "VTT for A"},
  {"_ZThn8_N1A1fEv", P, "non-virtual thunk to A::f()"},
  {"_ZTv0_n24_N1A1fEv", P, "virtual thunk to A::f()"},
  {"_ZTCN1A1BE0_1C", P, "construction vtable for C-in-A::B"},
  {"_ZGVZ1fvE1x", P, "guard variable for f()::x"},
  {"_ZTH1x", P, "TLS init function for x"},
  {"_ZTW1x", P, "TLS wrapper function for x"},
  {"_ZGR1x_", P, "reference temporary #0 for x"},
  {"_ZGR1x0_", P, "reference temporary #1 for x"},
  {"_ZGR1x", P, "reference temporary #0 for x"},
  {"_ZGTtN1A1fEv", P, "transaction clone for A::f()"},
  {"_ZN1AB5cxx111fEv", P, "A[abi:cxx11]::f()"},
  {"_Z1fIiEDTplfp_Li1EET_", P, "decltype ({parm#1}+(1)) f<int>(int)"},
  {"_Z1fIiEvPAszT__i", P, "void f<int>(int (*) [sizeof (int)])"},
  {"_ZN1A1fIiEEvNS_1BIXgtLi1ELi2EEEE", P, "void A::f<int>(A::B<((1)>(2))>)"},
  {"_ZZN1A1fEvEd_NKUlvE_clEv", P,
   "A::f()::{default arg#1}::{lambda()#1}::operator()() const"},
  {"_ZZ1fvENUt_D1Ev", P, "f()::{unnamed type#1}::~{unnamed type#1}()"},
  {"_Z1fDv4_f", P, "f(float __vector(4))"},
  {"_Z1fCd", P, "f(double _Complex)"},
  {"_Z1fU3fooi", P, "f(int foo)"},
  {"_Z1fDn", P, "f(decltype(nullptr))"},
  {"_ZZ1fvENKUlTyT_E_clIiEEDaT_", P,
   "auto f()::{lambda<typename $T0>($T0)#1}::operator()<int>(int) const"},
  {"_ZZ1fvEN1AUlT_E_E", P, "f()::A::{lambda(auto:1)#1}"},
  {"_ZZN1A1fEvENKUlvE0_clEv", P, "A::f()::{lambda()#2}::operator()() const"},
  {"_ZZN1A1fEvENUlvE_D2Ev", P, "A::f()::{lambda()#1}::~{lambda()#1}()"},
  {"_Z1fIiEvDTnw_T_piEE", P, "void f<int>(decltype (new int()))"},
  {"_Z1fIiEvDTgsnwLi2E_T_ilLi1EEE", P,
   "void f<int>(decltype (::new (2) int{1}))"},
  {"_Z1fIiEvDTnaLi3E_T_EE", P, "void f<int>(decltype (new[] (3) int))"},
  {"_ZN1A1fIiEEvDTflplfp_E", P, "void A::f<int>(decltype ((...+{parm#1})))"},
  {"_Z1fIiEvDTdi1xLi1EE", P, "void f<int>(decltype (.x=(1)))"},
  {"_ZW3foo1fv", P, "f@foo()"},
  {"_ZGIW3foo", P, "initializer for module foo"},
  {"_ZN1AF1fEv", P, "A::f[friend]()"},
  {"_ZN1SDC1a1bEE", P, "S::[a, b]"},
  {"_ZNH1A1fEi", P, "A::f(this int)"},
  {"_Z1fPDoFvvE", P, "f(void (*)() noexcept)"},
  {"_Z1fPDxFvvE", P, "f(void (*)() transaction_safe)"},
  {"_ZTA1A", P, "template parameter object for A"},
  {"_ZGr8_a$Sb$_c", P, "java resource a/b.c"},
  {"_ZSt4sortIPiEvT_S1_", P, "void std::sort<int*>(int*, int*)"},
  // Declarators pending outside do not leak into a decltype expression or
  // into the function part of a local name.
  {"_Z1fIiEDTclL_Z1gvEEEv", P, "decltype (g()) f<int>()"},
  {"_Z1fIZ1gvE1AEvRT_", P, "void f<g()::A>(g()::A&)"},
  {"_Z1fIZ1gvE1AEvPKT_", P, "void f<g()::A>(g()::A const*)"},
  // The qualified function type "KFvvE" is one substitution candidate.
  {"_Z1fIiM1AKFvvEEvT_T0_S2_", P,
   "void f<int, void (A::*)() const>(int, void (A::*)() const, void (A::*)() "
   "const)"},
  // A closure type in a local name is not a candidate of its own.
  {"_Z1fIZ1gvEUlvE_EvT_1BS2_", P,
   "void f<g()::{lambda()#1}>(g()::{lambda()#1}, B, B)"},
};

// Shapes of names that today's compilers emit.  Where llvm-cxxfilt reads
// a name, the text below agrees with its output up to the documented style
// differences of the corpus test (clone suffix spelling, lambda spelling,
// "{parm#1}", "decltype (", numbered reference temporaries, parentheses);
// the C++20 forms it cannot read are written out from the mangling
// grammar.
#define V8_DISPATCH                                                            \
  "unsigned short "                                                            \
  "v8::internal::StringShape::DispatchToSpecificTypeWithoutCast<v8::"          \
  "internal::StringShape::DispatchToSpecificType<v8::internal::String::"       \
  "GetImpl(int, v8::internal::PtrComprCageBase, "                              \
  "v8::internal::SharedStringAccessGuardIfNeeded const&) "                     \
  "const::StringGetDispatcher, unsigned short, int&, "                         \
  "v8::internal::PtrComprCageBase&, "                                          \
  "v8::internal::SharedStringAccessGuardIfNeeded const&>(v8::internal::"       \
  "String, int&, v8::internal::PtrComprCageBase&, "                            \
  "v8::internal::SharedStringAccessGuardIfNeeded "                             \
  "const&)::CastingDispatcher, unsigned short, v8::internal::String&, int&, "  \
  "v8::internal::PtrComprCageBase&, "                                          \
  "v8::internal::SharedStringAccessGuardIfNeeded const&>(int&, "               \
  "v8::internal::PtrComprCageBase&, "                                          \
  "v8::internal::SharedStringAccessGuardIfNeeded const&)"
const char kV8Dispatch[] = V8_DISPATCH;
const char kV8DispatchClone[] = V8_DISPATCH " [clone .isra.0]";
#undef V8_DISPATCH

const example kCurrentShapes[] = {
  // A clone or vendor suffix after any encoding, several in a row.
  {"_ZL3foo.llvm.123", P, "foo [clone .llvm.123]"},
  {"_ZL3foo.llvm.123", 0, "foo"},
  {"_ZN1a1bE.cold", P, "a::b [clone .cold]"},
  {"_ZTV1A.llvm.9", P, "vtable for A [clone .llvm.9]"},
  {"_ZN1a1bE.part.0", P, "a::b [clone .part.0]"},
  {"_ZL1x.isra.0.cold", P, "x [clone .isra.0] [clone .cold]"},
  {"_ZL5Argv0.0", P, "Argv0 [clone .0]"},
  {"_ZGVZ1fvE1x.cold", P, "guard variable for f()::x [clone .cold]"},
  {"_ZThn8_N1A1fEv.constprop.0", P,
   "non-virtual thunk to A::f() [clone .constprop.0]"},
  {"_ZN1A1fEv.cold.1", P, "A::f() [clone .cold.1]"},
  // typeid of an expression and of a type; destructor names.
  {"_Z1fIiEDTtefp_ES0_", P,
   "decltype (typeid ({parm#1})) f<int>(decltype (typeid ({parm#1})))"},
  {"_Z1fIiEDTtiT_ES0_", P, "decltype (typeid (int)) f<int>(int)"},
  {"_Z1fI1AEvDTcldtfp_dnT_EE", P, "void f<A>(decltype (({parm#1}.~A)()))"},
  {"_Z1fI1AEvDTclptfp_dn1BIiEEE", P,
   "void f<A>(decltype (({parm#1}->~B<int>)()))"},
  {"_Z1fI1AEvDTcldtfp_dniEE", P, "void f<A>(decltype (({parm#1}.~int)()))"},
  {"_Z1fI1AEvDTclsrT_dn1BEE", P, "void f<A>(decltype (A::~B()))"},
  // Reference temporaries of local and internal-linkage names.
  {"_ZGRZ1fvE1x_", P, "reference temporary #0 for f()::x"},
  {"_ZGRL1x_", P, "reference temporary #0 for x"},
  {"_ZGRZ1fvE1x_0_", P, "reference temporary #0 for f()::x"},
  {"_ZGRL1x0_", P, "reference temporary #1 for x"},
  {"_ZGRN4grpc6Status2OKE_", P, "reference temporary #0 for grpc::Status::OK"},
  // Lambdas and local classes inside template arguments.
  {"_ZN6corpus3useIZNS_7lambdasEvEUlvE_EEvT_", P,
   "void "
   "corpus::use<corpus::lambdas()::{lambda()#1}>(corpus::lambdas()::{lambda()#"
   "1})"},
  {"_ZN6corpus3useIZNS_7lambdasEvE5localEEvT_", P,
   "void corpus::use<corpus::lambdas()::local>(corpus::lambdas()::local)"},
  {"_ZN6corpus6holderIZNS_7lambdasEvEUlT_OT0_E_E3runEv", P,
   "corpus::holder<corpus::lambdas()::{lambda(auto:1, auto:2&&)#1}>::run()"},
  {"_ZZN6corpus7lambdasEvENKUlT_E_clIiEEDaS0_", P,
   "auto corpus::lambdas()::{lambda(auto:1)#1}::operator()<int>(int) const"},
  // A lambda's parameter brought back by substitutions at three levels
  // of templates (it opens the same node a third time, in another scope).
  {"_Z1fIZ1hIZ1gvEUlOT_E_EvS1_EUlvE_EvS1_", P,
   "void "
   "f<h<g()::{lambda(auto:1&&)#1}>(g()::{lambda(auto:1&&)#1})::{lambda()#1}>"
   "(h<g()::{lambda(auto:1&&)#1}>(g()::{lambda(auto:1&&)#1})::{lambda()#1})"},
  // A pack expansion of a reference to a template parameter, brought back
  // by a substitution from the signature of a function whose local class
  // is a template argument: the pack and its elements come from the scope
  // where the expansion first appeared (the inner function's), as the
  // elements of a reference do.  A real name of that shape (V8) follows,
  // with a clone suffix too.
  {"_Z1fIJcdEZ1gIJiEEvDpOT_E1AEvS3_", P,
   "void f<char, double, g<int>(int&&)::A>(int&&)"},
  {"_Z1fIJcdEZ1gIJiEEvDpRT_E1AEvS3_", P,
   "void f<char, double, g<int>(int&)::A>(int&)"},
  {"_Z1fIZ1gIJiEEvDpOT_E1AJcdEEvS3_", P,
   "void f<g<int>(int&&)::A, char, double>(int&&)"},
  {"_ZN2v88internal11StringShape33DispatchToSpecificTypeWithoutCastIZNS1_"
   "22DispatchToSpecificTypeIZNKS0_6String7GetImplEiNS0_16PtrComprCageBaseERK"
   "NS0_31SharedStringAccessGuardIfNeededEE19StringGetDispatchertJRiRS5_S8_"
   "EEET0_S4_DpOT1_E17CastingDispatchertJRS4_SA_SB_S8_EEESC_SF_",
   BT, kV8Dispatch},
  {"_ZN2v88internal11StringShape33DispatchToSpecificTypeWithoutCastIZNS1_"
   "22DispatchToSpecificTypeIZNKS0_6String7GetImplEiNS0_16PtrComprCageBaseERK"
   "NS0_31SharedStringAccessGuardIfNeededEE19StringGetDispatchertJRiRS5_S8_"
   "EEET0_S4_DpOT1_E17CastingDispatchertJRS4_SA_SB_S8_EEESC_SF_.isra.0",
   BT, kV8DispatchClone},
  // Unresolved names with and without the "E" after their qualifiers.
  {"_Z1fIiEvPNSt9enable_ifIXsr3std7is_sameIT_iEE5valueEvE4typeE", P,
   "void f<int>(std::enable_if<std::is_same<int, int>::value, void>::type*)"},
  {"_Z1fIiEvPNSt9enable_ifIXsr1A1BIT_E5valueEvE4typeE", P,
   "void f<int>(std::enable_if<A::B<int>::value, void>::type*)"},
  {"_Z1fIiEvPNSt9enable_ifIXaasr1A1BIT_E5valuesr3std7is_sameIT_"
   "iEE5valueEvE4typeE",
   P,
   "void f<int>(std::enable_if<A::B<int>::value&&std::is_same<int, "
   "int>::value, void>::type*)"},
  // Folds, sizeof... and the binary left fold over "+" ("fLpl").
  {"_ZN1A1fIJiEEEvDTfLplfp_Li1EE", P,
   "void A::f<int>(decltype (({parm#1}+...+(1))))"},
  {"_ZN6corpus3sumIJildEEEDTfrplfp_EDpT_", P,
   "decltype (({parm#1}+...)) corpus::sum<int, long, double>(int, long, "
   "double)"},
  {"_ZN6corpus5countIJicdEEENS_9count_tagIXsZT_EEEDpT_", P,
   "corpus::count_tag<3> corpus::count<int, char, double>(int, char, double)"},
  {"_ZN6corpus6count2IJiiEEENS_9count_tagIXsZfp_EEEDpT_", P,
   "corpus::count_tag<sizeof...({parm#1})> corpus::count2<int, int>(int, int)"},
  {"_ZN6corpus3addEDv8_iS0_", P,
   "corpus::add(int __vector(8), int __vector(8))"},
  {"_ZN6corpus4cmulECdCf", P, "corpus::cmul(double _Complex, float _Complex)"},
  // Constrained template parameters: a declaration before an argument is
  // left out of the text; in a lambda's head it names the parameter.
  {"_Z1fITkSt8integraliEvT_", P, "void f<int>(int)"},
  {"_Z1fITk1CIiEiEvT_", P, "void f<int>(int)"},
  {"_Z1fITnlLl5EEvv", P, "void f<5l>()"},
  {"_ZZ1fvENKUlTkSt8integralT_E_clIiEEDaS_", P,
   "auto f()::{lambda<std::integral $T0>($T0)#1}::operator()<int>(int) const"},
  {"_ZZ1fvENKUlTpTkSt8integralDpT_E_clIJiEEEDaS0_", P,
   "auto f()::{lambda<std::integral... $T0>(($T0)...)#1}::operator()<int>(int) "
   "const"},
  // Requires-clauses after a lambda's head, its parameters and inside a
  // template template parameter.
  {"_ZZ1fvENKUlTyQ1CIT_ES_E_clIiEEDaS_", P,
   "auto f()::{lambda<typename $T0> requires "
   "C<$T0>($T0)#1}::operator()<int>(int) const"},
  {"_ZZ1fvENKUlT_Q1CIS_EE_clIiEEDaS_", P,
   "auto f()::{lambda(auto:1) requires C<auto:1>#1}::operator()<int>(int) "
   "const"},
  {"_ZZ1fvENKUlTyTtTyEQ1CIT_ES_E_clIi1AEEDaS_", P,
   "auto f()::{lambda<typename $T0, template<typename> class $TT1> requires "
   "C<$T0>($T0)#1}"
   "::operator()<int, A>(int) const"},
  {"_ZZ1fvENKUlTtTyQ1CIT_EEvE_clI1AEEDav", P,
   "auto f()::{lambda<template<typename> requires C<$TT0> class "
   "$TT0>()#1}::operator()<A>() const"},
  // Constrained placeholders and elaborated type specifiers.
  {"_Z1fIiEvDk1C", P, "void f<int>(C auto)"},
  {"_Z1fIiEvDkSt8integral", P, "void f<int>(std::integral auto)"},
  {"_Z1fIiEvDK1CIiE", P, "void f<int>(C<int> decltype(auto))"},
  {"_Z1fI1AEvTsNT_1XE", P, "void f<A>(struct A::X)"},
  {"_Z1fI1AEvTuNT_1XE", P, "void f<A>(union A::X)"},
  {"_Z1fI1AEvTeNT_1XE", P, "void f<A>(enum A::X)"},
  // Requires-clauses of functions, printed in full with requires-
  // expressions; a friend's clause in the scope of its class template.
  {"_Z1fIiEvT_Q1CIT_E", P, "void f<int>(int) requires C<int>"},
  {"_Z1fIiEvT_QaaL_Z1CIT_EEL_Z1DIT_EE", P,
   "void f<int>(int) requires (C<int>)&&(D<int>)"},
  {"_ZN1SIiEF1fES0_Q1CIT_E", P, "S<int>::f[friend](S<int>) requires C<int>"},
  {"_Z1fIiEvT_QrqXfp_E", P, "void f<int>(int) requires requires { {parm#1}; }"},
  {"_Z1fIiEvT_QrqXplfp_Li1EE", P,
   "void f<int>(int) requires requires { {parm#1}+(1); }"},
  {"_Z1fIiEvT_QrqXfp_NR1CE", P,
   "void f<int>(int) requires requires { { {parm#1} } noexcept -> C; }"},
  {"_Z1fIiEvT_QrqXfp_RSt8integralE", P,
   "void f<int>(int) requires requires { { {parm#1} } -> std::integral; }"},
  {"_Z1fIiEvT_QrqTNT_4typeEE", P,
   "void f<int>(int) requires requires { typename int::type; }"},
  {"_Z1fIiEvT_QrqQ1CIT_EE", P,
   "void f<int>(int) requires requires { requires C<int>; }"},
  {"_Z1fIiEvT_QrQT_S0__Xplfp_fp0_E", P,
   "void f<int>(int) requires requires (int, int) { {parm#1}+{parm#2}; }"},
  // Structured bindings and module names.
  {"_ZDC1a1bE", P, "[a, b]"},
  {"_ZN6corpusDC7bound_a7bound_bEE", P, "corpus::[bound_a, bound_b]"},
  {"_ZZ1fvEDC1a1bE", P, "f()::[a, b]"},
  {"_ZW3fooW3bar1fv", P, "f@foo.bar()"},
  {"_ZW3fooWP3bar1fv", P, "f@foo:bar()"},
  {"_ZN1NW3foo1fEv", P, "N::f@foo()"},
  {"_ZNW3foo1A1fEv", P, "A@foo::f()"},
  {"_ZW3foo1fS_1A", P, "f@foo(A@foo)"},
  {"_ZGIW3fooWP3bar", P, "initializer for module foo:bar"},
};

TEST (Demangle, Examples)
{
  for (const example &e : kExamples)
    EXPECT_EQ (dm (e.mangled, e.options), e.expected)
      << e.mangled << " options " << e.options;
}

// The demangled text sent to a callback in pieces, or "<null>" when the
// call failed (pieces sent before a failure are dropped).
std::string
dm_callback (const char *mangled, int options)
{
  std::string text;
  auto collect = [] (const char *piece, size_t n, void *opaque) {
    static_cast<std::string *> (opaque)->append (piece, n);
  };
  if (!demangle_symbol_to_callback (mangled, options, collect, &text))
    return "<null>";
  return text;
}

// A name, its options, the entry point (demangle_symbol, or the callback
// one) and the text expected (or "<null>").
struct demangling
{
  std::string mangled;
  int options;
  std::string expected;
  bool callback = false;

  std::string
  run () const
  {
    return callback ? dm_callback (mangled.c_str (), options)
                    : dm (mangled.c_str (), options);
  }
};

// Demangles every name of RUNS in a thread whose whole stack is STACK bytes
// and exits with 0 when each result is the one expected, 4 otherwise.  A
// demangler that needs more stack than that crashes the thread, so the run
// happens in a child process (EXPECT_EXIT).
struct small_stack_run
{
  const std::vector<demangling> *runs;
  std::vector<std::string> results;
  static void *
  body (void *data)
  {
    small_stack_run *run = static_cast<small_stack_run *> (data);
    for (const demangling &d : *run->runs)
      run->results.push_back (d.run ());
    return nullptr;
  }
};

void
demangle_with_small_stack (const std::vector<demangling> &runs, size_t stack)
{
  small_stack_run run;
  run.runs = &runs;
  run.results.reserve (runs.size ());
  pthread_attr_t attr;
  pthread_attr_init (&attr);
  if (pthread_attr_setstacksize (&attr, stack) != 0)
    exit (2);
  pthread_t thread;
  if (pthread_create (&thread, &attr, small_stack_run::body, &run) != 0)
    exit (3);
  pthread_join (thread, nullptr);
  for (size_t i = 0; i < runs.size (); i++)
    if (run.results[i] != runs[i].expected)
      {
        fprintf (stderr, "%s options %d: %s\n", runs[i].mangled.c_str (),
                 runs[i].options, run.results[i].c_str ());
        exit (4);
      }
  exit (0);
}

// Every example demangles in a thread with a 64 KiB stack as in the main
// thread (a demangler with fixed arrays for the longest input would not).
TEST (Demangle, ShortNamesNeedLittleStack)
{
  ASSERT_EQ (dm ("_Z1fv", P), "f()");
  std::vector<demangling> runs;
  for (const example &e : kExamples)
    runs.push_back ({e.mangled, e.options, e.expected});
  EXPECT_EXIT (demangle_with_small_stack (runs, 64 * 1024),
               ::testing::ExitedWithCode (0), "");
}

std::string seq_id (int index);

// PREFIX, then UNIT and CLOSE each repeated as often as the length limit
// of 1024 characters allows around CORE, then SUFFIX: a name within the
// limit nested as deeply as it can be along one recursive path.
std::string
nested_to_limit (const std::string &prefix, const std::string &unit,
                 const std::string &core, const std::string &close,
                 const std::string &suffix)
{
  size_t fixed = prefix.size () + core.size () + suffix.size ();
  size_t n = (1024 - fixed) / (unit.size () + close.size ());
  std::string name = prefix;
  for (size_t i = 0; i < n; i++)
    name += unit;
  name += core;
  for (size_t i = 0; i < n; i++)
    name += close;
  return name + suffix;
}

// Names of the longest length accepted by default, nested along each
// recursive path of the parser and the printer: in a thread with a 64 KiB
// stack each gives the same result as in the main thread (its text, or
// null when the nesting exceeds the demangler's stack budget), never a
// crash.  The lists (parameters, template arguments) are printed without
// recursion and demangle in full.
TEST (Demangle, NamesWithinTheLimitFitA64KiBStack)
{
  struct shape
  {
    const char *what;
    std::string name;
    bool demangles;
  };
  const std::string many_ints = std::string (1020, 'i');
  std::string subst_chain = "_Z1fPi";
  for (int k = 0; subst_chain.size () + 2 + seq_id (k).size () <= 1024; k++)
    subst_chain += "P" + seq_id (k);
  const shape shapes[] = {
    {"pointers", "_Z1f" + std::string (1015, 'P') + "iv", false},
    {"arrays", nested_to_limit ("_Z1f", "A1_", "i", "", ""), false},
    {"const pointers", nested_to_limit ("_Z1f", "PK", "i", "", ""), false},
    {"qualifiers", nested_to_limit ("_Z1f", "PVKr", "i", "", ""), false},
    {"references", nested_to_limit ("_Z1f", "R", "i", "", ""), false},
    {"rvalue references", nested_to_limit ("_Z1f", "O", "i", "", ""), false},
    {"complex", nested_to_limit ("_Z1f", "C", "d", "", ""), false},
    {"vendor qualifiers", nested_to_limit ("_Z1f", "U1q", "i", "", ""), false},
    {"function parameters", nested_to_limit ("_Z1f", "PFv", "i", "E", ""),
     false},
    {"function results", nested_to_limit ("_Z1f", "PF", "i", "vE", ""), false},
    {"member functions", nested_to_limit ("_Z1f", "M1AF", "i", "vE", ""),
     false},
    {"members", nested_to_limit ("_Z1f", "M1A", "i", "", ""), false},
    {"vectors", nested_to_limit ("_Z1f", "Dv1_", "i", "", ""), false},
    {"pack expansions", nested_to_limit ("_Z1f", "Dp", "i", "", ""), false},
    {"template arguments", nested_to_limit ("_Z1f", "1AI", "i", "E", ""),
     false},
    {"argument packs", nested_to_limit ("_Z1fI", "J", "i", "E", "Evv"), false},
    {"nested names", nested_to_limit ("_Z1fN", "1AI", "i", "E", "1bE"), false},
    {"local names", nested_to_limit ("_Z", "Z", "1fv", "E1gv", ""), false},
    {"local data", nested_to_limit ("_Z", "Z", "1fv", "E1g", ""), false},
    {"lambdas", nested_to_limit ("_Z1f", "PZ1gvEUl", "i", "E_", ""), false},
    {"unary expressions", nested_to_limit ("_Z1fIX", "ng", "Li1E", "", "EEvv"),
     false},
    {"binary expressions",
     nested_to_limit ("_Z1fIX", "pl", "Li1E", "Li2E", "EEvv"), false},
    {"sizeof", nested_to_limit ("_Z1fIX", "sz", "Li1E", "", "EEvv"), false},
    {"decltype", nested_to_limit ("_Z1fIiEDT", "ng", "Li1E", "", "Ev"), false},
    {"external names in expressions",
     nested_to_limit ("_Z1fIX", "ng", "L_Z1gvE", "", "EEvv"), false},
    {"abi tags", nested_to_limit ("_Z1f1A", "B1t", "", "", ""), false},
    {"vtable of a template", nested_to_limit ("_ZTV", "1AI", "i", "E", ""),
     false},
    {"typeinfo of pointers", nested_to_limit ("_ZTI", "P", "i", "", ""), false},
    {"thunk to a local function",
     nested_to_limit ("_ZThn8_", "Z", "1fv", "E1gv", ""), false},
    {"template parameter printed three times",
     nested_to_limit ("_Z1fI", "P", "i", "", "EvT_T_T_"), false},
    {"parameters", "_Z1f" + many_ints, true},
    {"template arguments in a row", "_Z1fI" + many_ints.substr (5) + "Evv",
     true},
    {"pointer parameters", nested_to_limit ("_Z1fPi", "S_", "", "", ""), true},
    {"substitutions each one deeper", subst_chain, true},
  };
  std::vector<demangling> runs;
  for (const shape &s : shapes)
    {
      SCOPED_TRACE (s.what);
      ASSERT_LE (s.name.size (), 1024u);
      std::string text = dm (s.name.c_str (), BT);
      if (s.demangles)
        EXPECT_NE (text, "<null>");
      runs.push_back ({s.name, BT, text});
    }
  // A nesting that real names reach still demangles.
  EXPECT_EQ (dm (("_Z1f" + std::string (60, 'P') + "i").c_str (), P),
             "f(int" + std::string (60, '*') + ")");
  // The frames of the sanitizer build (and of unoptimised code) are many
  // times larger than those of the optimised one, and its budget is larger
  // by the same factor; its thread gets that much more stack.
  size_t stack = 64 * 1024 * demangle_stack::frame_scale ();
  EXPECT_EXIT (demangle_with_small_stack (runs, stack),
               ::testing::ExitedWithCode (0), "");
}

// Every depth of the deep shapes, from one level to the deepest name within
// the length limit: a name that needs more stack than the demangler's
// budget must fail wherever the recursion takes it (the printer's chains of
// array and function types once crashed a 64 KiB thread at depths between
// the shallow names that print and the deepest ones the parser refuses).
// Each name runs with parameters, without options and through the callback
// entry point with DM_TYPES, and each type on its own through the latter;
// in a thread with a 64 KiB stack each gives the text it gives in the main
// thread, and the shallow names (as deep as real names go) give text.
TEST (Demangle, EveryDepthOfDeepShapesFitsA64KiBStack)
{
  struct shape
  {
    const char *what;
    std::string prefix, unit, core, close, suffix;
    bool type; // unit * k + core + close * k is a type on its own
  };
  const shape shapes[] = {
    {"arrays", "_Z1f", "A1_", "i", "", "", true},
    {"function pointers", "_Z1f", "PF", "i", "vE", "v", true},
    {"function results", "_Z1f", "PF", "i", "vE", "", true},
    {"function parameters", "_Z1f", "PFv", "i", "E", "", true},
    {"pointers", "_Z1f", "P", "i", "", "", true},
    {"pointers to arrays", "_Z1f", "PA1_", "i", "", "", true},
    {"arrays of function pointers", "_Z1f", "A1_PF", "i", "vE", "", true},
    {"const pointers", "_Z1f", "PK", "i", "", "", true},
    {"references to arrays", "_Z1f", "RA1_", "i", "", "", true},
    {"member pointers", "_Z1f", "M1A", "i", "", "", true},
    {"nested template arguments", "_Z1f", "1AI", "i", "E", "", true},
    {"local names", "_Z", "Z", "1fv", "E1gv", "", false},
    {"unary expressions", "_Z1fIX", "ng", "Li1E", "", "EEvv", false},
    {"binary expressions", "_Z1fIX", "pl", "Li1E", "Li2E", "EEvv", false},
  };
  const int options[] = {DM_PARAMS | DM_QUALIFIERS, 0};
  const int real_depth = 30;
  std::vector<demangling> runs;
  for (const shape &s : shapes)
    {
      SCOPED_TRACE (s.what);
      size_t fixed = s.prefix.size () + s.core.size () + s.suffix.size ();
      size_t step = s.unit.size () + s.close.size ();
      for (size_t k = 1; fixed + k * step <= 1024; k++)
        {
          std::string type = s.core;
          for (size_t i = 0; i < k; i++)
            type = s.unit + type + s.close;
          std::string name = s.prefix + type + s.suffix;
          for (int o : options)
            {
              std::string text = dm (name.c_str (), o);
              if (k <= real_depth)
                EXPECT_NE (text, "<null>") << name << " options " << o;
              runs.push_back ({name, o, text});
            }
          runs.push_back (
            {name, DM_TYPES, dm_callback (name.c_str (), DM_TYPES), true});
          if (s.type)
            runs.push_back (
              {type, DM_TYPES, dm_callback (type.c_str (), DM_TYPES), true});
        }
    }
  size_t stack = 64 * 1024 * demangle_stack::frame_scale ();
  EXPECT_EXIT (demangle_with_small_stack (runs, stack),
               ::testing::ExitedWithCode (0), "");
}

TEST (Demangle, CurrentCompilerShapes)
{
  for (const example &e : kCurrentShapes)
    EXPECT_EQ (dm (e.mangled, e.options), e.expected)
      << e.mangled << " options " << e.options;
}

TEST (Demangle, NullInputGivesNull)
{
  EXPECT_EQ (demangle_symbol (nullptr, P), nullptr);
  EXPECT_EQ (demangle_symbol_to_callback (
               nullptr, P, [] (const char *, size_t, void *) {}, nullptr),
             0);
}

TEST (Demangle, MalformedInputsFail)
{
  const char *const bad[] = {
    "",
    "_",
    "_Z",
    "_ZN",
    "_ZN1A",
    "_Z1",
    "_Z9ab",
    "_ZS0_",
    "_ZT_",
    "_Z1fPFv",
    "_ZNSt",
    "_ZL",
    "_Z1fAi",
    "_Z99999999999fv",
    "_ZGV",
    "_ZTh",
    "_ZZ1fvE",
    "_Z1fDv",
    "_GLOBAL__X_main",
    // A "." that starts no clone suffix; "fL" without a level is a fold; a
    // pack declaration without the parameter it declares; a constrained
    // placeholder without its constraint.
    "_ZN1a1bE.",
    "_Z1fIiEvDTfLp_E",
    "_ZZ1fvENKUlTtTpEvE_clI1AEEDav",
    "_Z1fIiEvDk",
  };
  for (const char *m : bad)
    EXPECT_EQ (dm (m, P), "<null>") << m;
}

TEST (Demangle, JavaStyle)
{
  EXPECT_EQ (
    dm ("_ZN4java4lang6Object8toStringEJPS1_v", P | DM_JAVA | DM_RET_POSTFIX),
    "java.lang.Object.toString()java.lang.Object");
  char *r = demangle_java_symbol ("_ZN4java4lang6Object8hashCodeEv");
  ASSERT_NE (r, nullptr);
  EXPECT_STREQ (r, "java.lang.Object.hashCode()");
  free (r);
}

TEST (Demangle, LengthLimitAt1024)
{
  // A data-object name of exactly 1024 characters, then one of 1025.
  std::string ok = "_Z1018" + std::string (1018, 'a');
  std::string too_long = "_Z1019" + std::string (1019, 'a');
  ASSERT_EQ (ok.size (), 1024u);
  ASSERT_EQ (too_long.size (), 1025u);
  EXPECT_EQ (dm (ok.c_str (), P), std::string (1018, 'a'));
  EXPECT_EQ (dm (too_long.c_str (), P), "<null>");
  EXPECT_EQ (dm (too_long.c_str (), P | DM_NO_RECURSE_LIMIT),
             std::string (1019, 'a'));
}

TEST (Demangle, PrintDepthLimitAt1024)
{
  // f(int**...*): the typed name, its function type and argument list and
  // the int are open around the pointers, so K pointers open K + 4 nodes.
  auto name = [] (size_t pointers) {
    return "_Z1f" + std::string (pointers, 'P') + "i";
  };
  auto text = [] (size_t pointers) {
    return "f(int" + std::string (pointers, '*') + ")";
  };
  const int opts = P | DM_NO_RECURSE_LIMIT;
  EXPECT_EQ (dm (name (1020).c_str (), opts), text (1020));
  EXPECT_EQ (dm (name (1021).c_str (), opts), "<null>");
}

TEST (Demangle, DeepInputsFailWithoutExhaustingTheStack)
{
  // Without the length limit, arrays move to the heap and the nesting of
  // the parser stays bounded.
  std::string deep = "_Z1f" + std::string (200000, 'P') + "i";
  EXPECT_EQ (dm (deep.c_str (), P | DM_NO_RECURSE_LIMIT), "<null>");
  std::string nested;
  for (int i = 0; i < 3000; i++)
    nested += "PF";
  nested += "v";
  for (int i = 0; i < 3000; i++)
    nested += "vE";
  nested = "_Z1f" + nested;
  EXPECT_EQ (dm (nested.c_str (), P | DM_NO_RECURSE_LIMIT), "<null>");
}

std::string
seq_id (int index)
{
  if (index == 0)
    return "S_";
  std::string digits;
  for (int v = index - 1;; v /= 36)
    {
      digits.insert (digits.begin (),
                     "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[v % 36]);
      if (v < 36)
        break;
    }
  return "S" + digits + "_";
}

TEST (Demangle, ExponentialSubstitutionTreeFails)
{
  // A, A<A, A>, A<A<A, A>, A<A, A> >, ...: each parameter doubles the text
  // of the one before through substitutions, so 40 of them would print
  // terabytes; the printer's work budget makes the call fail instead.
  std::string m = "_Z1f1A";
  for (int k = 1; k <= 40; k++)
    m += "S_I" + seq_id (k - 1) + seq_id (k - 1) + "E";
  ASSERT_LT (m.size (), 1024u);
  EXPECT_EQ (dm (m.c_str (), P), "<null>");
  // Found by the fuzzer: a bare type whose throw specifications share
  // their operands many times over.
  const char *shared
    = "DwecGFeeccDwecGFwcxcDwecGFeeccDwecGFwcxwccwDeecmcDwecGFeeccDwecGFeeccD"
      "wecGFwcxrKKKKKKKKKKOKKccwDeecmcDwecGcecFeDwecGFwcxwccwDeecmEmeEmmEmeEm"
      "wccwDeecmcDwecGFeeccDwecGFeeDwecOFwcxwKKKKKKKKKKKKKccwDeecmcDwecGFeecc"
      "DwEmeEmmEmeEmecGFwcxwcDwecGFwcxwccwDeeccDwecGFeeccDwliGFwcxcDwecGFeecc"
      "DwecGFwcxwccwDeecmcDwecGFeeccDwvecGFeeccDwecGFwcxrKKKKKKKKDpDpDpDpDpKD"
      "pDpAv03AD'_DpDpRDpDpDpDpKDpDpAv03AD'_DpDpDpDpAv03AD'_DpDpRDpDpDpDpDpDp"
      "DpDpDpDpDpKKOKKccwDeecmcDwecGcecFeDwecGFwcxwccwDeecmEmeEmmEmeEmwccwDee"
      "cmcDwecGFeeccDwecGFeeDwecOFwcxwKKKKKKKKKKKKKccwDeecmcDwecGFeeccDwEmeEm"
      "mEmeEmecGFwcxwcDwecGFwcxwccwDeecmEmeE7cwDeecmEmeEmmmEmeEmEmEmeEmEmeEmm"
      "EmeEmDwecGFwcxwccwDeecmEmeEmmEmeEmEmeEmmEmmeEmmEmeeEmEmEmeE3cwDeecmEme"
      "EmmmEmeEmEmEmeEmEmeEmmEmeEmDwecGFwcxwccwDeecmEmeEmmEmeEmEmeEmmEmmeEmmE"
      "meeEmEm";
  EXPECT_EQ (dm (shared, P | DM_TYPES), "<null>");
  // A few levels print in full.
  EXPECT_EQ (dm ("_Z1f1AS_IS_S_ES_IS0_S0_E", P),
             "f(A, A<A, A>, A<A<A, A>, A<A, A> >)");
}

TEST (Demangle, NestedUnresolvedNamesAreReadOnceMore)
{
  // Found by the fuzzer: unresolved names nested in each other's template
  // arguments, each read a second time (without its closing "E") after its
  // first reading failed, took time exponential in their nesting; second
  // readings are bounded now and the name fails at once.
  const std::string body
    = "Z1fIiifIXsr01fIIXsrZTv0_5_Z5fRZ1fIiifIXsr01fI5o_Z1FIiifIXsr01nIIifIXsr"
      "01fIiifIXsr01nIIin1nIIsIiifIXsr01nIIifIXsr01fIiifaasr01nIIin1nIIsroooo"
      "oooot8dttefIXsr01fIIXsrZTv0_5_Z5fRfRZ1fIiifIXsr01fI5o_Z1FIiifIXsr01nII"
      "ifIXsr01fIiifIXsr01nIIin1nIIsIiifIXsr01nIIifIXsr01fIiifaasrZ1fIiifIXsr"
      "01fI5o_Z1FIiifIXsr01nIIifIXsr01fIiifIXsr01nIIin1nIIsIiifIXsr01nIIifIXs"
      "r01fIiifaasr01nIIin1nIIsroooooooot8dttegrtstvILitegrfvEsIT_oooIXsrZTv0"
      "_5oo5RRRRRR _Z1fISoooEC";
  const std::string name = "_Z" + body;
  for (int options : {P, P | DM_TYPES, 0, int (DM_V3)})
    {
      EXPECT_EQ (dm (name.c_str (), options), "<null>") << options;
      EXPECT_EQ (dm (body.c_str (), options | DM_TYPES), "<null>") << options;
    }
  EXPECT_EQ (mangled_ctor_kind (name.c_str ()), 0);
}

TEST (Demangle, CtorAndDtorKinds)
{
  EXPECT_EQ (mangled_ctor_kind ("_ZN1AC1Ev"), 1);
  EXPECT_EQ (mangled_ctor_kind ("_ZN1AC2Ev"), 2);
  EXPECT_EQ (mangled_ctor_kind ("_ZN1ACI11BEi"), 1);
  EXPECT_EQ (mangled_dtor_kind ("_ZN1AD0Ev"), 1);
  EXPECT_EQ (mangled_dtor_kind ("_ZN1AD1Ev"), 2);
  EXPECT_EQ (mangled_dtor_kind ("_ZN1AD2Ev"), 3);
  EXPECT_EQ (mangled_dtor_kind ("_ZN1AD5Ev"), 5);
  EXPECT_EQ (mangled_dtor_kind ("_ZN1AD3Ev"), 0);
  EXPECT_EQ (mangled_ctor_kind ("_Z1fv"), 0);
  EXPECT_EQ (mangled_dtor_kind ("_Z1fv"), 0);
  EXPECT_EQ (mangled_ctor_kind ("_ZN1AD1Ev"), 0);
  EXPECT_EQ (mangled_ctor_kind (nullptr), 0);
}

struct pieces
{
  std::string text;
  int calls = 0;
  size_t longest = 0;
};

void
collect (const char *s, size_t n, void *opaque)
{
  pieces *p = static_cast<pieces *> (opaque);
  EXPECT_EQ (s[n], '\0');
  p->text.append (s, n);
  p->calls++;
  if (n > p->longest)
    p->longest = n;
}

TEST (Demangle, CallbackReceivesPiecesOfAtMost255Bytes)
{
  std::string name = "_Z1f";
  std::string expected = "f(";
  for (int i = 0; i < 60; i++)
    {
      name += "10abcdefghij";
      expected += (i ? ", " : "") + std::string ("abcdefghij");
    }
  expected += ")";
  pieces p;
  ASSERT_EQ (demangle_symbol_to_callback (name.c_str (), P, collect, &p), 1);
  EXPECT_EQ (p.text, expected);
  EXPECT_GT (p.calls, 2);
  EXPECT_LE (p.longest, 255u);
}

TEST (Demangle, PrintTreeToBufferReportsFailure)
{
  size_t size = 99;
  EXPECT_EQ (print_tree_to_buffer (P, nullptr, 10, &size), nullptr);
  EXPECT_EQ (size, 0u);
}

} // namespace
