#pragma once
// Minimal text helpers until the full string utilities land. Call sites use only
// FormatBytes(x).c_str().
#include <cstdint>
#include <cstdio>
#include <string>

// Human-readable byte count: "511 B", "0.5 KB", "256.0 MB", "0.50 GB"; "Unknown" when negative.
inline std::string FormatBytes(int64_t n)
{
    char buffer[64];
    if (n < 0)
        return "Unknown";
    if (n < 512)
        std::snprintf(buffer, sizeof(buffer), "%lld B", static_cast<long long>(n));
    else if (n < 524288)
        std::snprintf(buffer, sizeof(buffer), "%01.1f KB", n / 1024.0);
    else
    {
        const int64_t k = n / 1024;
        if (k < 524288)
            std::snprintf(buffer, sizeof(buffer), "%01.1f MB", k / 1024.0);
        else
            std::snprintf(buffer, sizeof(buffer), "%01.2f GB", (k / 1024) / 1024.0);
    }
    return buffer;
}
