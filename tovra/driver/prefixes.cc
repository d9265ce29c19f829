// Search prefixes (programs, start files, include directories), the walk
// that tries each prefix with the machine, version and multilib
// subdirectories, program lookup, and the relocation of install prefixes.
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <sys/stat.h>
#include <unistd.h>

#include "tovra-config.h"
#include "tovra/diagnostic.h"
#include "tovra/opts/target-hooks.h"
#include "tovra/tovra.h"
#include "utility/check.h"
#include "utility/checked-alloc.h"
#include "utility/obstack.h"
#include "utility/strings.h"

search_path exec_search = {nullptr, 0, "exec"};
search_path startfile_search = {nullptr, 0, "startfile"};
search_path include_search = {nullptr, 0, "include"};
// Suffixes appended to a prefix during a walk: "<target>/<version>/" and "<target>/", built from
// the configured target and version.
const char *target_version_suffix = TOVRA_TARGET "/" TOVRA_VERSION "/";
const char *target_suffix = TOVRA_TARGET "/";
// Set by select_multilib_directory; null means there is no subdirectory of that kind.
const char *multilib_directory;
const char *multilib_os_directory;
const char *multiarch_directory;

void
insert_search_prefix (search_path *list, const char *prefix, const char *key,
                      int priority, int suffix_rule, int uses_os_multilib)
{
  // The stored prefix is a fresh relocated copy owned by the node, so the caller keeps ownership
  // of PREFIX.
  char *text = relocate_path (prefix, key);
  int len = (int) strlen (text);
  // longest_prefix sizes the buffer of walk_search_path, so it must grow with every insertion.
  if (len > list->longest_prefix)
    list->longest_prefix = len;
  search_prefix **where = &list->head;
  // Keeps the list sorted by ascending priority; a new node goes after existing nodes of equal
  // priority, so inserting priority 1 into 0,1,1 places it fourth.
  while (*where && (*where)->priority <= priority)
    where = &(*where)->next;
  search_prefix *node = (search_prefix *) malloc_or_die (sizeof *node);
  node->prefix = text;
  node->next = *where;
  node->suffix_rule = suffix_rule;
  node->priority = priority;
  node->uses_os_multilib = uses_os_multilib;
  *where = node;
}

void
insert_system_prefix (const char *path, const char *key)
{
  if (path[0] != '/')
    fatal_error (current_input_location, "system path %qs is not absolute",
                 path);
  char *text;
  // With a sysroot, one trailing "/" is removed from the root before the optional suffix and PATH
  // are appended; e.g. the root "/sr/", no suffix and the path "/lib" give "/sr/lib".
  if (sysroot_given && sysroot_path)
    {
      char *root = strdup_or_die (sysroot_path);
      size_t n = strlen (root);
      if (n && root[n - 1] == '/')
        root[n - 1] = '\0';
      text = concat_strings (root, sysroot_suffix ? sysroot_suffix : "", path,
                             nullptr);
      free (root);
      // The sysroot result is relocated under the fixed key instead of the caller's.
      key = "TOVRA";
    }
  else
    text = strdup_or_die (path);
  // Priority 1, suffix rule 0 and os multilib directories, so the walk also tries the os directory
  // under each system prefix.
  insert_search_prefix (&startfile_search, text, key, 1, 0, 1);
  // insert_search_prefix stores its own relocated copy, so this text is freed here.
  free (text);
}

// The length of the longest of TEXTS (null ones count as empty).
static size_t
longest_text (std::initializer_list<const char *> texts)
{
  size_t longest = 0;
  for (const char *text : texts)
    if (text && strlen (text) > longest)
      longest = strlen (text);
  return longest;
}

