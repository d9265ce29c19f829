// Agreement with an independent demangler: a corpus of mangled names from
// the symbol tables of the libraries installed here (tests/demangle/
// make_corpus.sh, run at test time and kept in the build tree) is demangled and compared with what
// llvm-cxxfilt printed, after the documented style differences below.  The
// test is skipped when llvm-nm or llvm-cxxfilt is missing.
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
//   parm         "{parm#1}" against "fp", "{parm#N}" against "fp(N-2)"
//   default-arg  "{default arg#N}::" scopes, which llvm-cxxfilt leaves out
//   const-const  llvm-cxxfilt repeats a const from a substituted template
//                argument ("X const const&")
//   address-of   "&A::f" against "&(A::f(int))" for a function's address
//   parens       expressions parenthesised differently (equal once "(",
//                ")" and blanks are dropped)
//   local-return the return type of a local name's enclosing function,
//                which this demangler leaves out
//   xtor-name    llvm-cxxfilt prints an empty constructor or destructor
//                name for abi-tagged classes and closure types
//   llvm-fails   llvm-cxxfilt gives the name back undemangled
//   local-subst  local entities inside template arguments, where the two
//                number later substitutions differently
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

namespace {

std::vector<std::string> read_lines(const std::string &path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

void replace_all(std::string &s, const std::string &from, const std::string &to) {
  for (size_t p = 0; (p = s.find(from, p)) != std::string::npos; p += to.size())
    s.replace(p, from.size(), to);
}

std::string without_parens(const std::string &s) {
  std::string r;
  for (char c : s)
    if (c != '(' && c != ')' && c != ' ') r += c;
  return r;
}

// "&(A::f(int))" becomes "&A::f".
std::string strip_address_of_call(const std::string &s) {
  std::string out;
  size_t i = 0;
  for (;;) {
    size_t j = s.find("&(", i);
    if (j == std::string::npos) return out + s.substr(i);
    int depth = 0;
    size_t k = j + 1;
    for (; k < s.size(); k++) {
      if (s[k] == '(') depth++;
      if (s[k] == ')' && --depth == 0) break;
    }
    if (k >= s.size()) return out + s.substr(i);
    std::string inner = s.substr(j + 2, k - j - 2);
    if (!inner.empty() && inner.back() == ')') {
      int d = 0;
      size_t m = inner.size();
      while (m-- > 0) {
        if (inner[m] == ')') d++;
        if (inner[m] == '(' && --d == 0) break;
      }
      if (m < inner.size()) inner.resize(m);
    }
    out += s.substr(i, j - i) + "&" + inner;
    i = k + 1;
  }
}

// True when OURS is THEIRS with some whole words ending in a blank left
// out (the return types of local names' enclosing functions).
bool only_words_deleted(const std::string &theirs, const std::string &ours) {
  size_t i = 0, j = 0;
  while (i < theirs.size() && j < ours.size()) {
    if (theirs[i] == ours[j]) {
      i++;
      j++;
      continue;
    }
    // The left-out word starts at a token boundary at or before I.
    bool found = false;
    for (size_t back = 0; back <= i && back <= j && !found; back++) {
      size_t b = i - back;
      if (b > 0 && std::string(" <(,").find(theirs[b - 1]) == std::string::npos) continue;
      size_t jb = j - back;
      size_t want = std::min<size_t>(24, ours.size() - jb);
      for (size_t k = b + 1; k <= theirs.size(); k++) {
        if (theirs[k - 1] == ' ' && theirs.compare(k, want, ours, jb, want) == 0) {
          i = k;
          j = jb;
          found = true;
          break;
        }
      }
    }
    if (!found) return false;
  }
  return i == theirs.size() && j == ours.size();
}

// The category of a difference, or "" when it is not explained.
std::string classify(const std::string &name, const std::string &theirs,
                     const std::string &ours) {
  if (theirs == name) return "llvm-fails";
  static const std::regex their_lambda("'(lambda|unnamed)(\\d*)'");
  static const std::regex our_lambda("\\{lambda(\\([^{}]*\\))#(\\d+)\\}");
  static const std::regex our_parm("\\{parm#(\\d+)\\}");
  static const std::regex our_default_arg("::\\{default arg#\\d+\\}");
  static const std::regex our_clone(" \\[clone (\\.[^\\]]*)\\]");
  static const std::regex our_xtor("::(~?)(\\{lambda#\\d+\\}\\([^()]*\\)|\\{unnamed type#\\d+\\}|\\w+)\\(");

  std::string L = theirs, O = ours;
  std::string category;
  auto apply = [&](const char *cat, const std::string &nl, const std::string &no) {
    if ((nl != L || no != O) && category.empty()) category = cat;
    L = nl;
    O = no;
  };
  {
    // Successive suffixes print as one: " (.constprop.0.cold)".
    static const std::regex joined(" \\((\\.[^()]*)\\) \\((\\.[^()]*)\\)");
    std::string no = O.find("[clone ") == std::string::npos
                         ? O
                         : std::regex_replace(O, our_clone, " ($1)");
    for (std::string prev; prev != no;) {
      prev = no;
      no = std::regex_replace(no, joined, " ($1$2)");
    }
    apply("clone", L, no);
  }
  {
    std::string nl;
    std::smatch m;
    std::string rest = L;
    while (rest.find('\'') != std::string::npos &&
           std::regex_search(rest, m, their_lambda)) {
      int n = m[2].str().empty() ? 1 : atoi(m[2].str().c_str()) + 2;
      nl += m.prefix().str() + "{" + (m[1].str() == "lambda" ? "lambda" : "unnamed type") +
            "#" + std::to_string(n) + "}";
      rest = m.suffix().str();
    }
    nl += rest;
    apply("lambda", nl, O.find("{lambda") == std::string::npos
                            ? O
                            : std::regex_replace(O, our_lambda, "{lambda#$2}$1"));
  }
  if (O.find("{default arg#") != std::string::npos)
    apply("default-arg", L, std::regex_replace(O, our_default_arg, ""));
  {
    std::string nl = L, no = O;
    replace_all(no, "decltype (", "decltype(");
    apply("decltype", nl, no);
    replace_all(nl, "std::nullptr_t", "decltype(nullptr)");
    apply("nullptr", nl, no);
    replace_all(no, "TLS init function for", "thread-local initialization routine for");
    replace_all(no, "TLS wrapper function for", "thread-local wrapper routine for");
    apply("tls", nl, no);
    replace_all(no, "operator< <", "operator<<");
    replace_all(no, "operator<< <", "operator<<<");
    apply("operator<", nl, no);
    replace_all(nl, "const const", "const");
    apply("const-const", nl, no);
  }
  {
    std::string no;
    std::smatch m;
    std::string rest = O;
    while (rest.find("{parm#") != std::string::npos &&
           std::regex_search(rest, m, our_parm)) {
      int n = atoi(m[1].str().c_str());
      no += m.prefix().str() + "fp" + (n == 1 ? std::string() : std::to_string(n - 2));
      rest = m.suffix().str();
    }
    apply("parm", L, no + rest);
  }
  apply("address-of", strip_address_of_call(L), O);
  static const std::regex empty_xtor("::~?\\((?!anonymous namespace\\))");
  if ((L.find("::(") != std::string::npos || L.find("::~(") != std::string::npos) &&
      std::regex_search(L, empty_xtor)) {
    // Only the last name of the chain is the constructor or destructor.
    std::smatch m, last;
    std::string rest = O;
    size_t offset = 0, last_at = std::string::npos;
    while (std::regex_search(rest, m, our_xtor)) {
      last_at = offset + size_t(m.position(0));
      last = m;
      offset += size_t(m.position(0)) + 1;
      rest = O.substr(offset);
    }
    if (last_at != std::string::npos) {
      std::string no = O.substr(0, last_at) + "::" + last[1].str() + "(" +
                       O.substr(last_at + size_t(last.length(0)));
      apply("xtor-name", L, no);
    }
  }
  if (L == O) return category;
  if (without_parens(L) == without_parens(O)) return "parens";
  if (only_words_deleted(L, O)) return "local-return";
  if (name.find("IZ") != std::string::npos || name.find("EZ") != std::string::npos)
    return "local-subst";
  return "";
}

TEST(DemangleCorpus, AgreesWithLlvmCxxfilt) {
  // The corpus is built once per build tree and kept there (it only
  // changes when the installed libraries do; delete the folder to renew it).
  std::string dir = std::string(TOVRA_BINARY_DIR) + "/demangle-corpus";
  std::vector<std::string> names = read_lines(dir + "/names.txt");
  std::vector<std::string> expected = read_lines(dir + "/expected.txt");
  if (names.size() < 70000 || names.size() != expected.size()) {
    std::string cmd = std::string("sh '") + TOVRA_SOURCE_DIR +
                      "/tests/demangle/make_corpus.sh' '" + dir + "' >/dev/null";
    int status = system(cmd.c_str());
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code == 77) GTEST_SKIP() << "llvm-nm or llvm-cxxfilt is missing";
    ASSERT_EQ(code, 0) << "make_corpus.sh failed";
    names = read_lines(dir + "/names.txt");
    expected = read_lines(dir + "/expected.txt");
  }
  ASSERT_GE(names.size(), 70000u);
  ASSERT_EQ(names.size(), expected.size());

  std::map<std::string, int> categories;
  int unexplained = 0;
  for (size_t i = 0; i < names.size(); i++) {
    char *r = demangle_symbol(names[i].c_str(), DM_PARAMS | DM_QUALIFIERS | DM_V3);
    std::string ours = r ? r : names[i];
    free(r);
    if (ours == expected[i]) {
      categories["same"]++;
      continue;
    }
    std::string cat = classify(names[i], expected[i], ours);
    if (cat.empty()) {
      if (++unexplained <= 20)
        ADD_FAILURE() << names[i] << "\n  llvm-cxxfilt: " << expected[i]
                      << "\n  ours:         " << ours;
      continue;
    }
    categories[cat]++;
  }
  std::string summary;
  for (const auto &c : categories)
    summary += "  " + c.first + ": " + std::to_string(c.second) + "\n";
  printf("%zu names\n%s", names.size(), summary.c_str());
  EXPECT_EQ(unexplained, 0);
}

}  // namespace
