/*
 * Turns a crashed process into a text log and a binary dump, working with fixed static buffers and
 * direct system calls so that the reporting functions can run in a signal handler.
 * PrepareCrashReport has to run earlier, in normal code, because it caches what a handler cannot
 * look up: the time offset, the user name and a loaded unwinder. The log writers send their text
 * through CrashLogPrintf into one shared buffer, and CrashLogFlush must be called at the end to
 * push out the tail. WriteMiniDump uses a second buffer and writes length-prefixed records in
 * sequence, then flushes and closes the file itself. Both outputs learn about modules and memory
 * from /proc/self/maps and read crash memory through the kernel. The static state has no locking,
 * so one thread at a time may produce a report.
 */
#include "Platform/Windows/CrashReport.h"

#include "Platform/Windows/CrashDump.h"
#include "Platform/Windows/FileVersionInfo.h"
#include "Runtime/Core/Utilities/UnicodeCodec.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <execinfo.h>
#include <fcntl.h>
#include <new>
#include <pwd.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

namespace nimbo
{
namespace
{
constexpr size_t kTextBufferSize = 8192;
// Equals kTextBufferSize minus 1024. A fill at or below this mark leaves at least 1024 bytes for
// the next line, terminator included.
constexpr size_t kFlushThreshold = 7168;
constexpr size_t kMaxLineLength = 1024; // the system formatter's limit per call

// Log text waiting to be written. s_TextFill is the offset of its terminating NUL, which is where
// the next line starts.
char s_Text[kTextBufferSize];
size_t s_TextFill = 0;

// Seconds east of UTC, added to Unix times before formatting. It stays 0, meaning UTC, until
// PrepareCrashReport runs.
int64_t s_LocalTimeOffset = 0;
char s_UserName[199] = "Unknown";

size_t Length(const char* text)
{
    size_t length = 0;
    while (text[length] != '\0')
        ++length;
    return length;
}

// Cuts text to size - 1 characters and terminates the result. A size of 0 writes nothing, not even
// the terminator.
void Copy(char* out, size_t size, const char* text)
{
    if (size == 0)
        return;
    size_t i = 0;
    for (; text[i] != '\0' && i + 1 < size; ++i)
        out[i] = text[i];
    out[i] = '\0';
}

// Appends to out (of size), keeping it NUL-terminated.
void Append(char* out, size_t size, const char* text)
{
    // A full buffer has used == size - 1, so Copy gets a size of 1 and just rewrites the NUL: text
    // that does not fit is dropped silently.
    const size_t used = Length(out);
    if (used < size)
        Copy(out + used, size - used, text);
}

// Bounded sink for the formatter. Put keeps one byte back for the terminator and drops characters
// once the rest is full, so length counts what was stored, not what the format would have produced
// as snprintf does.
struct Output
{
    char* out;
    size_t size;
    size_t length = 0;
    void Put(char c)
    {
        if (length + 1 < size)
            out[length++] = c;
    }
};

// Pads to width on one side; a text longer than width is written whole. With width 4, "ab" becomes
// "  ab", or "ab  " when left is set. Padding on the right uses spaces whatever pad says, since
// trailing zeros would change a number.
void PutPadded(Output& output, const char* digits, size_t count, int width, bool left, char pad)
{
    if (!left)
        for (int i = static_cast<int>(count); i < width; ++i)
            output.Put(pad);
    for (size_t i = 0; i < count; ++i)
        output.Put(digits[i]);
    if (left)
        for (int i = static_cast<int>(count); i < width; ++i)
            output.Put(' ');
}

// Reads a /proc file into buffer with plain reads; returns the length.
size_t ReadProcFile(const char* path, char* buffer, size_t size)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    size_t used = 0;
    // One read may return less than asked for a /proc file, so reading goes on until end of file,
    // an error or a full buffer. One byte stays free for the terminator.
    while (used + 1 < size)
    {
        const ssize_t got = read(fd, buffer + used, size - 1 - used);
        if (got <= 0)
            break;
        used += static_cast<size_t>(got);
    }
    close(fd);
    buffer[used] = '\0';
    return used;
}

// The kB figure after "name:" in a /proc status-style text; 0 when absent.
uint64_t ProcField(const char* text, const char* name)
{
    const size_t nameLength = Length(name);
    for (const char* line = text; *line != '\0';)
    {
        // The colon test keeps a name from matching a longer field that merely starts with it. For
        // "VmSize:\t  1234 kB" the blanks are skipped and 1234 is returned; callers multiply by
        // 1024 to get bytes.
        if (strncmp(line, name, nameLength) == 0 && line[nameLength] == ':')
        {
            const char* p = line + nameLength + 1;
            while (*p == ' ' || *p == '\t')
                ++p;
            uint64_t value = 0;
            while (*p >= '0' && *p <= '9')
                value = value * 10 + static_cast<uint64_t>(*p++ - '0');
            return value;
        }
        const char* next = strchr(line, '\n');
        if (next == nullptr)
            break;
        line = next + 1;
    }
    return 0;
}

// 0 bytes gives 0, 1 byte gives 1, 1048576 gives 1 and 1048577 gives 2.
unsigned RoundUpMegabytes(uint64_t bytes)
{
    return static_cast<unsigned>((bytes + 1048575) / 1048576);
}

// Line-by-line reader of /proc/self/maps over a fixed buffer; a line longer than the buffer is
// cut, the rest of it skipped.
class MapsReader
{
public:
    MapsReader() : m_File(open("/proc/self/maps", O_RDONLY | O_CLOEXEC)) {}
    ~MapsReader()
    {
        if (m_File >= 0)
            close(m_File);
    }
    bool IsOpen() const { return m_File >= 0; }

    struct Line
    {
        uint64_t start, end, offset;
        bool readable;
        // Points into the reader's own buffer, so it is valid only until the next call of Next and
        // must be copied to be kept.
        const char* path; // empty for an anonymous mapping
    };

