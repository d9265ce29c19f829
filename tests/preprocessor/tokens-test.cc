// Tokens: the spelling of every kind, blanks between adjacent tokens,
// equality, token memory (buffers, runs, scratch tokens, backing up) and
// peeking ahead.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "reader.h"

namespace
{

// Tokens of the tests, with their texts in the instance.
struct token_maker
{
  // Keeps a reference to the reader, so the maker must not outlive it; identifiers and literal
  // texts it makes live in that reader's instance.
  explicit token_maker (test_reader &r) : r (r) {}

  // Builds a token of any kind with every other field zeroed, so its location is 0 and its value
  // empty; kind and flags are narrowed to the token's byte and short fields.
  lexed_token
  op (int kind, unsigned flags = 0)
  {
    lexed_token t = {};
    t.type = (unsigned char) kind;
    t.flags = (unsigned short) flags;
    return t;
  }
  // Points both the node and the spelling at the same looked-up identifier; tests that need a
  // different written form replace only the spelling afterwards.
  lexed_token
  name (const char *text, unsigned flags = 0)
  {
    lexed_token t = op (CPP_NAME, flags);
    t.val.node.node = t.val.node.spelling
      = cpp_lookup_identifier (r.pfile, text, strlen (text));
    return t;
  }
  // An operator written as a word is built as a name, so it carries the identifier, and is then
  // retyped to the operator kind with TOKEN_NAMED_OP set.
  lexed_token
  named_op (int kind, const char *text)
  {
    lexed_token t = name (text, TOKEN_NAMED_OP);
    t.type = (unsigned char) kind;
    return t;
  }
  // The text is copied into the instance's unaligned storage, so the caller's string need not
  // outlive the token; the stored length leaves out the terminator.
  lexed_token
  literal (int kind, const char *text, unsigned flags = 0)
  {
    lexed_token t = op (kind, flags);
    t.val.str.len = (uint32_t) strlen (text);
    t.val.str.text = copy_unaligned_text (r.pfile, text, strlen (text));
    return t;
  }
  std::string
  spell (const lexed_token &t)
  {
    return cpp_token_text (r.pfile, &t);
  }
  // Captures what write_token_spelling prints by writing to a memory stream; text and size are
  // only final after fclose, and the buffer belongs to the caller, hence the free.
  std::string
  written (const lexed_token &t)
  {
    char *text = nullptr;
    size_t size = 0;
    FILE *stream = open_memstream (&text, &size);
    write_token_spelling (&t, stream);
    fclose (stream);
    std::string result (text, size);
    free (text);
    return result;
  }

