// The demangler's entry points and its parser: a recursive-descent reader of
// Itanium C++ ABI mangled names that builds a tree of demangle_node records
// in a caller-provided component array (on the stack for ordinary inputs).
#include "utility/demangle.h"
#include "utility/demangle-stack.h"

#include <cstdlib>
#include <cstring>

namespace
{

// Longest input accepted without DM_NO_RECURSE_LIMIT.
const int kMaxInputLength = 1024;
// Inputs up to this many characters are parsed in arrays on the stack,
// sized from the input (2 components and 1 substitution per character), so
// that a short name needs little stack (a thread with a small stack can
// demangle it); longer inputs have their arrays on the heap, which keeps
// the demangler's stack use within about 18 KiB plus its recursion.  Both
// count against the stack budget of demangle-stack.h.
const size_t kStackInputLength = 256;
// Function types open at once before a name is refused.
const unsigned kMaxFunctionNesting = 2048;
// Nested productions allowed.  Within the default length limit the stack
// budget of demangle-stack.h bounds the nesting more tightly; when the
// limit is lifted, only this bound holds and the caller needs a large
// stack.
const unsigned kMaxParseDepth = 4096;
// Bytes of stack one demangling may take below its entry point (see
// demangle-stack.h).  The deepest names of real programs need about 30 KiB
// in an optimised build; a name nested deeper than this allows fails, so
// that any name within the default length limit demangles or fails in a
// thread with a 64 KiB stack.  Fat frames (see stack_room::frame_scale) get
// a budget larger by their factor.
const size_t kStackBudget = 44 * 1024;
// Second readings of unresolved names allowed in one parse: each one reads
// a part of the text again, so that nested ones would take exponential
// time without a bound.
const int kMaxSecondReadings = 64;

struct std_sub_entry
{
  char letter;
  const char *simple;
  int simple_len;
  const char *full;
  int full_len;
  const char *last_name;
  int last_name_len;
};

#define TXT(s) s, int (sizeof (s) - 1)

const std_sub_entry std_subs[] = {
  {'t', TXT ("std"), TXT ("std"), nullptr, 0},
  {'a', TXT ("std::allocator"), TXT ("std::allocator"), TXT ("allocator")},
  {'b', TXT ("std::basic_string"), TXT ("std::basic_string"),
   TXT ("basic_string")},
  {'s', TXT ("std::string"),
   TXT (
     "std::basic_string<char, std::char_traits<char>, std::allocator<char> >"),
   TXT ("basic_string")},
  {'i', TXT ("std::istream"),
   TXT ("std::basic_istream<char, std::char_traits<char> >"),
   TXT ("basic_istream")},
  {'o', TXT ("std::ostream"),
   TXT ("std::basic_ostream<char, std::char_traits<char> >"),
   TXT ("basic_ostream")},
  {'d', TXT ("std::iostream"),
   TXT ("std::basic_iostream<char, std::char_traits<char> >"),
   TXT ("basic_iostream")},
};

} // namespace

// Row indexes of the built-in type table that the parser names directly.
enum
{
  ROW_DECIMAL32 = 26,
  ROW_FLOAT_N = 34,
  ROW_BFLOAT16 = 35,
};

extern const builtin_type_entry demangle_builtin_types[36];
const builtin_type_entry demangle_builtin_types[36] = {
  {TXT ("signed char"), TXT ("signed char"), BPK_DEFAULT},
  {TXT ("bool"), TXT ("boolean"), BPK_BOOL},
  {TXT ("char"), TXT ("byte"), BPK_DEFAULT},
  {TXT ("double"), TXT ("double"), BPK_FLOAT},
  {TXT ("long double"), TXT ("long double"), BPK_FLOAT},
  {TXT ("float"), TXT ("float"), BPK_FLOAT},
  {TXT ("__float128"), TXT ("__float128"), BPK_FLOAT},
  {TXT ("unsigned char"), TXT ("unsigned char"), BPK_DEFAULT},
  {TXT ("int"), TXT ("int"), BPK_INT},
  {TXT ("unsigned int"), TXT ("unsigned"), BPK_UNSIGNED},
  {nullptr, 0, nullptr, 0, BPK_DEFAULT},
  {TXT ("long"), TXT ("long"), BPK_LONG},
  {TXT ("unsigned long"), TXT ("unsigned long"), BPK_UNSIGNED_LONG},
  {TXT ("__int128"), TXT ("__int128"), BPK_DEFAULT},
  {TXT ("unsigned __int128"), TXT ("unsigned __int128"), BPK_DEFAULT},
  {nullptr, 0, nullptr, 0, BPK_DEFAULT},
  {nullptr, 0, nullptr, 0, BPK_DEFAULT},
  {nullptr, 0, nullptr, 0, BPK_DEFAULT},
  {TXT ("short"), TXT ("short"), BPK_DEFAULT},
  {TXT ("unsigned short"), TXT ("unsigned short"), BPK_DEFAULT},
  {nullptr, 0, nullptr, 0, BPK_DEFAULT},
  {TXT ("void"), TXT ("void"), BPK_VOID},
  {TXT ("wchar_t"), TXT ("char"), BPK_DEFAULT},
  {TXT ("long long"), TXT ("long"), BPK_LONG_LONG},
  {TXT ("unsigned long long"), TXT ("unsigned long long"),
   BPK_UNSIGNED_LONG_LONG},
  {TXT ("..."), TXT ("..."), BPK_DEFAULT},
  {TXT ("decimal32"), TXT ("decimal32"), BPK_DEFAULT},
  {TXT ("decimal64"), TXT ("decimal64"), BPK_DEFAULT},
  {TXT ("decimal128"), TXT ("decimal128"), BPK_DEFAULT},
  {TXT ("half"), TXT ("half"), BPK_FLOAT},
  {TXT ("char8_t"), TXT ("char8_t"), BPK_DEFAULT},
  {TXT ("char16_t"), TXT ("char16_t"), BPK_DEFAULT},
  {TXT ("char32_t"), TXT ("char32_t"), BPK_DEFAULT},
  {TXT ("decltype(nullptr)"), TXT ("decltype(nullptr)"), BPK_DEFAULT},
  {TXT ("_Float"), TXT ("_Float"), BPK_FLOAT},
  {TXT ("std::bfloat16_t"), TXT ("std::bfloat16_t"), BPK_FLOAT},
};

extern const operator_entry demangle_operators[74];
const operator_entry demangle_operators[74] = {
  {"aN", TXT ("&="), 2},
  {"aS", TXT ("="), 2},
  {"aa", TXT ("&&"), 2},
  {"ad", TXT ("&"), 1},
  {"an", TXT ("&"), 2},
  {"at", TXT ("alignof "), 1},
  {"aw", TXT ("co_await "), 1},
  {"az", TXT ("alignof "), 1},
  {"cc", TXT ("const_cast"), 2},
  {"cl", TXT ("()"), 2},
  {"cm", TXT (","), 2},
  {"co", TXT ("~"), 1},
  {"dV", TXT ("/="), 2},
  {"dX", TXT ("[...]="), 3},
  {"da", TXT ("delete[] "), 1},
  {"dc", TXT ("dynamic_cast"), 2},
  {"de", TXT ("*"), 1},
  {"di", TXT ("="), 2},
  {"dl", TXT ("delete "), 1},
  {"ds", TXT (".*"), 2},
  {"dt", TXT ("."), 2},
  {"dv", TXT ("/"), 2},
  {"dx", TXT ("]="), 2},
  {"eO", TXT ("^="), 2},
  {"eo", TXT ("^"), 2},
  {"eq", TXT ("=="), 2},
  {"fL", TXT ("..."), 3},
  {"fR", TXT ("..."), 3},
  {"fl", TXT ("..."), 2},
  {"fr", TXT ("..."), 2},
  {"ge", TXT (">="), 2},
  {"gs", TXT ("::"), 1},
  {"gt", TXT (">"), 2},
  {"ix", TXT ("[]"), 2},
  {"lS", TXT ("<<="), 2},
  {"le", TXT ("<="), 2},
  {"li", TXT ("operator\"\" "), 1},
  {"ls", TXT ("<<"), 2},
  {"lt", TXT ("<"), 2},
  {"mI", TXT ("-="), 2},
  {"mL", TXT ("*="), 2},
  {"mi", TXT ("-"), 2},
  {"ml", TXT ("*"), 2},
  {"mm", TXT ("--"), 1},
  {"na", TXT ("new[]"), 3},
  {"ne", TXT ("!="), 2},
  {"ng", TXT ("-"), 1},
  {"nt", TXT ("!"), 1},
  {"nw", TXT ("new"), 3},
  {"nx", TXT ("noexcept"), 1},
  {"oR", TXT ("|="), 2},
  {"oo", TXT ("||"), 2},
  {"or", TXT ("|"), 2},
  {"pL", TXT ("+="), 2},
  {"pl", TXT ("+"), 2},
  {"pm", TXT ("->*"), 2},
  {"pp", TXT ("++"), 1},
  {"ps", TXT ("+"), 1},
  {"pt", TXT ("->"), 2},
  {"qu", TXT ("?"), 3},
  {"rM", TXT ("%="), 2},
  {"rS", TXT (">>="), 2},
  {"rc", TXT ("reinterpret_cast"), 2},
  {"rm", TXT ("%"), 2},
  {"rs", TXT (">>"), 2},
  {"sP", TXT ("sizeof..."), 1},
  {"sZ", TXT ("sizeof..."), 1},
  {"sc", TXT ("static_cast"), 2},
  {"ss", TXT ("<=>"), 2},
  {"st", TXT ("sizeof "), 1},
  {"sz", TXT ("sizeof "), 1},
  {"tr", TXT ("throw"), 0},
  {"tw", TXT ("throw "), 1},
  {nullptr, nullptr, 0, 0},
};

// Operators of expressions that are no operator names (so not in the
// table above): typeid of an expression ("te") and of a type ("ti").
static const operator_entry typeid_operators[2] = {
  {"te", TXT ("typeid "), 1},
  {"ti", TXT ("typeid "), 1},
};

#undef TXT

