// The backends this build has, and the choice among them.
#pragma once

#include <span>
#include <string>

#include "machine/common/backend.h"
#include "machine/common/options.h"

namespace velmic {

// The backends built, in the order the automatic choice tries them.
using BackendTable = std::span<const Backend* const>;

// A backend whose library was not found when building is not in it.
BackendTable backends();

// The backend the command line asks for by its flag; else the first that can
// serve here and takes every backend option given. Null, with `error` set to
// one line, when none can.
const Backend* choose_backend(BackendTable backends, const Options& options, std::string& error);

}  // namespace velmic
