// The lexing fixture of the lexer tests.

#include "lex-fixture.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/support/line-maps.h"
#include "utility/checked-alloc.h"

namespace
{

// Builds each lex_fixture around its own line maps and preprocessor instance, and routes every
// diagnostic through record into the fixture held in current, the one constructed last. push
// copies a string into a padded byte buffer that texts_ keeps alive until after the instance is
// destroyed. lex_all lexes to the end of input and view turns each token into a lexed_token_view
// with its spelling and place; kinds, messages and texts give these results as strings for
// comparison. current is cleared only when its own fixture is destroyed; from then on record still
// formats each message but keeps none.
lex_fixture *current;

bool
record (cpp_instance *, cpp_diag_level level, cpp_warn_reason reason,
        rich_location *richloc, const char *msgid, va_list *ap)
{
  // Messages longer than the buffer are cut short by vsnprintf.
  char text[2048];
  va_list copy;
  // Formatting a copy leaves the caller's va_list unconsumed.
  va_copy (copy, *ap);
  vsnprintf (text, sizeof text, msgid, copy);
  va_end (copy);
  // With no fixture current the message has been formatted but is not recorded.
  if (current == nullptr)
    return true;
  recorded_message m;
  m.level = level;
  m.reason = (int) reason;
  m.text = text;
  // A message without a location keeps the all-zero place.
  m.where = {0, 0, 0};
  m.escaped = false;
  if (richloc)
    {
      m.escaped = richloc->escape_source_bytes;
      m.where = current->where (richloc->get_loc ());
      expanded_location caret = richloc->expanded_location_at (0);
      // When the primary range is a single column and the caret lies elsewhere, the caret's column
      // replaces both ends: a range at column 5 with its caret at 7 is recorded as {line, 7, 7}.
      if (caret.column != m.where.first && m.where.first == m.where.last)
        m.where.first = m.where.last = caret.column;
      // Every range is recorded, the primary one included, each with its show kind and its label.
      for (unsigned i = 0; i < richloc->get_num_locations (); i++)
        {
          const location_range *r = richloc->range_at (i);
          recorded_range rr;
          rr.where = current->where (r->loc);
          rr.show_kind = (int) r->show_kind;
          if (r->label)
            {
              // The label text is asked for by the range's index; text the label owns is freed
              // once copied.
              label_string s = r->label->text_for_range (i);
              rr.label = s.text ? s.text : "";
              if (s.owned)
                free (s.text);
            }
          m.ranges.push_back (rr);
        }
    }
  current->diagnostics.push_back (m);
  return true;
}

} // namespace

std::string
kind_name (int type)
{
  return token_type_name (type);
}

lex_fixture::lex_fixture (int language)
{
  // The maps are zeroed before linemap_set_init sets them up.
  maps = (line_map_set *) calloc_or_die (1, sizeof (line_map_set));
  linemap_set_init (maps, BUILTINS_LOCATION);
  maps->default_range_bits = 5;
  linemap_add (maps, LC_ENTER, 0, "test.c", 1);
  linemap_line_start (maps, 1, 80);
  pfile = cpp_create_instance (language, nullptr, maps, nullptr);
  // The hook is set before any lexing, so no message escapes record.
  pfile->hooks.diagnostic = record;
  cpp_setup_converters (pfile);
  // The newest fixture takes the messages from here on, even while an older one is still alive.
  current = this;
  // Done at both construction and destruction, so each fixture starts and ends with the bidi state
  // reset.
  bidi_reset ();
}

lex_fixture::~lex_fixture ()
{
  // The instance goes before the line maps it was created with.
  cpp_destroy_instance (pfile);
  free_line_maps (maps);
  // An older fixture destroyed while a newer one is current leaves the newer one in place.
  if (current == this)
    current = nullptr;
  bidi_reset ();
}