    // Parses one line in place. "7f00-7f40 r-xp 00001000 08:01 99   /lib/a.so" gives start 0x7f00,
    // end 0x7f40 (one past the last byte), offset 0x1000, readable true and the path. Returns
    // false at the end of the file, or at once if it could not be opened.
    bool Next(Line& line)
    {
        char* text = NextText();
        if (text == nullptr)
            return false;
        line = Line{};
        line.path = "";
        char* p = text;
        line.start = Hex(p);
        if (*p == '-')
            ++p;
        line.end = Hex(p);
        Skip(p);
        line.readable = *p == 'r';
        while (*p != '\0' && *p != ' ')
            ++p;
        Skip(p);
        line.offset = Hex(p);
        for (int field = 0; field < 2; ++field) // device and inode
        {
            Skip(p);
            while (*p != '\0' && *p != ' ')
                ++p;
        }
        Skip(p);
        // The path is the whole rest of the line, so a path with spaces in it stays in one piece.
        line.path = p;
        return true;
    }

private:
    static void Skip(char*& p)
    {
        while (*p == ' ')
            ++p;
    }
    // Reads lowercase digits, the form the kernel prints here, and leaves p on the first character
    // that is not one. No digits at all gives 0.
    static uint64_t Hex(char*& p)
    {
        uint64_t value = 0;
        for (;; ++p)
        {
            const char c = *p;
            if (c >= '0' && c <= '9')
                value = value * 16 + static_cast<uint64_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                value = value * 16 + static_cast<uint64_t>(c - 'a' + 10);
            else
                return value;
        }
    }
    // Moves the unread tail to the front of the buffer, then reads more behind it. This shifts
    // text that earlier line pointers refer to. Returns false at end of file, on an error or when
    // the buffer has no room left.
    bool Fill()
    {
        if (m_Start > 0)
        {
            memmove(m_Buffer, m_Buffer + m_Start, m_End - m_Start);
            m_End -= m_Start;
            m_Start = 0;
        }
        // The last byte is never filled by a read, because NextText may have to put a terminator
        // at m_Buffer[m_End].
        if (m_File < 0 || m_End >= sizeof(m_Buffer) - 1)
            return false;
        const ssize_t got = read(m_File, m_Buffer + m_End, sizeof(m_Buffer) - 1 - m_End);
        if (got <= 0)
            return false;
        m_End += static_cast<size_t>(got);
        return true;
    }
    // Returns the next line with its newline replaced by a NUL, reading more only when no complete
    // line is buffered.
    char* NextText()
    {
        for (;;)
        {
            char* start = m_Buffer + m_Start;
            char* newline = static_cast<char*>(memchr(start, '\n', m_End - m_Start));
            if (newline != nullptr)
            {
                *newline = '\0';
                m_Start = static_cast<size_t>(newline - m_Buffer) + 1;
                // This newline ends a line whose beginning was already handed out, so the text
                // before it is that line's tail and not a new line.
                if (m_SkipRest)
                {
                    m_SkipRest = false;
                    continue;
                }
                return start;
            }
            if (!Fill())
            {
                // Fill has moved the data to the front by now, so 4095 unread bytes without a
                // newline mean that the buffer is full.
                if (m_End - m_Start == sizeof(m_Buffer) - 1)
                {
                    // A line longer than the buffer: give what fits, drop the rest.
                    m_Buffer[m_End] = '\0';
                    char* text = m_Buffer + m_Start;
                    m_Start = m_End;
                    m_SkipRest = true;
                    return text;
                }
                // The file ended without a final newline; what is left still counts as a line.
                if (m_End > m_Start)
                {
                    m_Buffer[m_End] = '\0';
                    char* text = m_Buffer + m_Start;
                    m_Start = m_End;
                    return text;
                }
                return nullptr;
            }
        }
    }

    int m_File;
    char m_Buffer[4096];
    size_t m_Start = 0;
    size_t m_End = 0;
    bool m_SkipRest = false;
};

bool IsElfStart(uint64_t address)
{
    char magic[4];
    // Reading through ReadCrashMemory makes an unreadable page a plain false instead of a second
    // fault. The literal is in two parts because a hex escape takes as many hex digits as follow,
    // and the E of ELF is one.
    return ReadCrashMemory(address, magic, sizeof(magic)) && memcmp(magic,
                                                                    "\x7f"
                                                                    "ELF",
                                                                    4) == 0;
}

// Static storage, so describing a module takes neither heap nor the small signal stack.
alignas(FileVersionInfo) unsigned char s_VersionInfoStorage[sizeof(FileVersionInfo)];

// Writes one module's entry. The entry keeps its shape when the file on disk cannot be opened or
// examined: the size then prints as 0 and the time as blank.
void WriteModule(WindowsFileTool& tool, FileHandle file, int number, const char* path, uint64_t base,
                 uint64_t size)
{
    CrashLogPrintf(tool, file, "Module %d\r\n", number);
    CrashLogPrintf(tool, file, "%s\r\n", path);
    CrashLogPrintf(tool, file, "Image Base: 0x%016llx  Image Size: 0x%08x\r\n",
                   static_cast<unsigned long long>(base), static_cast<unsigned>(size));
    int fileSize = 0;
    char fileTime[64] = "";
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd >= 0)
    {
        struct stat status = {};
        if (fstat(fd, &status) == 0)
        {
            fileSize = static_cast<int>(static_cast<uint32_t>(status.st_size));
            FormatFileTime(status.st_mtime, fileTime, sizeof(fileTime));
        }
        close(fd);
    }
    CrashLogPrintf(tool, file, "File Size:  %-10d  File Time:  %s\r\n", fileSize, fileTime);
    CrashLogPrintf(tool, file, "Version:\r\n");
    // Built in the static storage, which the next module reuses. The object must therefore be
    // destroyed by hand below, and only one can exist at a time.
    FileVersionInfo* version = new (s_VersionInfoStorage) FileVersionInfo(path);
    char text[200];
    version->GetCompanyName(text, sizeof(text));
    CrashLogPrintf(tool, file, "   Company:    %s\r\n", text);
    version->GetProductName(text, sizeof(text));
    CrashLogPrintf(tool, file, "   Product:    %s\r\n", text);
    version->GetFileDescription(text, sizeof(text));
    CrashLogPrintf(tool, file, "   FileDesc:   %s\r\n", text);
    const FileVersionInfo::Version fileVersion = version->GetFileVersion();
    const FileVersionInfo::Version productVersion = version->GetProductVersion();
    CrashLogPrintf(tool, file, "   FileVer:    %d.%d.%d.%d\r\n", fileVersion.major, fileVersion.minor,
                   fileVersion.build, fileVersion.revision);
    CrashLogPrintf(tool, file, "   ProdVer:    %d.%d.%d.%d\r\n", productVersion.major, productVersion.minor,
                   productVersion.build, productVersion.revision);
    CrashLogPrintf(tool, file, "\r\n");
    version->~FileVersionInfo();
}

