/*
 * Computes digests, converts UTF-8 into fixed UTF-16 buffers and builds error texts from numbered
 * inserts. ComputeCryptoDigest and GenerateHash share one EVP helper, while MD5Init, MD5Update and
 * MD5Final, called in that order, work without OpenSSL and keep their progress in the caller's
 * context. FormatOperationError widens the system's text to UTF-16, runs it through
 * FormatMessageFromString and converts the result back.
 */
#include "Platform/Windows/WinUtils.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <cstring>

namespace
{
// One digest through EVP; the context is always released.
bool EvpDigest(const void* data, size_t size, const EVP_MD* type, uint8_t* out, unsigned expected,
               const char** failedStep)
{
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    if (context == nullptr)
    {
        *failedStep = "acquire context";
        return false;
    }
    unsigned length = 0;
    // The final step writes the digest's full length, so it goes into a buffer of the largest size
    // first and reaches out only once that length equals expected.
    uint8_t digest[EVP_MAX_MD_SIZE];
    bool ok = false;
    // The steps run in order, and the first to fail names itself in failedStep and skips the rest.
    if (EVP_DigestInit_ex(context, type, nullptr) != 1)
        *failedStep = "create hasher";
    else if (EVP_DigestUpdate(context, data, size) != 1)
        *failedStep = "hash data";
    else if (EVP_DigestFinal_ex(context, digest, &length) != 1 || length != expected)
        *failedStep = "get hash value";
    else
    {
        std::memcpy(out, digest, expected);
        ok = true;
    }
    EVP_MD_CTX_free(context);
    return ok;
}
} // namespace

bool ComputeCryptoDigest(const void* data, size_t size, bool md5, uint8_t* out)
{
    const unsigned length = md5 ? 16 : 20;
    std::memset(out, 0, length);
    // Null data is accepted only with size 0. This check comes after the clearing, so a refused
    // call leaves zeros in out too.
    if (data == nullptr && size != 0)
        return false;
    const char* failedStep = nullptr;
    return EvpDigest(size ? data : "", size, md5 ? EVP_md5() : EVP_sha1(), out, length, &failedStep);
}

bool ComputeMD5Digest(const void* data, size_t size, uint8_t out[16])
{
    return ComputeCryptoDigest(data, size, true, out);
}

core::string GenerateHash(const void* data, size_t size)
{
    uint8_t digest[20];
    // Null data with a non-zero size never reaches EvpDigest, so the step needs a name beforehand
    // for the log line.
    const char* failedStep = "hash data";
    if ((data != nullptr || size == 0) &&
        EvpDigest(size ? data : "", size, EVP_sha1(), digest, 20, &failedStep))
    {
        core::string text;
        static const char kDigits[] = "0123456789abcdef";
        for (uint8_t byte : digest)
        {
            // High half first: byte 0xa9 gives 'a', then '9'.
            text += kDigits[byte >> 4];
            text += kDigits[byte & 15];
        }
        return text;
    }
    ErrorString(
        Format("GenerateHash: failed to %s, err=%x", failedStep, static_cast<unsigned>(ERR_get_error())));
    return {};
}

// ---------------------------------------------------------------------------------------------
// MD5 of RFC 1321.
namespace
{
// n must lie in 1 to 31, because a shift by 32 is undefined for a 32-bit value; kShifts stays
// within 4 to 23.
constexpr uint32_t RotateLeft(uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}

constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};
// Four shifts for each round, taken in turn: step 21 is in round 1 and 21 % 4 is 1, so it uses
// entry 5, a shift of 9.
constexpr int kShifts[16] = {7, 12, 17, 22, 5, 9, 14, 20, 4, 11, 16, 23, 6, 10, 15, 21};
} // namespace

