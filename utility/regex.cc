// Regular-expression engine: pattern compiler, first-byte analysis,
// backtracking leftmost-longest matcher and the interfaces built on them.
//
// Program layout.  Every operation is one opcode byte followed by its
// operands; jump offsets are signed 16-bit little-endian numbers counted
// from the byte after the whole operation.  Loops are built from failure
// points: `x*` is
//     H: on-failure-jump E;  x;  jump H;  E:
// and a loop jumps back only when its body consumed something, so a body
// that can match the empty string cannot spin.  Counted repetitions keep
// their counters in the matcher (never in the program), so a compiled
// pattern is read-only while matching and backtracking restores counters
// together with the group registers.
#include "utility/regex.h"

#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "utility/check.h"

// Indexed directly by the compiler's error codes, so the entries must stay in the order of those
// codes. posix_regex_error_text checks that a code lies between 0 and REGEX_ERPAREN before it
// indexes the table.
const char *const regex_error_messages[17] = {
  "Success",
  "No match",
  "Invalid regular expression",
  "Invalid collation character",
  "Invalid character class name",
  "Trailing backslash",
  "Invalid back reference",
  "Unmatched [ or [^",
  "Unmatched ( or \\(",
  "Unmatched \\{",
  "Invalid content of \\{\\}",
  "Invalid range end",
  "Memory exhausted",
  "Invalid preceding regular expression",
  "Premature end of regular expression",
  "Regular expression too big",
  "Unmatched ) or \\)",
};

// Syntax bits used by regex_compile_pattern and regex_compile_simple. regex_set_syntax replaces
// them, so a change affects every later compilation through those two entry points.
unsigned long regex_syntax_options = 0;
// Scales the matcher's failure-stack word limit (19 words per failure), its step budget (4096
// steps per failure) and the fastmap work list. A value of zero or less counts as 0. Example: 4000
// allows 76,000 words of stack and trail.
int regex_max_failures = 4000;

// Every allocation in the engine goes through regex_allocator, while releases call free directly,
// so any replacement allocator must return memory that free accepts.
static void *
default_allocator (void *block, size_t size)
{
  // A zero size is raised to one byte, so realloc's implementation-defined zero-size result never
  // reaches callers that treat null as out of memory.
  return realloc (block, size == 0 ? 1 : size);
}

void *(*regex_allocator) (void *block, size_t size) = default_allocator;

namespace
{

// Opcode values are stored as the first byte of each operation in the program. op_length gives the
// number of operand bytes that follow each one.
enum opcode : unsigned char
{
  OP_NO_OP = 0,
  OP_SUCCEED = 1,
  OP_EXACT = 2, // count, bytes
  OP_ANY = 3,
  OP_SET = 4,         // size, bitmap
  OP_SET_NOT = 5,     // size, bitmap
  OP_GROUP_START = 6, // group, inner groups
  OP_GROUP_END = 7,   // group, inner groups
  OP_BACKREF = 8,     // group
  OP_LINE_START = 9,
  OP_LINE_END = 10,
  OP_SUBJECT_START = 11,
  OP_SUBJECT_END = 12,
  OP_JUMP = 13,               // offset
  OP_JUMP_PAST_ALT = 14,      // offset
  OP_ON_FAILURE_JUMP = 15,    // offset
  OP_ON_FAILURE_KEEP = 16,    // offset
  OP_POP_FAILURE_JUMP = 17,   // offset
  OP_MAYBE_POP_JUMP = 18,     // offset
  OP_DUMMY_FAILURE_JUMP = 19, // offset
  OP_PUSH_DUMMY_FAILURE = 20,
  OP_SUCCEED_N = 21,     // offset, count
  OP_JUMP_N = 22,        // offset, count
  OP_SET_NUMBER_AT = 23, // offset, count
  OP_WORD_CHAR = 24,
  OP_NOT_WORD_CHAR = 25,
  OP_WORD_START = 26,
  OP_WORD_END = 27,
  OP_WORD_BOUND = 28,
  OP_NOT_WORD_BOUND = 29,
};

// Hard cap on program bytes. reserve fails with REGEX_ESIZE when code would pass it, and 16-bit
// jump offsets could not span much more anyway.
constexpr size_t MAX_PROGRAM = 65536;
// Largest bound an interval may give. interval clamps its digits at one more than this, so an
// oversized count is detected as too large instead of overflowing.
constexpr int MAX_REPEAT = 32767;
// Upper bound that stands for no limit in `*`, `+` and `{n,}`.
constexpr int UNBOUNDED = -1;
// Group numbers are single operand bytes, so groups numbered above this get no start or end
// operations and the matcher records at most this many.
constexpr unsigned MAX_RECORDED_GROUP = 255;
// push and set_slot charge 4 words per failure point and 2 per trail entry against this many words
// per allowed failure.
constexpr unsigned WORDS_PER_FAILURE = 19;

// Matching work allowed to one search or match call before it gives up
// with -2: this many steps per allowed failure point, plus some per subject
// byte.  The failure-stack limit bounds the depth of backtracking; this
// bounds its total amount, which a stack limit alone cannot (with a back
// reference, (a|aa)*\1c backtracks exponentially on a shallow stack).
constexpr long MATCH_STEPS_PER_FAILURE = 4096;
// Example: with regex_max_failures at 4000 and a stop of 10, the budget is 4096 × 4000 + 256 × 11
// = 16,386,816 steps for the whole search.
constexpr long MATCH_STEPS_PER_BYTE = 256;

// Counted repetitions up to this many copies, and this much added code, are
// written out as copies of the item instead of using counters.
constexpr int EXPAND_MAX_COUNT = 16;
// expand compares length × copies + 3 × copies + 3 against this. Example: a 3-byte item in x{2,5}
// needs 15 + 15 + 3 = 33 bytes and is expanded.
constexpr size_t EXPAND_MAX_BYTES = 4096;

// Largest memo of explored branch states (bits) a matcher allocates.
constexpr unsigned long long MEMO_MAX_BITS = 1ull << 23;

// A byte count that would overflow size_t gives null, the same result the caller sees when memory
// runs out. A null BLOCK makes a fresh allocation.
template <typename T>
T *
engine_grow (T *block, size_t count)
{
  if (count > SIZE_MAX / sizeof (T))
    return nullptr;
  return static_cast<T *> (regex_allocator (block, count * sizeof (T)));
}

// Bytes that \w matches: letters and digits by the C library's classes,
// and the underscore.  Built on the first compilation.
bool word_table[256];
// The matcher reads word_table without building it. It relies on a compilation or a fastmap pass
// having run build_word_table first.
bool word_table_ready = false;

void
build_word_table ()
{
  if (word_table_ready)
    return;
  // Uses the C library's classes in the locale current at the first build. Later locale changes do
  // not reach the table, because it is never rebuilt.
  for (int c = 0; c < 256; ++c)
    word_table[c] = isalnum (c) != 0 || c == '_';
  word_table_ready = true;
}

inline bool
is_word (int c)
{
  // The cast makes negative char values index entries 128 to 255 instead of reading before the
  // table.
  return word_table[static_cast<unsigned char> (c)];
}

// Example: bytes FD FF read as 0xFFFD, which as int16_t is -3. Offsets can therefore point
// backwards to loop heads.
inline int
read_offset (const unsigned char *where)
{
  return static_cast<int16_t> (
    static_cast<uint16_t> (where[0] | (where[1] << 8)));
}

inline int
read_count (const unsigned char *where)
{
  // Unsigned, 0 to 65535. Counts come from intervals, so they never exceed MAX_REPEAT.
  return where[0] | (where[1] << 8);
}

// Length of the operation at PC, operands included.
size_t
op_length (const unsigned char *program, size_t pc)
{
  // Every walk over the program (optimise_loops, prepare, the fastmap pass) steps by this length,
  // so it must agree with what the compiler emits. Example: exact "ab" is opcode, count 2 and two
  // bytes, 4 in all.
  switch (program[pc])
    {
    case OP_EXACT:
    case OP_SET:
    case OP_SET_NOT:
      return 2 + program[pc + 1];
    case OP_GROUP_START:
    case OP_GROUP_END:
      return 3;
    case OP_BACKREF:
      return 2;
    case OP_JUMP:
    case OP_JUMP_PAST_ALT:
    case OP_ON_FAILURE_JUMP:
    case OP_ON_FAILURE_KEEP:
    case OP_POP_FAILURE_JUMP:
    case OP_MAYBE_POP_JUMP:
    case OP_DUMMY_FAILURE_JUMP:
      return 3;
    case OP_SUCCEED_N:
    case OP_JUMP_N:
    case OP_SET_NUMBER_AT:
      return 5;
    default:
      return 1;
    }
}

// Target of the jump-like operation at PC.
inline size_t
jump_target (const unsigned char *program, size_t pc)
{
  // Works for the 5-byte counted operations too, because their offset is also at PC + 1 and counts
  // from the end of the whole operation, as store_counted writes it.
  return pc + op_length (program, pc) + read_offset (program + pc + 1);
}

inline bool
set_has (const unsigned char *op, unsigned byte)
{
  // The bitmap holds only SIZE bytes, because bracket trims trailing zero bytes, so any byte past
  // them is absent. Example: 'a' (97) is bit 1 of byte 12.
  unsigned size = op[1];
  return byte / 8 < size && (op[2 + byte / 8] & (1u << (byte % 8))) != 0;
}

// ---------------------------------------------------------------------------
// Compiler.

struct open_group
{
  size_t begin_alt; // start of the enclosing alternative's code
  long pending_alt; // enclosing level's unpatched jump-past-alternative
  size_t start;     // where the group's code begins (its repeat start)
  long start_op;    // position of its start operation, -1 if unrecorded
  // Groups are numbered in the order their opening parentheses appear, starting from 1.
  unsigned number;
};

// Reads the pattern left to right and appends operations to pat_->program. Repetitions are made by
// inserting code in front of the item recorded in last_start_, and alternatives by inserting a
// failure point at begin_alt_. One compiler serves one compilation.
class compiler
{
public:
  compiler (regex_pattern *pattern, const char *text, size_t length,
            unsigned long syntax)
      : pat_ (pattern), p_ (reinterpret_cast<const unsigned char *> (text)),
        end_ (reinterpret_cast<const unsigned char *> (text) + length),
        syntax_ (syntax), translate_ (pattern->translate)
  {
  }
  // Only the group stack belongs to the compiler; the program buffer stays with the pattern.
  ~compiler () { free (stack_); }

  int run ();

private:
  bool
  has (unsigned long bit) const
  {
    return (syntax_ & bit) != 0;
  }
  unsigned char
  tr (unsigned char c) const
  {
    // Literals and set members are translated when compiled, and the matcher translates subject
    // bytes, so both sides of a comparison are in translated form.
    return translate_ ? translate_[c] : c;
  }

  bool reserve (size_t more);
  bool emit (unsigned char byte);
  bool insert (size_t at, size_t count);
  bool store_jump (size_t at, opcode op, size_t target);
  bool store_counted (size_t at, opcode op, size_t target, int count);