// One module as an address range, with end one past its last mapped byte. The path is cut to 1039
// characters.
struct ModuleWalkEntry
{
    uint64_t base;
    uint64_t end;
    char path[1040];
};

// Calls visit(entry) once per loaded ELF object, in address order.
template <typename Visit>
void ForEachModule(Visit visit)
{
    MapsReader maps;
    MapsReader::Line line;
    // Static because of its size. visit gets a reference to this one entry, so it must copy what
    // it wants to keep and must not start another walk itself.
    static ModuleWalkEntry s_Current;
    bool open = false;
    while (maps.Next(line))
    {
        if (open)
        {
            // An object is usually mapped as several neighbouring segments with the same path.
            // Ranges 0x1000-0x2000 and 0x2000-0x5000 of one library are joined into base 0x1000
            // and end 0x5000.
            if (strcmp(line.path, s_Current.path) == 0)
            {
                s_Current.end = line.end;
                continue;
            }
            if (line.path[0] == '\0') // an object's zero-filled data follows it unnamed
                continue;
            // A different name closes the open module. The same line then falls through to the
            // test below, as it may be the first segment of the next one.
            visit(s_Current);
            open = false;
        }
        // A module starts at file offset 0 with a readable ELF header. This leaves out mapped data
        // files and bracketed names such as [heap] or [stack].
        if (line.path[0] == '/' && line.offset == 0 && line.readable && IsElfStart(line.start))
        {
            s_Current.base = line.start;
            s_Current.end = line.end;
            Copy(s_Current.path, sizeof(s_Current.path), line.path);
            open = true;
        }
    }
    // The last module has no following line to close it.
    if (open)
        visit(s_Current);
}

uint64_t CurrentThreadId()
{
    return static_cast<uint64_t>(syscall(SYS_gettid));
}

// The dump goes out in 16 KiB pieces: the file is write-through, so small writes are slow.
uint8_t s_DumpBuffer[16384];
size_t s_DumpFill = 0;

// Empties the buffer before knowing whether the write worked, so a failed piece is lost and not
// tried again. An empty buffer succeeds without touching the file, and a short write counts as a
// failure.
bool FlushDump(WindowsFileTool& tool, FileHandle file)
{
    uint32_t written = 0;
    const uint32_t count = static_cast<uint32_t>(s_DumpFill);
    s_DumpFill = 0;
    return count == 0 || (tool.WriteFile(file, s_DumpBuffer, count, &written, nullptr) && written == count);
}

// Copies into s_DumpBuffer and writes only when the buffer is full and more bytes are waiting.
// With 16380 bytes buffered, 8 new ones are split: 4 fill the buffer, it is flushed, and 4 start
// the next piece. True therefore means accepted, not yet on disk; the last piece needs FlushDump.
bool WriteAll(WindowsFileTool& tool, FileHandle file, const void* data, uint32_t count)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    while (count > 0)
    {
        if (s_DumpFill == sizeof(s_DumpBuffer) && !FlushDump(tool, file))
            return false;
        size_t piece = sizeof(s_DumpBuffer) - s_DumpFill;
        if (piece > count)
            piece = count;
        memcpy(s_DumpBuffer + s_DumpFill, bytes, piece);
        s_DumpFill += piece;
        bytes += piece;
        count -= static_cast<uint32_t>(piece);
    }
    return true;
}

// One record of the dump: type, byte length, then the bytes the caller writes.
bool WriteRecordHeader(WindowsFileTool& tool, FileHandle file, uint32_t type, uint32_t length)
{
    uint8_t header[8];
    WriteLe32(header, type);
    WriteLe32(header + 4, length);
    return WriteAll(tool, file, header, sizeof(header));
}
} // namespace

// ---- file tool ----

namespace detail
{
// Maps the Win32-style arguments to open flags. The unnamed parameters are ignored, and any
// disposition other than CREATE_ALWAYS opens an existing file without creating or emptying it.
FileHandle WindowsFileToolImpl::CreateFile(const char* path, uint32_t access, uint32_t, void*,
                                           uint32_t creationDisposition, uint32_t flagsAndAttributes,
                                           FileHandle)
{
    if (path == nullptr)
        return kInvalidFileHandle;
    int flags = O_CLOEXEC;
    flags |= (access & GENERIC_WRITE) != 0 ? ((access & GENERIC_READ) != 0 ? O_RDWR : O_WRONLY) : O_RDONLY;
    if (creationDisposition == CREATE_ALWAYS)
        flags |= O_CREAT | O_TRUNC;
    // With O_SYNC a write returns only once the data has been passed to the storage, which makes
    // each call costly but keeps finished writes if the system goes down.
    if ((flagsAndAttributes & FILE_FLAG_WRITE_THROUGH) != 0)
        flags |= O_SYNC;
    const int fd = open(path, flags, 0644);
    return fd >= 0 ? fd : kInvalidFileHandle;
}

// Repeats partial writes until all bytes are out, and starts again when a signal interrupts the
// call. On failure, written still tells how many bytes reached the file.
bool WindowsFileToolImpl::WriteFile(FileHandle file, const void* data, uint32_t count, uint32_t* written,
                                    void*)
{
    uint32_t done = 0;
    const char* bytes = static_cast<const char*>(data);
    while (done < count)
    {
        const ssize_t got = write(static_cast<int>(file), bytes + done, count - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<uint32_t>(got);
    }
    if (written != nullptr)
        *written = done;
    return done == count;
}

bool WindowsFileToolImpl::DeleteFile(const char* path)
{
    return path != nullptr && unlink(path) == 0;
}

// A folder that already exists gives false, because mkdir reports that as an error.
bool WindowsFileToolImpl::CreateDirectory(const char* path, void*)
{
    return path != nullptr && mkdir(path, 0755) == 0;
}

// Removes an empty folder only; DeleteFolderRecursive handles one with contents.
bool WindowsFileToolImpl::RemoveDirectory(const char* path)
{
    return path != nullptr && rmdir(path) == 0;
}
} // namespace detail

// An invalid handle is ignored, so the result of a failed CreateFile can be passed in unchecked.
void CloseFileHandle(FileHandle file)
{
    if (file != kInvalidFileHandle)
        close(static_cast<int>(file));
}

// Must be called once before a crash can happen, outside any signal handler: localtime_r and
// getpwuid_r may take locks, read files or allocate. Without it, times are shown in UTC and the
// user as "Unknown". The offset is the one valid at this moment, so a later change to or from
// summer time is not followed.
void PrepareCrashReport()
{
    const time_t now = time(nullptr);
    struct tm local = {};
    if (localtime_r(&now, &local) != nullptr)
        s_LocalTimeOffset = local.tm_gmtoff;
    char buffer[4096];
    struct passwd entry = {};
    struct passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer, sizeof(buffer), &found) == 0 && found != nullptr &&
        found->pw_name != nullptr)
        Copy(s_UserName, sizeof(s_UserName), found->pw_name);
    // The first call loads the unwinder, which allocates: never let that happen in the handler.
    void* frames[4];
    backtrace(frames, 4);
}

