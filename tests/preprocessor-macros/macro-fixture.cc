// The fixture of the macro tests.

#include "macro-fixture.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "libprevex/include/include-search.h"
#include "tests/support/files.h"
#include "tests/support/line-maps.h"
#include "utility/checked-alloc.h"

namespace
{

// The live fixtures; the hooks find theirs by instance.
std::vector<macro_fixture *> live;

// Linear search of the live list by instance; it returns null when PFILE belongs to no live
// fixture, and the hooks then do nothing.
macro_fixture *
fixture_of (cpp_instance *pfile)
{
  for (macro_fixture *f : live)
    if (f->pfile == pfile)
      return f;
  return nullptr;
}

// Diagnostic hook: the message is formatted from a copy of AP, so the caller's list is not used
// up, into a fixed buffer where vsnprintf cuts anything past 4095 characters. It is then stored
// with both resolved places on the fixture that owns PFILE. True is returned whether or not a
// fixture was found.
bool
record (cpp_instance *pfile, cpp_diag_level level, cpp_warn_reason reason,
        rich_location *richloc, const char *msgid, va_list *ap)
{
  char text[4096];
  va_list copy;
  va_copy (copy, *ap);
  vsnprintf (text, sizeof text, msgid, copy);
  va_end (copy);
  macro_fixture *current = fixture_of (pfile);
  if (!current)
    return true;
  recorded_diagnostic d;
  d.level = level;
  d.reason = (int) reason;
  d.text = text;
  d.location = richloc ? richloc->get_loc () : 0;
  d.spelled = current->place (d.location, RESOLVE_SPELLING_POINT);
  d.expanded = current->place (d.location, RESOLVE_EXPANSION_POINT);
  current->diagnostics.push_back (d);
  return true;
}

// Line-change hook: it only raises new_line, which print_tokens reads and clears. Calls made while
// COLLECTING is nonzero are ignored, so they never split an output line.
void
line_change (cpp_instance *pfile, const lexed_token *, int collecting)
{
  macro_fixture *current = fixture_of (pfile);
  if (current && !collecting)
    current->new_line = true;
}

// The buffer is sized from token_spelling_bound plus one. The length is taken from the end pointer
// that spell_token_into returns, so the string holds no terminator.
std::string
spelling_of (cpp_instance *pfile, const lexed_token *token)
{
  std::vector<unsigned char> buffer (token_spelling_bound (token) + 1);
  unsigned char *end = spell_token_into (pfile, token, buffer.data (), true);
  return std::string ((const char *) buffer.data (),
                      (size_t) (end - buffer.data ()));
}

} // namespace

// Order matters: the line maps exist before the instance that is given them, and the hooks are set
// before any text is read. The fixture joins the live list so that fixture_of can match the hooks'
// PFILE to it.
macro_fixture::macro_fixture (int language, bool string_input)
{
  maps = (line_map_set *) calloc_or_die (1, sizeof (line_map_set));
  linemap_set_init (maps, BUILTINS_LOCATION);
  maps->default_range_bits = 5;
  if (string_input)
    {
      linemap_add (maps, LC_ENTER, 0, "test.c", 1);
      linemap_line_start (maps, 1, 80);
    }
  pfile = cpp_create_instance (language, nullptr, maps, nullptr);
  pfile->hooks.diagnostic = record;
  pfile->hooks.on_line_change = line_change;
  cpp_setup_converters (pfile);
  mark_builtin_macros (pfile);
  live.push_back (this);
}

// The instance is destroyed before the include chains and line maps it was given. The pushed texts
// are freed only after it, since its buffers were handed pointers into them.
macro_fixture::~macro_fixture ()
{
  cpp_destroy_instance (pfile);
  if (chains_)
    include_chains_destroy (chains_);
  free_line_maps (maps);
  for (std::vector<unsigned char> *text : texts_)
    delete text;
  // The constructor always registers this fixture, so find cannot return end here.
  live.erase (std::find (live.begin (), live.end (), this));
  // Root is non-empty only after write() has made the temporary tree.
  if (!root.empty ())
    remove_tree (root);
}

