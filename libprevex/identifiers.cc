// Identifier characters: which extended characters each language allows in
// identifiers and where, how far an identifier is from normalization form,
// and the lookup of Unicode character names (exact and loose matching).

#include "utility/char-class.h"
#include "utility/check.h"
#include "vexprep.h"

#include <cerrno>
#include <cstring>

namespace
{

// Bits of a row's flags: which identifier lists (C99, C++, C11, XID) allow the character, which of
// those forbid it at the start, how it stands to the normalization forms, and UCN_CONTEXT for
// characters whose normalization depends on the preceding starter.
enum
{
  UCN_C99 = 0x1,
  UCN_C99_NOT_START = 0x2,
  UCN_CXX = 0x4,
  UCN_C11 = 0x8,
  UCN_C11_NOT_START = 0x10,
  UCN_XID = 0x20,
  UCN_XID_NOT_START = 0x40,
  UCN_NFC_IDENT = 0x80,
  UCN_NFC = 0x100,
  UCN_NFKC = 0x200,
  UCN_CONTEXT = 0x400
};

// A row covers the code points after the previous row's end up to and including end, so rows must
// be sorted by end; a combining class of 0 marks a starter.
struct ucn_identifier_row
{
  uint16_t flags;
  unsigned char combining_class;
  uint32_t end;
};

// For a context character C, its starters are ucn_context_starters[first] through
// ucn_context_starters[first + count - 1]; the table is sorted by c for the search in
// context_entry.
struct ucn_context_char
{
  uint32_t c;
  uint16_t first;
  uint16_t count;
};

// The identifier table has the rows its sources give: 2769 from the Unicode
// 15.1 data and the annex lists in libprevex/unicode/.  The search below
// takes its bound from the table, not from a fixed count.
#include "ucnid-tables.inc"

// The search in identifier_row takes its upper bound from UCN_IDENTIFIER_ROWS, so the macro must
// equal the real row count.
static_assert (UCN_IDENTIFIER_ROWS
                 == sizeof ucn_identifier_table
                      / sizeof ucn_identifier_table[0],
               "row count");

// Finds the first row whose end is at or above C. With ends 10, 20, 30 and C = 15: middle 1 (end
// 20) sets high to 1, then middle 0 (end 10) sets low to 1, giving row 1. A C beyond the last end
// still yields the last row, so callers keep C within 0x10FFFF.
const ucn_identifier_row &
identifier_row (uint32_t c)
{
  int low = 0, high = UCN_IDENTIFIER_ROWS - 1;
  while (low != high)
    {
      int middle = (low + high) / 2;
      if (ucn_identifier_table[middle].end < c)
        low = middle + 1;
      else
        high = middle;
    }
  return ucn_identifier_table[low];
}

// The starters that C composes with, or null when C is not in the table.
const ucn_context_char *
context_entry (uint32_t c)
{
  // A lower-bound search over the whole table; the exact-match test afterwards turns "nearest"
  // into "found or null".
  size_t low = 0, high = sizeof ucn_context_chars / sizeof ucn_context_chars[0];
  while (low < high)
    {
      size_t middle = (low + high) / 2;
      if (ucn_context_chars[middle].c < c)
        low = middle + 1;
      else
        high = middle;
    }
  if (low < sizeof ucn_context_chars / sizeof ucn_context_chars[0]
      && ucn_context_chars[low].c == c)
    return &ucn_context_chars[low];
  return nullptr;
}

// Only ever raises the level; level 3 is the highest and is assigned directly elsewhere.
void
raise_level (normalization_state *nst, int level)
{
  if (nst->level < level)
    nst->level = level;
}

} // namespace

// Number of rows of the identifier table (for its consistency tests).
extern const int ucn_identifier_row_count = UCN_IDENTIFIER_ROWS;

