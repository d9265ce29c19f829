// The include chains built from the include options: four lists of
// directories (quote-only, bracket, system, after) collected in option
// order, pruned of missing directories and duplicates, linked into one
// chain and installed in an instance.

#include "internal.h"
#include "utility/checked-alloc.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{

struct chain_dir
{
  search_dir *dir; // owned by the builder, with its name
  include_chain_kind kind;
  bool exists;
};

} // namespace

struct include_chain_builder
{
  std::vector<chain_dir> lists[INCLUDE_CHAIN_KINDS];
  std::string prefix;
  std::string sysroot;
  bool split;
};

include_chain_builder *
include_chains_create ()
{
  include_chain_builder *builder = new include_chain_builder ();
  builder->split = false;
  return builder;
}

void
include_chains_destroy (include_chain_builder *builder)
{
  if (!builder)
    return;
  for (std::vector<chain_dir> &list : builder->lists)
    for (chain_dir &entry : list)
      {
        free (const_cast<char *> (entry.dir->name));
        free (entry.dir);
      }
  delete builder;
}

void
include_chains_add (include_chain_builder *builder, include_chain_kind kind,
                    const char *dir, bool user_supplied, bool c_linkage)
{
  search_dir *record = (search_dir *) calloc_or_die (1, sizeof (search_dir));
  record->name = strdup_or_die (dir);
  record->user_supplied = user_supplied;
  if (kind == INCLUDE_CHAIN_SYSTEM || kind == INCLUDE_CHAIN_AFTER)
    record->sysp = c_linkage ? 2 : 1;
  builder->lists[kind].push_back ({record, kind, false});
}

void
include_chains_add_prefixed (include_chain_builder *builder,
                             include_chain_kind kind, const char *dir)
{
  std::string full = builder->prefix + dir;
  include_chains_add (builder, kind, full.c_str (), true);
}

void
include_chains_set_prefix (include_chain_builder *builder, const char *prefix)
{
  builder->prefix = prefix;
}

void
include_chains_set_sysroot (include_chain_builder *builder, const char *sysroot)
{
  builder->sysroot = sysroot;
}

bool
include_chains_split_quote (include_chain_builder *builder)
{
  if (builder->split)
    return false;
  builder->split = true;
  std::vector<chain_dir> &bracket = builder->lists[INCLUDE_CHAIN_BRACKET];
  std::vector<chain_dir> &quote = builder->lists[INCLUDE_CHAIN_QUOTE];
  for (chain_dir &entry : bracket)
    {
      entry.kind = INCLUDE_CHAIN_QUOTE;
      quote.push_back (entry);
    }
  bracket.clear ();
  return true;
}

namespace
{

bool
same_directory (const search_dir *a, const search_dir *b)
{
  return a->ino == b->ino && a->dev == b->dev;
}

// Whether LIST holds, before index END, a directory equal to DIR.
bool
held_before (const std::vector<chain_dir *> &list, size_t end,
             const search_dir *dir)
{
  for (size_t i = 0; i < end; i++)
    if (same_directory (list[i]->dir, dir))
      return true;
  return false;
}

} // namespace

void
include_chains_install (include_chain_builder *builder, cpp_instance *instance,
                        bool warn_missing)
{
  // Names with '=' in front stand below the sysroot; then every directory
  // is looked at once.
  for (std::vector<chain_dir> &list : builder->lists)
    for (chain_dir &entry : list)
      {
        search_dir *dir = entry.dir;
        if (dir->name[0] == '=')
          {
            std::string full = builder->sysroot + (dir->name + 1);
            free (const_cast<char *> (dir->name));
            dir->name = strdup_or_die (full.c_str ());
          }
        dir->len = (uint32_t) strlen (dir->name);
        dir->next = nullptr;
        struct stat st;
        int found = stat (dir->name, &st);
        if (found == 0 && S_ISDIR (st.st_mode))
          {
            entry.exists = true;
            dir->ino = (uint64_t) st.st_ino;
            dir->dev = (uint64_t) st.st_dev;
          }
        else
          {
            entry.exists = false;
            if (warn_missing && dir->user_supplied)
              cpp_report_warning (
                instance, CPP_WARN_MISSING_INCLUDE_DIRS, "%s: %s", dir->name,
                found == 0 ? "not a directory" : describe_errno (errno));
          }
      }

  // The angle part: bracket, system, after.
  std::vector<chain_dir *> angle;
  for (int kind :
       {INCLUDE_CHAIN_BRACKET, INCLUDE_CHAIN_SYSTEM, INCLUDE_CHAIN_AFTER})
    for (chain_dir &entry : builder->lists[kind])
      if (entry.exists)
        angle.push_back (&entry);
  std::vector<chain_dir *> kept;
  for (size_t i = 0; i < angle.size (); i++)
    {
      search_dir *dir = angle[i]->dir;
      // A user directory that is also a system directory is searched as
      // the system one, where that stands.
      bool shadowed = false;
      if (!dir->sysp)
        for (chain_dir *other : angle)
          if (other->dir->sysp && same_directory (other->dir, dir))
            shadowed = true;
      if (!shadowed && !held_before (kept, kept.size (), dir))
        kept.push_back (angle[i]);
    }

  // The quote-only part: no directory twice, none the angle part holds.
  std::vector<chain_dir *> quote;
  for (chain_dir &entry : builder->lists[INCLUDE_CHAIN_QUOTE])
    if (entry.exists && !held_before (quote, quote.size (), entry.dir)
        && !held_before (kept, kept.size (), entry.dir))
      quote.push_back (&entry);

  search_dir *angle_head = nullptr;
  search_dir **link = &angle_head;
  for (chain_dir *entry : kept)
    {
      *link = entry->dir;
      link = &entry->dir->next;
    }
  search_dir *quote_head = angle_head;
  link = &quote_head;
  for (chain_dir *entry : quote)
    {
      *link = entry->dir;
      link = &entry->dir->next;
    }
  *link = angle_head;
  set_include_chains (instance, quote_head, angle_head, builder->split);
}