namespace
{

struct demangle_state
{
  const char *start;
  const char *end;
  int options;
  const char *pos;
  demangle_node *comps;
  int next_comp;
  int num_comps;
  demangle_node **subs;
  int next_sub;
  int num_subs;
  demangle_node *last_name;
  int expansion;
  int is_expression;
  int is_conversion;
  int unresolved_name_state;
  unsigned fn_depth;
  unsigned depth;        // nesting of the recursive productions
  uintptr_t stack_limit; // lowest frame address allowed, 0 for none
  int second_readings;   // of unresolved names, bounded by kMaxSecondReadings
};

// Counts one level of recursion for the lifetime of a production; the
// production fails when the nesting or the stack it takes is too deep.
struct depth_guard
{
  demangle_state *st;
  bool ok;
  __attribute__ ((always_inline)) explicit depth_guard (demangle_state *s)
      : st (s)
  {
    ok = ++st->depth <= kMaxParseDepth
         && demangle_stack::frame_address () >= st->stack_limit;
  }
  ~depth_guard () { --st->depth; }
};

inline bool
is_digit (char c)
{
  return c >= '0' && c <= '9';
}
inline bool
is_upper (char c)
{
  return c >= 'A' && c <= 'Z';
}
inline bool
is_lower (char c)
{
  return c >= 'a' && c <= 'z';
}

inline char
peek (const demangle_state *st)
{
  return *st->pos;
}
// The character after the current one, or NUL at the end of the text.
inline char
peek_next (const demangle_state *st)
{
  return *st->pos ? st->pos[1] : '\0';
}
inline char
next_char (demangle_state *st)
{
  char c = *st->pos;
  if (c)
    st->pos++;
  return c;
}
inline bool
check_char (demangle_state *st, char c)
{
  if (*st->pos != c)
    return false;
  st->pos++;
  return true;
}
demangle_node *
new_node (demangle_state *st)
{
  if (st->next_comp >= st->num_comps)
    return nullptr;
  demangle_node *n = &st->comps[st->next_comp++];
  n->printing = 0;
  n->counting = 0;
  n->u.s.left = nullptr;
  n->u.s.right = nullptr;
  return n;
}

// Which operands the generic constructor requires for KIND: bit 1 the left
// one, bit 2 the right one.  -1 marks the kinds made by their own builders.
int
operand_rule (component_kind kind)
{
  switch (kind)
    {
    case CK_QUAL_NAME:
    case CK_LOCAL_NAME:
    case CK_TYPED_NAME:
    case CK_TEMPLATE:
    case CK_CONSTRUCTION_VTABLE:
    case CK_VENDOR_QUAL:
    case CK_PTRMEM_TYPE:
    case CK_FIXED_TYPE:
    case CK_VECTOR_TYPE:
    case CK_UNARY:
    case CK_BINARY:
    case CK_BINARY_ARGS:
    case CK_TRINARY:
    case CK_TRINARY_ARG1:
    case CK_LITERAL:
    case CK_LITERAL_NEG:
    case CK_VENDOR_EXPR:
    case CK_COMPOUND_NAME:
    case CK_ABI_TAG:
    case CK_CLONE:
    case CK_CONSTRAINTS:
    case CK_MODULE_ENTITY:
    case CK_CONSTRAINED_AUTO:
    case CK_ELABORATED_TYPE:
      return 3;
    case CK_VTABLE:
    case CK_VTT:
    case CK_TYPEINFO:
    case CK_TYPEINFO_NAME:
    case CK_TYPEINFO_FN:
    case CK_THUNK:
    case CK_VIRTUAL_THUNK:
    case CK_COVARIANT_THUNK:
    case CK_JAVA_CLASS:
    case CK_GUARD:
    case CK_TLS_INIT:
    case CK_TLS_WRAPPER:
    case CK_REFTEMP:
    case CK_HIDDEN_ALIAS:
    case CK_POINTER:
    case CK_REFERENCE:
    case CK_RVALUE_REFERENCE:
    case CK_COMPLEX:
    case CK_IMAGINARY:
    case CK_VENDOR_TYPE:
    case CK_TPARM_OBJ:
    case CK_CAST:
    case CK_CONVERSION:
    case CK_NULLARY:
    case CK_TRINARY_ARG2:
    case CK_JAVA_RESOURCE:
    case CK_DECLTYPE:
    case CK_GLOBAL_CTORS:
    case CK_GLOBAL_DTORS:
    case CK_TRANSACTION_CLONE:
    case CK_NONTRANSACTION_CLONE:
    case CK_PACK_EXPANSION:
    case CK_FRIEND:
    case CK_STRUCTURED_BINDING:
    case CK_MODULE_INIT:
    case CK_TEMPLATE_HEAD:
    case CK_NON_TYPE_PARM:
    case CK_TEMPLATE_TEMPLATE_PARM:
    case CK_PACK_PARM:
    case CK_CONSTRAINED_PARM:
    case CK_EXPR_REQUIREMENT:
    case CK_NOEXCEPT_REQUIREMENT:
    case CK_TYPE_REQUIREMENT:
    case CK_NESTED_REQUIREMENT:
      return 1;
    case CK_ARRAY_TYPE:
    case CK_INIT_LIST:
    case CK_MODULE_NAME:
    case CK_MODULE_PARTITION:
    case CK_REQUIRES_EXPR:
      return 2;
    case CK_RESTRICT:
    case CK_VOLATILE:
    case CK_CONST:
    case CK_RESTRICT_THIS:
    case CK_VOLATILE_THIS:
    case CK_CONST_THIS:
    case CK_REF_THIS:
    case CK_RVALUE_REF_THIS:
    case CK_EXPLICIT_OBJECT:
    case CK_FUNCTION_TYPE:
    case CK_ARGLIST:
    case CK_TEMPLATE_ARGLIST:
    case CK_TRANSACTION_SAFE:
    case CK_NOEXCEPT:
    case CK_THROW_SPEC:
    case CK_TYPE_PARM:
      return 0;
    default:
      return -1;
    }
}

demangle_node *
make_component (demangle_state *st, component_kind kind, demangle_node *left,
                demangle_node *right)
{
  int rule = operand_rule (kind);
  if (rule < 0)
    return nullptr;
  if (((rule & 1) && !left) || ((rule & 2) && !right))
    return nullptr;
  demangle_node *n = new_node (st);
  if (!n)
    return nullptr;
  n->kind = kind;
  n->u.s.left = left;
  n->u.s.right = right;
  return n;
}

demangle_node *
make_name (demangle_state *st, const char *s, int len)
{
  if (!s || len < 0)
    return nullptr;
  demangle_node *n = new_node (st);
  if (!n)
    return nullptr;
  n->kind = CK_NAME;
  n->u.name.s = s;
  n->u.name.len = len;
  return n;
}

demangle_node *
make_std_sub (demangle_state *st, const char *s, int len)
{
  demangle_node *n = new_node (st);
  if (!n)
    return nullptr;
  n->kind = CK_STD_SUB;
  n->u.name.s = s;
  n->u.name.len = len;
  return n;
}

demangle_node *
make_number_node (demangle_state *st, component_kind kind, long number)
{
  if (number < 0)
    return nullptr;
  demangle_node *n = new_node (st);
  if (!n)
    return nullptr;
  n->kind = kind;
  n->u.num.number = number;
  return n;
}

demangle_node *
make_builtin (demangle_state *st, int row)
{
  const builtin_type_entry *t = &demangle_builtin_types[row];
  if (!t->name)
    return nullptr;
  demangle_node *n = new_node (st);
  if (!n)
    return nullptr;
  n->kind = CK_BUILTIN;
  n->u.builtin.type = t;
  st->expansion += t->len;
  return n;
}

demangle_node *
make_xtor (demangle_state *st, component_kind kind, int k, demangle_node *name)
{
  if (!name || k < 1 || k > 5)
    return nullptr;
  demangle_node *n = new_node (st);
  if (!n)
    return nullptr;
  n->kind = kind;
  n->u.xtor.kind = k;
  n->u.xtor.name = name;
  return n;
}

bool
add_substitution (demangle_state *st, demangle_node *n)
{
  if (!n || st->next_sub >= st->num_subs)
    return false;
  st->subs[st->next_sub++] = n;
  return true;
}

// <number>: a negative number or one past 2147483647 gives -1.
int
parse_number (demangle_state *st)
{
  bool negative = check_char (st, 'n');
  if (!is_digit (peek (st)))
    return -1;
  long value = 0;
  while (is_digit (peek (st)))
    {
      value = value * 10 + (next_char (st) - '0');
      if (value > 2147483647L)
        return -1;
    }
  return negative ? -1 : int (value);
}

// "_" gives 0, <number> "_" gives the number + 1; -1 on failure.
int
parse_compact_number (demangle_state *st)
{
  if (check_char (st, '_'))
    return 0;
  if (peek (st) == 'n')
    return -1;
  int n = parse_number (st);
  if (n < 0 || n == 2147483647 || !check_char (st, '_'))
    return -1;
  return n + 1;
}

demangle_node *parse_type (demangle_state *st);
demangle_node *parse_name (demangle_state *st);
demangle_node *parse_encoding (demangle_state *st, bool top_level);
demangle_node *parse_expression (demangle_state *st);
demangle_node *parse_expression_1 (demangle_state *st);
demangle_node *parse_template_args (demangle_state *st);
demangle_node *parse_template_arg (demangle_state *st);
demangle_node *parse_unqualified_name (demangle_state *st, demangle_node *scope,
                                       demangle_node *module);
demangle_node *parse_prefix (demangle_state *st, bool record);
demangle_node *parse_operator_name (demangle_state *st);
demangle_node *parse_expr_primary (demangle_state *st);
demangle_node *parse_mangled_name (demangle_state *st, bool top_level);
demangle_node *parse_bare_function_type (demangle_state *st, bool has_return);
demangle_node *parse_special_name (demangle_state *st);

demangle_node *
parse_source_name (demangle_state *st)
{
  int len = parse_number (st);
  if (len <= 0 || len > st->end - st->pos)
    return nullptr;
  const char *s = st->pos;
  st->pos += len;
  if ((st->options & DM_JAVA) && peek (st) == '$')
    st->pos++;
  demangle_node *n;
  if (len >= 10 && memcmp (s, "_GLOBAL_", 8) == 0
      && (s[8] == '.' || s[8] == '_' || s[8] == '$') && s[9] == 'N')
    {
      st->expansion -= len;
      n = make_name (st, "(anonymous namespace)", 21);
      st->expansion += 22;
    }
  else
    {
      n = make_name (st, s, len);
    }
  st->expansion += len;
  st->last_name = n;
  return n;
}

// "B" <source-name>, repeated, around NODE; the last name is kept.
demangle_node *
parse_abi_tags (demangle_state *st, demangle_node *node)
{
  demangle_node *hold = st->last_name;
  while (node && peek (st) == 'B')
    {
      st->pos++;
      demangle_node *tag = parse_source_name (st);
      node = make_component (st, CK_ABI_TAG, node, tag);
    }
  st->last_name = hold;
  return node;
}

// <substitution>; PREFIX tells that it is read inside a prefix.
demangle_node *
parse_substitution (demangle_state *st, bool prefix)
{
  if (!check_char (st, 'S'))
    return nullptr;
  char c = peek (st);
  if (c == '_' || is_digit (c) || is_upper (c))
    {
      unsigned long id = 0;
      if (c != '_')
        {
          for (;;)
            {
              c = next_char (st);
              if (is_digit (c))
                id = id * 36 + (c - '0');
              else if (is_upper (c))
                id = id * 36 + (c - 'A' + 10);
              else
                return nullptr;
              if (id > 0x7fffffffUL)
                return nullptr;
              if (peek (st) == '_')
                break;
            }
          ++id;
        }
      if (!check_char (st, '_'))
        return nullptr;
      if (id >= (unsigned long) st->next_sub)
        return nullptr;
      return st->subs[id];
    }
  bool verbose = (st->options & DM_VERBOSE) != 0;
  if (!verbose && prefix)
    {
      char after = peek_next (st);
      if (after == 'C' || after == 'D')
        verbose = true;
    }
  for (const std_sub_entry &e : std_subs)
    {
      if (e.letter != c)
        continue;
      st->pos++;
      if (e.last_name)
        {
          st->last_name = make_std_sub (st, e.last_name, e.last_name_len);
          if (!st->last_name)
            return nullptr;
        }
      const char *text = verbose ? e.full : e.simple;
      int len = verbose ? e.full_len : e.simple_len;
      st->expansion += len;
      demangle_node *n = make_std_sub (st, text, len);
      if (n && peek (st) == 'B')
        {
          n = parse_abi_tags (st, n);
          if (!add_substitution (st, n))
            return nullptr;
        }
      return n;
    }
  return nullptr;
}

// <discriminator>: absent, "_" digit, or "__" number ["_"].  A "_" that
// does not begin one is left for the production that follows (the end of
// a reference temporary's name: "_ZGRZ1fvE1x_").
bool
parse_discriminator (demangle_state *st)
{
  if (peek (st) != '_')
    return true;
  char d = peek_next (st);
  if (d != '_' && !is_digit (d))
    return true;
  st->pos++;
  if (check_char (st, '_'))
    {
      int n = parse_number (st);
      if (n < 0)
        return false;
      if (n >= 10 && !check_char (st, '_'))
        return false;
      return true;
    }
  st->pos++;
  return true;
}

bool
is_member_fn_qualifier (component_kind k)
{
  switch (k)
    {
    case CK_RESTRICT_THIS:
    case CK_VOLATILE_THIS:
    case CK_CONST_THIS:
    case CK_REF_THIS:
    case CK_RVALUE_REF_THIS:
    case CK_EXPLICIT_OBJECT:
    case CK_TRANSACTION_SAFE:
    case CK_NOEXCEPT:
    case CK_THROW_SPEC:
      return true;
    default:
      return false;
    }
}

// Reads a run of CV-qualifiers into a chain starting at *PRET; returns the
// slot where the qualified entity goes, or null on failure.
demangle_node **
parse_cv_qualifiers (demangle_state *st, demangle_node **pret, bool member_fn)
{
  demangle_node **pstart = pret;
  for (;;)
    {
      char c = peek (st);
      char d = peek_next (st);
      component_kind kind;
      demangle_node *operand = nullptr;
      if (c == 'r')
        {
          st->pos++;
          kind = member_fn ? CK_RESTRICT_THIS : CK_RESTRICT;
          st->expansion += 9;
        }
      else if (c == 'V')
        {
          st->pos++;
          kind = member_fn ? CK_VOLATILE_THIS : CK_VOLATILE;
          st->expansion += 9;
        }
      else if (c == 'K')
        {
          st->pos++;
          kind = member_fn ? CK_CONST_THIS : CK_CONST;
          st->expansion += 6;
        }
      else if (c == 'D' && d == 'x')
        {
          st->pos += 2;
          kind = CK_TRANSACTION_SAFE;
          st->expansion += 17;
        }
      else if (c == 'D' && (d == 'o' || d == 'O'))
        {
          st->pos += 2;
          kind = CK_NOEXCEPT;
          st->expansion += 9;
          if (d == 'O')
            {
              operand = parse_expression (st);
              if (!operand || !check_char (st, 'E'))
                return nullptr;
            }
        }
      else if (c == 'D' && d == 'w')
        {
          st->pos += 2;
          kind = CK_THROW_SPEC;
          st->expansion += 6;
          demangle_node *list = nullptr;
          demangle_node **p = &list;
          while (!check_char (st, 'E'))
            {
              demangle_node *t = parse_type (st);
              if (!t)
                return nullptr;
              *p = make_component (st, CK_ARGLIST, t, nullptr);
              if (!*p)
                return nullptr;
              p = &(*p)->u.s.right;
            }
          operand = list;
        }
      else
        {
          break;
        }
      *pret = make_component (st, kind, nullptr, operand);
      if (!*pret)
        return nullptr;
      pret = &(*pret)->u.s.left;
    }
  if (!member_fn && peek (st) == 'F')
    {
      for (demangle_node **p = pstart; p != pret; p = &(*p)->u.s.left)
        {
          switch ((*p)->kind)
            {
            case CK_RESTRICT:
              (*p)->kind = CK_RESTRICT_THIS;
              break;
            case CK_VOLATILE:
              (*p)->kind = CK_VOLATILE_THIS;
              break;
            case CK_CONST:
              (*p)->kind = CK_CONST_THIS;
              break;
            default:
              break;
            }
        }
    }
  return pret;
}

// <template-param>: "T_" is index 0, "T<n>_" index n + 1.
demangle_node *
parse_template_param (demangle_state *st)
{
  if (!check_char (st, 'T'))
    return nullptr;
  int index = parse_compact_number (st);
  if (index < 0)
    return nullptr;
  return make_number_node (st, CK_TEMPLATE_PARAM, index);
}

// A ctor or dtor: "C1"-"C5", "CI1"-"CI5" <type>, "D0", "D1", "D2", "D4",
// "D5"; also "DC" structured bindings.
demangle_node *
parse_ctor_dtor_name (demangle_state *st)
{
  if (peek (st) == 'D' && peek_next (st) == 'C')
    {
      st->pos += 2;
      demangle_node *list = nullptr;
      demangle_node **p = &list;
      do
        {
          demangle_node *n = parse_source_name (st);
          if (!n)
            return nullptr;
          *p = make_component (st, CK_ARGLIST, n, nullptr);
          if (!*p)
            return nullptr;
          p = &(*p)->u.s.right;
        }
      while (!check_char (st, 'E'));
      return make_component (st, CK_STRUCTURED_BINDING, list, nullptr);
    }
  demangle_node *name = st->last_name;
  if (name && (name->kind == CK_NAME || name->kind == CK_STD_SUB))
    st->expansion += name->u.name.len;
  char c = next_char (st);
  if (c == 'C')
    {
      bool inheriting = check_char (st, 'I');
      char k = next_char (st);
      if (k < '1' || k > '5')
        return nullptr;
      demangle_node *n = make_xtor (st, CK_CTOR, k - '0', name);
      if (n && inheriting && !parse_type (st))
        return nullptr;
      return n;
    }
  if (c == 'D')
    {
      int kind;
      switch (next_char (st))
        {
        case '0':
          kind = 1;
          break;
        case '1':
          kind = 2;
          break;
        case '2':
          kind = 3;
          break;
        case '4':
          kind = 4;
          break;
        case '5':
          kind = 5;
          break;
        default:
          return nullptr;
        }
      return make_xtor (st, CK_DTOR, kind, name);
    }
  return nullptr;
}

demangle_node *parse_template_param_decl (demangle_state *st);

bool
is_template_param_decl_start (const demangle_state *st)
{
  if (peek (st) != 'T')
    return false;
  char c = peek_next (st);
  return c == 'y' || c == 'n' || c == 't' || c == 'p' || c == 'k';
}

// "Q" <expression>: a requires-clause after NODE, which it then wraps; NODE
// alone when no "Q" follows.
demangle_node *
parse_requires_clause (demangle_state *st, demangle_node *node)
{
  if (!node || !check_char (st, 'Q'))
    return node;
  st->expansion += 10;
  return make_component (st, CK_CONSTRAINTS, node, parse_expression (st));
}

// Template parameter declarations while they follow, chained through their
// right operands, as a CK_TEMPLATE_HEAD; a "Q" requires-clause after them
// wraps the head.  Null when there are none.
demangle_node *
parse_template_head (demangle_state *st)
{
  demangle_node *first = nullptr;
  demangle_node **p = &first;
  while (is_template_param_decl_start (st))
    {
      demangle_node *d = parse_template_param_decl (st);
      if (!d)
        return nullptr;
      *p = d;
      p = &d->u.s.right;
    }
  if (!first)
    return nullptr;
  demangle_node *head = make_component (st, CK_TEMPLATE_HEAD, first, nullptr);
  return parse_requires_clause (st, head);
}

// A template parameter declaration: "Ty", "Tk" <type-constraint>, "Tn"
// <type>, "Tt" <declaration>* ["Q" <expression>] "E", "Tp" <declaration>.
demangle_node *
parse_template_param_decl (demangle_state *st)
{
  if (!is_template_param_decl_start (st))
    return nullptr;
  char c = peek_next (st);
  st->pos += 2;
  switch (c)
    {
    case 'y':
      st->expansion += 8;
      return make_component (st, CK_TYPE_PARM, nullptr, nullptr);
    case 'k':
      return make_component (st, CK_CONSTRAINED_PARM, parse_name (st), nullptr);
    case 'n':
      return make_component (st, CK_NON_TYPE_PARM, parse_type (st), nullptr);
    case 't':
      {
        // An empty head ("TtE") declares a template of no parameters.
        demangle_node *head
          = is_template_param_decl_start (st)
              ? parse_template_head (st)
              : make_component (st, CK_TEMPLATE_HEAD, nullptr, nullptr);
        if (!head || !check_char (st, 'E'))
          return nullptr;
        st->expansion += 14;
        return make_component (st, CK_TEMPLATE_TEMPLATE_PARM, head, nullptr);
      }
    default: // 'p'
      return make_component (st, CK_PACK_PARM, parse_template_param_decl (st),
                             nullptr);
    }
}

demangle_node *parse_parmlist (demangle_state *st);

// "Ul" [template head ["Q" <expression>]] parameters ["Q" <expression>]
// "E" [number] "_".  The head, when there is one, holds the parameters in
// its right operand; a requires-clause wraps what it follows.
demangle_node *
parse_lambda (demangle_state *st)
{
  st->pos += 2;
  demangle_node *head = nullptr;
  if (is_template_param_decl_start (st))
    {
      head = parse_template_head (st);
      if (!head)
        return nullptr;
    }
  demangle_node *params = parse_requires_clause (st, parse_parmlist (st));
  if (!params || !check_char (st, 'E'))
    return nullptr;
  int number = parse_compact_number (st);
  if (number < 0)
    return nullptr;
  if (head)
    {
      demangle_node *decls
        = head->kind == CK_CONSTRAINTS ? head->u.s.left : head;
      decls->u.s.right = params;
      params = head;
    }
  demangle_node *n = new_node (st);
  if (!n)
    return nullptr;
  n->kind = CK_LAMBDA;
  n->u.lambda.params = params;
  n->u.lambda.number = number;
  // A closure type is no substitution candidate of its own (the name or
  // type it is part of is), and it names its own constructors and
  // destructors.
  st->last_name = n;
  return n;
}

demangle_node *
parse_unnamed_type (demangle_state *st)
{
  st->pos += 2;
  int number = parse_compact_number (st);
  if (number < 0)
    return nullptr;
  demangle_node *n = make_number_node (st, CK_UNNAMED_TYPE, number);
  if (n)
    st->last_name = n;
  return n;
}

// "W" [P] <source-name>, repeated; each step is recorded.
demangle_node *
parse_module_name (demangle_state *st, demangle_node *outer)
{
  while (check_char (st, 'W'))
    {
      bool partition = check_char (st, 'P');
      demangle_node *hold = st->last_name;
      demangle_node *name = parse_source_name (st);
      st->last_name = hold;
      outer = make_component (
        st, partition ? CK_MODULE_PARTITION : CK_MODULE_NAME, outer, name);
      if (!add_substitution (st, outer))
        return nullptr;
    }
  return outer;
}

demangle_node *
parse_unqualified_name (demangle_state *st, demangle_node *scope,
                        demangle_node *module)
{
  depth_guard g (st);
  if (!g.ok)
    return nullptr;
  if (peek (st) == 'W')
    {
      module = parse_module_name (st, module);
      if (!module)
        return nullptr;
    }
  bool friend_name = check_char (st, 'F');
  char c = peek (st);
  demangle_node *ret = nullptr;
  if (is_digit (c))
    {
      ret = parse_source_name (st);
    }
  else if (c == 'o' && peek_next (st) == 'n')
    {
      st->pos += 2;
      int was = st->is_expression;
      st->is_expression = 0;
      ret = parse_operator_name (st);
      st->is_expression = was;
      if (ret && ret->kind == CK_OPERATOR)
        st->expansion += ret->u.oper.op->len + 7;
    }
  else if (is_lower (c))
    {
      ret = parse_operator_name (st);
      if (ret && ret->kind == CK_OPERATOR)
        {
          st->expansion += ret->u.oper.op->len + 7;
          if (strcmp (ret->u.oper.op->code, "li") == 0)
            ret = make_component (st, CK_UNARY, ret, parse_source_name (st));
        }
    }
  else if (c == 'C' || c == 'D')
    {
      ret = parse_ctor_dtor_name (st);
    }
  else if (c == 'L')
    {
      st->pos++;
      ret = parse_source_name (st);
      if (ret && !parse_discriminator (st))
        return nullptr;
    }
  else if (c == 'U')
    {
      char d = peek_next (st);
      if (d == 'l')
        ret = parse_lambda (st);
      else if (d == 't')
        ret = parse_unnamed_type (st);
    }
  if (!ret)
    return nullptr;
  if (peek (st) == 'B')
    ret = parse_abi_tags (st, ret);
  if (ret && friend_name)
    ret = make_component (st, CK_FRIEND, ret, nullptr);
  if (ret && module)
    ret = make_component (st, CK_MODULE_ENTITY, ret, module);
  if (ret && scope)
    ret = make_component (st, CK_QUAL_NAME, scope, ret);
  return ret;
}

demangle_node *
parse_operator_name (demangle_state *st)
{
  char c1 = next_char (st);
  char c2 = next_char (st);
  if (!c1 || !c2)
    return nullptr;
  if (c1 == 'v' && is_digit (c2))
    {
      demangle_node *name = parse_source_name (st);
      if (!name)
        return nullptr;
      demangle_node *n = new_node (st);
      if (!n)
        return nullptr;
      n->kind = CK_VENDOR_OPERATOR;
      n->u.vendor_op.args = c2 - '0';
      n->u.vendor_op.name = name;
      return n;
    }
  if (c1 == 'c' && c2 == 'v')
    {
      int was = st->is_conversion;
      st->is_conversion = !st->is_expression;
      demangle_node *type = parse_type (st);
      component_kind kind = st->is_conversion ? CK_CONVERSION : CK_CAST;
      st->is_conversion = was;
      return make_component (st, kind, type, nullptr);
    }
  int lo = 0,
      hi = int (sizeof demangle_operators / sizeof demangle_operators[0]) - 1;
  while (lo < hi)
    {
      int mid = lo + (hi - lo) / 2;
      const operator_entry *e = &demangle_operators[mid];
      if (c1 == e->code[0] && c2 == e->code[1])
        {
          demangle_node *n = new_node (st);
          if (!n)
            return nullptr;
          n->kind = CK_OPERATOR;
          n->u.oper.op = e;
          return n;
        }
      if (c1 < e->code[0] || (c1 == e->code[0] && c2 < e->code[1]))
        hi = mid;
      else
        lo = mid + 1;
    }
  return nullptr;
}

demangle_node *
parse_prefix (demangle_state *st, bool record)
{
  depth_guard g (st);
  if (!g.ok)
    return nullptr;
  demangle_node *ret = nullptr;
  demangle_node *module = nullptr;
  for (;;)
    {
      char c = peek (st);
      if (c == '\0')
        return nullptr;
      if (c == 'E')
        break;
      demangle_node *dc;
      if (c == 'D' && (peek_next (st) == 'T' || peek_next (st) == 't'))
        {
          if (ret)
            return nullptr;
          dc = parse_type (st);
          ret = dc;
        }
      else if (c == 'T')
        {
          if (ret)
            return nullptr;
          dc = parse_template_param (st);
          ret = dc;
        }
      else if (c == 'I')
        {
          if (!ret)
            return nullptr;
          dc = parse_template_args (st);
          ret = make_component (st, CK_TEMPLATE, ret, dc);
        }
      else if (c == 'M')
        {
          if (!ret)
            return nullptr;
          st->pos++;
          continue;
        }
      else if (c == 'S')
        {
          dc = parse_substitution (st, true);
          if (!dc)
            return nullptr;
          if (dc->kind == CK_MODULE_NAME || dc->kind == CK_MODULE_PARTITION)
            {
              if (module)
                return nullptr;
              module = dc;
              continue;
            }
          if (ret)
            return nullptr;
          ret = dc;
          continue;
        }
      else
        {
          ret = parse_unqualified_name (st, ret, module);
          module = nullptr;
        }
      if (!ret)
        return nullptr;
      if (peek (st) != 'E' && record && !add_substitution (st, ret))
        return nullptr;
    }
  if (module)
    return nullptr;
  return ret;
}

demangle_node *
parse_nested_name (demangle_state *st)
{
  if (!check_char (st, 'N'))
    return nullptr;
  demangle_node *ret = nullptr;
  demangle_node **pret = &ret;
  demangle_node *rqual = nullptr;
  if (check_char (st, 'H'))
    {
      ret = make_component (st, CK_EXPLICIT_OBJECT, nullptr, nullptr);
      if (!ret)
        return nullptr;
      st->expansion += 5;
      pret = &ret->u.s.left;
    }
  else
    {
      pret = parse_cv_qualifiers (st, &ret, true);
      if (!pret)
        return nullptr;
      if (check_char (st, 'R'))
        {
          rqual = make_component (st, CK_REF_THIS, nullptr, nullptr);
          st->expansion += 2;
        }
      else if (check_char (st, 'O'))
        {
          rqual = make_component (st, CK_RVALUE_REF_THIS, nullptr, nullptr);
          st->expansion += 3;
        }
    }
  *pret = parse_prefix (st, true);
  if (!*pret)
    return nullptr;
  if (rqual)
    {
      rqual->u.s.left = ret;
      ret = rqual;
    }
  if (!check_char (st, 'E'))
    return nullptr;
  return ret;
}

demangle_node *
parse_local_name (demangle_state *st)
{
  if (!check_char (st, 'Z'))
    return nullptr;
  demangle_node *function = parse_encoding (st, false);
  if (!function || !check_char (st, 'E'))
    return nullptr;
  demangle_node *name;
  if (check_char (st, 's'))
    {
      if (!parse_discriminator (st))
        return nullptr;
      name = make_name (st, "string literal", 14);
    }
  else
    {
      int number = -1;
      if (check_char (st, 'd'))
        {
          number = parse_compact_number (st);
          if (number < 0)
            return nullptr;
        }
      name = parse_name (st);
      if (name && name->kind != CK_LAMBDA && name->kind != CK_UNNAMED_TYPE
          && !parse_discriminator (st))
        return nullptr;
      if (name && number >= 0)
        {
          demangle_node *n = new_node (st);
          if (!n)
            return nullptr;
          n->kind = CK_DEFAULT_ARG;
          n->u.default_arg.name = name;
          n->u.default_arg.number = number;
          name = n;
        }
    }
  if (!name)
    return nullptr;
  if (function->kind == CK_TYPED_NAME
      && function->u.s.right->kind == CK_FUNCTION_TYPE)
    function->u.s.right->u.s.left = nullptr;
  return make_component (st, CK_LOCAL_NAME, function, name);
}

demangle_node *
parse_name (demangle_state *st)
{
  depth_guard g (st);
  if (!g.ok)
    return nullptr;
  char c = peek (st);
  demangle_node *dc;
  switch (c)
    {
    case 'N':
      return parse_nested_name (st);
    case 'Z':
      return parse_local_name (st);
    case 'U':
      return parse_unqualified_name (st, nullptr, nullptr);
    case 'S':
      {
        if (peek_next (st) == 't')
          {
            st->pos += 2;
            demangle_node *std_name = make_name (st, "std", 3);
            st->expansion += 3;
            dc = parse_unqualified_name (st, std_name, nullptr);
            if (dc && peek (st) == 'I')
              {
                if (!add_substitution (st, dc))
                  return nullptr;
                dc = make_component (st, CK_TEMPLATE, dc,
                                     parse_template_args (st));
              }
            return dc;
          }
        dc = parse_substitution (st, false);
        if (!dc)
          return nullptr;
        if (dc->kind == CK_MODULE_NAME || dc->kind == CK_MODULE_PARTITION)
          {
            dc = parse_unqualified_name (st, nullptr, dc);
            if (dc && peek (st) == 'I')
              {
                if (!add_substitution (st, dc))
                  return nullptr;
                dc = make_component (st, CK_TEMPLATE, dc,
                                     parse_template_args (st));
              }
            return dc;
          }
        if (peek (st) == 'I')
          dc = make_component (st, CK_TEMPLATE, dc, parse_template_args (st));
        return dc;
      }
    default:
      dc = parse_unqualified_name (st, nullptr, nullptr);
      if (dc && peek (st) == 'I')
        {
          if (!add_substitution (st, dc))
            return nullptr;
          dc = make_component (st, CK_TEMPLATE, dc, parse_template_args (st));
        }
      return dc;
    }
}

bool
is_ctor_dtor_or_conversion (const demangle_node *dc)
{
  while (dc)
    {
      switch (dc->kind)
        {
        case CK_QUAL_NAME:
        case CK_LOCAL_NAME:
          dc = dc->u.s.right;
          break;
        case CK_ABI_TAG:
        case CK_MODULE_ENTITY:
        case CK_FRIEND:
          dc = dc->u.s.left;
          break;
        case CK_CTOR:
        case CK_DTOR:
        case CK_CONVERSION:
          return true;
        default:
          return false;
        }
    }
  return false;
}

bool
has_return_type (const demangle_node *dc)
{
  while (dc)
    {
      if (dc->kind == CK_LOCAL_NAME)
        {
          dc = dc->u.s.right;
        }
      else if (dc->kind == CK_TEMPLATE)
        {
          return !is_ctor_dtor_or_conversion (dc->u.s.left);
        }
      else if (is_member_fn_qualifier (dc->kind))
        {
          dc = dc->u.s.left;
        }
      else
        {
          return false;
        }
    }
  return false;
}

demangle_node *
parse_encoding (demangle_state *st, bool top_level)
{
  depth_guard g (st);
  if (!g.ok)
    return nullptr;
  char c = peek (st);
  if (c == 'G' || c == 'T')
    return parse_special_name (st);
  demangle_node *dc = parse_name (st);
  if (!dc)
    return nullptr;
  if (top_level && !(st->options & DM_PARAMS))
    {
      while (is_member_fn_qualifier (dc->kind))
        {
          dc = dc->u.s.left;
          if (!dc)
            return nullptr;
        }
      if (dc->kind == CK_LOCAL_NAME)
        {
          demangle_node *r = dc->u.s.right;
          while (r && is_member_fn_qualifier (r->kind))
            r = r->u.s.left;
          if (!r)
            return nullptr;
          dc->u.s.right = r;
        }
      return dc;
    }
  // A data object ends at the end of the text or of an enclosing
  // production, or, at top level, where a clone suffix begins.
  c = peek (st);
  if (c == '\0' || c == 'E' || (top_level && c == '.'))
    return dc;
  demangle_node *ftype = parse_bare_function_type (st, has_return_type (dc));
  if (!ftype)
    return nullptr;
  if (!top_level && dc->kind == CK_LOCAL_NAME
      && ftype->kind == CK_FUNCTION_TYPE)
    ftype->u.s.left = nullptr;
  if (peek (st) == 'Q')
    {
      st->pos++;
      demangle_node *q = parse_expression (st);
      ftype = make_component (st, CK_CONSTRAINTS, ftype, q);
    }
  return make_component (st, CK_TYPED_NAME, dc, ftype);
}

// Types until the end of the text, "E", ".", a requires-clause ("Q") or a
// ref-qualifier before "E".
demangle_node *
parse_parmlist (demangle_state *st)
{
  demangle_node *list = nullptr;
  demangle_node **p = &list;
  for (;;)
    {
      char c = peek (st);
      if (c == '\0' || c == 'E' || c == '.' || c == 'Q')
        break;
      if ((c == 'R' || c == 'O') && peek_next (st) == 'E')
        break;
      demangle_node *t = parse_type (st);
      if (!t)
        return nullptr;
      *p = make_component (st, CK_ARGLIST, t, nullptr);
      if (!*p)
        return nullptr;
      p = &(*p)->u.s.right;
    }
  if (!list)
    return nullptr;
  demangle_node *first = list->u.s.left;
  if (!list->u.s.right && first->kind == CK_BUILTIN
      && first->u.builtin.type->print == BPK_VOID)
    {
      st->expansion -= first->u.builtin.type->len;
      list->u.s.left = nullptr;
    }
  return list;
}

demangle_node *
parse_bare_function_type (demangle_state *st, bool has_return)
{
  if (check_char (st, 'J'))
    has_return = true;
  demangle_node *ret = nullptr;
  if (has_return)
    {
      ret = parse_type (st);
      if (!ret)
        return nullptr;
    }
  demangle_node *list = parse_parmlist (st);
  if (!list)
    return nullptr;
  return make_component (st, CK_FUNCTION_TYPE, ret, list);
}

demangle_node *
parse_function_type (demangle_state *st)
{
  if (!check_char (st, 'F'))
    return nullptr;
  bool limited = !(st->options & DM_NO_RECURSE_LIMIT);
  if (limited)
    {
      if (st->fn_depth > kMaxFunctionNesting)
        return nullptr;
      st->fn_depth++;
    }
  check_char (st, 'Y');
  demangle_node *ret = parse_bare_function_type (st, true);
  if (ret)
    {
      if (check_char (st, 'R'))
        ret = make_component (st, CK_REF_THIS, ret, nullptr);
      else if (check_char (st, 'O'))
        ret = make_component (st, CK_RVALUE_REF_THIS, ret, nullptr);
    }
  if (ret && !check_char (st, 'E'))
    ret = nullptr;
  if (limited)
    st->fn_depth--;
  return ret;
}

demangle_node *
parse_array_type (demangle_state *st)
{
  if (!check_char (st, 'A'))
    return nullptr;
  demangle_node *dim = nullptr;
  if (peek (st) != '_')
    {
      if (is_digit (peek (st)))
        {
          const char *s = st->pos;
          while (is_digit (peek (st)))
            st->pos++;
          dim = make_name (st, s, int (st->pos - s));
        }
      else
        {
          dim = parse_expression (st);
        }
      if (!dim)
        return nullptr;
    }
  if (!check_char (st, '_'))
    return nullptr;
  return make_component (st, CK_ARRAY_TYPE, dim, parse_type (st));
}

demangle_node *
parse_vector_type (demangle_state *st)
{
  st->pos += 2; // "Dv"
  demangle_node *dim;
  if (check_char (st, '_'))
    {
      dim = parse_expression (st);
    }
  else
    {
      dim = make_number_node (st, CK_NUMBER, parse_number (st));
    }
  if (!dim || !check_char (st, '_'))
    return nullptr;
  return make_component (st, CK_VECTOR_TYPE, dim, parse_type (st));
}

// "DF" <width> "_", "DF" <width> "x" or "DF16b".
demangle_node *
parse_float_n (demangle_state *st)
{
  st->pos += 2;
  const char *digits = st->pos;
  int width = parse_number (st);
  if (width < 0)
    return nullptr;
  int ndigits = int (st->pos - digits);
  char c = next_char (st);
  if (c == 'b')
    {
      if (width != 16)
        return nullptr;
      return make_builtin (st, ROW_BFLOAT16);
    }
  if (c != '_' && c != 'x')
    return nullptr;
  if (width > 32767)
    return nullptr;
  demangle_node *n = new_node (st);
  if (!n)
    return nullptr;
  n->kind = CK_EXTENDED_BUILTIN;
  n->u.ext_builtin.type = &demangle_builtin_types[ROW_FLOAT_N];
  n->u.ext_builtin.bits = short (width);
  n->u.ext_builtin.suffix = c == 'x' ? 'x' : '\0';
  st->expansion += 6 + ndigits + (c == 'x');
  return n;
}

// A type that starts with CV-qualifiers (or the function qualifiers "Dx",
// "Do", "DO", "Dw"); the qualified type is recorded as one candidate.
demangle_node *
parse_qualified_type (demangle_state *st)
{
  demangle_node *ret = nullptr;
  demangle_node **pret = parse_cv_qualifiers (st, &ret, false);
  if (!pret)
    return nullptr;
  // The qualifiers of a function type are part of it: the unqualified
  // function type is no substitution candidate of its own.
  *pret = peek (st) == 'F' ? parse_function_type (st) : parse_type (st);
  if (!*pret)
    return nullptr;
  if ((*pret)->kind == CK_REF_THIS || (*pret)->kind == CK_RVALUE_REF_THIS)
    {
      demangle_node *fn = *pret;
      *pret = fn->u.s.left;
      fn->u.s.left = ret;
      ret = fn;
    }
  if (!add_substitution (st, ret))
    return nullptr;
  return ret;
}

// A template parameter as a type, with template arguments when "I"
// follows.  While the type of a conversion operator is read, the
// arguments may belong to the operator itself: they are kept only when
// another argument list follows them.  Not yet recorded.
demangle_node *
parse_template_param_type (demangle_state *st)
{
  demangle_node *ret = parse_template_param (st);
  if (!ret || peek (st) != 'I')
    return ret;
  if (!st->is_conversion)
    {
      if (!add_substitution (st, ret))
        return nullptr;
      return make_component (st, CK_TEMPLATE, ret, parse_template_args (st));
    }
  const char *pos = st->pos;
  int comps = st->next_comp, subs = st->next_sub;
  int expansion = st->expansion;
  demangle_node *args = parse_template_args (st);
  if (args && peek (st) == 'I')
    {
      if (!add_substitution (st, ret))
        return nullptr;
      return make_component (st, CK_TEMPLATE, ret, args);
    }
  st->pos = pos;
  st->next_comp = comps;
  st->next_sub = subs;
  st->expansion = expansion;
  return ret;
}

// "Ts", "Tu", "Te" <name>: a dependent name with its class-key ("struct"),
// "union" or "enum".  Not yet recorded.
demangle_node *
parse_elaborated_type (demangle_state *st)
{
  char d = peek_next (st);
  st->pos += 2;
  demangle_node *key = d == 's'   ? make_name (st, "struct", 6)
                       : d == 'u' ? make_name (st, "union", 5)
                                  : make_name (st, "enum", 4);
  if (!key)
    return nullptr;
  st->expansion += key->u.name.len + 1;
  return make_component (st, CK_ELABORATED_TYPE, key, parse_name (st));
}

// A type that starts with "S": a substitution, with template arguments
// when "I" follows, a module substitution attaching the name that follows,
// or a name in "std".  *RECORD tells whether the result is still to be
// recorded (a plain substitution or standard abbreviation is not).
demangle_node *
parse_substitution_type (demangle_state *st, bool *record)
{
  char d = peek_next (st);
  *record = true;
  if (!(d == '_' || is_digit (d) || is_upper (d)))
    {
      demangle_node *ret = parse_name (st);
      if (ret && ret->kind == CK_STD_SUB)
        *record = false;
      return ret;
    }
  demangle_node *ret = parse_substitution (st, false);
  if (ret && (ret->kind == CK_MODULE_NAME || ret->kind == CK_MODULE_PARTITION))
    {
      ret = parse_unqualified_name (st, nullptr, ret);
      if (ret && peek (st) == 'I')
        {
          if (!add_substitution (st, ret))
            return nullptr;
          ret = make_component (st, CK_TEMPLATE, ret, parse_template_args (st));
        }
      return ret;
    }
  if (!ret || peek (st) != 'I')
    {
      *record = false;
      return ret;
    }
  return make_component (st, CK_TEMPLATE, ret, parse_template_args (st));
}

// "P", "R", "O", "C", "G" and the type they modify.  Not yet recorded.
demangle_node *
parse_modified_type (demangle_state *st)
{
  char c = next_char (st);
  component_kind kind = c == 'P'   ? CK_POINTER
                        : c == 'R' ? CK_REFERENCE
                        : c == 'O' ? CK_RVALUE_REFERENCE
                        : c == 'C' ? CK_COMPLEX
                                   : CK_IMAGINARY;
  return make_component (st, kind, parse_type (st), nullptr);
}

// "U" <source-name> [<template-args>] <type>: a vendor qualifier.  Not yet
// recorded.
demangle_node *
parse_vendor_qualified_type (demangle_state *st)
{
  st->pos++;
  demangle_node *name = parse_source_name (st);
  if (name && peek (st) == 'I')
    name = make_component (st, CK_TEMPLATE, name, parse_template_args (st));
  demangle_node *t = name ? parse_type (st) : nullptr;
  return make_component (st, CK_VENDOR_QUAL, t, name);
}

// A type code that starts with "D".  *RECORD is cleared for the results
// that are no substitution candidates (built-in types and placeholders).
demangle_node *
parse_d_type (demangle_state *st, bool *record)
{
  char d = peek_next (st);
  *record = true;
  switch (d)
    {
    case 'T':
    case 't':
      {
        st->pos += 2;
        demangle_node *e = parse_expression (st);
        if (!e || !check_char (st, 'E'))
          return nullptr;
        return make_component (st, CK_DECLTYPE, e, nullptr);
      }
    case 'p':
      st->pos += 2;
      return make_component (st, CK_PACK_EXPANSION, parse_type (st), nullptr);
    case 'v':
      return parse_vector_type (st);
    default:
      break;
    }
  *record = false;
  switch (d)
    {
    case 'a':
      st->pos += 2;
      st->expansion += 4;
      return make_name (st, "auto", 4);
    case 'c':
      st->pos += 2;
      st->expansion += 14;
      return make_name (st, "decltype(auto)", 14);
    case 'k':
    case 'K':
      {
        // A placeholder with a type constraint: "C auto".
        st->pos += 2;
        demangle_node *constraint = parse_name (st);
        st->expansion += d == 'k' ? 5 : 15;
        demangle_node *placeholder = d == 'k'
                                       ? make_name (st, "auto", 4)
                                       : make_name (st, "decltype(auto)", 14);
        return make_component (st, CK_CONSTRAINED_AUTO, constraint,
                               placeholder);
      }
    case 'f':
    case 'd':
    case 'e':
    case 'h':
    case 'u':
    case 's':
    case 'i':
    case 'n':
      {
        static const char codes[] = "fdehusin";
        st->pos += 2;
        return make_builtin (st,
                             ROW_DECIMAL32 + int (strchr (codes, d) - codes));
      }
    case 'F':
      return parse_float_n (st);
    default:
      return nullptr;
    }
}

// <type>.  Map of the first characters:
//   r V K, Dx Do DO Dw   qualified types            parse_qualified_type
//   a-z (not k p q r u)  built-in types (not recorded)
//   u                    vendor extended type
//   F A M                function, array, pointer-to-member types
//   T                    template parameter         parse_template_param_type
//   Ts Tu Te             elaborated type specifier  parse_elaborated_type
//   S                    substitution (a module one attaching the name
//                        that follows) or std:: name
//   P R O C G            pointer, references, complex, imaginary
//   U                    vendor qualifier           parse_vendor_qualified_type
//   D                    decltype, pack expansion, vector, placeholders
//                        and the "D" built-ins      parse_d_type
//   digit N Z            class or enumeration names
// Every result but the built-in types is recorded as a substitution.
demangle_node *
parse_type (demangle_state *st)
{
  depth_guard g (st);
  if (!g.ok)
    return nullptr;
  char c = peek (st);
  char d = peek_next (st);
  if (c == 'r' || c == 'V' || c == 'K'
      || (c == 'D' && (d == 'x' || d == 'o' || d == 'O' || d == 'w')))
    return parse_qualified_type (st);
  demangle_node *ret;
  switch (c)
    {
    case 'a':
    case 'b':
    case 'c':
    case 'd':
    case 'e':
    case 'f':
    case 'g':
    case 'h':
    case 'i':
    case 'j':
    case 'l':
    case 'm':
    case 'n':
    case 'o':
    case 's':
    case 't':
    case 'v':
    case 'w':
    case 'x':
    case 'y':
    case 'z':
      st->pos++;
      return make_builtin (st, c - 'a');
    case 'u':
      st->pos++;
      ret
        = make_component (st, CK_VENDOR_TYPE, parse_source_name (st), nullptr);
      break;
    case 'F':
      ret = parse_function_type (st);
      break;
    case 'A':
      ret = parse_array_type (st);
      break;
    case 'M':
      {
        st->pos++;
        demangle_node *cls = parse_type (st);
        demangle_node *mem = cls ? parse_type (st) : nullptr;
        ret = make_component (st, CK_PTRMEM_TYPE, cls, mem);
        break;
      }
    case 'T':
      if (d == 's' || d == 'u' || d == 'e')
        ret = parse_elaborated_type (st);
      else
        ret = parse_template_param_type (st);
      break;
    case 'S':
      {
        bool record;
        ret = parse_substitution_type (st, &record);
        if (!record)
          return ret;
        break;
      }
    case 'P':
    case 'R':
    case 'O':
    case 'C':
    case 'G':
      ret = parse_modified_type (st);
      break;
    case 'U':
      ret = parse_vendor_qualified_type (st);
      break;
    case 'D':
      {
        bool record;
        ret = parse_d_type (st, &record);
        if (!record)
          return ret;
        break;
      }
    default:
      if (is_digit (c) || c == 'N' || c == 'Z')
        {
          ret = parse_name (st);
          break;
        }
      return nullptr;
    }
  if (!add_substitution (st, ret))
    return nullptr;
  return ret;
}

// <template-arg>.  A template parameter declaration in front of an
// argument (a parameter declared otherwise than the argument shows, such
// as a constrained one) is read and left out of the text: the argument is
// what a specialization is named by.
demangle_node *
parse_template_arg (demangle_state *st)
{
  if (is_template_param_decl_start (st))
    {
      if (!parse_template_param_decl (st))
        return nullptr;
      return parse_template_arg (st);
    }
  switch (peek (st))
    {
    case 'X':
      {
        st->pos++;
        demangle_node *e = parse_expression (st);
        if (!e || !check_char (st, 'E'))
          return nullptr;
        return e;
      }
    case 'L':
      return parse_expr_primary (st);
    case 'I':
    case 'J':
      return parse_template_args (st);
    default:
      return parse_type (st);
    }
}

demangle_node *
parse_template_args (demangle_state *st)
{
  depth_guard g (st);
  if (!g.ok)
    return nullptr;
  demangle_node *hold = st->last_name;
  if (peek (st) != 'I' && peek (st) != 'J')
    return nullptr;
  st->pos++;
  if (check_char (st, 'E'))
    return make_component (st, CK_TEMPLATE_ARGLIST, nullptr, nullptr);
  demangle_node *list = nullptr;
  demangle_node **p = &list;
  demangle_node *constraint = nullptr;
  for (;;)
    {
      demangle_node *a = parse_template_arg (st);
      if (!a)
        return nullptr;
      *p = make_component (st, CK_TEMPLATE_ARGLIST, a, nullptr);
      if (!*p)
        return nullptr;
      p = &(*p)->u.s.right;
      if (check_char (st, 'Q'))
        {
          constraint = parse_expression (st);
          if (!constraint || peek (st) != 'E')
            return nullptr;
        }
      if (check_char (st, 'E'))
        break;
    }
  st->last_name = hold;
  if (constraint)
    list = make_component (st, CK_CONSTRAINTS, list, constraint);
  return list;
}

// A list of expressions up to TERMINATOR (consumed); empty gives an empty
// CK_ARGLIST.
demangle_node *
parse_exprlist (demangle_state *st, char terminator)
{
  if (check_char (st, terminator))
    return make_component (st, CK_ARGLIST, nullptr, nullptr);
  demangle_node *list = nullptr;
  demangle_node **p = &list;
  do
    {
      demangle_node *e = parse_expression (st);
      if (!e)
        return nullptr;
      *p = make_component (st, CK_ARGLIST, e, nullptr);
      if (!*p)
        return nullptr;
      p = &(*p)->u.s.right;
    }
  while (!check_char (st, terminator));
  return list;
}

demangle_node *
parse_expr_primary (demangle_state *st)
{
  if (!check_char (st, 'L'))
    return nullptr;
  demangle_node *ret;
  if (peek (st) == '_' || peek (st) == 'Z')
    {
      ret = parse_mangled_name (st, false);
    }
  else
    {
      demangle_node *type = parse_type (st);
      if (!type)
        return nullptr;
      if (type->kind == CK_BUILTIN
          && type->u.builtin.type->print != BPK_DEFAULT)
        st->expansion -= type->u.builtin.type->len;
      if (type->kind == CK_BUILTIN
          && type->u.builtin.type == &demangle_builtin_types[33]
          && peek (st) == 'E')
        {
          st->pos++;
          return type;
        }
      component_kind kind = check_char (st, 'n') ? CK_LITERAL_NEG : CK_LITERAL;
      const char *s = st->pos;
      while (peek (st) != 'E')
        {
          if (peek (st) == '\0')
            return nullptr;
          st->pos++;
        }
      ret
        = make_component (st, kind, type, make_name (st, s, int (st->pos - s)));
    }
  if (!ret || !check_char (st, 'E'))
    return nullptr;
  return ret;
}

demangle_node *
parse_expression (demangle_state *st)
{
  int was = st->is_expression;
  st->is_expression = 1;
  demangle_node *ret = parse_expression_1 (st);
  st->is_expression = was;
  return ret;
}

// An unqualified name with optional template arguments.
demangle_node *
parse_unqualified_with_args (demangle_state *st)
{
  demangle_node *n = parse_unqualified_name (st, nullptr, nullptr);
  if (n && peek (st) == 'I')
    n = make_component (st, CK_TEMPLATE, n, parse_template_args (st));
  return n;
}

// "dn" <destructor-name>: a destructor named in an expression ("~" and a
// simple name with optional template arguments, or a type: a template
// parameter, a decltype, a substitution or a built-in type).  Its kind is
// 0: it names no particular destructor variant.
demangle_node *
parse_destructor_name (demangle_state *st)
{
  st->pos += 2;
  demangle_node *name
    = is_digit (peek (st)) ? parse_unqualified_with_args (st) : parse_type (st);
  if (!name)
    return nullptr;
  demangle_node *n = new_node (st);
  if (!n)
    return nullptr;
  n->kind = CK_DTOR;
  n->u.xtor.kind = 0;
  n->u.xtor.name = name;
  return n;
}

// The last part of an unresolved name: a destructor name, an operator
// ("on") or a simple name, with optional template arguments.
demangle_node *
parse_base_unresolved_name (demangle_state *st)
{
  if (peek (st) == 'd' && peek_next (st) == 'n')
    return parse_destructor_name (st);
  return parse_unqualified_with_args (st);
}

// "te" <expression> and "ti" <type>: typeid.
demangle_node *
parse_typeid (demangle_state *st)
{
  bool of_type = peek_next (st) == 'i';
  st->pos += 2;
  demangle_node *op = new_node (st);
  if (!op)
    return nullptr;
  op->kind = CK_OPERATOR;
  op->u.oper.op = &typeid_operators[of_type ? 1 : 0];
  st->expansion += op->u.oper.op->len - 2;
  demangle_node *operand = of_type ? parse_type (st) : parse_expression_1 (st);
  return make_component (st, CK_UNARY, op, operand);
}

// A point of the parse to come back to after a trial reading failed.
struct parse_mark
{
  const char *pos;
  int next_comp;
  int next_sub;
  int expansion;
  demangle_node *last_name;
};

parse_mark
mark_position (const demangle_state *st)
{
  return {st->pos, st->next_comp, st->next_sub, st->expansion, st->last_name};
}

void
rewind_to (demangle_state *st, const parse_mark &m)
{
  st->pos = m.pos;
  st->next_comp = m.next_comp;
  st->next_sub = m.next_sub;
  st->expansion = m.expansion;
  st->last_name = m.last_name;
}

// The qualifier levels of an unresolved name without their closing "E"
// (as older producers write "A<T>::x": "sr1AIT_E1x"): the first level is a
// type, the others names, and the last level is the name itself.  The
// levels end at END when it is known, else where no source name follows.
demangle_node *
parse_unresolved_levels (demangle_state *st, const char *end)
{
  demangle_node *scope = parse_type (st);
  if (!scope || (end && st->pos >= end))
    return nullptr;
  demangle_node *name = parse_base_unresolved_name (st);
  while (name && (end ? st->pos < end : is_digit (peek (st))))
    {
      scope = make_component (st, CK_QUAL_NAME, scope, name);
      name = parse_base_unresolved_name (st);
    }
  if (!name || (end && st->pos != end))
    return nullptr;
  return make_component (st, CK_QUAL_NAME, scope, name);
}

// A requirement of a requires-expression: "X" <expression> ["N"] ["R"
// <type-constraint>], "T" <type> or "Q" <expression>.
demangle_node *
parse_requirement (demangle_state *st)
{
  switch (next_char (st))
    {
    case 'X':
      {
        demangle_node *e = parse_expression (st);
        if (!e)
          return nullptr;
        bool is_noexcept = check_char (st, 'N');
        demangle_node *constraint = nullptr;
        if (check_char (st, 'R'))
          {
            constraint = parse_name (st);
            if (!constraint)
              return nullptr;
          }
        st->expansion += 8;
        return make_component (
          st, is_noexcept ? CK_NOEXCEPT_REQUIREMENT : CK_EXPR_REQUIREMENT, e,
          constraint);
      }
    case 'T':
      st->expansion += 10;
      return make_component (st, CK_TYPE_REQUIREMENT, parse_type (st), nullptr);
    case 'Q':
      st->expansion += 10;
      return make_component (st, CK_NESTED_REQUIREMENT, parse_expression (st),
                             nullptr);
    default:
      return nullptr;
    }
}

// "rq" <requirement>+ "E" and "rQ" <parameter type>+ "_" <requirement>+
// "E": a requires-expression.
demangle_node *
parse_requires_expr (demangle_state *st)
{
  bool has_params = peek_next (st) == 'Q';
  st->pos += 2;
  st->expansion += 12;
  demangle_node *params = nullptr;
  if (has_params)
    {
      demangle_node **p = &params;
      while (!check_char (st, '_'))
        {
          demangle_node *t = parse_type (st);
          if (!t)
            return nullptr;
          *p = make_component (st, CK_ARGLIST, t, nullptr);
          if (!*p)
            return nullptr;
          p = &(*p)->u.s.right;
        }
      if (!params)
        return nullptr;
    }
  demangle_node *reqs = nullptr;
  demangle_node **p = &reqs;
  do
    {
      demangle_node *r = parse_requirement (st);
      if (!r)
        return nullptr;
      *p = make_component (st, CK_ARGLIST, r, nullptr);
      if (!*p)
        return nullptr;
      p = &(*p)->u.s.right;
    }
  while (!check_char (st, 'E'));
  return make_component (st, CK_REQUIRES_EXPR, params, reqs);
}

// "sr" unresolved name: a scope (qualifier levels ending in "E", or a
// type), then the name with optional template arguments.
demangle_node *
parse_unresolved_name (demangle_state *st)
{
  st->pos += 2;
  char e = peek (st);
  if (st->unresolved_name_state == 0
      || !(is_digit (e) || e == 'C' || e == 'L' || e == 'U' || is_lower (e)))
    {
      demangle_node *type = parse_type (st);
      demangle_node *name = parse_base_unresolved_name (st);
      return make_component (st, CK_QUAL_NAME, type, name);
    }
  // Qualifier levels.  Either reading may be meant; when the whole parse
  // fails it is retried once with the type reading everywhere.
  st->unresolved_name_state = -1;
  parse_mark start = mark_position (st);
  demangle_node *scope = parse_prefix (st, false);
  if (!scope)
    {
      // The levels ran into what follows the name.
      if (!is_digit (*start.pos) || ++st->second_readings > kMaxSecondReadings)
        return nullptr;
      rewind_to (st, start);
      return parse_unresolved_levels (st, nullptr);
    }
  const char *levels_end = st->pos; // at the "E"
  st->pos++;
  demangle_node *name = parse_base_unresolved_name (st);
  if (name)
    return make_component (st, CK_QUAL_NAME, scope, name);
  if (++st->second_readings > kMaxSecondReadings)
    return nullptr;
  rewind_to (st, start);
  return parse_unresolved_levels (st, levels_end);
}

// Function parameters: "fpT" (this), "fp" [cv] [<number>] "_", and
// "fL" <level> "p" [cv] [<number>] "_" (a parameter of an enclosing
// function type).
demangle_node *
parse_function_param (demangle_state *st)
{
  bool outer_level = peek_next (st) == 'L';
  st->pos += 2;
  if (outer_level)
    {
      if (parse_number (st) < 0 || !check_char (st, 'p'))
        return nullptr;
    }
  else if (check_char (st, 'T'))
    {
      return make_number_node (st, CK_FUNCTION_PARAM, 0);
    }
  while (peek (st) == 'r' || peek (st) == 'V' || peek (st) == 'K')
    st->pos++;
  int index = parse_compact_number (st);
  if (index < 0 || index == 2147483647)
    return nullptr;
  return make_number_node (st, CK_FUNCTION_PARAM, long (index) + 1);
}

// "il" <expression>* "E" and "tl" <type> <expression>* "E".
demangle_node *
parse_init_list (demangle_state *st)
{
  bool typed = peek (st) == 't';
  st->pos += 2;
  demangle_node *type = nullptr;
  if (typed)
    {
      type = parse_type (st);
      if (!type)
        return nullptr;
    }
  demangle_node *list = parse_exprlist (st, 'E');
  return make_component (st, CK_INIT_LIST, type, list);
}

// "u" <source-name> <expression>* "E": a vendor expression.
demangle_node *
parse_vendor_expr (demangle_state *st)
{
  st->pos++;
  demangle_node *name = parse_source_name (st);
  if (!name)
    return nullptr;
  demangle_node *args = parse_exprlist (st, 'E');
  return make_component (st, CK_VENDOR_EXPR, name, args);
}

// The operand of a unary operator OP with code CODE.
demangle_node *
parse_unary_expr (demangle_state *st, demangle_node *op, const char *code)
{
  bool suffix = false;
  if (strcmp (code, "pp") == 0 || strcmp (code, "mm") == 0)
    {
      if (!check_char (st, '_'))
        suffix = true;
    }
  demangle_node *operand;
  if (op->kind == CK_CAST && check_char (st, '_'))
    {
      operand = parse_exprlist (st, 'E');
    }
  else if (strcmp (code, "st") == 0 || strcmp (code, "at") == 0)
    {
      operand = parse_type (st);
    }
  else if (strcmp (code, "sP") == 0)
    {
      demangle_node *list = nullptr;
      demangle_node **p = &list;
      while (!check_char (st, 'E'))
        {
          demangle_node *a = parse_template_arg (st);
          if (!a)
            return nullptr;
          *p = make_component (st, CK_TEMPLATE_ARGLIST, a, nullptr);
          if (!*p)
            return nullptr;
          p = &(*p)->u.s.right;
        }
      operand = list
                  ? list
                  : make_component (st, CK_TEMPLATE_ARGLIST, nullptr, nullptr);
    }
  else
    {
      operand = parse_expression_1 (st);
    }
  // The postfix forms print their operand first.
  if (suffix)
    operand = make_component (st, CK_BINARY_ARGS, operand, operand);
  return make_component (st, CK_UNARY, op, operand);
}

// The operands of a binary operator OP with code CODE.
demangle_node *
parse_binary_expr (demangle_state *st, demangle_node *op, const char *code)
{
  demangle_node *left;
  if (strcmp (code, "sc") == 0 || strcmp (code, "rc") == 0
      || strcmp (code, "cc") == 0 || strcmp (code, "dc") == 0)
    left = parse_type (st);
  else if (code[0] == 'f')
    left = parse_operator_name (st);
  else if (strcmp (code, "di") == 0)
    left = parse_unqualified_name (st, nullptr, nullptr);
  else
    left = parse_expression_1 (st);
  if (!left)
    return nullptr;
  demangle_node *right;
  if (strcmp (code, "cl") == 0)
    {
      right = parse_exprlist (st, 'E');
    }
  else if (strcmp (code, "dt") == 0 || strcmp (code, "pt") == 0)
    {
      char r = peek (st);
      if (is_digit (r) || r == 'U' || r == 'C' || r == 'D' || r == 'B'
          || (r == 'o' && peek_next (st) == 'n'))
        right = parse_unqualified_with_args (st);
      else
        right = parse_expression_1 (st);
    }
  else
    {
      right = parse_expression_1 (st);
    }
  return make_component (st, CK_BINARY, op,
                         make_component (st, CK_BINARY_ARGS, left, right));
}

// The operands of a ternary operator OP with code CODE: "qu" and "dX"
// take three expressions, folds an operator and two expressions, "nw" and
// "na" a placement list, a type and an initializer.
demangle_node *
parse_trinary_expr (demangle_state *st, demangle_node *op, const char *code)
{
  demangle_node *a, *b, *c;
  if (strcmp (code, "qu") == 0 || strcmp (code, "dX") == 0)
    {
      a = parse_expression_1 (st);
      b = a ? parse_expression_1 (st) : nullptr;
      c = b ? parse_expression_1 (st) : nullptr;
      if (!c)
        return nullptr;
    }
  else if (code[0] == 'f')
    {
      a = parse_operator_name (st);
      b = a ? parse_expression_1 (st) : nullptr;
      c = b ? parse_expression_1 (st) : nullptr;
      if (!c)
        return nullptr;
    }
  else if (strcmp (code, "nw") == 0 || strcmp (code, "na") == 0)
    {
      a = parse_exprlist (st, '_'); // an empty list when there is none
      if (!a)
        return nullptr;
      b = parse_type (st);
      if (!b)
        return nullptr;
      if (check_char (st, 'E'))
        {
          c = nullptr;
        }
      else if (peek (st) == 'p' && peek_next (st) == 'i')
        {
          st->pos += 2;
          c = parse_exprlist (st, 'E');
          if (!c)
            return nullptr;
        }
      else if (peek (st) == 'i' && peek_next (st) == 'l')
        {
          c = parse_expression_1 (st);
          if (!c)
            return nullptr;
        }
      else
        {
          return nullptr;
        }
    }
  else
    {
      return nullptr;
    }
  return make_component (
    st, CK_TRINARY, op,
    make_component (st, CK_TRINARY_ARG1, a,
                    make_component (st, CK_TRINARY_ARG2, b, c)));
}

// An operator and its operands, by the operator's operand count.
demangle_node *
parse_operator_expr (demangle_state *st)
{
  demangle_node *op = parse_operator_name (st);
  if (!op)
    return nullptr;
  int args;
  const char *code = "";
  if (op->kind == CK_OPERATOR)
    {
      st->expansion += op->u.oper.op->len - 2;
      code = op->u.oper.op->code;
      args = op->u.oper.op->args;
    }
  else if (op->kind == CK_VENDOR_OPERATOR)
    {
      args = op->u.vendor_op.args;
      if (args > 1)
        return nullptr;
    }
  else if (op->kind == CK_CAST)
    {
      args = 1;
    }
  else
    {
      return nullptr;
    }
  switch (args)
    {
    case 0:
      return make_component (st, CK_NULLARY, op, nullptr);
    case 1:
      return parse_unary_expr (st, op, code);
    case 2:
      return parse_binary_expr (st, op, code);
    case 3:
      return parse_trinary_expr (st, op, code);
    default:
      return nullptr;
    }
}

// <expression>, read with the in-expression flag already set.  Map:
//   L                literal or external name     parse_expr_primary
//   T                template parameter
//   sr               unresolved name              parse_unresolved_name
//   sp               pack expansion
//   fp, fL           function parameter           parse_function_param
//   digit, on        unqualified name [args]
//   dn               destructor name              parse_destructor_name
//   te, ti           typeid                       parse_typeid
//   rq, rQ           requires-expression          parse_requires_expr
//   il, tl           braced initializer lists     parse_init_list
//   u                vendor expression            parse_vendor_expr
//   anything else    an operator and its operands parse_operator_expr
demangle_node *
parse_expression_1 (demangle_state *st)
{
  depth_guard g (st);
  if (!g.ok)
    return nullptr;
  char c = peek (st);
  char d = peek_next (st);
  if (c == 'L')
    return parse_expr_primary (st);
  if (c == 'T')
    return parse_template_param (st);
  if (c == 's' && d == 'r')
    return parse_unresolved_name (st);
  if (c == 's' && d == 'p')
    {
      st->pos += 2;
      return make_component (st, CK_PACK_EXPANSION, parse_expression_1 (st),
                             nullptr);
    }
  if (c == 'f' && d == 'p')
    return parse_function_param (st);
  // "fL" and a digit is a function parameter of an outer level; "fL" and
  // anything else a binary left fold ("fLpl...": "(a + ... + b)").
  if (c == 'f' && d == 'L' && is_digit (st->pos[2]))
    return parse_function_param (st);
  if (is_digit (c) || (c == 'o' && d == 'n'))
    return parse_unqualified_with_args (st);
  if (c == 'd' && d == 'n')
    return parse_destructor_name (st);
  if (c == 't' && (d == 'e' || d == 'i'))
    return parse_typeid (st);
  if (c == 'r' && (d == 'q' || d == 'Q'))
    return parse_requires_expr (st);
  if ((c == 'i' || c == 't') && d == 'l')
    return parse_init_list (st);
  if (c == 'u')
    return parse_vendor_expr (st);
  return parse_operator_expr (st);
}

// "h" <number> "_" or "v" <number> "_" <number> "_".
bool
parse_call_offset (demangle_state *st, char c)
{
  if (c == '\0')
    c = next_char (st);
  if (c == 'h')
    {
      if (peek (st) == 'n')
        st->pos++;
      if (parse_number (st) < 0)
        return false;
    }
  else if (c == 'v')
    {
      if (peek (st) == 'n')
        st->pos++;
      if (parse_number (st) < 0 || !check_char (st, '_'))
        return false;
      if (peek (st) == 'n')
        st->pos++;
      if (parse_number (st) < 0)
        return false;
    }
  else
    {
      return false;
    }
  return check_char (st, '_');
}

demangle_node *
parse_target (demangle_state *st)
{
  return parse_encoding (st, false);
}

// A Java resource name: pieces split at "$" escapes.
demangle_node *
parse_java_resource (demangle_state *st)
{
  int len = parse_number (st);
  if (len < 2 || !check_char (st, '_'))
    return nullptr;
  len--;
  if (len > st->end - st->pos)
    return nullptr;
  const char *p = st->pos;
  const char *end = p + len;
  demangle_node *ret = nullptr;
  while (p < end)
    {
      demangle_node *piece;
      if (*p == '$')
        {
          if (p + 1 >= end)
            return nullptr;
          char c;
          switch (p[1])
            {
            case 'S':
              c = '/';
              break;
            case '_':
              c = '.';
              break;
            case '$':
              c = '$';
              break;
            default:
              return nullptr;
            }
          piece = new_node (st);
          if (!piece)
            return nullptr;
          piece->kind = CK_CHARACTER;
          piece->u.character.ch = c;
          p += 2;
        }
      else
        {
          const char *s = p;
          while (p < end && *p != '$')
            p++;
          piece = make_name (st, s, int (p - s));
          if (!piece)
            return nullptr;
        }
      ret = ret ? make_component (st, CK_COMPOUND_NAME, ret, piece) : piece;
      if (!ret)
        return nullptr;
    }
  st->pos = end;
  return make_component (st, CK_JAVA_RESOURCE, ret, nullptr);
}

// "GR" <name> [<seq-id>] "_": the first temporary has no seq-id, the next
// ones number from 0; older names end without the "_".
demangle_node *
parse_reftemp (demangle_state *st)
{
  demangle_node *name = parse_name (st);
  if (!name)
    return nullptr;
  long number = 0;
  if (is_digit (peek (st)) || is_upper (peek (st)))
    {
      unsigned long id = 0;
      while (is_digit (peek (st)) || is_upper (peek (st)))
        {
          char d = next_char (st);
          id = id * 36 + (is_digit (d) ? d - '0' : d - 'A' + 10);
          if (id > 0x7ffffffeUL)
            return nullptr;
        }
      if (!check_char (st, '_'))
        return nullptr;
      number = long (id) + 1;
    }
  else
    {
      check_char (st, '_');
    }
  return make_component (st, CK_REFTEMP, name,
                         make_number_node (st, CK_NUMBER, number));
}

// <special-name>, after "_Z".  Map: "T" and a letter for the virtual
// tables, type information, thunks and TLS functions; "G" and a letter
// for guard variables, reference temporaries, aliases, transaction
// clones, module initializers and Java resources.
demangle_node *
parse_special_name (demangle_state *st)
{
  st->expansion += 20;
  char c = next_char (st);
  if (c == 'T')
    {
      char k = next_char (st);
      switch (k)
        {
        case 'V':
          st->expansion -= 5;
          return make_component (st, CK_VTABLE, parse_type (st), nullptr);
        case 'T':
          st->expansion -= 10;
          return make_component (st, CK_VTT, parse_type (st), nullptr);
        case 'I':
          return make_component (st, CK_TYPEINFO, parse_type (st), nullptr);
        case 'S':
          return make_component (st, CK_TYPEINFO_NAME, parse_type (st),
                                 nullptr);
        case 'F':
          return make_component (st, CK_TYPEINFO_FN, parse_type (st), nullptr);
        case 'J':
          return make_component (st, CK_JAVA_CLASS, parse_type (st), nullptr);
        case 'A':
          return make_component (st, CK_TPARM_OBJ, parse_template_arg (st),
                                 nullptr);
        case 'h':
          if (!parse_call_offset (st, 'h'))
            return nullptr;
          return make_component (st, CK_THUNK, parse_target (st), nullptr);
        case 'v':
          if (!parse_call_offset (st, 'v'))
            return nullptr;
          return make_component (st, CK_VIRTUAL_THUNK, parse_target (st),
                                 nullptr);
        case 'c':
          if (!parse_call_offset (st, '\0') || !parse_call_offset (st, '\0'))
            return nullptr;
          return make_component (st, CK_COVARIANT_THUNK, parse_target (st),
                                 nullptr);
        case 'C':
          {
            demangle_node *derived = parse_type (st);
            if (!derived || parse_number (st) < 0 || !check_char (st, '_'))
              return nullptr;
            demangle_node *base = parse_type (st);
            st->expansion += 5;
            return make_component (st, CK_CONSTRUCTION_VTABLE, base, derived);
          }
        case 'H':
          return make_component (st, CK_TLS_INIT, parse_name (st), nullptr);
        case 'W':
          return make_component (st, CK_TLS_WRAPPER, parse_name (st), nullptr);
        default:
          return nullptr;
        }
    }
  if (c == 'G')
    {
      char k = next_char (st);
      switch (k)
        {
        case 'V':
          return make_component (st, CK_GUARD, parse_name (st), nullptr);
        case 'R':
          return parse_reftemp (st);
        case 'A':
          return make_component (st, CK_HIDDEN_ALIAS, parse_target (st),
                                 nullptr);
        case 'T':
          {
            char t = next_char (st);
            if (t == '\0')
              return nullptr;
            return make_component (
              st, t == 'n' ? CK_NONTRANSACTION_CLONE : CK_TRANSACTION_CLONE,
              parse_target (st), nullptr);
          }
        case 'I':
          return make_component (st, CK_MODULE_INIT,
                                 parse_module_name (st, nullptr), nullptr);
        case 'r':
          return parse_java_resource (st);
        default:
          return nullptr;
        }
    }
  return nullptr;
}

demangle_node *
parse_clone_suffix (demangle_state *st, demangle_node *dc)
{
  const char *s = st->pos;
  const char *p = s + 2; // "." and its first character
  while (is_lower (*p) || is_digit (*p) || *p == '_')
    p++;
  while (p[0] == '.' && is_digit (p[1]))
    {
      p += 2;
      while (is_digit (*p))
        p++;
    }
  st->pos = p;
  return make_component (st, CK_CLONE, dc, make_name (st, s, int (p - s)));
}

demangle_node *
parse_mangled_name (demangle_state *st, bool top_level)
{
  if (!check_char (st, '_') && top_level)
    return nullptr;
  if (!check_char (st, 'Z'))
    return nullptr;
  demangle_node *p = parse_encoding (st, top_level);
  if (p && top_level && (st->options & DM_PARAMS))
    {
      while (p && peek (st) == '.')
        {
          char c = peek_next (st);
          if (!(is_lower (c) || c == '_' || is_digit (c)))
            break;
          p = parse_clone_suffix (st, p);
        }
    }
  return p;
}

enum input_kind
{
  INPUT_MANGLED,
  INPUT_GLOBAL_CTORS,
  INPUT_GLOBAL_DTORS,
  INPUT_TYPE
};

// Parses the whole text into ST; the tree or null.
demangle_node *
parse_input (demangle_state *st, input_kind kind)
{
  demangle_node *dc;
  if (kind == INPUT_TYPE)
    {
      dc = parse_type (st);
    }
  else if (kind == INPUT_MANGLED)
    {
      dc = parse_mangled_name (st, true);
    }
  else
    {
      st->pos += 11;
      if (st->pos[0] == '_' && st->pos[1] == 'Z')
        {
          st->pos += 2;
          char c = peek (st);
          dc = (c == 'G' || c == 'T') ? parse_special_name (st)
                                      : parse_encoding (st, false);
        }
      else
        {
          dc = make_name (st, st->pos, int (st->end - st->pos));
          st->expansion += int (st->end - st->pos);
        }
      dc = make_component (
        st, kind == INPUT_GLOBAL_CTORS ? CK_GLOBAL_CTORS : CK_GLOBAL_DTORS, dc,
        nullptr);
      st->pos = st->end;
    }
  if (dc && (st->options & DM_PARAMS) && peek (st) != '\0')
    dc = nullptr;
  return dc;
}

input_kind
classify (const char *mangled, int options, bool *ok)
{
  *ok = true;
  if (mangled[0] == '_' && mangled[1] == 'Z')
    return INPUT_MANGLED;
  if (strncmp (mangled, "_GLOBAL_", 8) == 0
      && (mangled[8] == '.' || mangled[8] == '_' || mangled[8] == '$')
      && (mangled[9] == 'I' || mangled[9] == 'D') && mangled[10] == '_')
    return mangled[9] == 'I' ? INPUT_GLOBAL_CTORS : INPUT_GLOBAL_DTORS;
  if (options & DM_TYPES)
    return INPUT_TYPE;
  *ok = false;
  return INPUT_TYPE;
}

// Runs FN with a parsed tree (null on failure), the expansion estimate and
// the lowest frame address the printing may reach (0 for none).  The
// arrays live on the stack for short inputs and on the heap for longer
// ones; when those cannot be had, the result is 0 and *OUT_OF_MEMORY (when
// not null) is set, so that the caller can tell it from a name that is not
// valid.
template <typename Fn>
int
with_parsed_tree (const char *mangled, int options, bool *out_of_memory, Fn fn)
{
  if (!mangled)
    return 0;
  bool ok;
  input_kind kind = classify (mangled, options, &ok);
  if (!ok)
    return 0;
  size_t len = strlen (mangled);
  if (!(options & DM_NO_RECURSE_LIMIT) && len > size_t (kMaxInputLength))
    return 0;
  if (len > 0x3fffffff)
    return 0;

  demangle_node *heap_comps = nullptr;
  demangle_node **heap_subs = nullptr;
  demangle_state st;
  st.stack_limit = demangle_stack::entry_limit (options);
  st.start = mangled;
  st.end = mangled + len;
  st.options = options;
  st.num_comps = int (2 * len);
  st.num_subs = int (len);
  if (len <= kStackInputLength)
    {
      // At least one entry each, so that the arrays are never empty.
      st.comps = static_cast<demangle_node *> (
        __builtin_alloca (sizeof (demangle_node) * (2 * len + 1)));
      st.subs = static_cast<demangle_node **> (
        __builtin_alloca (sizeof (demangle_node *) * (len + 1)));
    }
  else
    {
      heap_comps = static_cast<demangle_node *> (
        malloc (sizeof (demangle_node) * st.num_comps));
      heap_subs = static_cast<demangle_node **> (
        malloc (sizeof (demangle_node *) * st.num_subs));
      if (!heap_comps || !heap_subs)
        {
          free (heap_comps);
          free (heap_subs);
          if (out_of_memory)
            *out_of_memory = true;
          return 0;
        }
      st.comps = heap_comps;
      st.subs = heap_subs;
    }
  st.unresolved_name_state = 1;
  demangle_node *tree;
  for (;;)
    {
      st.pos = mangled;
      st.next_comp = 0;
      st.next_sub = 0;
      st.last_name = nullptr;
      st.expansion = 0;
      st.is_expression = 0;
      st.is_conversion = 0;
      st.fn_depth = 0;
      st.depth = 0;
      st.second_readings = 0;
      tree = parse_input (&st, kind);
      if (tree || st.unresolved_name_state != -1)
        break;
      st.unresolved_name_state = 0;
    }
  int result = fn (tree, st.expansion, st.stack_limit);
  free (heap_comps);
  free (heap_subs);
  return result;
}

struct growable_string
{
  char *buf;
  size_t len;
  size_t alc;
  int allocation_failure;
};

void
growable_string_append (const char *text, size_t n, void *opaque)
{
  growable_string *g = static_cast<growable_string *> (opaque);
  if (g->allocation_failure)
    return;
  if (g->len + n + 1 > g->alc)
    {
      size_t size = g->alc ? g->alc : 2;
      while (size < g->len + n + 1)
        size *= 2;
      char *nb = static_cast<char *> (realloc (g->buf, size));
      if (!nb)
        {
          free (g->buf);
          g->buf = nullptr;
          g->len = 0;
          g->alc = 0;
          g->allocation_failure = 1;
          return;
        }
      g->buf = nb;
      g->alc = size;
    }
  memcpy (g->buf + g->len, text, n);
  g->len += n;
  g->buf[g->len] = '\0';
}

// demangle_with_callback, with *OUT_OF_MEMORY (when not null) set when a
// failure came from memory running out for the parser's or the printer's
// arrays rather than from the name.
int
demangle_to_sink (const char *mangled, int options, demangle_sink sink,
                  void *opaque, bool *out_of_memory)
{
  return with_parsed_tree (
    mangled, options, out_of_memory,
    [&] (demangle_node *tree, int, uintptr_t stack_limit) {
      if (!tree)
        return 0;
      return print_tree_within (options, tree, sink, opaque, stack_limit,
                                out_of_memory);
    });
}

} // namespace

