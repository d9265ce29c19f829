// Fuzzes the whole preprocessor: arbitrary bytes become a main file and a
// few headers of a small tree served from memory, and the instance runs
// over them to the end (directives, macros, #if, nested includes,
// __has_include, the built-in macros and the dependency output).
//
// Input: four settings bytes (language; tracking, warnings, comments,
// signedness, system directories, depth limit; directives-only,
// dependencies, remapping, trigraphs, traditional mode, preprocessed input;
// the SOURCE_DATE_EPOCH pick in the low three bits, then macros that push
// and pop definitions through _Pragma, and module control lines), then
// the files of the tree in the order of tree_paths, each ended by a line
// "%%".  A file not given is missing.
//
// In directives-only mode every run of text handed out is read whole and
// must hold as many line ends as it is said to.
//
// Every token is spelled and its locations resolved, every diagnostic
// formatted with its locations expanded, and every definition made is
// printed back as text.  An internal error (other than the stand-ins of
// the parts not built yet) aborts.  Run by hand, e.g. (one line)
//   build-fuzz/fuzz/preprocessor_fuzzer -max_total_time=1800 -max_len=4096
//     -timeout=10 corpus-dir fuzz/corpus/preprocessor
//     fuzz/corpus/preprocessor-findings

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "libprevex/directives.h"
#include "libprevex/files.h"
#include "libprevex/include/include-search.h"
#include "libprevex/lex-internal.h"
#include "tests/support/line-maps.h"