// ---- formatting ----

size_t FormatCrashText(char* out, size_t size, const char* format, va_list args)
{
    Output output{out, size};
    for (const char* p = format; *p != '\0'; ++p)
    {
        if (*p != '%')
        {
            output.Put(*p);
            continue;
        }
        ++p;
        bool left = false;
        char pad = ' ';
        // Flags come before the width, so in "%016llx" the first 0 selects zero padding and 16 is
        // the width.
        for (;; ++p)
        {
            if (*p == '-')
                left = true;
            else if (*p == '0')
                pad = '0';
            else
                break;
        }
        int width = 0;
        while (*p >= '0' && *p <= '9')
            width = width * 10 + (*p++ - '0');
        int longs = 0;
        bool sizeType = false;
        for (;; ++p)
        {
            if (*p == 'l')
                ++longs;
            else if (*p == 'z')
                sizeType = true;
            else
                break;
        }
        if (left)
            pad = ' ';
        // Room for the longest number: 20 decimal digits for 64 bits plus a sign, or 16 hex digits
        // plus "0x".
        char digits[32];
        size_t count = 0;
        switch (*p)
        {
        case '%':
            output.Put('%');
            break;
        case 'c':
            output.Put(static_cast<char>(va_arg(args, int)));
            break;
        case 's':
        {
            const char* text = va_arg(args, const char*);
            if (text == nullptr)
                text = "(null)";
            // Strings are padded with spaces even if the 0 flag was given.
            PutPadded(output, text, Length(text), width, left, ' ');
            break;
        }
        case 'd':
        case 'i':
        {
            // The type read must match what the caller passed, or the arguments after it are read
            // wrongly. Types shorter than int arrive promoted to int.
            long long value = longs >= 2               ? va_arg(args, long long)
                              : longs == 1 || sizeType ? va_arg(args, long)
                                                       : va_arg(args, int);
            const bool negative = value < 0;
            // Negating in unsigned arithmetic also works for the smallest value, whose positive
            // counterpart does not fit in a long long. For -5 this gives 5.
            unsigned long long magnitude = negative ? 0ull - static_cast<unsigned long long>(value)
                                                    : static_cast<unsigned long long>(value);
            char reversed[24];
            size_t n = 0;
            // Digits come out lowest first and are turned round below: 120 is collected as "021".
            // Testing at the end of the loop makes 0 print as "0" and not as nothing.
            do
            {
                reversed[n++] = static_cast<char>('0' + magnitude % 10);
                magnitude /= 10;
            } while (magnitude != 0);
            if (negative)
                digits[count++] = '-';
            while (n > 0)
                digits[count++] = reversed[--n];
            PutPadded(output, digits, count, width, left, pad);
            break;
        }
        case 'u':
        case 'x':
        case 'X':
        case 'p':
        {
            unsigned long long value;
            if (*p == 'p')
                value = reinterpret_cast<uintptr_t>(va_arg(args, void*));
            else
                value = longs >= 2               ? va_arg(args, unsigned long long)
                        : longs == 1 || sizeType ? va_arg(args, unsigned long)
                                                 : va_arg(args, unsigned int);
            const unsigned base = *p == 'u' ? 10 : 16;
            const char* alphabet = *p == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
            char reversed[24];
            size_t n = 0;
            do
            {
                reversed[n++] = alphabet[value % base];
                value /= base;
            } while (value != 0);
            if (*p == 'p')
            {
                digits[count++] = '0';
                digits[count++] = 'x';
            }
            while (n > 0)
                digits[count++] = reversed[--n];
            PutPadded(output, digits, count, width, left, pad);
            break;
        }
        // An unknown conversion prints nothing and takes no argument, so formats must keep to the
        // supported set for later arguments to line up.
        default:
            // The format ended inside a conversion. Stepping back lets the outer loop's ++p land
            // on the NUL and stop there, not run past it.
            if (*p == '\0')
                --p;
            break;
        }
    }
    if (size > 0)
        out[output.length] = '\0';
    return output.length;
}

size_t FormatCrashTextF(char* out, size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const size_t length = FormatCrashText(out, size, format, args);
    va_end(args);
    return length;
}

// Adds one piece of text to the shared buffer and writes to the file only when the buffer has
// passed the threshold. The buffer does not remember which file its text belongs to, so it must be
// flushed before printing to another file.
void CrashLogPrintf(WindowsFileTool& tool, FileHandle file, const char* format, ...)
{
    if (s_TextFill > kFlushThreshold)
        CrashLogFlush(tool, file);
    va_list args;
    va_start(args, format);
    // Limits a call to 1024 characters plus the NUL; longer text is cut. At a fill of exactly 7168
    // the room is 1024, one character less. The fill can therefore reach 8191 at most.
    size_t room = kTextBufferSize - s_TextFill;
    if (room > kMaxLineLength + 1)
        room = kMaxLineLength + 1;
    s_TextFill += FormatCrashText(s_Text + s_TextFill, room, format, args);
    va_end(args);
}

// Writes out what is buffered and empties the buffer even if the write fails, so that logging can
// go on. It must follow the last CrashLogPrintf, or the end of the log stays in memory.
void CrashLogFlush(WindowsFileTool& tool, FileHandle file)
{
    if (s_TextFill > 0)
    {
        uint32_t written = 0;
        tool.WriteFile(file, s_Text, static_cast<uint32_t>(Length(s_Text)), &written, nullptr);
    }
    s_TextFill = 0;
    s_Text[0] = '\0';
}

