// The suite's own regular-expression engine: POSIX basic and extended
// syntax (plus a few extra operators) compiled to a byte-code program, run by
// a backtracking matcher that finds the leftmost-longest match and its groups.
#ifndef UTILITY_REGEX_H
#define UTILITY_REGEX_H

#include <cstddef>

// Syntax bits.  A compiled pattern keeps the set it was compiled with.
constexpr unsigned long REGEX_BACKSLASH_ESCAPE_IN_LISTS
  = 0x1;                                          // `\` escapes inside [ ]
constexpr unsigned long REGEX_BK_PLUS_QM = 0x2;   // `\+` `\?` are the operators
constexpr unsigned long REGEX_CHAR_CLASSES = 0x4; // [:name:] inside brackets
constexpr unsigned long REGEX_CONTEXT_INDEP_ANCHORS
  = 0x8; // `^` `$` anchor anywhere
constexpr unsigned long REGEX_CONTEXT_INDEP_OPS
  = 0x10; // `*` `+` `?` operators anywhere
constexpr unsigned long REGEX_CONTEXT_INVALID_OPS
  = 0x20; // ... and an error with nothing before
constexpr unsigned long REGEX_DOT_NEWLINE = 0x40;  // `.` matches a newline
constexpr unsigned long REGEX_DOT_NOT_NULL = 0x80; // `.` does not match NUL
constexpr unsigned long REGEX_HAT_LISTS_NOT_NEWLINE
  = 0x100; // [^...] does not match a newline
constexpr unsigned long REGEX_INTERVALS = 0x200;   // {m,n} is recognised
constexpr unsigned long REGEX_LIMITED_OPS = 0x400; // no `+`, `?`, `|` operators
constexpr unsigned long REGEX_NEWLINE_ALT
  = 0x800; // a newline separates alternatives
constexpr unsigned long REGEX_NO_BK_BRACES = 0x1000; // { } rather than \{ \}
constexpr unsigned long REGEX_NO_BK_PARENS = 0x2000; // ( ) rather than \( \)
constexpr unsigned long REGEX_NO_BK_REFS = 0x4000;   // \1 .. \9 are ordinary
constexpr unsigned long REGEX_NO_BK_VBAR = 0x8000;   // | rather than \|
constexpr unsigned long REGEX_NO_EMPTY_RANGES = 0x10000; // z-a is an error
constexpr unsigned long REGEX_UNMATCHED_RIGHT_PAREN_ORD = 0x20000;
constexpr unsigned long REGEX_NO_POSIX_BACKTRACKING
  = 0x40000; // first match, not longest
constexpr unsigned long REGEX_NO_EXTRA_OPS
  = 0x80000; // \w \W \b \B \< \> \` \' ordinary
constexpr unsigned long REGEX_INVALID_INTERVAL_ORD
  = 0x200000; // bad interval is ordinary text

constexpr unsigned long REGEX_SYNTAX_POSIX_BASIC = 0x102C6;
constexpr unsigned long REGEX_SYNTAX_POSIX_EXTENDED = 0x3B2FC;

// Error codes; their texts are regex_error_messages[code].
enum regex_error_code
{
  REGEX_OK = 0,
  REGEX_NOMATCH = 1,
  REGEX_BADPAT = 2,
  REGEX_ECOLLATE = 3,
  REGEX_ECTYPE = 4,
  REGEX_EESCAPE = 5,
  REGEX_ESUBREG = 6,
  REGEX_EBRACK = 7,
  REGEX_EPAREN = 8,
  REGEX_EBRACE = 9,
  REGEX_BADBR = 10,
  REGEX_ERANGE = 11,
  REGEX_ESPACE = 12,
  REGEX_BADRPT = 13,
  REGEX_EEND = 14,
  REGEX_ESIZE = 15,
  REGEX_ERPAREN = 16,
};

// Flags of posix_regex_compile.
constexpr int REGEX_COMPILE_EXTENDED = 1;
constexpr int REGEX_COMPILE_ICASE = 2;
constexpr int REGEX_COMPILE_NEWLINE = 4;
constexpr int REGEX_COMPILE_NOSUB = 8;