// Returns 0 when C is not allowed in identifiers, 1 when it may appear anywhere, and 2 when it may
// appear only after the start. It also advances NST, which carries the previous starter and
// combining class between successive calls for one identifier.
int
classify_identifier_codepoint (cpp_instance *pfile, uint32_t c,
                               normalization_state *nst)
{
  const cpp_settings &s = pfile->settings;
  const ucn_identifier_row &row = identifier_row (c);
  unsigned mask = UCN_C99 | UCN_CXX | UCN_C11 | UCN_XID;
  // Pedantic mode narrows the mask to one list, with XID taking precedence over C11 and C11 over
  // C99. If no list is chosen, all four stay allowed, and the function ends by returning 1.
  if (s.pedantic)
    {
      if (s.xid_identifier_chars)
        mask = UCN_XID;
      else if (s.c11_identifier_chars)
        mask = UCN_C11;
      else if (s.c99_rules)
        mask = UCN_C99;
    }
  if ((row.flags & mask) == 0)
    return 0;

  // A nonzero combining class lower than the previous character's class means the marks are out of
  // canonical order, so the identifier is not normalized at all.
  if (row.combining_class != 0 && row.combining_class < nst->prev_class)
    nst->level = 3;
  else if (row.flags & UCN_CONTEXT)
    {
      // A vowel in this range following a leading consonant in 0x1100–0x1112 could compose with
      // it, so the text is at best level 2.
      if (c >= 0x1161 && c <= 0x1175)
        {
          if (nst->previous >= 0x1100 && nst->previous <= 0x1112)
            raise_level (nst, 2);
        }
      else if (c >= 0x11A8 && c <= 0x11C2)
        {
          // A final consonant here composes only with a syllable that has no final yet. By the
          // formula in algorithmic_lookup, such a syllable has (c - 0xAC00) % 28 == 0; for
          // example, 0xAC00 itself has final index 0, the empty name.
          if (nst->previous >= 0xAC00 && nst->previous <= 0xD7A3
              && (nst->previous - 0xAC00) % 28 == 0)
            raise_level (nst, 2);
        }
      else
        {
          // A context character missing from the context table means the two tables disagree,
          // which is reported as an internal error.
          const ucn_context_char *e = context_entry (c);
          if (e == nullptr)
            cpp_report (pfile, CPP_DIAG_ICE, "Character %x might not be NFKC",
                        (unsigned) c);
          else
            for (unsigned i = 0; i < e->count; i++)
              if (ucn_context_starters[e->first + i] == nst->previous)
                {
                  nst->level = 3;
                  break;
                }
        }
    }
  else if (row.flags & UCN_NFKC)
    ;
  else if (row.flags & UCN_NFC)
    raise_level (nst, 1);
  else if (row.flags & UCN_NFC_IDENT)
    raise_level (nst, 2);
  else
    nst->level = 3;
  // Only starters become the previous character tested by the context rules; every character,
  // starters included, sets prev_class.
  if (row.combining_class == 0)
    nst->previous = c;
  nst->prev_class = row.combining_class;

  unsigned f = row.flags;
  // Outside pedantic mode, a character may start an identifier if any list that allows it also
  // allows it at the start.
  if (!s.pedantic)
    {
      bool anywhere = ((f & UCN_C99) && !(f & UCN_C99_NOT_START))
                      || (f & UCN_CXX)
                      || ((f & UCN_C11) && !(f & UCN_C11_NOT_START))
                      || ((f & UCN_XID) && !(f & UCN_XID_NOT_START));
      return anywhere ? 1 : 2;
    }
  if (s.xid_identifier_chars)
    return (f & UCN_XID_NOT_START) ? 2 : 1;
  if (s.c11_identifier_chars)
    return (f & UCN_C11_NOT_START) ? 2 : 1;
  if (s.c99_rules)
    return (f & UCN_C99_NOT_START) ? 2 : 1;
  return 1;
}

// Returns 3 when C may start and continue an identifier, 2 when it may only continue one, and 0
// otherwise. ASCII is decided by hand, and anything above 0x10FFFF is rejected before the table
// search.
unsigned
codepoint_xid_property (uint32_t c)
{
  if (c < 0x80)
    {
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
        return 3;
      if (c == '_' || (c >= '0' && c <= '9'))
        return 2;
      return 0;
    }
  if (c > 0x10FFFF)
    return 0;
  unsigned f = identifier_row (c).flags;
  if (f & UCN_XID_NOT_START)
    return 2;
  if (f & UCN_XID)
    return 3;
  return 0;
}

