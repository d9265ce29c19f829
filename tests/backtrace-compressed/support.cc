// Test support for the compressed-debug-information tests.
#include "tests/backtrace-compressed/support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/wait.h>

#include "backtrace/decoders.h"

TempDir::TempDir (const char *tag)
{
  // An unset or empty TMPDIR falls back to /tmp.
  const char *tmp = getenv ("TMPDIR");
  std::string pattern
    = std::string (tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/" + tag
      + "-XXXXXX";
  // mkdtemp rewrites the XXXXXX suffix in place, so it needs a writable, NUL-terminated copy.
  std::vector<char> buf (pattern.begin (), pattern.end ());
  buf.push_back ('\0');
  // If mkdtemp fails, path stays empty and the destructor does nothing.
  if (mkdtemp (buf.data ()) != nullptr)
    path = buf.data ();
}

TempDir::~TempDir ()
{
  if (!path.empty ())
    {
      std::error_code ec;
      // The error_code overload keeps a failed removal from throwing inside a destructor.
      std::filesystem::remove_all (path, ec);
    }
}

Bytes
read_file (const std::string &path)
{
  std::ifstream in (path, std::ios::binary);
  // A file that cannot be opened gives an empty result.
  return Bytes (std::istreambuf_iterator<char> (in),
                std::istreambuf_iterator<char> ());
}

void
write_file (const std::string &path, const Bytes &bytes)
{
  std::ofstream out (path, std::ios::binary | std::ios::trunc);
  out.write (reinterpret_cast<const char *> (bytes.data ()),
             static_cast<std::streamsize> (bytes.size ()));
}

int
run_status (const std::string &command)
{
  int status = system (command.c_str ());
  // A failed system call, or a child stopped by a signal, gives -1.
  if (status == -1 || !WIFEXITED (status))
    return -1;
  return WEXITSTATUS (status);
}

Bytes
zlib_stream (const std::string &text)
{
  // zlib header 78 01, then a stored block with its final-block bit set.
  Bytes out = {0x78, 0x01, 0x01};
  size_t n = text.size ();
  // LEN and its ones' complement NLEN are written little-endian. Only their low 16 bits are kept,
  // so TEXT must be shorter than 65536 bytes.
  out.push_back (static_cast<unsigned char> (n));
  out.push_back (static_cast<unsigned char> (n >> 8));
  out.push_back (static_cast<unsigned char> (~n));
  out.push_back (static_cast<unsigned char> (~n >> 8));
  out.insert (out.end (), text.begin (), text.end ());
  uint32_t a
    = bt_adler32 (reinterpret_cast<const unsigned char *> (text.data ()), n);
  // The Adler-32 trailer is written big-endian.
  for (int i = 3; i >= 0; --i)
    out.push_back (static_cast<unsigned char> (a >> (8 * i)));
  return out;
}

std::string
build_id_hex (const std::string &file)
{
  std::string out
    = run_command ("readelf -n " + file + " | sed -n 's/.*Build ID: //p'");
  // Strips the newline and spaces that sed leaves after the hex digits.
  while (!out.empty () && (out.back () == '\n' || out.back () == ' '))
    out.pop_back ();
  return out;
}
