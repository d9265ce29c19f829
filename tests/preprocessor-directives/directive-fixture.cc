// The fixture of the directive tests.

#include "directive-fixture.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/files.h"
#include "tests/support/line-maps.h"
#include "utility/checked-alloc.h"

namespace
{

// The fixture that every hook reports to. The constructor sets it and the destructor clears it;
// record and on_file_change return early while it is null.
directives_test *current;

// Diagnostic hook. It formats the message and stores it in the current fixture's diagnostics with
// its level, its reason, the first location and the first fix-it. It returns true whether or not a
// fixture is current.
bool
record (cpp_instance *, cpp_diag_level level, cpp_warn_reason reason,
        rich_location *richloc, const char *msgid, va_list *ap)
{
  // vsnprintf cuts longer messages at 4095 characters and always ends the text with a terminator.
  char text[4096];
  // Formatting from a va_copy leaves the caller's *ap unconsumed.
  va_list copy;
  va_copy (copy, *ap);
  vsnprintf (text, sizeof text, msgid, copy);
  va_end (copy);
  if (!current)
    return true;
  // where starts empty and fixits starts at zero. A message without a rich location or a file
  // therefore keeps "" and 0, and located_messages prints it as ": LEVEL: TEXT".
  recorded_message m{level, (int) reason, text, "", 0, ""};
  if (richloc)
    {
      // Only the first location of the rich location is kept, as "file:line:column".
      expanded_location x = richloc->expanded_location_at (0);
      if (x.file)
        m.where = std::string (x.file) + ":" + std::to_string (x.line) + ":"
                  + std::to_string (x.column);
      m.fixits = richloc->get_num_fixit_hints ();
      // Only the first fix-it's text is stored, while fixits holds the full count.
      // UnknownDirectiveGetsTheClientsSuggestion reads both.
      if (m.fixits)
        m.fixit = richloc->get_fixit_hint (0)->get_string ();
    }
  current->diagnostics.push_back (m);
  return true;
}

// File-change hook. A null map records "-". Otherwise it records the map's file with the source
// line of the highest line start the maps have reached.
void
on_file_change (cpp_instance *pfile, const ordinary_line_map *map)
{
  if (!current)
    return;
  if (!map)
    {
      current->file_changes.push_back ("-");
      return;
    }
  linenum_type line = SOURCE_LINE (map, pfile->line_maps->highest_line_start);
  current->file_changes.push_back (
    std::string (map->file_name ? map->file_name : "(null)") + ":"
    + std::to_string (line));
}

// Include hook. It rebuilds the directive's spelling: directive "include", name "b.h" and angle 0
// give #include "b.h". It then appends each comment's text after a blank, stopping at the array's
// null entry.
void
on_include (cpp_instance *, location_t, const unsigned char *directive,
            const char *name, int angle, const lexed_token **comments)
{
  std::string text = std::string ("#") + (const char *) directive + " "
                     + (angle ? "<" : "\"") + name + (angle ? ">" : "\"");
  if (comments)
    for (const lexed_token **c = comments; *c; c++)
      text += " " + std::string ((*c)->val.str.text, (*c)->val.str.len);
  current->includes.push_back (text);
}

void
on_ident (cpp_instance *, location_t, const unsigned char *text, size_t length)
{
  // The string is built from the given length, so the text needs no terminator.
  current->idents.push_back (std::string ((const char *) text, length));
}

void
on_unknown_pragma (cpp_instance *pfile, location_t)
{
  // The pragma's line, as a client would print it.
  char *text = line_tokens_as_text (pfile, "pragma");
  // The text is copied into the vector before free releases it.
  current->pragmas.push_back (text);
  free (text);
}

} // namespace

