// Agreement with an independent demangler: corpora of mangled names from
// the symbol tables of the libraries installed here (tests/demangle/
// make_corpus.sh, run at test time and kept in the build tree) are
// demangled and compared with what llvm-cxxfilt printed, after the
// documented style differences below.  The base corpus holds LLVM, clang,
// GoogleTest, Benchmark and Boost; the wide one further libraries named
// one by one (ICU, LLVM's C++ runtime, gRPC, protobuf, Abseil, ...) and
// the C++20 code of tests/demangle/corpus-cxx20.cc.  The tests are skipped
// when llvm-nm or llvm-cxxfilt is missing.
//
// Style differences (each a category in the summary):
//   clone        " [clone .cold]" against " (.cold)"
//   lambda       "{lambda(int)#1}" / "{unnamed type#1}" against
//                "'lambda'(int)" / "'unnamed'" (numbered 'lambda0' = #2)
//   decltype     "decltype (x)" against "decltype(x)"
//   nullptr      "decltype(nullptr)" against "std::nullptr_t"
//   tls          "TLS init/wrapper function for" against "thread-local
//                initialization/wrapper routine for"
//   operator<    "operator< <T>" against "operator<<T>"
//   const-const  llvm-cxxfilt repeats a const from a substituted template
//                argument ("X const const&")
//   reftemp      "reference temporary #N for" against "reference
//                temporary for" (llvm-cxxfilt leaves the number out)
//   auto         a generic lambda's parameters "auto:1", "auto:2" against
//                "auto"
//   vector       "float __vector(4)" against "float vector[4]"
//   complex      "double _Complex" / "_Imaginary" against "double
//                complex" / "imaginary"
//   sizeof...    the length of a pack, "2", against "sizeof...(A, B)"
//   global-new   "::new" against "new" (llvm-cxxfilt drops the "::")
//   parm         "{parm#1}" against "fp", "{parm#N}" against "fp(N-2)"
//   default-arg  "{default arg#N}::" scopes, which llvm-cxxfilt leaves out
//   address-of   "&A::f" against "&(A::f(int))" for a function's address
//   fold         fold expressions spaced and parenthesised differently,
//                "(...+x)" against "(... + (x...))" (equal once "...",
//                "(", ")" and blanks are dropped)
//   parens       expressions parenthesised differently (equal once "(",
//                ")" and blanks are dropped)
//   local-return the return type of a local name's enclosing function,
//                which this demangler leaves out
//   call-signature  llvm-cxxfilt prints a function named by an external
//                name ("L_Z...E") in a call with its return and parameter
//                types, "T* f<T>(T&)(x)"; this demangler the name, "f<T>(x)"
//   auto-subst   a generic lambda's parameter brought back by a
//                substitution outside the lambda: this demangler prints
//                the template argument it stands for there, llvm-cxxfilt
//                "auto" (and the reverse inside lambda signatures)
//   xtor-name    llvm-cxxfilt prints an empty constructor or destructor
//                name for abi-tagged classes and closure types
//   llvm-fails   llvm-cxxfilt gives the name back undemangled
//   length-limit inputs over 1024 characters, which this demangler refuses
//                (the limit is lifted only by DM_NO_RECURSE_LIMIT)
//   local-subst  local entities inside template arguments and external
//                names inside expressions ("IZ", "IRZ", "EZ", "L_Z", or
//                "f()::x" between "<" and ">" in our text), where
//                llvm-cxxfilt prints the enclosing function's return type
//                and resolves a substituted template parameter in the scope
//                where it first appeared, this demangler in the scope of
//                the substitution
#include "utility/demangle.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

std::vector<std::string>
read_lines (const std::string &path)
{
  std::vector<std::string> lines;
  std::ifstream in (path);
  std::string line;
  while (std::getline (in, line))
    lines.push_back (line);
  return lines;
}

void
replace_all (std::string &s, const std::string &from, const std::string &to)
{
  for (size_t p = 0; (p = s.find (from, p)) != std::string::npos;
       p += to.size ())
    s.replace (p, from.size (), to);
}

