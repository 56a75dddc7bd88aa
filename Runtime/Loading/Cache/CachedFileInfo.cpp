/*
 * Turns cache times and file lists into short line-based texts and back, and stores them as
 * "__info" in a given folder. Reading goes through ReadInfoText, which limits the size, then a
 * parser that takes one line at a time from LineReader and bounds each number through
 * ParseInteger. Writing formats the text first and hands it to WriteInfoText. The functions keep
 * no shared state; failure is reported as false by the readers and as 0 by the writers.
 */
#include "Runtime/Loading/Cache/CachedFileInfo.h"

#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Loading/FileSystem.h"

#include <limits>

namespace
{
// Splits at '\n'; a last line without '\n' counts when it is not empty.
class LineReader
{
public:
    LineReader(const char* text, size_t size) : m_Text(text), m_Size(size) {}

    // The line points into the caller's text, without its '\n' and without a terminating zero, so
    // it must be used with its length. Empty lines in between count: "a\n\nb" gives "a", "" and
    // "b". A '\r' stays part of the line and makes a number fail.
    bool Next(const char*& line, size_t& length)
    {
        if (m_Position >= m_Size)
            return false;
        line = m_Text + m_Position;
        size_t end = m_Position;
        while (end < m_Size && m_Text[end] != '\n')
            ++end;
        length = end - m_Position;
        // Steps over the '\n' but not past the end, so "a\n" gives one line and not a second empty
        // one.
        m_Position = end < m_Size ? end + 1 : end;
        return true;
    }

private:
    const char* m_Text;
    size_t m_Size;
    size_t m_Position = 0;
};

// An optional sign and decimal digits, nothing else; false on overflow of the range.
bool ParseInteger(const char* line, size_t length, int64_t minimum, uint64_t maximum, bool& negative,
                  uint64_t& magnitude)
{
    size_t i = 0;
    negative = false;
    if (i < length && (line[i] == '-' || line[i] == '+'))
        negative = line[i++] == '-';
    // An empty line or a sign alone is not a number.
    if (i == length)
        return false;
    // The magnitude of the minimum, computed without overflowing it.
    const uint64_t limit = !negative ? maximum : minimum >= 0 ? 0 : static_cast<uint64_t>(-(minimum + 1)) + 1;
    // For a minimum of -2147483648 the limit is 2147483647 + 1 = 2147483648; for a minimum of 0 a
    // negative number may only be zero.
    magnitude = 0;
    for (; i < length; ++i)
    {
        const char c = line[i];
        if (c < '0' || c > '9')
            return false;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        // Tested before multiplying, so the magnitude cannot wrap. With a limit of 2147483647 the
        // tenth is 214748364 and the last digit 7: "2147483648" reaches 214748364 and is refused
        // because 8 > 7.
        if (magnitude > limit / 10 || (magnitude == limit / 10 && digit > limit % 10))
            return false;
        magnitude = magnitude * 10 + digit;
    }
    return true;
}

// "-0" is accepted as 0, while "-5" already fails in ParseInteger. The output is untouched when
// that call fails.
bool ParseUInt64(const char* line, size_t length, uint64_t& out)
{
    bool negative = false;
    uint64_t magnitude = 0;
    if (!ParseInteger(line, length, 0, std::numeric_limits<uint64_t>::max(), negative, magnitude))
        return false;
    out = negative ? 0 : magnitude;
    return !negative || magnitude == 0;
}

// The maximum must not be negative, since it is passed on as an unsigned magnitude.
bool ParseInt64(const char* line, size_t length, int64_t minimum, int64_t maximum, int64_t& out)
{
    bool negative = false;
    uint64_t magnitude = 0;
    if (!ParseInteger(line, length, minimum, static_cast<uint64_t>(maximum), negative, magnitude))
        return false;
    // Negated as an unsigned number, because the magnitude of the smallest int64_t does not fit
    // the signed type.
    out = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    return true;
}

// Gives the complete text or none: on any failure the output is empty. An empty file is a failure
// as well.
bool ReadInfoText(const core::string& folder, core::string& text)
{
    text.clear();
    File file;
    if (!file.Open(FileEntry(JoinPath(folder, "__info")), kFileRead))
    {
        file.Close();
        return false;
    }
    const uint64_t size = file.Size();
    // The size is judged before the buffer is allocated, so an oversized file costs no memory.
    bool ok = size > 0 && size <= kMaxCacheInfoFileSize;
    if (ok)
    {
        text.resize(static_cast<size_t>(size));
        uint64_t read = 0;
        // A read that succeeds but returns fewer bytes than the file's size is refused, as the
        // text would be cut off.
        ok = file.Read(size, text.data(), &read) && read == size;
    }
    file.Close();
    if (!ok)
        text.clear();
    return ok;
}

// Returning 0 for failure is unambiguous because both formatters produce at least three lines, so
// a written text is never empty.
size_t WriteInfoText(const core::string& folder, const core::string& text)
{
    const core::string path = JoinPath(folder, "__info");
    File file;
    uint64_t written = 0;
    const bool ok = file.Open(FileEntry(path), kFileWrite) && file.Write(text.size(), text.data(), &written) &&
                    written == text.size();
    // Closed even when opening or writing failed, and a failed close counts as a failed write.
    const bool closed = file.Close();
    if (!ok || !closed)
        return 0;
    FileEntry(path).SetFileFlags(10, 10);
    return text.size();
}
} // namespace