// Constructor. It makes a unique directory under TMPDIR (or /tmp when TMPDIR is unset or empty)
// and makes it the working directory. It then builds line maps and a C17 instance whose hooks
// report into this fixture.
directives_test::directives_test ()
{
  const char *tmp = getenv ("TMPDIR");
  std::string templ
    = std::string (tmp && *tmp ? tmp : "/tmp") + "/pdirectives-XXXXXX";
  // mkdtemp rewrites the trailing XXXXXX in place, so templ then names the created directory.
  // Failure aborts the program.
  if (!mkdtemp (&templ[0]))
    abort ();
  // root holds the directory with symbolic links resolved. The working directory is saved so that
  // the destructor can return there.
  char *resolved = realpath (templ.c_str (), nullptr);
  root = resolved;
  free (resolved);
  char *cwd = getcwd (nullptr, 0);
  saved_cwd = cwd;
  free (cwd);
  if (chdir (root.c_str ()) != 0)
    abort ();

  maps = (line_map_set *) calloc_or_die (1, sizeof (line_map_set));
  linemap_set_init (maps, BUILTINS_LOCATION);
  maps->default_range_bits = 5;
  pfile = cpp_create_instance (CPP_LANG_EXT_C17, nullptr, maps, nullptr);
  cpp_client_hooks &h = pfile->hooks;
  h.diagnostic = record;
  h.on_file_change = on_file_change;
  h.on_include = on_include;
  h.on_ident = on_ident;
  h.on_unknown_pragma = on_unknown_pragma;
  cpp_setup_converters (pfile);
  // Only one fixture is current at a time. Constructing another one redirects every hook to it.
  current = this;
}

directives_test::~directives_test ()
{
  // The instance goes first because it was created on these line maps. The search dirs and names
  // from set_chains are freed after it.
  cpp_destroy_instance (pfile);
  free_line_maps (maps);
  for (search_dir *d : owned_dirs)
    free (d);
  for (char *n : owned_names)
    free (n);
  // current is cleared only after the instance is destroyed, so anything reported during
  // destruction is still recorded here.
  current = nullptr;
  // The process leaves the tree before remove_tree deletes it, since root is the working
  // directory.
  if (chdir (saved_cwd.c_str ()) != 0)
    abort ();
  remove_tree (root);
}

void
directives_test::write (const std::string &rel, const std::string &content)
{
  // Each parent directory is created in order: "inc/sub/a.h" makes "inc" and then "inc/sub". A
  // mkdir that fails because the directory exists is ignored.
  for (size_t slash = rel.find ('/'); slash != std::string::npos;
       slash = rel.find ('/', slash + 1))
    mkdir (abs (rel.substr (0, slash)).c_str (), 0777);
  // Binary mode writes "\r\n" and lone "\r" bytes exactly as given.
  FILE *f = fopen (abs (rel).c_str (), "wb");
  if (!f)
    abort ();
  fwrite (content.data (), 1, content.size (), f);
  fclose (f);
}

void
directives_test::set_chains (const strings &quote_only, const strings &angle,
                             unsigned angle_sysp)
{
  // All names form one linked list, quote-only names first. For quote_only {"q"} and angle {"inc"}
  // the list is q -> inc: quote includes start at q, angle includes start at inc.
  std::vector<search_dir *> all;
  for (size_t i = 0; i < quote_only.size () + angle.size (); i++)
    {
      bool is_angle = i >= quote_only.size ();
      const std::string &name
        = is_angle ? angle[i - quote_only.size ()] : quote_only[i];
      // calloc zeroes next, which ends the list at the last entry. Only angle entries get
      // angle_sysp.
      search_dir *d = (search_dir *) calloc_or_die (1, sizeof (search_dir));
      char *copy = strdup_or_die (name.c_str ());
      owned_names.push_back (copy);
      d->name = copy;
      d->sysp = (unsigned char) (is_angle ? angle_sysp : 0);
      owned_dirs.push_back (d);
      if (!all.empty ())
        all.back ()->next = d;
      all.push_back (d);
    }
  // With no angle names the angle chain is null. With no names at all, both chains are null.
  set_include_chains (pfile, all.empty () ? nullptr : all[0],
                      angle.empty () ? nullptr : all[quote_only.size ()],
                      false);
}