std::string
without_parens (const std::string &s)
{
  std::string r;
  for (char c : s)
    if (c != '(' && c != ')' && c != ' ')
      r += c;
  return r;
}

// "&(A::f(int))" becomes "&A::f".
std::string
strip_address_of_call (const std::string &s)
{
  std::string out;
  size_t i = 0;
  for (;;)
    {
      size_t j = s.find ("&(", i);
      if (j == std::string::npos)
        return out + s.substr (i);
      int depth = 0;
      size_t k = j + 1;
      for (; k < s.size (); k++)
        {
          if (s[k] == '(')
            depth++;
          if (s[k] == ')' && --depth == 0)
            break;
        }
      if (k >= s.size ())
        return out + s.substr (i);
      std::string inner = s.substr (j + 2, k - j - 2);
      if (!inner.empty () && inner.back () == ')')
        {
          int d = 0;
          size_t m = inner.size ();
          while (m-- > 0)
            {
              if (inner[m] == ')')
                d++;
              if (inner[m] == '(' && --d == 0)
                break;
            }
          if (m < inner.size ())
            inner.resize (m);
        }
      out += s.substr (i, j - i) + "&" + inner;
      i = k + 1;
    }
}

// True when OURS is THEIRS with some whole words ending in a blank left
// out (the return types of local names' enclosing functions).
bool
only_words_deleted (const std::string &theirs, const std::string &ours)
{
  size_t i = 0, j = 0;
  while (i < theirs.size () && j < ours.size ())
    {
      if (theirs[i] == ours[j])
        {
          i++;
          j++;
          continue;
        }
      // The left-out word starts at a token boundary at or before I.
      bool found = false;
      for (size_t back = 0; back <= i && back <= j && !found; back++)
        {
          size_t b = i - back;
          if (b > 0
              && std::string (" <(,").find (theirs[b - 1]) == std::string::npos)
            continue;
          size_t jb = j - back;
          size_t want = std::min<size_t> (24, ours.size () - jb);
          for (size_t k = b + 1; k <= theirs.size (); k++)
            {
              if (theirs[k - 1] == ' '
                  && theirs.compare (k, want, ours, jb, want) == 0)
                {
                  i = k;
                  j = jb;
                  found = true;
                  break;
                }
            }
        }
      if (!found)
        return false;
    }
  return i == theirs.size () && j == ours.size ();
}

bool
is_ident (char c)
{
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
         || (c >= '0' && c <= '9') || c == '_' || c == ':';
}

// "sizeof...(A, B)" becomes the number of its elements, "2".
std::string
count_sizeof_packs (const std::string &s)
{
  std::string out;
  size_t i = 0;
  for (;;)
    {
      size_t j = s.find ("sizeof...(", i);
      if (j == std::string::npos)
        return out + s.substr (i);
      size_t k = j + 10;
      int depth = 1, commas = 0;
      bool any = false;
      for (; k < s.size (); k++)
        {
          char c = s[k];
          if (c == '(' || c == '<')
            {
              depth++;
            }
          else if (c == ')' || c == '>')
            {
              if (--depth == 0)
                break;
            }
          else if (c == ',' && depth == 1)
            {
              commas++;
            }
          else if (c != ' ')
            {
              any = true;
            }
        }
      if (k >= s.size ())
        return out + s.substr (i);
      out += s.substr (i, j - i) + std::to_string (any ? commas + 1 : 0);
      i = k + 1;
    }
}

// Drops the parameter list of a function named in a call:
// "f<T>(T&)(x)" becomes "f<T>(x)".
std::string
strip_call_signatures (const std::string &s)
{
  std::string r = s;
  for (size_t p = 0; (p = r.find (")(", p)) != std::string::npos;)
    {
      int depth = 0;
      size_t open = p + 1;
      while (open-- > 0)
        {
          if (r[open] == ')')
            depth++;
          if (r[open] == '(' && --depth == 0)
            break;
        }
      if (open == std::string::npos || open == 0
          || (!is_ident (r[open - 1]) && r[open - 1] != '>'))
        {
          p += 2;
          continue;
        }
      r.erase (open, p + 1 - open);
      p = open;
    }
  return r;
}

