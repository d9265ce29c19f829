// Turning tokens back into text: the table of token kinds with their
// spellings, spelling into buffers and streams, whether two adjacent tokens
// need a blank between them, and token equality.

#include "internal.h"
#include "utility/char-class.h"
#include "utility/check.h"
#include "utility/checked-alloc.h"

#include <cstring>

namespace
{

struct token_kind_info
{
  unsigned char category; // token_spelling_category
  const char *text;       // operator spelling, or the kind's name
};

#define OP(text)                                                               \
  {                                                                            \
    SPELL_OPERATOR, text                                                       \
  }
#define ID(text)                                                               \
  {                                                                            \
    SPELL_IDENT, text                                                          \
  }
#define LIT(text)                                                              \
  {                                                                            \
    SPELL_LITERAL, text                                                        \
  }
#define NONE(text)                                                             \
  {                                                                            \
    SPELL_NONE, text                                                           \
  }

const token_kind_info token_kinds[CPP_TOKEN_TYPE_COUNT] = {
  OP ("="),
  OP ("!"),
  OP (">"),
  OP ("<"),
  OP ("+"),
  OP ("-"),
  OP ("*"),
  OP ("/"),
  OP ("%"),
  OP ("&"),
  OP ("|"),
  OP ("^"),
  OP (">>"),
  OP ("<<"),
  OP ("~"),
  OP ("&&"),
  OP ("||"),
  OP ("?"),
  OP (":"),
  OP (","),
  OP ("("),
  OP (")"),
  NONE ("EOF"),
  OP ("=="),
  OP ("!="),
  OP (">="),
  OP ("<="),
  OP ("<=>"),
  OP ("+="),
  OP ("-="),
  OP ("*="),
  OP ("/="),
  OP ("%="),
  OP ("&="),
  OP ("|="),
  OP ("^="),
  OP (">>="),
  OP ("<<="),
  OP ("#"),
  OP ("##"),
  OP ("["),
  OP ("]"),
  OP ("{"),
  OP ("}"),
  OP (";"),
  OP ("..."),
  OP ("++"),
  OP ("--"),
  OP ("->"),
  OP ("."),
  OP ("::"),
  OP ("->*"),
  OP (".*"),
  OP ("@"),
  ID ("NAME"),
  ID ("AT_NAME"),
  LIT ("NUMBER"),
  LIT ("CHAR"),
  LIT ("WCHAR"),
  LIT ("CHAR16"),
  LIT ("CHAR32"),
  LIT ("UTF8CHAR"),
  LIT ("OTHER"),
  LIT ("STRING"),
  LIT ("WSTRING"),
  LIT ("STRING16"),
  LIT ("STRING32"),
  LIT ("UTF8STRING"),
  LIT ("OBJC_STRING"),
  LIT ("HEADER_NAME"),
  LIT ("UNEVAL_STRING"),
  LIT ("CHAR_USERDEF"),
  LIT ("WCHAR_USERDEF"),
  LIT ("CHAR16_USERDEF"),
  LIT ("CHAR32_USERDEF"),
  LIT ("UTF8CHAR_USERDEF"),
  LIT ("STRING_USERDEF"),
  LIT ("WSTRING_USERDEF"),
  LIT ("STRING16_USERDEF"),
  LIT ("STRING32_USERDEF"),
  LIT ("UTF8STRING_USERDEF"),
  LIT ("COMMENT"),
  NONE ("MACRO_ARG"),
  NONE ("PRAGMA"),
  NONE ("PRAGMA_EOL"),
  NONE ("PADDING"),
};

#undef OP
#undef ID
#undef LIT
#undef NONE

const char *
digraph_spelling (int kind)
{
  switch (kind)
    {
    case CPP_HASH:
      return "%:";
    case CPP_PASTE:
      return "%:%:";
    case CPP_OPEN_SQUARE:
      return "<:";
    case CPP_CLOSE_SQUARE:
      return ":>";
    case CPP_OPEN_BRACE:
      return "<%";
    case CPP_CLOSE_BRACE:
      return "%>";
    default:
      return nullptr;
    }
}

unsigned char *
copy_bytes (unsigned char *buffer, const char *text, size_t length)
{
  // An empty literal may have no text at all.
  if (length != 0)
    memcpy (buffer, text, length);
  return buffer + length;
}

unsigned char *
copy_text (unsigned char *buffer, const char *text)
{
  return copy_bytes (buffer, text, strlen (text));
}

// An identifier (or operator-name) token spelled into BUFFER.
unsigned char *
spell_identifier (const lexed_token *token, unsigned char *buffer,
                  bool verbatim)
{
  if (verbatim)
    {
      const ident_node *spelling = token->val.node.spelling;
      return copy_bytes (buffer, spelling->text, spelling->length);
    }
  return identifier_spelling_to_ucn (buffer, token->val.node.node);
}

void
write_identifier (const ident_node *node, FILE *stream)
{
  for (uint32_t i = 0; i < node->length;)
    {
      unsigned char c = (unsigned char) node->text[i];
      if (c < 0x80)
        {
          putc (c, stream);
          i++;
          continue;
        }
      unsigned char ucn[10];
      i += utf8_to_ucn (ucn, (const unsigned char *) node->text + i);
      fwrite (ucn, 1, sizeof ucn, stream);
    }
}

} // namespace