// Discards buffered text without writing it, so that one test's output cannot appear in the next.
void ResetCrashLogBufferForTests()
{
    s_TextFill = 0;
    s_Text[0] = '\0';
}

// Has the kernel copy from this process's own memory. A bad address then makes the call fail,
// where a direct read would raise another fault inside the handler. A partial copy also returns
// false, and out may then be partly overwritten.
bool ReadCrashMemory(uint64_t address, void* out, size_t size)
{
    if (size == 0)
        return true;
    struct iovec local = {out, size};
    struct iovec remote = {reinterpret_cast<void*>(static_cast<uintptr_t>(address)), size};
    return process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == static_cast<ssize_t>(size);
}

// ---- times, names, folders ----

void FormatFileTime(int64_t unixSeconds, char* out, size_t size)
{
    if (size > 0)
        out[0] = '\0';
    const int64_t local = unixSeconds + s_LocalTimeOffset;
    // Civil date from days since 1970 (proleptic Gregorian).
    int64_t days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
    const int64_t secondsOfDay = local - days * 86400;
    // Shifts the count to start at 1 March of year 0. With years beginning in March, a leap day is
    // the last day of its year and does not disturb the month arithmetic.
    days += 719468;
    // The calendar repeats every 400 years, or 146097 days. For 29 February 2000, day 11016
    // becomes 730484, which gives era 4 and day 146096 of it, the very last one.
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    // The corrections take out the leap days before dividing by 365. Day 146096 gives 145999 / 365
    // = 399, and dayOfYear then comes to 365.
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Counts months from March as 0. For dayOfYear 365 this is 1827 / 153 = 11, which the next
    // lines turn into day 29 and month 2.
    const int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    const int month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    // January and February close the March-based year, so they belong to the next civil one: 399 +
    // 1600 + 1 = 2000.
    const int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    // The FAT form holds 1980 to 2107.
    if (year < 1980 || year > 2107)
        return;
    const int hour = static_cast<int>(secondsOfDay / 3600);
    const int minute = static_cast<int>(secondsOfDay / 60 % 60);
    // Rounds down to an even second, the step of the FAT time format, so 59 becomes 58.
    const int second = static_cast<int>(secondsOfDay % 60) / 2 * 2;
    FormatCrashTextF(out, size, "%d-%02d-%02d_%02d%02d%02d", static_cast<int>(year), month, day, hour, minute,
                     second);
}

void SetLocalTimeOffsetForTests(int64_t seconds)
{
    s_LocalTimeOffset = seconds;
}

// Returns a static string with its article, ready to follow "caused" in WriteExceptionBlock.
// Unknown codes get a general text, so the result is never null.
const char* DescribeExceptionCode(uint32_t code)
{
    struct Entry
    {
        uint32_t code;
        const char* text;
    };
    static constexpr Entry kTable[] = {
        {0x40010005, "a Control-C"},
        {0x40010008, "a Control-Break"},
        {0x80000002, "a Datatype Misalignment"},
        {0x80000003, "a Breakpoint"},
        {0xC0000005, "an Access Violation"},
        {0xC0000006, "an In Page Error"},
        {0xC0000017, "a No Memory"},
        {0xC000001D, "an Illegal Instruction"},
        {0xC0000025, "a Noncontinuable Exception"},
        {0xC0000026, "an Invalid Disposition"},
        {0xC000008C, "a Array Bounds Exceeded"},
        {0xC000008D, "a Float Denormal Operand"},
        {0xC000008E, "a Float Divide by Zero"},
        {0xC000008F, "a Float Inexact Result"},
        {0xC0000090, "a Float Invalid Operation"},
        {0xC0000091, "a Float Overflow"},
        {0xC0000092, "a Float Stack Check"},
        {0xC0000093, "a Float Underflow"},
        {0xC0000094, "an Integer Divide by Zero"},
        {0xC0000095, "an Integer Overflow"},
        {0xC0000096, "a Privileged Instruction"},
        {0xC00000FD, "a Stack Overflow"},
        {0xC0000142, "a DLL Initialization Failed"},
        {0xE06D7363, "a Microsoft C++ Exception"},
    };
    // Fails the build if an entry is added or lost without this count being changed too.
    static_assert(sizeof(kTable) / sizeof(kTable[0]) == 24);
    for (const Entry& entry : kTable)
        if (entry.code == code)
            return entry.text;
    return "an Unknown exception type";
}

// Gives TMPDIR, or /tmp if that is unset or empty, with a slash at the end when there is room for
// one. size must be at least 1, since out is read back after the copy.
void GetTempFolderUtf8(char* out, size_t size)
{
    const char* folder = getenv("TMPDIR");
    if (folder == nullptr || folder[0] == '\0')
        folder = "/tmp";
    Copy(out, size, folder);
    // The result is ignored because the folder normally exists already. mkdir creates the last
    // path component only, and the mode applies just to a folder made here.
    mkdir(out, 0700);
    const size_t length = Length(out);
    if (length == 0 || out[length - 1] != '/')
        Append(out, size, "/");
}

// Writes 32 lowercase hex digits and a NUL, high half of each byte first, so 0xAF becomes "af".
void CreateGuidHexString(char out[33])
{
    uint8_t bytes[16] = {};
    // GRND_NONBLOCK makes the call fail instead of waiting when the system's random source is not
    // ready yet. A failed or short read clears all the bytes, so the text is then 32 zeros.
    if (getrandom(bytes, sizeof(bytes), GRND_NONBLOCK) != static_cast<ssize_t>(sizeof(bytes)))
        memset(bytes, 0, sizeof(bytes));
    static const char kDigits[] = "0123456789abcdef";
    for (int i = 0; i < 16; ++i)
    {
        out[i * 2] = kDigits[bytes[i] >> 4];
        out[i * 2 + 1] = kDigits[bytes[i] & 15];
    }
    out[32] = '\0';
}

