// Placeholder used until the stack walker is built: creating a state fails
// cleanly (no frames are ever reported).
#include "backtrace/backtrace.h"

bt_state *bt_create_state(const char *, int, bt_error_callback, void *) { return nullptr; }
int bt_full_backtrace(bt_state *, int, bt_frame_callback, bt_error_callback, void *) { return 0; }
int bt_resolve_pc(bt_state *, uintptr_t, bt_frame_callback, bt_error_callback, void *) { return 0; }
int bt_lookup_symbol(bt_state *, uintptr_t, bt_symbol_callback, bt_error_callback, void *) { return 0; }
