// Bidirectional control characters: a stack of the embedding, override and
// isolate contexts opened on the line being lexed, the classification of
// the controls written in UTF-8, as universal character names or by name,
// and the warnings about controls and about contexts left open.

#include "lex-internal.h"
#include "utility/char-class.h"
#include "utility/check.h"
#include "utility/checked-alloc.h"

#include <cstdlib>
#include <cstring>

bidi_context_stack::bidi_context_stack ()
    : m_count (0), m_capacity (0), m_heap (nullptr)
{
}

bidi_context_stack::~bidi_context_stack () { free (m_heap); }

bidi_context &
bidi_context_stack::operator[] (uint32_t index)
{
  // Indices below INLINE_ENTRIES map to the inline array and the rest to the heap block offset by
  // INLINE_ENTRIES; an index at or past the count stops the process rather than reading a stale
  // slot.
  if (index >= m_count)
    assertion_failed (__FILE__, __LINE__, "operator[]");
  if (index < INLINE_ENTRIES)
    return m_inline[index];
  return m_heap[index - INLINE_ENTRIES];
}

void
bidi_context_stack::push (const bidi_context &context)
{
  if (m_count < INLINE_ENTRIES)
    m_inline[m_count] = context;
  else
    {
      uint32_t heap_index = m_count - INLINE_ENTRIES;
      if (heap_index >= m_capacity)
        {
          // Doubling a capacity above UINT32_MAX / 2 would wrap around, so that case stops the
          // process.
          if (m_capacity > UINT32_MAX / 2)
            assertion_failed (__FILE__, __LINE__, "push");
          // The first spill allocates INLINE_ENTRIES heap slots, so entries INLINE_ENTRIES through
          // 2 * INLINE_ENTRIES - 1 fit before the next realloc.
          m_capacity = m_capacity ? m_capacity * 2 : INLINE_ENTRIES;
          m_heap = (bidi_context *) realloc_or_die (
            m_heap, m_capacity * sizeof (bidi_context));
        }
      m_heap[heap_index] = context;
    }
  m_count++;
}

void
bidi_context_stack::truncate (uint32_t length)
{
  if (length > m_count)
    assertion_failed (__FILE__, __LINE__, "truncate");
  // Only the count drops; the heap block is kept, so later lines push into it without
  // reallocating.
  m_count = length;
}

namespace
{

// One stack for the process: one instance lexes at a time, and the stack
// is emptied at the end of every line, comment and literal it checks.  The
// heap block is freed at exit by the stack's destructor.
bidi_context_stack open_contexts;

} // namespace

namespace bidi
{

const char *
to_str (int kind)
{
  // Only the eleven control kinds have names; BIDI_NONE or any other value stops the process.
  switch (kind)
    {
    case BIDI_LRE:
      return "U+202A (LEFT-TO-RIGHT EMBEDDING)";
    case BIDI_RLE:
      return "U+202B (RIGHT-TO-LEFT EMBEDDING)";
    case BIDI_LRO:
      return "U+202D (LEFT-TO-RIGHT OVERRIDE)";
    case BIDI_RLO:
      return "U+202E (RIGHT-TO-LEFT OVERRIDE)";
    case BIDI_LRI:
      return "U+2066 (LEFT-TO-RIGHT ISOLATE)";
    case BIDI_RLI:
      return "U+2067 (RIGHT-TO-LEFT ISOLATE)";
    case BIDI_FSI:
      return "U+2068 (FIRST STRONG ISOLATE)";
    case BIDI_PDF:
      return "U+202C (POP DIRECTIONAL FORMATTING)";
    case BIDI_PDI:
      return "U+2069 (POP DIRECTIONAL ISOLATE)";
    case BIDI_LRM:
      return "U+200E (LEFT-TO-RIGHT MARK)";
    case BIDI_RLM:
      return "U+200F (RIGHT-TO-LEFT MARK)";
    default:
      assertion_failed (__FILE__, __LINE__, "to_str");
    }
}

void
pop ()
{
  uint32_t n = open_contexts.count ();
  // Popping an empty stack stops the process.
  if (n == 0)
    assertion_failed (__FILE__, __LINE__, "pop");
  open_contexts.truncate (n - 1);
}

void
on_char (int kind, bool from_ucn, location_t location)
{
  switch (kind)
    {
    case BIDI_PDF:
      // A PDF closes only an embedding or override that is innermost; with an isolate or nothing
      // on top, the stack is left unchanged.
      if (bidi_current_closer () == BIDI_PDF)
        pop ();
      break;
    case BIDI_PDI:
      // Closes the innermost isolate and every context opened inside it.
      for (uint32_t i = open_contexts.count (); i-- > 0;)
        if (!(open_contexts[i].flags & BIDI_CLOSED_BY_PDF))
          {
            open_contexts.truncate (i);
            break;
          }
      break;
    case BIDI_NONE:
    // Marks neither open nor close a context.
    case BIDI_LRM:
    case BIDI_RLM:
      break;
    case BIDI_LRE:
    case BIDI_RLE:
    case BIDI_LRO:
    case BIDI_RLO:
    case BIDI_LRI:
    case BIDI_RLI:
    case BIDI_FSI:
      {
        bidi_context context;
        context.location = location;
        context.kind = (unsigned char) kind;
        // Relies on the embedding and override kinds being numbered below BIDI_LRI, so they get
        // BIDI_CLOSED_BY_PDF while the three isolates do not.
        context.flags
          = (unsigned char) ((kind < BIDI_LRI ? BIDI_CLOSED_BY_PDF : 0)
                             | (from_ucn ? BIDI_FROM_UCN : 0));
        open_contexts.push (context);
        break;
      }
    default:
      assertion_failed (__FILE__, __LINE__, "on_char");
    }
}

} // namespace bidi

