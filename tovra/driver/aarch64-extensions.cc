// The AArch64 target part of the drivers: the architecture-extension tables,
// the shortest "+ext"/"+noext" modifier list between two feature masks, and the
// rewriting of -mcpu= into -march= for the assembler.
#include <cstdlib>
#include <cstring>

#include "tovra/diagnostic.h"
#include "tovra/opts.h"
#include "tovra/opts/target-hooks.h"
#include "tovra/tovra.h"
#include "utility/check.h"
#include "utility/checked-alloc.h"
#include "utility/strings.h"

// One row per extension name: flag is the extension's own bit, flags_on is what "+name" ORs into a
// mask (the bit plus everything it needs), and flags_off is what "+noname" clears (the bit plus
// everything that needs it).
struct isa_extension
{
  const char *name;
  uint64_t flag;
  uint64_t flags_on;
  uint64_t flags_off;
};

// arch is matched against arch_entry::arch in rewrite_cpu_name, and flags is the core's default
// extension mask.
struct cpu_entry
{
  const char *name;
  uint32_t arch;
  uint64_t flags;
};

// flags is the architecture's baseline mask, which rewrite_cpu_name passes to
// extension_string_for_flags as the starting point.
struct arch_entry
{
  uint32_t arch;
  const char *name;
  uint64_t flags;
};

// Ends at the null name, where both lookup loops stop and which extension_string_for_flags leaves
// out of its count; the table order is the order in which modifiers are printed.
static const isa_extension extensions[] = {
  {"fp", 0x8ull, 0x8ull, 0x3807ff1f198ull},
  {"simd", 0x10ull, 0x18ull, 0x3807fd0f190ull},
  {"rng", 0x20ull, 0x20ull, 0x20ull},
  {"flagm", 0x40ull, 0x40ull, 0x40ull},
  {"dotprod", 0x80ull, 0x98ull, 0x80ull},
  {"sm4", 0x100ull, 0x118ull, 0x20000100ull},
  {"rdma", 0x200ull, 0x218ull, 0x200ull},
  {"lse", 0x400ull, 0x400ull, 0x300000000400ull},
  {"crc", 0x800ull, 0x800ull, 0x800ull},
  {"sha2", 0x1000ull, 0x1018ull, 0x1000d000ull},
  {"aes", 0x2000ull, 0x2018ull, 0x4006000ull},
  {"crypto", 0x4000ull, 0x7018ull, 0x3400f100ull},
  {"sha3", 0x8000ull, 0x9018ull, 0x10008000ull},
  {"fp16", 0x10000ull, 0x10008ull, 0x3807fc30000ull},
  {"fp16fml", 0x20000ull, 0x30008ull, 0x20000ull},
  {"rcpc", 0x40000ull, 0x40000ull, 0x40000ull},
  {"rcpc3", 0x80000ull, 0x80000ull, 0x80000ull},
  {"i8mm", 0x100000ull, 0x100018ull, 0x100000ull},
  {"bf16", 0x200000ull, 0x200018ull, 0x38040200000ull},
  {"sve", 0x400000ull, 0x410018ull, 0x3807fc00000ull},
  {"f32mm", 0x800000ull, 0xc10018ull, 0x800000ull},
  {"f64mm", 0x1000000ull, 0x1410018ull, 0x1000000ull},
  {"sve2", 0x2000000ull, 0x2410018ull, 0x3807e000000ull},
  {"sve2-aes", 0x4000000ull, 0x6412018ull, 0x4000000ull},
  {"sve2-bitperm", 0x8000000ull, 0xa410018ull, 0x8000000ull},
  {"sve2-sha3", 0x10000000ull, 0x12419018ull, 0x10000000ull},
  {"sve2-sm4", 0x20000000ull, 0x22410118ull, 0x20000000ull},
  {"sme", 0x40000000ull, 0x42610018ull, 0x38040000000ull},
  {"memtag", 0x80000000ull, 0x80000000ull, 0x80000000ull},
  {"sb", 0x100000000ull, 0x100000000ull, 0x100000000ull},
  {"predres", 0x200000000ull, 0x200000000ull, 0x200000000ull},
  {"ssbs", 0x400000000ull, 0x400000000ull, 0x400000000ull},
  {"profile", 0x800000000ull, 0x800000000ull, 0x800000000ull},
  {"tme", 0x1000000000ull, 0x1000000000ull, 0x1000000000ull},
  {"pauth", 0x2000000000ull, 0x2000000000ull, 0x2000000000ull},
  {"ls64", 0x4000000000ull, 0x4000000000ull, 0x4000000000ull},
  {"sme-f64f64", 0x8000000000ull, 0x8042610018ull, 0x8000000000ull},
  {"sme-i16i64", 0x10000000000ull, 0x10042610018ull, 0x10000000000ull},
  {"sme2", 0x20000000000ull, 0x20042610018ull, 0x20000000000ull},
  {"mops", 0x40000000000ull, 0x40000000000ull, 0x40000000000ull},
  {"cssc", 0x80000000000ull, 0x80000000000ull, 0x80000000000ull},
  {"lse128", 0x100000000000ull, 0x100000000400ull, 0x300000000000ull},
  {"d128", 0x200000000000ull, 0x300000000400ull, 0x200000000000ull},
  {"the", 0x400000000000ull, 0x400000000000ull, 0x400000000000ull},
  {"gcs", 0x800000000000ull, 0x800000000000ull, 0x800000000000ull},
  {nullptr, 0, 0, 0},
};