  test_reader &r;
};

TEST (Spelling, EveryOperator)
{
  test_reader r;
  token_maker m (r);
  const char *expected[]
    = {"=",     "!",   ">",  "<",   "+",   "-",   "*",  "/",   "%",  "&",  "|",
       "^",     ">>",  "<<", "~",   "&&",  "||",  "?",  ":",   ",",  "(",  ")",
       nullptr, "==",  "!=", ">=",  "<=",  "<=>", "+=", "-=",  "*=", "/=", "%=",
       "&=",    "|=",  "^=", ">>=", "<<=", "#",   "##", "[",   "]",  "{",  "}",
       ";",     "...", "++", "--",  "->",  ".",   "::", "->*", ".*", "@"};
  // Kinds 0 through CPP_ATSIGN index the expected table directly. CPP_EOF has a null entry and is
  // skipped. Each remaining kind must spell the same way through both paths and be named by its
  // spelling.
  for (int kind = 0; kind <= CPP_ATSIGN; kind++)
    {
      if (kind == CPP_EOF)
        continue;
      EXPECT_EQ (expected[kind], m.spell (m.op (kind))) << kind;
      EXPECT_EQ (expected[kind], m.written (m.op (kind))) << kind;
      EXPECT_EQ (SPELL_OPERATOR, token_spelling_category_of (kind));
      EXPECT_STREQ (expected[kind], token_type_name (kind));
    }
  // Spelling operators must raise no diagnostic at all.
  EXPECT_TRUE (r.messages ().empty ());
}

TEST (Spelling, DigraphsAndOperatorNames)
{
  test_reader r;
  token_maker m (r);
  struct
  {
    int kind;
    const char *spelling;
  } digraphs[] = {
    {CPP_HASH, "%:"},         {CPP_PASTE, "%:%:"},    {CPP_OPEN_SQUARE, "<:"},
    {CPP_CLOSE_SQUARE, ":>"}, {CPP_OPEN_BRACE, "<%"}, {CPP_CLOSE_BRACE, "%>"},
  };
  for (const auto &d : digraphs)
    {
      // With TOKEN_DIGRAPH set, both spelling paths and operator_spelling give the alternative
      // form for each of the six kinds that have one.
      EXPECT_EQ (d.spelling, m.spell (m.op (d.kind, TOKEN_DIGRAPH)));
      EXPECT_EQ (d.spelling, m.written (m.op (d.kind, TOKEN_DIGRAPH)));
      EXPECT_STREQ (d.spelling, operator_spelling (d.kind, TOKEN_DIGRAPH));
    }
  // The flag means nothing on a kind without a digraph.
  EXPECT_EQ ("+", m.spell (m.op (CPP_PLUS, TOKEN_DIGRAPH)));

  // Named operators spell as the identifier they carry; operator_spelling gives the word only when
  // TOKEN_NAMED_OP is passed, and the symbol with flags 0.
  EXPECT_EQ ("bitand", m.spell (m.named_op (CPP_AND, "bitand")));
  EXPECT_EQ ("not_eq", m.written (m.named_op (CPP_NOT_EQ, "not_eq")));
  EXPECT_STREQ ("xor", operator_spelling (CPP_XOR, TOKEN_NAMED_OP));
  EXPECT_STREQ ("^", operator_spelling (CPP_XOR, 0));
}

TEST (Spelling, IdentifiersWithUniversalCharacterNames)
{
  test_reader r;
  token_maker m (r);
  // A name stored as UTF-8 is spelled with an eight-digit \U escape for its non-ASCII character,
  // the same through both paths.
  lexed_token cafe = m.name ("caf\xc3\xa9");
  EXPECT_EQ ("caf\\U000000e9", m.spell (cafe));
  EXPECT_EQ ("caf\\U000000e9", m.written (cafe));
  unsigned char out[64];
  // With true as the last argument, spell_token_into copies the stored bytes unchanged and returns
  // the end of what it wrote, from which the length is taken.
  unsigned char *end = spell_token_into (r.pfile, &cafe, out, true);
  EXPECT_EQ ("caf\xc3\xa9", std::string ((char *) out, (size_t) (end - out)));

  // As written the name may differ from its canonical form.
  lexed_token spelled = cafe;
  // Only the spelling node is replaced: spell_token_into follows the spelling as written, while
  // cpp_token_text still spells the canonical node with the \U form.
  spelled.val.node.spelling = cpp_lookup_identifier (r.pfile, "caf\\u00e9", 9);
  end = spell_token_into (r.pfile, &spelled, out, true);
  EXPECT_EQ ("caf\\u00e9", std::string ((char *) out, (size_t) (end - out)));
  EXPECT_EQ ("caf\\U000000e9", m.spell (spelled));

  // Every non-ASCII character gets an escape of its own, whatever its UTF-8 length, and the ASCII
  // character between them stays as it is.
  EXPECT_EQ ("\\U0001f600x\\U000003b1",
             m.spell (m.name ("\xf0\x9f\x98\x80x\xce\xb1")));
  EXPECT_EQ ("\\U00000800", m.spell (m.name ("\xe0\xa0\x80")));
  // The bound allows ten bytes for each byte of the stored name, so five bytes give 50.
  EXPECT_EQ (10u * 5, token_spelling_bound (&cafe)); // five bytes of UTF-8
  EXPECT_EQ ("AT", m.spell (m.name ("AT")));
}

TEST (Spelling, LiteralsAndKindsWithoutSpelling)
{
  test_reader r;
  token_maker m (r);
  struct
  {
    int kind;
    const char *text;
  } literals[] = {
    {CPP_NUMBER, "0x1p-3"},   {CPP_CHAR, "'a'"},
    {CPP_WCHAR, "L'a'"},      {CPP_UTF8STRING, "u8\"s\""},
    {CPP_OTHER, "\\"},        {CPP_STRING_USERDEF, "\"s\"_x"},
    {CPP_COMMENT, "/* c */"}, {CPP_UNEVAL_STRING, "\"u\""},
  };
  for (const auto &l : literals)
    {
      // Each literal kind spells as its stored text, and the bound is exactly the length of that
      // text.
      lexed_token t = m.literal (l.kind, l.text);
      EXPECT_EQ (l.text, m.spell (t));
      EXPECT_EQ (l.text, m.written (t));
      EXPECT_EQ (strlen (l.text), token_spelling_bound (&t));
    }
  // A header name is written with double quotes around its text but spelled without them.
  EXPECT_EQ ("\"<vector>\"",
             m.written (m.literal (CPP_HEADER_NAME, "<vector>")));
  EXPECT_EQ ("<vector>", m.spell (m.literal (CPP_HEADER_NAME, "<vector>")));

  struct
  {
    int kind;
    const char *name;
  } nameless[] = {
    {CPP_EOF, "EOF"},         {CPP_MACRO_ARG, "MACRO_ARG"},
    {CPP_PRAGMA, "PRAGMA"},   {CPP_PRAGMA_EOL, "PRAGMA_EOL"},
    {CPP_PADDING, "PADDING"},
  };
  for (const auto &n : nameless)
    {
      // Diagnostics are cleared each round so that each kind must raise exactly one internal
      // error, with reason 0 and the kind's name in the message, while both paths yield empty
      // text.
      r.diagnostics.clear ();
      lexed_token t = m.op (n.kind);
      EXPECT_EQ ("", m.spell (t));
      EXPECT_EQ ("", m.written (t));
      EXPECT_EQ ((std::vector<std::string>{
                   std::string ("ice 0: unspellable token ") + n.name}),
                 r.messages ());
    }
  // Names in token_type_name drop the CPP_ prefix of the kind. An @-name counts as an identifier
  // for spelling and a comment as a literal.
  EXPECT_STREQ ("NAME", token_type_name (CPP_NAME));
  EXPECT_STREQ ("UTF8STRING_USERDEF", token_type_name (CPP_UTF8STRING_USERDEF));
  EXPECT_EQ (SPELL_IDENT, token_spelling_category_of (CPP_AT_NAME));
  EXPECT_EQ (SPELL_LITERAL, token_spelling_category_of (CPP_COMMENT));
  EXPECT_EQ (SPELL_NONE, token_spelling_category_of (CPP_PADDING));
}

TEST (Spelling, ValueKinds)
{
  test_reader r;
  token_maker m (r);
  struct
  {
    lexed_token token;
    token_value_kind kind;
  } cases[] = {
    {m.name ("x"), TOKEN_VALUE_NODE},
    {m.named_op (CPP_OR_OR, "or"), TOKEN_VALUE_NODE},
    {m.literal (CPP_STRING, "\"\""), TOKEN_VALUE_STR},
    {m.op (CPP_PADDING), TOKEN_VALUE_SOURCE},
    {m.op (CPP_MACRO_ARG), TOKEN_VALUE_MACRO_ARG},
    {m.op (CPP_PASTE), TOKEN_VALUE_TOKEN_NO},
    {m.op (CPP_PRAGMA), TOKEN_VALUE_PRAGMA},
    {m.op (CPP_PLUS), TOKEN_VALUE_NONE},
    {m.op (CPP_EOF), TOKEN_VALUE_NONE},
  };
  for (const auto &c : cases)
    EXPECT_EQ (c.kind, token_value_kind_of (&c.token)) << (int) c.token.type;
}

TEST (Spacing, PairsThatWouldMerge)
{
  // Under this language's defaults, '$' is an identifier character, trigraphs and Objective-C are
  // off and literal suffixes are on; the checks after the table change each setting in turn.
  test_reader r (CPP_LANG_CXX17);
  token_maker m (r);
  lexed_token name = m.name ("x"), number = m.literal (CPP_NUMBER, "12");
  lexed_token dotted = m.literal (CPP_NUMBER, ".5"),
              hex = m.literal (CPP_NUMBER, "0x1");
  lexed_token dollar_number = m.literal (CPP_NUMBER, "1$");
  lexed_token chr = m.literal (CPP_CHAR, "'c'"),
              str = m.literal (CPP_STRING, "\"s\"");
  lexed_token wstr = m.literal (CPP_WSTRING, "L\"s\"");
  lexed_token u8str = m.literal (CPP_UTF8STRING, "u8\"t\""),
              raw = m.literal (CPP_STRING, "R\"(r)\""),
              wchr = m.literal (CPP_WCHAR, "L'c'");
  lexed_token udstr = m.literal (CPP_STRING_USERDEF, "\"s\"_k"),
              udchr = m.literal (CPP_CHAR_USERDEF, "'c'_k");
  lexed_token accented = m.literal (CPP_OTHER, "\xcc\x81"),
              quote = m.literal (CPP_OTHER, "'");
  lexed_token backslash = m.literal (CPP_OTHER, "\\"),
              at = m.literal (CPP_OTHER, "@");
  struct
  {
    lexed_token a, b;
    bool space;
  } cases[] = {
    {m.op (CPP_PLUS), m.op (CPP_PLUS), true},
    {m.op (CPP_PLUS), m.op (CPP_MINUS), false},
    {m.op (CPP_PLUS), m.op (CPP_EQ), true},
    {m.op (CPP_PLUS), m.op (CPP_EQ_EQ), true},
    {m.op (CPP_LSHIFT), m.op (CPP_EQ), true},
    {m.op (CPP_COMPL), m.op (CPP_EQ), false},
    {m.op (CPP_MINUS), m.op (CPP_GREATER), true},
    {m.op (CPP_MINUS), m.op (CPP_MINUS_MINUS), true},
    {m.op (CPP_DIV), m.op (CPP_MULT), true},
    {m.op (CPP_DIV), m.op (CPP_DIV_EQ), true},
    {m.op (CPP_GREATER), m.op (CPP_RSHIFT), true},
    {m.op (CPP_LESS_EQ), m.op (CPP_GREATER), true},
    {m.op (CPP_LESS), m.op (CPP_COLON), true},
    {m.op (CPP_LESS), m.op (CPP_MOD), true},
    {m.op (CPP_LESS), m.op (CPP_OPEN_BRACE, TOKEN_DIGRAPH), true},
    {m.op (CPP_LESS), m.op (CPP_OPEN_BRACE), false},
    {m.op (CPP_MOD), m.op (CPP_CLOSE_SQUARE, TOKEN_DIGRAPH), true},
    {m.op (CPP_COLON), m.op (CPP_SCOPE), true},
    {m.op (CPP_AND), m.op (CPP_AND_AND), true},
    {m.op (CPP_OR), m.op (CPP_OR), true},
    {m.op (CPP_HASH), m.op (CPP_HASH), true},
    {m.op (CPP_HASH), m.op (CPP_HASH, TOKEN_DIGRAPH), true},
    {m.op (CPP_DEREF), m.op (CPP_MULT), true},
    {m.op (CPP_DOT), m.op (CPP_DOT), true},
    {m.op (CPP_DOT), number, true},
    {m.op (CPP_DOT), name, false},
    {m.op (CPP_CLOSE_PAREN), m.op (CPP_OPEN_PAREN), false},
    {m.op (CPP_CLOSE_PAREN), name, false},
    {m.op (CPP_CLOSE_PAREN), m.op (CPP_EQ), false},
    {name, name, true},
    {name, number, true},
    {name, hex, true},
    {name, dotted, false},
    {name, dollar_number, true},
    {name, chr, true},
    {name, str, true},
    {name, wstr, true},
    {name, u8str, true},
    {name, raw, true},
    {name, wchr, true},
    {name, udstr, true},
    {name, accented, true},
    {name, quote, true},
    {name, backslash, true},
    {name, at, false},
    {name, m.op (CPP_PLUS), false},
    {name, m.named_op (CPP_AND_AND, "and"), true},
    {m.named_op (CPP_OR_OR, "or"), name, true},
    {m.named_op (CPP_NOT, "not"), m.op (CPP_EQ), false},
    {m.op (CPP_PRAGMA), name, true},
    {number, number, true},
    {number, name, true},
    {number, chr, true},
    {number, m.op (CPP_DOT), true},
    {number, m.op (CPP_PLUS_PLUS), true},
    {number, m.op (CPP_MINUS), true},
    {number, m.op (CPP_MULT), false},
    {number, wstr, true},
    {number, u8str, true},
    {number, raw, true},
    {number, wchr, true},
    {number, str, false},
    {number, udstr, false},
    {number, quote, true},
    {number, accented, true},
    {number, at, false},
    {m.op (CPP_DOT), m.op (CPP_MULT), true},
    {m.op (CPP_DOT), m.op (CPP_MULT_EQ), true},
    {m.op (CPP_DIV), m.literal (CPP_COMMENT, "/* c */"), true},
    {m.op (CPP_QUERY), m.op (CPP_QUERY), false},
    {backslash, name, true},
    {backslash, str, false},
    {at, name, false},
    {str, name, true},
    {chr, name, true},
    {wchr, name, true},
    {str, raw, true},
    {chr, backslash, true},
    {udstr, name, true},
    {udstr, number, true},
    {udchr, number, true},
    {udstr, dotted, false},
    {udstr, str, true},
    {udstr, m.op (CPP_PLUS), false},
    {str, m.literal (CPP_NUMBER, "_1"), true},
    {str, number, false},
    {wstr, name, true},
    {str, m.op (CPP_PLUS), false},
  };
  // Each pair is checked with the second token printed right after the first. For example, '+'
  // then '+' needs a space but '+' then '-' does not, and a name before ".5" needs none while a
  // name before "12" does. The failure message carries the case index because the tokens print no
  // readable form.
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++)
    EXPECT_EQ (cases[i].space,
               tokens_need_space (r.pfile, &cases[i].a, &cases[i].b))
      << "case " << i;

