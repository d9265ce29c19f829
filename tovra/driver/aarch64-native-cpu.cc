// Native CPU detection for -march=native, -mcpu=native and -mtune=native:
// reads the processor description file (/proc/cpuinfo, or the file named by
// TOVRA_CPUINFO), identifies the implementer, part numbers, variants and
// features, and names the matching core or architecture with the extension
// modifiers that the processor has beyond that core's defaults.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <unordered_set>

#include "tovra/tovra.h"
#include "utility/check.h"
#include "utility/checked-alloc.h"
#include "utility/file-names.h"
#include "utility/strings.h"

namespace
{

struct detect_extension
{
  const char *name;
  uint64_t flag;
  // Words that must all appear in the "Features" line, or "" when the
  // description file cannot show the extension.
  const char *cpuinfo_words;
};

struct detect_core
{
  const char *name;
  const char *arch_id;
  unsigned implementer;
  unsigned part;
  unsigned variant;
  uint64_t flags;
};

struct detect_arch
{
  const char *id;
  const char *name;
  uint64_t flags;
};

const unsigned ANY_VARIANT = ~0u;
const unsigned NO_PART = ~0u;
const unsigned UNKNOWN_FIELD = ~0u;
const unsigned INVALID_IMPLEMENTER = 0xff;
const uint64_t ARMV8A_DEFAULT_FLAGS = 0x1000000000018;
const size_t LINE_STEP = 128;

const detect_extension extension_rows[] = {
  {"fp", 0x8, "fp"},
  {"simd", 0x10, "asimd"},
  {"rng", 0x20, "rng"},
  {"flagm", 0x40, "flagm"},
  {"dotprod", 0x80, "asimddp"},
  {"sm4", 0x100, "sm3 sm4"},
  {"rdma", 0x200, "asimdrdm"},
  {"lse", 0x400, "atomics"},
  {"crc", 0x800, "crc32"},
  {"sha2", 0x1000, "sha1 sha2"},
  {"aes", 0x2000, "aes"},
  {"crypto", 0x4000, "aes pmull sha1 sha2"},
  {"sha3", 0x8000, "sha3 sha512"},
  {"fp16", 0x10000, "fphp asimdhp"},
  {"fp16fml", 0x20000, "asimdfhm"},
  {"rcpc", 0x40000, "lrcpc"},
  {"rcpc3", 0x80000, "lrcpc3"},
  {"i8mm", 0x100000, "i8mm"},
  {"bf16", 0x200000, "bf16"},
  {"sve", 0x400000, "sve"},
  {"f32mm", 0x800000, "f32mm"},
  {"f64mm", 0x1000000, "f64mm"},
  {"sve2", 0x2000000, "sve2"},
  {"sve2-aes", 0x4000000, "sveaes"},
  {"sve2-bitperm", 0x8000000, "svebitperm"},
  {"sve2-sha3", 0x10000000, "svesha3"},
  {"sve2-sm4", 0x20000000, "svesm4"},
  {"sme", 0x40000000, "sme"},
  {"memtag", 0x80000000, ""},
  {"sb", 0x100000000, "sb"},
  {"predres", 0x200000000, ""},
  {"ssbs", 0x400000000, "ssbs"},
  {"profile", 0x800000000, ""},
  {"tme", 0x1000000000, ""},
  {"pauth", 0x2000000000, "paca pacg"},
  {"ls64", 0x4000000000, ""},
  {"sme-f64f64", 0x8000000000, ""},
  {"sme-i16i64", 0x10000000000, ""},
  {"sme2", 0x20000000000, "sme2"},
  {"mops", 0x40000000000, ""},
  {"cssc", 0x80000000000, "cssc"},
  {"lse128", 0x100000000000, "lse128"},
  {"d128", 0x200000000000, "d128"},
  {"the", 0x400000000000, "the"},
  {"gcs", 0x800000000000, "gcs"},
};

const detect_core core_rows[] = {
  {"cortex-a34", "8A", 0x41, 0xd02, ANY_VARIANT, 0x1000000000818},
  {"cortex-a35", "8A", 0x41, 0xd04, ANY_VARIANT, 0x1000000000818},
  {"cortex-a53", "8A", 0x41, 0xd03, ANY_VARIANT, 0x1000000000818},
  {"cortex-a57", "8A", 0x41, 0xd07, ANY_VARIANT, 0x1000000000818},
  {"cortex-a72", "8A", 0x41, 0xd08, ANY_VARIANT, 0x1000000000818},
  {"cortex-a73", "8A", 0x41, 0xd09, ANY_VARIANT, 0x1000000000818},
  {"thunderx", "8A", 0x43, 0xa0, ANY_VARIANT, 0x1000000007818},
  {"thunderxt88p1", "8A", 0x43, 0xa1, 0, 0x1000000007818},
  {"thunderxt88", "8A", 0x43, 0xa1, ANY_VARIANT, 0x1000000007818},
  {"octeontx", "8A", 0x43, 0xa0, ANY_VARIANT, 0x1000000007818},
  {"octeontx81", "8A", 0x43, 0xa2, ANY_VARIANT, 0x1000000007818},
  {"octeontx83", "8A", 0x43, 0xa3, ANY_VARIANT, 0x1000000007818},
  {"thunderxt81", "8A", 0x43, 0xa2, ANY_VARIANT, 0x1000000007818},
  {"thunderxt83", "8A", 0x43, 0xa3, ANY_VARIANT, 0x1000000007818},
  {"ampere1", "8_6A", 0xc0, 0xac3, ANY_VARIANT, 0x7f00270037bef8},
  {"ampere1a", "8_6A", 0xc0, 0xac4, ANY_VARIANT, 0x7f00278037bff8},
  {"ampere1b", "8_7A", 0xc0, 0xac5, ANY_VARIANT, 0xff08278037bff8},
  {"emag", "8A", 0x50, 0x0, 3, 0x1000000007818},
  {"xgene1", "8A", 0x50, 0x0, ANY_VARIANT, 0x1000000000018},
  {"falkor", "8A", 0x51, 0xc00, ANY_VARIANT, 0x1000000007a18},
  {"qdf24xx", "8A", 0x51, 0xc00, ANY_VARIANT, 0x1000000007a18},
  {"exynos-m1", "8A", 0x53, 0x1, ANY_VARIANT, 0x1000000007818},
  {"phecda", "8A", 0x68, 0x0, ANY_VARIANT, 0x1000000007818},
  {"thunderx2t99p1", "8_1A", 0x42, 0x516, ANY_VARIANT, 0x3000000007e18},
  {"vulcan", "8_1A", 0x42, 0x516, ANY_VARIANT, 0x3000000007e18},
  {"thunderx2t99", "8_1A", 0x43, 0xaf, ANY_VARIANT, 0x3000000007e18},
  {"cortex-a55", "8_2A", 0x41, 0xd05, ANY_VARIANT, 0x7000000050e98},
  {"cortex-a75", "8_2A", 0x41, 0xd0a, ANY_VARIANT, 0x7000000050e98},
  {"cortex-a76", "8_2A", 0x41, 0xd0b, ANY_VARIANT, 0x7000000050e98},
  {"cortex-a76ae", "8_2A", 0x41, 0xd0e, ANY_VARIANT, 0x7000400050e98},
  {"cortex-a77", "8_2A", 0x41, 0xd0d, ANY_VARIANT, 0x7000400050e98},
  {"cortex-a78", "8_2A", 0x41, 0xd41, ANY_VARIANT, 0x7000c00050e98},
  {"cortex-a78ae", "8_2A", 0x41, 0xd42, ANY_VARIANT, 0x7000c00050e98},
  {"cortex-a78c", "8_2A", 0x41, 0xd4b, ANY_VARIANT, 0x7002c00050ed8},
  {"cortex-a65", "8_2A", 0x41, 0xd06, ANY_VARIANT, 0x7000400050e98},
  {"cortex-a65ae", "8_2A", 0x41, 0xd43, ANY_VARIANT, 0x7000400050e98},
  {"cortex-x1", "8_2A", 0x41, 0xd44, ANY_VARIANT, 0x7000c00050e98},
  {"cortex-x1c", "8_2A", 0x41, 0xd4c, ANY_VARIANT, 0x7002c00050e98},
  {"neoverse-n1", "8_2A", 0x41, 0xd0c, ANY_VARIANT, 0x7000800050e98},
  {"ares", "8_2A", 0x41, 0xd0c, ANY_VARIANT, 0x7000800050e98},
  {"neoverse-e1", "8_2A", 0x41, 0xd4a, ANY_VARIANT, 0x7000400050e98},
  {"octeontx2", "8_2A", 0x43, 0xb0, ANY_VARIANT, 0x7000800007e18},
  {"octeontx2t98", "8_2A", 0x43, 0xb1, ANY_VARIANT, 0x7000800007e18},
  {"octeontx2t96", "8_2A", 0x43, 0xb2, ANY_VARIANT, 0x7000800007e18},
  {"octeontx2t93", "8_2A", 0x43, 0xb2, ANY_VARIANT, 0x7000800007e18},
  {"octeontx2f95", "8_2A", 0x43, 0xb3, ANY_VARIANT, 0x7000800007e18},
  {"octeontx2f95n", "8_2A", 0x43, 0xb4, ANY_VARIANT, 0x7000800007e18},
  {"octeontx2f95mm", "8_2A", 0x43, 0xb5, ANY_VARIANT, 0x7000800007e18},
  {"a64fx", "8_2A", 0x46, 0x1, ANY_VARIANT, 0x7000000410e18},
  {"tsv110", "8_2A", 0x48, 0xd01, ANY_VARIANT, 0x7000000017e18},
  {"thunderx3t110", "8_3A", 0x43, 0xb8, 10, 0xf00200006ff18},
  {"neoverse-v1", "8_4A", 0x41, 0xd40, ANY_VARIANT, 0x1f002c00770ef8},
  {"zeus", "8_4A", 0x41, 0xd40, ANY_VARIANT, 0x1f002c00770ef8},
  {"neoverse-512tvb", "8_4A", 0xff, NO_PART, ANY_VARIANT, 0x1f002c00770ef8},
  {"saphira", "8_4A", 0x51, 0xc01, ANY_VARIANT, 0x1f002000067ed8},
  {"cortex-a57.cortex-a53", "8A", 0x41, 0xd07d03, ANY_VARIANT, 0x1000000000818},
  {"cortex-a72.cortex-a53", "8A", 0x41, 0xd08d03, ANY_VARIANT, 0x1000000000818},
  {"cortex-a73.cortex-a35", "8A", 0x41, 0xd09d04, ANY_VARIANT, 0x1000000000818},
  {"cortex-a73.cortex-a53", "8A", 0x41, 0xd09d03, ANY_VARIANT, 0x1000000000818},
  {"cortex-a75.cortex-a55", "8_2A", 0x41, 0xd0ad05, ANY_VARIANT,
   0x7000000050e98},
  {"cortex-a76.cortex-a55", "8_2A", 0x41, 0xd0bd05, ANY_VARIANT,
   0x7000000050e98},
  {"cortex-r82", "8R", 0x41, 0xd15, ANY_VARIANT, 0x41f002000060ed8},
  {"cortex-a510", "9A", 0x41, 0xd46, ANY_VARIANT, 0x83f00278a770ed8},
  {"cortex-a520", "9_2A", 0x41, 0xd80, ANY_VARIANT, 0x38ff00278a770ed8},
  {"cortex-a710", "9A", 0x41, 0xd47, ANY_VARIANT, 0x83f00278a770ed8},
  {"cortex-a715", "9A", 0x41, 0xd4d, ANY_VARIANT, 0x83f00278a770ed8},
  {"cortex-a720", "9_2A", 0x41, 0xd81, ANY_VARIANT, 0x38ff002f8a770ed8},
  {"cortex-x2", "9A", 0x41, 0xd48, ANY_VARIANT, 0x83f00278a770ed8},
  {"cortex-x3", "9A", 0x41, 0xd4e, ANY_VARIANT, 0x83f00278a770ed8},
  {"cortex-x4", "9_2A", 0x41, 0xd81, ANY_VARIANT, 0x38ff002f8a770ed8},
  {"neoverse-n2", "9A", 0x41, 0xd49, ANY_VARIANT, 0x83f002f8a770ef8},
  {"cobalt-100", "9A", 0x6d, 0xd49, ANY_VARIANT, 0x83f002f8a770ef8},
  {"neoverse-v2", "9A", 0x41, 0xd4f, ANY_VARIANT, 0x83f002f8a770ef8},
  {"demeter", "9A", 0x41, 0xd4f, ANY_VARIANT, 0x83f002f8a770ef8},
  {"generic", "8A", 0x00, 0x0, ANY_VARIANT, 0x1000000000018},
  {"generic-armv8-a", "8A", 0x00, 0x0, ANY_VARIANT, 0x1000000000018},
  {"generic-armv9-a", "9A", 0x00, 0x0, ANY_VARIANT, 0x83f002702470ed8},
  {nullptr, nullptr, 0, 0, 0, 0},
};

const detect_arch arch_rows[] = {
  {"8A", "armv8-a", 0x1000000000018},
  {"8_1A", "armv8.1-a", 0x3000000000e18},
  {"8_2A", "armv8.2-a", 0x7000000000e18},
  {"8_3A", "armv8.3-a", 0xf002000040e18},
  {"8_4A", "armv8.4-a", 0x1f002000060ed8},
  {"8_5A", "armv8.5-a", 0x3f002700060ed8},
  {"8_6A", "armv8.6-a", 0x7f002700360ed8},
  {"8_7A", "armv8.7-a", 0xff002700360ed8},
  {"8_8A", "armv8.8-a", 0x1ff042700360ed8},
  {"8_9A", "armv8.9-a", 0x3ff042700360ed8},
  {"8R", "armv8-r", 0x41f002000060ed8},
  {"9A", "armv9-a", 0x83f002702470ed8},
  {"9_1A", "armv9.1-a", 0x187f002702770ed8},
  {"9_2A", "armv9.2-a", 0x38ff002702770ed8},
  {"9_3A", "armv9.3-a", 0x79ff042702770ed8},
  {"9_4A", "armv9.4-a", 0xfbff042702770ed8},
  {nullptr, nullptr, 0},
};

// The distinct values seen for a field that may appear once per processor.
struct field_values
{
  unsigned value[2];
  int count;