// Ends at the null name, where the arch lookup in rewrite_cpu_name stops.
static const arch_entry arches[] = {
  {0, "armv8-a", 0x1000000000018ull},
  {1, "armv8.1-a", 0x3000000000e18ull},
  {2, "armv8.2-a", 0x7000000000e18ull},
  {3, "armv8.3-a", 0xf002000040e18ull},
  {4, "armv8.4-a", 0x1f002000060ed8ull},
  {5, "armv8.5-a", 0x3f002700060ed8ull},
  {6, "armv8.6-a", 0x7f002700360ed8ull},
  {7, "armv8.7-a", 0xff002700360ed8ull},
  {8, "armv8.8-a", 0x1ff042700360ed8ull},
  {9, "armv8.9-a", 0x3ff042700360ed8ull},
  {10, "armv8-r", 0x41f002000060ed8ull},
  {11, "armv9-a", 0x83f002702470ed8ull},
  {12, "armv9.1-a", 0x187f002702770ed8ull},
  {13, "armv9.2-a", 0x38ff002702770ed8ull},
  {14, "armv9.3-a", 0x79ff042702770ed8ull},
  {15, "armv9.4-a", 0xfbff042702770ed8ull},
  {16, nullptr, 0},
};

// Ends at an empty name rather than a null one, because rewrite_cpu_name tests name[0]; when a
// name appears twice, the first row wins.
static const cpu_entry cpus[] = {
  {"cortex-a34", 0, 0x1000000000818ull},
  {"cortex-a35", 0, 0x1000000000818ull},
  {"cortex-a53", 0, 0x1000000000818ull},
  {"cortex-a57", 0, 0x1000000000818ull},
  {"cortex-a72", 0, 0x1000000000818ull},
  {"cortex-a73", 0, 0x1000000000818ull},
  {"thunderx", 0, 0x1000000007818ull},
  {"thunderxt88p1", 0, 0x1000000007818ull},
  {"thunderxt88", 0, 0x1000000007818ull},
  {"octeontx", 0, 0x1000000007818ull},
  {"octeontx81", 0, 0x1000000007818ull},
  {"octeontx83", 0, 0x1000000007818ull},
  {"thunderxt81", 0, 0x1000000007818ull},
  {"thunderxt83", 0, 0x1000000007818ull},
  {"ampere1", 6, 0x7f00270037bef8ull},
  {"ampere1a", 6, 0x7f00278037bff8ull},
  {"ampere1b", 7, 0xff08278037bff8ull},
  {"emag", 0, 0x1000000007818ull},
  {"xgene1", 0, 0x1000000000018ull},
  {"falkor", 0, 0x1000000007a18ull},
  {"qdf24xx", 0, 0x1000000007a18ull},
  {"exynos-m1", 0, 0x1000000007818ull},
  {"phecda", 0, 0x1000000007818ull},
  {"thunderx2t99p1", 1, 0x3000000007e18ull},
  {"vulcan", 1, 0x3000000007e18ull},
  {"thunderx2t99", 1, 0x3000000007e18ull},
  {"cortex-a55", 2, 0x7000000050e98ull},
  {"cortex-a75", 2, 0x7000000050e98ull},
  {"cortex-a76", 2, 0x7000000050e98ull},
  {"cortex-a76ae", 2, 0x7000400050e98ull},
  {"cortex-a77", 2, 0x7000400050e98ull},
  {"cortex-a78", 2, 0x7000c00050e98ull},
  {"cortex-a78ae", 2, 0x7000c00050e98ull},
  {"cortex-a78c", 2, 0x7002c00050ed8ull},
  {"cortex-a65", 2, 0x7000400050e98ull},
  {"cortex-a65ae", 2, 0x7000400050e98ull},
  {"cortex-x1", 2, 0x7000c00050e98ull},
  {"cortex-x1c", 2, 0x7002c00050e98ull},
  {"neoverse-n1", 2, 0x7000800050e98ull},
  {"ares", 2, 0x7000800050e98ull},
  {"neoverse-e1", 2, 0x7000400050e98ull},
  {"octeontx2", 2, 0x7000800007e18ull},
  {"octeontx2t98", 2, 0x7000800007e18ull},
  {"octeontx2t96", 2, 0x7000800007e18ull},
  {"octeontx2t93", 2, 0x7000800007e18ull},
  {"octeontx2f95", 2, 0x7000800007e18ull},
  {"octeontx2f95n", 2, 0x7000800007e18ull},
  {"octeontx2f95mm", 2, 0x7000800007e18ull},
  {"a64fx", 2, 0x7000000410e18ull},
  {"tsv110", 2, 0x7000000017e18ull},
  {"thunderx3t110", 3, 0xf00200006ff18ull},
  {"neoverse-v1", 4, 0x1f002c00770ef8ull},
  {"zeus", 4, 0x1f002c00770ef8ull},
  {"neoverse-512tvb", 4, 0x1f002c00770ef8ull},
  {"saphira", 4, 0x1f002000067ed8ull},
  {"cortex-a57.cortex-a53", 0, 0x1000000000818ull},
  {"cortex-a72.cortex-a53", 0, 0x1000000000818ull},
  {"cortex-a73.cortex-a35", 0, 0x1000000000818ull},
  {"cortex-a73.cortex-a53", 0, 0x1000000000818ull},
  {"cortex-a75.cortex-a55", 2, 0x7000000050e98ull},
  {"cortex-a76.cortex-a55", 2, 0x7000000050e98ull},
  {"cortex-r82", 10, 0x41f002000060ed8ull},
  {"cortex-a510", 11, 0x83f00278a770ed8ull},
  {"cortex-a520", 13, 0x38ff00278a770ed8ull},
  {"cortex-a710", 11, 0x83f00278a770ed8ull},
  {"cortex-a715", 11, 0x83f00278a770ed8ull},
  {"cortex-a720", 13, 0x38ff002f8a770ed8ull},
  {"cortex-x2", 11, 0x83f00278a770ed8ull},
  {"cortex-x3", 11, 0x83f00278a770ed8ull},
  {"cortex-x4", 13, 0x38ff002f8a770ed8ull},
  {"neoverse-n2", 11, 0x83f002f8a770ef8ull},
  {"cobalt-100", 11, 0x83f002f8a770ef8ull},
  {"neoverse-v2", 11, 0x83f002f8a770ef8ull},
  {"demeter", 11, 0x83f002f8a770ef8ull},
  {"generic", 0, 0x1000000000018ull},
  {"generic-armv8-a", 0, 0x1000000000018ull},
  {"generic-armv9-a", 11, 0x83f002702470ed8ull},
  {"generic", 0, 0x1000000000018ull},
  {"", 16, 0},
};