// The casts make the arguments match "%llu" where uint64_t is another type than unsigned long
// long. Times 5 and 3 give "5\n1\n3\n".
core::string FormatCacheInfo(uint64_t expirationTime, uint64_t oldestTime)
{
    return Format("%llu\n%d\n%llu\n", static_cast<unsigned long long>(expirationTime), 1,
                  static_cast<unsigned long long>(oldestTime));
}

bool ParseCacheInfo(const char* text, size_t size, CacheInfo& out)
{
    LineReader lines(text, size);
    const char* line = nullptr;
    size_t length = 0;
    uint64_t expiration = 0;
    if (!lines.Next(line, length) || !ParseUInt64(line, length, expiration))
        return false;
    out.expirationTime = expiration;
    if (!lines.Next(line, length))
        return true;
    // The version is checked but not handed out; any 32-bit number from 1 up passes.
    int64_t version = 0;
    if (!ParseInt64(line, length, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
                    version) ||
        version < 1)
        return false;
    uint64_t oldest = 0;
    if (!lines.Next(line, length) || !ParseUInt64(line, length, oldest))
        return false;
    out.oldestTime = oldest;
    return true;
}

// Each name takes one line, so a name must not contain '\n', or it would read back as two.
core::string FormatCachedFileInfo(const std::vector<core::string>& files, int32_t time)
{
    core::string text = Format("-1\n%d\n%d\n", time, static_cast<int>(files.size()));
    for (const core::string& name : files)
    {
        text += name;
        text += '\n';
    }
    return text;
}

// The list is emptied at the start, but the time is written only on success, so a failed parse
// leaves the caller's time alone.
bool ParseCachedFileInfo(const char* text, size_t size, int32_t& time, std::vector<core::string>& files)
{
    files.clear();
    LineReader lines(text, size);
    const char* line = nullptr;
    size_t length = 0;
    constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    int64_t marker = 0;
    // Any negative 32-bit number is accepted as the marker, not just the -1 that the formatter
    // writes.
    if (!lines.Next(line, length) || !ParseInt64(line, length, kMin, kMax, marker) || marker >= 0)
        return false;
    int64_t lastUsed = 0;
    if (!lines.Next(line, length) || !ParseInt64(line, length, kMin, kMax, lastUsed))
        return false;
    int64_t count = 0;
    if (!lines.Next(line, length) || !ParseInt64(line, length, kMin, kMax, count) || count < 0)
        return false;
    // Names are collected as they are found, never reserved from the count a file claims.
    for (int64_t i = 0; i < count; ++i)
    {
        // Running out of lines ends the loop, so a claimed count of 99999999 with no names stops
        // on the first pass. Names already collected are dropped, so that no partial list gets
        // out.
        if (!lines.Next(line, length))
        {
            files.clear();
            return false;
        }
        files.emplace_back(line, length);
    }
    time = static_cast<int32_t>(lastUsed);
    return true;
}

size_t WriteCachedFileInfo(const core::string& itemPath, const std::vector<core::string>& files, int32_t time)
{
    return WriteInfoText(itemPath, FormatCachedFileInfo(files, time));
}

// A missing, oversized or malformed file all give false; LoadFromCache treats them alike and
// removes the item.
bool ReadCachedFileInfo(const core::string& itemPath, int32_t& time, std::vector<core::string>& files)
{
    core::string text;
    if (!ReadInfoText(itemPath, text))
        return false;
    return ParseCachedFileInfo(text.data(), text.size(), time, files);
}

size_t WriteCacheInfoFile(const core::string& cacheFolder, uint64_t expirationTime, uint64_t oldestTime)
{
    return WriteInfoText(cacheFolder, FormatCacheInfo(expirationTime, oldestTime));
}

bool ReadCacheInfoFile(const core::string& cacheFolder, CacheInfo& out)
{
    core::string text;
    if (!ReadInfoText(cacheFolder, text))
        return false;
    return ParseCacheInfo(text.data(), text.size(), out);
}
