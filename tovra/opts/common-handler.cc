// The handler of the language-independent options: help requests, groups
// of options switched together, list arguments (sanitizers, alignments,
// comma lists), debug-format selection and the diagnostic settings, which
// it writes into the diagnostic context.

#include "tovra/opts/common-handler.h"
#include "tovra/opts/rule-macros.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>

#include "tovra/diagnostic.h"
#include "tovra/opt-suggestions.h"
#include "tovra/spellcheck.h"
#include "utility/check.h"
#include "utility/checked-alloc.h"
#include "utility/obstack.h"

// Arguments of each --help= option, pushed in command-line order by common_handle_option; the
// stored pointers are the decoded arguments themselves, not copies. Printing them is left to the
// reader of this vector.
vec<const char *> help_option_arguments;
// Set by -fcanon-prefix-map and cleared by its negative form; common_handle_option writes it
// outside the options structure.
bool flag_canon_prefix_map;

// Called for -fdiagnostics-format= with the diagnostic context, a base file name, the chosen
// format code and whether JSON formatting was asked for. It starts as
// diagnostic_output_format_init, and assigning another function of the same signature replaces
// what that option does.
void (*diagnostics_format_hook) (diagnostic_context *context,
                                 const char *base_file_name, int code,
                                 bool formatted)
  = diagnostic_output_format_init;

// Builds one table row: name, flag bits, name length, and whether the name is allowed in recover
// lists and in trap lists. The length comes from the literal's size minus its terminator, so
// "leak" gives 4 without a strlen at run time.
#define SAN(NAME, FLAG, RECOVER, TRAP)                                         \
  {                                                                            \
    NAME, FLAG, sizeof (NAME) - 1, RECOVER, TRAP                               \
  }

// Every scan walks these rows in order and stops at the null-named row. Order matters to
// sanitizer_name_for, which returns the first row whose bits all lie in a set: "shift" (0x60)
// comes before "shift-base" (0x20) and "shift-exponent" (0x40), so a set holding both bits is
// named "shift".
const sanitizer_entry sanitizer_table[]
  = {SAN ("address", 0x3, true, false),
     SAN ("hwaddress", 0x30000000, true, false),
     SAN ("kernel-address", 0x5, true, false),
     SAN ("kernel-hwaddress", 0x50000000, true, false),
     SAN ("pointer-compare", 0x4000000, true, false),
     SAN ("pointer-subtract", 0x8000000, true, false),
     SAN ("thread", 0x8, false, false),
     SAN ("leak", 0x10, false, false),
     SAN ("shift", 0x60, true, true),
     SAN ("shift-base", 0x20, true, true),
     SAN ("shift-exponent", 0x40, true, true),
     SAN ("integer-divide-by-zero", 0x80, true, true),
     SAN ("undefined", 0x37e7fe0, true, true),
     SAN ("unreachable", 0x100, false, true),
     SAN ("vla-bound", 0x200, true, true),
     SAN ("return", 0x800, false, true),
     SAN ("null", 0x400, true, true),
     SAN ("signed-integer-overflow", 0x1000, true, true),
     SAN ("bool", 0x2000, true, true),
     SAN ("enum", 0x4000, true, true),
     SAN ("float-divide-by-zero", 0x8000, true, true),
     SAN ("float-cast-overflow", 0x10000, true, true),
     SAN ("bounds", 0x20000, true, true),
     SAN ("bounds-strict", 0x820000, true, true),
     SAN ("alignment", 0x40000, true, true),
     SAN ("nonnull-attribute", 0x80000, true, true),
     SAN ("returns-nonnull-attribute", 0x100000, true, true),
     SAN ("object-size", 0x200000, true, true),
     SAN ("vptr", 0x400000, true, false),
     SAN ("pointer-overflow", 0x1000000, true, true),
     SAN ("builtin", 0x2000000, true, true),
     SAN ("shadow-call-stack", 0x80000000u, false, false),
     SAN ("all", 0xffffffffu, true, true),
     {nullptr, 0, 0, false, false}};
#undef SAN

// The rows before the null terminator; with the table above that is 33.
const unsigned sanitizer_table_size
  = sizeof sanitizer_table / sizeof sanitizer_table[0] - 1;

// Maps each -fzero-call-used-regs= name to its value. There is no terminator row, and
// parse_zero_call_used_regs walks all 13 rows by range.
const zero_call_used_regs_entry zero_call_used_regs_table[]
  = {{"skip", 0x1},           {"used-gpr-arg", 0x1e}, {"used-gpr", 0x16},
     {"used-arg", 0x1a},      {"used", 0x12},         {"all-gpr-arg", 0x1c},
     {"all-gpr", 0x14},       {"all-arg", 0x18},      {"all", 0x10},
     {"leafy-gpr-arg", 0x3c}, {"leafy-gpr", 0x34},    {"leafy-arg", 0x38},
     {"leafy", 0x30}};
const unsigned zero_call_used_regs_table_size
  = sizeof zero_call_used_regs_table / sizeof zero_call_used_regs_table[0];

// Indexed by the bit position of a single format bit: debug_set_to_format (0x8) is 3, which names
// "ctf". Index 0, "none", stands for the empty set.
const char *const debug_format_names[]
  = {"none", "dwarf-2", "vms", "ctf", "btf"};

// Front-end marks, in the order of options_struct::front_end_marks.
enum
{
  // Each value indexes opts->front_end_marks. A nonzero byte there makes set_fast_math_flags and
  // set_unsafe_math_optimizations_flags leave the matching option as it is.
  MARK_ASSOCIATIVE_MATH,
  MARK_CX_LIMITED_RANGE,
  MARK_EXCESS_PRECISION,
  MARK_FINITE_MATH_ONLY,
  MARK_MATH_ERRNO,
  MARK_RECIPROCAL_MATH,
  MARK_ROUNDING_MATH,
  MARK_SIGNALING_NANS,
  MARK_SIGNED_ZEROS,
  MARK_TRAPPING_MATH,
  MARK_UNSAFE_MATH_OPTIMIZATIONS
};

// Gives the int variable of option CODE in the options structure as an lvalue, so it can be read,
// assigned or have its address taken. It only works where a variable named opts is in scope.
#define IV(CODE) option_int (opts, CODE)

// A copy of ARG that lives as long as the options (null stays null).
static const char *
xstrdup_option (const char *arg)
{
  // A null argument gives null rather than a copy, so callers can pass an absent option argument
  // straight through.
  if (arg == nullptr)
    return nullptr;
  // The copy, terminator included, is allocated on option_obstack. It is never freed on its own.
  return static_cast<const char *> (
    obstack_copy (&option_obstack, arg, strlen (arg) + 1));
}

// ---------------------------------------------------------------------
// Groups of options.

static void
set_unsafe_math_optimizations_flags (options_struct *opts, int v)
{
  // A nonzero v turns trapping math and signed zeros off and associative and reciprocal math on;
  // zero does the reverse. Each option changes only while its mark is clear.
  const unsigned char *marks = opts->front_end_marks;
  if (!marks[MARK_TRAPPING_MATH])
    IV (OPT_ftrapping_math) = !v;
  if (!marks[MARK_SIGNED_ZEROS])
    IV (OPT_fsigned_zeros) = !v;
  if (!marks[MARK_ASSOCIATIVE_MATH])
    IV (OPT_fassociative_math) = v;
  if (!marks[MARK_RECIPROCAL_MATH])
    IV (OPT_freciprocal_math) = v;
}