  bool literal (unsigned char c);
  bool repeat_follows () const;
  bool at_line_end () const;
  bool open_paren ();
  bool close_paren ();
  bool alternation ();
  bool close_alternative ();
  bool repeat (int lower, int upper);
  bool expand (size_t start, int lower, int upper);
  bool repetition_operator (int lower, int upper, unsigned char as_literal);
  bool interval (const unsigned char *after_brace_open, unsigned char brace);
  bool bracket ();
  void bracket_add (unsigned char *map, unsigned c);
  int bracket_element (unsigned char &c, unsigned char *map);
  bool escaped_item (unsigned char d, bool plus_qm_ops);
  bool plain_item (unsigned char c, bool plus_qm_ops);
  bool backref (int digit);
  bool simple_op (opcode op, bool repeatable);
  bool
  fail (int code)
  {
    if (error_ == 0)
      error_ = code;
    return false;
  }
  bool group_is_open (unsigned number) const;
  void optimise_loops ();

  regex_pattern *pat_;
  const unsigned char *p_;
  const unsigned char *end_;
  unsigned long syntax_;
  const unsigned char *translate_;
  int error_ = 0;

  // Program bytes written so far. pat_->used is set from it only when run succeeds.
  size_t used_ = 0;
  open_group *stack_ = nullptr;
  size_t depth_ = 0;
  size_t stack_size_ = 0;
  // Counts every group opened, including those above MAX_RECORDED_GROUP that get no group
  // operations.
  unsigned groups_ = 0;