void MD5Transform(uint32_t state[4], const uint8_t block[64])
{
    uint32_t x[16];
    // Building the words byte by byte makes them little-endian on any host and lets block have any
    // alignment: bytes 01 02 03 04 become 0x04030201.
    for (int i = 0; i < 16; ++i)
        x[i] = static_cast<uint32_t>(block[4 * i]) | static_cast<uint32_t>(block[4 * i + 1]) << 8 |
               static_cast<uint32_t>(block[4 * i + 2]) << 16 | static_cast<uint32_t>(block[4 * i + 3]) << 24;
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i)
    {
        // The round picks both the mixing function and the order in which message words are read:
        // step 17 is in round 1 and reads word (5 * 17 + 1) % 16 = 6.
        const int round = i / 16;
        uint32_t f;
        int g;
        if (round == 0)
            f = (b & c) | (~b & d), g = i;
        else if (round == 1)
            f = (b & d) | (c & ~d), g = (5 * i + 1) % 16;
        else if (round == 2)
            f = b ^ c ^ d, g = (3 * i + 5) % 16;
        else
            f = c ^ (b | ~d), g = (7 * i) % 16;
        // Must be computed before the variables move along, since it needs the old a, b and f.
        const uint32_t next = b + RotateLeft(a + f + kSine[i] + x[g], kShifts[round * 4 + i % 4]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    // Added to the old state rather than stored over it, which chains each block to those before
    // it.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

void MD5Init(MD5_CTX* context)
{
    // The buffer may stay unset: with a count of 0, MD5Update fills all 64 bytes before a
    // transform reads them.
    context->count[0] = context->count[1] = 0;
    context->state[0] = 0x67452301;
    context->state[1] = 0xefcdab89;
    context->state[2] = 0x98badcfe;
    context->state[3] = 0x10325476;
}

void MD5Update(MD5_CTX* context, const void* data, size_t size)
{
    const auto* input = static_cast<const uint8_t*>(data);
    // The low six bits of the byte count say how full the buffer is, so this has to be read before
    // the count moves on.
    size_t used = context->count[0] & 63;
    // Joining both words carries across them: a low word of 0xffffffff plus one byte gives 0 and
    // raises the high word by one.
    const uint64_t total = (static_cast<uint64_t>(context->count[1]) << 32 | context->count[0]) + size;
    context->count[0] = static_cast<uint32_t>(total);
    context->count[1] = static_cast<uint32_t>(total >> 32);
    while (size > 0)
    {
        // With 60 bytes waiting and 10 new ones, 4 complete the block and the other 6 start the
        // next. A partial block waits in the buffer for a later call.
        const size_t take = std::min(size, 64 - used);
        std::memcpy(context->buffer + used, input, take);
        used += take;
        input += take;
        size -= take;
        if (used == 64)
        {
            MD5Transform(context->state, context->buffer);
            used = 0;
        }
    }
}

void MD5Final(uint8_t digest[16], MD5_CTX* context)
{
    // Taken before the padding goes in, because MD5Update counts padding bytes as well. The length
    // is stored in bits, low byte first.
    const uint64_t bits = (static_cast<uint64_t>(context->count[1]) << 32 | context->count[0]) * 8;
    uint8_t length[8];
    for (int i = 0; i < 8; ++i)
        length[i] = static_cast<uint8_t>(bits >> (8 * i));
    static const uint8_t kPadding[64] = {0x80};
    const size_t used = context->count[0] & 63;
    // Pads until 56 bytes of a block are used, leaving 8 for the length. With 55 used it adds 1
    // byte; with 56 it adds 64, the most kPadding holds, and runs into another block.
    MD5Update(context, kPadding, used < 56 ? 56 - used : 120 - used);
    // These 8 bytes complete the block, so the last transform has run before the state is read
    // below.
    MD5Update(context, length, 8);
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k)
            digest[4 * i + k] = static_cast<uint8_t>(context->state[i] >> (8 * k));
    // The context is wiped, so it needs MD5Init before it can hash again.
    std::memset(context, 0, sizeof(*context));
}

// ---------------------------------------------------------------------------------------------
int Utf8ToWideBuffer(const char* text, char16_t* buffer, int capacity)
{
    if (buffer == nullptr || capacity <= 0)
        return 0;
    // Converting into a string first makes the needed length known before the buffer is filled, so
    // a text is never left cut short.
    std::u16string units;
    if (text == nullptr || !winutils_detail::Utf8ToUtf16(text, units) ||
        units.size() + 1 > static_cast<size_t>(capacity))
    {
        buffer[0] = u'\0';
        return 0;
    }
    std::copy(units.begin(), units.end(), buffer);
    buffer[units.size()] = u'\0';
    return static_cast<int>(units.size() + 1);
}

int Utf8ToWindowsPathBuffer(const char* text, char16_t* buffer, int capacity)
{
    // The count includes the NUL and is 0 on failure, in which case the loop does nothing.
    // Swapping one unit for another keeps the length.
    const int written = Utf8ToWideBuffer(text, buffer, capacity);
    for (int i = 0; i < written; ++i)
        if (buffer[i] == u'/')
            buffer[i] = u'\\';
    return written;
}

// ---------------------------------------------------------------------------------------------
std::u16string FormatMessageFromString(std::u16string_view format,
                                       std::initializer_list<MessageArgument> arguments)
{
    std::u16string out;
    const MessageArgument* args = arguments.begin();
    const size_t count = arguments.size();
    auto ascii = [](const std::string& s) { return std::u16string(s.begin(), s.end()); };
    for (size_t i = 0; i < format.size(); ++i)
    {
        // A '%' at the very end has nothing after it to select an insert and is copied like other
        // text.
        if (format[i] != u'%' || i + 1 >= format.size())
        {
            out += format[i];
            continue;
        }
        const char16_t next = format[i + 1];
        if (next == u'%')
        {
            out += u'%';
            ++i;
            continue;
        }
        if (next == u'n')
        {
            out += u'\n';
            ++i;
            continue;
        }
        // Only the '%' is copied; the character after it is handled by the next pass as plain
        // text.
        if (next < u'1' || next > u'9')
        {
            out += format[i];
            continue;
        }
        size_t j = i + 1;
        unsigned index = static_cast<unsigned>(format[j++] - u'0');
        // A second digit belongs to the number: %12 is insert 12, not insert 1 followed by '2'.
        if (j < format.size() && format[j] >= u'0' && format[j] <= u'9')
            index = index * 10 + static_cast<unsigned>(format[j++] - u'0');
        std::u16string_view type = u"s";
        if (j < format.size() && format[j] == u'!')
        {
            const size_t close = format.find(u'!', j + 1);
            // Without a closing '!' the type stays s, and the lone '!' is copied as text after the
            // insert.
            if (close != std::u16string_view::npos)
            {
                type = format.substr(j + 1, close - j - 1);
                j = close + 1;
            }
        }
        // The first digit is 1 to 9, so index is at least 1 and index - 1 below cannot wrap.
        if (index > count)
        {
            out += format.substr(i, j - i); // no argument: the insert stays
            // j is one past the insert, and the loop's own increment brings i there.
            i = j - 1;
            continue;
        }
        const MessageArgument& arg = args[index - 1];
        // A number under !s! prints in decimal with all 64 bits, while the u and x types keep the
        // low 32. A text argument under those types prints its number field, which is 0.
        if (type == u"s")
            out += arg.isNumber ? ascii(std::to_string(arg.number)) : std::u16string(arg.text);
        else if (type == u"u")
            out += ascii(std::to_string(static_cast<uint32_t>(arg.number)));
        else if (type == u"#x")
            out += ascii(Format("%#x", static_cast<unsigned>(arg.number)).c_str());
        else if (type == u"x")
            out += ascii(Format("%x", static_cast<unsigned>(arg.number)).c_str());
        else
            out += format.substr(i, j - i);
        i = j - 1;
    }
    return out;
}

core::string FormatOperationError(int code)
{
    char buffer[512];
    buffer[0] = '\0';
    // The GNU form may return a static text instead of filling the buffer.
    const char* text = strerror_r(code, buffer, sizeof(buffer));
    std::u16string systemText;
    // A missing text, or one that does not convert, becomes empty, so the message still carries
    // the code.
    if (text == nullptr || !winutils_detail::Utf8ToUtf16(text, systemText))
        systemText.clear();
    // The argument holds only a view of systemText, which therefore has to outlive the call. A
    // negative code shows as its 32-bit pattern: -1 gives 0xffffffff.
    const std::u16string message = FormatMessageFromString(u"Operation has failed with error %1!#x!: %2!s!",
                                                           {static_cast<unsigned>(code), systemText});
    std::string utf8;
    winutils_detail::Utf16ToUtf8(message, utf8);
    return core::string(utf8.c_str());
}