void
bidi_reset ()
{
  open_contexts.truncate (0);
}

uint32_t
bidi_open_count ()
{
  return open_contexts.count ();
}

int
bidi_closer_at (uint32_t index)
{
  return (open_contexts[index].flags & BIDI_CLOSED_BY_PDF) ? BIDI_PDF
                                                           : BIDI_PDI;
}

int
bidi_current_closer ()
{
  uint32_t n = open_contexts.count ();
  // An empty stack yields BIDI_NONE, which never equals a real closer.
  return n ? bidi_closer_at (n - 1) : BIDI_NONE;
}

bool
current_ctx_ucn_p ()
{
  uint32_t n = open_contexts.count ();
  if (n == 0)
    assertion_failed (__FILE__, __LINE__, "current_ctx_ucn_p");
  return (open_contexts[n - 1].flags & BIDI_FROM_UCN) != 0;
}

location_t
current_ctx_loc ()
{
  uint32_t n = open_contexts.count ();
  if (n == 0)
    assertion_failed (__FILE__, __LINE__, "current_ctx_loc");
  return open_contexts[n - 1].location;
}

// ---------------------------------------------------------------------------
// Classification.

int
get_bidi_utf8_1 (cpp_instance *pfile, const unsigned char *p, location_t *out)
{
  // Reads P[1] and P[2], so P must start a three-byte sequence led by 0xE2; any other lead byte
  // stops the process.
  if (p[0] != 0xE2)
    assertion_failed (__FILE__, __LINE__, "get_bidi_utf8_1");
  int kind = BIDI_NONE;
  // Second byte 0x80 covers the marks, embeddings, overrides and PDF, 0x81 the isolates and PDI;
  // every other pair stays BIDI_NONE.
  if (p[1] == 0x80)
    switch (p[2])
      {
      case 0x8E:
        kind = BIDI_LRM;
        break;
      case 0x8F:
        kind = BIDI_RLM;
        break;
      case 0xAA:
        kind = BIDI_LRE;
        break;
      case 0xAB:
        kind = BIDI_RLE;
        break;
      case 0xAC:
        kind = BIDI_PDF;
        break;
      case 0xAD:
        kind = BIDI_LRO;
        break;
      case 0xAE:
        kind = BIDI_RLO;
        break;
      default:
        break;
      }
  else if (p[1] == 0x81)
    switch (p[2])
      {
      case 0xA6:
        kind = BIDI_LRI;
        break;
      case 0xA7:
        kind = BIDI_RLI;
        break;
      case 0xA8:
        kind = BIDI_FSI;
        break;
      case 0xA9:
        kind = BIDI_PDI;
        break;
      default:
        break;
      }
  // *OUT is written only for a recognised kind, and covers all three bytes.
  if (kind != BIDI_NONE)
    *out = get_location_for_byte_range_in_cur_line (pfile, p, 3);
  return kind;
}

