// Ordered lists of directory prefixes searched for the plug-in and the
// wrapped archive tool: the compiler's installation directories, -B, PATH.
#ifndef ARCHIVE_WRAPPERS_PREFIX_LIST_H
#define ARCHIVE_WRAPPERS_PREFIX_LIST_H

struct prefix_node
{
  char *prefix;
  prefix_node *next;
};

struct prefix_list
{
  prefix_node *head;
  int max_prefix_length;
};

void set_prefix_trace (int value);
void add_prefix (prefix_list *list, const char *text, bool front);
void append_prefix (prefix_list *list, const char *text);
void prepend_prefix (prefix_list *list, const char *text);
void add_prefixes_from_string (const char *text, prefix_list *list);
void add_prefixes_from_env (const char *variable, prefix_list *list);
// A new path of an existing, accessible (access MODE), non-directory file:
// an absolute NAME is only checked; any other is tried after each prefix.
char *find_in_prefix_list (const prefix_list *list, const char *name, int mode);

#endif
