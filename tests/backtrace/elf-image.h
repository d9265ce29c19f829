// Test support for the backtrace tests: small ELF images built in memory
// with chosen sections, states that read one given file or image, and
// running a program to capture its output.
#ifndef TESTS_BACKTRACE_ELF_IMAGE_H
#define TESTS_BACKTRACE_ELF_IMAGE_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "backtrace/internal.h"

using Bytes = std::vector<unsigned char>;

struct ImageSection
{
  std::string name;
  uint32_t type;
  Bytes data;
  uint32_t link = 0;
  uint64_t flags = 0;
};

struct ImageSymbol
{
  std::string name;
  uint64_t value, size;
  int type;       // STT_FUNC, STT_OBJECT, ...
  uint16_t shndx; // 0 for undefined
};

// An ELF64 image of the host's byte order with a null section, SECTIONS in
// order (indexes from 1) and the section-name table last.
Bytes build_elf_image (const std::vector<ImageSection> &sections,
                       uint16_t type = 2);

// Symbol-table and string-table contents for SYMBOLS (a null symbol first).
std::pair<Bytes, Bytes> build_symbols (const std::vector<ImageSymbol> &symbols);

// Records what the library reports through its callbacks; one object
// serves as the data of the error, frame and symbol callbacks together.
struct ErrorLog
{
  std::vector<std::pair<std::string, int>> list; // error reports
  std::vector<std::string> frames; // "pc file line function", hex pc
  int symbol_calls = 0;
  std::string symbol_name;
  uintptr_t symbol_value = 0, symbol_size = 0;

  static void
  record (void *data, const char *msg, int errnum)
  {
    static_cast<ErrorLog *> (data)->list.emplace_back (msg, errnum);
  }
  static int frame (void *data, uintptr_t pc, const char *file, int line,
                    const char *function);
  static void symbol (void *data, uintptr_t pc, const char *name,
                      uintptr_t value, uintptr_t size);
};

// A fresh state that has read exactly one object (base address 0), as the
// loaded-object walk would: an image in memory or a file.  The result of
// bt_elf_read_object is stored in *RESULT.
bt_state *state_for_image (const Bytes &image, ErrorLog *errors, int *result);
bt_state *state_for_file (const std::string &path, ErrorLog *errors,
                          int *result);

// Runs a shell command and returns its standard output; *STATUS gets the
// exit status.
std::string run_command (const std::string &command, int *status = nullptr);

// Path of a program found in PATH, or "".
std::string find_program (const char *name);

#endif
