// pixels.h: the pixel section: decodes each row's pixel codes through the symbol table
// into the load's row buffer and hands the row to the host's rowCallback.
#pragma once

#include <xpmfilter/xpmfilter.h>
#include "reader/load_state.h"

namespace xpmfilter {

// 1 when every row was delivered and accepted; -7 when the section is cut short or
// uses a code no color line defined; otherwise rowCallback's result other than 1.
// Rows delivered before a failure stay delivered. May pass on an exception from
// rowCallback.
StatusCode xpmReadPixels(LoadState &state, const LoadRequest *request);

}  // namespace xpmfilter
