// The C++ symbol demangler (Itanium C++ ABI names): a pure function of its
// input and option bits that returns readable text or null.  The parse tree
// types are public so that a tree can be printed on its own.
#ifndef UTILITY_DEMANGLE_H
#define UTILITY_DEMANGLE_H

#include <cstddef>

enum
{
  DM_PARAMS = 0x1,
  DM_QUALIFIERS = 0x2,
  DM_JAVA = 0x4,
  DM_VERBOSE = 0x8,
  DM_TYPES = 0x10,
  DM_RET_POSTFIX = 0x20,
  DM_RET_DROP = 0x40,
  DM_V3 = 0x4000,
  DM_NO_RECURSE_LIMIT = 0x40000
};

typedef void (*demangle_sink) (const char *text, size_t len, void *opaque);

// Returns newly allocated text (free it), or null when MANGLED is not a
// valid mangled name or memory ran out.
char *demangle_symbol (const char *mangled, int options);
// The same, with *STATUS set to 0 for a text, -1 when memory ran out and
// -2 when MANGLED is not a valid mangled name.
char *demangle_symbol_status (const char *mangled, int options, int *status);
// Sends the text to SINK in pieces; 1 on success, 0 on failure.
int demangle_symbol_to_callback (const char *mangled, int options,
                                 demangle_sink sink, void *opaque);
// The same with DM_PARAMS | DM_JAVA | DM_RET_POSTFIX.
char *demangle_java_symbol (const char *mangled);
int demangle_java_symbol_to_callback (const char *mangled, demangle_sink sink,
                                      void *opaque);
// The constructor kind (1-5) or destructor kind (1 for D0, 2 for D1, 3 for
// D2, 4 for D4, 5 for D5) of a mangled name, else 0.
int mangled_ctor_kind (const char *mangled);
int mangled_dtor_kind (const char *mangled);
// The core of every entry point: parse and print to SINK.
int demangle_with_callback (const char *mangled, int options,
                            demangle_sink sink, void *opaque);

// Kinds of parse-tree nodes.  The order matters: some rules test ranges.
enum component_kind
{
  CK_NAME,
  CK_QUAL_NAME,
  CK_LOCAL_NAME,
  CK_TYPED_NAME,
  CK_TEMPLATE,
  CK_TEMPLATE_PARAM,
  CK_FUNCTION_PARAM,
  CK_CTOR,
  CK_DTOR,
  CK_VTABLE,
  CK_VTT,
  CK_CONSTRUCTION_VTABLE,
  CK_TYPEINFO,
  CK_TYPEINFO_NAME,
  CK_TYPEINFO_FN,
  CK_THUNK,
  CK_VIRTUAL_THUNK,
  CK_COVARIANT_THUNK,
  CK_JAVA_CLASS,
  CK_GUARD,
  CK_TLS_INIT,
  CK_TLS_WRAPPER,
  CK_REFTEMP,
  CK_HIDDEN_ALIAS,
  CK_STD_SUB,
  CK_RESTRICT,
  CK_VOLATILE,
  CK_CONST,
  CK_RESTRICT_THIS,
  CK_VOLATILE_THIS,
  CK_CONST_THIS,
  CK_REF_THIS,
  CK_RVALUE_REF_THIS,
  CK_EXPLICIT_OBJECT,
  CK_VENDOR_QUAL,
  CK_POINTER,
  CK_REFERENCE,
  CK_RVALUE_REFERENCE,
  CK_COMPLEX,
  CK_IMAGINARY,
  CK_BUILTIN,
  CK_VENDOR_TYPE,
  CK_FUNCTION_TYPE,
  CK_ARRAY_TYPE,
  CK_PTRMEM_TYPE,
  CK_FIXED_TYPE,
  CK_VECTOR_TYPE,
  CK_ARGLIST,
  CK_TEMPLATE_ARGLIST,
  CK_TPARM_OBJ,
  CK_INIT_LIST,
  CK_OPERATOR,
  CK_VENDOR_OPERATOR,
  CK_CAST,
  CK_CONVERSION,
  CK_NULLARY,
  CK_UNARY,
  CK_BINARY,
  CK_BINARY_ARGS,
  CK_TRINARY,
  CK_TRINARY_ARG1,
  CK_TRINARY_ARG2,
  CK_LITERAL,
  CK_LITERAL_NEG,
  CK_VENDOR_EXPR,
  CK_JAVA_RESOURCE,
  CK_COMPOUND_NAME,
  CK_CHARACTER,
  CK_NUMBER,
  CK_DECLTYPE,
  CK_GLOBAL_CTORS,
  CK_GLOBAL_DTORS,
  CK_LAMBDA,
  CK_DEFAULT_ARG,
  CK_UNNAMED_TYPE,
  CK_TRANSACTION_CLONE,
  CK_NONTRANSACTION_CLONE,
  CK_PACK_EXPANSION,
  CK_ABI_TAG,
  CK_TRANSACTION_SAFE,
  CK_CLONE,
  CK_FRIEND,
  CK_NOEXCEPT,
  CK_THROW_SPEC,
  CK_STRUCTURED_BINDING,
  CK_MODULE_NAME,
  CK_MODULE_PARTITION,
  CK_MODULE_ENTITY,
  CK_MODULE_INIT,
  CK_TEMPLATE_HEAD,
  CK_TYPE_PARM,
  CK_NON_TYPE_PARM,
  CK_TEMPLATE_TEMPLATE_PARM,
  CK_PACK_PARM,
  CK_CONSTRAINTS,
  CK_EXTENDED_BUILTIN,
  // C++20 forms: a constrained template parameter ("Tk": constraint, next
  // declaration), a constrained placeholder ("Dk", "DK": constraint,
  // "auto" or "decltype(auto)"), an elaborated type specifier ("Ts", "Tu",
  // "Te": keyword, name), a requires-expression ("rq", "rQ": parameters or
  // null, requirements) and its requirements (expression and type
  // constraint or null; type; nested constraint).
  CK_CONSTRAINED_PARM,
  CK_CONSTRAINED_AUTO,
  CK_ELABORATED_TYPE,
  CK_REQUIRES_EXPR,
  CK_EXPR_REQUIREMENT,
  CK_NOEXCEPT_REQUIREMENT,
  CK_TYPE_REQUIREMENT,
  CK_NESTED_REQUIREMENT,
  CK_KIND_COUNT
};