const char *
token_type_name (int kind)
{
  tovra_check (kind >= 0 && kind < CPP_TOKEN_TYPE_COUNT);
  return token_kinds[kind].text;
}

int
token_spelling_category_of (int kind)
{
  tovra_check (kind >= 0 && kind < CPP_TOKEN_TYPE_COUNT);
  return token_kinds[kind].category;
}

token_value_kind
token_value_kind_of (const lexed_token *token)
{
  if (token->flags & TOKEN_NAMED_OP)
    return TOKEN_VALUE_NODE;
  switch (token_spelling_category_of (token->type))
    {
    case SPELL_IDENT:
      return TOKEN_VALUE_NODE;
    case SPELL_LITERAL:
      return TOKEN_VALUE_STR;
    default:
      break;
    }
  switch (token->type)
    {
    case CPP_PADDING:
      return TOKEN_VALUE_SOURCE;
    case CPP_MACRO_ARG:
      return TOKEN_VALUE_MACRO_ARG;
    case CPP_PASTE:
      return TOKEN_VALUE_TOKEN_NO;
    case CPP_PRAGMA:
      return TOKEN_VALUE_PRAGMA;
    default:
      return TOKEN_VALUE_NONE;
    }
}

const char *
operator_spelling (int kind, unsigned flags)
{
  if (flags & TOKEN_DIGRAPH)
    {
      if (const char *digraph = digraph_spelling (kind))
        return digraph;
    }
  if (flags & TOKEN_NAMED_OP)
    {
      if (const char *name = named_operator_spelling (kind))
        return name;
    }
  return token_type_name (kind);
}

size_t
token_spelling_bound (const lexed_token *token)
{
  switch (token_spelling_category_of (token->type))
    {
    case SPELL_IDENT:
      return 10 * (size_t) token->val.node.node->length;
    case SPELL_LITERAL:
      return token->val.str.len;
    default:
      // The longest operator or operator name has six characters.
      return 6;
    }
}

int
utf8_to_ucn (unsigned char *buffer, const unsigned char *text)
{
  unsigned char first = text[0];
  int length = 0;
  while (length < 8 && (first & (0x80u >> length)))
    length++;
  // Names can hold the five- and six-byte forms of values above U+10FFFF
  // (reported when they were lexed); they are spelled like the others.
  tovra_check (length >= 2 && length <= 6);
  uint32_t c = first & (0x7Fu >> length);
  for (int i = 1; i < length; i++)
    {
      tovra_check ((text[i] & 0xC0) == 0x80);
      c = (c << 6) | (text[i] & 0x3F);
    }
  static const char digits[] = "0123456789abcdef";
  buffer[0] = '\\';
  buffer[1] = 'U';
  for (int i = 0; i < 8; i++)
    buffer[2 + i] = digits[(c >> (28 - 4 * i)) & 0xF];
  return length;
}

unsigned char *
identifier_spelling_to_ucn (unsigned char *buffer, const ident_node *node)
{
  const unsigned char *text = (const unsigned char *) node->text;
  for (uint32_t i = 0; i < node->length;)
    {
      if (text[i] < 0x80)
        *buffer++ = text[i++];
      else
        {
          i += utf8_to_ucn (buffer, text + i);
          buffer += 10;
        }
    }
  return buffer;
}

unsigned char *
spell_token_into (cpp_instance *instance, const lexed_token *token,
                  unsigned char *buffer, bool verbatim)
{
  switch (token_spelling_category_of (token->type))
    {
    case SPELL_OPERATOR:
      if (token->flags & TOKEN_DIGRAPH)
        {
          if (const char *digraph = digraph_spelling (token->type))
            return copy_text (buffer, digraph);
        }
      if (token->flags & TOKEN_NAMED_OP)
        return spell_identifier (token, buffer, verbatim);
      return copy_text (buffer, token_type_name (token->type));

    case SPELL_IDENT:
      return spell_identifier (token, buffer, verbatim);

    case SPELL_LITERAL:
      return copy_bytes (buffer, token->val.str.text, token->val.str.len);

    default:
      cpp_report (instance, CPP_DIAG_ICE, "unspellable token %s",
                  token_type_name (token->type));
      return buffer;
    }
}

