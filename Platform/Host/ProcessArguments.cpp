/*
 * Splits the NUL-separated bytes of /proc/self/cmdline into one string per argument, so an empty
 * argument keeps its place.
 */
#include "Platform/Host/ProcessArguments.h"

#include <cstdio>

std::vector<core::string> GetProcessArguments()
{
    std::vector<core::string> arguments;
    FILE* file = std::fopen("/proc/self/cmdline", "rb");
    if (file == nullptr)
        return arguments;
    core::string current;
    bool pending = false;
    int c;
    while ((c = std::fgetc(file)) != EOF)
    {
        if (c == '\0')
        {
            arguments.push_back(current);
            current.clear();
            pending = false;
        }
        else
        {
            current.push_back(static_cast<char>(c));
            pending = true;
        }
    }
    // Each NUL has already closed its argument; only trailing bytes without one are left to add.
    if (pending)
        arguments.push_back(current);
    std::fclose(file);
    return arguments;
}