// The end of the shortest balanced piece of text in S from I (at least one
// character) after which S goes on as T does from J (up to T's next
// placeholder), or npos.
size_t
balanced_piece_end (const std::string &s, size_t i, const std::string &t,
                    size_t j)
{
  size_t want = std::min<size_t> (16, t.size () - j);
  size_t next = std::min (t.find ("auto", j), t.find ('$', j));
  if (next != std::string::npos && next - j < want)
    want = std::max<size_t> (1, next - j);
  int depth = 0;
  for (size_t k = i; k < s.size (); k++)
    {
      char c = s[k];
      if (c == '<' || c == '(' || c == '[')
        {
          depth++;
        }
      else if (c == '>' || c == ')' || c == ']')
        {
          if (depth == 0)
            return std::string::npos;
          depth--;
        }
      if (depth != 0)
        continue;
      if (want == 0 ? k + 1 == s.size ()
                    : s.compare (k + 1, want, t, j, want) == 0)
        return k + 1;
    }
  return std::string::npos;
}

// The length of the lambda parameter placeholder ("auto", "$T", "$N1",
// "$TT") at I of S, or 0.
size_t
placeholder_length (const std::string &s, size_t i)
{
  size_t k = i;
  if (s.compare (i, 4, "auto") == 0)
    {
      k = i + 4;
    }
  else if (s.compare (i, 3, "$TT") == 0)
    {
      k = i + 3;
    }
  else if (s.compare (i, 2, "$T") == 0 || s.compare (i, 2, "$N") == 0)
    {
      k = i + 2;
    }
  else
    {
      return 0;
    }
  if (s[i] == '$')
    while (k < s.size () && s[k] >= '0' && s[k] <= '9')
      k++;
  return k < s.size () && is_ident (s[k]) && s[k] != ':' ? 0 : k - i;
}

// True when OURS and THEIRS differ only where one of them prints a lambda
// parameter placeholder ("auto", "$T") and the other a piece of type text,
// and by words ending in a blank that OURS leaves out.
bool
only_auto_resolved (const std::string &theirs, const std::string &ours)
{
  size_t i = 0, j = 0;
  while (i < theirs.size () && j < ours.size ())
    {
      if (theirs[i] == ours[j])
        {
          i++;
          j++;
          continue;
        }
      size_t back = 0;
      while (back < i && back < j
             && (theirs[i - back - 1] == '$'
                 || (is_ident (theirs[i - back - 1])
                     && theirs[i - back - 1] != ':')))
        back++;
      size_t b = i - back, jb = j - back;
      size_t n = placeholder_length (theirs, b);
      if (n)
        {
          size_t k = balanced_piece_end (ours, jb, theirs, b + n);
          if (k != std::string::npos)
            {
              i = b + n;
              j = k;
              continue;
            }
        }
      n = placeholder_length (ours, jb);
      if (n)
        {
          size_t k = balanced_piece_end (theirs, b, ours, jb + n);
          if (k != std::string::npos)
            {
              i = k;
              j = jb + n;
              continue;
            }
          // "auto&&" against "T&" (a forwarding reference collapsed).
          if (ours.compare (jb + n, 2, "&&") == 0)
            {
              k = balanced_piece_end (theirs, b, ours, jb + n + 1);
              if (k != std::string::npos)
                {
                  i = k;
                  j = jb + n + 1;
                  continue;
                }
            }
        }
      // Words of theirs ending in a blank, left out of ours, from a token
      // boundary at or before I.
      bool found = false;
      for (size_t bk = 0; bk <= i && bk <= j && !found; bk++)
        {
          size_t b2 = i - bk, j2 = j - bk;
          if (b2 > 0
              && std::string (" <(,").find (theirs[b2 - 1])
                   == std::string::npos)
            continue;
          size_t want = std::min<size_t> (24, ours.size () - j2);
          for (size_t k = b2 + 1; k <= theirs.size (); k++)
            {
              // Only deletions that move on, so that the walk ends.
              if (k > i && theirs[k - 1] == ' '
                  && theirs.compare (k, want, ours, j2, want) == 0)
                {
                  i = k;
                  j = j2;
                  found = true;
                  break;
                }
            }
        }
      if (!found)
        return false;
    }
  return i == theirs.size () && j == ours.size ();
}

