// The edit context: fix-it hints of reported diagnostics applied as edits of
// copies of the source lines, giving the edited text of a file or a unified
// diff of every edited file.  One impossible hint makes it invalid for good.
#ifndef TOVRA_EDIT_CONTEXT_H
#define TOVRA_EDIT_CONTEXT_H

#include <cstddef>

#include "rich-location.h"
#include "tovra/input.h"
#include "tovra/vec.h"

class pretty_printer;
class edited_file;
class edited_line;

// An ordered map held as a splay tree: lookups and insertions move the
// key's node to the root.  Values are owned (deleted with the tree or when
// replaced); keys are not.
template <typename Key, typename Value> class typed_splay_tree
{
public:
  typedef int (*compare_fn) (Key, Key);

  struct node
  {
    Key key;
    Value *value;
    node *left;
    node *right;
  };

  explicit typed_splay_tree (compare_fn compare)
      : m_compare (compare), m_root (nullptr)
  {
  }
  ~typed_splay_tree ();
  typed_splay_tree (const typed_splay_tree &) = delete;
  typed_splay_tree &operator= (const typed_splay_tree &) = delete;

  Value *lookup (Key key);
  // Stores VALUE under KEY, deleting a value held there before.
  void insert (Key key, Value *value);
  // The node with the smallest key above KEY, or null.
  node *successor (Key key);
  node *min () const;
  bool
  empty_p () const
  {
    return m_root == nullptr;
  }

  // Calls FN (key, value, data) on each node in key order; stops when it
  // gives non-zero and gives that.
  template <typename Data>
  int foreach (int (*fn) (Key, Value *, Data), Data data);

private:
  void splay (Key key);

  compare_fn m_compare;
  node *m_root;
};

class edit_context
{
public:
  explicit edit_context (file_cache &cache);
  ~edit_context ();
  edit_context (const edit_context &) = delete;
  edit_context &operator= (const edit_context &) = delete;

  void add_fixits (rich_location *richloc);
  bool
  valid_p () const
  {
    return m_valid;
  }

  // New heap text (free it) of the edited file, or null.
  char *get_content (const char *filename);
  // Where column COLUMN of the unedited line LINE lies now.
  int get_effective_column (const char *filename, int line, int column);
  // New heap text (free it) of the unified diff of all edited files, or null.
  char *generate_diff (bool show_filenames);
  void print_diff (pretty_printer *pp, bool show_filenames);

  edited_file *get_file (const char *filename);
  edited_file *get_or_insert_file (const char *filename);

  file_cache &
  get_file_cache ()
  {
    return m_file_cache;
  }

private:
  bool apply_fixit (const fixit_hint *hint);
  bool apply_fixit_part (location_t start_loc, location_t next_loc,
                         const char *text, size_t length);

  file_cache &m_file_cache;
  bool m_valid;
  typed_splay_tree<const char *, edited_file> m_files;
};

// The factory and hooks the diagnostic context uses.
edit_context *make_edit_context (file_cache *cache);
void delete_edit_context (edit_context *ec);
void edit_context_add_fixits (edit_context *ec, rich_location *richloc);

#endif