void *
walk_search_path (search_path *list, bool multilib, size_t extra,
                  search_callback callback, void *data)
{
  const char *multilib_suffix = nullptr;
  const char *os_suffix = nullptr;
  // Every string built for this walk is kept here or in mv_ext/m_ext, and all of them are freed at
  // the end.
  char *owned[4] = {nullptr, nullptr, nullptr, nullptr};
  const char *multiarch_suffix = nullptr;
  if (multiarch_directory)
    multiarch_suffix = owned[0]
      = concat_strings (multiarch_directory, "/", nullptr);
  const char *machine_version = target_version_suffix;
  const char *machine = target_suffix;
  if (multilib)
    {
      if (multilib_directory && strcmp (multilib_directory, ".") != 0)
        {
          multilib_suffix = owned[1]
            = concat_strings (multilib_directory, "/", nullptr);
        }
      if (multilib_os_directory && strcmp (multilib_os_directory, ".") != 0)
        os_suffix = owned[2]
          = concat_strings (multilib_os_directory, "/", nullptr);
    }
  char *mv_ext = nullptr, *m_ext = nullptr;
  // With a multilib directory, the machine suffixes carry it themselves, e.g.
  // "<target>/<version>/lib64/".
  if (multilib_suffix)
    {
      mv_ext = concat_strings (machine_version, multilib_suffix, nullptr);
      m_ext = concat_strings (machine, multilib_suffix, nullptr);
      machine_version = mv_ext;
      machine = m_ext;
    }

  size_t longest = longest_text (
    {machine_version, multiarch_suffix, os_suffix, multilib_suffix, machine});
  // The buffer fits the longest prefix plus the longest suffix, plus EXTRA bytes the callback may
  // append, plus the terminator.
  size_t size = longest + list->longest_prefix + extra + 1;
  char *buffer = (char *) malloc_or_die (size);
  void *result = nullptr;
  bool os_only = false;
  bool use_os = true;

  // The first pass uses the multilib and os suffixes; if nothing is found and either suffix
  // existed, a second pass runs with both set to null, and the loop then ends.
  for (;;)
    {
      for (search_prefix *p = list->head; p && !result; p = p->next)
        {
          size_t len = strlen (p->prefix);
          auto attempt = [&] (const char *suffix) {
            memcpy (buffer, p->prefix, len);
            strcpy (buffer + len, suffix ? suffix : "");
            // A callback returns non-null to stop the walk with that value.
            result = callback (buffer, data);
          };
          if (os_only)
            {
              // This is the second pass when only an os directory existed: only rule-0 prefixes
              // that use os multilib directories are tried, now with a null suffix, which means
              // the bare prefix.
              if (p->suffix_rule == 0 && p->uses_os_multilib)
                attempt (os_suffix);
              continue;
            }
          // Per prefix the order is machine/version, then machine for rule 2; for rule 0 it is the
          // multiarch directory, then the multilib or os directory (the bare prefix when that
          // suffix is null).
          attempt (machine_version);
          if (!result && p->suffix_rule == 2)
            attempt (machine);
          if (!result && p->suffix_rule == 0)
            {
              if (multiarch_directory)
                attempt (multiarch_suffix);
              if (!result)
                {
                  if (!p->uses_os_multilib)
                    attempt (multilib_suffix);
                  else if (use_os)
                    attempt (os_suffix);
                }
            }
        }
      if (result || (!multilib_suffix && !os_suffix))
        break;
      if (!multilib_suffix)
        os_only = true;
      else
        {
          machine_version = target_version_suffix;
          machine = target_suffix;
          // use_os false keeps the second pass from retrying the bare os-multilib prefixes, which
          // the first pass already tried with its null os suffix.
          if (!os_suffix)
            use_os = false;
        }
      multilib_suffix = nullptr;
      os_suffix = nullptr;
    }
  // A callback that returned the buffer hands it to the caller, who must free it; any other result
  // leaves the buffer to be freed here.
  if (result != buffer)
    free (buffer);
  free (mv_ext);
  free (m_ext);
  for (char *o : owned)
    free (o);
  return result;
}

struct file_check
{
  const char *name;
  size_t length;
  int mode;
};