// Turning fast math on sets all eight options it covers. Turning it off (v zero) resets only
// unsafe math, finite math and math errno; excess precision, signaling NaNs, rounding math and
// limited complex range are left as they are.
static void
set_fast_math_flags (options_struct *opts, int v)
{
  const unsigned char *marks = opts->front_end_marks;
  if (!marks[MARK_UNSAFE_MATH_OPTIMIZATIONS])
    {
      IV (OPT_funsafe_math_optimizations) = v;
      // The unsafe-math group runs only when its own mark is clear. A front end that fixed unsafe
      // math therefore also keeps -ffast-math from touching trapping math, signed zeros,
      // associative and reciprocal math.
      set_unsafe_math_optimizations_flags (opts, v);
    }
  if (!marks[MARK_FINITE_MATH_ONLY])
    IV (OPT_ffinite_math_only) = v;
  if (!marks[MARK_MATH_ERRNO])
    IV (OPT_fmath_errno) = !v;
  if (v)
    {
      if (!marks[MARK_EXCESS_PRECISION])
        IV (OPT_fexcess_precision_) = 1;
      if (!marks[MARK_SIGNALING_NANS])
        IV (OPT_fsignaling_nans) = 0;
      if (!marks[MARK_ROUNDING_MATH])
        IV (OPT_frounding_math) = 0;
      if (!marks[MARK_CX_LIMITED_RANGE])
        IV (OPT_fcx_limited_range) = 1;
    }
}

// Applies VALUE to each listed optimisation through SET_UNLESS_USER. It is reached from the
// auto-profile and profile-use cases of common_handle_option, which pass 1 for the forms with an
// argument.
void
enable_profile_feedback_optimizations (options_struct *opts,
                                       options_struct *opts_set, int value)
{
  static const size_t first[]
    = {OPT_fbranch_probabilities, OPT_fprofile_values, OPT_funroll_loops,
       OPT_fpeel_loops,           OPT_ftracer,         OPT_fvpt,
       OPT_finline_functions,     OPT_fipa_cp};
  for (size_t code : first)
    SET_UNLESS_USER (code, value);
  // The two cloning and bit propagation options are only ever switched on here; a zero value
  // leaves them as they were.
  if (value)
    {
      SET_UNLESS_USER (OPT_fipa_cp_clone, 1);
      SET_UNLESS_USER (OPT_fipa_bit_cp, 1);
    }
  static const size_t second[]
    = {OPT_fpredictive_commoning,     OPT_fsplit_loops,
       OPT_funswitch_loops,           OPT_fgcse_after_reload,
       OPT_ftree_loop_vectorize,      OPT_ftree_slp_vectorize,
       OPT_fversion_loops_for_strides};
  for (size_t code : second)
    SET_UNLESS_USER (code, value);
  // The vectoriser cost model is set to -1 whatever VALUE is, so even a disabling call changes it
  // unless the user set it.
  SET_UNLESS_USER (OPT_fvect_cost_model_, -1);
  static const size_t third[]
    = {OPT_ftree_loop_distribute_patterns, OPT_floop_interchange,
       OPT_floop_unroll_and_jam, OPT_ftree_loop_distribution};
  for (size_t code : third)
    SET_UNLESS_USER (code, value);
}

// ---------------------------------------------------------------------
// Lists.

unsigned
split_comma_list (void **holder, const char *text)
{
  // *holder is an untyped slot for a vec of string pointers. It is created on first use and stored
  // back, so later calls append to the same list.
  vec<const char *> *v = static_cast<vec<const char *> *> (*holder);
  if (v == nullptr)
    {
      v = new vec<const char *> ();
      v->reserve (1);
      *holder = v;
    }
  // The parts point into this copy, which lives as long as the list.
  unsigned before = v->length ();
  // One writable copy is split in place: out never runs ahead of p, so each part is written over
  // characters already read and ends at a written terminator.
  char *copy = strdup_or_die (text);
  char *part = copy;
  char *out = copy;
  const char *p = copy;
  while (*p)
    {
      // A backslash followed by a comma becomes a literal comma and the backslash is dropped; any
      // other backslash is kept. "a\,b,c" gives the parts "a,b" and "c".
      if (*p == '\\' && p[1] == ',')
        {
          *out++ = ',';
          p += 2;
          continue;
        }
      // A comma ends the current part, which is terminated in place and pushed before scanning
      // goes on.
      if (*p == ',')
        {
          *out++ = '\0';
          v->safe_push (part);
          p++;
          // A trailing comma ends the scan without an empty part, so "a," gives only "a".
          if (*p == '\0')
            {
              part = out;
              break;
            }
          // The character after a separator belongs to the next part as
          // it is.
          part = out;
          *out++ = *p++;
          // Because that character is copied before any test, "a,,b" gives the parts "a" and ",b".
          continue;
        }
      *out++ = *p++;
    }
  *out = '\0';
  // The last part is pushed only if it is non-empty, so an empty TEXT adds nothing to the list.
  if (*part)
    v->safe_push (part);
  // The first part pushed starts the copy; without any, nothing uses it.
  if (v->length () == before)
    free (copy);
  // The result is the list's whole length, earlier calls' parts included, not the number this call
  // added.
  return v->length ();
}

// ---------------------------------------------------------------------
// Debug formats.

int
debug_set_to_format (uint32_t bits)
{
  // The empty set maps to index 0, the "none" name.
  if (bits == 0)
    return 0;
  // Precondition: exactly one bit is set, and it lies below 0x40.
  tovra_check ((bits & (bits - 1)) == 0 && bits < 0x40);
  // Counts trailing zero bits by shifting: 0x10 is shifted four times and gives 4, which names
  // "btf".
  int n = 0;
  while (!(bits & 1))
    {
      bits >>= 1;
      n++;
    }
  return n;
}

int
debug_format_count (uint32_t bits)
{
  // Each pass clears the lowest set bit, so the loop runs once per format: 0xa passes twice and
  // gives 2.
  int n = 0;
  for (; bits; bits &= bits - 1)
    n++;
  return n;
}

const char *
debug_format_names_text (uint32_t bits)
{
  // A single static buffer: each call overwrites it, and a returned pointer stays valid only until
  // the next call. The longest result, "dwarf-2 vms ctf btf", fits well within it.
  static char buffer[64];
  buffer[0] = '\0';
  if (bits == 0)
    {
      strcpy (buffer, "none");
      return buffer;
    }
  // Only these four bits are named, in the order of debug_format_names from index 1; any other bit
  // is skipped. For example, 0xa gives "dwarf-2 ctf".
  static const uint32_t format_bits[] = {0x2, 0x4, 0x8, 0x10};
  for (unsigned i = 0; i < 4; i++)
    if (bits & format_bits[i])
      {
        if (buffer[0])
          strcat (buffer, " ");
        strcat (buffer, debug_format_names[i + 1]);
      }
  return buffer;
}

bool
debug_format_has_btf ()
{
  // Like the next three, this reads the global program_options; only debug_format_has_dwarf takes
  // an options structure.
  return (program_options.write_symbols & 0x10) != 0;
}

bool
debug_format_has_codeview ()
{
  return (program_options.write_symbols & 0x20) != 0;
}

bool
debug_format_has_ctf ()
{
  return (program_options.write_symbols & 0x8) != 0;
}

bool
debug_format_has_ctf_or_btf ()
{
  // Tests the ctf bit 0x8 and the btf bit 0x10 together.
  return (program_options.write_symbols & 0x18) != 0;
}

bool
debug_format_has_dwarf (const options_struct *opts)
{
  return (opts->write_symbols & 0x2) != 0;
}

static void
report_debug_format_conflict (uint32_t f, location_t loc)
{
  // F must hold exactly one format bit (see debug_set_to_format). The check keeps the index inside
  // the five names.
  int n = debug_set_to_format (f);
  tovra_check (n >= 0 && n < 5);
  error_at_loc (loc, "debug format %qs conflicts with prior selection",
                debug_format_names[n]);
}