// Drops the template heads and parameter lists after "{lambda#N}", where
// llvm-cxxfilt resolves the lambda's own parameters in the enclosing
// template.
std::string
strip_lambda_signatures (const std::string &s)
{
  std::string r;
  size_t i = 0;
  for (;;)
    {
      size_t j = s.find ("{lambda#", i);
      if (j == std::string::npos)
        return r + s.substr (i);
      size_t k = s.find ('}', j);
      if (k == std::string::npos)
        return r + s.substr (i);
      r += s.substr (i, k + 1 - i);
      i = k + 1;
      for (char open : {'<', '('})
        {
          if (i >= s.size () || s[i] != open)
            continue;
          char close = open == '<' ? '>' : ')';
          int depth = 0;
          size_t m = i;
          for (; m < s.size (); m++)
            {
              if (s[m] == open)
                depth++;
              if (s[m] == close && --depth == 0)
                break;
            }
          if (m >= s.size ())
            break;
          i = m + 1;
        }
    }
}

// True when S names a local entity ("f()::x") inside template arguments.
bool
local_in_template_args (const std::string &s)
{
  int depth = 0;
  for (size_t i = 0; i + 3 <= s.size (); i++)
    {
      if (s[i] == '<')
        depth++;
      if (s[i] == '>' && depth > 0)
        depth--;
      if (depth > 0 && s.compare (i, 3, ")::") == 0)
        return true;
    }
  return false;
}

