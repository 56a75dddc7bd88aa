#pragma once
// Machine facts read from the host's text files (/proc, /sys, /etc). Every file is read under
// one root folder ("" = the real root) that tests move to a fake tree, and at most a bounded
// number of bytes, so an odd or endless file never costs more than that. The parsers take the
// text as given and check every length; none of them allocates more than its input.
// Any thread may call; the root is set by tests before use.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

inline std::string& SystemFactsRootOverride()
{
    static std::string root;
    return root;
}

constexpr size_t kMaxSystemFactBytes = 1 << 20;

// The file's first bytes (at most maxBytes); empty when it cannot be read.
inline std::string ReadSystemFactFile(const char* absolutePath, size_t maxBytes = kMaxSystemFactBytes)
{
    const std::string path = SystemFactsRootOverride() + absolutePath;
    std::string text;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buffer[4096];
    while (text.size() < maxBytes)
    {
        const size_t want = std::min(sizeof(buffer), maxBytes - text.size());
        const ssize_t n = read(fd, buffer, want);
        if (n <= 0)
            break;
        text.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return text;
}

inline bool IsFactSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Spaces, tabs and line ends removed at both ends.
inline std::string TrimSystemFact(std::string_view text)
{
    size_t begin = 0, end = text.size();
    while (begin < end && IsFactSpace(text[begin]))
        ++begin;
    while (end > begin && IsFactSpace(text[end - 1]))
        --end;
    return std::string(text.substr(begin, end - begin));
}

// The value of the first "field<spaces>: value" line of /proc/cpuinfo text, or empty.
inline std::string ParseCpuInfoField(std::string_view text, std::string_view field)
{
    size_t lineStart = 0;
    while (lineStart < text.size())
    {
        size_t lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string_view::npos)
            lineEnd = text.size();
        const std::string_view line = text.substr(lineStart, lineEnd - lineStart);
        const size_t colon = line.find(':');
        if (colon != std::string_view::npos && TrimSystemFact(line.substr(0, colon)) == field)
            return TrimSystemFact(line.substr(colon + 1));
        lineStart = lineEnd + 1;
    }
    return {};
}

// The value of KEY=value in os-release text, one level of single or double quotes removed
// (with the backslash escapes of double quotes), or empty.
inline std::string ParseOsReleaseField(std::string_view text, std::string_view key)
{
    size_t lineStart = 0;
    while (lineStart < text.size())
    {
        size_t lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string_view::npos)
            lineEnd = text.size();
        std::string_view line = text.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
        if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != '=')
            continue;
        std::string_view value = line.substr(key.size() + 1);
        while (!value.empty() && (value.back() == '\r' || IsFactSpace(value.back())))
            value.remove_suffix(1);
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
        {
            const char quote = value.front();
            value = value.substr(1, value.size() - 2);
            std::string out;
            for (size_t i = 0; i < value.size(); ++i)
            {
                if (quote == '"' && value[i] == '\\' && i + 1 < value.size())
                    ++i;
                out += value[i];
            }
            return out;
        }
        return std::string(value);
    }
    return {};
}

// The first three dot-separated numbers of a kernel release ("6.1.55-amd64": 6, 1, 55); missing
// numbers are 0. Digits beyond what fits are ignored rather than overflowing.
inline void ParseKernelRelease(std::string_view release, unsigned numbers[3])
{
    numbers[0] = numbers[1] = numbers[2] = 0;
    size_t i = 0;
    for (int n = 0; n < 3; ++n)
    {
        if (i >= release.size() || release[i] < '0' || release[i] > '9')
            return;
        unsigned value = 0;
        while (i < release.size() && release[i] >= '0' && release[i] <= '9')
        {
            if (value < 100000000u)
                value = value * 10 + static_cast<unsigned>(release[i] - '0');
            ++i;
        }
        numbers[n] = value;
        if (i >= release.size() || release[i] != '.')
            return;
        ++i;
    }
}
