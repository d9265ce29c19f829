// Test support for the compressed-debug-information tests: temporary
// folders, files, running commands, and small zlib streams made by hand.
#ifndef TESTS_BACKTRACE_COMPRESSED_SUPPORT_H
#define TESTS_BACKTRACE_COMPRESSED_SUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "tests/backtrace/elf-image.h"

// A folder under the temporary directory, removed with its contents.
struct TempDir
{
  std::string path;
  explicit TempDir (const char *tag);
  ~TempDir ();
  TempDir (const TempDir &) = delete;
  TempDir &operator= (const TempDir &) = delete;
};

Bytes read_file (const std::string &path);
void write_file (const std::string &path, const Bytes &bytes);
// Exit status of a shell command (-1 when it did not exit).
int run_status (const std::string &command);
// The build-id of the object FILE in lower-case hexadecimal (as readelf
// shows it), or "".
std::string build_id_hex (const std::string &file);
// A zlib stream of TEXT in one stored block, with its Adler-32 trailer.
Bytes zlib_stream (const std::string &text);

#endif