  // A stray '$' would join a name or number before it only where '$' is
  // an identifier character; elsewhere (assembler input) "x$1" and "1$"
  // keep their spelling.
  lexed_token dollar = m.literal (CPP_OTHER, "$");
  EXPECT_TRUE (tokens_need_space (r.pfile, &name, &dollar));
  EXPECT_TRUE (tokens_need_space (r.pfile, &number, &dollar));
  EXPECT_TRUE (tokens_need_space (r.pfile, &udstr, &dollar));
  r.settings ().dollars_in_identifiers = 0;
  EXPECT_FALSE (tokens_need_space (r.pfile, &name, &dollar));
  EXPECT_FALSE (tokens_need_space (r.pfile, &number, &dollar));
  EXPECT_FALSE (tokens_need_space (r.pfile, &udstr, &dollar));
  // With '$' no identifier character, a '$' before a name needs no space either.
  EXPECT_FALSE (tokens_need_space (r.pfile, &dollar, &name));
  // Names and numbers are kept apart whatever the number holds.
  EXPECT_TRUE (tokens_need_space (r.pfile, &name, &dollar_number));
  // Two '?' could start a trigraph only where trigraphs are replaced.
  lexed_token query = m.op (CPP_QUERY);
  r.settings ().trigraphs = 1;
  // With trigraphs on, the pair of '?' that needed no space in the table now needs one.
  EXPECT_TRUE (tokens_need_space (r.pfile, &query, &query));
  // Objective-C input makes '@' need a space before a name or a string, though still not before a
  // number.
  r.settings ().objc_input = 1;
  EXPECT_TRUE (tokens_need_space (r.pfile, &at, &name));
  EXPECT_TRUE (tokens_need_space (r.pfile, &at, &str));
  EXPECT_FALSE (tokens_need_space (r.pfile, &at, &number));
  // Without literal suffixes, a name after a string or character literal needs no space, nor does
  // a raw string after a plain string.
  r.settings ().literal_suffixes = 0;
  EXPECT_FALSE (tokens_need_space (r.pfile, &str, &name));
  EXPECT_FALSE (tokens_need_space (r.pfile, &chr, &name));
  EXPECT_FALSE (tokens_need_space (r.pfile, &str, &raw));
  // Without C++ ".*" is no token.
  lexed_token dot = m.op (CPP_DOT), star = m.op (CPP_MULT);
  r.settings ().is_cxx = 0;
  EXPECT_FALSE (tokens_need_space (r.pfile, &dot, &star));
}