namespace
{

// The kind of the code point spelled by the four hexadecimal digits at P
// (the caller made sure they are digits).
int
kind_of_digits (const unsigned char *p)
{
  // Example: "202E" passes the "20" test, then high 2 and low 0xE give BIDI_RLO; "2066" reaches
  // BIDI_LRI through high 6.
  if (p[0] != '2' || p[1] != '0')
    return BIDI_NONE;
  unsigned high = hex_digit_value (p[2]);
  unsigned low = hex_digit_value (p[3]);
  if (high == 0)
    {
      if (low == 0xE)
        return BIDI_LRM;
      if (low == 0xF)
        return BIDI_RLM;
    }
  else if (high == 2)
    switch (low)
      {
      case 0xA:
        return BIDI_LRE;
      case 0xB:
        return BIDI_RLE;
      case 0xC:
        return BIDI_PDF;
      case 0xD:
        return BIDI_LRO;
      case 0xE:
        return BIDI_RLO;
      default:
        break;
      }
  else if (high == 6)
    switch (low)
      {
      case 6:
        return BIDI_LRI;
      case 7:
        return BIDI_RLI;
      case 8:
        return BIDI_FSI;
      case 9:
        return BIDI_PDI;
      default:
        break;
      }
  return BIDI_NONE;
}

// Whether the N bytes at P are hexadecimal digits; stops at the first
// other byte, so it never reads past a line's end.
bool
hex_digits (const unsigned char *p, int n)
{
  for (int i = 0; i < n; i++)
    if (!char_is_xdigit (p[i]))
      return false;
  return true;
}

} // namespace

int
ucn_bidi_kind (const unsigned char *p, bool long_form,
               const unsigned char **end)
{
  *end = p;
  if (long_form)
    {
      if (!hex_digits (p, 8))
        return BIDI_NONE;
      *end = p + 8;
      // The eight digits must begin with four zeros, so "0000202E" is checked as "202E"; *END has
      // already moved past all eight digits even when the code point is not a control.
      if (p[0] != '0' || p[1] != '0' || p[2] != '0' || p[3] != '0')
        return BIDI_NONE;
      return kind_of_digits (p + 4);
    }
  // *END stays at P whenever there are too few digits.
  if (*p != '{')
    {
      if (!hex_digits (p, 4))
        return BIDI_NONE;
      *end = p + 4;
      return kind_of_digits (p);
    }
  // \u{...}: any number of leading zeros, then exactly 20XX.
  const unsigned char *q = p + 1;
  // Example: "{00202E}" skips both zeros, checks "202E", requires '}' right after it and leaves
  // *END past the brace; "{0}" stops on '}' and fails the digit test.
  while (*q == '0')
    q++;
  if (!hex_digits (q, 4) || q[4] != '}')
    return BIDI_NONE;
  *end = q + 5;
  return kind_of_digits (q);
}

int
named_bidi_kind (cpp_instance *pfile, const unsigned char *p, location_t *out)
{
  static const struct
  {
    const char *name;
    int kind;
  } names[] = {
    {"LEFT-TO-RIGHT MARK}", BIDI_LRM},
    {"LEFT-TO-RIGHT EMBEDDING}", BIDI_LRE},
    {"LEFT-TO-RIGHT OVERRIDE}", BIDI_LRO},
    {"LEFT-TO-RIGHT ISOLATE}", BIDI_LRI},
    {"RIGHT-TO-LEFT MARK}", BIDI_RLM},
    {"RIGHT-TO-LEFT EMBEDDING}", BIDI_RLE},
    {"RIGHT-TO-LEFT OVERRIDE}", BIDI_RLO},
    {"RIGHT-TO-LEFT ISOLATE}", BIDI_RLI},
    {"POP DIRECTIONAL FORMATTING}", BIDI_PDF},
    {"POP DIRECTIONAL ISOLATE}", BIDI_PDI},
    {"FIRST STRONG ISOLATE}", BIDI_FSI},
  };
  // P points at the '{' after "\N"; every name ends in '}', so the closing brace is required and
  // no name can match as a prefix of a longer one.
  if (*p != '{')
    return BIDI_NONE;
  for (const auto &entry : names)
    {
      // Byte by byte, so that the comparison stops at the line's end.
      size_t i = 0;
      while (entry.name[i] && p[1 + i] == (unsigned char) entry.name[i])
        i++;
      if (entry.name[i] == '\0')
        {
          // From the backslash of "\N{" to the '}'.
          *out = get_location_for_byte_range_in_cur_line (pfile, p - 2, i + 3);
          return entry.kind;
        }
    }
  return BIDI_NONE;
}

// ---------------------------------------------------------------------------
// Warnings.