  // Start of the current alternative's code, where alternation inserts the failure point that
  // leads to the next alternative.
  size_t begin_alt_ = 0;
  // Position of the jump-past-alternative that still needs its target, or -1.
  long pending_alt_ = -1;
  // Start of the item a following repetition operator applies to, or -1 when there is none (after
  // an anchor or at the start of an alternative).
  long last_start_ = -1;
  // Exact-bytes operation that the next literal may extend, or -1.
  long pending_exact_ = -1;
  // Decides whether '^' is an anchor when anchors depend on context.
  bool at_alt_start_ = true;
};

// Grows by doubling from 32 bytes, capped at MAX_PROGRAM. Example: 40 bytes used, 3 more wanted
// and 32 allocated gives 64. Growth may move the program, so no pointer into it may be held across
// a call that reserves.
bool
compiler::reserve (size_t more)
{
  if (used_ + more > MAX_PROGRAM)
    return fail (REGEX_ESIZE);
  if (used_ + more <= pat_->allocated && pat_->program != nullptr)
    return true;
  size_t size = pat_->allocated && pat_->program ? pat_->allocated : 32;
  while (size < used_ + more)
    size *= 2;
  if (size > MAX_PROGRAM)
    size = MAX_PROGRAM;
  unsigned char *grown = engine_grow (pat_->program, size);
  if (grown == nullptr)
    return fail (REGEX_ESPACE);
  pat_->program = grown;
  pat_->allocated = size;
  return true;
}

bool
compiler::emit (unsigned char byte)
{
  if (!reserve (1))
    return false;
  pat_->program[used_++] = byte;
  return true;
}

bool
compiler::insert (size_t at, size_t count)
{
  if (!reserve (count))
    return false;
  // Positions recorded in the compiler's fields are not shifted here. The callers clear or
  // recompute the ones that lie past AT.
  memmove (pat_->program + at + count, pat_->program + at, used_ - at);
  used_ += count;
  return true;
}

bool
compiler::store_jump (size_t at, opcode op, size_t target)
{
  // The offset counts from AT + 3, the byte after the jump. Example: a jump at 10 to 20 stores 7
  // (07 00); a jump at 20 back to 5 stores -18 (EE FF).
  long offset = static_cast<long> (target) - static_cast<long> (at + 3);
  if (offset < INT16_MIN || offset > INT16_MAX)
    return fail (REGEX_ESIZE);
  unsigned char *b = pat_->program + at;
  b[0] = op;
  b[1] = static_cast<unsigned char> (offset & 0xff);
  b[2] = static_cast<unsigned char> ((offset >> 8) & 0xff);
  return true;
}

bool
compiler::store_counted (size_t at, opcode op, size_t target, int count)
{
  // The same as store_jump, but the offset counts from AT + 5, past the count operand.
  long offset = static_cast<long> (target) - static_cast<long> (at + 5);
  if (offset < INT16_MIN || offset > INT16_MAX)
    return fail (REGEX_ESIZE);
  unsigned char *b = pat_->program + at;
  b[0] = op;
  b[1] = static_cast<unsigned char> (offset & 0xff);
  b[2] = static_cast<unsigned char> ((offset >> 8) & 0xff);
  b[3] = static_cast<unsigned char> (count & 0xff);
  b[4] = static_cast<unsigned char> ((count >> 8) & 0xff);
  return true;
}

// Could the text at the read position be a repetition operator?  Errs on
// the side of yes: the only effect is that the byte before it gets an
// exact-bytes operation of its own.
bool
compiler::repeat_follows () const
{
  // Checked before a byte is added to a run, so a repetition applies only to the last byte: "ab*"
  // becomes exact "a" followed by a looped exact "b".
  if (p_ >= end_)
    return false;
  unsigned char c = *p_;
  if (c == '*' || c == '^' || c == '+' || c == '?' || c == '{')
    return true;
  if (c == '\\' && p_ + 1 < end_)
    {
      unsigned char d = p_[1];
      return d == '+' || d == '?' || d == '{';
    }
  return false;
}

bool
compiler::literal (unsigned char c)
{
  // A literal extends the pending exact operation only if nothing was emitted after it, its count
  // is below 255 and no repetition follows. Example: "abc" gives 02 03 'a' 'b' 'c'; in "abc*" the
  // 'c' gets its own operation.
  c = tr (c);
  const unsigned char *prog = pat_->program;
  bool extend
    = pending_exact_ >= 0 && prog[pending_exact_ + 1] < 255
      && static_cast<size_t> (pending_exact_) + 2 + prog[pending_exact_ + 1]
           == used_
      && !repeat_follows ();
  if (!extend)
    {
      // Reserving all three bytes first means the two emits below cannot fail.
      if (!reserve (3))
        return false;
      pending_exact_ = static_cast<long> (used_);
      last_start_ = pending_exact_;
      emit (OP_EXACT);
      emit (0);
    }
  // The count grows before the byte is emitted. If the emit then fails, run discards the whole
  // program.
  pat_->program[pending_exact_ + 1]++;
  at_alt_start_ = false;
  return emit (c);
}

bool
compiler::simple_op (opcode op, bool repeatable)
{
  pending_exact_ = -1;
  // Only ".", "\w" and "\W" pass repeatable, so ".*" loops. Anchors and boundary tests leave no
  // item, and a following '*' is handled by repetition_operator's context rules.
  last_start_ = repeatable ? static_cast<long> (used_) : -1;
  at_alt_start_ = false;
  return emit (op);
}

bool
compiler::at_line_end () const
{
  // Decides whether '$' is an anchor: at the end of the pattern, or before a newline alternative,
  // a closing group or an alternation operator. Example: in "a$b" the '$' is a literal.
  if (p_ == end_)
    return true;
  if (has (REGEX_NEWLINE_ALT) && *p_ == '\n')
    return true;
  bool two = p_ + 1 < end_ && p_[0] == '\\';
  if (has (REGEX_NO_BK_PARENS) ? *p_ == ')' : (two && p_[1] == ')'))
    return true;
  if (!has (REGEX_LIMITED_OPS)
      && (has (REGEX_NO_BK_VBAR) ? *p_ == '|' : (two && p_[1] == '|')))
    return true;
  return false;
}

bool
compiler::group_is_open (unsigned number) const
{
  // Linear search over the open groups only; backref uses it to detect a reference from inside its
  // own group.
  for (size_t i = 0; i < depth_; ++i)
    if (stack_[i].number == number)
      return true;
  return false;
}

bool
compiler::open_paren ()
{
  // The stack grows by doubling from 32 entries.
  if (depth_ == stack_size_)
    {
      size_t size = stack_size_ ? stack_size_ * 2 : 32;
      open_group *grown = engine_grow (stack_, size);
      if (grown == nullptr)
        return fail (REGEX_ESPACE);
      stack_ = grown;
      stack_size_ = size;
    }
  unsigned number = ++groups_;
  open_group &g = stack_[depth_++];
  g.begin_alt = begin_alt_;
  g.pending_alt = pending_alt_;
  g.start = used_;
  g.start_op = -1;
  g.number = number;
  // Groups above 255 still count in groups_, but they emit no operations, because their number
  // cannot fit the one-byte operand.
  if (number <= MAX_RECORDED_GROUP)
    {
      g.start_op = static_cast<long> (used_);
      if (!emit (OP_GROUP_START) || !emit (static_cast<unsigned char> (number))
          || !emit (0))
        return false;
    }
  // The group's first alternative starts after the group-start operation, so a '|' inside the
  // group inserts its failure point behind it and the start is always recorded.
  begin_alt_ = used_;
  pending_alt_ = -1;
  last_start_ = -1;
  pending_exact_ = -1;
  at_alt_start_ = true;
  return true;
}

bool
compiler::close_alternative ()
{
  // Patches the ended alternative's jump to the current end. With three alternatives, the first
  // jump lands on the second's jump, which leads past the last one.
  if (pending_alt_ >= 0
      && !store_jump (static_cast<size_t> (pending_alt_), OP_JUMP_PAST_ALT,
                      used_))
    return false;
  pending_alt_ = -1;
  return true;
}

bool
compiler::close_paren ()
{
  // A ')' with no open group.
  if (depth_ == 0)
    {
      if (has (REGEX_UNMATCHED_RIGHT_PAREN_ORD))
        return literal (')');
      return fail (REGEX_ERPAREN);
    }
  if (!close_alternative ())
    return false;
  open_group g = stack_[--depth_];
  // Groups numbered after this one were all opened inside it, since they closed first. Example: in
  // "(a(b)(c))" group 1 closes with groups_ at 3, giving 2. The count is capped at 255 to fit its
  // byte.
  unsigned inner = groups_ - g.number;
  if (inner > 255)
    inner = 255;
  if (g.start_op >= 0)
    {
      // Fills the inner count left as 0 by open_paren.
      pat_->program[g.start_op + 2] = static_cast<unsigned char> (inner);
      if (!emit (OP_GROUP_END) || !emit (static_cast<unsigned char> (g.number))
          || !emit (static_cast<unsigned char> (inner)))
        return false;
    }
  begin_alt_ = g.begin_alt;
  pending_alt_ = g.pending_alt;
  // The whole group, from its start operation, becomes the item a following repetition applies to,
  // so "(ab)*" loops over both group markers.
  last_start_ = static_cast<long> (g.start);
  pending_exact_ = -1;
  at_alt_start_ = false;
  return true;
}

// `|`: a failure point in front of the alternative just ended sends a
// failed attempt to the next one; the ended one jumps past the rest.
bool
compiler::alternation ()
{
  // Opens room for the failure point at the start of the alternative just ended. The earlier
  // pending jump lies before begin_alt_, so it is not shifted.
  if (!insert (begin_alt_, 3))
    return false;
  if (!close_alternative ())
    return false; // the previous jump lies before begin_alt_
  // The jump placed here first targets its own end and is patched by close_alternative once the
  // following alternative ends.
  size_t jump_at = used_;
  if (!reserve (3))
    return false;
  used_ += 3;
  pending_alt_ = static_cast<long> (jump_at);
  if (!store_jump (jump_at, OP_JUMP_PAST_ALT, used_))
    return false; // patched later
  // Trace of "a|b": on-failure-jump +6 at 0, exact "a" at 3, jump-past-alternative at 6, then
  // exact "b" at 9, and the final close patches the jump at 6 to the end, 12.
  if (!store_jump (begin_alt_, OP_ON_FAILURE_JUMP, used_))
    return false;
  begin_alt_ = used_;
  last_start_ = -1;
  pending_exact_ = -1;
  at_alt_start_ = true;
  return true;
}

// Turn the item that starts at last_start_ into a repetition.
bool
compiler::repeat (int lower, int upper)
{
  // Code from start to used_ is exactly the item, because every repetition is applied as soon as
  // its operator is read.
  size_t start = static_cast<size_t> (last_start_);
  pending_exact_ = -1;
  at_alt_start_ = false;
  if (lower == 1 && upper == 1)
    return true;
  // Example: "a{0}" becomes a jump over "a". It never matches, but any groups inside still count.
  if (upper == 0)
    { // the item never matches; its code stays for the group count
      if (!insert (start, 3))
        return false;
      return store_jump (start, OP_JUMP, used_);
    }
  if (lower == 0 && upper == 1)
    {
      if (!insert (start, 3))
        return false;
      return store_jump (start, OP_ON_FAILURE_JUMP, used_);
    }
  // Example: "a*" is on-failure-jump +6, exact "a", jump -9.
  if (lower == 0 && upper == UNBOUNDED)
    {
      if (!insert (start, 3) || !reserve (3))
        return false;
      size_t back = used_;
      used_ += 3;
      return store_jump (back, OP_JUMP, start)
             && store_jump (start, OP_ON_FAILURE_JUMP, used_);
    }
  // Example: "a+" at 0 gives jump +3 at 0, on-failure-jump +6 at 3, exact "a" at 6, jump -9 at 9.
  // The first pass is mandatory because entry skips the failure point.
  if (lower == 1 && upper == UNBOUNDED)
    {
      // First pass without a failure point, then the loop.
      if (!insert (start, 6) || !reserve (3))
        return false;
      size_t back = used_;
      used_ += 3;
      return store_jump (start, OP_JUMP, start + 6)
             && store_jump (back, OP_JUMP, start + 3)
             && store_jump (start + 3, OP_ON_FAILURE_JUMP, used_);
    }
  // A false result without an error only means the repetition is too big to write out, so counters
  // are used instead.
  if (expand (start, lower, upper))
    return true;
  if (error_ != 0)
    return false;
  // Example: "a{20,}" gives set-number-at (counter 20) at 0, succeed-n at 5, "a" at 10, a back
  // jump at 13, and the exit at 16. The first 20 passes count the counter down; later passes each
  // leave a failure point.
  if (upper == UNBOUNDED)
    {
      // set S lower; S: succeed-n E lower; item; jump S; E:
      if (!insert (start, 10) || !reserve (3))
        return false;
      size_t s = start + 5;
      size_t back = used_;
      used_ += 3;
      return store_counted (start, OP_SET_NUMBER_AT, s, lower)
             && store_counted (s, OP_SUCCEED_N, used_, lower)
             && store_jump (back, OP_JUMP, s);
    }
  // set S lower; set J upper-1; S: succeed-n E lower; item; J: jump-n S
  // upper-1; E:
  if (!insert (start, 15) || !reserve (5))
    return false;
  // Example: "a{20,30}" sets the jump-n counter to 29, so there are 29 back jumps and at most 30
  // passes in all.
  size_t s = start + 10;
  size_t j = used_;
  used_ += 5;
  return store_counted (start, OP_SET_NUMBER_AT, s, lower)
         && store_counted (start + 5, OP_SET_NUMBER_AT, j, upper - 1)
         && store_counted (s, OP_SUCCEED_N, used_, lower)
         && store_counted (j, OP_JUMP_N, s, upper - 1);
}

// Writes a small counted repetition out as copies of the item: x{2,4} is
// x x (on-failure-jump E) x (on-failure-jump E) x E:, and x{2,} is x x*.
// The item's code has no jumps out of itself, so a byte copy is exact.
// False when the repetition is too large for this (or on error).
bool
compiler::expand (size_t start, int lower, int upper)
{
  // The number of copies is the upper bound, or lower + 1 when unbounded: the lower mandatory
  // copies plus one looped copy. Example: x{2,} makes 3.
  int copies = upper == UNBOUNDED ? lower + 1 : upper;
  size_t length = used_ - start;
  if (copies > EXPAND_MAX_COUNT
      || length * copies + 3 * copies + 3 > EXPAND_MAX_BYTES)
    return false;
  // The item is copied out because reserve may move the program while copies are appended.
  unsigned char *item
    = static_cast<unsigned char *> (regex_allocator (nullptr, length));
  if (item == nullptr)
    return fail (REGEX_ESPACE);
  memcpy (item, pat_->program + start, length);
  bool ok = true;
  auto append_item = [&] () {
    if (!reserve (length))
      return false;
    memcpy (pat_->program + used_, item, length);
    used_ += length;
    return true;
  };
  // The copy in place is the first mandatory one, or the first optional one.
  size_t jumps[EXPAND_MAX_COUNT + 1];
  int njumps = 0;
  // With lower 0 the copy already in place becomes optional and gets its own failure point.
  if (lower == 0)
    {
      ok = insert (start, 3);
      jumps[njumps++] = start;
    }
  // Starts at 1 because the copy in place is the first mandatory one.
  for (int i = 1; ok && i < lower; ++i)
    ok = append_item ();
  if (ok && upper == UNBOUNDED)
    {
      // x*: H: on-failure-jump E; x; jump H; E:
      size_t head = used_;
      ok = reserve (3) && (used_ += 3, append_item ()) && reserve (3);
      if (ok)
        {
          size_t back = used_;
          used_ += 3;
          ok = store_jump (back, OP_JUMP, head)
               && store_jump (head, OP_ON_FAILURE_JUMP, used_);
        }
    }
  else
    {
      // Every optional copy is preceded by a failure point, and all of them target the common end
      // E patched below. The jumps array holds at most upper (16) entries.
      for (int i = lower == 0 ? 1 : lower; ok && i < upper; ++i)
        {
          ok = reserve (3);
          if (!ok)
            break;
          jumps[njumps++] = used_;
          used_ += 3;
          ok = append_item ();
        }
      for (int i = 0; ok && i < njumps; ++i)
        ok = store_jump (jumps[i], OP_ON_FAILURE_JUMP, used_);
    }
  // Freed on every path once allocated, whether or not the expansion succeeded.
  free (item);
  return ok;
}

bool
compiler::repetition_operator (int lower, int upper, unsigned char as_literal)
{
  // The operator has no item before it. Example: in basic syntax "*a" treats the '*' as a literal.
  if (last_start_ < 0)
    {
      if (has (REGEX_CONTEXT_INVALID_OPS))
        return fail (REGEX_BADRPT);
      if (has (REGEX_CONTEXT_INDEP_OPS))
        { // repeats the empty item: nothing to do
          pending_exact_ = -1;
          return true;
        }
      return literal (as_literal);
    }
  return repeat (lower, upper);
}

// AFTER points just past the opening brace (or backslash-brace).
bool
compiler::interval (const unsigned char *after, unsigned char brace)
{
  const unsigned char *p = after;
  bool bad = false;
  // Leaves -1 when no digits follow. It clamps at MAX_REPEAT + 1, so long digit strings cannot
  // overflow and still fail the range check.
  auto number = [&] (int &value) {
    value = -1;
    while (p < end_ && isdigit (*p))
      {
        int v = value < 0 ? 0 : value;
        v = v * 10 + (*p - '0');
        value = v > MAX_REPEAT + 1 ? MAX_REPEAT + 1 : v;
        ++p;
      }
  };
  int lower, upper;
  number (lower);
  bool comma = p < end_ && *p == ',';
  // Example: "{,5}" gives 0 to 5, and "{3,}" gives 3 with no upper bound (set below).
  if (comma)
    {
      ++p;
      number (upper);
      if (lower < 0)
        lower = 0;
    }
  else
    {
      upper = lower;
      // "{}" and "{,}" without a comma-separated lower bound are bad, and so is a bare "{x".
      if (lower < 0)
        bad = true;
    }
  // The closing brace.
  bool ended = false;
  if (has (REGEX_NO_BK_BRACES))
    {
      if (p >= end_)
        ended = true;
      else if (*p == '}')
        ++p;
      else
        bad = true;
    }
  else
    {
      // With backslash braces, a backslash as the last pattern byte counts as an unterminated
      // interval.
      if (p >= end_)
        ended = true;
      else if (*p == '\\' && p + 1 < end_ && p[1] == '}')
        p += 2;
      else if (*p == '\\' && p + 1 >= end_)
        ended = true;
      else
        bad = true;
    }
  if (!ended && !bad && comma && upper < 0)
    upper = UNBOUNDED;
  if (!ended && !bad
      && (lower > MAX_REPEAT || upper > MAX_REPEAT
          || (upper != UNBOUNDED && lower > upper)))
    bad = true;
  // With REGEX_INVALID_INTERVAL_ORD the brace becomes a literal and reading resumes just after it,
  // so the rest is read again as ordinary text.
  if (ended || bad)
    {
      if (has (REGEX_INVALID_INTERVAL_ORD))
        {
          p_ = after;
          return literal (brace);
        }
      return fail (ended ? REGEX_EBRACE : REGEX_BADBR);
    }
  // An interval with nothing to repeat is an ordinary brace unless a context bit says otherwise.
  if (last_start_ < 0 && !has (REGEX_CONTEXT_INVALID_OPS)
      && !has (REGEX_CONTEXT_INDEP_OPS))
    {
      p_ = after; // an ordinary brace; what follows is read as ordinary text
      return literal (brace);
    }
  // Only a valid interval moves the read position past its closing brace.
  p_ = p;
  return repetition_operator (lower, upper, brace);
}

// Adds byte C (translated) to the member bitmap MAP of a bracket expression.
void
compiler::bracket_add (unsigned char *map, unsigned c)
{
  // Members are translated, so with a case-folding table "[A]" also accepts 'a' once the subject
  // byte is translated.
  c = tr (static_cast<unsigned char> (c));
  map[c / 8] |= static_cast<unsigned char> (1u << (c % 8));
}

// Reads one end point of a range or a single member of a bracket
// expression into C.  Returns 0 for a character, 1 for a class (already
// added to MAP), -1 on error.
int
compiler::bracket_element (unsigned char &c, unsigned char *map)
{
  // fail's result is dropped by the comma; -1 tells the caller an error code is set.
  if (p_ >= end_)
    return fail (REGEX_EBRACK), -1;
  c = *p_++;
  if (c == '\\' && has (REGEX_BACKSLASH_ESCAPE_IN_LISTS))
    {
      if (p_ >= end_)
        return fail (REGEX_EBRACK), -1;
      c = *p_++;
      return 0;
    }
  // A '[' not followed by ':', '=' or '.' is an ordinary member.
  if (c != '[' || p_ >= end_)
    return 0;
  unsigned char kind = *p_;
  if (kind == ':' && has (REGEX_CHAR_CLASSES))
    {
      const unsigned char *q = p_ + 1;
      char name[16];
      size_t len = 0;
      // A name longer than 15 bytes stops the scan before its ":]", so the '[' is then taken as an
      // ordinary member.
      while (q < end_ && *q != ':' && *q != ']' && len < sizeof name - 1)
        name[len++] = static_cast<char> (*q++);
      if (q + 1 < end_ && q[0] == ':' && q[1] == ']')
        {
          name[len] = 0;
          static const struct
          {
            const char *name;
            int (*test) (int);
          } classes[]
            = {{"alnum", isalnum}, {"alpha", isalpha}, {"blank", isblank},
               {"cntrl", iscntrl}, {"digit", isdigit}, {"graph", isgraph},
               {"lower", islower}, {"print", isprint}, {"punct", ispunct},
               {"space", isspace}, {"upper", isupper}, {"xdigit", isxdigit}};
          for (const auto &cls : classes)
            {
              if (strcmp (cls.name, name) == 0)
                {
                  // Tests every byte value with the C library's class function in the current
                  // locale.
                  for (int b = 0; b < 256; ++b)
                    if (cls.test (b))
                      bracket_add (map, static_cast<unsigned> (b));
                  p_ = q + 2;
                  return 1;
                }
            }
          return fail (REGEX_ECTYPE), -1;
        }
      return 0; // not a class after all: '[' is an ordinary member
    }
  // Exactly one byte may appear between the delimiters. Example: "[.a.]" gives 'a', while "[.ab.]"
  // fails with REGEX_ECOLLATE.
  if (kind == '=' || kind == '.')
    {
      // [=c=] and [.c.] name one single-byte character.
      if (p_ + 1 >= end_)
        return fail (REGEX_EBRACK), -1;
      const unsigned char *q = p_ + 1;
      while (q + 1 < end_ && !(q[0] == kind && q[1] == ']'))
        ++q;
      if (q + 1 >= end_)
        return fail (REGEX_EBRACK), -1;
      if (q != p_ + 2)
        return fail (REGEX_ECOLLATE), -1;
      c = p_[1];
      p_ = q + 2;
      return 0;
    }
  return 0;
}

bool
compiler::bracket ()
{
  unsigned char map[32];
  memset (map, 0, sizeof map);
  auto add = [&] (unsigned c) { bracket_add (map, c); };
  if (p_ >= end_)
    return fail (REGEX_EBRACK);
  bool negate = false;
  if (*p_ == '^')
    {
      negate = true;
      ++p_;
    }
  // Newline is put into the member map of a negated list, so the OP_SET_NOT built from it rejects
  // newline.
  if (negate && has (REGEX_HAT_LISTS_NOT_NEWLINE))
    add ('\n');
  bool first = true;
  auto element = [&] (unsigned char &c) { return bracket_element (c, map); };
  for (;;)
    {
      if (p_ >= end_)
        return fail (REGEX_EBRACK);
      // A ']' right after '[' or '[^' is a member, not the end of the list.
      if (*p_ == ']' && !first)
        {
          ++p_;
          break;
        }
      unsigned char low;
      int kind;
      if (first && *p_ == ']')
        {
          low = *p_++;
          kind = 0;
        }
      else
        {
          kind = element (low);
          if (kind < 0)
            return false;
        }
      first = false;
      // A '-' followed by ']' is a literal member. Example: "[a-]" holds 'a' and '-'.
      bool range = p_ + 1 < end_ && p_[0] == '-' && p_[1] != ']';
      if (kind == 1)
        {
          if (range)
            return fail (REGEX_ERANGE); // a class cannot start a range
          continue;
        }
      if (!range)
        {
          add (low);
          continue;
        }
      ++p_; // the '-'
      unsigned char high;
      if (p_ < end_ && p_[0] == '[' && p_ + 1 < end_ && p_[1] == ':'
          && has (REGEX_CHAR_CLASSES))
        return fail (REGEX_ERANGE);
      kind = element (high);
      if (kind < 0)
        return false;
      // The order is judged on the bytes as written, so that ignoring case
      // never turns a valid range into an empty or reversed one.
      if (high < low)
        {
          if (has (REGEX_NO_EMPTY_RANGES))
            return fail (REGEX_ERANGE);
          continue;
        }
      // The unsigned loop variable reaches 256 after 255, so a range ending at 255 still ends.
      for (unsigned b = low; b <= high; ++b)
        add (b);
    }
  // Trailing zero bytes are trimmed. Example: "[a]" keeps 13 bytes, since 'a' is in byte 12. An
  // empty map gives size 0: a set matching nothing, or a negated set matching every byte.
  unsigned size = 32;
  while (size > 0 && map[size - 1] == 0)
    --size;
  pending_exact_ = -1;
  last_start_ = static_cast<long> (used_);
  at_alt_start_ = false;
  if (!reserve (2 + size))
    return false;
  emit (negate ? OP_SET_NOT : OP_SET);
  emit (static_cast<unsigned char> (size));
  for (unsigned i = 0; i < size; ++i)
    emit (map[i]);
  return true;
}

bool
compiler::backref (int digit)
{
  unsigned number = static_cast<unsigned> (digit);
  // Only groups already opened can be referenced.
  if (number > groups_)
    return fail (REGEX_ESUBREG);
  // Example: in "(a\1)" the "\1" matches the digit '1'.
  if (group_is_open (number))
    return literal (static_cast<unsigned char> ('0' + digit));
  pending_exact_ = -1;
  last_start_ = static_cast<long> (used_);
  at_alt_start_ = false;
  return emit (OP_BACKREF) && emit (static_cast<unsigned char> (number));
}

// The pattern character D after a backslash: an operator or a literal,
// by the syntax bits.
bool
compiler::escaped_item (unsigned char d, bool plus_qm_ops)
{
  switch (d)
    {
    case '(':
      return has (REGEX_NO_BK_PARENS) ? literal (d) : open_paren ();
    case ')':
      return has (REGEX_NO_BK_PARENS) ? literal (d) : close_paren ();
    case '|':
      return (has (REGEX_NO_BK_VBAR) || has (REGEX_LIMITED_OPS))
               ? literal (d)
               : alternation ();
    // interval receives the position just after the '{'.
    case '{':
      return (has (REGEX_INTERVALS) && !has (REGEX_NO_BK_BRACES))
               ? interval (p_, d)
               : literal (d);
    case '+':
      return (has (REGEX_BK_PLUS_QM) && plus_qm_ops)
               ? repetition_operator (1, UNBOUNDED, d)
               : literal (d);
    case '?':
      return (has (REGEX_BK_PLUS_QM) && plus_qm_ops)
               ? repetition_operator (0, 1, d)
               : literal (d);
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
      return has (REGEX_NO_BK_REFS) ? literal (d) : backref (d - '0');
    case 'w':
    case 'W':
    case 'b':
    case 'B':
    case '<':
    case '>':
    case '`':
    case '\'':
      // With REGEX_NO_EXTRA_OPS all of these letters and signs are literals.
      if (has (REGEX_NO_EXTRA_OPS))
        {
          return literal (d);
        }
      switch (d)
        {
        case 'w':
          return simple_op (OP_WORD_CHAR, true);
        case 'W':
          return simple_op (OP_NOT_WORD_CHAR, true);
        case 'b':
          return simple_op (OP_WORD_BOUND, false);
        case 'B':
          return simple_op (OP_NOT_WORD_BOUND, false);
        case '<':
          return simple_op (OP_WORD_START, false);
        case '>':
          return simple_op (OP_WORD_END, false);
        case '`':
          return simple_op (OP_SUBJECT_START, false);
        default:
          // Only the single quote reaches this default.
          return simple_op (OP_SUBJECT_END, false);
        }
    default:
      return literal (d);
    }
}

// The pattern character C without a backslash: an operator or a literal,
// by the syntax bits.
bool
compiler::plain_item (unsigned char c, bool plus_qm_ops)
{
  switch (c)
    {
    case '^':
      // Without REGEX_CONTEXT_INDEP_ANCHORS, '^' is an anchor only at the start of an alternative;
      // elsewhere it is a literal.
      return (has (REGEX_CONTEXT_INDEP_ANCHORS) || at_alt_start_)
               ? simple_op (OP_LINE_START, false)
               : literal (c);
    case '$':
      return (has (REGEX_CONTEXT_INDEP_ANCHORS) || at_line_end ())
               ? simple_op (OP_LINE_END, false)
               : literal (c);
    case '*':
      return repetition_operator (0, UNBOUNDED, c);
    case '+':
      return (!has (REGEX_BK_PLUS_QM) && plus_qm_ops)
               ? repetition_operator (1, UNBOUNDED, c)
               : literal (c);
    case '?':
      return (!has (REGEX_BK_PLUS_QM) && plus_qm_ops)
               ? repetition_operator (0, 1, c)
               : literal (c);
    case '.':
      return simple_op (OP_ANY, true);
    case '[':
      return bracket ();
    case '(':
      return has (REGEX_NO_BK_PARENS) ? open_paren () : literal (c);
    case ')':
      return has (REGEX_NO_BK_PARENS) ? close_paren () : literal (c);
    case '|':
      return (has (REGEX_NO_BK_VBAR) && !has (REGEX_LIMITED_OPS))
               ? alternation ()
               : literal (c);
    case '\n':
      // With REGEX_NEWLINE_ALT a newline separates alternatives as '|' does.
      return has (REGEX_NEWLINE_ALT) ? alternation () : literal (c);
    case '{':
      return (has (REGEX_INTERVALS) && has (REGEX_NO_BK_BRACES))
               ? interval (p_, c)
               : literal (c);
    default:
      return literal (c);
    }
}

int
compiler::run ()
{
  // The word table must exist before any matching, and compilation always comes first.
  build_word_table ();
  pat_->used = 0;
  pat_->syntax = syntax_;
  pat_->group_count = 0;
  // Clearing the valid flag makes the next search rebuild a fastmap left over from an earlier
  // pattern.
  pat_->flags &= static_cast<unsigned char> (
    ~(REGEX_FLAG_FASTMAP_VALID | REGEX_FLAG_CAN_BE_NULL));
  // An empty pattern still gets a program buffer, with used 0.
  if (!reserve (0))
    return error_;
  bool ok = true;
  while (ok && p_ < end_)
    {
      unsigned char c = *p_++;
      bool plus_qm_ops = !has (REGEX_LIMITED_OPS);
      if (c == '\\')
        {
          // A backslash as the last pattern byte is REGEX_EESCAPE.
          if (p_ >= end_)
            {
              fail (REGEX_EESCAPE);
              break;
            }
          unsigned char d = *p_++;
          ok = escaped_item (d, plus_qm_ops);
          continue;
        }
      ok = plain_item (c, plus_qm_ops);
    }
  if (error_ == 0 && !ok)
    error_ = REGEX_ESPACE; // every failing step sets its code
  // Groups still open at the end of the pattern.
  if (error_ == 0 && depth_ > 0)
    error_ = REGEX_EPAREN;
  // Patches the last alternative's jump to the end of the program.
  if (error_ == 0)
    close_alternative ();
  if (error_ != 0)
    {
      // Never leave a half-built program that a later search could run.
      pat_->used = 0;
      pat_->group_count = 0;
      return error_;
    }
  pat_->used = used_;
  pat_->group_count = groups_;
  // Runs only on a program that compiled fully.
  optimise_loops ();
  return 0;
}

// Translated bytes that the one-byte operation at OP can consume.
bool
single_byte_image (const regex_pattern *pat, const unsigned char *op,
                   bool image[256])
{
  // The image is in translated form, as the exact and set operands are, so the two can be compared
  // byte for byte.
  const unsigned char *tr = pat->translate;
  auto raw = [&] (bool (*accepts) (const regex_pattern *, int)) {
    for (int b = 0; b < 256; ++b)
      if (accepts (pat, b))
        image[tr ? tr[b] : b] = true;
  };
  memset (image, 0, 256);
  switch (op[0])
    {
    case OP_EXACT:
      // An exact operation of more than one byte is not a one-byte item, and its loop is left
      // alone.
      if (op[1] != 1)
        return false;
      image[op[2]] = true;
      return true;
    case OP_SET:
    case OP_SET_NOT:
      for (unsigned v = 0; v < 256; ++v)
        image[v] = set_has (op, v) == (op[0] == OP_SET);
      return true;
    case OP_ANY:
      // The matcher tests '.' on raw bytes, so accepted raw bytes are mapped through the translate
      // table into translated form here.
      raw ([] (const regex_pattern *p, int b) {
        return !((b == '\n' && !(p->syntax & REGEX_DOT_NEWLINE))
                 || (b == 0 && (p->syntax & REGEX_DOT_NOT_NULL)));
      });
      return true;
    case OP_WORD_CHAR:
      raw ([] (const regex_pattern *, int b) { return is_word (b); });
      return true;
    case OP_NOT_WORD_CHAR:
      raw ([] (const regex_pattern *, int b) { return !is_word (b); });
      return true;
    default:
      return false;
    }
}

// A loop over a one-byte item whose continuation cannot begin with a byte
// the item accepts (or is the end of the program) never needs to come back
// to the shorter repetitions: its back jump drops the loop's failure point
// instead of piling one up per byte.
void
compiler::optimise_loops ()
{
  unsigned char *prog = pat_->program;
  size_t used = used_;
  // Looks for the exact shape of "x*": a back jump to an on-failure-jump whose exit is right after
  // that jump, around a one-operation body.
  for (size_t pc = 0; pc < used; pc += op_length (prog, pc))
    {
      if (prog[pc] != OP_JUMP)
        continue;
      size_t head = jump_target (prog, pc);
      if (head >= pc || prog[head] != OP_ON_FAILURE_JUMP)
        continue;
      size_t exit = jump_target (prog, head);
      if (exit != pc + 3)
        continue;
      size_t body = head + 3;
      if (body + op_length (prog, body) != pc)
        continue;
      bool item[256];
      if (!single_byte_image (pat_, prog + body, item))
        continue;
      size_t q = exit;
      bool safe = false;
      // The continuation is followed through group ends and forward jumps, for at most 64 steps.
      for (int hops = 0; hops < 64; ++hops)
        {
          if (q >= used)
            {
              safe = true;
              break;
            }
          unsigned char op = prog[q];
          if (op == OP_GROUP_END)
            {
              q += 3;
              continue;
            }
          if (op == OP_JUMP_PAST_ALT || op == OP_JUMP)
            {
              size_t t = jump_target (prog, q);
              // A backward jump in the continuation ends the scan, and the loop is not rewritten.
              if (t <= q)
                break;
              q = t;
              continue;
            }
          if (op == OP_SUBJECT_END)
            { // cannot hold where the item consumed a byte
              safe = true;
              break;
            }
          if (op == OP_LINE_END)
            { // holds before a byte only if that byte is a newline
              safe = !item[static_cast<unsigned char> ('\n')];
              break;
            }
          bool next[256];
          // Only the first byte of the exact operation matters.
          if (op == OP_EXACT && prog[q + 1] > 0)
            {
              memset (next, 0, sizeof next);
              next[prog[q + 2]] = true;
            }
          else if (op == OP_SET || op == OP_SET_NOT)
            {
              for (unsigned v = 0; v < 256; ++v)
                next[v] = set_has (prog + q, v) == (op == OP_SET);
            }
          else
            {
              // Any other operation could start with anything, so the loop is not rewritten.
              break;
            }
          // Safe only when no byte the item accepts can begin the continuation. Example: "a*b"
          // qualifies; "a*a" and "a*." do not.
          safe = true;
          for (int v = 0; v < 256; ++v)
            if (item[v] && next[v])
              safe = false;
          break;
        }
      // The two opcodes have the same length and offset layout, so rewriting the byte in place
      // moves no other code.
      if (safe)
        prog[pc] = OP_MAYBE_POP_JUMP;
    }
}

// ---------------------------------------------------------------------------
// Matcher.

struct failure_point
{
  int pc;    // where to resume; -1 for a dummy that only fails on
  int pos;   // subject position to resume at
  // Height to cut the trail back to when this point is popped, which restores every slot changed
  // since.
  int trail; // trail height when pushed
};

struct trail_entry
{
  // Index into slots_ of the value that was changed.
  int slot;
  // Value the slot held before the change.
  int old;
};

// One matcher serves every start position of one search. Its step budget and branch memo carry
// over between match_at calls, while slots and stacks are reset for each attempt.
class matcher
{
public:
  matcher (const regex_pattern *pat, const unsigned char *s1, int n1,
           const unsigned char *s2, int n2, int stop)
      : pat_ (pat), prog_ (pat->program), used_ (static_cast<int> (pat->used)),
        s1_ (s1), s2_ (s2), n1_ (n1), end_ (stop), tr_ (pat->translate)
  {
    (void) n2;
    // Groups numbered above 255 have no operations, so their registers are never recorded.
    groups_ = pat->group_count < MAX_RECORDED_GROUP
                ? static_cast<int> (pat->group_count)
                : static_cast<int> (MAX_RECORDED_GROUP);
    limit_words_ = static_cast<long> (WORDS_PER_FAILURE)
                   * (regex_max_failures > 0 ? regex_max_failures : 0);
    // match_at never resets budget_, so the whole search, over all start positions, shares this
    // one budget.
    budget_ = MATCH_STEPS_PER_FAILURE
                * (regex_max_failures > 0 ? regex_max_failures : 0)
              + MATCH_STEPS_PER_BYTE * (static_cast<long> (stop) + 1);
  }
  ~matcher ()
  {
    free (memo_);
    free (slots_);
    free (best_);
    free (counter_pc_);
    free (stack_);
    free (trail_);
  }