// Flags of posix_regex_execute.
constexpr int REGEX_EXEC_NOTBOL = 1;
constexpr int REGEX_EXEC_NOTEOL = 2;

// Bits of regex_pattern::flags.
constexpr unsigned char REGEX_FLAG_CAN_BE_NULL = 0x01;
constexpr unsigned char REGEX_FLAG_REGS_MASK
  = 0x06; // register allocation mode << 1
constexpr unsigned char REGEX_FLAG_FASTMAP_VALID = 0x08;
constexpr unsigned char REGEX_FLAG_NO_SUB = 0x10;
constexpr unsigned char REGEX_FLAG_NOT_BOL = 0x20;
constexpr unsigned char REGEX_FLAG_NOT_EOL = 0x40;
constexpr unsigned char REGEX_FLAG_NEWLINE_ANCHOR = 0x80;

// Register allocation modes (stored in bits 1 and 2 of the flags).
constexpr unsigned REGEX_REGS_ALLOCATE = 0;
constexpr unsigned REGEX_REGS_REALLOCATE = 1;
constexpr unsigned REGEX_REGS_FIXED = 2;

// A compiled pattern.  Zero-initialise before the first compilation.
struct regex_pattern
{
  unsigned char *program; // byte code (heap, owned)
  size_t allocated;       // size of the program buffer
  size_t used;            // bytes of program
  unsigned long syntax;   // syntax bits it was compiled with
  char *fastmap;          // 256 bytes, or null
  unsigned char
    *translate;        // 256-byte table applied to pattern and subject, or null
  size_t group_count;  // number of parenthesised groups
  unsigned char flags; // REGEX_FLAG_*
};

// Start and end offsets of the whole match (entry 0) and of each group;
// -1 for a group that took no part.
struct regex_registers
{
  unsigned count;
  int *starts;
  int *ends;
};

struct regex_submatch
{
  int start;
  int end;
};

extern const char *const regex_error_messages[17];

// Syntax used by regex_compile_pattern and regex_compile_simple; starts at 0.
extern unsigned long regex_syntax_options;

// Failure points' worth of backtracking stack allowed (the stack may hold
// 19 times this many words) before a match gives up with -2.  It also sets
// the total work one search or match call may do (4096 steps per failure
// point plus 256 per subject byte), so that hostile patterns end with -2
// rather than running unbounded.
extern int regex_max_failures;

// The engine allocates with plain (null-returning) allocation and reports
// exhaustion as an error code.  This is the allocator it uses: realloc
// semantics, null block for a fresh allocation.  Tests replace it to reach
// the out-of-memory paths; everything it returns is released with free().
extern void *(*regex_allocator) (void *block, size_t size);

// POSIX interface.  posix_regex_execute returns 0 for a match,
// REGEX_NOMATCH when nothing matches, and REGEX_ESPACE when the matcher gave
// up before it knew (the limits above, or memory).
int posix_regex_compile (regex_pattern *pattern, const char *text, int cflags);
int posix_regex_execute (const regex_pattern *pattern, const char *subject,
                         size_t n, regex_submatch matches[], int eflags);
size_t posix_regex_error_text (int code, const regex_pattern *pattern,
                               char *buffer, size_t size);
void posix_regex_free (regex_pattern *pattern);

// Counted interface.
const char *regex_compile_pattern (const char *text, size_t length,
                                   regex_pattern *pattern);
unsigned long regex_set_syntax (unsigned long syntax);
int regex_compile_fastmap (regex_pattern *pattern);
int regex_search (regex_pattern *pattern, const char *subject, int size,
                  int start, int range, regex_registers *registers);
int regex_search_two (regex_pattern *pattern, const char *first, int first_size,
                      const char *second, int second_size, int start, int range,
                      regex_registers *registers, int stop);
int regex_match (regex_pattern *pattern, const char *subject, int size,
                 int position, regex_registers *registers);
int regex_match_two (regex_pattern *pattern, const char *first, int first_size,
                     const char *second, int second_size, int position,
                     regex_registers *registers, int stop);
void regex_set_registers (regex_pattern *pattern, regex_registers *registers,
                          unsigned count, int *starts, int *ends);

// Minimal interface over one static pattern.
const char *regex_compile_simple (const char *text);
int regex_exec_simple (const char *subject);

#endif