void
set_debug_level (uint32_t f, const char *arg, options_struct *opts,
                 options_struct *opts_set, location_t loc)
{
  // w is the chosen format set and s the record in opts_set of which formats were set; both are
  // changed through these references.
  int &w = opts->write_symbols;
  int &s = opts_set->write_symbols;
  // A null argument is treated like an empty one, meaning no level was given.
  if (arg == nullptr)
    arg = "";

  // F zero is plain -g. With nothing chosen it picks dwarf (0x2) without marking it set. With ctf
  // or btf chosen it adds dwarf beside them and marks it. Any other choice, such as vms, is kept.
  if (f == 0)
    {
      if (w == 0)
        w = 0x2;
      else if (w & 0x18)
        {
          w |= 0x2;
          s |= 0x2;
        }
    }
  else if ((f == 0x2 || f == 0x8) && (w == 0x2 || w == 0x8 || w == 0xa))
    {
      w |= f;
      s |= f;
      // -gctf with no level sets the ctf level to 2 and returns before the level handling below.
      if (f == 0x8 && *arg == '\0')
        {
          opts->ctf_debug_info_level = 2;
          return;
        }
    }
  else if ((f == 0x2 || f == 0x10) && (w == 0x2 || w == 0x10 || w == 0x12))
    {
      w |= f;
      s |= f;
    }
  else if (f == 0x2 || f == 0x10)
    {
      // Otherwise the new format replaces the old one. A conflict is reported only when a format
      // was already set and differs: -gvms after -gctf reports an error and leaves 0x4.
      if (s != 0 && w != 0 && (uint32_t) w != f)
        report_debug_format_conflict (f, loc);
      w = f;
      s = f;
    }
  else
    {
      if (s != 0 && w != 0 && (uint32_t) w != f)
        report_debug_format_conflict (f, loc);
      w = f;
      s = f;
    }

  // Btf takes no level, so any argument is an error, and the shared level is not touched.
  if (f == 0x10)
    {
      if (*arg)
        error_at_loc (loc, "unrecognized btf debug output level %qs", arg);
      return;
    }
  // With no level given, the level rises to 2 only if it is at most 1, so an earlier -g3 survives
  // a later plain -g.
  if (*arg == '\0')
    {
      if (f == 0x8)
        {
          if (opts->ctf_debug_info_level <= 1)
            opts->ctf_debug_info_level = 2;
        }
      else if (opts->debug_info_level <= 1)
        opts->debug_info_level = 2;
      return;
    }
  int err = 0;
  uint64_t level = parse_integer_argument (arg, &err, false);
  // An unparsable argument and the all-ones result are both refused as unrecognized. Levels 0 to 3
  // are stored, in the ctf level for ctf and in the general level otherwise.
  if (err || level == (uint64_t) -1)
    error_at_loc (loc, "unrecognized debug output level %qs", arg);
  else if (level > 3)
    error_at_loc (loc, "debug output level %qs is too high", arg);
  else if (f == 0x8)
    opts->ctf_debug_info_level = (int) level;
  else
    opts->debug_info_level = (int) level;
}

void
parse_struct_debug_option (options_struct *opts, location_t loc,
                           const char *spec)
{
  // SPEC is a comma list of items of the form [dfn:|dir:|ind:][ord:|gen:]VALUE. A missing prefix
  // stands for all usages or for both kinds of file.
  const char *p = spec;
  while (*p)
    {
      // Usage indices are 0 for dfn, 1 for dir and 2 for ind, as the arrays below are indexed.
      int usage = -1; // all three
      if (strncmp (p, "dfn:", 4) == 0)
        usage = 0, p += 4;
      else if (strncmp (p, "dir:", 4) == 0)
        usage = 1, p += 4;
      else if (strncmp (p, "ind:", 4) == 0)
        usage = 2, p += 4;
      int files = 3; // 1 ordinary, 2 generic
      if (strncmp (p, "ord:", 4) == 0)
        files = 1, p += 4;
      else if (strncmp (p, "gen:", 4) == 0)
        files = 2, p += 4;
      int value;
      // The value runs up to the next comma and must match one keyword exactly by length: "none"
      // 0, "base" 1, "sys" 2, "any" 3.
      size_t len = strcspn (p, ",");
      if (len == 4 && strncmp (p, "none", 4) == 0)
        value = 0;
      else if (len == 3 && strncmp (p, "any", 3) == 0)
        value = 3;
      else if (len == 3 && strncmp (p, "sys", 3) == 0)
        value = 2;
      else if (len == 4 && strncmp (p, "base", 4) == 0)
        value = 1;
      else
        {
          error_at_loc (loc,
                        "argument %qs to %<-femit-struct-debug-detailed%> "
                        "not recognized",
                        spec);
          // After the error, an unrecognised value is still applied as 3, the same as "any".
          value = 3;
        }
      // "dir:ord:sys" sets only debug_struct_ordinary[1] to 2; a bare "base" sets all six entries
      // to 1.
      for (int u = 0; u < 3; u++)
        if (usage < 0 || usage == u)
          {
            if (files & 1)
              opts->debug_struct_ordinary[u] = value;
            if (files & 2)
              opts->debug_struct_generic[u] = value;
          }
      p += len;
      if (*p == ',')
        {
          p++;
          // A comma with nothing after it is reported and ends the scan; without a comma the value
          // was the last item and p is at the end.
          if (*p == '\0')
            {
              error_at_loc (loc,
                            "argument %qs to %<-femit-struct-debug-detailed%> "
                            "unknown",
                            spec);
              break;
            }
        }
    }
  // Checked once after the whole spec, against the settings then in force, earlier options'
  // settings included: dir must allow at least as much as ind for both kinds of file.
  if (opts->debug_struct_ordinary[1] < opts->debug_struct_ordinary[2]
      || opts->debug_struct_generic[1] < opts->debug_struct_generic[2])
    error_at_loc (loc,
                  "%<-femit-struct-debug-detailed=dir:...%> must allow at "
                  "least as much as %<-femit-struct-debug-detailed=ind:...%>");
}

void
strip_name_extension (char *name, int length)
{
  // Looks for a dot at the second-, third- or fourth-last position and cuts at the first one found
  // from the end. "foo.c" becomes "foo" and "a.cpp" becomes "a". A dot in the last position, or
  // one followed by four or more characters, is left alone, and the i >= 0 test protects short
  // names.
  for (int i = length - 2; i >= length - 4; i--)
    if (i >= 0 && name[i] == '.')
      {
        name[i] = '\0';
        return;
      }
}

int
base_name_length (const char *path, const char **base)
{
  // Only '/' is treated as a directory separator.
  const char *slash = strrchr (path, '/');
  const char *b = slash ? slash + 1 : path;
  if (base)
    *base = b;
  const char *dot = strrchr (b, '.');
  // The length runs up to the last dot of the base: "src/x.tar.gz" gives base "x.tar.gz" and 5
  // ("x.tar"), and ".profile" gives 0. Without a dot it is the whole base.
  return dot ? (int) (dot - b) : (int) strlen (b);
}

// ---------------------------------------------------------------------
// Sanitizers.

