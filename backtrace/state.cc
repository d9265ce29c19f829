// The backtrace state and its entry points: creating a state, walking the
// calling thread's stack with the C++ runtime's unwinder, resolving one
// address into frames and looking an address up in the symbol tables.
#include <cstring>
#include <unwind.h>

#include "backtrace/internal.h"

bt_state *
bt_create_state (const char *exe_path, int threaded,
                 bt_error_callback error_callback, void *data)
{
  // The record is carved while a zeroed copy on the stack serves as the
  // allocator's state, so the rest of the first page stays on its free list.
  bt_state init;
  memset (&init, 0, sizeof init);
  init.exe_path = exe_path;
  init.threaded = threaded;
  void *mem = bt_page_alloc (&init, sizeof (bt_state), error_callback, data);
  if (mem == nullptr)
    return nullptr;
  bt_state *state = static_cast<bt_state *> (mem);
  memcpy (state, &init, sizeof init);
  return state;
}

namespace
{

// Stands in for a missing error callback, so that readers need not check.
void
ignore_error (void *, const char *, int)
{
}

struct walk_record
{
  int skip;
  bt_state *state;
  bt_frame_callback callback;
  bt_error_callback error_callback;
  void *data;
  int result;
  int can_alloc;
};

_Unwind_Reason_Code
bt_unwind_frame_step (struct _Unwind_Context *context, void *vdata)
{
  walk_record *walk = static_cast<walk_record *> (vdata);
  int ip_before_insn = 0;
  uintptr_t pc = _Unwind_GetIPInfo (context, &ip_before_insn);
  if (walk->skip > 0)
    {
      --walk->skip;
      return _URC_NO_REASON;
    }
  // A return address minus one lies inside the call instruction; a frame
  // interrupted by a signal points at the interrupted instruction itself.
  if (!ip_before_insn)
    --pc;
  if (walk->can_alloc)
    walk->result = bt_resolve_pc (walk->state, pc, walk->callback,
                                  walk->error_callback, walk->data);
  else
    walk->result = walk->callback (walk->data, pc, nullptr, 0, nullptr);
  return walk->result != 0 ? _URC_END_OF_STACK : _URC_NO_REASON;
}

} // namespace

__attribute__ ((noinline)) int
bt_full_backtrace (bt_state *state, int skip, bt_frame_callback callback,
                   bt_error_callback error_callback, void *data)
{
  walk_record walk;
  // The first frame the unwinder reports is this function's own.
  walk.skip = skip < 0 ? 1 : skip + 1;
  walk.state = state;
  walk.callback = callback;
  walk.error_callback = error_callback;
  walk.data = data;
  walk.result = 0;
  void *probe = bt_page_alloc (state, 4096, nullptr, nullptr);
  if (probe != nullptr)
    {
      bt_page_free (state, probe, 4096, nullptr, nullptr);
      walk.can_alloc = 1;
    }
  else
    {
      walk.can_alloc = 0;
    }
  _Unwind_Backtrace (bt_unwind_frame_step, &walk);
  return walk.result;
}

int
bt_resolve_pc (bt_state *state, uintptr_t pc, bt_frame_callback callback,
               bt_error_callback error_callback, void *data)
{
  if (error_callback == nullptr)
    error_callback = ignore_error;
  if (!bt_ensure_ready (state, error_callback, data))
    return 0;
  bt_resolver_fn fn = bt_atomic_load (state, &state->pc_to_line_fn);
  return fn (state, pc, callback, error_callback, data);
}

int
bt_lookup_symbol (bt_state *state, uintptr_t pc, bt_symbol_callback callback,
                  bt_error_callback error_callback, void *data)
{
  if (error_callback == nullptr)
    error_callback = ignore_error;
  if (!bt_ensure_ready (state, error_callback, data))
    return 0;
  bt_symbol_fn fn = bt_atomic_load (state, &state->symbol_fn);
  if (fn == nullptr)
    fn = bt_no_symbols_stub;
  fn (state, pc, callback, error_callback, data);
  return 1;
}

void
bt_symbol_to_frame (void *adapter, uintptr_t pc, const char *symname, uintptr_t,
                    uintptr_t)
{
  bt_symbol_adapter *a = static_cast<bt_symbol_adapter *> (adapter);
  a->result = a->frame_callback (a->data, pc, nullptr, 0, symname);
}

void
bt_symbol_error_to_frame (void *adapter, const char *msg, int errnum)
{
  bt_symbol_adapter *a = static_cast<bt_symbol_adapter *> (adapter);
  if (a->error_callback != nullptr)
    a->error_callback (a->data, msg, errnum);
}
