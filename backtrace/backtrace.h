// Stack backtraces with source positions: the library reads the running
// program's ELF symbols and DWARF debugging information and reports each
// frame through a caller-supplied callback.  It never prints or exits.
#ifndef BACKTRACE_BACKTRACE_H
#define BACKTRACE_BACKTRACE_H

#include <cstdint>

struct bt_state;

typedef int (*bt_frame_callback)(void *data, uintptr_t pc, const char *filename,
                                 int lineno, const char *function);
typedef void (*bt_error_callback)(void *data, const char *msg, int errnum);
typedef void (*bt_symbol_callback)(void *data, uintptr_t pc, const char *symname,
                                   uintptr_t symval, uintptr_t symsize);

bt_state *bt_create_state(const char *exe_path, int threaded,
                          bt_error_callback error_callback, void *data);
int bt_full_backtrace(bt_state *state, int skip, bt_frame_callback callback,
                      bt_error_callback error_callback, void *data);
int bt_resolve_pc(bt_state *state, uintptr_t pc, bt_frame_callback callback,
                  bt_error_callback error_callback, void *data);
int bt_lookup_symbol(bt_state *state, uintptr_t pc, bt_symbol_callback callback,
                     bt_error_callback error_callback, void *data);

#endif
