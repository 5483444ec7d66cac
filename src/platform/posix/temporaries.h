// The POSIX backend's list of the process's temporary files
// (temporaries.cpp), for the backend's other files that make one.
#pragma once

#include <functional>
#include <string>

#include "platform/status.h"

namespace sys {

// Runs `make`, which creates `name` exclusively, and lists the file once it
// is made, in one step: an interrupt sees neither or both. Errno stays as
// `make` left it.
Status make_listed(const std::string& name, const std::function<Status()>& make);

} // namespace sys