uint32_t
parse_sanitizer_list (const char *text, location_t loc, size_t code,
                      uint32_t flags, int value, bool complain)
{
  // TEXT is a comma list. FLAGS is the set to update, VALUE is zero for the -fno- forms, and CODE
  // selects which of the three list options is being parsed. Empty items are skipped.
  const char *p = text;
  while (true)
    {
      size_t len = strcspn (p, ",");
      if (len > 0)
        {
          const sanitizer_entry *found = nullptr;
          // Names match only in full, by length and bytes, so a prefix such as "shi" finds
          // nothing.
          for (const sanitizer_entry *e = sanitizer_table; e->name; e++)
            if (e->name_length == len && memcmp (e->name, p, len) == 0)
              {
                found = e;
                break;
              }
          if (found && value)
            {
              // "all" adds nothing to -fsanitize=, and its error appears only when COMPLAIN is
              // set. For the recover and trap lists it adds a fixed mask rather than the row's
              // all-ones flag.
              if (found->flag == 0xffffffffu)
                {
                  if (code == OPT_fsanitize_)
                    {
                      if (complain)
                        error_at_loc (loc,
                                      "%<-fsanitize=all%> option is not valid");
                    }
                  else if (code == OPT_fsanitize_recover_)
                    flags |= 0x7ffff6e7u;
                  else
                    flags |= 0x3ffffe0u;
                }
              else if (code == OPT_fsanitize_recover_
                       && found->flag == 0x37e7fe0u)
                flags |= 0x37e76e0u;
              else if (code == OPT_fsanitize_trap_ && found->flag == 0x400000u)
                error_at_loc (loc, "%<-fsanitize-trap=%s%> is not supported",
                              found->name);
              else
                flags |= found->flag;
            }
          else if (found)
            {
              // Removing clears the row's bits, so -fno-sanitize=all empties the set. If a bit of
              // 0x6 remains, 0x1 is set again: removing "address" (0x3) from "kernel-address"
              // (0x5) leaves 0x4 and gives back 0x5.
              flags &= ~found->flag;
              if (flags & 0x6)
                flags |= 0x1;
            }
          else if (complain)
            {
              std::string item (p, len);
              closest_match_finder finder (item.c_str (), len);
              for (const sanitizer_entry *e = sanitizer_table; e->name; e++)
                {
                  if (value)
                    {
                      if (code == OPT_fsanitize_ && e->flag == 0xffffffffu)
                        continue;
                      if (code == OPT_fsanitize_recover_ && !e->can_recover)
                        continue;
                      if (code == OPT_fsanitize_trap_ && !e->can_trap)
                        continue;
                    }
                  finder.offer (e->name, e->name_length);
                }
              const char *hint = finder.result ();
              const char *suffix = code == OPT_fsanitize_recover_ ? "-recover"
                                   : code == OPT_fsanitize_trap_  ? "-trap"
                                                                  : "";
              if (hint)
                error_at_loc (loc,
                              "unrecognized argument to %<-f%ssanitize%s=%> "
                              "option: %q.*s; did you mean %qs?",
                              value ? "" : "no-", suffix, (int) len, p, hint);
              else
                error_at_loc (loc,
                              "unrecognized argument to %<-f%ssanitize%s=%> "
                              "option: %q.*s",
                              value ? "" : "no-", suffix, (int) len, p);
            }
        }
      // p[len] is either the end of the text or a comma. After a trailing comma, the next item has
      // length 0 and the loop stops there.
      if (p[len] == '\0')
        break;
      p += len + 1;
    }
  return flags;
}

const char *
sanitizer_name_for (uint32_t flags, uint32_t flag)
{
  // Returns the first row whose bits all lie in FLAGS and which shares a bit with FLAG. With FLAGS
  // 0x60 and FLAG 0x20 that row is "shift", and "all" matches only a full set.
  for (const sanitizer_entry *e = sanitizer_table; e->name; e++)
    if ((e->flag & flags) == e->flag && (e->flag & flag))
      return e->name;
  return nullptr;
}

void
report_conflicting_sanitizer_options (const options_struct *opts,
                                      location_t loc, uint32_t a, uint32_t b)
{
  // Reports only when the current -fsanitize set holds bits from both A and B. Each name is looked
  // up with its group narrowed to the bits actually present.
  uint32_t flags = (uint32_t) opts->flag_sanitize;
  if ((flags & a) && (flags & b))
    {
      const char *na = sanitizer_name_for (flags, a & flags);
      const char *nb = sanitizer_name_for (flags, b & flags);
      tovra_check (na != nullptr && nb != nullptr);
      error_at_loc (loc,
                    "%<-fsanitize=%s%> is incompatible with %<-fsanitize=%s%>",
                    na, nb);
    }
}

uint32_t
sanitizer_attribute_flags (const char *text)
{
  uint32_t flags = 0;
  std::string copy = text;
  size_t pos = 0;
  // The test uses <= so that the word after the last comma is read. Empty words, from doubled or
  // trailing commas, are skipped.
  while (pos <= copy.size ())
    {
      size_t comma = copy.find (',', pos);
      if (comma == std::string::npos)
        comma = copy.size ();
      std::string word = copy.substr (pos, comma - pos);
      pos = comma + 1;
      if (word.empty ())
        continue;
      bool known = false;
      for (const sanitizer_entry *e = sanitizer_table; e->name; e++)
        if (word == e->name)
          {
            flags |= e->flag;
            // "undefined" also brings in 0x818000, beyond its own table flag.
            if (e->flag == 0x37e7fe0u)
              flags |= 0x818000u;
            known = true;
            break;
          }
      // An unknown word draws a warning at location 0 and is dropped; the other words still count.
      if (!known)
        warning_at_loc (0, OPT_Wattributes, "%qs attribute directive ignored",
                        word.c_str ());
    }
  return flags;
}

uint32_t
parse_zero_call_used_regs (const char *text)
{
  // The whole argument must equal a name; nothing is matched by prefix.
  for (const zero_call_used_regs_entry &e : zero_call_used_regs_table)
    if (strcmp (e.name, text) == 0)
      return e.value;
  // After the error the result is 0.
  error_at_loc (0, "unrecognized argument to %<-fzero-call-used-regs=%>: %qs",
                text);
  return 0;
}

// ---------------------------------------------------------------------
// Alignments and patch areas.

bool
parse_align_values (const char *text, const char *name, vec<unsigned> *values,
                    bool report, location_t loc)
{
  // TEXT is split at colons. Empty parts are skipped, so "::8" is one value. The parse fills a
  // local list, and VALUES is appended to only when everything is valid; it is not cleared first.
  std::string copy = text;
  vec<unsigned> parsed;
  size_t pos = 0;
  bool ok = true;
  while (pos <= copy.size ())
    {
      size_t colon = copy.find (':', pos);
      if (colon == std::string::npos)
        colon = copy.size ();
      std::string part = copy.substr (pos, colon - pos);
      pos = colon + 1;
      if (part.empty ())
        continue;
      char *end;
      // errno is cleared so that a strtol overflow shows as an error.
      errno = 0;
      long v = strtol (part.c_str (), &end, 10);
      // Trailing text or a negative number stops the parse at the first bad part.
      if (*end != '\0' || v < 0 || errno)
        {
          if (report)
            error_at_loc (loc,
                          "invalid arguments for %<-falign-%s%> option: "
                          "%qs",
                          name, text);
          ok = false;
          break;
        }
      // Values above INT_MAX are clamped before storing; the 65536 limit below rejects them
      // anyway.
      parsed.safe_push (v > INT_MAX ? (unsigned) INT_MAX : (unsigned) v);
    }
  // From 1 to 4 values are accepted, and the count is checked only when every part parsed.
  if (ok && (parsed.length () == 0 || parsed.length () > 4))
    {
      if (report)
        error_at_loc (loc,
                      "invalid number of arguments for %<-falign-%s%> option: "
                      "%qs",
                      name, text);
      ok = false;
    }
  if (ok)
    for (unsigned v : parsed)
      if (v > 65536)
        {
          if (report)
            error_at_loc (loc, "%<-falign-%s%> is not between 0 and %d", name,
                          65536);
          ok = false;
          break;
        }
  if (ok)
    for (unsigned v : parsed)
      values->safe_push (v);
  parsed.release ();
  return ok;
}

void
check_align_argument (location_t loc, const char *text, const char *name,
                      int *flag_var, const char **string_var)
{
  vec<unsigned> values;
  parse_align_values (text, name, &values, true, loc);
  // Errors are reported by the parse. A first value of 0 ("-falign-loops=0:8") sets the flag
  // variable to 1 and drops the string. Invalid text leaves VALUES empty, so nothing is changed.
  if (values.length () >= 1 && values[0] == 0)
    {
      *flag_var = 1;
      *string_var = nullptr;
    }
  values.release ();
}