// The vector gets a newline and 16 zero bytes after the text, but the length passed to
// push_input_buffer is the text's own size. The vector stays in texts_ until the destructor,
// because the lexer reads from its storage.
void
macro_fixture::push (const std::string &text)
{
  std::vector<unsigned char> *bytes
    = new std::vector<unsigned char> (text.begin (), text.end ());
  bytes->push_back ('\n');
  bytes->resize (bytes->size () + 16, 0);
  texts_.push_back (bytes);
  push_input_buffer (pfile, bytes->data (), text.size (), false);
}

ident_node *
macro_fixture::node (const std::string &name)
{
  return cpp_lookup_identifier (pfile, name.data (), name.size ());
}

// Mimics a #define line. The pushed text is fetched as one line and lexed in directive mode, with
// comments kept as drop_comments_in_expansions says, and the first token must be a name. Leftover
// tokens are drained to the line's EOF before the modes are reset and the buffer popped. The
// name's IDENT_USED flag is cleared after the definition.
bool
macro_fixture::define (const std::string &text)
{
  push (text);
  fetch_next_line (pfile);
  cpp_lex_state &lex = pfile->lex;
  lex.directive_mode = 1;
  lex.keep_comments = !pfile->settings.drop_comments_in_expansions;
  // The directive is placed at the start of the line just fetched.
  pfile->directive_location = maps->highest_line_start;
  bool ok = false;
  const lexed_token *name = _cpp_lex_token (pfile);
  if (name->type == CPP_NAME)
    {
      ident_node *id = name->val.node.node;
      ok = create_macro_definition (pfile, id, name->location);
      id->flags &= ~IDENT_USED;
    }
  while (_cpp_lex_token (pfile)->type != CPP_EOF)
    ;
  lex.directive_mode = 0;
  lex.keep_comments = !pfile->settings.drop_comments;
  pop_input_buffer (pfile);
  return ok;
}

// Returns "" both for a name that is no user macro and when cpp_macro_definition yields null.
std::string
macro_fixture::definition (const std::string &name)
{
  ident_node *id = node (name);
  if (id->node_type != IDENT_USER_MACRO)
    return "";
  const unsigned char *text = cpp_macro_definition (pfile, id);
  return text ? (const char *) text : "";
}

// Entered with the lexer just past the '#'. Define, undef, include and if are handled here; any
// other directive is printed back as text. The rest of the line is drained before an include is
// stacked, so the new file is entered only after the directive line is finished.
void
macro_fixture::directive (const lexed_token *hash, std::string &out)
{
  cpp_lex_state &lex = pfile->lex;
  lex.directive_mode = 1;
  lex.keep_comments = 0;
  pfile->directive_location = hash->location;
  const lexed_token *name = _cpp_lex_token (pfile);
  std::string word = name->type == CPP_NAME ? name->val.node.node->text : "";
  char *include_name = nullptr;
  bool angle = false;
  location_t operand_location = 0;

  if (word == "define")
    {
      const lexed_token *macro = _cpp_lex_token (pfile);
      if (macro->type == CPP_NAME)
        {
          ident_node *id = macro->val.node.node;
          lex.keep_comments = !pfile->settings.drop_comments_in_expansions;
          create_macro_definition (pfile, id, macro->location);
          id->flags &= ~IDENT_USED;
        }
    }
  else if (word == "undef")
    {
      const lexed_token *macro = _cpp_lex_token (pfile);
      if (macro->type == CPP_NAME && ident_is_macro (macro->val.node.node))
        drop_macro_definition (macro->val.node.node);
    }
  else if (word == "include")
    {
      // Header-name mode is on for just the operand token and is switched off again before
      // anything else is lexed.
      lex.directive_mode = 2;
      lex.header_name_mode = 1;
      const lexed_token *operand = _cpp_lex_token (pfile);
      lex.header_name_mode = 0;
      if (operand->type == CPP_STRING || operand->type == CPP_HEADER_NAME)
        {
          // The operand still holds its delimiters, and one byte is dropped from each end. For
          // example, "\"a.h\"" with len 5 becomes "a.h".
          include_name = strndup_or_die (operand->val.str.text + 1,
                                         operand->val.str.len - 2);
          angle = operand->type == CPP_HEADER_NAME;
          operand_location = operand->location;
        }
    }
  else if (word == "if")
    {
      // The rest of the line, expanded as a conditional would read it,
      // printed as "#if TOKENS".
      lex.expression_mode = 1;
      out += "#if " + print_tokens (true);
      lex.expression_mode = 0;
      // Expanding the #if line can leave macro contexts open; they are popped so the next line is
      // read from the base context.
      while (pfile->context->prev)
        _cpp_pop_context (pfile);
    }
  else
    {
      // Printed as text.
      out += "#" + (name->type == CPP_EOF ? "" : spelling_of (pfile, name));
      for (const lexed_token *t = _cpp_lex_token (pfile); t->type != CPP_EOF;
           t = _cpp_lex_token (pfile))
        out += (t->flags & TOKEN_SPACE_BEFORE ? " " : "")
               + spelling_of (pfile, t);
    }
  while (_cpp_lex_token (pfile)->type != CPP_EOF)
    ;
  if (include_name)
    {
      stack_include_file (pfile, include_name, angle, INCLUDE_PLAIN,
                          operand_location);
      free (include_name);
    }
  lex.directive_mode = 0;
  lex.keep_comments = !pfile->settings.drop_comments;
}