  bool prepare ();
  // Length of the match at POS, -1 for none, -2 when a limit was reached.
  int match_at (int pos);
  // After a match: group N's span (N >= 1), -1 when it took no part.
  int
  group_start (int n) const
  {
    // A start counts only when the matching end was recorded too. Slot layout with 2 groups:
    // starts in 1 and 2, ends in 3 and 4, counters from 5 on.
    return n <= groups_ && best_[groups_ + n] >= 0 ? best_[n] : -1;
  }
  int
  group_end (int n) const
  {
    return n <= groups_ && best_[n] >= 0 ? best_[groups_ + n] : -1;
  }
  int
  groups () const
  {
    return groups_;
  }

private:
  unsigned char
  at (int i) const
  {
    return i < n1_ ? s1_[i] : s2_[i - n1_];
  }
  unsigned char
  tr (unsigned char c) const
  {
    return tr_ ? tr_[c] : c;
  }
  int counter_slot (int op_pc) const;
  bool set_slot (int slot, int value);
  bool push (int pc, int pos);
  bool loop_made_no_progress (int exit, int pos) const;
  bool seen_before (int pc, int pos);

  const regex_pattern *pat_;
  const unsigned char *prog_;
  int used_;
  const unsigned char *s1_, *s2_;
  int n1_;
  int end_;
  const unsigned char *tr_;
  int groups_ = 0;
  long limit_words_;
  long budget_;

