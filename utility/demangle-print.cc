// The demangler's printer: walks a parse tree and writes C++ text through a
// sink, keeping the declarator order of C++ with a stack of pending
// modifiers, resolving template parameters against the arguments in scope,
// expanding packs and collapsing references.
#include "utility/demangle-stack.h"
#include "utility/demangle.h"

#include <cstdlib>
#include <cstring>

namespace
{

// Nodes open at once.  Within the default length limit the stack budget of
// demangle-stack.h bounds the depth more tightly.
const int kMaxPrintDepth = 1024;
// Work budget of one print: a tree that shares nodes through substitutions
// can describe text exponentially longer than its input; such a tree fails
// rather than printing for ever.  Every node opened by print_component and
// every node visited while a pack is looked for is one step; a print that
// needs more than this many steps fails (the demangler's result is null).
const long kMaxPrintSteps = 256L * 1024;
// Saved-scope and template-copy arrays up to these sizes live on the stack,
// sized from the tree's counts (a short name needs a few bytes); bigger
// needs go to the heap.
const long kStackScopes = 64;
// Template copies are sized as scopes times templates (see print_tree_within), so 256 covers for
// instance 16 scopes with 16 templates each.
const long kStackTemplateCopies = 256;

// One entry of the chain of template scopes; the head is the innermost, and template parameters
// take their arguments from its template_decl. Entries live in the frames that push them, or in
// copy_templates once a scope is saved.
struct print_template
{
  print_template *next;
  const demangle_node *template_decl;
};

// A declarator part waiting to be written after or around its operand; printed is set once it is
// written so that outer frames skip it, and templates is the scope in force when it was pushed,
// restored while it prints.
struct print_mod
{
  print_mod *next;
  demangle_node *mod;
  int printed;
  print_template *templates;
};

// One entry for each node open in print_component, linked to the node that opened it;
// reentry_refused and returning_scope read this chain.
struct component_stack
{
  const demangle_node *node;
  const component_stack *parent;
  const demangle_node *scope; // the innermost template when it opened
};

// The template scope chain at the first appearance of a referenced template parameter, copied into
// copy_templates so it outlives the frames it was built in.
struct saved_scope
{
  const demangle_node *node;
  print_template *templates;
};

struct print_state
{
  // Output gathers here and goes to the sink in pieces of at most 255 bytes, one byte always kept
  // for the terminator.
  char buf[256];
  size_t len;
  // The last character written, kept across flushes; spacing decisions such as "< <" and "> >"
  // read it.
  char last_char;
  demangle_sink sink;
  void *opaque;
  print_template *templates;
  print_mod *modifiers;
  // Once set, print_component and print_comp_inner return at once, and the final result is 0.
  int demangle_failure;
  int recursion;
  int lambda_counter; // nonzero while a lambda signature prints
  // The element of an argument pack being printed, or -1 outside an expansion.
  int pack_index;
  // Lets print_list tell whether anything was written even when the buffer was flushed in between.
  unsigned long flush_count;
  const component_stack *stack;
  // Both arrays are sized once by print_tree_within from the counting walk; next_* is the next
  // free slot and num_* the capacity.
  saved_scope *scopes;
  int next_scope;
  int num_scopes;
  print_template *copy_templates;
  int next_copy;
  int num_copies;
  // The template being printed, for a conversion operator inside it (see print_conversion).
  const demangle_node *current_template;
  // Steps used of kMaxPrintSteps, counted by print_component, find_pack and print_list.
  long steps;
  uintptr_t stack_limit; // lowest frame address allowed, 0 for none
};

// True when the recursion has used up the stack budget.
__attribute__ ((always_inline)) inline bool
out_of_stack (const print_state *ps)
{
  // The stack grows toward lower addresses here, so a frame below the limit means the budget is
  // spent; a limit of 0 never trips.
  return demangle_stack::frame_address () < ps->stack_limit;
}

void
flush (print_state *ps)
{
  // len never exceeds 255, so the terminator always fits.
  ps->buf[ps->len] = '\0';
  ps->sink (ps->buf, ps->len, ps->opaque);
  ps->len = 0;
  ps->flush_count++;
}

void
append_char (print_state *ps, char c)
{
  // Flushing at 255 keeps index 255 free for the terminator that flush writes.
  if (ps->len == sizeof ps->buf - 1)
    flush (ps);
  ps->buf[ps->len++] = c;
  ps->last_char = c;
}

void
append_buffer (print_state *ps, const char *s, size_t n)
{
  for (size_t i = 0; i < n; i++)
    append_char (ps, s[i]);
}

void
append_string (print_state *ps, const char *s)
{
  append_buffer (ps, s, strlen (s));
}

void
append_num (print_state *ps, long n)
{
  // Written by hand rather than with snprintf, whose frames are large.
  char b[24];
  char *p = b + sizeof b;
  // Negating in unsigned arithmetic gives the magnitude even for LONG_MIN, where -n would
  // overflow; 24 bytes hold the 20 digits of a 64-bit value and its sign.
  unsigned long v = n < 0 ? 0UL - (unsigned long) n : (unsigned long) n;
  do
    *--p = char ('0' + v % 10);
  while ((v /= 10) != 0);
  if (n < 0)
    *--p = '-';
  append_buffer (ps, p, size_t (b + sizeof b - p));
}

void
set_failure (print_state *ps)
{
  // Nothing clears the flag during a print, so one failure anywhere fails the whole result.
  ps->demangle_failure = 1;
}

bool
is_member_fn_qualifier (component_kind k)
{
  // Qualifiers of a function type that print after its parameter list; print_modifier_list skips
  // them in its prefix pass and writes them in its suffix pass.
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

// The operand nodes of DC, for walks over the tree.
void
children (const demangle_node *dc, demangle_node **a, demangle_node **b)
{
  *a = *b = nullptr;
  // Leaf kinds have no node operands; kinds with union members of their own give one operand in A;
  // every other kind is read as a left and right pair.
  switch (dc->kind)
    {
    case CK_NAME:
    case CK_STD_SUB:
    case CK_BUILTIN:
    case CK_EXTENDED_BUILTIN:
    case CK_OPERATOR:
    case CK_TEMPLATE_PARAM:
    case CK_FUNCTION_PARAM:
    case CK_UNNAMED_TYPE:
    case CK_NUMBER:
    case CK_CHARACTER:
      return;
    case CK_VENDOR_OPERATOR:
      *a = dc->u.vendor_op.name;
      return;
    case CK_CTOR:
    case CK_DTOR:
      *a = dc->u.xtor.name;
      return;
    case CK_LAMBDA:
      *a = dc->u.lambda.params;
      return;
    case CK_DEFAULT_ARG:
      *a = dc->u.default_arg.name;
      return;
    default:
      *a = dc->u.s.left;
      *b = dc->u.s.right;
      return;
    }
}

// scopes counts references to template parameters, each of which may need a saved scope; templates
// counts CK_TEMPLATE nodes.
struct count_result
{
  long scopes;
  long templates;
  uintptr_t stack_limit;
  bool cut; // a part of the tree was left out for want of stack
};

// The walks over the tree recurse into the first operand and loop over the
// second, so that long lists (chained through the second) take no stack.
void
count_templates_scopes (demangle_node *dc, int depth, count_result *r)
{
  // counting rises on each entry and a node is entered only while it is below 2, so a node shared
  // through substitutions is walked at most twice and the walk stays linear in the nodes. Nodes
  // must start at 0; reset_counting restores that.
  for (; dc && depth <= kMaxPrintDepth && dc->counting <= 1; depth++)
    {
      // Running short of stack marks the count as cut; print_tree_within then gives up before
      // anything prints.
      if (demangle_stack::frame_address () < r->stack_limit)
        {
          r->cut = true;
          return;
        }
      dc->counting++;
      if (dc->kind == CK_TEMPLATE)
        r->templates++;
      // Only a reference whose operand is a template parameter reaches save_scope in
      // print_reference.
      if ((dc->kind == CK_REFERENCE || dc->kind == CK_RVALUE_REFERENCE)
          && dc->u.s.left && dc->u.s.left->kind == CK_TEMPLATE_PARAM)
        r->scopes++;
      demangle_node *a, *b;
      children (dc, &a, &b);
      count_templates_scopes (a, depth + 1, r);
      dc = b;
    }
}

void
reset_counting (demangle_node *dc, int depth, uintptr_t stack_limit)
{
  // Clears what the counting walk marked; it stops at nodes already clear, so a shared node is
  // cleared once, and it may go one level deeper than the counting walk.
  for (; dc && depth <= kMaxPrintDepth + 1 && dc->counting != 0; depth++)
    {
      if (demangle_stack::frame_address () < stack_limit)
        return;
      dc->counting = 0;
      demangle_node *a, *b;
      children (dc, &a, &b);
      reset_counting (a, depth + 1, stack_limit);
      dc = b;
    }
}

void print_component (print_state *ps, int options, demangle_node *dc);
void print_comp_inner (print_state *ps, int options, demangle_node *dc);
void print_modifier (print_state *ps, int options, demangle_node *mod);
void print_modifier_list (print_state *ps, int options, print_mod *mods,
                          int suffix);
void print_function_type (print_state *ps, int options, demangle_node *dc,
                          print_mod *mods);
void print_array_type (print_state *ps, int options, demangle_node *dc,
                       print_mod *mods);
void print_subexpression (print_state *ps, int options, demangle_node *dc);

// The innermost template scope, which gives template parameters their
// meaning.
const demangle_node *
innermost_template (const print_state *ps)
{
  // Null outside any template.
  return ps->templates ? ps->templates->template_decl : nullptr;
}

// True when DC may not be opened once more.  A node open twice already is
// refused when it is open twice in the current template scope too (a
// cycle); in other scopes a substitution may bring it back with another
// meaning.  Inside a lambda signature a template parameter prints a name
// of its own and opens nothing below it.
bool
reentry_refused (const print_state *ps, const demangle_node *dc)
{
  // printing counts how often DC is open on the stack right now; a first or second opening is
  // always allowed.
  if (dc->printing < 2)
    return false;
  // A lambda's template parameter prints only its own name and opens nothing below it, so it
  // cannot cycle.
  if (dc->kind == CK_TEMPLATE_PARAM && ps->lambda_counter > 0)
    return false;
  const demangle_node *scope = innermost_template (ps);
  int same = 0;
  // A third opening is refused only when two openings already on the stack were made under the
  // current innermost template.
  for (const component_stack *e = ps->stack; e; e = e->parent)
    if (e->node == dc && e->scope == scope && ++same >= 2)
      return true;
  return false;
}

// Runs the inner printer for DC with the depth, re-entry and budget guards.
void
print_component (print_state *ps, int options, demangle_node *dc)
{
  // After a failure nothing more is written.
  if (ps->demangle_failure)
    return;
  // The step is counted only once the null, re-entry and depth checks have passed; a node that
  // fails any check is not opened.
  if (!dc || reentry_refused (ps, dc) || ps->recursion >= kMaxPrintDepth
      || ++ps->steps > kMaxPrintSteps || out_of_stack (ps))
    {
      set_failure (ps);
      return;
    }
  // The entry lives in this frame and is unlinked before returning, so the chain always matches
  // the nodes open right now.
  component_stack self = {dc, ps->stack, innermost_template (ps)};
  ps->stack = &self;
  dc->printing++;
  ps->recursion++;
  print_comp_inner (ps, options, dc);
  ps->recursion--;
  dc->printing--;
  ps->stack = self.parent;
}

// The argument at INDEX of a template argument list.
demangle_node *
index_template_argument (demangle_node *args, long index)
{
  // A constrained template keeps its arguments under the left of its CK_CONSTRAINTS node.
  if (args && args->kind == CK_CONSTRAINTS)
    args = args->u.s.left;
  for (demangle_node *a = args; a; a = a->u.s.right)
    {
      // A chain broken by another kind has no argument at INDEX.
      if (a->kind != CK_TEMPLATE_ARGLIST)
        return nullptr;
      // An index of zero or below gives the first argument (pack_index is -1 outside an
      // expansion); in the list int, char, index 1 gives char.
      if (index <= 0)
        return a->u.s.left;
      --index;
    }
  return nullptr;
}

demangle_node *
lookup_template_argument (print_state *ps, const demangle_node *dc)
{
  // Only the innermost scope is searched; the parameter's number is its index into that template's
  // argument list.
  if (!ps->templates)
    return nullptr;
  const demangle_node *t = ps->templates->template_decl;
  if (!t || t->kind != CK_TEMPLATE)
    return nullptr;
  return index_template_argument (t->u.s.right, dc->u.num.number);
}

saved_scope *
get_saved_scope (print_state *ps, const demangle_node *node)
{
  // A linear search over the scopes saved so far, bounded by the counted capacity.
  for (int i = 0; i < ps->next_scope; i++)
    if (ps->scopes[i].node == node)
      return &ps->scopes[i];
  return nullptr;
}

// The scope in which REF, a reference to the template parameter PARAM,
// looks PARAM up: the scope of PARAM's first appearance when it comes back
// as a substitution from a place not below itself or REF (ABOVE is the
// innermost open node outside REF); null when the current scope applies.
saved_scope *
returning_scope (print_state *ps, const demangle_node *ref,
                 const demangle_node *param, const component_stack *above)
{
  // No saved scope means this is the parameter's first appearance, and the current scope applies.
  saved_scope *scope = get_saved_scope (ps, param);
  if (!scope)
    return nullptr;
  // While PARAM or REF is still open above, the print is inside that first appearance, not a
  // return of it.
  for (const component_stack *e = above; e; e = e->parent)
    if (e->node == param || e->node == ref)
      return nullptr;
  return scope;
}

// The argument pack that a template parameter inside DC refers to.  A
// reference to a parameter that comes back as a substitution finds the
// pack in the scope it prints its elements in (see print_reference).
demangle_node *
find_pack (print_state *ps, demangle_node *dc, int depth)
{
  // Each node visited costs a step; when the budget runs out the walk ends with null, and the next
  // print_component fails on the same budget.
  for (; dc && depth <= kMaxPrintDepth && ++ps->steps <= kMaxPrintSteps;
       depth++)
    {
      if (out_of_stack (ps))
        {
          set_failure (ps);
          return nullptr;
        }
      switch (dc->kind)
        {
        case CK_TEMPLATE_PARAM:
          {
            demangle_node *a = lookup_template_argument (ps, dc);
            // A parameter whose argument is itself an argument list is a pack; any other argument
            // is not.
            if (a && a->kind == CK_TEMPLATE_ARGLIST)
              return a;
            return nullptr;
          }
        // The search ends at these kinds without a pack, a nested expansion included.
        case CK_PACK_EXPANSION:
        case CK_LAMBDA:
        case CK_NAME:
        case CK_STD_SUB:
        case CK_OPERATOR:
        case CK_BUILTIN:
        case CK_EXTENDED_BUILTIN:
        case CK_CHARACTER:
        case CK_FUNCTION_PARAM:
        case CK_UNNAMED_TYPE:
        case CK_FIXED_TYPE:
        case CK_DEFAULT_ARG:
        case CK_NUMBER:
        case CK_VENDOR_OPERATOR:
          return nullptr;
        case CK_CTOR:
        case CK_DTOR:
          dc = dc->u.xtor.name;
          break;
        case CK_REFERENCE:
        case CK_RVALUE_REFERENCE:
          // The same choice of scope that print_reference makes, so the pack found is the one
          // whose elements will print.
          if (ps->lambda_counter == 0 && dc->u.s.left
              && dc->u.s.left->kind == CK_TEMPLATE_PARAM)
            {
              saved_scope *scope
                = returning_scope (ps, dc, dc->u.s.left, ps->stack);
              if (scope)
                {
                  print_template *hold = ps->templates;
                  ps->templates = scope->templates;
                  demangle_node *a
                    = lookup_template_argument (ps, dc->u.s.left);
                  ps->templates = hold;
                  return a && a->kind == CK_TEMPLATE_ARGLIST ? a : nullptr;
                }
            }
          dc = dc->u.s.left;
          break;
        default:
          {
            // The first operand by recursion, the second by the loop.
            demangle_node *a = find_pack (ps, dc->u.s.left, depth + 1);
            // A pack or a failure in the first operand ends the search; otherwise it goes on in
            // the second.
            if (a || ps->demangle_failure)
              return a;
            dc = dc->u.s.right;
            break;
          }
        }
    }
  return nullptr;
}

int
pack_length (const demangle_node *dc)
{
  int n = 0;
  // Stops at the first list node with no element or at the first node of another kind; an empty
  // pack gives 0.
  while (dc && dc->kind == CK_TEMPLATE_ARGLIST && dc->u.s.left)
    {
      ++n;
      dc = dc->u.s.right;
    }
  return n;
}

// The number of arguments of "sP": a pack expansion counts as its pack.
int
args_length (print_state *ps, demangle_node *dc)
{
  int n = 0;
  // For int, Ts... with Ts bound to two types the result is 3; list nodes with no element count
  // nothing.
  for (; dc && dc->kind == CK_TEMPLATE_ARGLIST; dc = dc->u.s.right)
    {
      demangle_node *e = dc->u.s.left;
      if (!e)
        continue;
      if (e->kind == CK_PACK_EXPANSION)
        {
          demangle_node *a = find_pack (ps, e->u.s.left, 0);
          n += pack_length (a);
        }
      else
        {
          ++n;
        }
    }
  return n;
}

bool
save_scope (print_state *ps, const demangle_node *node)
{
  // A full array fails the save, which print_reference turns into a failure of the print.
  if (ps->next_scope >= ps->num_scopes)
    return false;
  saved_scope *s = &ps->scopes[ps->next_scope++];
  s->node = node;
  s->templates = nullptr;
  // The chain is copied entry by entry, because the entries it points to may live in frames gone
  // by the time the parameter comes back.
  print_template **link = &s->templates;
  for (print_template *src = ps->templates; src; src = src->next)
    {
      if (ps->next_copy >= ps->num_copies)
        return false;
      print_template *dst = &ps->copy_templates[ps->next_copy++];
      dst->template_decl = src->template_decl;
      dst->next = nullptr;
      *link = dst;
      link = &dst->next;
    }
  return true;
}

const char *
operator_code (const demangle_node *op)
{
  // Non-operator nodes give an empty code, so every comparison with a real code fails for them.
  return op && op->kind == CK_OPERATOR ? op->u.oper.op->code : "";
}

bool
code_is (const demangle_node *op, const char *code)
{
  return strcmp (operator_code (op), code) == 0;
}

void
print_expr_op (print_state *ps, int options, demangle_node *op)
{
  // An operator from the table writes its text directly; any other node prints through
  // print_component.
  if (op->kind == CK_OPERATOR)
    append_buffer (ps, op->u.oper.op->name, op->u.oper.op->len);
  else
    print_component (ps, options, op);
}

bool
is_designated_init (const demangle_node *dc)
{
  if (dc->kind != CK_BINARY && dc->kind != CK_TRINARY)
    return false;
  const char *code = operator_code (dc->u.s.left);
  return strcmp (code, "di") == 0 || strcmp (code, "dx") == 0
         || strcmp (code, "dX") == 0;
}

// Designated initializers "di", "dx", "dX".
void
print_designated_init (print_state *ps, int options, demangle_node *dc)
{
  const char *code = operator_code (dc->u.s.left);
  demangle_node *value;
  // The second letter picks the form: 'i' gives .field, 'x' gives [index], 'X' gives [first ...
  // last].
  if (code[1] == 'i')
    {
      demangle_node *args = dc->u.s.right;
      append_char (ps, '.');
      print_component (ps, options, args->u.s.left);
      value = args->u.s.right;
    }
  else if (code[1] == 'x')
    {
      demangle_node *args = dc->u.s.right;
      append_char (ps, '[');
      print_component (ps, options, args->u.s.left);
      append_char (ps, ']');
      value = args->u.s.right;
    }
  else
    {
      demangle_node *a1 = dc->u.s.right;
      demangle_node *a2 = a1->u.s.right;
      append_char (ps, '[');
      print_component (ps, options, a1->u.s.left);
      append_string (ps, " ... ");
      print_component (ps, options, a2->u.s.left);
      append_char (ps, ']');
      value = a2->u.s.right;
    }
  if (!value)
    {
      set_failure (ps);
      return;
    }
  // A nested designator continues the chain with no '=' between, so .a.b=1 prints as one
  // designation.
  if (is_designated_init (value))
    {
      print_component (ps, options, value);
    }
  else
    {
      append_char (ps, '=');
      print_subexpression (ps, options, value);
    }
}

// Folds: "fl", "fr" binary; "fL", "fR" with an initial value.
void
print_fold (print_state *ps, int options, demangle_node *dc)
{
  const char *code = operator_code (dc->u.s.left);
  // No pack element is selected while the fold's operands print; the caller's index is put back on
  // every way out.
  int hold_index = ps->pack_index;
  ps->pack_index = -1;
  demangle_node *op, *a, *b = nullptr;
  // The binary form holds the operator and operand under the right child; the trinary form holds
  // its two operands one level deeper.
  if (dc->kind == CK_BINARY)
    {
      op = dc->u.s.right->u.s.left;
      a = dc->u.s.right->u.s.right;
    }
  else
    {
      op = dc->u.s.right->u.s.left;
      a = dc->u.s.right->u.s.right->u.s.left;
      b = dc->u.s.right->u.s.right->u.s.right;
    }
  if (!op || !a || (dc->kind == CK_TRINARY && !b))
    {
      set_failure (ps);
      ps->pack_index = hold_index;
      return;
    }
  // fl prints (...op a), fr prints (a op...), fL and fR print (a op...op b).
  switch (code[1])
    {
    case 'l':
      append_string (ps, "(...");
      print_expr_op (ps, options, op);
      print_subexpression (ps, options, a);
      append_char (ps, ')');
      break;
    case 'r':
      append_char (ps, '(');
      print_subexpression (ps, options, a);
      print_expr_op (ps, options, op);
      append_string (ps, "...)");
      break;
    default:
      append_char (ps, '(');
      print_subexpression (ps, options, a);
      print_expr_op (ps, options, op);
      append_string (ps, "...");
      print_expr_op (ps, options, op);
      print_subexpression (ps, options, b);
      append_char (ps, ')');
      break;
    }
  ps->pack_index = hold_index;
}

// A parameter name of a lambda's template head: "$T", "$N" or "$TT".
void
print_lambda_parm_name (print_state *ps, const demangle_node *decl, long index)
{
  // A parameter pack takes the name of the kind of parameter it packs.
  while (decl && decl->kind == CK_PACK_PARM)
    decl = decl->u.s.left;
  if (!decl)
    {
      set_failure (ps);
      return;
    }
  switch (decl->kind)
    {
    case CK_TYPE_PARM:
    case CK_CONSTRAINED_PARM:
      append_string (ps, "$T");
      break;
    case CK_NON_TYPE_PARM:
      append_string (ps, "$N");
      break;
    case CK_TEMPLATE_TEMPLATE_PARM:
      append_string (ps, "$TT");
      break;
    default:
      set_failure (ps);
      return;
    }
  // The third parameter, if a non-type one, prints $N2.
  append_num (ps, index);
}

void
print_template_param (print_state *ps, int options, demangle_node *dc)
{
  long index = dc->u.num.number;
  if (ps->lambda_counter > 0)
    {
      // lambda_counter is one more than the number of head parameters: with two head parameters it
      // is 3, so index 1 names a head parameter and index 2 prints auto:3.
      if (index < ps->lambda_counter - 1)
        {
          const demangle_node *head
            = ps->templates ? ps->templates->template_decl : nullptr;
          const demangle_node *decl
            = head && head->kind == CK_TEMPLATE_HEAD ? head->u.s.left : nullptr;
          for (long i = 0; decl && i < index; i++)
            decl = decl->u.s.right;
          print_lambda_parm_name (ps, decl, index);
        }
      else
        {
          append_string (ps, "auto:");
          append_num (ps, index + 1);
        }
      return;
    }
  demangle_node *a = lookup_template_argument (ps, dc);
  // A pack argument prints the element chosen by the current expansion.
  if (a && a->kind == CK_TEMPLATE_ARGLIST)
    a = index_template_argument (a, ps->pack_index);
  if (!a)
    {
      set_failure (ps);
      return;
    }
  print_template *hold = ps->templates;
  // The argument prints with the innermost scope taken off, since parameters inside it belong to
  // the scope outside; hold cannot be null because the argument was found in it.
  ps->templates = hold->next;
  print_component (ps, options, a);
  ps->templates = hold;
}

void
print_literal (print_state *ps, int options, demangle_node *dc)
{
  demangle_node *type = dc->u.s.left;
  demangle_node *value = dc->u.s.right;
  bool negative = dc->kind == CK_LITERAL_NEG;
  builtin_print_kind kind = BPK_DEFAULT;
  if (type->kind == CK_BUILTIN)
    kind = type->u.builtin.type->print;
  // An integer literal given as digits prints them with its type's suffix, so an unsigned long 5
  // prints 5ul; the suffix table is indexed by the print kind and follows the kinds' order.
  if (kind >= BPK_INT && kind <= BPK_UNSIGNED_LONG_LONG
      && value->kind == CK_NAME)
    {
      if (negative)
        append_char (ps, '-');
      print_component (ps, options, value);
      static const char *const suffixes[]
        = {"", "", "u", "l", "ul", "ll", "ull"};
      append_string (ps, suffixes[kind]);
      return;
    }
  // Only the single digits 0 and 1 become false and true; other bool values take the cast form
  // below.
  if (kind == BPK_BOOL && value->kind == CK_NAME && value->u.name.len == 1
      && !negative)
    {
      if (value->u.name.s[0] == '0')
        {
          append_string (ps, "false");
          return;
        }
      if (value->u.name.s[0] == '1')
        {
          append_string (ps, "true");
          return;
        }
    }
  // Anything else prints as a cast, (type)value, a floating value with its encoded digits between
  // brackets.
  append_char (ps, '(');
  print_component (ps, options, type);
  append_char (ps, ')');
  if (negative)
    append_char (ps, '-');
  if (kind == BPK_FLOAT)
    append_char (ps, '[');
  print_component (ps, options, value);
  if (kind == BPK_FLOAT)
    append_char (ps, ']');
}

void
print_unary (print_state *ps, int options, demangle_node *dc)
{
  demangle_node *op = dc->u.s.left;
  demangle_node *operand = dc->u.s.right;
  // The address of a qualified function name prints as &A::f, leaving out the function type.
  if (code_is (op, "ad") && operand->kind == CK_TYPED_NAME
      && operand->u.s.left->kind == CK_QUAL_NAME
      && operand->u.s.right->kind == CK_FUNCTION_TYPE)
    {
      append_char (ps, '&');
      print_component (ps, options, operand->u.s.left);
      return;
    }
  // An operand given as a two-operand node marks the postfix form: operand first, then the
  // operator.
  if (operand->kind == CK_BINARY_ARGS)
    {
      print_subexpression (ps, options, operand->u.s.left);
      print_expr_op (ps, options, op);
      return;
    }
  // sizeof... of a template argument pack prints the pack's length; a pack not found falls to the
  // parenthesised form below.
  if (code_is (op, "sZ"))
    {
      demangle_node *a = find_pack (ps, operand, 0);
      if (a)
        {
          append_num (ps, pack_length (a));
          return;
        }
    }
  else if (code_is (op, "sP"))
    {
      append_num (ps, args_length (ps, operand));
      return;
    }
  if (code_is (op, "gs"))
    {
      // A global-scope operator prints :: before its operand.
      append_string (ps, "::");
      print_component (ps, options, operand);
      return;
    }
  // Operators whose operand is always parenthesised, and "sizeof..." of
  // a pack that is no template argument (a function parameter pack).
  if (code_is (op, "st") || code_is (op, "nx") || code_is (op, "te")
      || code_is (op, "ti") || code_is (op, "sZ"))
    {
      print_expr_op (ps, options, op);
      append_char (ps, '(');
      print_component (ps, options, operand);
      append_char (ps, ')');
      return;
    }
  // A cast prints its type in parentheses before the operand.
  if (op->kind == CK_CAST)
    {
      append_char (ps, '(');
      print_component (ps, options, op->u.s.left);
      append_char (ps, ')');
    }
  else
    {
      print_expr_op (ps, options, op);
    }
  print_subexpression (ps, options, operand);
}

void
print_binary (print_state *ps, int options, demangle_node *dc)
{
  demangle_node *op = dc->u.s.left;
  demangle_node *args = dc->u.s.right;
  // A binary expression lacking either operand cannot print.
  if (args->kind != CK_BINARY_ARGS || !args->u.s.left || !args->u.s.right)
    {
      set_failure (ps);
      return;
    }
  const char *code = operator_code (op);
  // Named casts print as static_cast<T>(e), the type between angle brackets.
  if (strcmp (code, "sc") == 0 || strcmp (code, "rc") == 0
      || strcmp (code, "cc") == 0 || strcmp (code, "dc") == 0)
    {
      print_expr_op (ps, options, op);
      append_char (ps, '<');
      print_component (ps, options, args->u.s.left);
      append_string (ps, ">(");
      print_component (ps, options, args->u.s.right);
      append_char (ps, ')');
      return;
    }
  // Binary folds; the forms with an initial value are trinary and go through print_trinary.
  if (code[0] == 'f' && (code[1] == 'l' || code[1] == 'r'))
    {
      print_fold (ps, options, dc);
      return;
    }
  if (is_designated_init (dc))
    {
      print_designated_init (ps, options, dc);
      return;
    }
  // An expression with > is parenthesised so that it cannot close a template argument list around
  // it.
  bool paren = strcmp (code, "gt") == 0;
  if (paren)
    append_char (ps, '(');
  if (strcmp (code, "cl") == 0)
    {
      demangle_node *callee = args->u.s.left;
      // A callee with its type attached prints only its name; a typed callee whose type is no
      // function fails.
      if (callee->kind == CK_TYPED_NAME)
        {
          if (callee->u.s.right->kind != CK_FUNCTION_TYPE)
            {
              set_failure (ps);
              return;
            }
          print_component (ps, options, callee->u.s.left);
        }
      else
        {
          print_subexpression (ps, options, callee);
        }
      print_subexpression (ps, options, args->u.s.right);
    }
  else if (strcmp (code, "ix") == 0)
    {
      // A subscript prints as a[i]; the index needs no parentheses of its own.
      print_subexpression (ps, options, args->u.s.left);
      append_char (ps, '[');
      print_component (ps, options, args->u.s.right);
      append_char (ps, ']');
    }
  else
    {
      print_subexpression (ps, options, args->u.s.left);
      print_expr_op (ps, options, op);
      print_subexpression (ps, options, args->u.s.right);
    }
  if (paren)
    append_char (ps, ')');
}

void
print_trinary (print_state *ps, int options, demangle_node *dc)
{
  demangle_node *op = dc->u.s.left;
  demangle_node *a1 = dc->u.s.right;
  // The operands must come as a first-argument node chained to a second-argument node.
  if (a1->kind != CK_TRINARY_ARG1 || !a1->u.s.right
      || a1->u.s.right->kind != CK_TRINARY_ARG2)
    {
      set_failure (ps);
      return;
    }
  demangle_node *a2 = a1->u.s.right;
  const char *code = operator_code (op);
  // Any code starting with f here is a fold with an initial value.
  if (code[0] == 'f')
    {
      print_fold (ps, options, dc);
      return;
    }
  if (is_designated_init (dc))
    {
      print_designated_init (ps, options, dc);
      return;
    }
  // Prints the condition, the operator's text, the first value, " : " and the second value, each
  // parenthesised unless a plain name.
  if (strcmp (code, "qu") == 0)
    {
      print_subexpression (ps, options, a1->u.s.left);
      print_expr_op (ps, options, op);
      print_subexpression (ps, options, a2->u.s.left);
      append_string (ps, " : ");
      print_subexpression (ps, options, a2->u.s.right);
      return;
    }
  if (strcmp (code, "nw") == 0 || strcmp (code, "na") == 0)
    {
      // "new " or "new[] ": the operator's own text and a blank.
      print_expr_op (ps, options, op);
      append_char (ps, ' ');
      demangle_node *placement = a1->u.s.left;
      // The placement list prints only when it has elements; the initializer, when present,
      // follows the type.
      if (placement->kind != CK_ARGLIST || placement->u.s.left)
        {
          print_subexpression (ps, options, placement);
          append_char (ps, ' ');
        }
      print_component (ps, options, a2->u.s.left);
      if (a2->u.s.right)
        print_subexpression (ps, options, a2->u.s.right);
      return;
    }
  // No other three-operand code has a printed form.
  set_failure (ps);
}

// LEFT, TEXT, RIGHT: the shape of several two-operand kinds.
void
print_infix (print_state *ps, int options, demangle_node *left,
             const char *text, demangle_node *right)
{
  print_component (ps, options, left);
  append_string (ps, text);
  print_component (ps, options, right);
}

// TEXT1, OPERAND, TEXT2.
void
print_wrapped (print_state *ps, int options, const char *text1,
               demangle_node *operand, const char *text2)
{
  append_string (ps, text1);
  print_component (ps, options, operand);
  append_string (ps, text2);
}

// CK_LAMBDA: "{lambda", the template head with the names of its
// parameters, the parameters, "#" and the number, "}".  A requires-clause
// after the head or after the parameters prints where it stands.
void
print_lambda (print_state *ps, int options, demangle_node *dc)
{
  // A lambda taking an int with number 0 prints {lambda(int)#1}.
  append_string (ps, "{lambda");
  demangle_node *params = dc->u.lambda.params;
  demangle_node *head = nullptr;
  demangle_node *head_requires = nullptr;
  // A requires-clause may wrap the template head, the parameters, or both; each wrapper is peeled
  // off here and printed where it stands.
  if (params && params->kind == CK_CONSTRAINTS && params->u.s.left
      && params->u.s.left->kind == CK_TEMPLATE_HEAD)
    {
      head_requires = params->u.s.right;
      params = params->u.s.left;
    }
  if (params && params->kind == CK_TEMPLATE_HEAD)
    {
      head = params;
      params = head->u.s.right;
    }
  demangle_node *trailing_requires = nullptr;
  if (params && params->kind == CK_CONSTRAINTS)
    {
      trailing_requires = params->u.s.right;
      params = params->u.s.left;
    }
  print_template *hold_templates = ps->templates;
  int hold_counter = ps->lambda_counter;
  // The head becomes the innermost scope so that print_template_param can walk to the declaration
  // of each head parameter.
  print_template scope = {nullptr, head};
  int count = 0;
  if (head)
    {
      ps->templates = &scope;
      for (demangle_node *d = head->u.s.left; d; d = d->u.s.right)
        count++;
      ps->lambda_counter = count + 1;
      append_char (ps, '<');
      long i = 0;
      for (demangle_node *d = head->u.s.left; d; d = d->u.s.right, i++)
        {
          if (i)
            append_string (ps, ", ");
          // Each head parameter prints its kind and then its name, as in typename $T0.
          print_component (ps, options, d);
          append_char (ps, ' ');
          print_lambda_parm_name (ps, d, i);
        }
      append_char (ps, '>');
      if (head_requires)
        print_wrapped (ps, options, " requires ", head_requires, "");
    }
  else
    {
      // Without a head every parameter index is an auto parameter: index 0 prints auto:1.
      ps->lambda_counter = 1;
    }
  append_char (ps, '(');
  if (params)
    print_component (ps, options, params);
  append_char (ps, ')');
  if (trailing_requires)
    print_wrapped (ps, options, " requires ", trailing_requires, "");
  append_char (ps, '#');
  // Restored before the number, so nothing after the signature sees the lambda's scope or counter.
  ps->templates = hold_templates;
  ps->lambda_counter = hold_counter;
  append_num (ps, long (dc->u.lambda.number) + 1);
  append_char (ps, '}');
}

// A node that prints after its operand: pushed as a modifier while the
// operand prints, then printed unless something deeper printed it.
void
print_as_modifier (print_state *ps, int options, demangle_node *dc,
                   demangle_node *inner)
{
  // The entry lives in this frame; a function or array type met below writes it from its own frame
  // and sets printed, as the * in int (*)(char).
  print_mod dpm = {ps->modifiers, dc, 0, ps->templates};
  ps->modifiers = &dpm;
  print_component (ps, options, inner);
  if (!dpm.printed)
    print_modifier (ps, options, dc);
  ps->modifiers = dpm.next;
}

void
print_reference (print_state *ps, int options, demangle_node *dc)
{
  demangle_node *sub = dc->u.s.left;
  demangle_node *inner = nullptr;
  print_template *saved_templates = nullptr;
  bool restore = false;
  // A reference to a template parameter is resolved here so that reference collapsing can see the
  // argument; inside a lambda signature the parameter just prints its name.
  if (ps->lambda_counter == 0 && sub && sub->kind == CK_TEMPLATE_PARAM)
    {
      // First appearance: its scope chain is saved for when the same parameter node comes back
      // through a substitution.
      if (!get_saved_scope (ps, sub))
        {
          if (!save_scope (ps, sub))
            {
              set_failure (ps);
              return;
            }
        }
      else if (saved_scope *scope = returning_scope (
                 ps, dc, sub, ps->stack ? ps->stack->parent : nullptr))
        {
          // A return from elsewhere looks the parameter up in the saved scope; the stack's top
          // entry is this reference itself, so the open-node search starts at its parent.
          saved_templates = ps->templates;
          ps->templates = scope->templates;
          restore = true;
        }
      demangle_node *a = lookup_template_argument (ps, sub);
      // A pack argument gives the element of the current expansion.
      if (a && a->kind == CK_TEMPLATE_ARGLIST)
        a = index_template_argument (a, ps->pack_index);
      if (!a)
        {
          if (restore)
            ps->templates = saved_templates;
          set_failure (ps);
          return;
        }
      sub = a;
    }
  // Reference collapsing: an lvalue-reference argument, or one of this node's own kind, prints in
  // place of this node, so T&& with T = int& prints int&; an rvalue argument under & keeps this &
  // around the argument's operand, so T& with T = int&& prints int&.
  if (sub && (sub->kind == CK_REFERENCE || sub->kind == dc->kind))
    dc = sub;
  else if (sub && sub->kind == CK_RVALUE_REFERENCE)
    inner = sub->u.s.left;
  // Otherwise the reference prints around its own operand, which resolves the parameter again when
  // it prints.
  print_as_modifier (ps, options, dc, inner ? inner : dc->u.s.left);
  // The saved scope stays in force for the whole operand and is put back only afterwards.
  if (restore)
    ps->templates = saved_templates;
}

// The innermost class template in the scope of the qualified name NAME,
// or null.
demangle_node *
enclosing_template (demangle_node *name)
{
  for (demangle_node *n = name; n && n->kind == CK_QUAL_NAME; n = n->u.s.left)
    if (n->u.s.left && n->u.s.left->kind == CK_TEMPLATE)
      return n->u.s.left;
  return nullptr;
}

void
print_typed_name (print_state *ps, int options, demangle_node *dc)
{
  // At most four entries in all, counting the name and every qualifier; a longer chain fails.
  print_mod adpm[4];
  int i = 0;
  demangle_node *typed_name = dc->u.s.left;
  while (typed_name)
    {
      if (i >= 4)
        {
          set_failure (ps);
          return;
        }
      adpm[i].next = ps->modifiers;
      ps->modifiers = &adpm[i];
      adpm[i].mod = typed_name;
      adpm[i].printed = 0;
      adpm[i].templates = ps->templates;
      ++i;
      // Member-function qualifiers wrap the name; each is pushed and the name itself last, on top,
      // so a function type writes the name before its parameters and the qualifiers after them.
      if (!is_member_fn_qualifier (typed_name->kind))
        break;
      typed_name = typed_name->u.s.left;
    }
  if (!typed_name)
    {
      set_failure (ps);
      ps->modifiers = adpm[0].next;
      return;
    }
  // A local name carries its entity's own qualifiers; each is slid in just below the local name's
  // entry, which stays on top.
  if (typed_name->kind == CK_LOCAL_NAME)
    {
      demangle_node *entity = typed_name->u.s.right;
      if (entity && entity->kind == CK_DEFAULT_ARG)
        entity = entity->u.default_arg.name;
      while (entity && is_member_fn_qualifier (entity->kind))
        {
          if (i >= 4)
            {
              set_failure (ps);
              ps->modifiers = adpm[0].next;
              return;
            }
          // The local name's entry moves up one slot and the freed slot takes the qualifier,
          // keeping the links of the entries below it.
          adpm[i] = adpm[i - 1];
          adpm[i].next = &adpm[i - 1];
          ps->modifiers = &adpm[i];
          adpm[i - 1].mod = entity;
          adpm[i - 1].printed = 0;
          adpm[i - 1].templates = ps->templates;
          ++i;
          entity = entity->u.s.left;
        }
      if (!entity)
        {
          set_failure (ps);
          ps->modifiers = adpm[0].next;
          return;
        }
      // A local entity that is a template (a member template of a local
      // class or closure) gives the template scope of the type.
      typed_name = entity;
    }
  // The template scope of the type: the template named, or for a
  // constrained member that is no template of its own (a friend with a
  // requires-clause) the class template it belongs to.
  print_template dpt;
  demangle_node *constraints = nullptr;
  demangle_node *scope = nullptr;
  // A template name gives the scope for the parameters in the type; a requires-clause on its
  // arguments is set aside to print after the type.
  if (typed_name->kind == CK_TEMPLATE)
    {
      scope = typed_name;
      if (typed_name->u.s.right
          && typed_name->u.s.right->kind == CK_CONSTRAINTS)
        constraints = typed_name->u.s.right;
    }
  else if (dc->u.s.right->kind == CK_CONSTRAINTS)
    {
      // A constrained entity that is no template takes the scope of the class template around it.
      scope = enclosing_template (typed_name);
    }
  if (scope)
    {
      dpt.next = ps->templates;
      dpt.template_decl = scope;
      ps->templates = &dpt;
    }
  // The tree is altered only for this print: the arguments print without their constraints, and
  // the node is put back right after.
  if (constraints)
    typed_name->u.s.right = constraints->u.s.left;
  print_component (ps, options, dc->u.s.right);
  if (constraints)
    {
      append_string (ps, " requires ");
      print_component (ps, options, constraints->u.s.right);
      typed_name->u.s.right = constraints;
    }
  if (scope)
    ps->templates = dpt.next;
  // Entries no function type wrote are written after the type with a blank before each, as the
  // name in int x.
  while (i > 0)
    {
      --i;
      if (!adpm[i].printed)
        {
          append_char (ps, ' ');
          print_modifier (ps, options, adpm[i].mod);
        }
    }
  ps->modifiers = adpm[0].next;
}

void
print_array (print_state *ps, int options, demangle_node *dc)
{
  print_mod adpm[4];
  print_mod *hold = ps->modifiers;
  // The array itself is the first entry; qualifiers pending above it are taken in next.
  adpm[0] = {ps->modifiers, dc, 0, ps->templates};
  ps->modifiers = &adpm[0];
  int i = 1;
  // A run of cv-qualifiers applied to the array type moves into this frame and is marked done
  // outside, so it prints after the element type: const over an array of 3 int prints int const
  // [3].
  for (print_mod *p = adpm[0].next; p; p = p->next)
    {
      if (p->printed)
        continue;
      if (p->mod->kind != CK_RESTRICT && p->mod->kind != CK_VOLATILE
          && p->mod->kind != CK_CONST)
        break;
      if (i >= 4)
        {
          set_failure (ps);
          ps->modifiers = hold;
          return;
        }
      adpm[i] = *p;
      adpm[i].next = ps->modifiers;
      ps->modifiers = &adpm[i];
      p->printed = 1;
      ++i;
    }
  print_component (ps, options, dc->u.s.right);
  ps->modifiers = hold;
  // A function type within the element already wrote the array through the modifier chain.
  if (adpm[0].printed)
    return;
  while (i > 1)
    {
      --i;
      print_modifier (ps, options, adpm[i].mod);
    }
  print_array_type (ps, options, dc, ps->modifiers);
}

void
print_function_type_node (print_state *ps, int options, demangle_node *dc)
{
  // Return-type options apply to this function type only, not to types inside it.
  int inner_options = options & ~(DM_RET_POSTFIX | DM_RET_DROP);
  // Postfix form: the function part first, then the return type.
  if (options & DM_RET_POSTFIX)
    {
      print_function_type (ps, inner_options, dc, ps->modifiers);
      if (dc->u.s.left)
        print_component (ps, inner_options, dc->u.s.left);
      return;
    }
  // The return type prints with this function pending; a return type that is itself a function
  // pointer writes this function inside its own declarator and marks it printed.
  if (dc->u.s.left && !(options & DM_RET_DROP))
    {
      print_mod dpm = {ps->modifiers, dc, 0, ps->templates};
      ps->modifiers = &dpm;
      print_component (ps, inner_options, dc->u.s.left);
      ps->modifiers = dpm.next;
      if (dpm.printed)
        return;
      append_char (ps, ' ');
    }
  print_function_type (ps, inner_options, dc, ps->modifiers);
}

void
print_pack_expansion (print_state *ps, int options, demangle_node *dc)
{
  demangle_node *operand = dc->u.s.left;
  // Inside a lambda signature no pack is resolved.
  demangle_node *pack
    = ps->lambda_counter ? nullptr : find_pack (ps, operand, 0);
  if (!pack)
    {
      print_subexpression (ps, options, operand);
      append_string (ps, "...");
      return;
    }
  int len = pack_length (pack);
  int hold = ps->pack_index;
  // Each element prints with pack_index set, so Ts... with Ts = int, char prints int, char; an
  // empty pack prints nothing, and an enclosing list takes back its separator.
  for (int i = 0; i < len; i++)
    {
      ps->pack_index = i;
      print_component (ps, options, operand);
      if (i < len - 1)
        append_string (ps, ", ");
    }
  ps->pack_index = hold;
}

void
print_name_text (print_state *ps, int options, const demangle_node *dc)
{
  const char *s = dc->u.name.s;
  int len = dc->u.name.len;
  // In Java mode __U, hex digits and an underscore stand for one character: __U41_ prints A.
  if (!(options & DM_JAVA))
    {
      append_buffer (ps, s, size_t (len));
      return;
    }
  const char *end = s + len;
  for (const char *p = s; p < end; p++)
    {
      if (end - p > 3 && p[0] == '_' && p[1] == '_' && p[2] == 'U')
        {
          unsigned long c = 0;
          const char *q = p + 3;
          for (; q < end; q++)
            {
              int dig;
              if (*q >= '0' && *q <= '9')
                dig = *q - '0';
              else if (*q >= 'A' && *q <= 'F')
                dig = *q - 'A' + 10;
              else if (*q >= 'a' && *q <= 'f')
                dig = *q - 'a' + 10;
              else
                break;
              c = c * 16 + dig;
              // Parsing stops once the value passes 0xffff, so a long run of digits cannot
              // overflow.
              if (c > 0xffff)
                break;
            }
          // At least one digit, a closing underscore and a value below 256 are needed; otherwise
          // the underscore is copied as it stands.
          if (q < end && *q == '_' && q > p + 3 && c < 256)
            {
              append_char (ps, char (c));
              p = q;
              continue;
            }
        }
      append_char (ps, *p);
    }
}

const char *
special_prefix (component_kind k)
{
  switch (k)
    {
    case CK_VTABLE:
      return "vtable for ";
    case CK_VTT:
      return "VTT for ";
    case CK_TYPEINFO:
      return "typeinfo for ";
    case CK_TYPEINFO_NAME:
      return "typeinfo name for ";
    case CK_TYPEINFO_FN:
      return "typeinfo fn for ";
    case CK_THUNK:
      return "non-virtual thunk to ";
    case CK_VIRTUAL_THUNK:
      return "virtual thunk to ";
    case CK_COVARIANT_THUNK:
      return "covariant return thunk to ";
    case CK_JAVA_CLASS:
      return "java Class for ";
    case CK_GUARD:
      return "guard variable for ";
    case CK_TLS_INIT:
      return "TLS init function for ";
    case CK_TLS_WRAPPER:
      return "TLS wrapper function for ";
    case CK_HIDDEN_ALIAS:
      return "hidden alias for ";
    case CK_TPARM_OBJ:
      return "template parameter object for ";
    case CK_TRANSACTION_CLONE:
      return "transaction clone for ";
    case CK_NONTRANSACTION_CLONE:
      return "non-transaction clone for ";
    case CK_GLOBAL_CTORS:
      return "global constructors keyed to ";
    case CK_GLOBAL_DTORS:
      return "global destructors keyed to ";
    case CK_MODULE_INIT:
      return "initializer for module ";
    case CK_JAVA_RESOURCE:
      return "java resource ";
    default:
      return nullptr;
    }
}

// CK_QUAL_NAME and CK_LOCAL_NAME: scope "::" name.  The function part of
// a local name is a declaration of its own: pending modifiers belong to
// the entity, not to it.
void
print_qualified_name (print_state *ps, int options, demangle_node *dc)
{
  print_mod *hold_mods = ps->modifiers;
  // Modifiers pending outside belong to the entity, so the function part prints without them.
  if (dc->kind == CK_LOCAL_NAME)
    ps->modifiers = nullptr;
  print_component (ps, options, dc->u.s.left);
  ps->modifiers = hold_mods;
  append_string (ps, (options & DM_JAVA) ? "." : "::");
  demangle_node *right = dc->u.s.right;
  // A default-argument scope prints as {default arg#N}:: with N counted from 1.
  if (right && right->kind == CK_DEFAULT_ARG)
    {
      append_string (ps, "{default arg#");
      append_num (ps, long (right->u.default_arg.number) + 1);
      append_string (ps, "}::");
      right = right->u.default_arg.name;
    }
  print_component (ps, options, right);
}

// CK_TEMPLATE: name<arguments>, or Java's "JArray" as element "[]".
void
print_template_name (print_state *ps, int options, demangle_node *dc)
{
  print_mod *hold_mods = ps->modifiers;
  const demangle_node *hold_current = ps->current_template;
  // Pending declarators stay outside the argument list; current_template is kept for a conversion
  // operator inside.
  ps->modifiers = nullptr;
  ps->current_template = dc;
  demangle_node *name = dc->u.s.left;
  if ((options & DM_JAVA) && name->kind == CK_NAME && name->u.name.len == 6
      && memcmp (name->u.name.s, "JArray", 6) == 0)
    {
      print_component (ps, options, dc->u.s.right);
      append_string (ps, "[]");
    }
  else
    {
      print_component (ps, options, name);
      // Blanks keep << and >> from forming, as in operator< <int> and A<B<int> >.
      if (ps->last_char == '<')
        append_char (ps, ' ');
      append_char (ps, '<');
      print_component (ps, options, dc->u.s.right);
      if (ps->last_char == '>')
        append_char (ps, ' ');
      append_char (ps, '>');
    }
  ps->modifiers = hold_mods;
  ps->current_template = hold_current;
}

void
print_function_param (print_state *ps, const demangle_node *dc)
{
  // Parameter 0 is the object argument, printed this; the rest print as {parm#N}.
  if (dc->u.num.number == 0)
    {
      append_string (ps, "this");
      return;
    }
  append_string (ps, "{parm#");
  append_num (ps, dc->u.num.number);
  append_char (ps, '}');
}

// CK_RESTRICT, CK_VOLATILE, CK_CONST: a qualifier already pending among
// the run of type qualifiers at the top of the stack is not repeated.
void
print_type_qualifier (print_state *ps, int options, demangle_node *dc)
{
  // Only the run of unprinted cv-qualifiers on top of the stack is searched; const applied twice
  // prints one const.
  for (print_mod *p = ps->modifiers; p; p = p->next)
    {
      if (p->printed)
        continue;
      if (p->mod->kind != CK_RESTRICT && p->mod->kind != CK_VOLATILE
          && p->mod->kind != CK_CONST)
        break;
      if (p->mod->kind == dc->kind)
        {
          print_component (ps, options, dc->u.s.left);
          return;
        }
    }
  print_as_modifier (ps, options, dc, dc->u.s.left);
}

void
print_builtin (print_state *ps, int options, const demangle_node *dc)
{
  const builtin_type_entry *t = dc->u.builtin.type;
  if (options & DM_JAVA)
    append_buffer (ps, t->java_name, size_t (t->java_len));
  else
    append_buffer (ps, t->name, size_t (t->len));
}

void
print_extended_builtin (print_state *ps, const demangle_node *dc)
{
  append_string (ps, "_Float");
  // 32 bits with the suffix x prints _Float32x.
  append_num (ps, dc->u.ext_builtin.bits);
  if (dc->u.ext_builtin.suffix)
    append_char (ps, dc->u.ext_builtin.suffix);
}

// CK_ARGLIST, CK_TEMPLATE_ARGLIST: elements separated by ", ".  An
// element that prints nothing (an empty pack) takes no separator: a
// separator is taken back when nothing follows it.  The rest of the chain
// is printed by the loop rather than by recursion, so that a long list
// takes no stack; each of its nodes counts as a step of the print.
void
print_list (print_state *ps, int options, demangle_node *dc)
{
  // State of the last separator written, kept so that it can be taken back.
  bool separator = false; // one written that nothing has followed yet
  size_t sep_len = 0;
  unsigned long sep_flushes = 0;
  char sep_last = '\0';
  for (;;)
    {
      size_t start_len = ps->len;
      unsigned long start_flushes = ps->flush_count;
      if (dc->u.s.left)
        print_component (ps, options, dc->u.s.left);
      // Anything written moves len or flush_count, so an element that printed nothing, such as an
      // empty pack, is told apart.
      bool printed = ps->len != start_len || ps->flush_count != start_flushes;
      if (printed)
        separator = false;
      demangle_node *next = dc->u.s.right;
      if (!next || ps->demangle_failure)
        break;
      if (printed)
        {
          // Flush first so that the separator can still be taken back.
          if (ps->len >= sizeof ps->buf - 2)
            flush (ps);
          // With len at most 253 both separator characters fit without a flush, as append_char
          // flushes only at 255, so taking them back is just a cut of len.
          sep_last = ps->last_char;
          append_string (ps, ", ");
          separator = true;
          sep_len = ps->len;
          sep_flushes = ps->flush_count;
        }
      // A chain ending in another kind prints that node as its last element.
      if (next->kind != dc->kind)
        {
          // Not a chain of this list: printed as a node of its own.
          print_component (ps, options, next);
          break;
        }
      // Each further node of the chain costs a step, like an opening.
      if (++ps->steps > kMaxPrintSteps)
        {
          set_failure (ps);
          return;
        }
      dc = next;
    }
  // The separator is removed only when nothing at all followed it, and last_char goes back to what
  // preceded it.
  if (separator && ps->flush_count == sep_flushes && ps->len == sep_len)
    {
      ps->len -= 2;
      ps->last_char = sep_last;
    }
}

// CK_OPERATOR as a name: "operator", a blank before a word, the text
// without its trailing blank.
void
print_operator_name (print_state *ps, const demangle_node *dc)
{
  const operator_entry *op = dc->u.oper.op;
  append_string (ps, "operator");
  // Operators written as words need a blank, operator new but operator+; a trailing blank in the
  // table text is dropped.
  if (op->name[0] >= 'a' && op->name[0] <= 'z')
    append_char (ps, ' ');
  int len = op->len;
  if (len > 0 && op->name[len - 1] == ' ')
    --len;
  append_buffer (ps, op->name, size_t (len));
}

// CK_CONVERSION: "operator" and the type, in the scope of the template
// the operator belongs to.
void
print_conversion (print_state *ps, int options, demangle_node *dc)
{
  append_string (ps, "operator ");
  print_template dpt;
  bool pushed = false;
  // The conversion type prints in the scope of the template it belongs to, so its template
  // parameters resolve there.
  if (ps->current_template)
    {
      dpt.next = ps->templates;
      dpt.template_decl = ps->current_template;
      ps->templates = &dpt;
      pushed = true;
    }
  print_component (ps, options, dc->u.s.left);
  if (pushed)
    ps->templates = dpt.next;
}

// CK_DECLTYPE: the expression is a context of its own; declarators
// pending outside (the function whose return type this is) stay outside.
void
print_decltype (print_state *ps, int options, demangle_node *dc)
{
  print_mod *hold_mods = ps->modifiers;
  // Outer declarators are held back while the expression prints and restored after.
  ps->modifiers = nullptr;
  append_string (ps, "decltype (");
  print_component (ps, options, dc->u.s.left);
  append_char (ps, ')');
  ps->modifiers = hold_mods;
}

// CK_MODULE_NAME "outer.name", CK_MODULE_PARTITION "outer:name".
void
print_module_name (print_state *ps, int options, demangle_node *dc)
{
  // With no outer module a partition still prints its leading colon.
  if (dc->u.s.left)
    {
      print_component (ps, options, dc->u.s.left);
      append_char (ps, dc->kind == CK_MODULE_NAME ? '.' : ':');
    }
  else if (dc->kind == CK_MODULE_PARTITION)
    {
      append_char (ps, ':');
    }
  print_component (ps, options, dc->u.s.right);
}

void
print_template_head (print_state *ps, int options, demangle_node *dc)
{
  append_char (ps, '<');
  for (demangle_node *d = dc->u.s.left; d; d = d->u.s.right)
    {
      if (d != dc->u.s.left)
        append_string (ps, ", ");
      print_component (ps, options, d);
    }
  append_char (ps, '>');
}

// CK_REQUIRES_EXPR: "requires", the parameters in parentheses when there
// are any, and the requirements between braces.
void
print_requires_expr (print_state *ps, int options, demangle_node *dc)
{
  append_string (ps, "requires");
  if (dc->u.s.left)
    print_wrapped (ps, options, " (", dc->u.s.left, ")");
  append_string (ps, " {");
  for (demangle_node *r = dc->u.s.right; r; r = r->u.s.right)
    {
      // Requirements must be chained through CK_ARGLIST nodes; any other kind fails.
      if (r->kind != CK_ARGLIST)
        {
          set_failure (ps);
          return;
        }
      append_char (ps, ' ');
      print_component (ps, options, r->u.s.left);
    }
  append_string (ps, " }");
}

// A simple requirement "expr;" or a compound one "{ expr } noexcept ->
// constraint;".
void
print_expr_requirement (print_state *ps, int options, demangle_node *dc)
{
  bool is_noexcept = dc->kind == CK_NOEXCEPT_REQUIREMENT;
  // A simple requirement has neither a constraint nor noexcept; anything else takes the braced
  // compound form.
  if (!is_noexcept && !dc->u.s.right)
    {
      print_wrapped (ps, options, "", dc->u.s.left, ";");
      return;
    }
  print_wrapped (ps, options, "{ ", dc->u.s.left, " }");
  if (is_noexcept)
    append_string (ps, " noexcept");
  if (dc->u.s.right)
    print_wrapped (ps, options, " -> ", dc->u.s.right, "");
  append_char (ps, ';');
}

// The printer of one node, by kind.  Map of the groups below:
//   special names         a fixed text and the operand (special_prefix)
//   names                 names, scopes, templates, parameters, ctors
//   other special names   construction vtable, reference temporary
//   qualifiers, modifiers qualifiers, pointers, references (stack)
//   types                 built-ins, function, array, member, vector
//   lists                 argument and template argument lists
//   operators and expressions
//   lambdas, packs and tags
//   C++20 forms           modules, template heads, constraints,
//                         requires-expressions
// CK_FIXED_TYPE, CK_CAST, CK_BINARY_ARGS, CK_TRINARY_ARG1,
// CK_TRINARY_ARG2 and CK_DEFAULT_ARG cannot print on their own.
void
print_comp_inner (print_state *ps, int options, demangle_node *dc)
{
  if (ps->demangle_failure)
    return;
  // Kinds outside the enumeration fail before special_prefix or the switch sees them.
  if (unsigned (dc->kind) >= unsigned (CK_KIND_COUNT))
    {
      set_failure (ps);
      return;
    }
  // Special names print a fixed text before their single operand, as in vtable for A.
  if (const char *prefix = special_prefix (dc->kind))
    {
      append_string (ps, prefix);
      print_component (ps, options, dc->u.s.left);
      return;
    }
  switch (dc->kind)
    {
    // Names.
    case CK_NAME:
      print_name_text (ps, options, dc);
      return;
    case CK_QUAL_NAME:
    case CK_LOCAL_NAME:
      print_qualified_name (ps, options, dc);
      return;
    case CK_TYPED_NAME:
      print_typed_name (ps, options, dc);
      return;
    case CK_TEMPLATE:
      print_template_name (ps, options, dc);
      return;
    case CK_TEMPLATE_PARAM:
      print_template_param (ps, options, dc);
      return;
    case CK_FUNCTION_PARAM:
      print_function_param (ps, dc);
      return;
    case CK_CTOR:
      // A constructor prints the class name; a destructor puts ~ before it.
      print_component (ps, options, dc->u.xtor.name);
      return;
    case CK_DTOR:
      append_char (ps, '~');
      print_component (ps, options, dc->u.xtor.name);
      return;
    case CK_STD_SUB:
      append_buffer (ps, dc->u.name.s, size_t (dc->u.name.len));
      return;

    // Special names with two operands.
    case CK_CONSTRUCTION_VTABLE:
      // Prints construction vtable for A-in-B.
      append_string (ps, "construction vtable for ");
      print_infix (ps, options, dc->u.s.left, "-in-", dc->u.s.right);
      return;
    case CK_REFTEMP:
      // The number, the right operand, prints before the name it belongs to.
      append_string (ps, "reference temporary #");
      print_infix (ps, options, dc->u.s.right, " for ", dc->u.s.left);
      return;

    // Qualifiers and modifiers: printed after their operand.
    case CK_RESTRICT:
    case CK_VOLATILE:
    case CK_CONST:
      print_type_qualifier (ps, options, dc);
      return;
    case CK_RESTRICT_THIS:
    case CK_VOLATILE_THIS:
    case CK_CONST_THIS:
    case CK_REF_THIS:
    case CK_RVALUE_REF_THIS:
    case CK_EXPLICIT_OBJECT:
    case CK_TRANSACTION_SAFE:
    case CK_NOEXCEPT:
    case CK_THROW_SPEC:
    case CK_VENDOR_QUAL:
    case CK_POINTER:
    case CK_COMPLEX:
    case CK_IMAGINARY:
      print_as_modifier (ps, options, dc, dc->u.s.left);
      return;
    case CK_REFERENCE:
    case CK_RVALUE_REFERENCE:
      print_reference (ps, options, dc);
      return;

    // Types.
    case CK_BUILTIN:
      print_builtin (ps, options, dc);
      return;
    case CK_EXTENDED_BUILTIN:
      print_extended_builtin (ps, dc);
      return;
    case CK_VENDOR_TYPE:
    case CK_NON_TYPE_PARM:
      print_component (ps, options, dc->u.s.left);
      return;
    case CK_FUNCTION_TYPE:
      print_function_type_node (ps, options, dc);
      return;
    case CK_ARRAY_TYPE:
      print_array (ps, options, dc);
      return;
    case CK_PTRMEM_TYPE:
    case CK_VECTOR_TYPE:
      // The member or element type prints first, with the node pending as a modifier, as in int
      // A::*.
      print_as_modifier (ps, options, dc, dc->u.s.right);
      return;

    // Lists.
    case CK_ARGLIST:
    case CK_TEMPLATE_ARGLIST:
      print_list (ps, options, dc);
      return;
    case CK_INIT_LIST:
      // A typed initializer list prints its type before the braces, T{...}.
      if (dc->u.s.left)
        print_component (ps, options, dc->u.s.left);
      print_wrapped (ps, options, "{", dc->u.s.right, "}");
      return;

    // Operators and expressions.
    case CK_OPERATOR:
      print_operator_name (ps, dc);
      return;
    case CK_VENDOR_OPERATOR:
      print_wrapped (ps, options, "operator ", dc->u.vendor_op.name, "");
      return;
    case CK_CONVERSION:
      print_conversion (ps, options, dc);
      return;
    case CK_NULLARY:
      print_expr_op (ps, options, dc->u.s.left);
      return;
    case CK_UNARY:
      print_unary (ps, options, dc);
      return;
    case CK_BINARY:
      print_binary (ps, options, dc);
      return;
    case CK_TRINARY:
      print_trinary (ps, options, dc);
      return;
    case CK_LITERAL:
    case CK_LITERAL_NEG:
      print_literal (ps, options, dc);
      return;
    case CK_VENDOR_EXPR:
      print_component (ps, options, dc->u.s.left);
      print_wrapped (ps, options, "(", dc->u.s.right, ")");
      return;
    case CK_DECLTYPE:
      print_decltype (ps, options, dc);
      return;
    case CK_COMPOUND_NAME:
      print_infix (ps, options, dc->u.s.left, "", dc->u.s.right);
      return;
    case CK_CHARACTER:
      append_char (ps, char (dc->u.character.ch));
      return;
    case CK_NUMBER:
      append_num (ps, dc->u.num.number);
      return;

    // Lambdas, packs and tags.
    case CK_LAMBDA:
      print_lambda (ps, options, dc);
      return;
    case CK_UNNAMED_TYPE:
      append_string (ps, "{unnamed type#");
      append_num (ps, dc->u.num.number + 1);
      append_char (ps, '}');
      return;
    case CK_PACK_EXPANSION:
      print_pack_expansion (ps, options, dc);
      return;
    case CK_ABI_TAG:
      // Prints name[abi:tag].
      print_infix (ps, options, dc->u.s.left, "[abi:", dc->u.s.right);
      append_char (ps, ']');
      return;
    case CK_CLONE:
      print_infix (ps, options, dc->u.s.left, " [clone ", dc->u.s.right);
      append_char (ps, ']');
      return;
    case CK_FRIEND:
      print_wrapped (ps, options, "", dc->u.s.left, "[friend]");
      return;

    // C++20 forms: structured bindings, modules, template heads and
    // constraints.
    case CK_STRUCTURED_BINDING:
      print_wrapped (ps, options, "[", dc->u.s.left, "]");
      return;
    case CK_MODULE_NAME:
    case CK_MODULE_PARTITION:
      print_module_name (ps, options, dc);
      return;
    case CK_MODULE_ENTITY:
      print_infix (ps, options, dc->u.s.left, "@", dc->u.s.right);
      return;
    case CK_TEMPLATE_HEAD:
      print_template_head (ps, options, dc);
      return;
    case CK_TYPE_PARM:
      append_string (ps, "typename");
      return;
    case CK_TEMPLATE_TEMPLATE_PARM:
      print_wrapped (ps, options, "template", dc->u.s.left, " class");
      return;
    case CK_PACK_PARM:
      print_wrapped (ps, options, "", dc->u.s.left, "...");
      return;
    case CK_CONSTRAINTS:
      print_infix (ps, options, dc->u.s.left, " requires ", dc->u.s.right);
      return;
    case CK_CONSTRAINED_PARM:
      print_component (ps, options, dc->u.s.left);
      return;
    case CK_CONSTRAINED_AUTO:
    case CK_ELABORATED_TYPE:
      print_infix (ps, options, dc->u.s.left, " ", dc->u.s.right);
      return;
    case CK_REQUIRES_EXPR:
      print_requires_expr (ps, options, dc);
      return;
    case CK_EXPR_REQUIREMENT:
    case CK_NOEXCEPT_REQUIREMENT:
      print_expr_requirement (ps, options, dc);
      return;
    case CK_TYPE_REQUIREMENT:
      print_wrapped (ps, options, "typename ", dc->u.s.left, ";");
      return;
    case CK_NESTED_REQUIREMENT:
      print_wrapped (ps, options, "requires ", dc->u.s.left, ";");
      return;

    default:
      set_failure (ps);
      return;
    }
}

void
print_modifier (print_state *ps, int options, demangle_node *mod)
{
  switch (mod->kind)
    {
    case CK_RESTRICT:
    case CK_RESTRICT_THIS:
      append_string (ps, " restrict");
      return;
    case CK_VOLATILE:
    case CK_VOLATILE_THIS:
      append_string (ps, " volatile");
      return;
    case CK_CONST:
    case CK_CONST_THIS:
      append_string (ps, " const");
      return;
    case CK_TRANSACTION_SAFE:
      append_string (ps, " transaction_safe");
      return;
    case CK_NOEXCEPT:
      append_string (ps, " noexcept");
      if (mod->u.s.right)
        {
          append_char (ps, '(');
          print_component (ps, options, mod->u.s.right);
          append_char (ps, ')');
        }
      return;
    case CK_THROW_SPEC:
      append_string (ps, " throw");
      if (mod->u.s.right)
        {
          append_char (ps, '(');
          print_component (ps, options, mod->u.s.right);
          append_char (ps, ')');
        }
      return;
    case CK_REF_THIS:
      append_string (ps, " &");
      return;
    case CK_RVALUE_REF_THIS:
      append_string (ps, " &&");
      return;
    case CK_EXPLICIT_OBJECT:
      // Nothing here; print_function_type writes "this " at the start of the parameters.
      return;
    case CK_VENDOR_QUAL:
      append_char (ps, ' ');
      print_component (ps, options, mod->u.s.right);
      return;
    case CK_POINTER:
      if (!(options & DM_JAVA))
        append_char (ps, '*');
      return;
    case CK_REFERENCE:
      append_char (ps, '&');
      return;
    case CK_RVALUE_REFERENCE:
      append_string (ps, "&&");
      return;
    case CK_COMPLEX:
      append_string (ps, " _Complex");
      return;
    case CK_IMAGINARY:
      append_string (ps, " _Imaginary");
      return;
    case CK_PTRMEM_TYPE:
      // No blank right after an opening parenthesis: int (A::*)() rather than int ( A::*)().
      if (ps->last_char != '(')
        append_char (ps, ' ');
      print_component (ps, options, mod->u.s.left);
      append_string (ps, "::*");
      return;
    case CK_VECTOR_TYPE:
      append_string (ps, " __vector(");
      print_component (ps, options, mod->u.s.left);
      append_char (ps, ')');
      return;
    case CK_TYPED_NAME:
      print_component (ps, options, mod->u.s.left);
      return;
    default:
      // Any other node, such as the declared name pushed by print_typed_name, prints through
      // print_component.
      print_component (ps, options, mod);
      return;
    }
}

void
print_modifier_list (print_state *ps, int options, print_mod *mods, int suffix)
{
  // A function or array type of the chain prints the rest of the chain from
  // inside its own frame, so that a chain of such types (nested arrays,
  // pointers to functions returning pointers to functions) recurses as
  // deeply as it is long without passing through print_component.
  if (out_of_stack (ps))
    {
      set_failure (ps);
      return;
    }
  // Entries already written, and in the prefix pass member-function qualifiers, are skipped; each
  // entry is marked before it prints, so a deeper print cannot write it again.
  for (; mods && !ps->demangle_failure; mods = mods->next)
    {
      if (mods->printed
          || (!suffix && is_member_fn_qualifier (mods->mod->kind)))
        continue;
      mods->printed = 1;
      print_template *hold = ps->templates;
      // An entry prints in the template scope it was pushed in.
      ps->templates = mods->templates;
      demangle_node *mod = mods->mod;
      // A function or array type prints the rest of the chain from inside itself, which ends this
      // loop.
      if (mod->kind == CK_FUNCTION_TYPE)
        {
          print_function_type (ps, options, mod, mods->next);
          ps->templates = hold;
          return;
        }
      if (mod->kind == CK_ARRAY_TYPE)
        {
          print_array_type (ps, options, mod, mods->next);
          ps->templates = hold;
          return;
        }
      // A local name prints its scope without pending modifiers, then the entity without the
      // member-function qualifiers that print_typed_name pushed as entries of their own.
      if (mod->kind == CK_LOCAL_NAME)
        {
          print_mod *hold_mods = ps->modifiers;
          ps->modifiers = nullptr;
          print_component (ps, options, mod->u.s.left);
          ps->modifiers = hold_mods;
          append_string (ps, (options & DM_JAVA) ? "." : "::");
          demangle_node *entity = mod->u.s.right;
          if (entity && entity->kind == CK_DEFAULT_ARG)
            {
              append_string (ps, "{default arg#");
              append_num (ps, long (entity->u.default_arg.number) + 1);
              append_string (ps, "}::");
              entity = entity->u.default_arg.name;
            }
          while (entity && is_member_fn_qualifier (entity->kind))
            entity = entity->u.s.left;
          print_component (ps, options, entity);
          ps->templates = hold;
          return;
        }
      print_modifier (ps, options, mod);
      ps->templates = hold;
    }
}

void
print_function_type (print_state *ps, int options, demangle_node *dc,
                     print_mod *mods)
{
  // Scans the unprinted modifiers wrapping this function up to the first that needs parentheses:
  // pointers and references, or qualifiers and member pointers, which also want a blank.
  bool need_paren = false, need_space = false, explicit_object = false;
  for (print_mod *p = mods; p; p = p->next)
    {
      if (p->printed)
        break;
      switch (p->mod->kind)
        {
        case CK_POINTER:
        case CK_REFERENCE:
        case CK_RVALUE_REFERENCE:
          need_paren = true;
          break;
        case CK_RESTRICT:
        case CK_VOLATILE:
        case CK_CONST:
        case CK_VENDOR_QUAL:
        case CK_COMPLEX:
        case CK_IMAGINARY:
        case CK_PTRMEM_TYPE:
          need_space = true;
          need_paren = true;
          break;
        case CK_EXPLICIT_OBJECT:
          explicit_object = true;
          break;
        default:
          break;
        }
      if (need_paren)
        break;
    }
  if (need_paren)
    {
      // A blank goes before the parenthesis unless it follows ( or *, as in int (*)(char).
      if (!need_space && ps->last_char != '(' && ps->last_char != '*')
        need_space = true;
      if (need_space && ps->last_char != ' ')
        append_char (ps, ' ');
      append_char (ps, '(');
    }
  print_mod *hold = ps->modifiers;
  // The parameter list is a context of its own: no outer declarator prints inside it.
  ps->modifiers = nullptr;
  // Prefix pass inside the parentheses, then the parameters, then the suffix pass for
  // member-function qualifiers: void (A::*)(int) const.
  print_modifier_list (ps, options, mods, 0);
  if (need_paren)
    append_char (ps, ')');
  append_char (ps, '(');
  if (explicit_object)
    append_string (ps, "this ");
  if (dc->u.s.right)
    print_component (ps, options, dc->u.s.right);
  append_char (ps, ')');
  print_modifier_list (ps, options, mods, 1);
  ps->modifiers = hold;
}

void
print_array_type (print_state *ps, int options, demangle_node *dc,
                  print_mod *mods)
{
  // The first unprinted modifier decides the spacing: another array joins its bound directly, int
  // [3][4]; anything else goes in parentheses, int (*) [3].
  bool need_space = true;
  if (mods)
    {
      bool need_paren = false;
      for (print_mod *p = mods; p; p = p->next)
        {
          if (p->printed)
            continue;
          if (p->mod->kind == CK_ARRAY_TYPE)
            {
              need_space = false;
            }
          else
            {
              need_paren = true;
              need_space = true;
            }
          break;
        }
      // An enclosing array prints its bound first: "int (*) [3][4]".
      if (need_paren)
        append_string (ps, " (");
      print_modifier_list (ps, options, mods, 0);
      if (need_paren)
        append_char (ps, ')');
    }
  if (need_space)
    append_char (ps, ' ');
  append_char (ps, '[');
  if (dc->u.s.left)
    print_component (ps, options, dc->u.s.left);
  append_char (ps, ']');
}

void
print_subexpression (print_state *ps, int options, demangle_node *dc)
{
  // Names, function parameters, init lists and destructors print bare; any other operand is
  // parenthesised so its operators cannot bind to the outer expression.
  if (dc
      && (dc->kind == CK_NAME || dc->kind == CK_QUAL_NAME
          || dc->kind == CK_FUNCTION_PARAM || dc->kind == CK_INIT_LIST
          || dc->kind == CK_DTOR))
    {
      print_component (ps, options, dc);
      return;
    }
  append_char (ps, '(');
  print_component (ps, options, dc);
  append_char (ps, ')');
}

} // namespace

int
print_tree_to_callback (int options, demangle_node *tree, demangle_sink sink,
                        void *opaque)
{
  // The stack budget comes from entry_limit for these options; running out of memory is not
  // reported apart from other failures.
  return print_tree_within (options, tree, sink, opaque,
                            demangle_stack::entry_limit (options), nullptr);
}

int
print_tree_within (int options, demangle_node *tree, demangle_sink sink,
                   void *opaque, uintptr_t stack_limit, bool *out_of_memory)
{
  // Without a tree or a sink nothing is printed and the result is 0.
  if (!tree || !sink)
    return 0;
  print_state ps;
  ps.len = 0;
  ps.last_char = '\0';
  ps.sink = sink;
  ps.opaque = opaque;
  ps.templates = nullptr;
  ps.modifiers = nullptr;
  ps.demangle_failure = 0;
  ps.recursion = 0;
  ps.lambda_counter = 0;
  ps.pack_index = -1;
  ps.flush_count = 0;
  ps.stack = nullptr;
  ps.current_template = nullptr;
  ps.steps = 0;
  ps.stack_limit = stack_limit;

  // The counting walk sizes the scope and copy arrays before anything prints; when it was cut
  // short for want of stack the result is 0 and nothing reaches the sink.
  count_result counts = {0, 0, stack_limit, false};
  count_templates_scopes (tree, 0, &counts);
  reset_counting (tree, 0, stack_limit);
  if (counts.cut)
    return 0;
  // At least one slot each, so no array has size zero.
  long num_scopes = counts.scopes > 0 ? counts.scopes : 1;
  long num_templates = counts.templates > 0 ? counts.templates : 1;
  // Room for every saved scope to copy a chain as long as the number of template nodes, capped at
  // 1 << 24 slots: 3 scopes and 5 templates give 15.
  long num_copies = num_scopes * num_templates;
  if (num_copies > 1L << 24)
    num_copies = 1L << 24;

  saved_scope *heap_scopes = nullptr;
  print_template *heap_copies = nullptr;
  // Small arrays come from this frame through alloca and vanish on return; larger ones come from
  // malloc and are freed below.
  if (num_scopes <= kStackScopes)
    {
      ps.scopes = static_cast<saved_scope *> (
        __builtin_alloca (sizeof (saved_scope) * num_scopes));
    }
  else
    {
      heap_scopes = static_cast<saved_scope *> (
        malloc (sizeof (saved_scope) * num_scopes));
      ps.scopes = heap_scopes;
    }
  if (num_copies <= kStackTemplateCopies)
    {
      ps.copy_templates = static_cast<print_template *> (
        __builtin_alloca (sizeof (print_template) * num_copies));
    }
  else
    {
      heap_copies = static_cast<print_template *> (
        malloc (sizeof (print_template) * num_copies));
      ps.copy_templates = heap_copies;
    }
  // A failed malloc gives 0 and sets *OUT_OF_MEMORY when one is given, so a caller can tell it
  // from a tree that cannot print.
  if (!ps.scopes || !ps.copy_templates)
    {
      free (heap_scopes);
      free (heap_copies);
      if (out_of_memory)
        *out_of_memory = true;
      return 0;
    }
  ps.next_scope = 0;
  ps.num_scopes = int (num_scopes);
  ps.next_copy = 0;
  ps.num_copies = int (num_copies);

  print_component (&ps, options, tree);
  // The rest of the buffer reaches the sink even after a failure; the return value tells success
  // (1) from failure (0).
  ps.buf[ps.len] = '\0';
  sink (ps.buf, ps.len, opaque);
  free (heap_scopes);
  free (heap_copies);
  return !ps.demangle_failure;
}