// Prints tokens until EOF, capped at 10,000,000 tokens. A padding token only notes that a paste
// must be avoided and which source token's spacing counts. At the next real token a blank goes in
// if that source, or the token itself when there is none, had a space before it, or if
// tokens_need_space asks for one after PREVIOUS. Without padding, the token's own
// TOKEN_SPACE_BEFORE decides.
std::string
macro_fixture::print_tokens (bool in_directive)
{
  std::string out;
  lexed_token previous = {};
  bool have_previous = false;
  const lexed_token *source = nullptr;
  bool avoid_paste = false;
  new_line = false;
  for (int guard = 0; guard < 10000000; guard++)
    {
      const lexed_token *token = cpp_next_token (pfile);
      if (token->type == CPP_EOF)
        break;
      if (token->type == CPP_PADDING)
        {
          avoid_paste = true;
          // The first padding sets the source. A later padding replaces it only when the kept
          // source had no space before it and the new source is null, which clears it.
          if (!source
              || (!(source->flags & TOKEN_SPACE_BEFORE) && !token->val.source))
            source = token->val.source;
          continue;
        }
      // A line break ends the current output line, and have_previous is reset so the new line
      // starts without a blank.
      if (new_line)
        {
          if (!out.empty () && out.back () != '\n')
            out += '\n';
          new_line = false;
          have_previous = false;
        }
      // Only a '#' at a line start read from the base context, not from a macro's expansion,
      // begins a directive. Inside a directive this branch never runs.
      if (!in_directive && token->type == CPP_HASH
          && (token->flags & TOKEN_LINE_START) && !pfile->context->prev)
        {
          directive (token, out);
          avoid_paste = false;
          source = nullptr;
          continue;
        }
      if (have_previous && in_directive)
        // Directives read tokens, not spacing: one blank between each.
        out += ' ';
      else if (have_previous)
        {
          bool space;
          if (avoid_paste)
            {
              const lexed_token *from = source ? source : token;
              space = (from->flags & TOKEN_SPACE_BEFORE)
                      || tokens_need_space (pfile, &previous, token);
            }
          else
            space = (token->flags & TOKEN_SPACE_BEFORE) != 0;
          if (space)
            out += ' ';
        }
      out += spelling_of (pfile, token);
      previous = *token;
      have_previous = true;
      avoid_paste = false;
      source = nullptr;
    }
  return out;
}

std::string
macro_fixture::run (const std::string &text)
{
  push (text);
  return print_tokens (false);
}

// Like define, but the expanded rest of the line is printed. Macro contexts the expansion left
// open are popped before the buffer is popped.
std::string
macro_fixture::run_directive (const std::string &text)
{
  push (text);
  fetch_next_line (pfile);
  cpp_lex_state &lex = pfile->lex;
  lex.directive_mode = 1;
  lex.keep_comments = 0;
  pfile->directive_location = maps->highest_line_start;
  std::string out = print_tokens (true);
  while (pfile->context->prev)
    _cpp_pop_context (pfile);
  lex.directive_mode = 0;
  lex.keep_comments = !pfile->settings.drop_comments;
  pop_input_buffer (pfile);
  return out;
}

// cpp_lex_one_token lexes without macro expansion, so every token of TEXT appears as spelled.
std::vector<std::string>
macro_fixture::raw_tokens (const std::string &text)
{
  push (text);
  std::vector<std::string> out;
  for (const lexed_token *token = cpp_lex_one_token (pfile);
       token->type != CPP_EOF; token = cpp_lex_one_token (pfile))
    out.push_back (spelling_of (pfile, token));
  return out;
}

