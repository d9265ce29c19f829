// Prefix lists of the archive-tool wrappers.
#include "archive-wrappers/prefix-list.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "utility/checked-alloc.h"

// Keeps singly linked lists of directory strings, each list tracking the length of its longest
// entry. add_prefix copies each entry in and raises that maximum, and the string and environment
// helpers split a colon-separated value into entries that end in '/'. find_in_prefix_list sizes
// one buffer from the maximum plus the name, so entries linked in any other way would not be
// counted. A file-scope trace flag, set through set_prefix_trace, writes progress to stderr when
// its low bit is set.
static unsigned char prefix_trace;

void
set_prefix_trace (int value)
{
  // The value is truncated to unsigned char, and the functions below test only its low bit.
  prefix_trace = (unsigned char) value;
}

void
add_prefix (prefix_list *list, const char *text, bool front)
{
  prefix_node *node = (prefix_node *) malloc_or_die (sizeof (prefix_node));
  // The node owns its own copy of TEXT, so callers may free or reuse their buffer, as
  // add_prefixes_from_string does with its single buffer.
  node->prefix = strdup_or_die (text);
  node->next = nullptr;
  if (front)
    {
      node->next = list->head;
      list->head = node;
    }
  else
    {
      // Walks the link fields to the terminating null, so an append costs one step per existing
      // node; an empty list gets the node at head.
      prefix_node **tail = &list->head;
      while (*tail)
        tail = &(*tail)->next;
      *tail = node;
    }
  // The maximum only grows and never shrinks; find_in_prefix_list sizes its buffer from it.
  int len = (int) strlen (text);
  if (len > list->max_prefix_length)
    list->max_prefix_length = len;
}

void
append_prefix (prefix_list *list, const char *text)
{
  add_prefix (list, text, false);
}
void
prepend_prefix (prefix_list *list, const char *text)
{
  add_prefix (list, text, true);
}

void
add_prefixes_from_string (const char *text, prefix_list *list)
{
  const char separator = ':';
  // Three extra bytes cover the worst case: "./" plus a terminator for an empty field, or a field
  // spanning all of TEXT plus an added '/' and a terminator.
  char *buffer = (char *) malloc_or_die (strlen (text) + 3);
  if (prefix_trace & 1)
    fprintf (stderr, "Convert string '%s' into prefixes, separator = '%c'\n",
             text, separator);
  const char *start = text;
  for (;;)
    {
      const char *end = strchr (start, separator);
      size_t len = end ? (size_t) (end - start) : strlen (start);
      // An empty field stands for the current directory: "/usr/bin::" gives /usr/bin/, ./ and ./
      // in that order.
      if (len == 0)
        {
          strcpy (buffer, "./");
        }
      else
        {
          memcpy (buffer, start, len);
          buffer[len] = '\0';
          if (buffer[len - 1] != '/')
            {
              buffer[len] = '/';
              buffer[len + 1] = '\0';
            }
        }
      if (prefix_trace & 1)
        fprintf (stderr, "  - add prefix: %s\n", buffer);
      append_prefix (list, buffer);
      if (!end)
        break;
      start = end + 1;
    }
  free (buffer);
}

void
add_prefixes_from_env (const char *variable, prefix_list *list)
{
  const char *value = getenv (variable);
  if (value)
    add_prefixes_from_string (value, list);
}

char *
find_in_prefix_list (const prefix_list *list, const char *name, int mode)
{
  if (prefix_trace & 1)
    fprintf (stderr, "Looking for '%s'\n", name);
  // Holds the longest prefix, NAME and a terminator, which also fits an absolute NAME copied
  // alone.
  char *buffer = (char *) malloc_or_die ((size_t) list->max_prefix_length
                                         + strlen (name) + 1);
  // An absolute NAME is checked as given, and the prefixes are never tried.
  if (name[0] == '/')
    {
      if (access (name, mode) == 0)
        {
          strcpy (buffer, name);
          if (prefix_trace & 1)
            fprintf (stderr, "  - found: absolute path\n");
          return buffer;
        }
      if (prefix_trace & 1)
        {
          fprintf (stderr, "  - failed to locate using absolute path\n");
          if (!list->head)
            fprintf (stderr, "  - failed: no entries in prefix list\n");
        }
      free (buffer);
      return nullptr;
    }
  if (!list->head)
    {
      if (prefix_trace & 1)
        fprintf (stderr, "  - failed: no entries in prefix list\n");
      free (buffer);
      return nullptr;
    }
  // The first match in list order wins, so prepended entries are searched first. A directory is
  // skipped even when access allows it, and the caller frees the returned buffer.
  for (const prefix_node *node = list->head; node; node = node->next)
    {
      strcpy (buffer, node->prefix);
      strcat (buffer, name);
      struct stat st;
      if (stat (buffer, &st) == 0 && !S_ISDIR (st.st_mode)
          && access (buffer, mode) == 0)
        return buffer;
    }
  free (buffer);
  return nullptr;
}