// Decodes one character at *PSTR into *CP and advances *PSTR past it. With IDENTIFIER_POS 0, no
// identifier check is made; with 1, the character is the first of an identifier. A decode failure
// returns false without moving *PSTR.
bool
check_utf8_identifier_char (cpp_instance *pfile, const unsigned char **pstr,
                            const unsigned char *limit, int identifier_pos,
                            normalization_state *nst, uint32_t *cp)
{
  const unsigned char *base = *pstr;
  if (base >= limit)
    {
      *cp = 0;
      return false;
    }
  uint32_t c;
  if (*base < 0x80)
    {
      c = *base;
      *cp = c;
      *pstr = base + 1;
      // ASCII characters are returned here only when no identifier check is asked for; otherwise
      // they go through the table like any other character.
      if (!identifier_pos)
        return true;
    }
  else
    {
      const unsigned char *p = base;
      size_t left = limit - base;
      if (utf8_decode_step (&p, &left, &c) != 0)
        {
          *cp = 0;
          return false;
        }
      *cp = c;
      *pstr = p;
      if (!identifier_pos)
        return true;
    }
  // The byte length lets the diagnostics print the raw UTF-8 bytes with %.*s.
  int length = (int) (*pstr - base);
  if (c <= 0x10FFFF)
    {
      int kind = classify_identifier_codepoint (pfile, c, nst);
      if (kind == 2 && identifier_pos == 1)
        cpp_report (
          pfile, CPP_DIAG_ERROR,
          "extended character %.*s is not valid at the start of an identifier",
          length, (const char *) base);
      if (kind != 0)
        return true;
    }
  // C++ reports the character but still consumes it, returning true. C rewinds *PSTR so that the
  // identifier ends before the character.
  if (pfile->settings.is_cxx)
    {
      cpp_report (pfile, CPP_DIAG_ERROR,
                  "extended character %.*s is not valid in an identifier",
                  length, (const char *) base);
      return true;
    }
  *pstr = base;
  return false;
}

// ---------------------------------------------------------------------------
// Character names.

const unsigned char *const unicode_names = unicode_name_trie;