  // Slots: group starts 1..groups, group ends, then counters.
  int *slots_ = nullptr;
  int *best_ = nullptr;
  int nslots_ = 0;
  int *counter_pc_ = nullptr;
  int ncounters_ = 0;

  // Branch states (program position, subject position) already explored.
  // Without back references and counters, the match ends reachable from a
  // state do not depend on the path that led there, so a state explored
  // once (in this attempt or in an earlier start position, which found
  // nothing) has nothing new to give.  This keeps nested loops polynomial.
  unsigned char *memo_ = nullptr;

  failure_point *stack_ = nullptr;
  size_t stack_size_ = 0;
  size_t depth_ = 0;
  trail_entry *trail_ = nullptr;
  size_t trail_size_ = 0;
  size_t trail_len_ = 0;
};

bool
matcher::prepare ()
{
  // Counters are collected in program order, so counter_pc_ is sorted, as counter_slot's binary
  // search needs.
  for (int pc = 0; pc < used_; pc += static_cast<int> (op_length (prog_, pc)))
    if (prog_[pc] == OP_SUCCEED_N || prog_[pc] == OP_JUMP_N)
      ++ncounters_;
  if (ncounters_ > 0)
    {
      counter_pc_ = engine_grow<int> (nullptr, ncounters_);
      if (counter_pc_ == nullptr)
        return false;
      int k = 0;
      for (int pc = 0; pc < used_;
           pc += static_cast<int> (op_length (prog_, pc)))
        if (prog_[pc] == OP_SUCCEED_N || prog_[pc] == OP_JUMP_N)
          counter_pc_[k++] = pc;
    }
  // The memo is used only without counters and back references, and only when some failure point
  // exists to explore.
  bool memo_ok = ncounters_ == 0, branches = false;
  for (int pc = 0; memo_ok && pc < used_;
       pc += static_cast<int> (op_length (prog_, pc)))
    {
      if (prog_[pc] == OP_BACKREF)
        memo_ok = false;
      if (prog_[pc] == OP_ON_FAILURE_JUMP || prog_[pc] == OP_ON_FAILURE_KEEP)
        branches = true;
    }
  memo_ok = memo_ok && branches;
  // The memo is used only when it needs at most 2^23 bits. Example: a 100-byte program with stop
  // 999 needs 100,000 bits, 12,500 bytes.
  if (memo_ok
      && static_cast<unsigned long long> (used_)
             * (static_cast<unsigned> (end_) + 1)
           <= MEMO_MAX_BITS)
    {
      size_t bytes
        = (static_cast<size_t> (used_) * (static_cast<size_t> (end_) + 1) + 7)
          / 8;
      memo_ = static_cast<unsigned char *> (regex_allocator (nullptr, bytes));
      if (memo_ != nullptr)
        memset (memo_, 0, bytes); // without it the match is only slower
    }
  // Slot 0 is not used. Then come starts 1..groups, ends, and one slot per counter.
  nslots_ = 1 + 2 * groups_ + ncounters_;
  slots_ = engine_grow<int> (nullptr, nslots_);
  best_ = engine_grow<int> (nullptr, nslots_);
  return slots_ != nullptr && best_ != nullptr;
}

bool
matcher::seen_before (int pc, int pos)
{
  if (memo_ == nullptr)
    return false;
  // Marks the state as it tests it, so the first visit returns false and every later one true.
  size_t bit = static_cast<size_t> (pos) * static_cast<size_t> (used_)
               + static_cast<size_t> (pc);
  unsigned char mask = static_cast<unsigned char> (1u << (bit % 8));
  if (memo_[bit / 8] & mask)
    return true;
  memo_[bit / 8] |= mask;
  return false;
}

int
matcher::counter_slot (int op_pc) const
{
  // Every succeed-n and jump-n position, and every set-number-at target, is in counter_pc_, so the
  // search always finds its operation.
  int lo = 0, hi = ncounters_ - 1;
  while (lo <= hi)
    {
      int mid = (lo + hi) / 2;
      if (counter_pc_[mid] == op_pc)
        return 1 + 2 * groups_ + mid;
      if (counter_pc_[mid] < op_pc)
        lo = mid + 1;
      else
        hi = mid - 1;
    }
  tovra_unreachable ();
}

bool
matcher::set_slot (int slot, int value)
{
  // An unchanged value needs no trail entry.
  if (slots_[slot] == value)
    return true;
  if (depth_ > 0)
    { // only a pending failure point can need the old value back
      // The same word accounting as push: 4 per failure point and 2 per trail entry. A false
      // result becomes -2 in match_at.
      if (static_cast<long> (4 * depth_ + 2 * (trail_len_ + 1)) > limit_words_)
        return false;
      if (trail_len_ == trail_size_)
        {
          size_t size = trail_size_ ? trail_size_ * 2 : 8;
          trail_entry *grown = engine_grow (trail_, size);
          if (grown == nullptr)
            return false;
          trail_ = grown;
          trail_size_ = size;
        }
      trail_[trail_len_++] = {slot, slots_[slot]};
    }
  slots_[slot] = value;
  return true;
}

bool
matcher::push (int pc, int pos)
{
  // Stack growth starts at 5 entries and doubles.
  if (static_cast<long> (4 * (depth_ + 1) + 2 * trail_len_) > limit_words_)
    return false;
  if (depth_ == stack_size_)
    {
      size_t size = stack_size_ ? stack_size_ * 2 : 5;
      failure_point *grown = engine_grow (stack_, size);
      if (grown == nullptr)
        return false;
      stack_ = grown;
      stack_size_ = size;
    }
  stack_[depth_++] = {pc, pos, static_cast<int> (trail_len_)};
  return true;
}

// Positions on the failure stack never decrease from bottom to top, so
// the search for the loop's own failure point stops at the first one below
// the current position.  Finding it at the current position means the
// iteration just ended consumed nothing.
bool
matcher::loop_made_no_progress (int exit, int pos) const
{
  for (size_t k = depth_; k-- > 0;)
    {
      if (stack_[k].pos < pos)
        return false;
      if (stack_[k].pc == exit)
        return true;
    }
  return false;
}

int
matcher::match_at (int start)
{
  // Each attempt starts with every register unset and with empty stacks; the budget and memo are
  // not reset.
  const int none = -1;
  for (int i = 0; i < nslots_; ++i)
    slots_[i] = none;
  depth_ = 0;
  trail_len_ = 0;
  int best_end = -1;
  int pc = 0;
  int pos = start;
  const bool newline_anchor = (pat_->flags & REGEX_FLAG_NEWLINE_ANCHOR) != 0;
  const unsigned long syntax = pat_->syntax;

  for (;;)
    {
      if (--budget_ < 0)
        return -2;
      if (pc >= used_ || prog_[pc] == OP_SUCCEED)
        {
          // A match reaching the stop position cannot be beaten, so it is taken at once. Under
          // REGEX_NO_POSIX_BACKTRACKING the first match found wins.
          if (pos == end_ || (syntax & REGEX_NO_POSIX_BACKTRACKING) != 0)
            {
              memcpy (best_, slots_, sizeof (int) * nslots_);
              return pos - start;
            }
          // Otherwise the longest match so far is kept and backtracking goes on. Example: "a|ab"
          // on "abc" keeps length 1, then 2, and returns 2 once the stack is empty.
          if (pos > best_end)
            {
              best_end = pos;
              memcpy (best_, slots_, sizeof (int) * nslots_);
            }
          goto fail;
        }
      {
        const unsigned char *op = prog_ + pc;
        int next = pc + static_cast<int> (op_length (prog_, pc));
        switch (op[0])
          {
          case OP_NO_OP:
            break;
          case OP_EXACT:
            {
              int count = op[1];
              // Checks the remaining length before reading any byte.
              if (end_ - pos < count)
                goto fail;
              for (int i = 0; i < count; ++i)
                if (tr (at (pos + i)) != op[2 + i])
                  goto fail;
              pos += count;
              break;
            }
          case OP_ANY:
            {
              if (pos >= end_)
                goto fail;
              // '.' tests the raw byte, not its translation.
              unsigned char c = at (pos);
              if ((c == '\n' && !(syntax & REGEX_DOT_NEWLINE))
                  || (c == 0 && (syntax & REGEX_DOT_NOT_NULL)))
                goto fail;
              ++pos;
              break;
            }
          case OP_SET:
          case OP_SET_NOT:
            if (pos >= end_ || set_has (op, tr (at (pos))) != (op[0] == OP_SET))
              goto fail;
            ++pos;
            break;
          case OP_GROUP_START:
            if (!set_slot (op[1], pos))
              return -2;
            break;
          case OP_GROUP_END:
            if (!set_slot (groups_ + op[1], pos))
              return -2;
            break;
          case OP_BACKREF:
            {
              int n = op[1];
              // A group that has not taken part fails the reference. Both sides are translated, so
              // case folding applies to it.
              int s = slots_[n], e = slots_[groups_ + n];
              if (s < 0 || e < s)
                goto fail;
              int len = e - s;
              if (end_ - pos < len)
                goto fail;
              for (int i = 0; i < len; ++i)
                if (tr (at (s + i)) != tr (at (pos + i)))
                  goto fail;
              pos += len;
              break;
            }
          case OP_LINE_START:
            // At position 0 '^' holds unless REGEX_FLAG_NOT_BOL is set. Elsewhere it holds only
            // after a newline, and only with the newline-anchor flag.
            if (pos == 0 ? (pat_->flags & REGEX_FLAG_NOT_BOL) != 0
                         : !(newline_anchor && at (pos - 1) == '\n'))
              goto fail;
            break;
          case OP_LINE_END:
            if (pos == end_ ? (pat_->flags & REGEX_FLAG_NOT_EOL) != 0
                            : !(newline_anchor && at (pos) == '\n'))
              goto fail;
            break;
          case OP_SUBJECT_START:
            // Tests logical position 0 of the whole subject, not the search's starting position.
            if (pos != 0)
              goto fail;
            break;
          case OP_SUBJECT_END:
            if (pos != end_)
              goto fail;
            break;
          case OP_JUMP:
            {
              int target = next + read_offset (op + 1);
              if (target < pc)
                {
                  // The back jump of a loop: repeat only when the pass consumed
                  // something.
                  const unsigned char *head = prog_ + target;
                  // A loop head is an on-failure-jump, or a succeed-n whose counter is 0, so that
                  // only optional passes remain.
                  if (head[0] == OP_ON_FAILURE_JUMP
                      || (head[0] == OP_SUCCEED_N
                          && slots_[counter_slot (target)] == 0))
                    {
                      // The exit is computed from the head's own offset, which sits at the head's
                      // second byte for both 3-byte and 5-byte heads.
                      int exit = target
                                 + static_cast<int> (op_length (prog_, target))
                                 + read_offset (head + 1);
                      // A pass that consumed nothing leaves the loop instead of jumping back, so a
                      // body like "(a*)*" cannot spin.
                      if (loop_made_no_progress (exit, pos))
                        {
                          next = exit;
                          break;
                        }
                    }
                }
              next = target;
              break;
            }
          case OP_JUMP_PAST_ALT:
            next = next + read_offset (op + 1);
            break;
          case OP_ON_FAILURE_JUMP:
          case OP_ON_FAILURE_KEEP:
            // A state already explored has nothing new to give, so it fails straight away.
            if (seen_before (pc, pos))
              goto fail;
            if (!push (next + read_offset (op + 1), pos))
              return -2;
            break;
          case OP_POP_FAILURE_JUMP:
            if (depth_ > 0)
              --depth_;
            next = next + read_offset (op + 1);
            break;
          case OP_MAYBE_POP_JUMP:
            {
              // The target is the loop head, and exit is where its failure point would resume.
              int target = next + read_offset (op + 1);
              int exit = target + 3 + read_offset (prog_ + target + 1);
              // Drops the failure point this loop pushed on the pass just ended. The head then
              // pushes a fresh one, so the loop keeps one point instead of one per byte.
              if (depth_ > 0 && stack_[depth_ - 1].pc == exit)
                --depth_;
              next = target;
              break;
            }
          case OP_DUMMY_FAILURE_JUMP:
            // A pc of -1 marks a dummy, which on backtracking only fails further.
            if (!push (-1, pos))
              return -2;
            next = next + read_offset (op + 1);
            break;
          case OP_PUSH_DUMMY_FAILURE:
            if (!push (-1, pos))
              return -2;
            break;
          case OP_SUCCEED_N:
            {
              int slot = counter_slot (pc);
              // While mandatory passes remain the counter just counts down; after that each pass
              // leaves a failure point at the exit.
              if (slots_[slot] > 0)
                {
                  if (!set_slot (slot, slots_[slot] - 1))
                    return -2;
                }
              else if (!push (next + read_offset (op + 1), pos))
                {
                  return -2;
                }
              break;
            }
          case OP_JUMP_N:
            {
              int slot = counter_slot (pc);
              // An exhausted counter falls through to the exit, which ends the repetition at its
              // upper bound.
              if (slots_[slot] <= 0)
                break;
              if (!set_slot (slot, slots_[slot] - 1))
                return -2;
              int target = next + read_offset (op + 1);
              // Once only optional passes remain, a pass that consumed nothing ends the loop.
              if (slots_[counter_slot (target)] == 0
                  && loop_made_no_progress (next, pos))
                break;
              next = target;
              break;
            }
          case OP_SET_NUMBER_AT:
            {
              int target = next + read_offset (op + 1);
              // Going through set_slot puts the old count on the trail, so backtracking restores
              // it. Entering the repetition again resets its count.
              if (!set_slot (counter_slot (target), read_count (op + 3)))
                return -2;
              break;
            }
          case OP_WORD_CHAR:
            if (pos >= end_ || !is_word (at (pos)))
              goto fail;
            ++pos;
            break;
          case OP_NOT_WORD_CHAR:
            if (pos >= end_ || is_word (at (pos)))
              goto fail;
            ++pos;
            break;
          case OP_WORD_START:
            // A word start needs a word byte at pos and none before it; a word end is the mirror
            // case.
            if (pos >= end_ || !is_word (at (pos))
                || (pos > 0 && is_word (at (pos - 1))))
              goto fail;
            break;
          case OP_WORD_END:
            if (pos == 0 || !is_word (at (pos - 1))
                || (pos < end_ && is_word (at (pos))))
              goto fail;
            break;
          case OP_WORD_BOUND:
          case OP_NOT_WORD_BOUND:
            {
              bool before = pos > 0 && is_word (at (pos - 1));
              bool after = pos < end_ && is_word (at (pos));
              // The two cases share one test: a boundary is where the bytes on either side differ
              // in being word bytes.
              if ((before != after) != (op[0] == OP_WORD_BOUND))
                goto fail;
              break;
            }
          default:
            tovra_unreachable ();
          }
        pc = next;
        continue;
      }
    fail:
      for (;;)
        {
          if (depth_ == 0)
            {
              // With the stack empty the search ends: the longest match kept, or -1.
              if (best_end < 0)
                return -1;
              return best_end - start; // best_ already holds its registers
            }
          // Backtracking steps are charged to the budget too.
          if (--budget_ < 0)
            return -2;
          failure_point fp = stack_[--depth_];
          // Undoes every slot change made after this point was pushed.
          while (trail_len_ > static_cast<size_t> (fp.trail))
            {
              const trail_entry &t = trail_[--trail_len_];
              slots_[t.slot] = t.old;
            }
          if (fp.pc < 0)
            continue; // a dummy: keep failing
          // (An on-failure-jump target records itself when it runs.)
          if (fp.pc < used_ && prog_[fp.pc] != OP_ON_FAILURE_JUMP
              && prog_[fp.pc] != OP_ON_FAILURE_KEEP
              && seen_before (fp.pc, fp.pos))
            continue;
          pc = fp.pc;
          pos = fp.pos;
          break;
        }
    }
}

// Fills REGS after a match of LENGTH at START, by the pattern's register
// mode.  False when the registers cannot be allocated.
bool
fill_registers (regex_pattern *pat, regex_registers *regs, const matcher &m,
                int start, int length)
{
  // Example: 3 groups need 5 registers.
  unsigned needed = static_cast<unsigned> (pat->group_count) + 2;
  unsigned mode = (pat->flags & REGEX_FLAG_REGS_MASK) >> 1;
  // The allocate mode makes fresh arrays of at least 30 entries and switches the pattern to the
  // reallocate mode, so later calls reuse and grow these arrays.
  if (mode == REGEX_REGS_ALLOCATE)
    {
      unsigned count = needed > 30 ? needed : 30;
      int *starts = engine_grow<int> (nullptr, count);
      int *ends = starts ? engine_grow<int> (nullptr, count) : nullptr;
      if (ends == nullptr)
        {
          free (starts);
          return false;
        }
      regs->starts = starts;
      regs->ends = ends;
      regs->count = count;
      pat->flags = static_cast<unsigned char> (
        (pat->flags & ~REGEX_FLAG_REGS_MASK) | (REGEX_REGS_REALLOCATE << 1));
    }
  else if (mode == REGEX_REGS_REALLOCATE)
    {
      // The reallocate mode only grows the arrays. In any other mode the caller's count and arrays
      // are used as they are.
      if (regs->count < needed)
        {
          int *starts = engine_grow (regs->starts, needed);
          if (starts == nullptr)
            return false;
          regs->starts = starts;
          int *ends = engine_grow (regs->ends, needed);
          if (ends == nullptr)
            return false;
          regs->ends = ends;
          regs->count = needed;
        }
    }
  if (regs->count == 0)
    return true;
  regs->starts[0] = start;
  regs->ends[0] = start + length;
  // Registers past the group count, groups that took no part and groups numbered above 255 all get
  // -1.
  for (unsigned i = 1; i < regs->count; ++i)
    {
      bool group = i <= pat->group_count && static_cast<int> (i) <= m.groups ();
      regs->starts[i] = group ? m.group_start (static_cast<int> (i)) : -1;
      regs->ends[i] = group ? m.group_end (static_cast<int> (i)) : -1;
    }
  return true;
}

bool
wants_registers (const regex_pattern *pat, const regex_registers *regs)
{
  return regs != nullptr && (pat->flags & REGEX_FLAG_NO_SUB) == 0;
}

int
clip_stop (int stop, int total)
{
  // Example: a stop of -5 becomes 0, and a stop past the total becomes the total.
  if (stop < 0)
    return 0;
  return stop > total ? total : stop;
}

} // namespace