TEST (Equality, ByCategory)
{
  test_reader r;
  token_maker m (r);
  lexed_token a = m.name ("a"), a2 = m.name ("a"), b = m.name ("b");
  EXPECT_TRUE (tokens_equal (&a, &a2));
  EXPECT_FALSE (tokens_equal (&a, &b));
  // Flags take part in equality, and for names so does the spelling node, not only the identifier
  // it stands for.
  lexed_token spaced = m.name ("a", TOKEN_SPACE_BEFORE);
  EXPECT_FALSE (tokens_equal (&a, &spaced));
  lexed_token other_spelling = a;
  other_spelling.val.node.spelling = b.val.node.node;
  EXPECT_FALSE (tokens_equal (&a, &other_spelling));

  lexed_token plus = m.op (CPP_PLUS), plus2 = m.op (CPP_PLUS);
  // Location takes no part in equality, so two plus tokens at different places are equal.
  plus2.location = 99;
  EXPECT_TRUE (tokens_equal (&plus, &plus2));
  lexed_token paste = m.op (CPP_PASTE), paste2 = m.op (CPP_PASTE);
  // CPP_PASTE compares its token number, so pastes with different numbers are unequal.
  paste2.val.token_no = 1;
  EXPECT_FALSE (tokens_equal (&paste, &paste2));
  lexed_token arg = m.op (CPP_MACRO_ARG), arg2 = m.op (CPP_MACRO_ARG);
  arg.val.macro_arg = {1, a.val.node.node};
  arg2.val.macro_arg = {1, a.val.node.node};
  EXPECT_TRUE (tokens_equal (&arg, &arg2));
  // Macro arguments compare index and node; a different index alone makes them unequal.
  arg2.val.macro_arg.index = 2;
  EXPECT_FALSE (tokens_equal (&arg, &arg2));
  lexed_token s1 = m.literal (CPP_STRING, "\"x\""),
              s2 = m.literal (CPP_STRING, "\"x\"");
  lexed_token s3 = m.literal (CPP_STRING, "\"y\""),
              s4 = m.literal (CPP_WSTRING, "\"x\"");
  // Strings compare kind and text: same kind and text are equal, while a different text or the
  // same text under a wide kind are not.
  EXPECT_TRUE (tokens_equal (&s1, &s2));
  EXPECT_FALSE (tokens_equal (&s1, &s3));
  EXPECT_FALSE (tokens_equal (&s1, &s4));

  // token_is_identifier matches the whole name only, and never a literal whose text equals the
  // word.
  EXPECT_TRUE (token_is_identifier (&a, "a"));
  EXPECT_FALSE (token_is_identifier (&a, "ab"));
  EXPECT_FALSE (token_is_identifier (&s1, "\"x\""));
}

