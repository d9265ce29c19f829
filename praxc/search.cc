// The include search chains of praxc: the directories of the include
// options (given to the chain builder while the options are handled), then
// the standard directories configured for the target, and the listing of
// the chains under -v.

#include "praxc/praxc.h"

#include <cstring>
#include <string>

#include "tovra-config.h"

namespace
{

// The compiler's own library directory as configured; a standard
// directory below it moves with the installation (-iprefix).
const char compiler_lib_dir[] = TOVRA_LIBDIR TOVRA_TARGET "/" TOVRA_VERSION "/";

// Adds each directory of the ':'-separated LIST as a system directory.
void
add_standard_dirs (const char *list)
{
  size_t lib_len = strlen (compiler_lib_dir);
  const char *p = list;
  while (*p)
    {
      const char *end = strchr (p, ':');
      if (!end)
        end = p + strlen (p);
      std::string dir (p, (size_t) (end - p));
      p = *end ? end + 1 : end;
      if (dir.empty ())
        continue;
      if (dir.compare (0, lib_len, compiler_lib_dir) == 0)
        {
          if (praxc.iprefix)
            dir = std::string (praxc.iprefix) + dir.substr (lib_len);
        }
      else if (praxc.sysroot)
        dir = "=" + dir;
      include_chains_add (praxc.chains, INCLUDE_CHAIN_SYSTEM, dir.c_str (),
                          false);
    }
}

} // namespace

void
install_include_chains (cpp_instance *cpp)
{
  if (!praxc.nostdinc)
    {
      if (praxc.lang == CL_CXX && !praxc.nostdinc_cxx)
        add_standard_dirs (TOVRA_CXX_INCLUDE_DIRS);
      add_standard_dirs (TOVRA_SYSTEM_INCLUDE_DIRS);
    }
  include_chains_install (praxc.chains, cpp,
                          cpp->settings.warn_missing_include_dirs != 0);
}

void
print_include_chains (cpp_instance *cpp)
{
  fprintf (stderr, "Quote includes (\"...\") look first in:\n");
  search_dir *dir = cpp->quote_chain;
  for (; dir && dir != cpp->angle_chain; dir = dir->next)
    fprintf (stderr, " %s\n", dir->name);
  fprintf (stderr, "All includes (<...> and \"...\") then look in:\n");
  for (; dir; dir = dir->next)
    fprintf (stderr, " %s%s\n", dir->name,
             dir->sysp ? "" : " (not a system directory)");
  fprintf (stderr, "End of the include search list.\n");
}