// ---------------------------------------------------------------------------
// Compilation entry points.

static int
compile_program (const char *text, size_t length, unsigned long syntax,
                 regex_pattern *pat)
{
  // A fresh compiler per call, so no state carries over between compilations.
  compiler c (pat, text, length, syntax);
  return c.run ();
}

int
posix_regex_compile (regex_pattern *pat, const char *text, int cflags)
{
  // The pattern starts from empty fields, so no earlier program, translate table or fastmap in it
  // is used.
  pat->program = nullptr;
  pat->allocated = 0;
  pat->used = 0;
  pat->translate = nullptr;
  pat->group_count = 0;
  pat->flags = 0;
  pat->fastmap = static_cast<char *> (regex_allocator (nullptr, 256));
  if (pat->fastmap == nullptr)
    return REGEX_ESPACE;
  unsigned long syntax = (cflags & REGEX_COMPILE_EXTENDED)
                           ? REGEX_SYNTAX_POSIX_EXTENDED
                           : REGEX_SYNTAX_POSIX_BASIC;
  if (cflags & REGEX_COMPILE_ICASE)
    {
      // Maps each upper-case byte to lower case in the current locale. Compiled literals and
      // subject bytes both go through it.
      pat->translate
        = static_cast<unsigned char *> (regex_allocator (nullptr, 256));
      if (pat->translate == nullptr)
        return REGEX_ESPACE;
      for (int c = 0; c < 256; ++c)
        pat->translate[c]
          = static_cast<unsigned char> (isupper (c) ? tolower (c) : c);
    }
  if (cflags & REGEX_COMPILE_NEWLINE)
    {
      // With REGEX_COMPILE_NEWLINE, '.' and negated lists reject newline, while '^' and '$' also
      // hold next to newlines.
      syntax &= ~REGEX_DOT_NEWLINE;
      syntax |= REGEX_HAT_LISTS_NOT_NEWLINE;
      pat->flags |= REGEX_FLAG_NEWLINE_ANCHOR;
    }
  if (cflags & REGEX_COMPILE_NOSUB)
    pat->flags |= REGEX_FLAG_NO_SUB;
  int code = compile_program (text, strlen (text), syntax, pat);
  // An unmatched ')' is reported as an unmatched '('.
  if (code == REGEX_ERPAREN)
    code = REGEX_EPAREN;
  if (code != REGEX_OK)
    return code;
  // A fastmap that cannot be built is dropped; searches then try every position, which only makes
  // them slower.
  if (regex_compile_fastmap (pat) == -2)
    {
      free (pat->fastmap);
      pat->fastmap = nullptr;
    }
  return REGEX_OK;
}