uintptr_t
demangle_stack::limit_below (uintptr_t base)
{
  size_t budget = kStackBudget * stack_room::frame_scale ();
  return base > budget ? base - budget : 1;
}

int
demangle_with_callback (const char *mangled, int options, demangle_sink sink,
                        void *opaque)
{
  return demangle_to_sink (mangled, options, sink, opaque, nullptr);
}

char *
demangle_symbol_status (const char *mangled, int options, int *status)
{
  growable_string g = {nullptr, 0, 0, 0};
  bool out_of_memory = false;
  if (!demangle_to_sink (mangled, options, growable_string_append, &g,
                         &out_of_memory))
    {
      free (g.buf);
      *status = out_of_memory ? -1 : -2;
      return nullptr;
    }
  if (!g.buf && !g.allocation_failure)
    growable_string_append ("", 0, &g); // nothing printed: the empty text
  *status = g.allocation_failure ? -1 : 0;
  return g.buf;
}

char *
demangle_symbol (const char *mangled, int options)
{
  int status;
  return demangle_symbol_status (mangled, options, &status);
}

int
demangle_symbol_to_callback (const char *mangled, int options,
                             demangle_sink sink, void *opaque)
{
  return demangle_with_callback (mangled, options, sink, opaque);
}

char *
demangle_java_symbol (const char *mangled)
{
  return demangle_symbol (mangled, DM_PARAMS | DM_JAVA | DM_RET_POSTFIX);
}

