// The backends this build has, and the choice among them.
#pragma once

#include <string>

#include "platform/backend.h"
#include "platform/options.h"

namespace velmic {

// In the order of the automatic choice. A backend whose library was not
// found when building is not in it.
BackendTable backends();

// The backend the command line asks for by its flag; else the first that can
// serve here and takes every backend option given. Null, with `error` set to
// one line, when none can.
const Backend* choose_backend(BackendTable backends, const Options& options, std::string& error);

}  // namespace velmic