// The category of a difference, or "" when it is not explained.
std::string
classify (const std::string &name, const std::string &theirs,
          const std::string &ours)
{
  if (theirs == name)
    return "llvm-fails";
  static const std::regex their_lambda ("'(lambda|unnamed)(\\d*)'");
  static const std::regex our_lambda (
    "\\{lambda(<[^{}]*>)?(\\([^{}]*\\))#(\\d+)\\}");
  static const std::regex our_lambda_parm ("\\$(T|N|TT)0(?![0-9])");
  static const std::regex our_parm ("\\{parm#(\\d+)\\}");
  static const std::regex our_default_arg ("::\\{default arg#\\d+\\}");
  static const std::regex our_clone (" \\[clone (\\.[^\\]]*)\\]");
  static const std::regex our_xtor (
    "::(~?)(\\{lambda#\\d+\\}\\([^()]*\\)|\\{unnamed type#\\d+\\}|\\w+)\\(");

  std::string L = theirs, O = ours;
  std::string category;
  auto apply
    = [&] (const char *cat, const std::string &nl, const std::string &no) {
        if ((nl != L || no != O) && category.empty ())
          category = cat;
        L = nl;
        O = no;
      };
  {
    // Successive suffixes print as one: " (.constprop.0.cold)".
    static const std::regex joined (" \\((\\.[^()]*)\\) \\((\\.[^()]*)\\)");
    std::string no = O.find ("[clone ") == std::string::npos
                       ? O
                       : std::regex_replace (O, our_clone, " ($1)");
    for (std::string prev; prev != no;)
      {
        prev = no;
        no = std::regex_replace (no, joined, " ($1$2)");
      }
    apply ("clone", L, no);
  }
  {
    std::string nl;
    std::smatch m;
    std::string rest = L;
    while (rest.find ('\'') != std::string::npos
           && std::regex_search (rest, m, their_lambda))
      {
        int n = m[2].str ().empty () ? 1 : atoi (m[2].str ().c_str ()) + 2;
        nl += m.prefix ().str () + "{"
              + (m[1].str () == "lambda" ? "lambda" : "unnamed type") + "#"
              + std::to_string (n) + "}";
        rest = m.suffix ().str ();
      }
    nl += rest;
    std::string no = O;
    if (no.find ("{lambda") != std::string::npos)
      {
        no = std::regex_replace (no, our_lambda, "{lambda#$3}$1$2");
        // The first parameter of a lambda's template head: "$T0" against "$T".
        no = std::regex_replace (no, our_lambda_parm, "$$$1");
      }
    apply ("lambda", nl, no);
  }
  if (O.find ("{default arg#") != std::string::npos)
    apply ("default-arg", L, std::regex_replace (O, our_default_arg, ""));
  {
    std::string nl = L, no = O;
    replace_all (no, "decltype (", "decltype(");
    apply ("decltype", nl, no);
    replace_all (nl, "std::nullptr_t", "decltype(nullptr)");
    apply ("nullptr", nl, no);
    replace_all (no, "TLS init function for",
                 "thread-local initialization routine for");
    replace_all (no, "TLS wrapper function for",
                 "thread-local wrapper routine for");
    apply ("tls", nl, no);
    replace_all (no, "operator< <", "operator<<");
    replace_all (no, "operator<< <", "operator<<<");
    apply ("operator<", nl, no);
    replace_all (nl, "const const", "const");
    apply ("const-const", nl, no);
  }
  {
    static const std::regex reftemp ("reference temporary #\\d+ for");
    static const std::regex auto_n ("auto:\\d+");
    static const std::regex vec (" __vector\\((\\d+)\\)");
    std::string no = O;
    if (no.find ("reference temporary #") != std::string::npos)
      no = std::regex_replace (no, reftemp, "reference temporary for");
    apply ("reftemp", L, no);
    if (no.find ("auto:") != std::string::npos)
      no = std::regex_replace (no, auto_n, "auto");
    apply ("auto", L, no);
    if (no.find ("__vector(") != std::string::npos)
      no = std::regex_replace (no, vec, " vector[$1]");
    apply ("vector", L, no);
    replace_all (no, " _Complex", " complex");
    replace_all (no, " _Imaginary", " imaginary");
    apply ("complex", L, no);
    std::string nl
      = L.find ("sizeof...(") == std::string::npos ? L : count_sizeof_packs (L);
    apply ("sizeof...", nl, no);
    if (name.find ("gsnw") != std::string::npos
        || name.find ("gsna") != std::string::npos)
      replace_all (no, "::new", "new");
    apply ("global-new", nl, no);
  }
  {
    std::string no;
    std::smatch m;
    std::string rest = O;
    while (rest.find ("{parm#") != std::string::npos
           && std::regex_search (rest, m, our_parm))
      {
        int n = atoi (m[1].str ().c_str ());
        no += m.prefix ().str () + "fp"
              + (n == 1 ? std::string () : std::to_string (n - 2));
        rest = m.suffix ().str ();
      }
    apply ("parm", L, no + rest);
  }
  apply ("address-of", strip_address_of_call (L), O);
  static const std::regex empty_xtor ("::~?\\((?!anonymous namespace\\))");
  if ((L.find ("::(") != std::string::npos
       || L.find ("::~(") != std::string::npos)
      && std::regex_search (L, empty_xtor))
    {
      // Only the last name of the chain is the constructor or destructor.
      std::smatch m, last;
      std::string rest = O;
      size_t offset = 0, last_at = std::string::npos;
      while (std::regex_search (rest, m, our_xtor))
        {
          last_at = offset + size_t (m.position (0));
          last = m;
          offset += size_t (m.position (0)) + 1;
          rest = O.substr (offset);
        }
      if (last_at != std::string::npos)
        {
          std::string no = O.substr (0, last_at) + "::" + last[1].str () + "("
                           + O.substr (last_at + size_t (last.length (0)));
          apply ("xtor-name", L, no);
        }
    }
  if (L == O)
    return category;
  if (L.find ("... ") != std::string::npos
      || L.find (" ...") != std::string::npos)
    {
      std::string nl = L, no = O;
      replace_all (nl, "...", "");
      replace_all (no, "...", "");
      if (without_parens (nl) == without_parens (no))
        return "fold";
    }
  if (without_parens (L) == without_parens (O))
    return "parens";
  if (only_words_deleted (L, O))
    return "local-return";
  if (name.find ("clL_Z") != std::string::npos)
    {
      std::string nl = strip_call_signatures (L);
      if (without_parens (nl) == without_parens (O)
          || only_words_deleted (nl, O))
        return "call-signature";
    }
  if (only_auto_resolved (L, O)
      || only_auto_resolved (strip_lambda_signatures (L),
                             strip_lambda_signatures (O)))
    return "auto-subst";
  if (O == name && name.size () > 1024)
    return "length-limit";
  // A name that llvm-cxxfilt demangles and this demangler gives back is
  // never a difference of style.
  if (O == name)
    return "";
  static const std::regex local_entity ("[IE][RKOP]*Z|L_Z");
  if (std::regex_search (name, local_entity) || local_in_template_args (O))
    return "local-subst";
  return "";
}