int
demangle_java_symbol_to_callback (const char *mangled, demangle_sink sink,
                                  void *opaque)
{
  return demangle_with_callback (mangled, DM_PARAMS | DM_JAVA | DM_RET_POSTFIX,
                                 sink, opaque);
}

char *
print_tree_to_buffer (int options, demangle_node *tree, int estimate,
                      size_t *size)
{
  growable_string g = {nullptr, 0, 0, 0};
  if (estimate > 0)
    {
      size_t want = 2;
      while (want < size_t (estimate))
        want *= 2;
      g.buf = static_cast<char *> (malloc (want));
      if (!g.buf)
        {
          *size = 1;
          return nullptr;
        }
      g.alc = want;
    }
  bool out_of_memory = false;
  int ok
    = print_tree_within (options, tree, growable_string_append, &g,
                         demangle_stack::entry_limit (options), &out_of_memory);
  if (g.allocation_failure || out_of_memory)
    {
      free (g.buf);
      *size = 1;
      return nullptr;
    }
  if (!ok)
    {
      free (g.buf);
      *size = 0;
      return nullptr;
    }
  *size = g.alc;
  return g.buf;
}

namespace
{

int
xtor_kind (const char *mangled, component_kind want)
{
  return with_parsed_tree (
    mangled, DM_V3, nullptr, [&] (demangle_node *dc, int, uintptr_t) {
      while (dc)
        {
          switch (dc->kind)
            {
            case CK_QUAL_NAME:
            case CK_LOCAL_NAME:
              dc = dc->u.s.right;
              break;
            case CK_TYPED_NAME:
            case CK_TEMPLATE:
              dc = dc->u.s.left;
              break;
            case CK_CTOR:
            case CK_DTOR:
              return dc->kind == want ? dc->u.xtor.kind : 0;
            default:
              return 0;
            }
        }
      return 0;
    });
}

} // namespace

int
mangled_ctor_kind (const char *mangled)
{
  return xtor_kind (mangled, CK_CTOR);
}
int
mangled_dtor_kind (const char *mangled)
{
  return xtor_kind (mangled, CK_DTOR);
}