// ---------------------------------------------------------------------------
// Token memory.

size_t
size_of (const token_buffer *buffer)
{
  // Counts the usable bytes from base to limit; scan_pos has no effect on the result.
  return (size_t) (buffer->limit - buffer->base);
}

TEST (TokenBuffers, BestFitAndReuse)
{
  test_reader r;
  cpp_instance *p = r.pfile;
  // A request below the minimum still gets 8000 bytes, handed out empty with scan_pos at base.
  token_buffer *small = get_buffer (p, 100);
  EXPECT_EQ (8000u, size_of (small));
  EXPECT_EQ (small->base, small->scan_pos);
  // Sizes above the minimum are rounded up to a multiple of 8: 9001 gives 9008.
  token_buffer *odd = get_buffer (p, 9001);
  EXPECT_EQ (9008u, size_of (odd)); // rounded up to 8

  // 9000 is already a multiple of 8 and comes back exact; moving its scan_pos lets the later reuse
  // show that it is reset.
  token_buffer *nine = get_buffer (p, 9000);
  EXPECT_EQ (9000u, size_of (nine));
  nine->scan_pos += 50;
  release_buffers (p, nine);
  EXPECT_EQ (nine, p->spare_buffers);

  // 9000 > 1.5 * 100 + 8000: too big for a small request.
  token_buffer *fresh = get_buffer (p, 100);
  EXPECT_NE (nine, fresh);
  EXPECT_EQ (nine, p->spare_buffers);
  // 9000 <= 1.5 * 1000 + 8000: reused, emptied and unlinked.
  EXPECT_EQ (nine, get_buffer (p, 1000));
  EXPECT_EQ (nine->base, nine->scan_pos);
  EXPECT_EQ (nullptr, p->spare_buffers);

  // Released chains go in front of the free list, whole.
  small->next = odd;
  release_buffers (p, small);
  release_buffers (p, fresh);
  EXPECT_EQ (fresh, p->spare_buffers);
  EXPECT_EQ (small, fresh->next);
  EXPECT_EQ (odd, small->next);
  // First fit: the first buffer on the list that is big enough, not too big.
  EXPECT_EQ (fresh, get_buffer (p, 7000));
  EXPECT_EQ (small, p->spare_buffers);
  // Gives back the buffers still held; small and odd are already on the list.
  release_buffers (p, fresh);
  release_buffers (p, nine);
}

TEST (TokenBuffers, BuffersOfEverySizeKeepTheirBytes)
{
  // Small buffers share large blocks and big ones have a block of their
  // own; every byte of each is its own (run under ASan, the instance's
  // destruction also shows nothing leaks).
  test_reader r;
  cpp_instance *p = r.pfile;
  const size_t sizes[] = {1, 100, 8000, 9001, 200000, 262000, 262144, 300000};
  std::vector<token_buffer *> made;
  // Twelve rounds over sizes from 1 to 300000 make both shared-block buffers and buffers with
  // blocks of their own, many times over.
  for (int round = 0; round < 12; round++)
    for (size_t size : sizes)
      {
        token_buffer *b = get_buffer (p, size);
        ASSERT_GE (size_of (b), size);
        EXPECT_EQ (0u, (uintptr_t) b->base % 8);
        // Each buffer is filled with its own index, taken modulo 256 by memset, so any overlap
        // between two buffers shows up as a wrong byte when they are checked afterwards.
        memset (b->base, (int) made.size (), size_of (b));
        made.push_back (b);
      }
  for (size_t i = 0; i < made.size (); i++)
    {
      token_buffer *b = made[i];
      // Samples every 997th byte plus the last one, enough to catch an overlap without reading
      // everything; a fresh buffer must also have no next link.
      for (size_t j = 0; j < size_of (b); j += 997)
        ASSERT_EQ ((unsigned char) i, b->base[j]) << i;
      ASSERT_EQ ((unsigned char) i, b->limit[-1]) << i;
      EXPECT_EQ (nullptr, b->next);
    }
  for (token_buffer *b : made)
    release_buffers (p, b);
}

TEST (TokenBuffers, ExtendingKeepsTheUncommittedBytes)
{
  test_reader r;
  cpp_instance *p = r.pfile;
  token_buffer *head = get_buffer (p, 8000);
  // Five bytes are placed at the very end of the head buffer, from scan_pos up to limit.
  head->scan_pos = head->limit - 5;
  memcpy (head->scan_pos, "abcde", 5);
  token_buffer *old = head;
  // extend_buffer_chain puts a new buffer in front of the chain. The five pending bytes are copied
  // to its base, and it holds at least 110 bytes.
  extend_buffer_chain (p, &head, 100);
  EXPECT_NE (old, head);
  EXPECT_EQ (old, head->next);
  EXPECT_EQ (0, memcmp (head->base, "abcde", 5));
  EXPECT_GE (size_of (head), 110u);

  // extend_buffer_for_append instead links the new buffer after the given one, again carrying the
  // five bytes over to its base.
  token_buffer *appended = extend_buffer_for_append (p, old, 20000);
  EXPECT_EQ (appended, old->next);
  EXPECT_EQ (0, memcmp (appended->base, "abcde", 5));
  EXPECT_GE (size_of (appended), 20010u);
  // old is the second link of head's chain and is now also followed by appended; cutting that link
  // keeps appended from being released twice, once in each chain.
  old->next = nullptr;
  release_buffers (p, head);
  release_buffers (p, appended);
}