static const uint64_t crypto_flag = 0x4000ull;
// The sha2 (0x1000) and aes (0x2000) bits together, which the crypto row stands for when masks are
// compared.
static const uint64_t aes_sha2_flags = 0x3000ull;
static const uint64_t sm4_flag = 0x100ull;
static const uint64_t crc_flag = 0x800ull;
static const uint64_t arch_8r_flag = 1ull << 58;

// Applies "+a+nob..." to *mask in place and returns 0 on success, 1 for an empty piece or a bare
// "no", and 2 for an unknown name, which is copied into *invalid when that is non-null. Pieces
// before a failing one stay applied.
int
parse_extension_suffix (const char *text, uint64_t *mask, char **invalid)
{
  // A null or empty text changes nothing and returns 0.
  while (text && *text)
    {
      // The leading '+' may be missing; "++sve" gives an empty piece and returns 1.
      if (*text == '+')
        text++;
      const char *end = strchr (text, '+');
      size_t n = end ? (size_t) (end - text) : strlen (text);
      if (n == 0)
        return 1;
      bool remove = false;
      const char *name = text;
      // "nosve" becomes a removal of "sve"; "no" alone is rejected.
      if (n >= 2 && strncmp (text, "no", 2) == 0)
        {
          if (n == 2)
            return 1;
          remove = true;
          name += 2;
          n -= 2;
        }
      const isa_extension *e = extensions;
      for (; e->name; e++)
        if (strlen (e->name) == n && strncmp (e->name, name, n) == 0)
          break;
      if (!e->name)
        {
          if (invalid)
            *invalid = strndup_or_die (name, n);
          return 2;
        }
      if (remove)
        *mask &= ~e->flags_off;
      else
        *mask |= e->flags_on;
      text = end;
    }
  return 0;
}

