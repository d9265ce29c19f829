// File helpers shared by the end-to-end tests.
#include "tests/support/files.h"

#include <dirent.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

// Inserting the buffer copies every byte to end of file; binary mode keeps them unchanged.
std::string
read_whole_file (const std::string &path)
{
  std::ifstream f (path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf ();
  return s.str ();
}

void
remove_tree (const std::string &path)
{
  if (DIR *d = opendir (path.c_str ()))
    {
      while (dirent *e = readdir (d))
        {
          std::string n = e->d_name;
          if (n == "." || n == "..")
            continue;
          std::string p = path + "/" + n;
          struct stat st;
          // lstat, not stat, so a link to a directory is unlinked, not entered.
          if (lstat (p.c_str (), &st) == 0 && S_ISDIR (st.st_mode))
            remove_tree (p);
          else
            unlink (p.c_str ());
        }
      closedir (d);
    }
  // Comes last, as rmdir only removes an empty directory; failures go unreported.
  rmdir (path.c_str ());
}
