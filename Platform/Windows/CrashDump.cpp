/*
 * Parses a crash dump held in memory through a cursor that refuses to step past its end.
 * ReadCrashDump checks the magic and version, then cuts the rest into records and hands each body
 * to ReadRecord with a cursor of its own, so a record cannot read into its neighbour. The first
 * failure is logged through Fail and stops the parse, leaving in the result what was read until
 * then.
 */
#include "Platform/Windows/CrashDump.h"

#include "Runtime/Core/Logging/LogAssert.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace nimbo
{
namespace
{
// A bounded cursor over the dump's bytes: every read says whether the bytes were there.
class Cursor
{
public:
    Cursor(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
    size_t Left() const { return m_Size - m_Position; }
    bool Bytes(const uint8_t*& out, size_t count)
    {
        // Compared with what is left instead of adding count to the position, so a huge count
        // cannot wrap around and pass. On failure the position and out stay as they were.
        if (count > Left())
            return false;
        out = m_Data + m_Position;
        m_Position += count;
        return true;
    }
    bool U32(uint32_t& out)
    {
        const uint8_t* p;
        if (!Bytes(p, 4))
            return false;
        // Built from the last byte down, which gives the little-endian value whatever the
        // machine's own order: bytes 01 02 00 00 give 0x00000201, or 513.
        out = 0;
        for (int i = 3; i >= 0; --i)
            out = (out << 8) | p[i];
        return true;
    }
    bool U64(uint64_t& out)
    {
        const uint8_t* p;
        if (!Bytes(p, 8))
            return false;
        out = 0;
        for (int i = 7; i >= 0; --i)
            out = (out << 8) | p[i];
        return true;
    }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Position = 0;
};

// Returns false so that a caller can log and give up in one return statement.
bool Fail(const char* reason)
{
    ErrorString((std::string("Crash dump is damaged: ") + reason).c_str());
    return false;
}

bool ReadRecord(uint32_t type, Cursor& body, CrashDump& dump)
{
    switch (type)
    {
    case kCrashDumpRecordException:
    {
        uint32_t signal = 0, signalCode = 0;
        if (!body.U32(dump.code) || !body.U32(signal) || !body.U32(signalCode) ||
            !body.U64(dump.faultAddress) || !body.U64(dump.threadId))
            return Fail("the exception record is too short");
        dump.signal = static_cast<int32_t>(signal);
        dump.signalCode = static_cast<int32_t>(signalCode);
        // Set after all five fields are in, 3 * 4 + 2 * 8 = 28 bytes; ReadCrashDump relies on it
        // at the end. Extra bytes in the body are ignored.
        dump.hasException = true;
        return true;
    }
    case kCrashDumpRecordRegisters:
        for (uint64_t& value : dump.registers)
            if (!body.U64(value))
                return Fail("the register record is too short");
        if (!body.U32(dump.eflags) || !body.U32(dump.segCs) || !body.U32(dump.segSs))
            return Fail("the register record is too short");
        dump.hasRegisters = true;
        return true;
    case kCrashDumpRecordModules:
    {
        uint32_t count = 0;
        if (!body.U32(count))
            return Fail("the module record is too short");
        // Each module takes at least 20 bytes: a count beyond that is a lie.
        if (count > body.Left() / 20)
            return Fail("the module count runs past the record");
        // The count check bounds the number of modules but not their paths, so each module is
        // still checked as it is read.
        for (uint32_t i = 0; i < count; ++i)
        {
            CrashDumpModule module;
            uint32_t pathLength = 0;
            const uint8_t* path = nullptr;
            if (!body.U64(module.base) || !body.U64(module.size) || !body.U32(pathLength) ||
                !body.Bytes(path, pathLength))
                return Fail("a module runs past the record");
            // The path has no terminator in the record; its length comes from pathLength alone.
            // Modules are appended, so a second module record adds to the first.
            module.path.assign(reinterpret_cast<const char*>(path), pathLength);
            dump.modules.push_back(std::move(module));
        }
        return true;
    }
    case kCrashDumpRecordBacktrace:
    {
        uint32_t count = 0;
        if (!body.U32(count))
            return Fail("the backtrace record is too short");
        // Checked before the resize, so a false count cannot ask for a large allocation: with 16
        // bytes left at most 2 addresses pass. It also means the reads in the loop below cannot
        // fail.
        if (count > body.Left() / 8)
            return Fail("the backtrace count runs past the record");
        dump.backtrace.resize(count);
        for (uint64_t& address : dump.backtrace)
            body.U64(address);
        return true;
    }
    case kCrashDumpRecordStack:
    {
        if (!body.U64(dump.stackStart))
            return Fail("the stack record is too short");
        const uint8_t* bytes = nullptr;
        // The stack bytes carry no count: whatever follows the start address belongs to them,
        // possibly nothing.
        const size_t length = body.Left();
        body.Bytes(bytes, length);
        dump.stack.assign(bytes, bytes + length);
        return true;
    }
    default:
        return true; // a record of a later writer
    }
}
} // namespace

bool ReadCrashDump(const void* data, size_t size, CrashDump& dump)
{
    // Clears results of an earlier read, since the module list grows by appending and the flags
    // are only ever set.
    dump = CrashDump();
    Cursor cursor(static_cast<const uint8_t*>(data), size);
    const uint8_t* magic = nullptr;
    uint32_t version = 0;
    // An empty input stops here, before data is looked at, because 4 bytes are more than the 0
    // left.
    if (!cursor.Bytes(magic, 4) || memcmp(magic, kCrashDumpMagic, 4) != 0)
        return Fail("no dump magic");
    if (!cursor.U32(version))
        return Fail("no format version");
    if (version != kCrashDumpVersion)
        return Fail("unknown format version");
    // Each round takes at least the 8 header bytes, so the loop ends even when records have length
    // 0.
    while (cursor.Left() > 0)
    {
        uint32_t type = 0, length = 0;
        if (!cursor.U32(type) || !cursor.U32(length))
            return Fail("a record header is cut off");
        const uint8_t* body = nullptr;
        if (!cursor.Bytes(body, length))
            return Fail("a record runs past the end of the file");
        Cursor record(body, length);
        if (!ReadRecord(type, record, dump))
            return false;
    }
    // The one record a dump must have; without the others their fields keep the defaults.
    if (!dump.hasException)
        return Fail("no exception record");
    return true;
}

bool ReadCrashDumpFile(const char* path, CrashDump& dump)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        ErrorString((std::string("Crash dump cannot be read: ") + (path != nullptr ? path : "")).c_str());
        return false;
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return ReadCrashDump(bytes.data(), bytes.size(), dump);
}
} // namespace nimbo