void
check_bidi_char (cpp_instance *pfile, int kind, bool from_ucn,
                 location_t location)
{
  // Bit 1 enables the unclosed-context warning, bit 2 a warning for each control and bit 4 extends
  // those to UCN spellings; with neither low bit set the function returns before on_char, so the
  // stack is not updated either.
  int level = pfile->settings.warn_bidi;
  if (!(level & 3))
    return;
  rich_location richloc (pfile->line_maps, location);
  richloc.escape_source_bytes = true;
  // Only the innermost context is compared; for any kind but BIDI_NONE a match implies a non-empty
  // stack, which current_ctx_ucn_p and current_ctx_loc require.
  if (kind == bidi_current_closer ())
    {
      // The character closes the innermost context.
      if (level == 5 && from_ucn != current_ctx_ucn_p ())
        {
          // Only level 5, bits 1 and 4 together, checks that the closer is spelled the same way,
          // UTF-8 or UCN, as its opener; the opener's range is shown beside the caret.
          richloc.append_range (current_ctx_loc (), SHOW_WITHOUT_CARET);
          cpp_report_warning_at_richloc (
            pfile, CPP_WARN_BIDIRECTIONAL, &richloc,
            "UTF-8 vs UCN mismatch when closing a context by \"%s\"",
            bidi::to_str (kind));
        }
    }
  else if ((level & 2) && (!from_ucn || (level & 4)))
    {
      // Here a PDF or PDI matches no innermost context, so it is reported as closing nothing, even
      // if on_char then pops an outer isolate.
      if (kind == BIDI_PDF || kind == BIDI_PDI)
        cpp_report_warning_at_richloc (pfile, CPP_WARN_BIDIRECTIONAL, &richloc,
                                       "\"%s\" is closing an unopened context",
                                       bidi::to_str (kind));
      else
        cpp_report_warning_at_richloc (
          pfile, CPP_WARN_BIDIRECTIONAL, &richloc,
          "found problematic Unicode character \"%s\"", bidi::to_str (kind));
    }
  // The stack is updated whether or not a warning was issued.
  bidi::on_char (kind, from_ucn, location);
}

void
check_bidi_escape (cpp_instance *pfile, const unsigned char *backslash)
{
  // BACKSLASH[1] is the escape letter; the digits or the name start two bytes later.
  unsigned char letter = backslash[1];
  int kind = BIDI_NONE;
  // Stays 0 only when the kind is BIDI_NONE, in which case check_bidi_char is not called.
  location_t location = 0;
  if (letter == 'u' || letter == 'U')
    {
      const unsigned char *end;
      kind = ucn_bidi_kind (backslash + 2, letter == 'U', &end);
      if (kind != BIDI_NONE)
        location = get_location_for_byte_range_in_cur_line (
          pfile, backslash, (size_t) (end - backslash));
    }
  else if (letter == 'N')
    kind = named_bidi_kind (pfile, backslash + 2, &location);
  if (kind != BIDI_NONE)
    check_bidi_char (pfile, kind, true, location);
}

namespace
{

// Labels the caret "end of bidirectional context" and each open context's
// range with the name of the character that opened it.
class bidi_context_label : public location_label
{
public:
  label_string
  text_for_range (unsigned range_idx) const override
  {
    if (range_idx == 0)
      return label_string ("end of bidirectional context");
    return label_string (bidi::to_str (open_contexts[range_idx - 1].kind));
  }
};

} // namespace

void
warn_unclosed_bidi (cpp_instance *pfile, const unsigned char *position)
{
  uint32_t n = open_contexts.count ();
  int level = pfile->settings.warn_bidi;
  // Warns only with bit 1 set, and when the innermost context came from a UCN only if bit 4 is set
  // too.
  if (n && (level & 1) && (!current_ctx_ucn_p () || (level & 4)))
    {
      input_buffer *buffer = pfile->buffers;
      // Columns are 1-based, so the line's first byte gives 1; a position before line_start is
      // clamped to 0.
      long column = position - buffer->line_start + 1;
      if (column < 0)
        column = 0;
      location_t where
        = linemap_position_for_column (pfile->line_maps, (unsigned) column);
      bidi_context_label label;
      rich_location richloc (pfile->line_maps, where, &label);
      richloc.escape_source_bytes = true;
      // Each open context, outermost first, gets its own labelled range.
      for (uint32_t i = 0; i < n; i++)
        richloc.append_range (open_contexts[i].location, SHOW_WITHOUT_CARET,
                              &label);
      if (n == 1)
        cpp_report_warning_at_richloc (
          pfile, CPP_WARN_BIDIRECTIONAL, &richloc,
          "unpaired UTF-8 bidirectional control character detected");
      else
        cpp_report_warning_at_richloc (
          pfile, CPP_WARN_BIDIRECTIONAL, &richloc,
          "unpaired UTF-8 bidirectional control characters detected");
    }
  // Runs whether or not a warning was given, so the next line, comment or literal starts with no
  // open contexts.
  bidi_reset ();
}