namespace
{

// The tree: the main file, a header beside it and one in a subdirectory,
// two directories of the angle chain holding a header of the same name
// (for #include_next), a header one level down, and the remap file of the
// first angle directory.
const char *const tree_paths[] = {
  "/fuzz-tree/main.c",           "/fuzz-tree/a.h",
  "/fuzz-tree/sub/b.h",          "/fuzz-tree/inc/c.h",
  "/fuzz-tree/inc2/c.h",         "/fuzz-tree/inc/sys/d.h",
  "/fuzz-tree/inc/header.tovra",
};
const size_t tree_size = sizeof tree_paths / sizeof tree_paths[0];

struct tree_file
{
  bool present;
  const uint8_t *data;
  size_t size;
};
tree_file tree[tree_size];

// The tokens handed out before a run is cut short: macros may legally
// expand to exponentially many tokens.
const size_t token_limit = 100000;

// The files entered before further includes are refused: a file that
// includes itself twice legally makes a tree exponential in the depth.
const unsigned file_entry_limit = 400;
unsigned files_entered;

line_map_set *current_maps;

// With PREPROCESSOR_FUZZER_ECHO set in the environment the tokens and the
// messages go to standard error, to see what an input does.
bool echo = getenv ("PREPROCESSOR_FUZZER_ECHO") != nullptr;

// PATH with "." and ".." steps and repeated slashes resolved.
std::string
normal_path (const char *path)
{
  std::vector<std::string> steps;
  const char *p = path;
  while (*p)
    {
      const char *end = strchr (p, '/');
      if (!end)
        end = p + strlen (p);
      std::string step (p, (size_t) (end - p));
      if (step == "..")
        {
          if (!steps.empty ())
            steps.pop_back ();
        }
      else if (!step.empty () && step != ".")
        steps.push_back (step);
      p = *end ? end + 1 : end;
    }
  std::string out;
  for (const std::string &step : steps)
    out += "/" + step;
  return path[0] == '/' ? out : out.substr (1);
}

// Opens a file of the tree as a fresh in-memory file (each open has its
// own offset, as a real open would).
int
open_from_tree (const char *path)
{
  std::string name = normal_path (path);
  for (size_t i = 0; i < tree_size; i++)
    if (tree[i].present && name == tree_paths[i])
      {
        int fd = memfd_create ("fuzz-tree", MFD_CLOEXEC);
        if (fd < 0)
          abort ();
        size_t done = 0;
        while (done < tree[i].size)
          {
            ssize_t n = write (fd, tree[i].data + done, tree[i].size - done);
            if (n <= 0)
              abort ();
            done += (size_t) n;
          }
        if (lseek (fd, 0, SEEK_SET) != 0)
          abort ();
        return fd;
      }
  errno = ENOENT;
  return -1;
}

void
expand_one (location_t loc)
{
  const ordinary_line_map *map
    = linemap_ordinary_map_lookup (current_maps, loc);
  if (map)
    {
      // A line marker may set any 32-bit line number (one past INT_MAX
      // shows as negative), so only the column is checked.
      expanded_location x = linemap_expand_location (current_maps, map, loc);
      if (x.column < 0)
        abort ();
    }
}

// Resolves LOC (ad hoc or virtual) every way a diagnostic printer would.
void
expand (location_t loc)
{
  for (linemap_resolve_kind kind :
       {RESOLVE_SPELLING_POINT, RESOLVE_EXPANSION_POINT,
        RESOLVE_DEFINITION_POINT})
    expand_one (linemap_resolve_location (current_maps, loc, kind, nullptr));
}

bool
on_diagnostic (cpp_instance *, cpp_diag_level level, cpp_warn_reason,
               rich_location *richloc, const char *msgid, va_list *ap)
{
  // Parts of the library not built yet say so when input needs them.
  if (level == CPP_DIAG_ICE && strstr (msgid, "not available in this build"))
    return true;
  char text[1024];
  va_list copy;
  va_copy (copy, *ap);
  vsnprintf (text, sizeof text, msgid, copy);
  va_end (copy);
  if (echo)
    fprintf (stderr, "[%d] %s\n", (int) level, text);
  if (level == CPP_DIAG_ICE)
    {
      fprintf (stderr, "internal error from the preprocessor: %s\n", text);
      abort ();
    }
  if (richloc)
    for (unsigned i = 0; i < richloc->get_num_locations (); i++)
      {
        const location_range *range = richloc->range_at (i);
        expand (range->loc);
        if (range->label)
          {
            label_string label = range->label->text_for_range (i);
            if (label.owned)
              free (label.text);
          }
      }
  return true;
}

void
on_define (cpp_instance *pfile, location_t, ident_node *node)
{
  if (node->node_type == IDENT_USER_MACRO)
    cpp_macro_definition (pfile, node);
}

void
on_file_change (cpp_instance *pfile, const ordinary_line_map *map)
{
  if (map && map->reason == LC_ENTER && ++files_entered > file_entry_limit)
    pfile->settings.include_depth_limit = 1;
}

void
on_unknown_pragma (cpp_instance *pfile, location_t)
{
  free (line_tokens_as_text (pfile, "pragma"));
}

time_t epoch_pick;

time_t
source_date_epoch (cpp_instance *)
{
  return epoch_pick;
}

void spell (cpp_instance *pfile, const lexed_token *token);

// The line ends of TEXT: a newline, a carriage return, or both.
unsigned
count_line_ends (const unsigned char *text, size_t length)
{
  unsigned lines = 0;
  for (size_t i = 0; i < length; i++)
    if (text[i] == '\n'
        || (text[i] == '\r' && !(i + 1 < length && text[i + 1] == '\n')))
      lines++;
  return lines;
}

void
directives_only_text (cpp_instance *pfile, int kind, void *data, ...)
{
  va_list ap;
  va_start (ap, data);
  switch (kind)
    {
    case DIRECTIVES_ONLY_TEXT:
      {
        unsigned lines = va_arg (ap, unsigned);
        const unsigned char *text = va_arg (ap, const unsigned char *);
        size_t length = va_arg (ap, size_t);
        if (count_line_ends (text, length) != lines)
          {
            fprintf (stderr, "text of %zu bytes said to hold %u line ends\n",
                     length, lines);
            abort ();
          }
        if (echo)
          fprintf (stderr, "%.*s", (int) length, (const char *) text);
        break;
      }
    case DIRECTIVES_ONLY_LOCATION:
      expand (va_arg (ap, location_t));
      break;
    case DIRECTIVES_ONLY_TOKEN:
      {
        const lexed_token *token = va_arg (ap, const lexed_token *);
        expand (va_arg (ap, location_t));
        spell (pfile, token);
        break;
      }
    default:
      abort ();
    }
  va_end (ap);
}

// Macros whose expansion pushes and pops definitions, their own among
// them, through _Pragma.
const char *const push_pop_macros[] = {
  "PUSH(n)=_Pragma(#n)",
  "PUSHX=_Pragma(\"push_macro(\\\"X\\\")\")",
  "POPX=_Pragma(\"pop_macro(\\\"X\\\")\")",
  "SELF=a _Pragma(\"push_macro(\\\"SELF\\\")\") "
  "_Pragma(\"pop_macro(\\\"SELF\\\")\") SELF",
  "F(x)=x _Pragma(\"push_macro(\\\"F\\\")\") "
  "_Pragma(\"pop_macro(\\\"F\\\")\") F(x)",
};

void
spell (cpp_instance *pfile, const lexed_token *token)
{
  expand (token->location);
  if (token_spelling_category_of (token->type) == SPELL_NONE)
    return;
  const char *text = cpp_token_text (pfile, token);
  if (text == nullptr)
    abort ();
  if (echo)
    fprintf (stderr, "%s%s", (token->flags & TOKEN_LINE_START) ? "\n" : " ",
             text);
}

} // namespace

