// Stack backtraces with source positions: the library reads the running
// program's ELF symbols and DWARF debugging information and reports each
// frame through a caller-supplied callback.  It never prints or exits.
#ifndef BACKTRACE_BACKTRACE_H
#define BACKTRACE_BACKTRACE_H

#include <cstdint>

struct bt_state;

// Callbacks get the caller's DATA pointer unchanged.
//  - Frame: one call per frame, inlined calls innermost first; unknown parts
//    are null and line 0; the texts live as long as the process.  A non-zero
//    result stops the walk and becomes its result.
//  - Error: ERRNUM > 0 is the system's error number of a failed call (MSG
//    names the call or the path); 0 marks malformed or unsupported data; -1
//    marks information only.  MSG is valid during the call only.
//  - Symbol: a lookup that finds nothing passes null, 0 and 0.

typedef int (*bt_frame_callback) (void *data, uintptr_t pc,
                                  const char *filename, int lineno,
                                  const char *function);
typedef void (*bt_error_callback) (void *data, const char *msg, int errnum);
typedef void (*bt_symbol_callback) (void *data, uintptr_t pc,
                                    const char *symname, uintptr_t symval,
                                    uintptr_t symsize);

// A new state, or null (after an "mmap" error report).  EXE_PATH may be
// null: the running program is then found through the system.  A state is
// never freed.
bt_state *bt_create_state (const char *exe_path, int threaded,
                           bt_error_callback error_callback, void *data);
// Walks the calling thread's stack, leaving out SKIP frames above the
// caller; returns the last frame callback's result.
int bt_full_backtrace (bt_state *state, int skip, bt_frame_callback callback,
                       bt_error_callback error_callback, void *data);
// Reports the frames of one address; 0 when the state could not be set up.
int bt_resolve_pc (bt_state *state, uintptr_t pc, bt_frame_callback callback,
                   bt_error_callback error_callback, void *data);
// Looks an address up in the symbol tables; 0 when the state could not be
// set up, else 1.
int bt_lookup_symbol (bt_state *state, uintptr_t pc,
                      bt_symbol_callback callback,
                      bt_error_callback error_callback, void *data);

#endif