void
parse_patch_area (const char *text, bool report, uint64_t *size,
                  uint64_t *start)
{
  *size = 0;
  *start = 0;
  // Both outputs are zeroed first, so a null TEXT yields size 0 and start 0.
  if (text == nullptr)
    return;
  const char *comma = strchr (text, ',');
  int err = 0;
  // "N,M" gives size N and start M, and a single "N" gives size N with start 0.
  if (comma)
    {
      std::string first (text, comma - text);
      *size = parse_integer_argument (first.c_str (), &err, false);
      int err2 = 0;
      *start = parse_integer_argument (comma + 1, &err2, false);
    }
  else
    *size = parse_integer_argument (text, &err, false);
  // The size must be at most 65535 and the start no greater than the size: "5,2" passes and "2,5"
  // is reported when REPORT is set.
  if (*size > 65535 || *start > *size || *start > 65535)
    if (report)
      error_at_loc (0, "invalid arguments for %<-fpatchable-function-entry%>");
}

// ---------------------------------------------------------------------
// The handler.

static void
print_all_help (options_struct *opts, unsigned lang_mask)
{
  // Undocumented options are hidden unless opts->x_Wextra or opts->x_v is set.
  unsigned hidden = (opts->x_Wextra || opts->x_v) ? 0 : CL_UNDOCUMENTED;
  for (unsigned i = 0; i < option_language_count; i++)
    {
      // One listing per language: its bit is included and every other language bit is excluded.
      unsigned bit = 1u << i;
      print_specific_help (bit, (CL_ALL_LANGUAGES & ~bit) | hidden, 0, opts,
                           lang_mask);
    }
  // Then one listing with CL_ALL_LANGUAGES in the third argument, then one per class in the order
  // given.
  print_specific_help (0, hidden, CL_ALL_LANGUAGES, opts, lang_mask);
  static const unsigned classes[]
    = {CL_PARAMS, CL_WARNINGS, CL_OPTIMIZERS, CL_TARGET, CL_COMMON};
  for (unsigned c : classes)
    print_specific_help (c, hidden, 0, opts, lang_mask);
}

static void
handle_werror_eq (options_struct *opts, options_struct *opts_set,
                  const decoded_option *decoded, unsigned lang_mask,
                  location_t loc, const option_handler_set *handlers,
                  diagnostic_context *dc)
{
  const char *arg = decoded->arg ? decoded->arg : "";
  bool positive = decoded->value != 0;
  // The option looked up is "W" followed by the argument, so -Werror=unused looks up "Wunused".
  std::string w = std::string ("W") + arg;
  size_t code = lookup_option (w.c_str (), lang_mask);
  if (code == OPTCODE_UNKNOWN)
    {
      option_suggester suggester;
      const char *hint = suggester.suggest_option (w.c_str ());
      if (hint)
        error_at_loc (loc,
                      "%<-W%serror=%s%>: no option %<-%s%>; did you mean "
                      "%<-%s%>?",
                      positive ? "" : "no-", arg, w.c_str (), hint);
      else
        error_at_loc (loc, "%<-W%serror=%s%>: no option %<-%s%>",
                      positive ? "" : "no-", arg, w.c_str ());
      return;
    }
  // Only options of the warnings class can be promoted or demoted.
  if (!(option_table[code].flags & CL_WARNINGS))
    {
      error_at_loc (loc,
                    "%<-Werror=%s%>: %<-%s%> is not an option that controls "
                    "warnings",
                    arg, w.c_str ());
      return;
    }
  const char *warg = nullptr;
  // For a joined warning, strlen (text) - 2 characters of ARG are skipped. With an option text of
  // the form "-Wname=", that leaves the warning's own argument, the part after "name=".
  if (option_table[code].flags & CL_JOINED)
    warg = arg + strlen (option_table[code].text) - 2;
  // -Werror= makes the warning an error, while -Wno-error= sets it back to a plain warning. The
  // flag passed after WARG enables the warning only in the positive form.
  control_warning_option ((unsigned) code, positive ? KIND_ERROR : KIND_WARNING,
                          warg, positive, loc, lang_mask, handlers, opts,
                          opts_set, dc);
}

static bool
handle_callgraph_info (options_struct *opts, const char *arg)
{
  std::string copy = arg ? arg : "";
  size_t pos = 0;
  // Words are "su" (bit 2, which also turns stack usage information on) and "da" (bit 4). Both are
  // ORed in, so "su,da" adds 6.
  while (pos <= copy.size ())
    {
      size_t comma = copy.find (',', pos);
      if (comma == std::string::npos)
        comma = copy.size ();
      std::string word = copy.substr (pos, comma - pos);
      pos = comma + 1;
      // Any other word ends parsing with false, and so do an empty argument and a trailing comma,
      // which produce an empty word. Words before it have already taken effect.
      if (word == "su")
        {
          IV (OPT_fcallgraph_info) |= 2;
          opts->flag_stack_usage_info = 1;
        }
      else if (word == "da")
        IV (OPT_fcallgraph_info) |= 4;
      else
        return false;
    }
  return true;
}

static void
handle_dash_d (options_struct *opts, const char *arg, location_t loc,
               diagnostic_context *dc)
{
  // Each letter of the argument is handled on its own, so -dAp sets both the A and the p settings.
  for (const char *p = arg ? arg : ""; *p; p++)
    switch (*p)
      {
      case 'A':
        opts->flag_debug_asm = 1;
        break;
      // These letters are accepted and have no effect here.
      case 'D':
      case 'I':
      case 'M':
      case 'N':
      case 'U':
        break;
      case 'H':
        {
          // For 'H', the default SIGABRT action is restored, the core file limit is raised to its
          // hard maximum, and errors abort; failing to read or set the limit is fatal.
          signal (SIGABRT, SIG_DFL);
          rlimit rlim;
          if (getrlimit (RLIMIT_CORE, &rlim) != 0)
            fatal_error (loc, "getting core file size maximum limit: %m");
          rlim.rlim_cur = rlim.rlim_max;
          if (setrlimit (RLIMIT_CORE, &rlim) != 0)
            fatal_error (loc, "setting core file size limit to maximum: %m");
          dc->abort_on_error = true;
          break;
        }
      case 'P':
        opts->flag_dump_rtl_in_asm = 1;
        opts->flag_print_asm_name = 1;
        break;
      case 'a':
        opts->flag_dump_all_passed = 1;
        break;
      case 'p':
        opts->flag_print_asm_name = 1;
        break;
      case 'x':
        opts->rtl_dump_and_exit = 1;
        break;
      default:
        // An unknown letter is warned about, and the letters after it are still handled.
        warning_at_loc (loc, 0, "unrecognized tovra debugging option: %c", *p);
        break;
      }
}

// "-flto=" takes "auto", "jobserver", "none" or a positive decimal number.
static bool
valid_lto_argument (const char *arg)
{
  if (strcmp (arg, "none") == 0 || strcmp (arg, "jobserver") == 0
      || strcmp (arg, "auto") == 0)
    return true;
  // A job count: digits only, not all of them zeros.  The digits are
  // looked at rather than converted, so that no count is too big to read;
  // trailing text ("4x") is refused as a mistake rather than read as the
  // number in front of it.
  if (*arg == '\0')
    return false;
  // "007" is accepted and "000" is not.
  bool nonzero = false;
  for (const char *p = arg; *p; p++)
    {
      if (*p < '0' || *p > '9')
        return false;
      nonzero = nonzero || *p != '0';
    }
  return nonzero;
}

// Limits of the numeric settings of diagnostics: no line number is wider
// than 100 columns and no source line longer than the origin's limit, so
// beyond them an argument is a mistake (a huge margin would pad every
// quoted line to its width).
const int margin_width_limit = 100;
const int column_origin_limit = 100000;

// Whether the argument of DECODED lies in LOW..HIGH.  One outside is
// reported as a range is (unless it was already refused as too big for an
// int) and the option's variable goes back to CURRENT, the setting in
// force, so that help shows what is used.
static bool
bounded_argument (const decoded_option *decoded, int low, int high,
                  location_t loc, options_struct *opts, int current)
{
  if (decoded->value >= low && decoded->value <= high)
    return true;
  // For example, -fdiagnostics-minimum-margin-width=150 is reported, and the variable is set back
  // to the context's current margin width.
  if (decoded->value <= INT_MAX)
    error_at_loc (loc, "argument to %qs is not between %d and %d",
                  option_table[decoded->code].text, low, high);
  option_int (opts, decoded->code) = current;
  return false;
}

