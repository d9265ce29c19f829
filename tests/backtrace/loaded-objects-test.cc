// Tests of the walk over the process's loaded objects: a shared object
// opened with dlopen under a relative name ("./lib.so", "dir/lib.so") is
// read like any other, so that its frames are named from its own DWARF.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <link.h>
#include <string>
#include <unistd.h>

#include "backtrace/debug-files.h"
#include "elf-image.h"

namespace
{

// The name under which the loaded objects' walk reports the object that
// holds ADDRESS.
std::string
loaded_name_of (const void *address)
{
  struct Find
  {
    uintptr_t address;
    std::string name;
    static int
    each (struct dl_phdr_info *info, size_t, void *data)
    {
      Find *f = static_cast<Find *> (data);
      for (int i = 0; i < info->dlpi_phnum; ++i)
        {
          const ElfW (Phdr) &p = info->dlpi_phdr[i];
          uintptr_t start = info->dlpi_addr + p.p_vaddr;
          if (p.p_type == PT_LOAD && f->address >= start
              && f->address < start + p.p_memsz)
            f->name = info->dlpi_name != nullptr ? info->dlpi_name : "";
        }
      return 0;
    }
  } find{reinterpret_cast<uintptr_t> (address), ""};
  dl_iterate_phdr (Find::each, &find);
  return find.name;
}

TEST (BacktraceLoadedObjects, RelativeNamesAreOpenedAsGiven)
{
  std::string fixture = std::string (BT_FIXTURE_DIR) + "/libbt-relative.so";
  if (access (fixture.c_str (), R_OK) != 0)
    GTEST_SKIP () << "no fixture libbt-relative.so (clang++ not found)";
  char tmpl[] = "/tmp/bt-relative-XXXXXX";
  ASSERT_NE (mkdtemp (tmpl), nullptr);
  std::string dir = tmpl;
  // Two copies, so that each name loads an object of its own.
  int status = 0;
  run_command ("mkdir -p " + dir + "/root " + dir + "/sub && cp " + fixture
                 + " " + dir + "/librel.so && cp " + fixture + " " + dir
                 + "/sub/librel.so",
               &status);
  ASSERT_EQ (status, 0);
  char saved_cwd[PATH_MAX];
  ASSERT_NE (getcwd (saved_cwd, sizeof saved_cwd), nullptr);
  ASSERT_EQ (chdir (dir.c_str ()), 0);
  // No installed debug files take part.
  const char *saved_root = bt_debug_root;
  std::string root = dir + "/root";
  bt_debug_root = root.c_str ();

  for (const char *name : {"./librel.so", "sub/librel.so"})
    {
      SCOPED_TRACE (name);
      void *handle = dlopen (name, RTLD_NOW | RTLD_LOCAL);
      ASSERT_NE (handle, nullptr) << dlerror ();
      void *function = dlsym (handle, "bt_relative_function");
      ASSERT_NE (function, nullptr);
      // The walk reports the object under the relative name it was opened
      // with.
      EXPECT_EQ (loaded_name_of (function), name);

      // A fresh state reads the objects loaded now.
      ErrorLog log;
      bt_state *state = bt_create_state (nullptr, 0, ErrorLog::record, &log);
      ASSERT_NE (state, nullptr);
      uintptr_t pc = reinterpret_cast<uintptr_t> (function) + 1;
      bt_resolve_pc (state, pc, ErrorLog::frame, ErrorLog::record, &log);
      ASSERT_EQ (log.frames.size (), 1u);
      const std::string &frame = log.frames[0];
      EXPECT_NE (frame.find ("relative-lib.cc "), std::string::npos) << frame;
      EXPECT_EQ (frame.substr (frame.size () - 21), " bt_relative_function")
        << frame;
      EXPECT_EQ (frame.find (" 0 "), std::string::npos) << frame;
      for (const auto &e : log.list)
        EXPECT_LT (e.second, 1) << e.first;
    }

  bt_debug_root = saved_root;
  ASSERT_EQ (chdir (saved_cwd), 0);
  run_command ("rm -rf " + dir);
}

} // namespace