#if defined(__SANITIZE_ADDRESS__)
// GCC marks AddressSanitizer builds with __SANITIZE_ADDRESS__, while Clang reports the sanitizer
// through __has_feature.
#define UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UNDER_ASAN 1
#endif
#endif

// Small buffers are cut from shared blocks; under AddressSanitizer what
// lies between them, the room not yet handed out and a buffer given back
// are fenced off, so that a write there is reported as it would be for a
// block of its own.
TEST (TokenBuffersDeathTest, OverrunsAndWritesAfterReleaseAreReported)
{
#ifndef UNDER_ASAN
  GTEST_SKIP () << "only AddressSanitizer sees these writes";
#else
  struct
  {
    const char *title;
    void (*act) (cpp_instance *);
  } cases[] = {
    {"just past a buffer, another one after it",
     [] (cpp_instance *p) {
       // A second buffer is cut after the first, and the write lands sizeof (token_buffer) bytes
       // past the first buffer's limit, in the space between the two.
       token_buffer *first = get_buffer (p, 100);
       get_buffer (p, 100);
       volatile unsigned char *end
         = (unsigned char *) first->limit + sizeof (token_buffer);
       *end = 1;
     }},
    {"into the room not handed out yet",
     [] (cpp_instance *p) {
       // The write goes past this buffer's limit into the part of its block that has not been
       // handed out.
       token_buffer *last = get_buffer (p, 20000);
       volatile unsigned char *end
         = (unsigned char *) last->limit + sizeof (token_buffer) + 64;
       *end = 1;
     }},
    {"into a buffer given back",
     [] (cpp_instance *p) {
       // The buffer is written after release_buffers has taken it back.
       token_buffer *given = get_buffer (p, 100);
       release_buffers (p, given);
       volatile unsigned char *base = given->base;
       base[10] = 1;
     }},
  };
  for (const auto &c : cases)
    {
      SCOPED_TRACE (c.title);
      // Each case runs in a death-test child with a reader of its own, and the child must die with
      // an AddressSanitizer report.
      EXPECT_DEATH (
        {
          test_reader r;
          c.act (r.pfile);
        },
        "AddressSanitizer");
    }
  // The same buffers used within their bounds report nothing.
  test_reader r;
  token_buffer *a = get_buffer (r.pfile, 100);
  token_buffer *b = get_buffer (r.pfile, 100);
  memset (a->base, 1, size_of (a));
  memset (b->base, 2, size_of (b));
  release_buffers (r.pfile, a);
  // The released buffer is handed out again for the same size, and writing all of it is allowed
  // once more.
  token_buffer *again = get_buffer (r.pfile, 100);
  EXPECT_EQ (a, again);
  memset (again->base, 3, size_of (again));
  release_buffers (r.pfile, again);
  release_buffers (r.pfile, b);
#endif
}

TEST (TokenBuffers, TextAndAlignedStorage)
{
  test_reader r;
  cpp_instance *p = r.pfile;
  // A text buffer exists before any text is copied.
  token_buffer *first = p->text_buffers;
  char *text = copy_unaligned_text (p, "spelling", 8);
  EXPECT_STREQ ("spelling", text);
  // A 10000-byte request gets a new text buffer at the head of the list, with the old one as next,
  // and the allocation starts at its base.
  unsigned char *big = alloc_unaligned (p, 10000);
  EXPECT_NE (first, p->text_buffers);
  EXPECT_EQ (first, p->text_buffers->next);
  EXPECT_EQ (big, p->text_buffers->base);

  // Each aligned allocation starts on a max_align_t boundary and gets its own address, even for
  // sizes as small as 3 and 5.
  unsigned char *a = alloc_aligned (p, 3);
  unsigned char *b = alloc_aligned (p, 5);
  EXPECT_EQ (0u, (uintptr_t) a % alignof (max_align_t));
  EXPECT_EQ (0u, (uintptr_t) b % alignof (max_align_t));
  EXPECT_NE (a, b);

  token_buffer *aligned = p->aligned_buffers;
  unsigned char *start = aligned->scan_pos;
  memcpy (start, "kept", 4);
  // Bytes written at scan_pos are kept by commit_aligned, which returns their start and moves
  // scan_pos beyond it.
  EXPECT_EQ (start, commit_aligned (p, 4));
  EXPECT_GT (aligned->scan_pos, start);
}

// Makes a number token whose location holds n, used as a marker to trace where tokens end up.
lexed_token
numbered (int n)
{
  lexed_token t = {};
  t.type = CPP_NUMBER;
  t.location = (location_t) n;
  return t;
}