// -Wno-attributes=LIST: the attribute names to ignore ("-Wattributes="
// with a list is an error, as is a trailing comma).
static void
handle_wattributes (options_struct *opts, const char *arg, int value,
                    location_t loc)
{
  if (value)
    error_at_loc (loc, "arguments ignored for %<-Wattributes=%>; use "
                       "%<-Wno-attributes=%> instead");
  else if (arg && *arg && arg[strlen (arg) - 1] == ',')
    error_at_loc (loc, "trailing %<,%> in arguments for "
                       "%<-Wno-attributes=%>");
  else
    split_comma_list (&opts->flag_ignored_attributes, arg ? arg : "");
}

// -fstack-check=ARG: "no" switches the check off, "generic" and "specific"
// on; anything else is warned about and changes nothing.
static void
set_stack_check (options_struct *opts, const char *arg, location_t loc)
{
  // "generic" and "specific" both store 1. A null argument gets the warning, shown with an empty
  // parameter.
  if (arg && strcmp (arg, "no") == 0)
    opts->flag_stack_check = 0;
  else if (arg
           && (strcmp (arg, "generic") == 0 || strcmp (arg, "specific") == 0))
    opts->flag_stack_check = 1;
  else
    warning_at_loc (loc, 0, "unknown stack check parameter %qs",
                    arg ? arg : "");
}

// -fsanitize=LIST (CODE, with VALUE 0 for the -fno- form): the sanitizer
// set, and the parameters that kernel address and hardware-assisted address
// sanitizing switch off unless the user set them.
static void
handle_fsanitize (options_struct *opts, options_struct *opts_set,
                  const char *arg, location_t loc, size_t code, int value)
{
  // Marked as set before parsing, so it counts as user-set even if every item is refused.
  opts_set->flag_sanitize = 1;
  // Parsing starts from the current set: later -fsanitize= options add to it, and -fno-sanitize=
  // removes from it.
  uint32_t flags = parse_sanitizer_list (
    arg ? arg : "", loc, code, (uint32_t) opts->flag_sanitize, value, true);
  opts->flag_sanitize = (int) flags;
  if (flags & 0x4)
    {
      SET_UNLESS_USER (OPT__param_asan_instrumentation_with_call_threshold_, 0);
      SET_UNLESS_USER (OPT__param_asan_globals_, 0);
      SET_UNLESS_USER (OPT__param_asan_stack_, 0);
      SET_UNLESS_USER (OPT__param_asan_instrument_allocas_, 0);
      SET_UNLESS_USER (OPT__param_asan_use_after_return_, 0);
    }
  if (flags & 0x40000000)
    {
      SET_UNLESS_USER (OPT__param_hwasan_instrument_stack_, 0);
      SET_UNLESS_USER (OPT__param_hwasan_random_frame_tag_, 0);
      SET_UNLESS_USER (OPT__param_hwasan_instrument_allocas_, 0);
    }
}