const char *
cpp_token_text (cpp_instance *instance, const lexed_token *token)
{
  size_t bound = token_spelling_bound (token);
  unsigned char *start = alloc_unaligned (instance, bound + 1);
  unsigned char *end = spell_token_into (instance, token, start, false);
  *end = '\0';
  return (const char *) start;
}

void
write_token_spelling (const lexed_token *token, FILE *stream)
{
  switch (token_spelling_category_of (token->type))
    {
    case SPELL_OPERATOR:
      if ((token->flags & TOKEN_NAMED_OP)
          && !((token->flags & TOKEN_DIGRAPH)
               && digraph_spelling (token->type)))
        write_identifier (token->val.node.node, stream);
      else
        fputs (operator_spelling (token->type, token->flags), stream);
      break;

    case SPELL_IDENT:
      write_identifier (token->val.node.node, stream);
      break;

    case SPELL_LITERAL:
      if (token->type == CPP_HEADER_NAME)
        putc ('"', stream);
      fwrite (token->val.str.text, 1, token->val.str.len, stream);
      if (token->type == CPP_HEADER_NAME)
        putc ('"', stream);
      break;

    default:
      break;
    }
}

// Padding tokens stand for nothing in the output and are passed over by
// the two line printers below.
void
print_line_tokens (cpp_instance *instance, FILE *stream)
{
  bool first = true;
  for (;;)
    {
      const lexed_token *token = cpp_next_token (instance);
      if (token->type == CPP_EOF)
        break;
      if (token->type == CPP_PADDING)
        continue;
      if (!first && (token->flags & TOKEN_SPACE_BEFORE))
        putc (' ', stream);
      write_token_spelling (token, stream);
      first = false;
    }
  putc ('\n', stream);
}

char *
line_tokens_as_text (cpp_instance *instance, const char *directive)
{
  size_t capacity = (directive ? strlen (directive) : 0) + 120;
  char *text = (char *) malloc_or_die (capacity);
  size_t length = 0;
  if (directive)
    length = (size_t) snprintf (text, capacity, "#%s ", directive);

  const lexed_token *token = cpp_next_token (instance);
  while (token->type == CPP_PADDING)
    token = cpp_next_token (instance);
  while (token->type != CPP_EOF)
    {
      size_t needed = length + token_spelling_bound (token) + 2;
      if (needed > capacity)
        {
          capacity = 2 * capacity > needed ? 2 * capacity : needed;
          text = (char *) realloc_or_die (text, capacity);
        }
      unsigned char *end = spell_token_into (
        instance, token, (unsigned char *) text + length, false);
      length = (size_t) ((char *) end - text);
      token = cpp_next_token (instance);
      while (token->type == CPP_PADDING)
        token = cpp_next_token (instance);
      if (token->flags & TOKEN_SPACE_BEFORE)
        text[length++] = ' ';
    }
  text[length] = '\0';
  return text;
}

// ---------------------------------------------------------------------------
// Token spacing and equality.

namespace
{

// The kind the spacing rules see: an operator name counts as a NAME.
int
spacing_kind (const lexed_token *token)
{
  return (token->flags & TOKEN_NAMED_OP) ? (int) CPP_NAME : (int) token->type;
}

// Character and string literals of every encoding, without a suffix.
bool
is_quoted_kind (int kind)
{
  return (kind >= CPP_CHAR && kind <= CPP_UTF8CHAR)
         || (kind >= CPP_STRING && kind <= CPP_UTF8STRING);
}

bool
is_userdef_kind (int kind)
{
  return kind >= CPP_CHAR_USERDEF && kind <= CPP_UTF8STRING_USERDEF;
}

// The first byte of a literal's (or stray character's) text, 0 when empty.
unsigned char
first_text_byte (const lexed_token *token)
{
  return token->val.str.len ? (unsigned char) token->val.str.text[0] : 0;
}

// Whether a stray character starting with C could be read as part of the
// identifier, number or literal written right before it: the start of a
// universal character name, a dollar sign where DOLLARS makes it an
// identifier character, a quote, or the lead byte of an extended
// character.
bool
could_continue_a_word (unsigned char c, bool dollars)
{
  return c == '\\' || (c == '$' && dollars) || c == '\'' || c == '"'
         || c >= 0x80;
}

// Whether a token of kind B whose text starts with LEAD would run into a
// name written right before it.
bool
continues_a_name (int b, unsigned char lead, bool dollars)
{
  return b == CPP_NAME || is_quoted_kind (b) || is_userdef_kind (b)
         || (b == CPP_NUMBER && lead != '.')
         || (b == CPP_OTHER && could_continue_a_word (lead, dollars));
}

} // namespace