// Deletes a folder with everything in it. A child that cannot be removed does not stop the work:
// the rest is still deleted and the result is false. Each nesting level uses over 4 KiB of stack
// and keeps one descriptor open.
bool DeleteFolderRecursive(const char* path)
{
    if (path == nullptr || path[0] == '\0')
        return false;
    char folder[1040];
    Copy(folder, sizeof(folder), path);
    const size_t length = Length(folder);
    if (folder[length - 1] != '/')
        Append(folder, sizeof(folder), "/");
    // Listed with getdents64 on a descriptor: opendir allocates, and this runs inside the handler.
    const int listing = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return false;
    bool ok = true;
    alignas(8) char entries[2048];
    for (;;)
    {
        const ssize_t got = getdents64(listing, entries, sizeof(entries));
        if (got < 0)
        {
            close(listing);
            return false;
        }
        if (got == 0)
            break;
        for (ssize_t at = 0; at < got;)
        {
            const dirent64* entry = reinterpret_cast<const dirent64*>(entries + at);
            // Moves on by the record's own length, as entries vary in size. Doing it before the
            // checks lets each continue below go on to the next entry.
            at += entry->d_reclen;
            if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0)
                continue;
            char child[1040];
            Copy(child, sizeof(child), folder);
            Append(child, sizeof(child), entry->d_name);
            struct stat status = {};
            // lstat looks at a symbolic link itself, so a link to a folder is unlinked like a file
            // and its target is not entered.
            if (lstat(child, &status) != 0)
            {
                ok = false;
                continue;
            }
            if (S_ISDIR(status.st_mode))
            {
                if (!DeleteFolderRecursive(child))
                    ok = false;
                continue;
            }
            // A read-only file gets normal attributes first, as the folder's owner would.
            if ((status.st_mode & S_IWUSR) == 0)
                chmod(child, status.st_mode | S_IWUSR);
            if (unlink(child) != 0)
                ok = false;
        }
    }
    close(listing);
    // rmdir accepts only an empty folder, so it comes last, and it fails if some child was left
    // behind.
    if (rmdir(folder) != 0)
        ok = false;
    return ok;
}

// Finds the mapping that holds address, counting start as inside and end as outside. region is
// left as it was when nothing matches.
bool FindMappedRegion(uint64_t address, MappedRegion& region)
{
    MapsReader maps;
    MapsReader::Line line;
    while (maps.Next(line))
    {
        if (address >= line.start && address < line.end)
        {
            region.start = line.start;
            region.end = line.end;
            // Copied because line.path points into the reader, which is gone after the return.
            Copy(region.path, sizeof(region.path), line.path);
            return true;
        }
    }
    return false;
}

// ---- conversions ----

std::u16string ConvertUtf8ToUtf16(const std::string& text)
{
    std::u16string out;
    // One UTF-8 byte never yields more than one UTF-16 unit, so this reservation is enough. Both
    // conversions return heap-backed strings, which makes them unsuitable for a signal handler.
    out.reserve(text.size());
    unicode::Utf8ToUtf16(text.data(), text.size(), out, unicode::Utf8Malformed::ReplaceSequence);
    return out;
}

std::string ConvertUtf16ToUtf8(const std::u16string& text)
{
    std::string out;
    // Exact for ASCII only. Other characters take up to three bytes per unit, and the string then
    // grows as needed.
    out.reserve(text.size());
    unicode::Utf16ToUtf8(text.data(), text.size(), out, unicode::Utf16Unpaired::Replace);
    return out;
}

// ---- the error log ----

void WriteErrorLogHeader(WindowsFileTool& tool, FileHandle file, const char* applicationName,
                         const char* info)
{
    CrashLogPrintf(tool, file, "%s [version: %s]\r\n\r\n", applicationName, info);
}

void WriteExceptionBlock(WindowsFileTool& tool, FileHandle file, const char* moduleName,
                         const host::ExceptionRecord& record, const host::ContextRecord& context)
{
    CrashLogPrintf(tool, file, "%s caused %s (0x%08x)\r\n  in module %s at %04x:%016llx.\r\n\r\n", moduleName,
                   DescribeExceptionCode(record.ExceptionCode), record.ExceptionCode, moduleName,
                   context.SegCs, static_cast<unsigned long long>(context.Rip));
}

// Writes the time, program, user and memory figures. The formatted time is also handed back in
// timeText for the caller's use.
void WriteSystemBlock(WindowsFileTool& tool, FileHandle file, char* timeText, size_t timeTextSize)
{
    FormatFileTime(time(nullptr), timeText, timeTextSize);
    CrashLogPrintf(tool, file, "Error occurred at %s.\r\n", timeText);
    char executable[1039];
    // readlink does not add a terminator, so one byte is held back for it.
    const ssize_t length = readlink("/proc/self/exe", executable, sizeof(executable) - 1);
    if (length > 0)
        executable[length] = '\0';
    else
        Copy(executable, sizeof(executable), "Unknown");
    CrashLogPrintf(tool, file, "%s, run by %s.\r\n", executable, s_UserName);

    static char s_Proc[8192];
    ReadProcFile("/proc/meminfo", s_Proc, sizeof(s_Proc));
    const uint64_t memTotal = ProcField(s_Proc, "MemTotal") * 1024;
    const uint64_t memAvailable = ProcField(s_Proc, "MemAvailable") * 1024;
    const uint64_t swapTotal = ProcField(s_Proc, "SwapTotal") * 1024;
    const uint64_t swapFree = ProcField(s_Proc, "SwapFree") * 1024;
    // Reuses the same buffer, so the meminfo figures have to be extracted before this call.
    ReadProcFile("/proc/self/status", s_Proc, sizeof(s_Proc));
    // 128 TiB, the user half of a 48-bit x86-64 address space, printed as 134217728 MB.
    const uint64_t addressTotal = 1ull << 47;
    uint64_t addressUsed = ProcField(s_Proc, "VmSize") * 1024;
    if (addressUsed > addressTotal)
        addressUsed = addressTotal;
    // A total of 16000 with 4000 available gives 12000 * 100 / 16000 = 75. A total of 0, as when
    // the field is missing, gives 0 and avoids dividing by zero.
    const int load = memTotal > 0 ? static_cast<int>((memTotal - memAvailable) * 100 / memTotal) : 0;
    CrashLogPrintf(tool, file, "%d%% memory in use.\r\n", load);
    CrashLogPrintf(tool, file, "%d MB physical memory [%d MB free].\r\n", RoundUpMegabytes(memTotal),
                   RoundUpMegabytes(memAvailable));
    CrashLogPrintf(tool, file, "%d MB paging file [%d MB free].\r\n", RoundUpMegabytes(swapTotal),
                   RoundUpMegabytes(swapFree));
    CrashLogPrintf(tool, file, "%d MB user address space [%d MB free].\r\n", RoundUpMegabytes(addressTotal),
                   RoundUpMegabytes(addressTotal - addressUsed));
}

