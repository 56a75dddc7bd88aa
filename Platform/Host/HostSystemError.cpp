#include "Platform/Host/HostSystemError.h"

#include <cerrno>
#include <cstring>

namespace host
{
int GetLastError()
{
    return errno;
}

void SetLastError(int code)
{
    errno = code;
}

bool GetSystemErrorText(int code, std::string& text)
{
    char buffer[256];
    // The GNU form: returns the text, which may be a static string rather than the buffer.
    const char* message = strerror_r(code, buffer, sizeof(buffer));
    if (message == nullptr || message[0] == '\0' || std::strncmp(message, "Unknown error", 13) == 0)
    {
        text.clear();
        return false;
    }
    text = message;
    return true;
}
} // namespace host