TEST (TokenRuns, ScratchTokensMovePendingLookaheads)
{
  test_reader r;
  cpp_instance *p = r.pfile;
  // Fill the first run up to two slots before its end, then pretend the
  // last two slots and the first of the next run hold pending lookaheads.
  lexed_token *base = p->first_run.base;
  // Locations 1 through TOKEN_RUN_SIZE mark every slot of the first run, and next_token_run links
  // a second run after it.
  for (unsigned i = 0; i < TOKEN_RUN_SIZE; i++)
    base[i] = numbered ((int) i + 1);
  token_run *next = next_token_run (&p->first_run);
  next->base[0] = numbered (1000);
  // This leaves three lookaheads pending from two slots before the run's end, with locations
  // TOKEN_RUN_SIZE - 1, TOKEN_RUN_SIZE and 1000.
  p->next_token_slot = base + TOKEN_RUN_SIZE - 2;
  p->lookahead_count = 3;

  // The scratch token takes the slot of the first pending lookahead. Each pending token shifts one
  // slot later, the last one crossing into the next run, and the slot receives a copy of the token
  // before it.
  lexed_token *slot = cpp_scratch_token (p);
  EXPECT_EQ (base + TOKEN_RUN_SIZE - 2, slot);
  EXPECT_EQ (TOKEN_RUN_SIZE - 2, slot->location); // copied from the one before
  EXPECT_EQ (TOKEN_RUN_SIZE - 1, base[TOKEN_RUN_SIZE - 1].location);
  EXPECT_EQ (TOKEN_RUN_SIZE, next->base[0].location);
  EXPECT_EQ (1000u, next->base[1].location);

  // The lookaheads are still read back in order.
  std::vector<location_t> order;
  // _cpp_lex_token then returns the three lookaheads in their old order, skipping the scratch
  // slot.
  for (int i = 0; i < 3; i++)
    order.push_back (_cpp_lex_token (p)->location);
  EXPECT_EQ (
    (std::vector<location_t>{TOKEN_RUN_SIZE - 1, TOKEN_RUN_SIZE, 1000}), order);
}

TEST (TokenRuns, ScratchWithoutLookaheadsMovesToTheNextRun)
{
  test_reader r;
  cpp_instance *p = r.pfile;
  // At the first slot there is no earlier token to copy, so the location stays 0.
  EXPECT_EQ (0u,
             cpp_scratch_token (p)->location); // nothing before the first slot
  // At the end of a run with no lookaheads, the scratch slot is the first of the next run,
  // current_run moves to it, and the run's last token is copied in.
  p->next_token_slot = p->first_run.limit;
  p->first_run.limit[-1].location = 42;
  lexed_token *slot = cpp_scratch_token (p);
  EXPECT_EQ (p->first_run.next->base, slot);
  EXPECT_EQ (p->first_run.next, p->current_run);
  EXPECT_EQ (42u, slot->location);
}

TEST (TokenRuns, ManyScratchTokensStayPutInRunsOfGrowingSize)
{
  // A line whose expansions keep a great many tokens alive: each new run is
  // twice the one before up to a cap, and no token moves or is overwritten.
  test_reader r;
  cpp_instance *p = r.pfile;
  const unsigned count = 400000;
  std::vector<lexed_token *> made;
  for (unsigned i = 0; i < count; i++)
    {
      lexed_token *t = cpp_scratch_token (p);
      *t = numbered ((int) i);
      made.push_back (t);
    }
  for (unsigned i = 0; i < count; i++)
    ASSERT_EQ (i, made[i]->location);
  // Runs double from TOKEN_RUN_SIZE up to as many tokens as fit in LARGE_PAGE_BYTES, then keep
  // that size; walking the chain checks each run against this rule.
  const size_t cap = LARGE_PAGE_BYTES / sizeof (lexed_token);
  size_t expected = TOKEN_RUN_SIZE, total = 0, runs = 0;
  for (token_run *run = &p->first_run; run; run = run->next, runs++)
    {
      EXPECT_EQ (expected, (size_t) (run->limit - run->base)) << "run " << runs;
      total += expected;
      expected = 2 * expected < cap ? 2 * expected : cap;
    }
  // All runs together hold every token, with less than one capped run left unused.
  EXPECT_GE (total, (size_t) count);
  EXPECT_LT (total - count, cap);
}

TEST (TokenRuns, BackingUpCrossesRuns)
{
  test_reader r;
  cpp_instance *p = r.pfile;
  // The current slot is the second of the second run. Backing up three steps reaches its base,
  // then the first run's limit - 1, and ends at limit - 2 with three lookaheads pending.
  token_run *next = next_token_run (&p->first_run);
  p->current_run = next;
  p->next_token_slot = next->base + 1;
  _cpp_backup_tokens (p, 3);
  EXPECT_EQ (3u, p->lookahead_count);
  EXPECT_EQ (&p->first_run, p->current_run);
  EXPECT_EQ (p->first_run.limit - 2, p->next_token_slot);
}

TEST (TokenRuns, BackingUpInAMacroContext)
{
  test_reader r;
  cpp_instance *p = r.pfile;
  lexed_token tokens[3] = {numbered (1), numbered (2), numbered (3)};
  expansion_context level = {};
  level.prev = &p->outermost_context;
  level.kind = CONTEXT_DIRECT;
  level.u.direct.first = tokens + 2;
  level.u.direct.last = tokens + 3;
  p->context = &level;
  // In a direct macro context, backing up moves that context's first pointer back instead of the
  // run slot.
  _cpp_backup_tokens (p, 1);
  EXPECT_EQ (tokens + 1, level.u.direct.first);

  const lexed_token *pointers[2] = {&tokens[0], &tokens[1]};
  location_t locations[2] = {10, 11};
  macro_location_cursor cursor
    = {cpp_lookup_identifier (p, "M", 1), locations, locations + 1};
  // An extended context steps back both its token pointer and the location cursor of its owner.
  level.kind = CONTEXT_EXTENDED;
  level.u.indirect.first = pointers + 1;
  level.u.indirect.last = pointers + 2;
  level.owner.cursor = &cursor;
  _cpp_backup_tokens (p, 1);
  EXPECT_EQ (pointers, level.u.indirect.first);
  EXPECT_EQ (locations, cursor.cursor);
  // The context points at stack objects, so the outermost context is restored before they go out
  // of scope.
  p->context = &p->outermost_context;
}