bool
directives_test::open_main (const char *name)
{
  // Pending defines are applied only after the main file is read. define_for_test can therefore
  // run before opening, and when reading fails nothing is defined.
  if (!cpp_read_main_source (pfile, name, false))
    return false;
  for (const std::string &macro : pending_defines)
    {
      define_macro_from_text (pfile, macro.c_str ());
      identifier (macro.c_str ())->flags |= IDENT_USED;
    }
  return true;
}

void
directives_test::open_text (const std::string &text)
{
  write ("main.c", text);
  ASSERT_TRUE (open_main ("main.c"));
}

std::string
directives_test::where (location_t loc) const
{
  // Resolving to the spelling point reports where a token was written, even inside a macro
  // expansion. The result is "" when no ordinary map covers that point.
  location_t spelling
    = linemap_resolve_location (maps, loc, RESOLVE_SPELLING_POINT, nullptr);
  const ordinary_line_map *map = linemap_ordinary_map_lookup (maps, spelling);
  if (!map)
    return "";
  expanded_location x = linemap_expand_location (maps, map, spelling);
  return std::string (x.file ? x.file : "") + ":" + std::to_string (x.line)
         + ":" + std::to_string (x.column);
}

strings
directives_test::lines ()
{
  strings out;
  std::string line;
  // The guard stops reading after 100000 tokens at most.
  for (int guard = 0; guard < 100000; guard++)
    {
      const lexed_token *token = cpp_next_token (pfile);
      if (token->type == CPP_EOF)
        break;
      if (token->type == CPP_PADDING)
        continue;
      // A new output line starts at a token flagged as starting a line, or at the first token. Its
      // prefix is where() without the column, so a token at main.c:2:1 starts "main.c:2:".
      if ((token->flags & TOKEN_LINE_START) || line.empty ())
        {
          if (!line.empty ())
            out.push_back (line);
          std::string w = where (token->location);
          line = w.substr (0, w.rfind (':')) + ":";
        }
      line += " ";
      line += cpp_token_text (pfile, token);
    }
  if (!line.empty ())
    out.push_back (line);
  return out;
}

strings
directives_test::messages () const
{
  // The table is indexed by the level's numeric value, and entries 0 and 1 both print "warning".
  static const char *const levels[]
    = {"warning", "warning", "pedwarn", "error", "ice", "note", "fatal"};
  strings out;
  for (const recorded_message &m : diagnostics)
    out.push_back (std::string (levels[m.level]) + ": " + m.text);
  return out;
}

strings
directives_test::located_messages () const
{
  static const char *const levels[]
    = {"warning", "warning", "pedwarn", "error", "ice", "note", "fatal"};
  strings out;
  for (const recorded_message &m : diagnostics)
    {
      // Dropping the column turns "main.c:1:2" into "main.c:1".
      std::string w = m.where.substr (0, m.where.rfind (':'));
      out.push_back (w + ": " + levels[m.level] + ": " + m.text);
    }
  return out;
}

ident_node *
directives_test::identifier (const char *name)
{
  return cpp_lookup_identifier (pfile, name, strlen (name));
}

void
directives_test::define_for_test (const char *name)
{
  pending_defines.push_back (name);
}

void
print_case_text (const char *text, std::ostream *os)
{
  *os << '"';
  // A null text prints as "". The newline in "a\n" prints as \n, and other control bytes print as
  // \xNN, so a carriage return shows as \x0d.
  for (const char *c = text ? text : ""; *c; c++)
    if (*c == '\n')
      *os << "\\n";
    else if (*c == '"' || *c == '\\')
      *os << '\\' << *c;
    else if ((unsigned char) *c < 0x20 || *c == 0x7f)
      {
        char hex[8];
        snprintf (hex, sizeof hex, "\\x%02x", (unsigned char) *c);
        *os << hex;
      }
    else
      *os << *c;
  *os << '"';
}
