// Universal character names: reading \u, \U, \u{...} and \N{...} escapes
// in literals and identifiers, checking them against the language in force
// and reporting what is wrong.

#include "utility/char-class.h"
#include "utility/check.h"
#include "vexprep.h"

namespace
{

// Widens CHAR_RANGE to the reader's next byte.
void
extend_char_range (location_span *char_range, string_location_reader *reader)
{
  // With no location reader the span is left alone, so callers may pass null for both; with a
  // reader, CHAR_RANGE must be non-null.
  if (reader)
    {
      tovra_check (char_range);
      // Each call moves the end by one reader span, so callers call it once per byte they consume
      // to keep the range in step with str.
      char_range->m_finish = reader->next_span ().m_finish;
    }
}

// Same name-byte set as in the identifier lookup: letters, digits, '_', space and '-'.
bool
is_name_char (unsigned char c)
{
  return char_is_alnum (c) || c == '_' || c == ' ' || c == '-';
}

// How reading a universal character name ended: its value is to be
// checked, it is final (after an error), or the escape is not taken in an
// identifier and its characters become separate tokens.
enum ucn_step
{
  // The value was read and still goes through check_ucn_value.
  UCN_CHECK,
  // A diagnostic was already given; *result is final and skips check_ucn_value.
  UCN_DONE,
  // _cpp_valid_ucn then returns false with *cp 0 and leaves *pstr where it was.
  UCN_SEPARATE
};

// After an unknown name: the character that the NAME_LEN bytes at NAME
// loosely match (suggested in a note when NOTE), or 0xC0 when none does.
uint32_t
suggest_loose_match (cpp_instance *pfile, const unsigned char *name,
                     int name_len, bool note)
{
  // The loose lookup writes the canonical spelling of the matching name here, and the note prints
  // it.
  char canon[256];
  int32_t v = unicode_name_lookup_loose ((const char *) name, name_len, canon);
  if (v < 0)
    return 0xC0;
  // NOTE is false only for a name in an identifier that drew no warning.
  if (note)
    cpp_report (pfile, CPP_DIAG_NOTE, "did you mean \\N{%s}?", canon);
  return (uint32_t) v;
}

// "\N{NAME}" with STR just past the '{' (BASE at the backslash): the named
// character in *RESULT, or a suggestion for a loosely matching name.
ucn_step
read_named_ucn (cpp_instance *pfile, const unsigned char *&str,
                const unsigned char *limit, const unsigned char *base,
                int identifier_pos, uint32_t *result, location_span *char_range,
                string_location_reader *loc_reader)
{
  cpp_settings &s = pfile->settings;
  const unsigned char *name = str;
  // strict stays true only while the name has no lowercase letter and no '_'; only a strict name
  // gets the exact lookup. For example, "latin small letter a" is not strict.
  bool strict = true;
  while (str < limit && is_name_char (*str))
    {
      if ((*str >= 'a' && *str <= 'z') || *str == '_')
        strict = false;
      str++;
      extend_char_range (char_range, loc_reader);
    }
  // The scan stopped at the limit or at a byte that is neither a name byte nor '}', so the escape
  // is unterminated.
  if (str >= limit || *str != '}')
    {
      // In an identifier this is only a warning, and the bytes are lexed as separate tokens.
      if (identifier_pos)
        {
          cpp_report_warning (pfile, CPP_WARN_UNICODE,
                              "'\\N{' not terminated with '}' after %.*s; "
                              "treating it as separate tokens",
                              (int) (str - base), (const char *) base);
          return UCN_SEPARATE;
        }
      cpp_report (pfile, CPP_DIAG_ERROR,
                  "'\\N{' not terminated with '}' after %.*s",
                  (int) (str - base), (const char *) base);
      // Outside C++ a second error calls the whole escape invalid.
      if (!s.is_cxx)
        cpp_report (pfile, CPP_DIAG_ERROR,
                    "%.*s is not a valid universal character",
                    (int) (str - base), (const char *) base);
      *result = 1;
      return UCN_DONE;
    }
  // name_len covers only the bytes between the braces.
  int name_len = (int) (str - name);
  str++;
  extend_char_range (char_range, loc_reader);
  if (name_len == 0)
    {
      if (identifier_pos)
        {
          cpp_report_warning (pfile, CPP_WARN_UNICODE,
                              "empty named universal character escape "
                              "sequence; treating it as separate tokens");
          return UCN_SEPARATE;
        }
      cpp_report (pfile, CPP_DIAG_ERROR,
                  "empty named universal character escape sequence");
      *result = 0x40;
      return UCN_DONE;
    }
  bool warned = false;
  // When set, a failed lookup in an identifier is an error and the escape is still taken;
  // otherwise it is a warning and separate tokens.
  bool taken_in_identifier = s.braced_escapes && strict;
  // A non-strict name in an identifier is warned about without any exact lookup; the loose
  // suggestion below is still tried.
  if (identifier_pos && !strict)
    {
      cpp_report_warning (pfile, CPP_WARN_UNICODE,
                          "\\N{%.*s} is not a valid universal character; "
                          "treating it as separate tokens",
                          name_len, (const char *) name);
      warned = true;
    }
  else
    {
      if (!s.braced_escapes && s.pedantic)
        cpp_report (pfile, CPP_DIAG_PEDWARN,
                    "named universal character escapes are only valid "
                    "in C++23");
      int32_t v = -1;
      // Only strict names shorter than 89 bytes are looked up; any other name leaves v at -1 and
      // takes the error or warning path.
      if (strict && name_len < 89)
        v = unicode_name_lookup ((const char *) name, name_len, unicode_names,
                                 nullptr);
      if (v >= 0)
        {
          *result = (uint32_t) v;
          return UCN_CHECK;
        }
      if (identifier_pos && !taken_in_identifier)
        {
          cpp_report_warning (pfile, CPP_WARN_UNICODE,
                              "\\N{%.*s} is not a valid universal "
                              "character; treating it as separate tokens",
                              name_len, (const char *) name);
          warned = true;
        }
      else
        cpp_report (pfile, CPP_DIAG_ERROR,
                    "\\N{%.*s} is not a valid universal character", name_len,
                    (const char *) name);
    }
  *result
    = suggest_loose_match (pfile, name, name_len, !identifier_pos || warned);
  // The loose match's value is final: returning UCN_DONE skips check_ucn_value, and UCN_SEPARATE
  // discards the value. The note is printed outside identifiers, or after a warning.
  if (identifier_pos && !taken_in_identifier)
    return UCN_SEPARATE;
  return UCN_DONE;
}

// "\uXXXX", "\UXXXXXXXX" (LENGTH digits) or, DELIMITED, "\u{X...}" with
// STR at the first digit: the value in *RESULT.
ucn_step
read_hex_ucn (cpp_instance *pfile, const unsigned char *&str,
              const unsigned char *limit, const unsigned char *base,
              int identifier_pos, bool delimited, size_t length,
              uint32_t *result, location_span *char_range,
              string_location_reader *loc_reader)
{
  cpp_settings &s = pfile->settings;
  size_t digits = 0;
  // Counts the delimited digits kept after leading zeros; fixed-length escapes do not use it.
  unsigned significant = 0;
  // The fixed forms stop after LENGTH digits; the delimited form reads every hex digit up to the
  // first other byte.
  while (str < limit && char_is_xdigit (*str) && (delimited || digits < length))
    {
      unsigned v = hex_digit_value (*str++);
      extend_char_range (char_range, loc_reader);
      digits++;
      if (delimited)
        {
          if (significant == 0 && v == 0)
            continue;
          if (significant < 8)
            {
              *result = (*result << 4) | v;
              significant++;
            }
          else
            *result |= 0x80000000u;
        }
      else
        *result = (*result << 4) | v;
    }
  if (delimited)
    {
      if (str < limit && *str == '}')
        {
          str++;
          extend_char_range (char_range, loc_reader);
          if (digits == 0)
            {
              if (identifier_pos)
                {
                  cpp_report_warning (pfile, CPP_WARN_UNICODE,
                                      "empty delimited escape sequence; "
                                      "treating it as separate tokens");
                  return UCN_SEPARATE;
                }
              cpp_report (pfile, CPP_DIAG_ERROR,
                          "empty delimited escape sequence");
              *result = 0;
              return UCN_DONE;
            }
          // The pedantic warning is given only when braced escapes are not enabled.
          if (!s.braced_escapes && s.pedantic)
            cpp_report (pfile, CPP_DIAG_PEDWARN,
                        "delimited escape sequences are only valid in C++23");
        }
      else
        {
          // Digits ended without a '}', so the escape is unterminated.
          if (identifier_pos)
            {
              cpp_report_warning (pfile, CPP_WARN_UNICODE,
                                  "'\\u{' not terminated with '}' after "
                                  "%.*s; treating it as separate tokens",
                                  (int) (str - base), (const char *) base);
              return UCN_SEPARATE;
            }
          cpp_report (pfile, CPP_DIAG_ERROR,
                      "'\\u{' not terminated with '}' after %.*s",
                      (int) (str - base), (const char *) base);
          *result = 1;
          return UCN_DONE;
        }
    }
  else if (digits < length)
    {
      if (identifier_pos)
        {
          return UCN_SEPARATE;
        }
      cpp_report (pfile, CPP_DIAG_ERROR,
                  "incomplete universal character name %.*s",
                  (int) (str - base), (const char *) base);
      *result = 1;
      return UCN_DONE;
    }
  // str now stands past the last digit or the '}', and *result holds the value read.
  return UCN_CHECK;
}

// The value *RESULT of the name from BASE to STR: characters that no
// universal character name may denote, the codespace limit, and the
// identifier rules at IDENTIFIER_POS.
void
check_ucn_value (cpp_instance *pfile, const unsigned char *base,
                 const unsigned char *str, int identifier_pos,
                 normalization_state *nst, uint32_t *result)
{
  cpp_settings &s = pfile->settings;
  int len = (int) (str - base);
  const char *text = (const char *) base;
  bool identifier_check = false;
  // In C, a value below 0xA0 is an error unless it is one of three values; in C++ these values
  // reach the identifier rules, or no check at all in a literal.
  if (*result < 0xA0)
    {
      if (!s.is_cxx && *result != 0x24 && *result != 0x40 && *result != 0x60)
        {
          cpp_report (pfile, CPP_DIAG_ERROR,
                      "%.*s is not a valid universal character", len, text);
          *result = 1;
        }
      else if (identifier_pos && *result == 0x24 && s.dollars_in_identifiers)
        {
          // The '$' warning is given at most once, because the flag is cleared, and never while a
          // skipped group is being lexed.
          if (s.warn_dollar_signs && !pfile->lex.skipping_group)
            {
              s.warn_dollar_signs = 0;
              cpp_report (pfile, CPP_DIAG_PEDWARN,
                          "'$' in identifier or number");
            }
          // The normalization state records the '$' directly with class 0 instead of going through
          // classify_identifier_codepoint.
          nst->previous = 0x24;
          nst->prev_class = 0;
        }
      else if (identifier_pos)
        identifier_check = true;
    }
  else if ((*result >= 0xD800 && *result <= 0xDFFF) || (*result & 0x80000000u))
    {
      // Surrogates D800–DFFF are rejected everywhere, as is any value with bit 31 set by an
      // over-long delimited escape.
      cpp_report (pfile, CPP_DIAG_ERROR,
                  "%.*s is not a valid universal character", len, text);
      *result = 1;
    }
  else if (identifier_pos)
    identifier_check = true;
  else if (*result > 0x10FFFF && (!s.is_cxx || s.language > 18))
    cpp_report (pfile, CPP_DIAG_PEDWARN, "%.*s is outside the UCS codespace",
                len, text);

  if (identifier_check)
    {
      // Values above 0x10FFFF are given kind 0 without classification.
      int kind = *result > 0x10FFFF
                   ? 0
                   : classify_identifier_codepoint (pfile, *result, nst);
      // Kind 0 is invalid anywhere in an identifier; kind 2 is invalid only at identifier_pos 1,
      // the first character.
      if (kind == 0)
        cpp_report (pfile, CPP_DIAG_ERROR,
                    "universal character %.*s is not valid in an identifier",
                    len, text);
      else if (kind == 2 && identifier_pos == 1)
        cpp_report (pfile, CPP_DIAG_ERROR,
                    "universal character %.*s is not valid at the start of "
                    "an identifier",
                    len, text);
    }
}

} // namespace