extern "C" int
LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  if (size < 4)
    return 0;
  uint8_t language = data[0], b1 = data[1], b2 = data[2], b3 = data[3];
  data += 4;
  size -= 4;

  // The files: each ends at a line "%%" (the newline before it is the
  // file's own).
  for (tree_file &f : tree)
    f = {false, nullptr, 0};
  for (size_t i = 0, start = 0; i < tree_size && start <= size; i++)
    {
      size_t end = size;
      size_t next = size + 1;
      for (size_t p = start; p + 3 <= size; p++)
        if ((p == start || data[p - 1] == '\n') && data[p] == '%'
            && data[p + 1] == '%' && data[p + 2] == '\n')
          {
            end = p;
            next = p + 3;
            break;
          }
      tree[i] = {true, data + start, end - start};
      start = next;
    }
  source_open_override = open_from_tree;

  static const time_t epochs[] = {(time_t) -1,
                                  0,
                                  1700000000,
                                  INT_MAX,
                                  (time_t) 253402300799LL,
                                  (time_t) 253402300800LL,
                                  (time_t) -62167219201LL,
                                  LLONG_MAX};
  epoch_pick = epochs[b3 % (sizeof epochs / sizeof epochs[0])];
  bool push_pop = (b3 & 8) != 0;

  line_map_set *maps = (line_map_set *) calloc (1, sizeof (line_map_set));
  linemap_set_init (maps, BUILTINS_LOCATION);
  maps->default_range_bits = 5;
  current_maps = maps;

  cpp_instance *pfile
    = cpp_create_instance (language % CPP_LANG_COUNT, nullptr, maps, nullptr);
  cpp_client_hooks &h = pfile->hooks;
  h.diagnostic = on_diagnostic;
  h.on_define = on_define;
  h.on_file_change = on_file_change;
  files_entered = 0;
  h.on_unknown_pragma = on_unknown_pragma;
  h.source_date_epoch = source_date_epoch;

  cpp_settings &s = pfile->settings;
  s.track_macro_expansion = (unsigned char) ((b1 & 3) % 3);
  if (b1 & 4)
    {
      s.pedantic = 1;
      s.warn_undef = 1;
      s.warn_unused_macros = 1;
      s.warn_traditional = 1;
      s.warn_expansion_to_defined = 1;
      s.warn_date_time = 1;
      s.warn_variadic_macros = 1;
      s.warn_long_long = 1;
      s.warn_endif_labels = 1;
      s.warn_builtin_redefined = 1;
      s.warn_literal_suffix = 1;
    }
  if (b1 & 8)
    {
      s.drop_comments = 0;
      if (b1 & 16)
        s.drop_comments_in_expansions = 0;
    }
  s.unsigned_char = (b1 & 32) != 0;
  unsigned char angle_sysp = (b1 & 64) ? 1 : 0;
  if (b1 & 128)
    s.include_depth_limit = 8;
  bool directives_only = (b2 & 1) != 0;
  s.directives_only = directives_only;
  FILE *deps_stream = nullptr;
  char *deps_text = nullptr;
  size_t deps_size = 0;
  if (b2 & 2)
    {
      s.deps_style = 1 + ((b2 >> 7) & 1);
      s.deps_phony_targets = true;
      s.deps_missing_files = (b1 & 64) == 0;
      deps_stream = open_memstream (&deps_text, &deps_size);
    }
  s.remap = (b2 & 4) != 0;
  if (b2 & 8)
    s.trigraphs = !s.trigraphs;
  if ((b2 & 0x70) == 0x70)
    s.traditional = 1;
  else if ((b2 & 0x70) == 0x60)
    s.preprocessed = 1;
  if (b3 & 16)
    s.module_directives = 1;

  search_dir dirs[3] = {};
  dirs[0].name = "/fuzz-tree/sub";
  dirs[1].name = "/fuzz-tree/inc";
  dirs[2].name = "/fuzz-tree/inc2";
  dirs[0].next = &dirs[1];
  dirs[1].next = &dirs[2];
  dirs[1].sysp = dirs[2].sysp = angle_sysp;
  set_include_chains (pfile, &dirs[0], &dirs[1], false);

  check_settings (pfile);
  cpp_setup_converters (pfile);

  // The main file is always there (perhaps empty).
  if (cpp_read_main_source (pfile, tree_paths[0], false))
    {
      // The standard macros are the compiler's own, defined nowhere.
      cpp_force_token_location (pfile, BUILTINS_LOCATION);
      cpp_define_standard_macros (pfile, 1);
      if (push_pop)
        for (const char *text : push_pop_macros)
          define_macro_from_text (pfile, text);
      cpp_release_token_location (pfile);
      if (directives_only)
        cpp_directive_only_process (pfile, nullptr, directives_only_text);
      else if (s.traditional)
        // Traditional mode gives text, a logical line at a time; each
        // line's place is resolved as a printer would.
        for (size_t n = 0; n < token_limit && read_logical_line (pfile); n++)
          {
            const traditional_output &text = pfile->traditional;
            if (text.cursor < text.base)
              abort ();
            expand (text.first_line);
          }
      else
        for (size_t n = 0; n < token_limit; n++)
          {
            const lexed_token *token = cpp_next_token (pfile);
            if (token->type == CPP_EOF)
              break;
            spell (pfile, token);
          }
    }
  cpp_finish_instance (pfile, deps_stream, nullptr);
  if (deps_stream)
    fclose (deps_stream);
  free (deps_text);

  cpp_destroy_instance (pfile);
  free_line_maps (maps);
  source_open_override = nullptr;
  return 0;
}