static void *
check_candidate (char *candidate, void *data)
{
  file_check *check = (file_check *) data;
  // The walk reserved the name length plus one byte for this append.
  strcat (candidate, check->name);
  // For executables, a directory of that name is rejected even when access would allow X_OK.
  if (check->mode == X_OK)
    {
      struct stat st;
      if (stat (candidate, &st) < 0 || S_ISDIR (st.st_mode))
        return nullptr;
    }
  if (access (candidate, check->mode) == 0)
    return candidate;
  return nullptr;
}

char *
find_file_in_path (search_path *list, const char *name, int mode, bool multilib)
{
  // An absolute name is checked as it stands and no search path is used; a found name is returned
  // as a new copy.
  if (name[0] == '/')
    return access (name, mode) == 0 ? strdup_or_die (name) : nullptr;
  file_check check = {name, strlen (name), mode};
  return (char *) walk_search_path (list, multilib, check.length + 1,
                                    check_candidate, &check);
}

static bool
executable_file (const char *path)
{
  struct stat st;
  return access (path, X_OK) == 0 && stat (path, &st) == 0
         && !S_ISDIR (st.st_mode);
}

char *
find_program (const char *name)
{
  // The configured assembler and linker paths win over the search path when they name executable
  // files.
  if (strcmp (name, "as") == 0 && executable_file (TOVRA_ASSEMBLER_PATH))
    return strdup_or_die (TOVRA_ASSEMBLER_PATH);
  if (strcmp (name, "ld") == 0 && executable_file (TOVRA_LINKER_PATH))
    return strdup_or_die (TOVRA_LINKER_PATH);
  return find_file_in_path (&exec_search, name, X_OK, false);
}

bool
names_directory (const char *path, bool linker)
{
  // With LINKER set, /lib and /usr/lib (with or without a trailing "/") are never reported as
  // directories.
  if (linker
      && (strcmp (path, "/lib/") == 0 || strcmp (path, "/lib") == 0
          || strcmp (path, "/usr/lib/") == 0 || strcmp (path, "/usr/lib") == 0))
    return false;
  size_t n = strlen (path);
  // Appending "." (or "/.") makes stat resolve through the name, so it succeeds only for a
  // directory; e.g. "/opt/x/" is checked as "/opt/x/.".
  char *text
    = concat_strings (path, (n && path[n - 1] == '/') ? "." : "/.", nullptr);
  struct stat st;
  bool result = stat (text, &st) == 0 && S_ISDIR (st.st_mode);
  free (text);
  return result;
}

struct path_text_state
{
  bool check_directories;
  bool first;
};

static void *
add_path_text (char *candidate, void *data)
{
  path_text_state *state = (path_text_state *) data;
  if (state->check_directories && !names_directory (candidate, false))
    return nullptr;
  if (!state->first)
    obstack_append_byte (&env_obstack, ':');
  state->first = false;
  obstack_append_string (&env_obstack, candidate);
  // Returning null keeps the walk going, so every candidate directory is added.
  return nullptr;
}

char *
search_path_text (search_path *list, const char *variable,
                  bool check_directories, bool multilib)
{
  // The text "VARIABLE=dir1:dir2" is built on env_obstack, and the returned pointer belongs to it.
  start_env_text ();
  obstack_append_string (&env_obstack, variable);
  obstack_append_byte (&env_obstack, '=');
  path_text_state state = {check_directories, true};
  walk_search_path (list, multilib, 0, add_path_text, &state);
  obstack_append_byte (&env_obstack, '\0');
  return (char *) obstack_finish_object (&env_obstack);
}

// ---------------------------------------------------------------------
// Install-prefix relocation.

static char *standard_prefix;

static const char *
current_standard_prefix ()
{
  // This default applies when set_standard_prefix was never called, and after a reset.
  return standard_prefix ? standard_prefix : "/usr/local";
}

void
set_standard_prefix (const char *text, size_t length)
{
  free (standard_prefix);
  standard_prefix = strndup_or_die (text, length);
}

