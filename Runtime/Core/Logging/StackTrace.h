#pragma once
// Text of the calling thread's native call stack, one line per frame:
// "0x<address> (<module>) [<file>:<line>] <symbol> \n" when source information exists, else
// "0x<address> (<module>) <symbol>\n"; "(<unknown>)" stands for a missing module name. Any thread
// may ask; walks are serialised by one lock. May be empty where no frame can be captured.
#include "Runtime/Core/Containers/String.h"

#include <cstdint>

void GetStackTrace(core::string& output, int framesToSkip);

// The frame formatting of the walker, open to tests. Empty for a zero address.
core::string FormatStackFrame(uint64_t address, const char* moduleName, const char* sourceFile,
                              int lineNumber, const char* symbolName);
