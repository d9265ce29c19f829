// The driver's link to the option machinery's handler of CL_COMMON options,
// in a file of its own because the handler's header and the driver's header
// both use the global name base_name_length.
#include "tovra/opts.h"
#include "tovra/opts/common-handler.h"

option_handler_fn
driver_common_option_handler ()
{
  return common_handle_option;
}