// How a built-in type prints as the type of a literal.
enum builtin_print_kind
{
  BPK_DEFAULT,
  BPK_INT,
  BPK_UNSIGNED,
  BPK_LONG,
  BPK_UNSIGNED_LONG,
  BPK_LONG_LONG,
  BPK_UNSIGNED_LONG_LONG,
  BPK_BOOL,
  BPK_FLOAT,
  BPK_VOID
};

struct builtin_type_entry
{
  const char *name;
  int len;
  const char *java_name;
  int java_len;
  builtin_print_kind print;
};

struct operator_entry
{
  const char *code;
  const char *name;
  int len;
  int args;
};

// One node of the parse tree.  The operand slots are read by kind.
struct demangle_node
{
  component_kind kind;
  int printing;
  int counting;
  union
  {
    struct
    {
      const char *s;
      int len;
    } name; // CK_NAME, CK_STD_SUB
    struct
    {
      const builtin_type_entry *type;
    } builtin;
    struct
    {
      const builtin_type_entry *type;
      short bits;
      char suffix;
    } ext_builtin;
    struct
    {
      const operator_entry *op;
    } oper;
    struct
    {
      int args;
      demangle_node *name;
    } vendor_op;
    struct
    {
      int kind;
      demangle_node *name;
    } xtor; // CK_CTOR, CK_DTOR
    struct
    {
      long number;
    } num; // template/function params, numbers
    struct
    {
      int ch;
    } character;
    struct
    {
      demangle_node *params;
      int number;
    } lambda;
    struct
    {
      demangle_node *name;
      int number;
    } default_arg;
    struct
    {
      demangle_node *left;
      demangle_node *right;
    } s;
  } u;
};

// Prints TREE into a new buffer; on success *SIZE is its allocated size.
// Null with *SIZE 1 when memory ran out, null with *SIZE 0 when printing
// failed.
char *print_tree_to_buffer (int options, demangle_node *tree, int estimate,
                            size_t *size);
// Prints TREE to SINK; 1 on success, 0 on failure.
int print_tree_to_callback (int options, demangle_node *tree,
                            demangle_sink sink, void *opaque);

#endif