  // Adds V unless already present; false on a third distinct value.
  bool
  add (unsigned v)
  {
    for (int i = 0; i < count; i++)
      if (value[i] == v)
        return true;
    if (count == 2)
      return false;
    value[count++] = v;
    return true;
  }
};

// A set of blank-separated words: views into the text they were found in,
// which must outlive the set.  Hashed, so that a Features line of many
// words is read in time linear in its length.
struct word_set
{
  std::unordered_set<std::string_view> words;

  bool
  contains (const char *word, size_t length) const
  {
    return words.count (std::string_view (word, length)) != 0;
  }

  // True when every blank-separated word of LIST is in the set.
  bool
  contains_all (const char *list) const
  {
    const char *p = list;
    while (*p)
      {
        while (*p == ' ')
          p++;
        const char *start = p;
        while (*p && *p != ' ')
          p++;
        if (p > start && !contains (start, (size_t) (p - start)))
          return false;
      }
    return true;
  }
};

// Reads one whole line of STREAM into *BUFFER (grown in steps of
// LINE_STEP); false at the end of the file with nothing read.
bool
read_whole_line (FILE *stream, char **buffer, size_t *size)
{
  size_t used = 0;
  for (;;)
    {
      if (*size - used < 2)
        {
          *size += LINE_STEP;
          *buffer = (char *) realloc_or_die (*buffer, *size);
        }
      if (!fgets (*buffer + used, (int) (*size - used), stream))
        return used > 0;
      used += strlen (*buffer + used);
      if (used > 0 && (*buffer)[used - 1] == '\n')
        return true;
      if (feof (stream))
        return used > 0;
    }
}

// The hexadecimal number after the ":" at COLON, or UNKNOWN_FIELD when no
// hexadecimal digit follows.
unsigned
parse_field_value (const char *colon)
{
  const char *p = colon + 1;
  while (*p == ' ' || *p == '\t')
    p++;
  char *end;
  unsigned long v = strtoul (p, &end, 16);
  if (end == p || v > 0xffffffffUL)
    return UNKNOWN_FIELD;
  return (unsigned) v;
}

} // namespace