char *
expand_prefix_keys (char *text)
{
  // Repeats while the text starts with a key, so a value that itself starts with "@" or "$" is
  // expanded again; TEXT is freed and a new string is returned.
  while (text[0] == '@' || text[0] == '$')
    {
      const char *key = text + 1;
      const char *end = strchr (key, '/');
      size_t n = end ? (size_t) (end - key) : strlen (key);
      char *name = strndup_or_die (key, n);
      const char *value = nullptr;
      if (text[0] == '@')
        {
          // "@KEY" reads KEY_ROOT and falls back to the standard prefix; "$NAME" reads NAME and
          // falls back to "/usr/local". E.g. "@TOVRA/lib" with TOVRA_ROOT unset and no standard
          // prefix becomes "/usr/local/lib".
          char *var = concat_strings (name, "_ROOT", nullptr);
          value = getenv (var);
          free (var);
          if (!value)
            value = current_standard_prefix ();
        }
      else
        {
          value = getenv (name);
          if (!value)
            value = "/usr/local";
        }
      free (name);
      char *next = concat_strings (value, key + n, nullptr);
      free (text);
      text = next;
    }
  return text;
}

static void
fold_dotdot (char *text)
{
  char *p = text;
  while ((p = strchr (p, '.')) != nullptr)
    {
      // Only "/../" with a following "/" is folded; a trailing "/.." is left as it is.
      if (p > text && p[-1] == '/' && p[1] == '.' && p[2] == '/')
        {
          *p = '\0';
          // Unless the hook demands stripping, a searchable directory before "/../" ends folding
          // and keeps the "..", so the file system resolves it.
          if (!target_common_hooks.strip_dotdot_always
              && access (text, X_OK) == 0)
            {
              *p = '.';
              return;
            }
          // Step back over the "/" and further "/", then to the start of
          // the component before "/..".
          char *q = p - 1;
          while (q > text && q[-1] == '/')
            q--;
          char *start = q;
          while (start > text && start[-1] != '/')
            start--;
          // Folding stops at the root, at an empty component or at one starting with ".", so
          // "../.." sequences are kept.
          if (start == q || *start == '.' || *start == '/')
            {
              *p = '.';
              return;
            }
          char *rest = p + 3;
          while (*rest == '/')
            rest++;
          // E.g. "/a/b/../c" with "/a/b/" not searchable becomes "/a/c"; scanning resumes at the
          // joined point so further steps fold too.
          memmove (start, rest, strlen (rest) + 1);
          p = start;
          continue;
        }
      p++;
    }
}

char *
relocate_path (const char *path, const char *key)
{
  const char *prefix = current_standard_prefix ();
  size_t n = strlen (prefix);
  char *text;
  // Only a PATH that starts with the standard prefix at a component boundary is relocated;
  // "/usr/localx" does not match "/usr/local".
  if (key && strncmp (path, prefix, n) == 0
      && (path[n] == '/' || path[n] == '\0'))
    {
      // E.g. with the standard prefix "/usr/local", the path "/usr/local/lib" and the key "TOVRA"
      // become "@TOVRA/lib", and then the TOVRA_ROOT value followed by "/lib".
      if (key[0] == '$')
        text = concat_strings (key, path + n, nullptr);
      else
        text = concat_strings ("@", key, path + n, nullptr);
      text = expand_prefix_keys (text);
    }
  else
    text = strdup_or_die (path);
  // Every result, relocated or copied, is folded and is owned by the caller.
  fold_dotdot (text);
  return text;
}

// ---------------------------------------------------------------------
// Back to the start values (reset_driver_state).

static void
free_search_path (search_path *list)
{
  for (search_prefix *p = list->head; p;)
    {
      search_prefix *next = p->next;
      free (p->prefix);
      free (p);
      p = next;
    }
  list->head = nullptr;
  list->longest_prefix = 0;
}

void
reset_prefix_state ()
{
  free_search_path (&exec_search);
  free_search_path (&startfile_search);
  free_search_path (&include_search);
  multilib_directory = multilib_os_directory = multiarch_directory = nullptr;
  free (standard_prefix);
  standard_prefix = nullptr;
}