size_t
posix_regex_error_text (int code, const regex_pattern *, char *buffer,
                        size_t size)
{
  tovra_check (code >= 0 && code <= REGEX_ERPAREN);
  const char *text = regex_error_messages[code];
  size_t length = strlen (text) + 1;
  // With size 0 nothing is written and only the needed length comes back. Example: "No match" with
  // size 4 writes "No " and returns 9.
  if (size != 0)
    {
      if (length > size)
        {
          memcpy (buffer, text, size - 1);
          buffer[size - 1] = 0;
        }
      else
        {
          memcpy (buffer, text, length);
        }
    }
  return length;
}

void
posix_regex_free (regex_pattern *pat)
{
  // Fields are nulled, so a second call frees nothing.
  free (pat->program);
  pat->program = nullptr;
  pat->allocated = 0;
  pat->used = 0;
  free (pat->fastmap);
  pat->fastmap = nullptr;
  pat->flags &= static_cast<unsigned char> (~REGEX_FLAG_FASTMAP_VALID);
  free (pat->translate);
  pat->translate = nullptr;
}

const char *
regex_compile_pattern (const char *text, size_t length, regex_pattern *pat)
{
  // Keeps whatever translate table and fastmap the caller put in PAT, and uses the global syntax
  // bits.
  pat->flags &= static_cast<unsigned char> (~REGEX_FLAG_NO_SUB);
  pat->flags |= REGEX_FLAG_NEWLINE_ANCHOR;
  int code = compile_program (text, length, regex_syntax_options, pat);
  return code == REGEX_OK ? nullptr : regex_error_messages[code];
}

unsigned long
regex_set_syntax (unsigned long syntax)
{
  // Returns the previous bits, so a caller can restore them.
  unsigned long previous = regex_syntax_options;
  regex_syntax_options = syntax;
  return previous;
}

// Marks in the fastmap every (translated) byte that can begin a match, by
// walking every path from the start of the program to its first consuming
// operation.  Paths that reach the end of the program or a back reference
// first make the pattern able to match the empty string.
int
regex_compile_fastmap (regex_pattern *pat)
{
  char *fastmap = pat->fastmap;
  // Without a fastmap buffer nothing is computed, and the valid flag stays clear.
  if (fastmap == nullptr)
    return 0;
  build_word_table ();
  memset (fastmap, 0, 256);
  pat->flags &= static_cast<unsigned char> (~REGEX_FLAG_CAN_BE_NULL);
  const unsigned char *prog = pat->program;
  const size_t used = pat->used;
  const unsigned char *tr = pat->translate;
  bool can_be_null = false;

  size_t *work = nullptr;
  size_t work_size = 0, work_len = 0;
  unsigned char *seen = nullptr;
  // Each program position is visited once over all paths, since the bytes that can start a match
  // from a position do not depend on how it was reached.
  if (used > 0)
    {
      seen = static_cast<unsigned char *> (
        regex_allocator (nullptr, used / 8 + 1));
      if (seen == nullptr)
        return -2;
      memset (seen, 0, used / 8 + 1);
    }
  const size_t limit
    = WORDS_PER_FAILURE
      * static_cast<size_t> (regex_max_failures > 0 ? regex_max_failures : 0);
  auto add_path = [&] (size_t pc) -> bool {
    if (work_len == work_size)
      {
        size_t size = work_size ? work_size * 2 : 5;
        // Refuses to grow the work list beyond the limit drawn from regex_max_failures; the result
        // is then -2.
        if (work_size > limit)
          return false;
        size_t *grown = engine_grow (work, size);
        if (grown == nullptr)
          return false;
        work = grown;
        work_size = size;
      }
    work[work_len++] = pc;
    return true;
  };
  auto mark_raw = [&] (bool (*accepts) (const regex_pattern *, int)) {
    for (int b = 0; b < 256; ++b)
      if (accepts (pat, b))
        fastmap[tr ? tr[b] : b] = 1;
  };
  int result = 0;
  if (!add_path (0))
    result = -2;
  while (result == 0 && work_len > 0)
    {
      size_t pc = work[--work_len];
      for (;;)
        {
          // Running off the end of the program without consuming means the empty string can match.
          if (pc >= used)
            {
              can_be_null = true;
              break;
            }
          if (seen[pc / 8] & (1u << (pc % 8)))
            break;
          seen[pc / 8] |= static_cast<unsigned char> (1u << (pc % 8));
          const unsigned char *op = prog + pc;
          size_t next = pc + op_length (prog, pc);
          bool stop = true;
          switch (op[0])
            {
            case OP_SUCCEED:
              can_be_null = true;
              break;
            case OP_EXACT:
              if (op[1] == 0)
                {
                  stop = false;
                  break;
                }
              // The stored first byte is already translated.
              fastmap[op[2]] = 1;
              break;
            case OP_SET:
            case OP_SET_NOT:
              for (unsigned v = 0; v < 256; ++v)
                if (set_has (op, v) == (op[0] == OP_SET))
                  fastmap[v] = 1;
              break;
            case OP_ANY:
              mark_raw ([] (const regex_pattern *p, int b) {
                return !((b == '\n' && !(p->syntax & REGEX_DOT_NEWLINE))
                         || (b == 0 && (p->syntax & REGEX_DOT_NOT_NULL)));
              });
              break;
            case OP_WORD_CHAR:
              mark_raw (
                [] (const regex_pattern *, int b) { return is_word (b); });
              break;
            case OP_NOT_WORD_CHAR:
              mark_raw (
                [] (const regex_pattern *, int b) { return !is_word (b); });
              break;
            // A back reference could match anything, including nothing, so every byte is marked.
            case OP_BACKREF:
              memset (fastmap, 1, 256);
              can_be_null = true;
              break;
            case OP_JUMP:
            case OP_JUMP_PAST_ALT:
            case OP_POP_FAILURE_JUMP:
            case OP_MAYBE_POP_JUMP:
            case OP_DUMMY_FAILURE_JUMP:
              pc = jump_target (prog, pc);
              continue;
            // Both the branch target (queued) and the fall-through are followed. Counted
            // operations are treated the same whatever their counter; marking extra bytes only
            // costs skipped positions.
            case OP_ON_FAILURE_JUMP:
            case OP_ON_FAILURE_KEEP:
            case OP_SUCCEED_N:
            case OP_JUMP_N:
              if (!add_path (jump_target (prog, pc)))
                result = -2;
              stop = result != 0;
              break;
            // Anchors, group markers and counter settings are assumed to hold, and the walk
            // continues past them.
            default: // operations that consume nothing
              stop = false;
              break;
            }
          if (stop)
            break;
          pc = next;
        }
    }
  free (work);
  free (seen);
  if (result != 0)
    return result;
  if (can_be_null)
    pat->flags |= REGEX_FLAG_CAN_BE_NULL;
  pat->flags |= REGEX_FLAG_FASTMAP_VALID;
  return 0;
}