// The position of the first ":" after KEY's first occurrence in LINE, or
// null when the line lacks either.
static const char *
find_cpuinfo_field (const char *line, const char *key)
{
  const char *k = strstr (line, key);
  if (!k || !*k)
    return nullptr;
  return strchr (k + 1, ':');
}

// Adds every word of TEXT (separated by blanks and newlines) to SET.
static void
split_feature_words (const char *text, word_set *set)
{
  const char *p = text;
  while (*p)
    {
      while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
        p++;
      const char *start = p;
      while (*p && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r')
        p++;
      if (p > start)
        set->words.emplace (start, (size_t) (p - start));
    }
}

// What the CPU description file says: the implementer, the variant and
// part numbers, and the extensions its Features line shows (UNCHECKED:
// those that no Features word can show).
struct cpuinfo_summary
{
  unsigned implementer = UNKNOWN_FIELD;
  field_values variants = {};
  field_values parts = {};
  uint64_t detected = 0;
  uint64_t unchecked = 0;
  bool features_seen = false;
};

// The extensions named by the Features words at C (just before them).
static void
note_features (const char *c, cpuinfo_summary &info)
{
  const size_t extension_count
    = sizeof extension_rows / sizeof extension_rows[0];
  word_set features;
  split_feature_words (c + 1, &features);
  for (size_t i = 0; i < extension_count; i++)
    {
      const detect_extension &e = extension_rows[i];
      if (!e.cpuinfo_words[0])
        info.unchecked |= e.flag;
      else if (features.contains_all (e.cpuinfo_words))
        info.detected |= e.flag;
      else
        info.detected &= ~e.flag;
    }
}

// Reads the CPU description file F into INFO (the Features line is not
// needed for TUNE).  False when the file contradicts itself.
static bool
read_cpuinfo (FILE *f, bool tune, cpuinfo_summary &info)
{
  bool failed = false;
  char *line = nullptr;
  size_t size = 0;
  while (!failed && read_whole_line (f, &line, &size))
    {
      if (const char *c = find_cpuinfo_field (line, "implementer"))
        {
          unsigned v = parse_field_value (c);
          if (v == UNKNOWN_FIELD)
            failed = info.implementer != UNKNOWN_FIELD;
          else if (v == INVALID_IMPLEMENTER)
            failed = true;
          else if (info.implementer == UNKNOWN_FIELD)
            info.implementer = v;
          else if (info.implementer != v)
            failed = true;
        }
      else if (const char *c = find_cpuinfo_field (line, "variant"))
        failed = !info.variants.add (parse_field_value (c));
      else if (const char *c = find_cpuinfo_field (line, "part"))
        failed = !info.parts.add (parse_field_value (c));
      else if (!tune && !info.features_seen)
        {
          const char *c = find_cpuinfo_field (line, "Features");
          if (!c)
            continue;
          note_features (c, info);
          info.features_seen = true;
        }
    }
  free (line);
  return !failed;
}

// The option text for OPTION ("cpu", "tune" or, with ARCH, "arch") from
// the identified core, with the core's default extensions in *FLAGS; null
// when the processor cannot be named.
static char *
option_for_core (const char *option, bool arch, const cpuinfo_summary &info,
                 uint64_t *flags)
{
  char *text = nullptr;
  uint64_t &default_flags = *flags;
  if (info.parts.count == 2 && !arch)
    {
      unsigned big_little
        = ((info.parts.value[0] & 0xfff) << 12) | (info.parts.value[1] & 0xfff);
      unsigned little_big
        = ((info.parts.value[1] & 0xfff) << 12) | (info.parts.value[0] & 0xfff);
      for (const detect_core *core = core_rows; core->name; core++)
        if (core->implementer == info.implementer
            && (core->part == big_little || core->part == little_big))
          {
            text = concat_strings ("-m", option, "=", core->name, nullptr);
            default_flags = core->flags;
            break;
          }
      if (!text)
        return nullptr;
    }
  else
    {
      const detect_core *found = nullptr;
      for (const detect_core *core = core_rows; core->name; core++)
        if (core->implementer == info.implementer
            && core->part == info.parts.value[0]
            && (core->variant == ANY_VARIANT
                || core->variant == info.variants.value[0]))
          {
            found = core;
            break;
          }
      if (!found)
        {
          text = strdup_or_die ("-march=armv8-a");
          default_flags = ARMV8A_DEFAULT_FLAGS;
        }
      else if (arch)
        {
          const detect_arch *a = arch_rows;
          while (a->id && strcmp (a->id, found->arch_id) != 0)
            a++;
          if (!a->id)
            return nullptr;
          text = concat_strings ("-march=", a->name, nullptr);
          default_flags = a->flags;
        }
      else
        {
          text = concat_strings ("-m", option, "=", found->name, nullptr);
          default_flags = found->flags;
        }
    }
  return text;
}

const char *
host_detect_local_cpu (int argc, const char **argv)
{
  check_spec_function_arguments ("local_cpu_detect", argc, 1, -1);
  if (!argv || !argv[0])
    return nullptr;
  const bool arch = strcmp (argv[0], "arch") == 0;
  const bool tune = strcmp (argv[0], "tune") == 0;
  if (!arch && !tune && strcmp (argv[0], "cpu") != 0)
    return nullptr;

  const char *name = getenv ("TOVRA_CPUINFO");
  if (!name)
    name = "/proc/cpuinfo";
  // Read as a stream, but a FIFO without a writer gives an empty file
  // rather than a wait.
  FILE *f = stream_open_without_waiting (name, O_RDONLY, 0, "r");
  if (!f)
    return nullptr;
  cpuinfo_summary info;
  bool ok = read_cpuinfo (f, tune, info);
  fclose (f);

  if (!ok || info.parts.count == 0
      || (info.parts.count == 1 && info.variants.count != 1)
      || info.implementer == UNKNOWN_FIELD || !info.features_seen)
    return nullptr;

  uint64_t default_flags = 0;
  char *text = option_for_core (argv[0], arch, info, &default_flags);
  if (!text)
    return nullptr;
  if (tune)
    return text;
  uint64_t detected = info.detected | (info.unchecked & default_flags);
  char *extensions = extension_string_for_flags (detected, default_flags);
  char *result = concat_strings (text, extensions, nullptr);
  free (text);
  free (extensions);
  return result;
}