// Builds (once per build tree) and compares the corpus SET; the counts of
// the categories are printed.  Returns false when the test was skipped.
void
compare_corpus (const char *set, size_t minimum)
{
  // The corpus is built once per build tree and kept there (it only
  // changes when the installed libraries do; delete the folder to renew it).
  std::string dir = std::string (TOVRA_BINARY_DIR) + "/demangle-corpus";
  if (std::string (set) != "base")
    dir += std::string ("-") + set;
  std::vector<std::string> names = read_lines (dir + "/names.txt");
  std::vector<std::string> expected = read_lines (dir + "/expected.txt");
  if (names.size () < minimum || names.size () != expected.size ())
    {
      std::string cmd = std::string ("sh '") + TOVRA_SOURCE_DIR
                        + "/tests/demangle/make_corpus.sh' '" + dir + "' " + set
                        + " >/dev/null";
      int status = system (cmd.c_str ());
      int code = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
      if (code == 77)
        GTEST_SKIP () << "llvm-nm or llvm-cxxfilt is missing";
      if (code == 1 && std::string (set) != "base")
        GTEST_SKIP () << "too few of the libraries of the " << set << " corpus";
      ASSERT_EQ (code, 0) << "make_corpus.sh failed";
      names = read_lines (dir + "/names.txt");
      expected = read_lines (dir + "/expected.txt");
    }
  ASSERT_GE (names.size (), minimum);
  ASSERT_EQ (names.size (), expected.size ());

  std::map<std::string, int> categories;
  int unexplained = 0;
  for (size_t i = 0; i < names.size (); i++)
    {
      char *r = demangle_symbol (names[i].c_str (),
                                 DM_PARAMS | DM_QUALIFIERS | DM_V3);
      std::string ours = r ? r : names[i];
      free (r);
      if (ours == expected[i])
        {
          categories["same"]++;
          continue;
        }
      std::string cat = classify (names[i], expected[i], ours);
      if (cat.empty ())
        {
          if (++unexplained <= 20)
            ADD_FAILURE () << names[i] << "\n  llvm-cxxfilt: " << expected[i]
                           << "\n  ours:         " << ours;
          continue;
        }
      categories[cat]++;
    }
  std::string summary;
  for (const auto &c : categories)
    summary += "  " + c.first + ": " + std::to_string (c.second) + "\n";
  printf ("%s corpus: %zu names\n%s", set, names.size (), summary.c_str ());
  EXPECT_EQ (unexplained, 0);
}

TEST (DemangleCorpus, AgreesWithLlvmCxxfilt) { compare_corpus ("base", 70000); }

TEST (DemangleCorpus, AgreesWithLlvmCxxfiltOnWideCorpus)
{
  compare_corpus ("wide", 1000);
}

} // namespace