input_buffer *
lex_fixture::push (const std::string &text, bool already_clean)
{
  // The bytes get a newline and 16 zero bytes after the text, while the length given is the text's
  // own: "ab" becomes 19 bytes of which the buffer is told 2.
  auto bytes
    = std::make_unique<std::vector<unsigned char>> (text.begin (), text.end ());
  bytes->push_back ('\n');
  bytes->resize (bytes->size () + 16, 0);
  input_buffer *buffer
    = push_input_buffer (pfile, bytes->data (), text.size (), already_clean);
  // The vector is kept alive by texts_ because the buffer points into its storage.
  texts_.push_back (std::move (bytes));
  return buffer;
}

void
lex_fixture::prime ()
{
  fetch_next_line (pfile);
}

place
lex_fixture::where (location_t loc) const
{
  // Both ends of the location's span are expanded through their ordinary maps; a location with no
  // ordinary map expands to all zeros.
  location_span span = get_location_span (maps, loc);
  auto expand = [&] (location_t l) {
    const ordinary_line_map *map = linemap_ordinary_map_lookup (maps, l);
    if (map == nullptr)
      return expanded_location{};
    return linemap_expand_location (maps, map, l);
  };
  expanded_location a = expand (span.m_start);
  expanded_location b = expand (span.m_finish);
  // The place keeps the start's line with the two columns, so a range ending on a later line keeps
  // only its end column.
  return {a.line, a.column, b.column};
}

lexed_token_view
lex_fixture::view (const lexed_token *token) const
{
  lexed_token_view v;
  v.type = token->type;
  v.flags = token->flags;
  v.where = where (token->location);
  // Only kinds that have a spelling get one; the buffer holds the spelling bound plus one, and the
  // length is taken from the end pointer the speller returns.
  if (token_spelling_category_of (token->type) != SPELL_NONE)
    {
      std::vector<unsigned char> buf (token_spelling_bound (token) + 1);
      unsigned char *end = spell_token_into (pfile, token, buf.data (), true);
      v.spelling.assign ((const char *) buf.data (),
                         (size_t) (end - buf.data ()));
    }
  return v;
}

std::vector<lexed_token_view>
lex_fixture::lex_all (bool fetch)
{
  std::vector<lexed_token_view> out;
  // At most 100000 tokens are lexed, so a lexer that never ends cannot hang the test.
  for (int guard = 0; guard < 100000; guard++)
    {
      // FETCH chooses the fetch layer, with directives, lookahead and hooks, over the raw token
      // lexer.
      const lexed_token *token
        = fetch ? _cpp_lex_token (pfile) : cpp_lex_one_token (pfile);
      if (token->type == CPP_EOF)
        break;
      out.push_back (view (token));
    }
  return out;
}

std::string
lex_fixture::describe (const lexed_token_view &token)
{
  std::string kind = kind_name (token.type);
  // An operator is shown bare only when its kind name is its spelling: "+=" stays "+=", while the
  // digraph "<:" gives "[:<:".
  if (token_spelling_category_of (token.type) == SPELL_OPERATOR
      && kind == token.spelling)
    return kind;
  return kind + ":" + token.spelling;
}

std::vector<std::string>
lex_fixture::kinds (bool fetch)
{
  std::vector<std::string> out;
  for (const lexed_token_view &t : lex_all (fetch))
    out.push_back (describe (t));
  return out;
}

std::vector<std::string>
lex_fixture::messages () const
{
  // The names are indexed by the message's level, in the order of the cpp_diag_level values.
  static const char *const levels[]
    = {"warning", "warning-syshdr", "pedwarn", "error", "ice", "note", "fatal"};
  std::vector<std::string> out;
  for (const recorded_message &m : diagnostics)
    out.push_back (std::string (levels[m.level]) + ": " + m.text);
  return out;
}

std::vector<std::string>
lex_fixture::texts (cpp_diag_level level) const
{
  std::vector<std::string> out;
  for (const recorded_message &m : diagnostics)
    if (m.level == level)
      out.push_back (m.text);
  return out;
}