// Adds a line only for code 0xC0000005 with both parameters present: the first is zero for a read
// and nonzero for a write, the second is the address that was touched.
void WriteAccessViolation(WindowsFileTool& tool, FileHandle file, const host::ExceptionRecord& record)
{
    if (record.ExceptionCode != 0xC0000005 || record.NumberParameters < 2)
        return;
    CrashLogPrintf(tool, file, "%s location %016llx caused an access violation.\r\n",
                   record.ExceptionInformation[0] != 0 ? "Write to" : "Read from",
                   static_cast<unsigned long long>(record.ExceptionInformation[1]));
}

void WriteContextBlock(WindowsFileTool& tool, FileHandle file, const host::ContextRecord& c)
{
    using ull = unsigned long long;
    CrashLogPrintf(tool, file, "\r\n");
    CrashLogPrintf(tool, file, "Context:\r\n");
    CrashLogPrintf(tool, file, "RDI:    0x%016llx  RSI: 0x%016llx  RAX:   0x%016llx\r\n", ull(c.Rdi),
                   ull(c.Rsi), ull(c.Rax));
    CrashLogPrintf(tool, file, "RBX:    0x%016llx  RCX: 0x%016llx  RDX:   0x%016llx\r\n", ull(c.Rbx),
                   ull(c.Rcx), ull(c.Rdx));
    CrashLogPrintf(tool, file, "RIP:    0x%016llx  RBP: 0x%016llx  SegCs: 0x%08x\r\n", ull(c.Rip), ull(c.Rbp),
                   c.SegCs);
    CrashLogPrintf(tool, file, "EFlags: 0x%08x  RSP: 0x%016llx  SegSs: 0x%08x\r\n", c.EFlags, ull(c.Rsp),
                   c.SegSs);
    CrashLogPrintf(tool, file, "R8:     0x%016llx  R9:  0x%016llx  R10:   0x%016llx\r\n", ull(c.R8),
                   ull(c.R9), ull(c.R10));
    CrashLogPrintf(tool, file, "R11:    0x%016llx  R12: 0x%016llx  R13:   0x%016llx\r\n", ull(c.R11),
                   ull(c.R12), ull(c.R13));
    CrashLogPrintf(tool, file, "R14:    0x%016llx  R15: 0x%016llx\r\n", ull(c.R14), ull(c.R15));
}

void WriteInstructionBytes(WindowsFileTool& tool, FileHandle file, uint64_t instructionPointer)
{
    CrashLogPrintf(tool, file, "\r\nBytes at CS:RIP:\r\n");
    for (uint64_t i = 0; i < 16; ++i)
    {
        uint8_t byte = 0;
        if (ReadCrashMemory(instructionPointer + i, &byte, 1))
            CrashLogPrintf(tool, file, "%02x ", byte);
        else
            CrashLogPrintf(tool, file, "?? ");
    }
}

// Dumps up to 8192 bytes upward from stackPointer, 16 to a row as four words and their characters,
// and stops early at stackBase. If stackBase is not above stackPointer, only the heading and a
// blank line appear.
void WriteStackDump(WindowsFileTool& tool, FileHandle file, uint64_t stackPointer, uint64_t stackBase)
{
    CrashLogPrintf(tool, file, "\r\n\r\nStack:\r\n");
    uint64_t end = stackPointer + 8192;
    if (stackBase < end)
        end = stackBase;
    uint64_t address = stackPointer;
    // Needs a whole word before the end, so up to 3 leftover bytes are not shown. It also ensures
    // that count is at least 1 in each row, without which address would not advance.
    while (address + 4 <= end)
    {
        CrashLogPrintf(tool, file, "0x%016llx: ", static_cast<unsigned long long>(address));
        uint32_t words[4];
        int count = 0;
        for (; count < 4 && address + static_cast<uint64_t>(count) * 4 + 4 <= end; ++count)
        {
            if (!ReadCrashMemory(address + static_cast<uint64_t>(count) * 4, &words[count], 4))
            {
                CrashLogPrintf(tool, file, "Exception encountered during stack dump.\r\n");
                return;
            }
            CrashLogPrintf(tool, file, "%08x ", words[count]);
        }
        // Nine spaces match the width of "%08x ", which keeps the character column aligned in a
        // short last row.
        for (int i = count; i < 4; ++i)
            CrashLogPrintf(tool, file, "         ");
        char characters[17];
        int n = 0;
        for (int i = 0; i < count; ++i)
            for (int b = 0; b < 4; ++b)
            {
                // Takes the lowest byte first, the order in which the bytes lie in memory on a
                // little-endian machine: the word 0x64636261 shows as "abcd".
                const uint8_t byte = static_cast<uint8_t>(words[i] >> (8 * b));
                characters[n++] = byte >= 0x20 && byte <= 0x7E ? static_cast<char>(byte) : '.';
            }
        characters[n] = '\0';
        CrashLogPrintf(tool, file, "%s\r\n", characters);
        address += static_cast<uint64_t>(count) * 4;
    }
    CrashLogPrintf(tool, file, "\r\n");
}

// Numbers the modules from 1 in address order; the size is the span from the first to the last
// mapping of each.
void WriteModuleList(WindowsFileTool& tool, FileHandle file)
{
    int number = 0;
    ForEachModule([&](const ModuleWalkEntry& module)
                  { WriteModule(tool, file, ++number, module.path, module.base, module.end - module.base); });
}

// Only adds the closing line to the buffer. CrashLogFlush still has to follow for it to reach the
// file.
void WriteErrorLogEnd(WindowsFileTool& tool, FileHandle file)
{
    CrashLogPrintf(tool, file, "\r\n== [end of %s] ==\r\n", "error.log");
}

// ---- the dump ----