// Same loop as print_tokens without the spacing, capped at 1,000,000 tokens.
std::vector<expanded_token>
macro_fixture::expand (const std::string &text)
{
  push (text);
  std::vector<expanded_token> out;
  for (int guard = 0; guard < 1000000; guard++)
    {
      location_t location;
      const lexed_token *token
        = cpp_next_token_with_location (pfile, &location);
      if (token->type == CPP_EOF)
        break;
      if (token->type == CPP_PADDING)
        continue;
      expanded_token t;
      t.spelling = spelling_of (pfile, token);
      // True when the location is a virtual one inside a macro expansion; then the spelled and
      // expanded places can differ.
      t.virtual_location = linemap_macro_location_p (maps, location);
      t.spelled = place (location, RESOLVE_SPELLING_POINT);
      t.expanded = place (location, RESOLVE_EXPANSION_POINT);
      out.push_back (t);
    }
  return out;
}

// On the first call the root is made under TMPDIR, or /tmp when TMPDIR is unset or empty, and
// resolved by realpath. Each parent of REL is then made in turn, ignoring failures such as an
// existing directory. For example, "a/b/c.h" makes root/a, then root/a/b. Failing to make the root
// or to open the file aborts.
std::string
macro_fixture::write (const std::string &rel, const std::string &content)
{
  if (root.empty ())
    {
      const char *tmp = getenv ("TMPDIR");
      std::string templ
        = std::string (tmp && *tmp ? tmp : "/tmp") + "/pmacros-XXXXXX";
      if (!mkdtemp (&templ[0]))
        abort ();
      char *resolved = realpath (templ.c_str (), nullptr);
      root = resolved;
      free (resolved);
    }
  for (size_t slash = rel.find ('/'); slash != std::string::npos;
       slash = rel.find ('/', slash + 1))
    mkdir ((root + "/" + rel.substr (0, slash)).c_str (), 0777);
  std::string path = root + "/" + rel;
  FILE *f = fopen (path.c_str (), "wb");
  if (!f)
    abort ();
  fwrite (content.data (), 1, content.size (), f);
  fclose (f);
  return path;
}

bool
macro_fixture::read_main (const std::string &rel)
{
  // The chains are built on the first call only, with the root first and then each include_dirs
  // entry under it. Entries added to include_dirs later are not seen.
  if (!chains_)
    {
      chains_ = include_chains_create ();
      include_chains_add (chains_, INCLUDE_CHAIN_BRACKET, root.c_str (), true);
      for (const std::string &dir : include_dirs)
        include_chains_add (chains_, INCLUDE_CHAIN_BRACKET,
                            (root + "/" + dir).c_str (), true);
      include_chains_install (chains_, pfile, false);
    }
  std::string path = root + "/" + rel;
  return cpp_read_main_source (pfile, path.c_str (), false) != nullptr;
}

std::string
macro_fixture::run_file (const std::string &rel)
{
  // "<not read>" stands in the output when the main file cannot be read.
  if (!read_main (rel))
    return "<not read>";
  return print_tokens (false);
}

std::vector<std::string>
macro_fixture::messages () const
{
  // The table is indexed by the level's value, so its order must follow cpp_diag_level's.
  static const char *const levels[]
    = {"warning", "warning-syshdr", "pedwarn", "error", "ice", "note", "fatal"};
  std::vector<std::string> out;
  for (const recorded_diagnostic &d : diagnostics)
    out.push_back (std::string (levels[d.level]) + ": " + d.text);
  return out;
}

// Gives "-" for a reserved location or when no map resolves it. Otherwise it gives "LINE:COLUMN"
// of the chosen point, such as "3:7".
std::string
macro_fixture::place (location_t location, linemap_resolve_kind kind) const
{
  if (location < RESERVED_LOCATION_COUNT)
    return "-";
  const line_map *map = nullptr;
  location_t resolved = linemap_resolve_location (maps, location, kind, &map);
  if (!map)
    return "-";
  expanded_location e = linemap_expand_location (maps, map, resolved);
  return std::to_string (e.line) + ":" + std::to_string (e.column);
}