bool
common_handle_option (options_struct *opts, options_struct *opts_set,
                      const decoded_option *decoded, unsigned lang_mask,
                      int kind, location_t loc,
                      const option_handler_set *handlers,
                      diagnostic_context *dc, target_hook_fn target_hook)
{
  // Precondition: the decoded option has at most two canonical forms.
  tovra_check (decoded->canonical_count <= 2);
  size_t code = decoded->code;
  const char *arg = decoded->arg;
  // The argument's value truncated to int; the cases that read a number test fits_int or number
  // first.
  int value = (int) decoded->value;
  // The whole number of an integer argument: one beyond the int variable
  // was refused when it was stored ("bigger than"), and the cases that
  // read a number test this one, so none acts on a truncated value.
  int64_t number = decoded->value;
  bool fits_int = number >= INT_MIN && number <= INT_MAX;
  // True only when the language mask is exactly the driver's mask; several cases then do nothing,
  // or report that the option is not for the driver.
  bool driver_only = lang_mask == CL_DRIVER;

  // The cases, by group: help and version; warnings and how they are
  // reported; the diagnostic context's output settings; dumps and code
  // generation; optimisation; profiling; sanitizers; debug information;
  // options handled elsewhere.  An option without a case only has its
  // variable, set by the caller, and its implications, run below.
  switch (code)
    {
      // -----------------------------------------------------------------
      // Help and version.

    case OPT__help:
      // Help printed by the driver is left to others; only the compilers print it here.
      if (driver_only)
        break;
      // The target hook runs before any help is printed.
      if (target_hook)
        target_hook ();
      print_all_help (opts, lang_mask);
      opts->exit_after_options = 1;
      break;

    case OPT__help_:
      // The --help= arguments are only collected here, and the run is marked to exit once options
      // are done.
      help_option_arguments.safe_push (arg);
      opts->exit_after_options = 1;
      break;

    case OPT__target_help:
      if (driver_only)
        break;
      if (target_hook)
        target_hook ();
      print_specific_help (CL_TARGET, 0, 0, opts, lang_mask);
      opts->exit_after_options = 1;
      break;

    case OPT__version:
      if (!driver_only)
        opts->exit_after_options = 1;
      break;

      // -----------------------------------------------------------------
      // Warnings and how they are reported.

    case OPT_Wattributes_:
      if (!driver_only)
        handle_wattributes (opts, arg, value, loc);
      break;

    case OPT_Werror:
      dc->werror_requested = value != 0;
      break;

    case OPT_Werror_:
      if (!driver_only)
        handle_werror_eq (opts, opts_set, decoded, lang_mask, loc, handlers,
                          dc);
      break;

    case OPT_Wfatal_errors:
      dc->fatal_errors = value != 0;
      break;

    case OPT_Wstack_usage_:
      // A value of -1 means the warning is off, and then stack usage information is not requested.
      opts->flag_stack_usage_info = value != -1;
      break;

    case OPT_Wstrict_aliasing:
      // Only 0 and 1 are expected; the plain -Wstrict-aliasing maps to level 3 and its negative to
      // 0.
      if (value != 0 && value != 1)
        internal_error ("%<set_Wstrict_aliasing%>: bad value %d", value);
      IV (OPT_Wstrict_aliasing_) = value ? 3 : 0;
      break;

    case OPT_Wstrict_overflow:
      // The plain -Wstrict-overflow means level 2.
      IV (OPT_Wstrict_overflow_) = value ? 2 : 0;
      break;

    case OPT_Wsystem_headers:
      dc->warn_system_headers = value != 0;
      break;

    case OPT_w:
      // -w has no negative effect here; it always inhibits warnings.
      dc->inhibit_warnings = true;
      break;

    case OPT_pedantic_errors:
      dc->pedantic_errors = true;
      // Makes -Wpedantic an error, and enables it only in the positive form.
      control_warning_option (OPT_Wpedantic, KIND_ERROR, nullptr, value != 0,
                              loc, lang_mask, handlers, opts, opts_set, dc);
      break;

      // -----------------------------------------------------------------
      // Diagnostic output: the context's settings.

    case OPT_fdiagnostics_color_:
      dc->configure_colors (value);
      break;

    case OPT_fdiagnostics_urls_:
      dc->configure_urls (value);
      break;

    case OPT_fdiagnostics_text_art_charset_:
      set_text_art_charset (dc, value);
      break;

    case OPT_fdiagnostics_format_:
      {
        // The base file name is the -dumpbase string if given, otherwise the main input's base
        // name.
        const char *base = option_string (opts, OPT_dumpbase);
        if (base == nullptr)
          base = opts->main_input_basename;
        diagnostics_format_hook (dc, base, value,
                                 IV (OPT_fdiagnostics_json_formatting) != 0);
        break;
      }

    case OPT_fdiagnostics_column_origin_:
      // The origin is taken only within 0..100000; otherwise the current one is kept.
      if (bounded_argument (decoded, 0, column_origin_limit, loc, opts,
                            dc->column_origin))
        dc->column_origin = value;
      break;

    case OPT_fdiagnostics_column_unit_:
      dc->column_unit = value;
      break;

    case OPT_fdiagnostics_escape_format_:
      dc->escape_format = value;
      break;

    case OPT_fdiagnostics_minimum_margin_width_:
      // Margins are accepted from 0 to 100 columns.
      if (bounded_argument (decoded, 0, margin_width_limit, loc, opts,
                            dc->min_margin_width))
        dc->min_margin_width = value;
      break;

    case OPT_fdiagnostics_parseable_fixits:
      dc->extra_output_kind
        = value ? EXTRA_OUTPUT_FIXITS_V1 : EXTRA_OUTPUT_NONE;
      break;

    case OPT_fdiagnostics_path_format_:
      dc->path_format = value;
      break;

    case OPT_fdiagnostics_show_caret:
      dc->show_source = value != 0;
      break;

    case OPT_fdiagnostics_show_cwe:
      dc->show_cwe = value != 0;
      break;

    case OPT_fdiagnostics_show_labels:
      dc->show_labels = value != 0;
      break;

    case OPT_fdiagnostics_show_line_numbers:
      dc->show_line_numbers = value != 0;
      break;

    case OPT_fdiagnostics_show_location_:
      // With no printer attached, the setting is dropped.
      if (dc->printer)
        dc->printer->prefix_rule = value;
      break;

    case OPT_fdiagnostics_show_option:
      dc->show_option_requested = value != 0;
      break;

    case OPT_fdiagnostics_show_path_depths:
      dc->show_path_depths = value != 0;
      break;

    case OPT_fdiagnostics_show_rules:
      dc->show_rules = value != 0;
      break;

    case OPT_fmax_errors_:
      // An argument too big for an int leaves the current limit.
      if (fits_int)
        dc->max_errors = value;
      break;

    case OPT_fmessage_length_:
      // One width sets both the printer's wrap width, when a printer exists, and the caret line's
      // width limit.
      if (!fits_int)
        break;
      if (dc->printer)
        pp_set_wrap_width (dc->printer, value);
      dc->set_caret_width_limit (value);
      break;

    case OPT_fshow_column:
      dc->show_column = value != 0;
      break;

    case OPT_ftabstop_:
      // Tab stops outside 1..100 are ignored without a message.
      if (number >= 1 && number <= 100)
        dc->tabstop = value;
      break;

    case OPT_freport_bug:
      dc->report_bug = value != 0;
      break;

      // -----------------------------------------------------------------
      // Dumps and code generation.

    case OPT_aux_info:
      opts->flag_gen_aux_info = 1;
      break;

    case OPT_d:
      handle_dash_d (opts, arg, loc, dc);
      break;

    case OPT_falign_functions_:
      check_align_argument (loc, arg, "functions", &IV (OPT_falign_functions),
                            &option_string (opts, OPT_falign_functions_));
      break;

    case OPT_falign_jumps_:
      check_align_argument (loc, arg, "jumps", &IV (OPT_falign_jumps),
                            &option_string (opts, OPT_falign_jumps_));
      break;

    case OPT_falign_labels_:
      check_align_argument (loc, arg, "labels", &IV (OPT_falign_labels),
                            &option_string (opts, OPT_falign_labels_));
      break;

    case OPT_falign_loops_:
      check_align_argument (loc, arg, "loops", &IV (OPT_falign_loops),
                            &option_string (opts, OPT_falign_loops_));
      break;

    case OPT_fcallgraph_info:
      // The plain option stores 1, replacing any bits set by an earlier -fcallgraph-info=.
      IV (OPT_fcallgraph_info) = 1;
      break;

    case OPT_fcallgraph_info_:
      // A bad list returns false, so the generated implications below are skipped.
      if (!handle_callgraph_info (opts, arg))
        return false;
      break;

    case OPT_fcanon_prefix_map:
      flag_canon_prefix_map = value != 0;
      break;

    case OPT_finstrument_functions_exclude_file_list_:
      // Each of these options appends to its list, so repeated uses build up.
      split_comma_list (&opts->flag_instrument_functions_exclude_files,
                        arg ? arg : "");
      break;

    case OPT_finstrument_functions_exclude_function_list_:
      split_comma_list (&opts->flag_instrument_functions_exclude_functions,
                        arg ? arg : "");
      break;

    case OPT_fmultiflags:
      if (!driver_only)
        error_at_loc (loc, "%<-fmultiflags%> is only accepted by the driver");
      break;

    case OPT_foffload_abi_:
      // Always an error here, whatever the argument.
      error_at_loc (loc, "%<-foffload-abi%> option can be specified only for "
                         "offload compiler");
      break;

    case OPT_fpack_struct_:
      // Accepted values are 1, 2, 4, 8 and 16: 12 fails because 12 & 11 is 8, and 32 fails the
      // upper bound.
      if (number <= 0 || (number & (number - 1)) || number > 16)
        error_at_loc (loc,
                      "structure alignment must be a small power of two, not "
                      "%wu",
                      (uint64_t) number);
      else
        opts->initial_max_fld_align = value;
      break;

    case OPT_fpatchable_function_entry_:
      {
        uint64_t size, start;
        // Parsed only to report bad arguments; the size and start found are not used here.
        parse_patch_area (arg, true, &size, &start);
        break;
      }

    case OPT_frandom_seed:
    case OPT_fstack_limit:
      // Only the negative forms are accepted here; a positive one returns false.
      if (value)
        return false;
      break;

    case OPT_fstack_check_:
      set_stack_check (opts, arg, loc);
      break;

    case OPT_fstack_usage:
      IV (OPT_fstack_usage) = value;
      opts->flag_stack_usage_info = value != 0;
      break;

    case OPT_fzero_call_used_regs_:
      // An unknown name stores 0 after its error.
      opts->flag_zero_call_used_regs
        = (int) parse_zero_call_used_regs (arg ? arg : "");
      break;

      // -----------------------------------------------------------------
      // Optimisation: maths, inlining, LTO, scheduling, overflow.

    case OPT_ffast_math:
      set_fast_math_flags (opts, value);
      break;

    case OPT_funsafe_math_optimizations:
      set_unsafe_math_optimizations_flags (opts, value);
      break;

    case OPT_finline_limit_:
      if (!fits_int)
        break;
      // The limit is split between the two parameters, unless the user set them: 600 gives 300
      // each.
      SET_UNLESS_USER (OPT__param_max_inline_insns_single_, value / 2);
      SET_UNLESS_USER (OPT__param_max_inline_insns_auto_, value / 2);
      break;

    case OPT_fipa_icf:
      IV (OPT_fipa_icf_functions) = value;
      IV (OPT_fipa_icf_variables) = value;
      break;

    case OPT_flto:
      // -flto stores an empty -flto= string; -fno-lto clears it to null.
      option_string (opts, OPT_flto_) = value ? "" : nullptr;
      break;

    case OPT_flto_:
      // The argument is checked here and not stored.
      if (!valid_lto_argument (arg ? arg : ""))
        error_at_loc (loc, "unrecognized argument to %<-flto=%> option: %qs",
                      arg ? arg : "");
      break;

    case OPT_fsched_stalled_insns_dep_:
      if (fits_int)
        IV (OPT_fsched_stalled_insns_dep) = value;
      break;

    case OPT_fsched_stalled_insns_:
      // A count of 0 is stored as -1.
      if (fits_int)
        IV (OPT_fsched_stalled_insns_) = value == 0 ? -1 : value;
      break;

    case OPT_fstrict_overflow:
      // Turning strict overflow off means wrapping for integers and pointers, and no trapping;
      // turning it on clears only the wrapping.
      IV (OPT_fwrapv) = !value;
      IV (OPT_fwrapv_pointer) = !value;
      if (!value)
        IV (OPT_ftrapv) = 0;
      break;

    case OPT_ftrapv:
      // -ftrapv and -fwrapv exclude each other, so the later of the two wins.
      if (value)
        IV (OPT_fwrapv) = 0;
      break;

    case OPT_fwrapv:
      if (value)
        IV (OPT_ftrapv) = 0;
      break;

      // -----------------------------------------------------------------
      // Profiling and profile feedback.

    case OPT_fauto_profile_:
      // The profile path is copied to the option obstack, and value is forced to 1 so that the
      // shared code below enables the optimisations.
      option_string (opts, OPT_fauto_profile_) = xstrdup_option (arg);
      IV (OPT_fauto_profile) = 1;
      value = 1;
      /* Fall through.  */
    case OPT_fauto_profile:
      enable_profile_feedback_optimizations (opts, opts_set, value);
      SET_UNLESS_USER (OPT_fprofile_correction, value);
      break;

    case OPT_fprofile_generate_:
      // The argument of -fprofile-generate= becomes the profile directory, as the argument of
      // -fprofile-use= does.
      option_string (opts, OPT_fprofile_dir_) = xstrdup_option (arg);
      value = 1;
      /* Fall through.  */
    case OPT_fprofile_generate:
      SET_UNLESS_USER (OPT_fprofile_arcs, value);
      SET_UNLESS_USER (OPT_fprofile_values, value);
      SET_UNLESS_USER (OPT_finline_functions, value);
      SET_UNLESS_USER (OPT_fipa_bit_cp, value);
      break;

    case OPT_fprofile_info_section:
      // The plain option selects this fixed section name.
      option_string (opts, OPT_fprofile_info_section_) = ".tallyx_info";
      break;

    case OPT_fprofile_use_:
      option_string (opts, OPT_fprofile_dir_) = xstrdup_option (arg);
      IV (OPT_fprofile_use) = 1;
      value = 1;
      /* Fall through.  */
    case OPT_fprofile_use:
      enable_profile_feedback_optimizations (opts, opts_set, value);
      SET_UNLESS_USER (OPT_fprofile_reorder_functions, value);
      // This reads -fvpt after enable_profile_feedback_optimizations has set it. Speculative
      // devirtualisation is turned off only when the user did not set it.
      if (IV (OPT_fvpt) && !USER_SET (OPT_fdevirtualize_speculatively))
        IV (OPT_fdevirtualize_speculatively) = 0;
      break;

      // -----------------------------------------------------------------
      // Sanitizers.

    case OPT_fsanitize_address_use_after_scope:
      IV (OPT_fsanitize_address_use_after_scope) = value;
      break;

    case OPT_fsanitize_recover:
      if (value)
        opts->flag_sanitize_recover |= 0x3fff6e0;
      else
        opts->flag_sanitize_recover &= (int) 0xfc00001fu;
      break;

    case OPT_fsanitize_trap:
      if (value)
        opts->flag_sanitize_trap |= 0x3ffffe0;
      else
        opts->flag_sanitize_trap &= (int) 0xfc00001fu;
      break;

    case OPT_fsanitize_recover_:
      // Both recover and trap lists are parsed against their current sets, so the options build up
      // in command-line order.
      opts->flag_sanitize_recover = (int) parse_sanitizer_list (
        arg ? arg : "", loc, code, (uint32_t) opts->flag_sanitize_recover,
        value, true);
      break;

    case OPT_fsanitize_trap_:
      opts->flag_sanitize_trap = (int) parse_sanitizer_list (
        arg ? arg : "", loc, code, (uint32_t) opts->flag_sanitize_trap, value,
        true);
      break;

    case OPT_fsanitize_:
      handle_fsanitize (opts, opts_set, arg, loc, code, value);
      break;

      // -----------------------------------------------------------------
      // Debug information.

    case OPT_g:
    case OPT_gtrakor:
      // Plain -g and -gtrakor both take the format-zero path of set_debug_level.
      set_debug_level (0, arg, opts, opts_set, loc);
      break;

    case OPT_gvms:
      set_debug_level (0x4, arg, opts, opts_set, loc);
      break;

    case OPT_gbtf:
      set_debug_level (0x10, arg, opts, opts_set, loc);
      // Btf also raises the general debug level to 2 when it is at most 1.
      if (opts->debug_info_level <= 1)
        opts->debug_info_level = 2;
      break;

    case OPT_gctf:
      set_debug_level (0x8, arg, opts, opts_set, loc);
      // Ctf raises the general level only when the ctf level is above zero, so -gctf0 leaves it
      // alone.
      if (opts->debug_info_level <= 1 && opts->ctf_debug_info_level > 0)
        opts->debug_info_level = 2;
      break;

    case OPT_gdwarf:
      // A joined argument such as "-gdwarf4" is refused as ambiguous.
      if (arg && *arg)
        {
          error_at_loc (loc,
                        "%<-gdwarf%s%> is ambiguous; use %<-gdwarf-%s%> for "
                        "DWARF version or %<-gdwarf%> %<-g%s%> for debug "
                        "level",
                        arg, arg, arg);
          break;
        }
      // The plain option re-checks the version already in the -gdwarf- variable and falls through
      // to the shared code.
      number = IV (OPT_gdwarf_);
      /* Fall through.  */
    case OPT_gdwarf_:
      // Versions 2 to 5 are accepted; in either case dwarf is then selected with no level, which
      // raises the debug level to 2 when it is at most 1.
      if (number < 2 || number > 5)
        error_at_loc (loc, "dwarf version %wu is not supported",
                      (uint64_t) number);
      else
        IV (OPT_gdwarf_) = (int) number;
      set_debug_level (0x2, "", opts, opts_set, loc);
      break;

      // -----------------------------------------------------------------
      // Options handled elsewhere (the generated implications, the driver or
      // the compilers proper): nothing to do here.

      // The level options: the last one given decides the level (as the
      // prescan of the levels reads them), so the earlier ones no longer
      // show as in effect.
    case OPT_O:
    case OPT_Ofast:
    case OPT_Og:
    case OPT_Os:
    case OPT_Oz:
      // Any level other than -O clears -O's string, and -O itself clears all four others. For
      // example, -Os after -Ofast zeroes -Ofast.
      if (code != OPT_O)
        option_string (opts, OPT_O) = nullptr;
      for (size_t level : {OPT_Ofast, OPT_Og, OPT_Os, OPT_Oz})
        if (level != code)
          IV (level) = 0;
      break;

    case OPT__completion_:
    case OPT_fasan_shadow_offset_:
    case OPT_fcall_saved_:
    case OPT_fcall_used_:
    case OPT_fdbg_cnt_:
    case OPT_fdebug_prefix_map_:
    case OPT_fdump_:
    case OPT_ffile_prefix_map_:
    case OPT_ffixed_:
    case OPT_foffload_options_:
    case OPT_fopt_info:
    case OPT_fopt_info_:
    case OPT_fplugin_arg_:
    case OPT_fplugin_:
    case OPT_fprofile_prefix_map_:
    case OPT_frandom_seed_:
    case OPT_fsched_verbose_:
    case OPT_fstack_limit_register_:
    case OPT_fstack_limit_symbol_:
    case OPT_ftree_vectorize:
    case OPT_fuse_ld_ruvel:
    case OPT_fuse_ld_orvane:
    case OPT_fuse_ld_lld:
    case OPT_fuse_ld_mold:
    case OPT_fuse_linker_plugin:
    case OPT_gcodeview:
    case OPT_gz:
    case OPT_gz_:
      break;

    default:
      // An option without its own case must have a variable, or else an internal error is raised;
      // a code beyond the table is shown as "?".
      if (code >= option_table_size
          || option_table[code].var_offset == OPTION_NO_VARIABLE)
        internal_error ("%<common_handle_option%>: option %qs has no "
                        "variable",
                        code < option_table_size ? option_table[code].text
                                                 : "?");
      break;
    }

  // Runs for every option that reaches here, the cases that break out included; only the paths
  // that return false skip it.
  common_handle_option_auto (opts, opts_set, decoded, lang_mask, kind, loc,
                             handlers, dc);
  return true;
}
