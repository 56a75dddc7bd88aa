#pragma once
// The process's argument vector exactly as the entry point received it (program name first),
// read back from the system, so layers below the entry point need not be handed it. Empty when
// the system does not tell. Any thread.
#include "Runtime/Core/Containers/String.h"

#include <vector>

std::vector<core::string> GetProcessArguments();