// *pstr points just past the escape letter. On true, *pstr is advanced and *cp holds the value,
// which is 1 after most errors. On false, *cp is 0 and *pstr is unchanged, so the caller lexes the
// bytes as separate tokens.
bool
_cpp_valid_ucn (cpp_instance *pfile, const unsigned char **pstr,
                const unsigned char *limit, int identifier_pos,
                normalization_state *nst, uint32_t *cp,
                location_span *char_range, string_location_reader *loc_reader)
{
  cpp_settings &s = pfile->settings;
  // base is the backslash, two bytes before *pstr, and str[-1] is the escape letter.
  const unsigned char *base = *pstr - 2;
  const unsigned char *str = *pstr;
  unsigned char letter = str[-1];
  uint32_t result = 0;
  size_t length = 4;
  bool delimited = false;
  bool named = false;

  // Because of the else-if chain, at most one of these compatibility warnings is given per escape.
  if (!s.is_cxx && !s.c99_rules)
    cpp_report (pfile, CPP_DIAG_WARNING,
                "universal character names are only valid in C++ and C99");
  else if (!s.is_cxx && s.warn_c90_c99_compat > 0)
    cpp_report (pfile, CPP_DIAG_WARNING,
                "C99's universal character names are incompatible with C90");
  else if (s.warn_traditional && !identifier_pos)
    cpp_report_warning (pfile, CPP_WARN_TRADITIONAL,
                        "the meaning of '\\%c' is different in traditional C",
                        (int) letter);

  switch (letter)
    {
    case 'u':
      if (str < limit && *str == '{'
          && (!identifier_pos || s.braced_escapes || !s.strict_std))
        {
          delimited = true;
          str++;
          extend_char_range (char_range, loc_reader);
        }
      break;
    case 'U':
      length = 8;
      break;
    case 'N':
      if (str >= limit || *str != '{')
        {
          if (identifier_pos)
            {
              *cp = 0;
              return false;
            }
          cpp_report (pfile, CPP_DIAG_ERROR, "'\\N' not followed by '{'");
        }
      else if (identifier_pos && !s.braced_escapes && s.strict_std)
        {
          *cp = 0;
          // Under the strict standard without braced escapes, "\N{" in an identifier is not an
          // escape.
          return false;
        }
      else
        {
          named = true;
          str++;
          extend_char_range (char_range, loc_reader);
        }
      break;
    default:
      cpp_report (pfile, CPP_DIAG_ICE, "In _cpp_valid_ucn but not a UCN");
      break;
    }

  ucn_step step
    = named ? read_named_ucn (pfile, str, limit, base, identifier_pos, &result,
                              char_range, loc_reader)
            : read_hex_ucn (pfile, str, limit, base, identifier_pos, delimited,
                            length, &result, char_range, loc_reader);
  // Nothing is consumed: *pstr keeps its value.
  if (step == UCN_SEPARATE)
    {
      *cp = 0;
      return false;
    }
  // UCN_DONE skips the checks, so an error already reported is not reported again.
  if (step == UCN_CHECK)
    check_ucn_value (pfile, base, str, identifier_pos, nst, &result);
  *pstr = str;
  *cp = result;
  return true;
}