TEST (PeekAhead, AtTheEndOfInput)
{
  test_reader r;
  cpp_instance *p = r.pfile;
  // With nothing to read, peeking yields EOF and leaves it pending as a single lookahead, with no
  // token held.
  const lexed_token *peeked = cpp_peek_ahead (p, 0);
  EXPECT_EQ (CPP_EOF, peeked->type);
  EXPECT_EQ (1u, p->lookahead_count);
  EXPECT_EQ (0u, p->token_hold_count);
  // The same token is read again.
  EXPECT_EQ (peeked, _cpp_lex_token (p));
  EXPECT_EQ (0u, p->lookahead_count);
  // Peeking past the end stops at it.
  EXPECT_EQ (CPP_EOF, cpp_peek_ahead (p, 5)->type);
  EXPECT_EQ (1u, p->lookahead_count);
}

// Installed as on_line_change; any call fails the test.
void
line_changed (cpp_instance *, const lexed_token *, int)
{
  ADD_FAILURE () << "the line-change hook is set aside while peeking";
}

TEST (PeekAhead, PendingTokensAndContexts)
{
  test_reader r;
  token_maker m (r);
  cpp_instance *p = r.pfile;
  p->hooks.on_line_change = line_changed;
  lexed_token *run = p->first_run.base;
  run[0] = m.name ("x");
  run[1] = m.literal (CPP_NUMBER, "1");
  run[2] = m.op (CPP_EOF);
  // Three lookaheads are pending at the start of the first run, the last one EOF.
  p->lookahead_count = 3;

  // Peeking n returns the nth pending token without consuming it. Afterwards the count, the next
  // slot and the hook are as before, and indexes past EOF stop at it.
  EXPECT_EQ (&run[1], cpp_peek_ahead (p, 1));
  EXPECT_EQ (&run[2], cpp_peek_ahead (p, 2));
  EXPECT_EQ (&run[2], cpp_peek_ahead (p, 7));
  EXPECT_EQ (3u, p->lookahead_count);
  EXPECT_EQ (run, p->next_token_slot);
  EXPECT_EQ (line_changed, p->hooks.on_line_change);

  // Tokens of open macro contexts come first, innermost first.
  lexed_token inner[2] = {m.op (CPP_PLUS), m.op (CPP_MINUS)};
  lexed_token star = m.op (CPP_MULT);
  const lexed_token *outer[1] = {&star};
  // level2 with two direct tokens lies inside level1 with one pointer. Peek 1 gives '-', peek 2
  // gives '*', and peek 3 reaches the first pending run token.
  expansion_context level1 = {}, level2 = {};
  level1.prev = &p->outermost_context;
  level1.kind = CONTEXT_INDIRECT;
  level1.u.indirect.first = outer;
  level1.u.indirect.last = outer + 1;
  level2.prev = &level1;
  level2.kind = CONTEXT_DIRECT;
  level2.u.direct.first = inner;
  level2.u.direct.last = inner + 2;
  p->context = &level2;
  EXPECT_EQ (&inner[1], cpp_peek_ahead (p, 1));
  EXPECT_EQ (&star, cpp_peek_ahead (p, 2));
  EXPECT_EQ (&run[0], cpp_peek_ahead (p, 3));
  EXPECT_EQ (3u, p->lookahead_count);
  // Restores the outermost context before the stack contexts go away.
  p->context = &p->outermost_context;
}

TEST (LineText, DirectiveLineAsText)
{
  test_reader r;
  token_maker m (r);
  cpp_instance *p = r.pfile;
  lexed_token *run = p->first_run.base;
  run[0] = m.name ("X");
  // Padding is dropped and TOKEN_SPACE_BEFORE gives the single blanks, so the line reads "#define
  // X 1 +<:" with the digraph kept.
  run[1] = m.op (CPP_PADDING);
  run[2] = m.literal (CPP_NUMBER, "1", TOKEN_SPACE_BEFORE);
  run[3] = m.op (CPP_PLUS, TOKEN_SPACE_BEFORE);
  run[4] = m.op (CPP_OPEN_SQUARE, TOKEN_DIGRAPH);
  run[5] = m.op (CPP_EOF);
  p->lookahead_count = 6;
  // The directive name follows a '#'; the returned text is the caller's to free.
  char *text = line_tokens_as_text (p, "define");
  EXPECT_STREQ ("#define X 1 +<:", text);
  free (text);

  // A long line grows the text.
  std::string long_name (500, 'n');
  // Reading the line consumed its tokens, so the next line is placed at the new next_token_slot.
  run = p->next_token_slot;
  run[0] = m.name (long_name.c_str ());
  run[1] = m.name ("y", TOKEN_SPACE_BEFORE);
  run[2] = m.op (CPP_EOF);
  p->lookahead_count = 3;
  // With a null directive name nothing is put before the tokens.
  text = line_tokens_as_text (p, nullptr);
  EXPECT_EQ (long_name + " y", text);
  free (text);
}

TEST (LineText, PrintedLine)
{
  test_reader r;
  token_maker m (r);
  cpp_instance *p = r.pfile;
  lexed_token *run = p->first_run.base;
  // The first token's space flag prints no blank, while later ones do. A header name gets its
  // quotes, a UTF-8 name gets \U escapes, and the line ends with a newline.
  run[0] = m.name ("f", TOKEN_SPACE_BEFORE);
  run[1] = m.op (CPP_OPEN_PAREN);
  run[2] = m.literal (CPP_HEADER_NAME, "<h>", TOKEN_SPACE_BEFORE);
  run[3] = m.name ("caf\xc3\xa9", TOKEN_SPACE_BEFORE);
  run[4] = m.op (CPP_EOF);
  p->lookahead_count = 5;
  char *out = nullptr;
  size_t size = 0;
  FILE *stream = open_memstream (&out, &size);
  // Prints to a memory stream, which must be closed before out and size are read.
  print_line_tokens (p, stream);
  fclose (stream);
  EXPECT_EQ ("f( \"<h>\" caf\\U000000e9\n", std::string (out, size));
  free (out);
}

} // namespace