namespace
{

// Hangul jamo names for the leading, vowel and final parts, with 19, 21 and 28 entries; the empty
// final name stands for a syllable without a final consonant.
const char *const hangul_jamo_names[3][28]
  = {{"G", "GG", "N", "D", "DD", "R", "M", "B", "BB", "S", "SS", "", "J", "JJ",
      "C", "K", "T", "P", "H"},
     {"A",  "AE", "YA", "YAE", "EO", "E",  "YEO", "YE", "O",  "WA", "WAE",
      "OE", "YO", "U",  "WEO", "WE", "WI", "YU",  "EU", "YI", "I"},
     {"",   "G",  "GG", "GS", "N",  "NJ", "NH", "D", "L",  "LG",
      "LM", "LB", "LS", "LT", "LP", "LH", "M",  "B", "BS", "S",
      "SS", "NG", "J",  "C",  "K",  "T",  "P",  "H"}};
const int hangul_jamo_counts[3] = {19, 21, 28};

struct code_range
{
  uint32_t first, last;
};
// Each range list ends with {0, 0}; the loop in algorithmic_lookup stops at a last of zero.
const code_range cjk_unified_ranges[] = {{0x3400, 0x4DBF},
                                         {0x4E00, 0x9FFF},
                                         {0x20000, 0x2A6DF},
                                         {0x2A700, 0x2B739},
                                         {0x2B740, 0x2B81D},
                                         {0x2B820, 0x2CEA1},
                                         {0x2CEB0, 0x2EBE0},
                                         {0x2EBF0, 0x2EE5D},
                                         {0x30000, 0x3134A},
                                         {0x31350, 0x323AF},
                                         {0, 0}};
const code_range tangut_ranges[]
  = {{0x17000, 0x187F7}, {0x18D00, 0x18D08}, {0, 0}};
const code_range khitan_ranges[] = {{0x18B00, 0x18CD5}, {0, 0}};
const code_range nushu_ranges[] = {{0x1B170, 0x1B2FB}, {0, 0}};
const code_range cjk_compat_ranges[]
  = {{0xF900, 0xFA6D}, {0xFA70, 0xFAD9}, {0x2F800, 0x2FA1D}, {0, 0}};
// Indexed by a trie marker value minus 0xD800. Index 0 is null because Hangul names are matched by
// jamo, not by range.
const code_range *const algorithmic_ranges[6]
  = {nullptr,       cjk_unified_ranges, tangut_ranges,
     khitan_ranges, nushu_ranges,       cjk_compat_ranges};

// One decoded trie node.
struct trie_node
{
  const char *text;
  size_t len;
  char single;
  int32_t value;                 // -1 for none
  bool last;                     // last of its run
  const unsigned char *children; // null for none
  const unsigned char *next;     // the next sibling (when not last)
};

// Decodes the node at P. When bit 7 of the first byte is set, the text is one character (low 6
// bits plus 0x20, kept in n->single, so TEXT lives only as long as N). Otherwise the low 6 bits
// give the length and two little-endian bytes give an offset into unicode_name_fragments. Bit 6
// adds a 3-byte value, whose third byte also holds the last and has-children flags. The child
// offset is a 7-bit varint counted from the byte after it. A node without a value is last when a
// 0xFF byte follows.
const unsigned char *
parse_node (const unsigned char *p, trie_node *n)
{
  unsigned char b = *p++;
  if (b & 0x80)
    {
      n->single = (char) ((b & 0x3F) + 0x20);
      n->text = &n->single;
      n->len = 1;
    }
  else
    {
      n->len = b & 0x3F;
      n->text = unicode_name_fragments + (p[0] | (p[1] << 8));
      p += 2;
    }
  bool has_children = true;
  n->value = -1;
  n->last = false;
  if (b & 0x40)
    {
      unsigned c = p[2];
      n->value = (int32_t) (((c & 0x1F) << 16) | p[0] | (p[1] << 8));
      n->last = (c & 0x40) != 0;
      has_children = (c & 0x80) != 0;
      p += 3;
    }
  n->children = nullptr;
  if (has_children)
    {
      uint64_t off = 0;
      unsigned shift = 0;
      unsigned char byte;
      do
        {
          byte = *p++;
          off |= (uint64_t) (byte & 0x7F) << shift;
          shift += 7;
        }
      while (byte & 0x80);
      n->children = p + off;
    }
  if (n->value < 0 && *p == 0xFF)
    n->last = true;
  n->next = p;
  return p;
}

// The code point named by the rest of a name after an algorithmic prefix.
int32_t
algorithmic_lookup (int kind, const char *rest, size_t len)
{
  // Hangul: each of the three parts takes the longest jamo name that prefixes the rest, and
  // nothing may be left over. For example, "GAG" gives lead 0, vowel 0 and final 1, so 0xAC00 + 0
  // * 588 + 0 * 28 + 1 = 0xAC01, where 588 = 21 * 28.
  if (kind == 0)
    {
      int parts[3];
      for (int g = 0; g < 3; ++g)
        {
          int best = -1;
          size_t best_len = 0;
          for (int i = 0; i < hangul_jamo_counts[g]; i++)
            {
              size_t l = strlen (hangul_jamo_names[g][i]);
              if (l <= len && memcmp (rest, hangul_jamo_names[g][i], l) == 0
                  && (best < 0 || l > best_len))
                {
                  best = i;
                  best_len = l;
                }
            }
          if (best < 0)
            return -1;
          parts[g] = best;
          rest += best_len;
          len -= best_len;
        }
      if (len != 0)
        return -1;
      return 0xAC00 + parts[0] * 588 + parts[1] * 28 + parts[2];
    }
  // Other kinds take 4 or 5 hex digits of either case, and the value must fall in one of that
  // kind's ranges.
  if (len != 4 && len != 5)
    return -1;
  uint32_t v = 0;
  for (size_t i = 0; i < len; i++)
    {
      if (!char_is_xdigit ((unsigned char) rest[i]))
        return -1;
      char c = rest[i];
      v = v * 16 + (c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    }
  for (const code_range *r = algorithmic_ranges[kind]; r->last; r++)
    if (v >= r->first && v <= r->last)
      return (int32_t) v;
  return -1;
}

bool
is_algorithmic_marker (int32_t v)
{
  return v >= 0xD800 && v <= 0xD805;
}

// Walks a run of siblings, stopping early when the name sorts before a node. A full match of a
// node's text either ends the search, hands the remainder to an algorithmic name, or descends into
// the children.
int32_t
exact_lookup (const char *name, size_t len, const unsigned char *run)
{
  for (;;)
    {
      trie_node n;
      parse_node (run, &n);
      size_t common = n.len < len ? n.len : len;
      int cmp = memcmp (name, n.text, common);
      if (cmp < 0)
        return -1;
      if (cmp > 0)
        {
          if (n.last)
            return -1;
          run = n.next;
          continue;
        }
      if (len < n.len)
        return -1;
      name += n.len;
      len -= n.len;
      if (is_algorithmic_marker (n.value))
        return algorithmic_lookup (n.value - 0xD800, name, len);
      if (len == 0)
        return n.value;
      if (n.children == nullptr)
        return -1;
      run = n.children;
    }
}

// Compares the normalized key with node texts, skipping spaces and medial hyphens. Failed branches
// are backtracked, so the first complete match in trie order wins. lm->canonical_name advances
// past each matched ancestor's text, which makes the final copy the full spaced name.
int32_t
loose_lookup (const char *key, size_t len, const unsigned char *run,
              loose_name_match *lm)
{
  for (;;)
    {
      trie_node n;
      parse_node (run, &n);
      size_t k = 0;
      bool ok = true;
      for (size_t i = 0; i < n.len; i++)
        {
          char t = n.text[i];
          if (t == ' ')
            continue;
          if (t == '-')
            {
              // A hyphen counts as medial when an alphanumeric precedes it, taken from the
              // previous node through prev_char when it is first, and either it ends this node's
              // text or an alphanumeric follows it.
              char before = i ? n.text[i - 1] : lm->prev_char;
              if (char_is_alnum ((unsigned char) before)
                  && (i + 1 == n.len
                      || char_is_alnum ((unsigned char) n.text[i + 1])))
                continue;
            }
          if (k == len || key[k] != t)
            {
              ok = false;
              break;
            }
          k++;
        }
      if (ok)
        {
          const char *rest = key + k;
          size_t rest_len = len - k;
          if (is_algorithmic_marker (n.value) && rest_len)
            {
              int32_t v = algorithmic_lookup (n.value - 0xD800, rest, rest_len);
              if (v >= 0)
                {
                  // The ancestors' texts are written already: this node's
                  // text ends the prefix, then comes the written rest.
                  char *o = lm->canonical_name;
                  memcpy (o, n.text, n.len);
                  o += n.len;
                  if (n.value == 0xD800)
                    {
                      // The three jamo names, as matched.
                      int s = v - 0xAC00;
                      o = stpcpy (o, hangul_jamo_names[0][s / 588]);
                      o = stpcpy (o, hangul_jamo_names[1][(s % 588) / 28]);
                      o = stpcpy (o, hangul_jamo_names[2][s % 28]);
                    }
                  else
                    {
                      memcpy (o, rest, rest_len);
                      o[rest_len] = '\0';
                    }
                  return v;
                }
            }
          else if (rest_len == 0 && n.value >= 0
                   && !is_algorithmic_marker (n.value))
            {
              memcpy (lm->canonical_name, n.text, n.len);
              lm->canonical_name[n.len] = '\0';
              return n.value;
            }
          else if (rest_len && n.children)
            {
              // Saving LM lets a failed descent restore the output position and prev_char before
              // the next sibling is tried.
              loose_name_match saved = *lm;
              memcpy (lm->canonical_name, n.text, n.len);
              lm->canonical_name += n.len;
              lm->prev_char = n.text[n.len - 1];
              int32_t v = loose_lookup (rest, rest_len, n.children, lm);
              if (v >= 0)
                return v;
              *lm = saved;
            }
        }
      if (n.last)
        return -1;
      run = n.next;
    }
}

} // namespace

// An empty name never matches; a null LM selects exact matching.
int32_t
unicode_name_lookup (const char *name, size_t len, const unsigned char *trie,
                     loose_name_match *lm)
{
  if (len == 0)
    return -1;
  if (lm == nullptr)
    return exact_lookup (name, len, trie);
  return loose_lookup (name, len, trie, lm);
}

// Drops spaces, underscores and medial hyphens and upper-cases the name into KEY. A name that
// keeps more than 88 characters fails. CANON receives the canonical name on success.
int32_t
unicode_name_lookup_loose (const char *name, size_t len, char *canon)
{
  char key[89];
  size_t k = 0;
  for (size_t i = 0; i < len; i++)
    {
      char c = name[i];
      if (c == ' ' || c == '_')
        continue;
      if (c == '-' && i != 0 && char_is_alnum ((unsigned char) name[i - 1])
          && i + 1 < len && char_is_alnum ((unsigned char) name[i + 1]))
        continue;
      if (k == 88)
        return -1;
      key[k++] = (c >= 'a' && c <= 'z') ? (char) (c - 'a' + 'A') : c;
    }
  // With a non-medial hyphen, as in "O -E", the key keeps it; here it is overwritten by the E so
  // the key ends in "OE".
  if (k == 18 && memcmp (key, "HANGULJUNGSEONGO-E", 18) == 0)
    {
      key[16] = 'E';
      k = 17;
    }
  // A prev_char of ' ' keeps a hyphen at the very start of the first node's text from counting as
  // medial.
  loose_name_match lm = {canon, ' '};
  int32_t v = unicode_name_lookup (key, k, unicode_names, &lm);
  // When the match is 0x1180, the written name is scanned back past trailing spaces or underscores
  // to the final E. If no hyphen stands directly before that E, the result becomes 0x116C with the
  // spaced canonical name.
  if (v == 0x1180)
    {
      // O-E and OE differ only in the hyphen, which loose matching drops:
      // the written hyphen decides.
      size_t i = len;
      while (i > 0 && (name[i - 1] == ' ' || name[i - 1] == '_'))
        i--;
      tovra_check (i > 0 && (name[i - 1] == 'E' || name[i - 1] == 'e'));
      i--;
      while (i > 0 && (name[i - 1] == ' ' || name[i - 1] == '_'))
        i--;
      if (i == 0 || name[i - 1] != '-')
        {
          strcpy (canon, "HANGUL JUNGSEONG OE");
          return 0x116C;
        }
    }
  return v;
}