bool WriteMiniDump(WindowsFileTool& tool, FileHandle file, const host::ExceptionPointers* exception)
{
    host::ExceptionRecord record;
    host::ContextRecord context;
    // Either part may be missing; its default-constructed value is then written, so the record
    // layout stays the same.
    if (exception != nullptr && exception->ExceptionRecord != nullptr)
        record = *exception->ExceptionRecord;
    if (exception != nullptr && exception->ContextRecord != nullptr)
        context = *exception->ContextRecord;

    bool ok = true;
    // Drops bytes that an interrupted earlier dump may have left behind.
    s_DumpFill = 0;
    uint8_t header[8];
    memcpy(header, kCrashDumpMagic, 4);
    WriteLe32(header + 4, kCrashDumpVersion);
    ok = ok && WriteAll(tool, file, header, sizeof(header));

    uint8_t exceptionBytes[kCrashDumpExceptionSize];
    WriteLe32(exceptionBytes, record.ExceptionCode);
    WriteLe32(exceptionBytes + 4, static_cast<uint32_t>(record.signal));
    WriteLe32(exceptionBytes + 8, static_cast<uint32_t>(record.signalCode));
    WriteLe64(exceptionBytes + 12, record.faultAddress);
    WriteLe64(exceptionBytes + 20, CurrentThreadId());
    ok = ok && WriteRecordHeader(tool, file, kCrashDumpRecordException, sizeof(exceptionBytes)) &&
         WriteAll(tool, file, exceptionBytes, sizeof(exceptionBytes));

    uint8_t registerBytes[kCrashDumpRegistersSize];
    // Registers are stored by position without names, so this order is part of the file format.
    // Changing it would make a reader assign the values wrongly.
    const uint64_t wide[kCrashDumpWideRegisterCount] = {
        context.Rdi, context.Rsi, context.Rax, context.Rbx, context.Rcx, context.Rdx,
        context.Rip, context.Rbp, context.Rsp, context.R8,  context.R9,  context.R10,
        context.R11, context.R12, context.R13, context.R14, context.R15};
    for (uint32_t i = 0; i < kCrashDumpWideRegisterCount; ++i)
        WriteLe64(registerBytes + i * 8, wide[i]);
    WriteLe32(registerBytes + kCrashDumpWideRegisterCount * 8, context.EFlags);
    WriteLe32(registerBytes + kCrashDumpWideRegisterCount * 8 + 4, context.SegCs);
    WriteLe32(registerBytes + kCrashDumpWideRegisterCount * 8 + 8, context.SegSs);
    ok = ok && WriteRecordHeader(tool, file, kCrashDumpRecordRegisters, sizeof(registerBytes)) &&
         WriteAll(tool, file, registerBytes, sizeof(registerBytes));

    // Modules: one walk to size the record, one to write it.
    uint32_t moduleCount = 0;
    // Starts at 4 for the module count. Each module adds 20 bytes (base 8, size 8, path length 4)
    // and its path without a NUL, so a single "/bin/true" gives 4 + 20 + 9 = 33.
    uint32_t moduleBytes = 4;
    ForEachModule(
        [&](const ModuleWalkEntry& module)
        {
            ++moduleCount;
            moduleBytes += 20 + static_cast<uint32_t>(Length(module.path));
        });
    ok = ok && WriteRecordHeader(tool, file, kCrashDumpRecordModules, moduleBytes);
    uint8_t count[4];
    WriteLe32(count, moduleCount);
    ok = ok && WriteAll(tool, file, count, 4);
    uint32_t written = 0;
    ForEachModule(
        [&](const ModuleWalkEntry& module)
        {
            // ForEachModule cannot be stopped midway, so after a failure, or once the announced
            // number is written, further modules are passed over here.
            if (!ok || written == moduleCount)
                return;
            ++written;
            uint8_t entry[20];
            const uint32_t pathLength = static_cast<uint32_t>(Length(module.path));
            WriteLe64(entry, module.base);
            WriteLe64(entry + 8, module.end - module.base);
            WriteLe32(entry + 16, pathLength);
            ok = WriteAll(tool, file, entry, sizeof(entry)) && WriteAll(tool, file, module.path, pathLength);
        });
    // A module that came or went between the walks would break the record's length.
    ok = ok && written == moduleCount;

    static void* s_Frames[kCrashDumpMaxFrames];
    // Walks the stack of the thread running this function, so the frames begin inside the
    // reporting code and are not derived from context. It relies on the earlier backtrace call in
    // PrepareCrashReport.
    const int frames = backtrace(s_Frames, kCrashDumpMaxFrames);
    const uint32_t frameCount = frames > 0 ? static_cast<uint32_t>(frames) : 0;
    ok = ok && WriteRecordHeader(tool, file, kCrashDumpRecordBacktrace, 4 + frameCount * 8);
    WriteLe32(count, frameCount);
    ok = ok && WriteAll(tool, file, count, 4);
    for (uint32_t i = 0; ok && i < frameCount; ++i)
    {
        uint8_t address[8];
        WriteLe64(address, reinterpret_cast<uintptr_t>(s_Frames[i]));
        ok = WriteAll(tool, file, address, 8);
    }

    uint64_t stackBytes = 0;
    MappedRegion stack;
    if (context.Rsp != 0 && FindMappedRegion(context.Rsp, stack))
    {
        // Saves from the stack pointer up to the end of its mapping, since the stack in use lies
        // above that pointer, and cuts at the limit.
        stackBytes = stack.end - context.Rsp;
        if (stackBytes > kCrashDumpMaxStack)
            stackBytes = kCrashDumpMaxStack;
    }
    // Written even when no stack was found: the record then holds just the 8-byte start address
    // and no data.
    ok = ok && WriteRecordHeader(tool, file, kCrashDumpRecordStack, static_cast<uint32_t>(8 + stackBytes));
    uint8_t start[8];
    WriteLe64(start, context.Rsp);
    ok = ok && WriteAll(tool, file, start, 8);
    static uint8_t s_Chunk[4096];
    for (uint64_t done = 0; ok && done < stackBytes;)
    {
        uint64_t piece = stackBytes - done;
        if (piece > sizeof(s_Chunk))
            piece = sizeof(s_Chunk);
        // Unreadable pieces become zeros, because the record's length is already in the file and
        // the full number of bytes must follow.
        if (!ReadCrashMemory(context.Rsp + done, s_Chunk, piece))
            memset(s_Chunk, 0, piece);
        ok = WriteAll(tool, file, s_Chunk, static_cast<uint32_t>(piece));
        done += piece;
    }
    // FlushDump comes first in the expression so that it runs even when ok is false, and what was
    // buffered before a failure is still offered to the file.
    ok = FlushDump(tool, file) && ok;
    CloseFileHandle(file);
    return ok;
}
} // namespace nimbo
