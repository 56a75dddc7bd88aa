#pragma once
// The host's last error is errno; these give the system's text for a code. Any thread.
#include <string>

namespace host
{
int GetLastError();
void SetLastError(int code);
// The system's text for the code; false when the system has none (its own "Unknown error N"
// counts as none).
bool GetSystemErrorText(int code, std::string& text);
} // namespace host