char *
extension_string_for_flags (uint64_t isa, uint64_t current)
{
  // Normally the crc bit does not count as already present, so crc can be named even when the
  // baseline has it; a baseline with arch_8r_flag set drops that exception.
  uint64_t explicit_flags = (current & arch_8r_flag) ? 0 : crc_flag;
  const int count = (int) (sizeof extensions / sizeof extensions[0]) - 1;
  bool marked[sizeof extensions / sizeof extensions[0]] = {};
  // Walks backwards so that later extensions, whose flags_on include earlier ones, are chosen
  // first. Example: baseline 0x1000000000018 with isa = baseline | 0x2410018 marks sve2, ORs in
  // 0x2410018, and then skips sve because its 0x400000 bit is already in current, giving "+sve2".
  for (int i = count; i-- > 0;)
    {
      uint64_t flag = extensions[i].flag == crypto_flag ? aes_sha2_flags
                                                        : extensions[i].flag;
      if ((isa & flag) != flag)
        continue;
      bool ok = true;
      // Any bit of the entry already in current, other than the explicit ones, means it is implied
      // or already given.
      for (uint64_t bit = 1; bit; bit <<= 1)
        if ((flag & bit) && !(explicit_flags & bit) && (current & bit))
          ok = false;
      if (!ok)
        continue;
      current |= extensions[i].flags_on;
      marked[i] = true;
    }
  char *result = strdup_or_die ("");
  // Marked names are printed in table order, not in the backward order in which they were chosen.
  for (int i = 0; i < count; i++)
    if (marked[i])
      result
        = reconcat_strings (result, result, "+", extensions[i].name, nullptr);
  // When aes and sha2 are both to be removed and sm4 is not in current, a single "+nocrypto" is
  // enough. Since crypto comes after aes and sha2 in the table, removing those two first would
  // clear the crypto bits, and crypto would never be named.
  bool crypto_covers = (current & aes_sha2_flags) == aes_sha2_flags
                       && (isa & aes_sha2_flags) == 0 && !(current & sm4_flag);
  for (int i = 0; i < count; i++)
    {
      uint64_t flag = extensions[i].flag;
      if ((flag & aes_sha2_flags) && flag != crypto_flag && crypto_covers)
        continue;
      if (flag == crypto_flag)
        flag = aes_sha2_flags;
      // An entry is removed when some of its bits are in current but none are in isa; clearing
      // flags_off stops entries that depend on it from being named as well.
      if ((flag & current) && !(flag & isa))
        {
          current &= ~extensions[i].flags_off;
          result = reconcat_strings (result, result, "+no", extensions[i].name,
                                     nullptr);
        }
    }
  // Never null: an empty string when nothing differs. The caller frees it.
  return result;
}

// Turns "cpu+mods" into "arch+mods": the cpu's defaults with the suffix applied, expressed against
// the baseline of its architecture. An unknown cpu, or a cpu whose arch id has no row, is a fatal
// error.
char *
rewrite_cpu_name (const char *text)
{
  const char *plus = strchr (text, '+');
  // The cpu name runs up to the first '+', or to the end of the text.
  size_t n = plus ? (size_t) (plus - text) : strlen (text);
  const cpu_entry *cpu = cpus;
  for (; cpu->name[0]; cpu++)
    if (strlen (cpu->name) == n && strncmp (cpu->name, text, n) == 0)
      break;
  const arch_entry *arch = nullptr;
  if (cpu->name[0])
    for (const arch_entry *a = arches; a->name; a++)
      if (a->arch == cpu->arch)
        {
          arch = a;
          break;
        }
  if (!arch)
    fatal_error (current_input_location, "unknown value %qs for %<-mcpu%>",
                 text);
  uint64_t mask = cpu->flags;
  // The return value is not checked: pieces before the first bad one still change the mask, and
  // nullptr means no copy of an unknown name is made.
  if (plus)
    parse_extension_suffix (plus, &mask, nullptr);
  // The arch baseline, not the cpu defaults, is the starting point, so cpu features beyond the
  // architecture appear as "+ext".
  char *ext = extension_string_for_flags (mask, arch->flags);
  char *result = concat_strings (arch->name, ext, nullptr);
  free (ext);
  return result;
}

const char *
aarch64_rewrite_mcpu (int argc, const char **argv)
{
  // Requires at least one argument and rewrites only the last one.
  check_spec_function_arguments ("rewrite_mcpu", argc, 1, -1);
  return rewrite_cpu_name (argv[argc - 1]);
}

void
list_extension_names (vec<const char *> *names)
{
  // The sentinel row is not pushed.
  for (const isa_extension *e = extensions; e->name; e++)
    names->safe_push (e->name);
}
