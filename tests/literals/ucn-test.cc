// Universal character names: the forms that are accepted, refused and
// reported, in literals and in identifiers.

#include <gtest/gtest.h>

#include <cstring>

#include "literal-instance.h"

namespace
{

struct ucn_result
{
  bool taken;
  uint32_t cp;
  size_t consumed; // bytes after the letter
};

// Runs _cpp_valid_ucn on text, which must begin with a backslash and the escape letter;
// identifier_pos is passed through unchanged, and the literal tests always give 0.
ucn_result
read_ucn (literal_instance &inst, const char *text, int identifier_pos,
          normalization_state *nst = nullptr)
{
  // Used when the caller passes no state, so each such call starts from a zeroed normalization
  // state.
  normalization_state local = {0, 0, 0};
  const unsigned char *start = (const unsigned char *) text + 2;
  const unsigned char *p = start;
  const unsigned char *limit = (const unsigned char *) text + strlen (text);
  // Preset to a value no row expects, so a path that never writes cp fails the cp check instead of
  // matching by chance.
  uint32_t cp = 0xDEAD;
  bool taken = _cpp_valid_ucn (inst.pfile, &p, limit, identifier_pos,
                               nst ? nst : &local, &cp, nullptr, nullptr);
  // Bytes advanced past the letter; for "\\N{LATIN SMALL LETTER A}" that is the two braces plus
  // the 20-character name, 22 in all.
  return {taken, cp, (size_t) (p - start)};
}

enum mode
{
  C90,
  C99,
  C11,
  CXX,
  CXX23
};

// Every mode but C90 sets c99_rules, CXX and CXX23 set is_cxx, only C11 sets c11_identifier_chars,
// and only CXX23 turns on braced escapes and XID identifier characters.
void
set_mode (literal_instance &inst, mode m)
{
  cpp_settings &s = inst.settings ();
  s.c99_rules = m != C90;
  s.is_cxx = m == CXX || m == CXX23;
  s.c11_identifier_chars = m == C11;
  s.braced_escapes = m == CXX23;
  s.xid_identifier_chars = m == CXX23;
  s.language = m == CXX23 ? 21 : m == CXX ? 10 : 2;
}

// Each row is read in literal context on a fresh instance; even refused names are expected to be
// taken, and each row pins the code point written back, the bytes consumed and the exact message
// text.
TEST (UniversalCharacterNames, Literals)
{
  struct row
  {
    mode m;
    const char *text;
    uint32_t cp;
    size_t consumed;
    const char *messages; // "level:text" lines
  } rows[] = {
    {CXX, "\\u00e9", 0xE9, 4, ""},
    {CXX, "\\U0001F602", 0x1F602, 8, ""},
    {CXX, "\\u0041", 0x41, 4, ""},
    {C99, "\\u0041", 1, 4, "3:\\u0041 is not a valid universal character\n"},
    {C99, "\\u0024", 0x24, 4, ""},
    {C99, "\\u0060", 0x60, 4, ""},
    {C90, "\\u00e9", 0xE9, 4,
     "0:universal character names are only valid in C++ and C99\n"},
    {C99, "\\U00110000", 0x110000, 8,
     "2:\\U00110000 is outside the UCS codespace\n"},
    {CXX, "\\U00110000", 0x110000, 8, ""},
    {CXX23, "\\U00110000", 0x110000, 8,
     "2:\\U00110000 is outside the UCS codespace\n"},
    {CXX, "\\uD800", 1, 4, "3:\\uD800 is not a valid universal character\n"},
    {CXX, "\\u12", 1, 2, "3:incomplete universal character name \\u12\n"},
    {CXX, "\\U1234567", 1, 7,
     "3:incomplete universal character name \\U1234567\n"},
    {CXX23, "\\u{}", 0, 2, "3:empty delimited escape sequence\n"},
    {CXX23, "\\u{00000000001F602}", 0x1F602, 17, ""},
    {CXX23, "\\u{123456789}", 1, 11,
     "3:\\u{123456789} is not a valid universal character\n"},
    {CXX23, "\\u{41", 1, 3, "3:'\\u{' not terminated with '}' after \\u{41\n"},
    {CXX23, "\\N{LATIN SMALL LETTER A}", 0x61, 22, ""},
    {CXX23, "\\N{latin small letter a}", 0x61, 22,
     "3:\\N{latin small letter a} is not a valid universal character\n"
     "5:did you mean \\N{LATIN SMALL LETTER A}?\n"},
    {CXX23, "\\N{}", 0x40, 2,
     "3:empty named universal character escape sequence\n"},
    {CXX23, "\\N{NO SUCH CHARACTER NAME}", 0xC0, 24,
     "3:\\N{NO SUCH CHARACTER NAME} is not a valid universal character\n"},
    {CXX23, "\\N{ABC", 1, 4,
     "3:'\\N{' not terminated with '}' after \\N{ABC\n"},
    {CXX23, "\\N{", 1, 1, "3:'\\N{' not terminated with '}' after \\N{\n"},
    {C11, "\\N{ABC*", 1, 4,
     "3:'\\N{' not terminated with '}' after \\N{ABC\n"
     "3:\\N{ABC is not a valid universal character\n"},
    {CXX23, "\\N00e9", 0xE9, 4, "3:'\\N' not followed by '{'\n"},
    {CXX23, "\\N{HANGUL SYLLABLE GAG}", 0xAC01, 21, ""},
    {CXX23, "\\N{CJK UNIFIED IDEOGRAPH-4E00}", 0x4E00, 28, ""},
  };
  for (const row &r : rows)
    {
      // A new instance per row keeps settings and recorded messages from carrying over between
      // rows.
      literal_instance inst;
      set_mode (inst, r.m);
      ucn_result res = read_ucn (inst, r.text, 0);
      EXPECT_TRUE (res.taken) << r.text;
      EXPECT_EQ (r.cp, res.cp) << r.text;
      EXPECT_EQ (r.consumed, res.consumed) << r.text;
      // Messages are compared as one joined string, so their order and count both matter; the
      // "\\N{ABC*" row expects two.
      EXPECT_EQ (r.messages, inst.messages ()) << r.text;
    }
}

// Each optional warning is switched on by its own setting on top of a mode.
TEST (UniversalCharacterNames, WarningSettings)
{
  literal_instance compat;
  set_mode (compat, C99);
  compat.settings ().warn_c90_c99_compat = 1;
  read_ucn (compat, "\\u00e9", 0);
  EXPECT_EQ ("0:C99's universal character names are incompatible with C90\n",
             compat.messages ());

  literal_instance trad;
  set_mode (trad, CXX);
  trad.settings ().warn_traditional = 1;
  read_ucn (trad, "\\u00e9", 0);
  // Checked through the recorded list because the reason code, not only the text, must be
  // CPP_WARN_TRADITIONAL.
  ASSERT_EQ (1u, trad.recorded.size ());
  EXPECT_EQ (CPP_WARN_TRADITIONAL, trad.recorded[0].reason);
  EXPECT_EQ ("the meaning of '\\u' is different in traditional C",
             trad.recorded[0].text);
  // Clears what was recorded so the next read is judged on its own.
  trad.clear ();
  // With identifier_pos 1 the same escape yields no traditional warning.
  read_ucn (trad, "\\u00e9", 1);
  EXPECT_EQ ("", trad.messages ());

  literal_instance ped;
  set_mode (ped, CXX);
  ped.settings ().pedantic = 1;
  // Plain CXX mode still reads the braced and named forms; pedantic adds one message for each.
  read_ucn (ped, "\\u{e9}", 0);
  read_ucn (ped, "\\N{LATIN SMALL LETTER E WITH ACUTE}", 0);
  EXPECT_EQ ("2:delimited escape sequences are only valid in C++23\n"
             "2:named universal character escapes are only valid in C++23\n",
             ped.messages ());
}

// Rows use identifier_pos 1 for a name's first character and 2 for a later one, as the
// start-of-identifier message shows; untaken names are expected to report cp 0, and several
// malformed forms report being treated as separate tokens.
TEST (UniversalCharacterNames, Identifiers)
{
  struct row
  {
    mode m;
    bool pedantic;
    int pos;
    const char *text;
    bool taken;
    uint32_t cp;
    const char *messages;
  } rows[] = {
    {C99, false, 1, "\\u00c0", true, 0xC0, ""},
    {C99, false, 2, "\\u0300", true, 0x300, ""},
    {C11, true, 1, "\\u0300", true, 0x300,
     "3:universal character \\u0300 is not valid at the start of an "
     "identifier\n"},
    {CXX, false, 1, "\\u0041", true, 0x41,
     "3:universal character \\u0041 is not valid in an identifier\n"},
    {CXX, false, 1, "\\u00a0", true, 0xA0,
     "3:universal character \\u00a0 is not valid in an identifier\n"},
    {CXX, false, 2, "\\U00110000", true, 0x110000,
     "3:universal character \\U00110000 is not valid in an identifier\n"},
    {CXX, false, 1, "\\u12", false, 0, ""},
    {CXX23, false, 1, "\\u{41", false, 0,
     "0:'\\u{' not terminated with '}' after \\u{41; treating it as separate "
     "tokens\n"},
    {CXX23, false, 1, "\\u{}", false, 0,
     "0:empty delimited escape sequence; treating it as separate tokens\n"},
    {CXX23, false, 1, "\\N{LATIN SMALL LETTER E WITH ACUTE}", true, 0xE9, ""},
    {CXX23, false, 1, "\\N{latin small letter e with acute}", false, 0,
     "0:\\N{latin small letter e with acute} is not a valid universal "
     "character; "
     "treating it as separate tokens\n"
     "5:did you mean \\N{LATIN SMALL LETTER E WITH ACUTE}?\n"},
    {CXX23, false, 1, "\\N{}", false, 0,
     "0:empty named universal character escape sequence; treating it as "
     "separate tokens\n"},
    {CXX23, false, 1, "\\N{ABC", false, 0,
     "0:'\\N{' not terminated with '}' after \\N{ABC; treating it as separate "
     "tokens\n"},
    {CXX, true, 1, "\\N{LATIN SMALL LETTER A}", false, 0, ""},
    {CXX23, false, 1, "\\Nx", false, 0, ""},
  };
  for (const row &r : rows)
    {
      literal_instance inst;
      set_mode (inst, r.m);
      inst.settings ().pedantic = r.pedantic;
      // One row flag drives both pedantic and strict_std.
      inst.settings ().strict_std = r.pedantic;
      ucn_result res = read_ucn (inst, r.text, r.pos);
      EXPECT_EQ (r.taken, res.taken) << r.text;
      EXPECT_EQ (r.cp, res.cp) << r.text;
      EXPECT_EQ (r.messages, inst.messages ()) << r.text;
      // Every warning recorded while reading an identifier must carry the CPP_WARN_UNICODE reason.
      for (const recorded_message &m : inst.recorded)
        if (m.level == CPP_DIAG_WARNING)
          {
            EXPECT_EQ (CPP_WARN_UNICODE, m.reason) << r.text;
          }
    }
}

// The normalization state is passed in so the test can see how reading '$' updates it.
TEST (UniversalCharacterNames, DollarInIdentifier)
{
  literal_instance inst;
  set_mode (inst, C99);
  inst.settings ().dollars_in_identifiers = 1;
  inst.settings ().warn_dollar_signs = 1;
  // previous and prev_class start nonzero so their update to 0x24 and 0 is visible.
  normalization_state nst = {0x41, 7, 0};
  ucn_result res = read_ucn (inst, "\\u0024", 2, &nst);
  EXPECT_TRUE (res.taken);
  EXPECT_EQ (0x24u, res.cp);
  EXPECT_EQ (0x24u, nst.previous);
  EXPECT_EQ (0, nst.prev_class);
  EXPECT_EQ ("2:'$' in identifier or number\n", inst.messages ());
  // The warning is given once.
  inst.clear ();
  read_ucn (inst, "\\u0024", 2, &nst);
  EXPECT_EQ ("", inst.messages ());

  // Without dollars_in_identifiers the same '$' escape is refused in an identifier.
  literal_instance nodollar;
  set_mode (nodollar, C99);
  read_ucn (nodollar, "\\u0024", 2);
  EXPECT_EQ ("3:universal character \\u0024 is not valid in an identifier\n",
             nodollar.messages ());
}

} // namespace