// ---------------------------------------------------------------------------
// Searching and matching.

// One attempt at POSITION; fills the registers on a match.
static int
match_once (regex_pattern *pat, matcher *m, int position, regex_registers *regs)
{
  // Registers are filled only on a match. A failure to allocate them turns the match into -2.
  int length = m->match_at (position);
  if (length >= 0 && wants_registers (pat, regs)
      && !fill_registers (pat, regs, *m, position, length))
    return -2;
  return length;
}

int
regex_search_two (regex_pattern *pat, const char *first, int first_size,
                  const char *second, int second_size, int start, int range,
                  regex_registers *regs, int stop)
{
  // A null string counts as empty.
  if (first == nullptr)
    first_size = 0;
  if (second == nullptr)
    second_size = 0;
  // Both sizes must be non-negative and their sum must fit in an int.
  if (first_size < 0 || second_size < 0 || first_size > INT_MAX - second_size)
    return -1;
  int total = first_size + second_size;
  if (start < 0 || start > total)
    return -1;
  // Clamps the range so that start + range stays within 0..total. Example: start 5 with range -10
  // becomes range -5.
  if (range > 0 && range > total - start)
    range = total - start;
  if (range < 0 && range < -start)
    range = -start;
  // A pattern starting with a subject anchor, or with '^' when '^' cannot hold after newlines, can
  // match only at position 0.
  if (pat->used > 0
      && (pat->program[0] == OP_SUBJECT_START
          || (pat->program[0] == OP_LINE_START
              && (pat->flags & REGEX_FLAG_NEWLINE_ANCHOR) == 0)))
    {
      // Only position 0 can match.  A backward range that reaches it still
      // gets that one try.
      if (start > 0 && !(range < 0 && start + range <= 0))
        return -1;
      start = 0;
      range = 0;
    }
  // A fastmap made stale by recompilation is rebuilt before use.
  if (pat->fastmap != nullptr && (pat->flags & REGEX_FLAG_FASTMAP_VALID) == 0
      && regex_compile_fastmap (pat) == -2)
    return -2;
  stop = clip_stop (stop, total);
  const auto *s1 = reinterpret_cast<const unsigned char *> (first);
  const auto *s2 = reinterpret_cast<const unsigned char *> (second);
  auto at = [&] (int i) { return i < first_size ? s1[i] : s2[i - first_size]; };
  const unsigned char *tr = pat->translate;
  const char *fastmap
    = (pat->flags & REGEX_FLAG_FASTMAP_VALID) ? pat->fastmap : nullptr;
  const bool can_be_null = (pat->flags & REGEX_FLAG_CAN_BE_NULL) != 0;

  // One matcher for all positions shares the budget and branch memo across the search.
  matcher m (pat, s1, first_size, s2, second_size, stop);
  if (!m.prepare ())
    return -2;
  for (;;)
    {
      bool try_here = true;
      // Positions are skipped by the fastmap only when the pattern cannot match the empty string.
      if (fastmap != nullptr && !can_be_null)
        {
          if (start < total && range > 0)
            {
              int limit = start + range;
              // A forward search jumps to the next position whose byte can begin a match, within
              // the range.
              while (start < limit
                     && !fastmap[tr ? tr[at (start)] : at (start)])
                ++start;
              range = limit - start;
            }
          if (start >= total)
            {
              // At the end of the subject nothing can match. A forward search is over; a backward
              // one moves on to earlier positions.
              if (range >= 0)
                return -1;
              try_here = false;
            }
          else if (!fastmap[tr ? tr[at (start)] : at (start)])
            {
              try_here = false;
            }
        }
      // Positions past the stop are not tried.
      if (try_here && start <= stop)
        {
          int length = match_once (pat, &m, start, regs);
          if (length >= 0)
            return start;
          if (length == -2)
            return -2;
        }
      // The range counts the positions left; 0 means the last one has been tried.
      if (range == 0)
        break;
      if (range > 0)
        {
          --range;
          ++start;
        }
      else
        {
          ++range;
          --start;
        }
    }
  return -1;
}

int
regex_search (regex_pattern *pat, const char *subject, int size, int start,
              int range, regex_registers *regs)
{
  // The subject is passed as the second part, with the stop at its size.
  return regex_search_two (pat, nullptr, 0, subject, size, start, range, regs,
                           size);
}

int
regex_match_two (regex_pattern *pat, const char *first, int first_size,
                 const char *second, int second_size, int position,
                 regex_registers *regs, int stop)
{
  if (first == nullptr)
    first_size = 0;
  if (second == nullptr)
    second_size = 0;
  if (first_size < 0 || second_size < 0 || first_size > INT_MAX - second_size)
    return -1;
  int total = first_size + second_size;
  if (position < 0 || position > total)
    return -1;
  stop = clip_stop (stop, total);
  // The result is the match length at POSITION, not a position.
  if (position > stop)
    return -1;
  matcher m (pat, reinterpret_cast<const unsigned char *> (first), first_size,
             reinterpret_cast<const unsigned char *> (second), second_size,
             stop);
  if (!m.prepare ())
    return -2;
  return match_once (pat, &m, position, regs);
}

int
regex_match (regex_pattern *pat, const char *subject, int size, int position,
             regex_registers *regs)
{
  return regex_match_two (pat, nullptr, 0, subject, size, position, regs, size);
}

void
regex_set_registers (regex_pattern *pat, regex_registers *regs, unsigned count,
                     int *starts, int *ends)
{
  // Clears the register mode bits. A nonzero count selects the reallocate mode, in which
  // fill_registers may grow the caller's arrays through regex_allocator.
  pat->flags &= static_cast<unsigned char> (~REGEX_FLAG_REGS_MASK);
  if (count != 0)
    {
      pat->flags |= static_cast<unsigned char> (REGEX_REGS_REALLOCATE << 1);
      regs->count = count;
      regs->starts = starts;
      regs->ends = ends;
    }
  else
    {
      regs->count = 0;
      regs->starts = nullptr;
      regs->ends = nullptr;
    }
}

int
posix_regex_execute (const regex_pattern *pattern, const char *subject,
                     size_t n, regex_submatch matches[], int eflags)
{
  // Flags for this call are set on a copy, so PATTERN itself is not changed; the copy shares its
  // program and fastmap buffers.
  regex_pattern copy = *pattern;
  copy.flags &= static_cast<unsigned char> (
    ~(REGEX_FLAG_NOT_BOL | REGEX_FLAG_NOT_EOL | REGEX_FLAG_REGS_MASK));
  if (eflags & REGEX_EXEC_NOTBOL)
    copy.flags |= REGEX_FLAG_NOT_BOL;
  if (eflags & REGEX_EXEC_NOTEOL)
    copy.flags |= REGEX_FLAG_NOT_EOL;
  // The fixed mode fills exactly the n registers given.
  copy.flags |= static_cast<unsigned char> (REGEX_REGS_FIXED << 1);
  // A search that gave up (-2: the backtracking stack or the work budget ran
  // out, or memory did) has not shown that nothing matches, so it is
  // reported as REGEX_ESPACE rather than as no match.
  auto outcome = [] (int found) {
    return found >= 0 ? REGEX_OK : found == -2 ? REGEX_ESPACE : REGEX_NOMATCH;
  };
  size_t length = strlen (subject);
  if (length > static_cast<size_t> (INT_MAX))
    return REGEX_ESPACE;
  int size = static_cast<int> (length);
  // With no submatches wanted, the search runs without registers.
  if ((copy.flags & REGEX_FLAG_NO_SUB) != 0 || n == 0)
    return outcome (regex_search (&copy, subject, size, 0, size, nullptr));
  // Both arrays live in one block of 2n ints, so 2n must fit in an int.
  if (n > static_cast<size_t> (INT_MAX) / 2)
    return REGEX_ESPACE;
  regex_registers regs;
  regs.count = static_cast<unsigned> (n);
  regs.starts = engine_grow<int> (nullptr, 2 * n);
  if (regs.starts == nullptr)
    return REGEX_ESPACE;
  regs.ends = regs.starts + n;
  int found = regex_search (&copy, subject, size, 0, size, &regs);
  if (found >= 0)
    {
      // MATCHES is written only on a match.
      for (size_t i = 0; i < n; ++i)
        {
          matches[i].start = regs.starts[i];
          matches[i].end = regs.ends[i];
        }
    }
  free (regs.starts);
  return outcome (found);
}

// ---------------------------------------------------------------------------
// The minimal interface over one static pattern.

static regex_pattern simple_pattern;
// Set once any compilation has been attempted, including one that failed.
static bool simple_compiled = false;
// Tells whether the last compilation succeeded.
static bool simple_usable = false;

const char *
regex_compile_simple (const char *text)
{
  // A null text reuses the previous pattern. It reports success whenever any earlier compilation
  // was attempted, even one that failed.
  if (text == nullptr)
    return simple_compiled ? nullptr : "No previous regular expression";
  simple_compiled = true;
  if (simple_pattern.program == nullptr)
    {
      // The program buffer starts at 200 bytes; reserve grows it further from that size.
      simple_pattern.program
        = static_cast<unsigned char *> (regex_allocator (nullptr, 200));
      if (simple_pattern.program == nullptr)
        return regex_error_messages[REGEX_ESPACE];
      simple_pattern.allocated = 200;
    }
  if (simple_pattern.fastmap == nullptr)
    {
      simple_pattern.fastmap
        = static_cast<char *> (regex_allocator (nullptr, 256));
      if (simple_pattern.fastmap == nullptr)
        return regex_error_messages[REGEX_ESPACE];
    }
  simple_pattern.flags |= REGEX_FLAG_NEWLINE_ANCHOR;
  int code = compile_program (text, strlen (text), regex_syntax_options,
                              &simple_pattern);
  simple_usable = code == REGEX_OK;
  return code == REGEX_OK ? nullptr : regex_error_messages[code];
}

int
regex_exec_simple (const char *subject)
{
  // Returns 0 when nothing has been compiled or the last pattern was bad.
  if (!simple_usable)
    return 0; // nothing compiled, or the last pattern was bad
  size_t length = strlen (subject);
  if (length > static_cast<size_t> (INT_MAX))
    return 0;
  int size = static_cast<int> (length);
  // 1 for a match. A search that gave up (-2) also yields 0.
  return regex_search (&simple_pattern, subject, size, 0, size, nullptr) >= 0;
}