// Two tokens need a blank between them when their spellings written side
// by side would lex as other tokens.  Beyond the pairs of operators that
// join, the rule keeps every word apart from what could continue it: a
// name (or a literal ending in a suffix, which is a name) from a following
// name, number (a number starting with '.' excepted), literal of any
// encoding, raw literal included, or stray character that could belong to
// it; a number from a following name, number, literal not opening with a
// plain double quote, or such a stray character; and, where literals take
// suffixes, a character or string literal from a following name or
// literal whose text opens with an identifier character.  In C++ '.'
// before '*' would make ".*", with trigraphs two '?' could start one, and
// '/' before a kept comment would start another.
bool
tokens_need_space (cpp_instance *instance, const lexed_token *first,
                   const lexed_token *second)
{
  const cpp_settings &s = instance->settings;
  int a = spacing_kind (first);
  int b = spacing_kind (second);
  int c = -1;
  if (token_spelling_category_of (b) == SPELL_OPERATOR)
    c = (unsigned char) operator_spelling (b, second->flags & TOKEN_DIGRAPH)[0];
  bool second_is_literal = is_quoted_kind (b) || is_userdef_kind (b);
  unsigned char lead = token_spelling_category_of (b) == SPELL_LITERAL
                         ? first_text_byte (second)
                         : 0;
  bool dollars = s.dollars_in_identifiers != 0;

  if (a <= CPP_LAST_EQ && c == '=')
    return true;

  switch (a)
    {
    case CPP_GREATER:
    case CPP_LESS_EQ:
      return c == '>';
    case CPP_LESS:
      return c == '<' || c == '%' || c == ':';
    case CPP_PLUS:
      return c == '+';
    case CPP_MINUS:
      return c == '-' || c == '>';
    case CPP_DIV:
      return c == '/' || c == '*' || b == CPP_COMMENT;
    case CPP_MOD:
    case CPP_COLON:
      return c == ':' || c == '>';
    case CPP_AND:
      return c == '&';
    case CPP_OR:
      return c == '|';
    case CPP_HASH:
      return c == '#' || c == '%';
    case CPP_DEREF:
      return c == '*';
    case CPP_DOT:
      return c == '.' || c == '%' || b == CPP_NUMBER || (c == '*' && s.is_cxx);
    case CPP_QUERY:
      return c == '?' && s.trigraphs;
    case CPP_NAME:
    case CPP_PRAGMA:
      return continues_a_name (b, lead, dollars);
    case CPP_NUMBER:
      return b == CPP_NUMBER || b == CPP_NAME
             || (second_is_literal && lead != '"')
             || (b == CPP_OTHER && could_continue_a_word (lead, dollars))
             || c == '.' || c == '+' || c == '-';
    case CPP_OTHER:
      {
        unsigned char own = first_text_byte (first);
        if (own == '\\' && b == CPP_NAME)
          return true;
        return s.objc_input && own == '@' && (b == CPP_NAME || b == CPP_STRING);
      }
    default:
      break;
    }

  // A literal with a suffix ends in a name.
  if (is_userdef_kind (a))
    return continues_a_name (b, lead, dollars);
  if (is_quoted_kind (a) && s.literal_suffixes)
    {
      if (b == CPP_NAME)
        return true;
      if (token_spelling_category_of (b) == SPELL_LITERAL)
        return char_is_idstart (lead)
               || (b == CPP_OTHER && could_continue_a_word (lead, dollars));
    }
  return false;
}

bool
tokens_equal (const lexed_token *a, const lexed_token *b)
{
  if (a->type != b->type || a->flags != b->flags)
    return false;
  switch (token_spelling_category_of (a->type))
    {
    case SPELL_OPERATOR:
      return a->type != CPP_PASTE || a->val.token_no == b->val.token_no;
    case SPELL_NONE:
      return a->type != CPP_MACRO_ARG
             || (a->val.macro_arg.index == b->val.macro_arg.index
                 && a->val.macro_arg.spelling == b->val.macro_arg.spelling);
    case SPELL_IDENT:
      return a->val.node.node == b->val.node.node
             && a->val.node.spelling == b->val.node.spelling;
    default:
      return a->val.str.len == b->val.str.len
             && memcmp (a->val.str.text, b->val.str.text, a->val.str.len) == 0;
    }
}

bool
token_is_identifier (const lexed_token *token, const char *text)
{
  return token->type == CPP_NAME
         && strcmp (token->val.node.node->text, text) == 0;
}
