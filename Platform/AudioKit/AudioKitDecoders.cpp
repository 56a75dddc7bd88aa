// Reading sound data: the file under a sound, the WAV and sample-bank readers of ours, raw PCM,
// Ogg Vorbis through libvorbisfile, MPEG and tracker modules (AudioKitCodecs.cpp), user PCM
// callbacks, and the frame readers channels play from.
// Every size read from a file is checked against the bytes that are there before anything is
// allocated for it.
#include "Platform/AudioKit/AudioKitCodecs.h"
#include "Platform/AudioKit/AudioKitSound.h"
#include "Platform/AudioKit/SampleBankWriter.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>

namespace audiokit
{
namespace
{
// Sample data here is little-endian whatever the machine is: bytes 34 12 read as 0x1234. Both
// readers take their bytes one by one, so the pointer needs no alignment, but the caller must have
// that many bytes behind it.
unsigned U16(const unsigned char* at)
{
    return unsigned(at[0]) | unsigned(at[1]) << 8;
}
unsigned U32(const unsigned char* at)
{
    // Each byte becomes unsigned before it is shifted, because a top byte of 0x80 or more shifted
    // by 24 would not fit a signed int.
    return unsigned(at[0]) | unsigned(at[1]) << 8 | unsigned(at[2]) << 16 | unsigned(at[3]) << 24;
}

// Relies on the PCM formats being consecutive in FMOD's enumeration, from PCM8 to PCMFLOAT. It
// takes an int so that a number read from a file or given by the caller can be tested before it is
// used as a format.
bool IsPcmFormat(int format)
{
    return format >= FMOD_SOUND_FORMAT_PCM8 && format <= FMOD_SOUND_FORMAT_PCMFLOAT;
}

// WAV stores 8-bit samples unsigned; the kit's 8-bit format is signed.
void TurnUnsignedBytes(const SoundImpl& sound, unsigned char* bytes, size_t count)
{
    // Flipping the top bit moves the midpoint: 0x80 (silence) becomes 0, 0x00 becomes -128 and
    // 0xFF becomes 127. A second pass would undo the first, so each loaded byte goes through here
    // once. The test reads sound.type and sound.format, which Apply must have set by then.
    if (sound.type == FMOD_SOUND_TYPE_WAV && sound.format == FMOD_SOUND_FORMAT_PCM8)
        for (size_t i = 0; i < count; ++i)
            bytes[i] ^= 0x80;
}

// What a reader of the file found: where the PCM is and how it is laid out.
struct Parsed
{
    FMOD_SOUND_TYPE type = FMOD_SOUND_TYPE_UNKNOWN;
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_NONE;
    int channels = 0;
    int rate = 0;
    // Whole sample frames, one sample for each channel, not single samples.
    unsigned frames = 0;
    // Counted from the start of the file or view that was parsed, so it is used with that same
    // KitFile later on.
    unsigned dataOffset = 0;
    // Size as stored, which for encoded sounds is the compressed size and says nothing about the
    // frame count.
    unsigned dataBytes = 0;
};

FMOD_RESULT ReadExactly(KitFile& file, unsigned offset, void* buffer, unsigned bytes)
{
    // The second test subtracts rather than adds, so offset + bytes cannot wrap past 32 bits; the
    // first test keeps that subtraction from going below zero.
    if (offset > file.size || bytes > file.size - offset)
        return FMOD_ERR_FILE_EOF;
    unsigned got = 0;
    // An end-of-file answer is not final here: the count decides, so a read that delivers all the
    // bytes and reports the end with them still succeeds, and a short one becomes
    // FMOD_ERR_FILE_EOF.
    FMOD_RESULT result = file.ReadAt(offset, buffer, bytes, &got);
    if (result != FMOD_OK && result != FMOD_ERR_FILE_EOF)
        return result;
    return got == bytes ? FMOD_OK : FMOD_ERR_FILE_EOF;
}

// Walks the chunks after the 12-byte header until it meets the data chunk, taking the layout from
// the fmt chunk on the way. FMOD_ERR_FORMAT lets OpenSound go on to try other types;
// FMOD_ERR_FILE_EOF says this is a WAV cut short and ends that search.
FMOD_RESULT ParseWave(KitFile& file, Parsed& out)
{
    unsigned char header[12];
    if (file.size < 12 || ReadExactly(file, 0, header, 12) != FMOD_OK)
        return FMOD_ERR_FORMAT;
    if (std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0)
        return FMOD_ERR_FORMAT;
    unsigned at = 12;
    bool haveFormat = false;
    unsigned blockAlign = 0;
    while (at <= file.size - 8 && file.size >= 8)
    {
        unsigned char chunk[8];
        if (ReadExactly(file, at, chunk, 8) != FMOD_OK)
            return FMOD_ERR_FILE_EOF;
        const unsigned size = U32(chunk + 4);
        // The loop condition leaves at least 8 bytes after at, so body is at most file.size and
        // the file.size - body tests below cannot go below zero.
        const unsigned body = at + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0)
        {
            // Zero-filled because the chunk may hold as few as 16 bytes; at most 40 are read,
            // however long it claims to be.
            unsigned char format[40] = {};
            if (size < 16 || size > file.size - body)
                return FMOD_ERR_FORMAT;
            if (ReadExactly(file, body, format, std::min(size, 40u)) != FMOD_OK)
                return FMOD_ERR_FILE_EOF;
            unsigned tag = U16(format);
            // The sub-format sits in bytes 24 and 25, so the chunk must have at least 26 bytes for
            // it to be there.
            if (tag == 0xFFFE && size >= 26)
                tag = U16(format + 24); // the extensible format's sub-format
            out.channels = int(U16(format + 2));
            out.rate = int(U32(format + 4));
            blockAlign = U16(format + 12);
            const unsigned bits = U16(format + 14);
            if (tag == 1 && bits == 8)
                out.format = FMOD_SOUND_FORMAT_PCM8;
            else if (tag == 1 && bits == 16)
                out.format = FMOD_SOUND_FORMAT_PCM16;
            else if (tag == 1 && bits == 24)
                out.format = FMOD_SOUND_FORMAT_PCM24;
            else if (tag == 1 && bits == 32)
                out.format = FMOD_SOUND_FORMAT_PCM32;
            else if (tag == 3 && bits == 32)
                out.format = FMOD_SOUND_FORMAT_PCMFLOAT;
            else
                return FMOD_ERR_FORMAT;
            // The block size must agree with the channels and format, for example 4 for 16-bit
            // stereo. That also makes blockAlign at least 1, which the division in the data chunk
            // depends on.
            if (out.channels < 1 || out.channels > 8 || out.rate < 1 || out.rate > 384000 ||
                blockAlign != unsigned(out.channels * BytesPerSample(out.format)))
                return FMOD_ERR_FORMAT;
            haveFormat = true;
        }
        else if (std::memcmp(chunk, "data", 4) == 0)
        {
            // The frame count needs blockAlign, so a data chunk that comes before the fmt chunk is
            // refused.
            if (!haveFormat)
                return FMOD_ERR_FORMAT;
            // A data chunk longer than the file is a truncated file: refused, nothing allocated.
            if (size > file.size - body)
                return FMOD_ERR_FILE_EOF;
            out.type = FMOD_SOUND_TYPE_WAV;
            out.dataOffset = body;
            // A trailing partial frame is dropped: 10 bytes with a block size of 4 give 2 frames
            // and 8 data bytes.
            out.frames = size / blockAlign;
            out.dataBytes = out.frames * blockAlign;
            return FMOD_OK;
        }
        if (size > file.size - body)
            return FMOD_ERR_FILE_EOF;
        // Chunks are padded to an even length, and the padding byte is not part of size: a body at
        // 20 with size 17 puts the next chunk at 38. The sum can wrap only when the body ends at
        // 0xFFFFFFFF and the padding byte is added.
        at = body + size + (size & 1);
        if (at < body) // wrapped
            return FMOD_ERR_FORMAT;
    }
    return FMOD_ERR_FORMAT;
}

// The bytes [offset, offset + bytes) of a file the caller checked: in place when it is memory,
// else read into holder (null when they do not read).
const unsigned char* BytesOf(KitFile& file, unsigned offset, unsigned bytes, KitVector<unsigned char>& holder)
{
    // The pointer belongs to the file's memory, or to holder below, so it is good only as long as
    // that one lives.
    if (file.memory)
        return file.memory + offset;
    // At least one byte is asked for, so that data() has storage to point to even for an empty
    // range and null keeps meaning a failed read.
    holder.resize(std::max(bytes, 1u));
    return ReadExactly(file, offset, holder.data(), bytes) == FMOD_OK ? holder.data() : nullptr;
}

// MPEG or tracker bytes: the decoder's facts, the data the whole range.
FMOD_RESULT ParseEncoded(const unsigned char* bytes, unsigned size, FMOD_SOUND_TYPE type, FMOD_MODE mode, int rate,
                         Parsed& out)
{
    // The probe fills facts, and out is written only on success. Its dataOffset and dataBytes are
    // left alone: ParseBank has set them already and ParseEncodedFile sets them afterwards.
    EncodedFacts facts;
    const FMOD_RESULT result =
        type == FMOD_SOUND_TYPE_MPEG ? ProbeMpeg(bytes, size, mode, facts) : ProbeTracker(bytes, size, type, rate, facts);
    if (result != FMOD_OK)
        return result;
    // The type comes from the probe rather than the argument, since a caller may pass
    // FMOD_SOUND_TYPE_UNKNOWN, which goes to the tracker probe like every type but MPEG.
    out.type = facts.type;
    // A tracker renders float frames; MPEG is reported as MPEG until it is decoded.
    out.format = facts.type == FMOD_SOUND_TYPE_MPEG ? FMOD_SOUND_FORMAT_MPEG : FMOD_SOUND_FORMAT_PCMFLOAT;
    out.channels = facts.channels;
    out.rate = facts.rate;
    out.frames = facts.frames;
    return FMOD_OK;
}

FMOD_RESULT ParseEncodedFile(KitFile& file, FMOD_SOUND_TYPE type, FMOD_MODE mode, int rate, Parsed& out)
{
    // When the file is not in memory, all of it is read into holder for the probe and dropped on
    // return; LoadIntoMemory reads the bytes again for the sound itself.
    KitVector<unsigned char> holder;
    const unsigned char* bytes = file.size ? BytesOf(file, 0, file.size, holder) : nullptr;
    if (!bytes)
        return FMOD_ERR_FORMAT;
    FMOD_RESULT result = ParseEncoded(bytes, file.size, type, mode, rate, out);
    out.dataOffset = 0;
    out.dataBytes = file.size;
    return result;
}

// Entries: {format, channels, rate, frames, offset, bytes, encoded type, 0}. An encoded type
// (MPEG or a tracker type) says the bytes are that file: its decoder gives the rest.
FMOD_RESULT ParseBank(KitFile& file, KitVector<Parsed>& entries, FMOD_MODE mode, int mixRate)
{
    unsigned char header[kSampleBankHeaderBytes];
    if (file.size < kSampleBankHeaderBytes || ReadExactly(file, 0, header, kSampleBankHeaderBytes) != FMOD_OK)
        return FMOD_ERR_FORMAT;
    if (std::memcmp(header, "NBNK", 4) != 0)
        return FMOD_ERR_FORMAT;
    if (U32(header + 4) != 1)
        return FMOD_ERR_FORMAT;
    const unsigned count = U32(header + 8);
    // The table must fit in the file before a single entry is read.
    if (count == 0 || count > (file.size - kSampleBankHeaderBytes) / kSampleBankEntryBytes)
        return FMOD_ERR_FORMAT;
    entries.reserve(count);
    for (unsigned i = 0; i < count; ++i)
    {
        unsigned char entry[kSampleBankEntryBytes];
        // The offset cannot wrap, because count was limited to the entries that fit in the file.
        if (ReadExactly(file, kSampleBankHeaderBytes + i * kSampleBankEntryBytes, entry, kSampleBankEntryBytes) != FMOD_OK)
            return FMOD_ERR_FILE_EOF;
        Parsed parsed;
        parsed.type = FMOD_SOUND_TYPE_BANK;
        const unsigned format = U32(entry);
        parsed.channels = int(U32(entry + 4));
        parsed.rate = int(U32(entry + 8));
        parsed.frames = U32(entry + 12);
        parsed.dataOffset = U32(entry + 16);
        parsed.dataBytes = U32(entry + 20);
        // The stored word becomes a type only when it names one: a word past the list has no
        // value of the enumeration.
        const uint32_t encodedWord = U32(entry + 24);
        if (encodedWord != uint32_t(FMOD_SOUND_TYPE_UNKNOWN))
        {
            if (encodedWord > uint32_t(FMOD_SOUND_TYPE_XM) || !IsEncodedType(static_cast<FMOD_SOUND_TYPE>(encodedWord)))
                return FMOD_ERR_FORMAT;
            const FMOD_SOUND_TYPE encoded = static_cast<FMOD_SOUND_TYPE>(encodedWord);
            // The range must be checked before BytesOf, which does no checking of its own and for
            // a memory file just adds the offset to the pointer.
            if (parsed.dataOffset > file.size || parsed.dataBytes > file.size - parsed.dataOffset || parsed.dataBytes == 0)
                return FMOD_ERR_FILE_EOF;
            KitVector<unsigned char> holder;
            const unsigned char* bytes = BytesOf(file, parsed.dataOffset, parsed.dataBytes, holder);
            if (!bytes)
                return FMOD_ERR_FILE_EOF;
            // The probe overwrites the type, format, channels, rate and frames taken from the
            // entry; only the offset and byte count stored there are kept.
            if (FMOD_RESULT probed = ParseEncoded(bytes, parsed.dataBytes, encoded, mode, mixRate, parsed); probed != FMOD_OK)
                return probed;
            entries.push_back(parsed);
            continue;
        }
        if (!IsPcmFormat(int(format)) || parsed.channels < 1 || parsed.channels > 8 || parsed.rate < 1 || parsed.rate > 384000)
            return FMOD_ERR_FORMAT;
        parsed.format = static_cast<FMOD_SOUND_FORMAT>(format);
        // 64 bits wide so that the comparison below cannot be fooled by wrapping: 0x40000001
        // frames of 4 bytes would come out as 4 in 32 bits.
        const unsigned long long frameBytes = unsigned(parsed.channels) * unsigned(BytesPerSample(parsed.format));
        if (parsed.dataOffset > file.size || parsed.dataBytes > file.size - parsed.dataOffset)
            return FMOD_ERR_FILE_EOF;
        // An exact match is asked for, so frames can be trusted later as the bound for reads from
        // the loaded data.
        if (static_cast<unsigned long long>(parsed.frames) * frameBytes != parsed.dataBytes)
            return FMOD_ERR_FORMAT;
        entries.push_back(parsed);
    }
    return FMOD_OK;
}

// libvorbisfile over a kit file.
struct VorbisSource
{
    KitFile* file;
    // Positions given to libvorbisfile run from 0 to size; base is added only when the file is
    // read.
    unsigned base;
    unsigned size;
    unsigned position;
};

// Follows the fread contract that libvorbisfile expects: it returns whole items, and 0 at the end
// or when nothing could be read.
size_t VorbisRead(void* buffer, size_t size, size_t count, void* source)
{
    VorbisSource& from = *static_cast<VorbisSource*>(source);
    const size_t wanted = size * count;
    const unsigned left = from.size - from.position;
    // Cut to what is left, so a request that crosses the end gives a short read: 8500 bytes wanted
    // with 300 left asks for 300. The result also fits an unsigned.
    const unsigned bytes = unsigned(std::min<size_t>(wanted, left));
    unsigned got = 0;
    if (bytes == 0 || from.file->ReadAt(from.base + from.position, buffer, bytes, &got) == FMOD_ERR_FILE_BAD)
        return 0;
    from.position += got;
    return size ? got / size : 0;
}

int VorbisSeek(void* source, ogg_int64_t offset, int whence)
{
    VorbisSource& from = *static_cast<VorbisSource*>(source);
    // Computed in 64 bits so that a negative offset from the current position or the end is seen
    // as negative below instead of wrapping. A target equal to size is allowed, as libvorbisfile
    // seeks to the end to learn the length.
    long long target = whence == SEEK_SET ? offset : whence == SEEK_CUR ? from.position + offset : from.size + offset;
    if (target < 0 || target > from.size)
        return -1;
    from.position = unsigned(target);
    return 0;
}

long VorbisTell(void* source)
{
    return long(static_cast<VorbisSource*>(source)->position);
}

// The close callback is null, so ov_clear frees the decoder's state and leaves the KitFile open
// for whoever owns it.
const ov_callbacks kVorbisCallbacks = {&VorbisRead, &VorbisSeek, nullptr, &VorbisTell};

// Opens the stream just to read its facts and clears it again; the reader that plays the sound
// opens its own. Both successful and refused streams must reach ov_clear, which is why the result
// is kept in a variable.
FMOD_RESULT ParseVorbis(KitFile& file, Parsed& out)
{
    VorbisSource source{&file, 0, file.size, 0};
    OggVorbis_File vorbis;
    if (ov_open_callbacks(&source, &vorbis, nullptr, 0, kVorbisCallbacks) != 0)
        return FMOD_ERR_FORMAT;
    const vorbis_info* info = ov_info(&vorbis, -1);
    const ogg_int64_t total = ov_pcm_total(&vorbis, -1);
    FMOD_RESULT result = FMOD_OK;
    // The total is negative when the length cannot be told. The upper limit keeps the count an
    // unsigned and away from 0xFFFFFFFF, which marks a user sound with no fixed length.
    if (!info || info->channels < 1 || info->channels > 8 || info->rate < 1 || info->rate > 384000 || total < 0 ||
        total > 0xFFFFFFF0)
        result = FMOD_ERR_FORMAT;
    else
    {
        out.type = FMOD_SOUND_TYPE_OGGVORBIS;
        out.format = FMOD_SOUND_FORMAT_VORBIS;
        out.channels = info->channels;
        out.rate = int(info->rate);
        out.frames = unsigned(total);
        out.dataOffset = 0;
        out.dataBytes = file.size;
    }
    ov_clear(&vorbis);
    return result;
}

// ---- Frame readers ------------------------------------------------------------------------------

class SampleReader : public FrameReader
{
public:
    explicit SampleReader(SoundImpl& sound) : m_Sound(sound) {}
    FMOD_RESULT Read(float* out, unsigned frames, unsigned* read) override
    {
        // Asking past the end gives fewer frames and then 0, still with FMOD_OK: at frame 990 of
        // 1000, a request for 64 gives 10. Looping is left to the caller, through Seek.
        const unsigned count = m_Position < m_Sound.frames ? std::min(frames, m_Sound.frames - m_Position) : 0;
        ConvertToFloat(m_Sound.data + size_t(m_Position) * m_Sound.BytesPerFrame(), m_Sound.format,
                       size_t(count) * unsigned(m_Sound.channels), out);
        m_Position += count;
        *read = count;
        return FMOD_OK;
    }
    FMOD_RESULT Seek(unsigned frame) override
    {
        // A seek past the end stops at frames, where the next Read gives 0.
        m_Position = std::min(frame, m_Sound.frames);
        return FMOD_OK;
    }

private:
    SoundImpl& m_Sound;
    unsigned m_Position = 0;
};

// PCM read from the open file as it plays (WAV and raw streams), or from the user's callback.
class PcmStreamReader : public FrameReader
{
public:
    explicit PcmStreamReader(SoundImpl& sound) : m_Sound(sound) {}
    ~PcmStreamReader() override { KitFree(m_Bytes, FMOD_MEMORY_STREAM_DECODE); }

    FMOD_RESULT Read(float* out, unsigned frames, unsigned* read) override
    {
        *read = 0;
        // Every source handles bytes while positions and counts are in frames; this is the factor
        // between them.
        const unsigned frameBytes = m_Sound.BytesPerFrame();
        unsigned count = frames;
        // 0xFFFFFFFF frames means a sound with no fixed length, so the request is not cut and the
        // user's callback alone decides when it ends.
        if (m_Sound.frames != 0xFFFFFFFFu)
            count = m_Position < m_Sound.frames ? std::min(frames, m_Sound.frames - m_Position) : 0;
        if (count == 0)
            return FMOD_OK;
        if (!EnsureBytes(size_t(count) * frameBytes))
            return FMOD_ERR_MEMORY;
        unsigned got = 0;
        if (m_Sound.source == SoundSource::User)
        {
            // The callback has no way to report a short count, so FMOD_OK is taken as the whole
            // buffer filled. FMOD_ERR_NOTREADY passes through so the caller can try again, and any
            // other error becomes the end of the sound.
            FMOD_RESULT result = m_Sound.pcmRead(reinterpret_cast<FMOD_SOUND*>(static_cast<FMOD::Sound*>(&m_Sound)), m_Bytes,
                                                 count * frameBytes);
            if (result != FMOD_OK)
                return result == FMOD_ERR_NOTREADY ? FMOD_ERR_NOTREADY : FMOD_ERR_FILE_EOF;
            got = count * frameBytes;
        }
        else
        {
            // The offset is absolute and ReadAt seeks each time, so subsounds that share their
            // bank's open file do not disturb one another's position.
            FMOD_RESULT result = m_Sound.file.ReadAt(m_Sound.dataOffset + m_Position * frameBytes, m_Bytes, count * frameBytes, &got);
            // A user file still arriving (a download) answers a short read, or a seek it cannot
            // make yet, before the length it announced: starvation, not the end.
            const bool arriving = m_Sound.file.userCallbacks && got < frameBytes &&
                                  (result == FMOD_ERR_FILE_EOF || result == FMOD_ERR_FILE_COULDNOTSEEK || result == FMOD_ERR_NOTREADY);
            if (arriving)
                return FMOD_ERR_NOTREADY;
            // A short read at the end of a file is not an error: the frames that did arrive are
            // played.
            if (result != FMOD_OK && result != FMOD_ERR_FILE_EOF)
                return result;
        }
        // Bytes of an incomplete last frame are not used, and the position moves by whole frames
        // only, so the next read starts on a frame boundary.
        const unsigned whole = got / frameBytes;
        TurnUnsignedBytes(m_Sound, m_Bytes, size_t(whole) * frameBytes);
        ConvertToFloat(m_Bytes, m_Sound.format, size_t(whole) * unsigned(m_Sound.channels), out);
        m_Position += whole;
        *read = whole;
        return FMOD_OK;
    }

    FMOD_RESULT Seek(unsigned frame) override
    {
        if (m_Sound.source == SoundSource::User)
        {
            // The user's source keeps its own position and has to be told of the jump; without a
            // callback only the count here changes. The frame is not limited to the length, unlike
            // for files below.
            if (m_Sound.pcmSetPosition)
                m_Sound.pcmSetPosition(reinterpret_cast<FMOD_SOUND*>(static_cast<FMOD::Sound*>(&m_Sound)), 0, frame,
                                       FMOD_TIMEUNIT_PCM);
            m_Position = frame;
            return FMOD_OK;
        }
        m_Position = std::min(frame, m_Sound.frames);
        return FMOD_OK;
    }

private:
    bool EnsureBytes(size_t bytes)
    {
        // The buffer only grows. Its old contents are not kept, which is fine because each Read
        // fills it anew.
        if (bytes <= m_Capacity)
            return true;
        KitFree(m_Bytes, FMOD_MEMORY_STREAM_DECODE);
        m_Bytes = static_cast<unsigned char*>(KitAllocate(bytes, FMOD_MEMORY_STREAM_DECODE));
        // Capacity goes to 0 when the allocation fails, so the next Read tries again instead of
        // writing through a null pointer.
        m_Capacity = m_Bytes ? bytes : 0;
        return m_Bytes != nullptr;
    }

    SoundImpl& m_Sound;
    unsigned m_Position = 0;
    unsigned char* m_Bytes = nullptr;
    size_t m_Capacity = 0;
};

// Decodes Vorbis as it plays, either from the compressed bytes in sound.data or from the sound's
// open file. IsOpen must be checked before Read or Seek, as CreateFrameReader does.
class VorbisReader : public FrameReader
{
public:
    explicit VorbisReader(SoundImpl& sound) : m_Sound(sound)
    {
        // The source must be set on the sound before the reader is made, since this is where the
        // bytes come from for the reader's whole life.
        if (sound.source == SoundSource::Compressed)
        {
            m_Memory.memory = sound.data;
            m_Memory.size = sound.dataBytes;
            m_Source = {&m_Memory, 0, sound.dataBytes, 0};
        }
        else
            m_Source = {&sound.file, 0, sound.file.size, 0};
        // libvorbisfile keeps the address of m_Source, which in turn may point to m_Memory, so
        // both are members and the reader must stay where it was built.
        m_Open = ov_open_callbacks(&m_Source, &m_Vorbis, nullptr, 0, kVorbisCallbacks) == 0;
    }
    ~VorbisReader() override
    {
        // A handle that failed to open was already cleaned up by libvorbisfile and must not be
        // cleared here.
        if (m_Open)
            ov_clear(&m_Vorbis);
    }
    bool IsOpen() const { return m_Open; }

    FMOD_RESULT Read(float* out, unsigned frames, unsigned* read) override
    {
        *read = 0;
        const int channels = m_Sound.channels;
        int holes = 0;
        while (*read < frames)
        {
            float** planes = nullptr;
            int section = 0;
            // The decoder may give fewer frames than asked for, so the loop goes on until the
            // request is met or the data ends. The planes belong to the decoder and last until its
            // next call, so they are copied out at once.
            const long got = ov_read_float(&m_Vorbis, &planes, int(std::min(frames - *read, 4096u)), &section);
            // A hole in the data (a lost page) is passed over; anything else ends the sound.
            if (got == OV_HOLE && ++holes < 64)
                continue;
            if (got <= 0)
                break;
            // A chained file can change its channel count between sections, while the sound keeps
            // the one it was opened with: missing channels are filled with silence and extra ones
            // are dropped.
            const int decoded = std::min(channels, ov_info(&m_Vorbis, -1)->channels);
            // Turns one plane per channel into interleaved frames: in stereo, channel 1 of frame 3
            // goes to index 3 * 2 + 1 = 7.
            for (long f = 0; f < got; ++f)
                for (int c = 0; c < channels; ++c)
                    out[(size_t(*read) + size_t(f)) * unsigned(channels) + unsigned(c)] = c < decoded ? planes[c][f] : 0.0f;
            *read += unsigned(got);
        }
        return FMOD_OK;
    }
    FMOD_RESULT Seek(unsigned frame) override
    {
        return ov_pcm_seek(&m_Vorbis, frame) == 0 ? FMOD_OK : FMOD_ERR_FILE_COULDNOTSEEK;
    }

private:
    SoundImpl& m_Sound;
    KitFile m_Memory;
    VorbisSource m_Source{};
    OggVorbis_File m_Vorbis{};
    bool m_Open = false;
};

// Fills a whole sample up front by calling the user's callback piece by piece. A failed piece
// becomes silence and the loop goes on, so the only error is running out of memory.
FMOD_RESULT ReadUserSample(SoundImpl& sound, unsigned bytes)
{
    sound.data = static_cast<unsigned char*>(KitAllocate(bytes, FMOD_MEMORY_SAMPLEDATA));
    if (!sound.data)
        return FMOD_ERR_MEMORY;
    sound.dataBytes = bytes;
    // The callback is handed at most decodeFrames frames at a time: with 1024 frames of 4 bytes,
    // 10000 bytes arrive as 4096, 4096 and 1808. The max keeps the step above zero so that the
    // loop advances.
    const unsigned chunk = std::max(1u, sound.decodeFrames) * sound.BytesPerFrame();
    for (unsigned at = 0; at < bytes; at += chunk)
    {
        const unsigned size = std::min(chunk, bytes - at);
        if (sound.pcmRead && sound.pcmRead(reinterpret_cast<FMOD_SOUND*>(static_cast<FMOD::Sound*>(&sound)), sound.data + at, size) != FMOD_OK)
            std::memset(sound.data + at, 0, size);
        else if (!sound.pcmRead)
            std::memset(sound.data + at, 0, size);
    }
    return FMOD_OK;
}

// Has to run before LoadIntoMemory and CreateFrameReader, which both read these fields.
void Apply(SoundImpl& sound, const Parsed& parsed)
{
    sound.type = parsed.type;
    sound.format = parsed.format;
    sound.channels = parsed.channels;
    sound.frequency = float(parsed.rate);
    sound.frames = parsed.frames;
    sound.rawBytes = parsed.dataBytes;
    sound.dataOffset = parsed.dataOffset;
    sound.loopStart = 0;
    // The loop end is the last frame itself, not one past it: 1000 frames loop from 0 to 999. An
    // empty sound gets 0 rather than wrapping.
    sound.loopEnd = parsed.frames ? parsed.frames - 1 : 0;
}

// Loads the PCM (or the compressed bytes) of a parsed sound into memory.
FMOD_RESULT LoadIntoMemory(SoundImpl& sound, KitFile& file, const Parsed& parsed)
{
    // The block belongs to the sound from here on, even if the read below fails, and FreeSoundData
    // gives it back.
    sound.data = static_cast<unsigned char*>(KitAllocate(parsed.dataBytes, FMOD_MEMORY_SAMPLEDATA));
    if (!sound.data)
        return FMOD_ERR_MEMORY;
    sound.dataBytes = parsed.dataBytes;
    FMOD_RESULT result = ReadExactly(file, parsed.dataOffset, sound.data, parsed.dataBytes);
    TurnUnsignedBytes(sound, sound.data, sound.dataBytes);
    return result;
}

// Decodes the encoded file held in sound.data (Vorbis, MPEG, a module) into float PCM in its place.
FMOD_RESULT DecodeEncodedSample(SoundImpl& sound)
{
    // Makes CreateFrameReader pick a decoder that reads sound.data; as a Sample the same bytes
    // would be taken for PCM.
    sound.source = SoundSource::Compressed;
    FrameReader* decoder = CreateFrameReader(sound);
    // Set only after the decoder is made, since the format takes part in choosing it.
    // BytesPerFrame now counts 4 bytes for each channel, so 1000 stereo frames need 8000 bytes.
    sound.format = FMOD_SOUND_FORMAT_PCMFLOAT;
    const unsigned long long bytes = static_cast<unsigned long long>(sound.frames) * sound.BytesPerFrame();
    // A decoder that did not open and a size over the limit both end up as a null pcm, and so as
    // FMOD_ERR_MEMORY below.
    unsigned char* pcm = decoder && bytes <= kMaxDecodedSampleBytes ? static_cast<unsigned char*>(KitAllocate(size_t(bytes), FMOD_MEMORY_SAMPLEDATA)) : nullptr;
    unsigned got = 0;
    if (pcm)
        decoder->Read(reinterpret_cast<float*>(pcm), sound.frames, &got);
    // The decoder goes first because it may still be reading from sound.data, which is freed next.
    DestroyFrameReader(decoder);
    KitFree(sound.data, FMOD_MEMORY_SAMPLEDATA);
    sound.data = pcm;
    sound.dataBytes = pcm ? unsigned(bytes) : 0;
    // The type still names the encoded file, so it is this source value that makes later readers
    // treat the data as plain PCM.
    sound.source = SoundSource::Sample;
    if (!pcm)
        return FMOD_ERR_MEMORY;
    // The decoder may stop before the announced frame count; the rest is made silent so that every
    // frame SampleReader can reach is initialised.
    if (got < sound.frames)
        std::memset(pcm + size_t(got) * sound.BytesPerFrame(), 0, size_t(sound.frames - got) * sound.BytesPerFrame());
    return FMOD_OK;
}

// Builds one subsound for each bank entry, with the bank's system, mode and user data. On failure
// it returns at once, and those already made stay in bank.subsounds.
FMOD_RESULT MakeSubsounds(SoundImpl& bank, KitFile& file, const KitVector<Parsed>& entries, bool stream)
{
    for (const Parsed& entry : entries)
    {
        SoundImpl* subsound = KitNew<SoundImpl>(FMOD_MEMORY_NORMAL);
        if (!subsound)
            return FMOD_ERR_MEMORY;
        subsound->system = bank.system;
        subsound->parent = &bank;
        subsound->mode = bank.mode;
        subsound->userData = bank.userData;
        Apply(*subsound, entry);
        // Added to the bank before anything that can fail, so the bank can still reach a subsound
        // whose registration or loading went wrong.
        bank.subsounds.push_back(subsound);
        if (!RegisterObject(static_cast<FMOD::Sound*>(subsound), ObjectKind::Sound))
            return FMOD_ERR_MEMORY;
        if (IsEncodedType(entry.type))
        {
            // Encoded subsounds play from their bytes in memory, decoded as they play, or once
            // now when the bank is made of samples.
            subsound->source = SoundSource::Compressed;
            if (FMOD_RESULT loaded = LoadIntoMemory(*subsound, file, entry); loaded != FMOD_OK)
                return loaded;
            // With either flag the bytes stay compressed and are decoded during play; otherwise
            // they are replaced by float PCM now.
            if (!(bank.mode & (FMOD_CREATECOMPRESSEDSAMPLE | FMOD_CREATESTREAM)))
                if (FMOD_RESULT decoded = DecodeEncodedSample(*subsound); decoded != FMOD_OK)
                    return decoded;
        }
        else if (stream)
        {
            // A streamed subsound reads through the bank's open file.
            subsound->source = SoundSource::Stream;
            subsound->file = file; // the bank's open file: the bank closes it, never the subsound
        }
        else if (FMOD_RESULT loaded = LoadIntoMemory(*subsound, file, entry); loaded != FMOD_OK)
            return loaded;
    }
    return FMOD_OK;
}
} // namespace

// Uses the sample bank's own size table, so frame sizes computed here agree with those in bank
// files.
int BytesPerSample(FMOD_SOUND_FORMAT format)
{
    return SampleBankBytesPerSample(int(format));
}

unsigned SoundImpl::BytesPerFrame() const
{
    // A format without a fixed sample size counts as one byte, so with at least one channel the
    // result is never zero and can be divided by.
    return unsigned(channels) * unsigned(std::max(BytesPerSample(format), 1));
}

// Counts single samples, so callers multiply frames by channels. Integer formats are scaled to the
// range from -1 to 1; float data is copied as it is, without limiting.
void ConvertToFloat(const unsigned char* from, FMOD_SOUND_FORMAT format, size_t samples, float* to)
{
    switch (format)
    {
    case FMOD_SOUND_FORMAT_PCM8: // signed: a WAV file's unsigned bytes are turned when they are read
        // The factor is 1/128: -128 becomes -1.0 and 127 becomes about 0.992.
        for (size_t i = 0; i < samples; ++i)
            to[i] = float(int8_t(from[i])) * 0.0078125f;
        break;
    case FMOD_SOUND_FORMAT_PCM16:
        for (size_t i = 0; i < samples; ++i)
            to[i] = float(int16_t(uint16_t(from[2 * i] | from[2 * i + 1] << 8))) * (1.0f / 32768.0f);
        break;
    case FMOD_SOUND_FORMAT_PCM24:
        for (size_t i = 0; i < samples; ++i)
        {
            // The three bytes go to the top of the word so that the shift back down carries the
            // sign: FF FF FF becomes 0xFFFFFF00 and then -1, not 16777215.
            const int32_t value = int32_t(uint32_t(from[3 * i]) << 8 | uint32_t(from[3 * i + 1]) << 16 | uint32_t(from[3 * i + 2]) << 24) >> 8;
            to[i] = float(value) * (1.0f / 8388608.0f);
        }
        break;
    case FMOD_SOUND_FORMAT_PCM32:
        for (size_t i = 0; i < samples; ++i)
        {
            int32_t value;
            std::memcpy(&value, from + 4 * i, 4);
            // A float holds 24 significant bits, so the scaling is done in double and rounded once
            // at the end.
            to[i] = float(double(value) * (1.0 / 2147483648.0));
        }
        break;
    case FMOD_SOUND_FORMAT_PCMFLOAT: std::memcpy(to, from, samples * sizeof(float)); break;
    // A format that is not PCM gives silence, so the output is always filled.
    default: std::memset(to, 0, samples * sizeof(float)); break;
    }
}

FMOD_RESULT KitFile::Open(const char* name)
{
    // Memory wins over callbacks and the disk, here and in ReadAt; the caller has already set
    // size.
    if (memory)
        return FMOD_OK;
    if (open)
    {
        FMOD_RESULT result = open(name, 0, &size, &handle, &userData);
        // A callback may have written a handle even though it failed; clearing it keeps Close from
        // closing something that never opened.
        if (result != FMOD_OK)
            handle = nullptr;
        return result;
    }
    stdioFile = std::fopen(name, "rb");
    if (!stdioFile)
        return FMOD_ERR_FILE_NOTFOUND;
    // The length is found by going to the end. The position is left there, which does no harm
    // because ReadAt seeks before each read.
    std::fseek(stdioFile, 0, SEEK_END);
    const long length = std::ftell(stdioFile);
    size = length < 0 ? 0 : unsigned(std::min<long long>(length, 0xFFFFFFFFll));
    return FMOD_OK;
}

// Reads at an absolute offset and always sets *got. For memory and disk files FMOD_OK means every
// byte arrived and FMOD_ERR_FILE_EOF comes with however many there were; with callbacks the user's
// own result is passed on, so callers must look at *got as well.
FMOD_RESULT KitFile::ReadAt(unsigned offset, void* buffer, unsigned bytes, unsigned* got)
{
    *got = 0;
    if (memory)
    {
        if (offset > size)
            return FMOD_ERR_FILE_EOF;
        *got = std::min(bytes, size - offset);
        std::memcpy(buffer, memory + offset, *got);
        return *got == bytes ? FMOD_OK : FMOD_ERR_FILE_EOF;
    }
    if (stdioFile)
    {
        if (std::fseek(stdioFile, long(offset), SEEK_SET) != 0)
            return FMOD_ERR_FILE_COULDNOTSEEK;
        *got = unsigned(std::fread(buffer, 1, bytes, stdioFile));
        return *got == bytes ? FMOD_OK : FMOD_ERR_FILE_EOF;
    }
    if (!handle || !read || !seek)
        return FMOD_ERR_FILE_BAD;
    if (FMOD_RESULT sought = seek(handle, offset, userData); sought != FMOD_OK)
        return sought;
    return read(handle, buffer, bytes, got, userData);
}

void KitFile::Close()
{
    // Memory is not freed here, as KitFile only borrows it. Clearing both handles makes a second
    // Close do nothing, but a copy of this object keeps its old handles, so just one of the copies
    // may be closed.
    if (stdioFile)
        std::fclose(stdioFile);
    else if (handle && close)
        close(handle, userData);
    stdioFile = nullptr;
    handle = nullptr;
}

// The source decides before the type does: a sound decoded into memory keeps its MPEG, tracker or
// Vorbis type yet must get a SampleReader. Null means that the reader could not be made or its
// data did not open.
FrameReader* CreateFrameReader(SoundImpl& sound)
{
    if (IsEncodedType(sound.type) && sound.source != SoundSource::Sample)
        return CreateEncodedReader(sound);
    if (sound.format == FMOD_SOUND_FORMAT_VORBIS || sound.type == FMOD_SOUND_TYPE_OGGVORBIS)
    {
        if (sound.source == SoundSource::Sample)
            return KitNew<SampleReader>(FMOD_MEMORY_NORMAL, sound);
        VorbisReader* reader = KitNew<VorbisReader>(FMOD_MEMORY_NORMAL, sound);
        if (reader && !reader->IsOpen())
        {
            // The reader exists but has no usable decoder, and callers know only null as failure.
            KitDelete(reader, FMOD_MEMORY_NORMAL);
            return nullptr;
        }
        return reader;
    }
    if (sound.source == SoundSource::Sample)
        return KitNew<SampleReader>(FMOD_MEMORY_NORMAL, sound);
    return KitNew<PcmStreamReader>(FMOD_MEMORY_NORMAL, sound);
}

void DestroyFrameReader(FrameReader* reader)
{
    KitDelete(reader, FMOD_MEMORY_NORMAL);
}


// Turns a name, a memory block or a user callback into a sound ready for CreateFrameReader: it
// picks the file access, narrows it to the wanted range, finds the type and then streams, loads or
// decodes. sound.system must be set first. What fails partway may leave data on the sound for
// FreeSoundData.
FMOD_RESULT OpenSound(SoundImpl& sound, const char* name, FMOD_MODE mode, const FMOD_CREATESOUNDEXINFO* info)
{
    // A module probed while opening serves this sound's own reader or nobody.
    struct DropProbedModule
    {
        ~DropProbedModule() { DropProbedTrackerModule(); }
    } dropProbed;
    SystemImpl& system = *sound.system;
    sound.mode = mode;
    if (info && info->decodebuffersize)
        sound.decodeFrames = std::min(info->decodebuffersize, 65536u);
    if (info)
        sound.userData = info->userdata;
    const bool stream = (mode & FMOD_CREATESTREAM) != 0;

    if (mode & FMOD_OPENUSER)
    {
        if (!info || info->numchannels < 1 || info->numchannels > 8 || info->defaultfrequency < 1 || !IsPcmFormat(info->format))
            return FMOD_ERR_INVALID_PARAM;
        sound.type = FMOD_SOUND_TYPE_USER;
        sound.format = info->format;
        sound.channels = info->numchannels;
        sound.frequency = float(info->defaultfrequency);
        sound.pcmRead = info->pcmreadcallback;
        sound.pcmSetPosition = info->pcmsetposcallback;
        // Must come after the format and channels, which BytesPerFrame needs. Leftover bytes are
        // dropped: 10001 bytes of 16-bit mono give 5000 frames.
        sound.frames = info->length == 0xFFFFFFFFu ? 0xFFFFFFFFu : info->length / sound.BytesPerFrame();
        sound.rawBytes = info->length;
        sound.loopEnd = sound.frames ? sound.frames - 1 : 0;
        // A sound without a fixed length cannot be filled ahead, so it plays from the callback
        // even when no stream was asked for.
        if (stream || sound.frames == 0xFFFFFFFFu)
        {
            sound.source = SoundSource::User;
            return FMOD_OK;
        }
        sound.source = SoundSource::Sample;
        return ReadUserSample(sound, sound.frames * sound.BytesPerFrame());
    }

    KitFile& file = sound.file;
    // Callbacks given with this sound win over the system-wide ones, and only they set
    // userCallbacks, which lets PcmStreamReader take a short read as data still on its way.
    if (info && info->useropen)
    {
        file.open = info->useropen;
        file.close = info->userclose;
        file.read = info->userread;
        file.seek = info->userseek;
        file.userCallbacks = true;
    }
    else if (system.fileOpen)
    {
        file.open = system.fileOpen;
        file.close = system.fileClose;
        file.read = system.fileRead;
        file.seek = system.fileSeek;
    }
    if (mode & FMOD_OPENMEMORY)
    {
        if (!name || !info || info->length == 0)
            return FMOD_ERR_INVALID_PARAM;
        // With FMOD_OPENMEMORY the name is the data itself, and info->length is the one source of
        // its size.
        file.memory = reinterpret_cast<const unsigned char*>(name);
        file.size = info->length;
    }
    else if (!name)
        return FMOD_ERR_INVALID_PARAM;
    if (FMOD_RESULT opened = file.Open(name); opened != FMOD_OK)
        return opened;

    // A sound inside a bigger file (the engine's clip resources: offset and length) is copied
    // into memory once, within the file's bounds; a whole file is read where it is.
    const bool inside = info && !(mode & FMOD_OPENMEMORY) && (info->fileoffset || (info->length && info->length < file.size));
    // A copy of the file's handles, through which parsing and loading read. Only file is ever
    // closed, never view.
    KitFile view = file;
    unsigned char* copy = nullptr;
    if (inside)
    {
        if (info->fileoffset > file.size)
        {
            file.Close();
            return FMOD_ERR_FILE_EOF;
        }
        // The range is cut to the file: offset 900 and length 200 in a file of 1000 bytes give 100
        // bytes. Without a length it runs to the end.
        const unsigned available = file.size - info->fileoffset;
        const unsigned size = info->length ? std::min(info->length, available) : available;
        copy = static_cast<unsigned char*>(KitAllocate(size ? size : 1, FMOD_MEMORY_STREAM_FILE));
        unsigned got = 0;
        FMOD_RESULT read = copy ? file.ReadAt(info->fileoffset, copy, size, &got) : FMOD_ERR_MEMORY;
        // Everything needed is in copy now, so the file need not stay open; the later Close in
        // finish finds nothing to do.
        file.Close();
        if (read != FMOD_OK || got != size)
        {
            KitFree(copy, FMOD_MEMORY_STREAM_FILE);
            return read == FMOD_ERR_MEMORY ? read : FMOD_ERR_FILE_EOF;
        }
        // Starts from an empty KitFile so that no handle of the closed file is carried along, and
        // offsets now count from the start of the range.
        view = KitFile();
        view.memory = copy;
        view.size = size;
    }
    // Every exit from here on goes through finish, which frees the copy and leaves the file open
    // only for a stream that succeeded. sound.source must therefore be final, and all loading from
    // view done, before it is called.
    auto finish = [&](FMOD_RESULT result) {
        KitFree(copy, FMOD_MEMORY_STREAM_FILE);
        if (result != FMOD_OK || sound.source != SoundSource::Stream)
            file.Close();
        return result;
    };
    // What is inside another file, or in memory, plays from memory; only a whole named file streams.
    const bool streams = stream && !copy && !(mode & FMOD_OPENMEMORY);

    Parsed parsed;
    if (mode & FMOD_OPENRAW)
    {
        if (!info || info->numchannels < 1 || info->numchannels > 8 || info->defaultfrequency < 1 || !IsPcmFormat(info->format))
            return finish(FMOD_ERR_INVALID_PARAM);
        parsed.type = FMOD_SOUND_TYPE_RAW;
        parsed.format = info->format;
        parsed.channels = info->numchannels;
        parsed.rate = info->defaultfrequency;
        const unsigned frameBytes = unsigned(info->numchannels * BytesPerSample(info->format));
        // Raw data has no header, so the whole view is sound data from offset 0, less any
        // incomplete last frame.
        parsed.frames = view.size / frameBytes;
        parsed.dataBytes = parsed.frames * frameBytes;
    }
    else
    {
        KitVector<Parsed> entries;
        auto parseAs = [&](FMOD_SOUND_TYPE type) -> FMOD_RESULT {
            entries.clear();
            switch (type)
            {
            case FMOD_SOUND_TYPE_WAV: return ParseWave(view, parsed);
            case FMOD_SOUND_TYPE_BANK: return ParseBank(view, entries, mode, system.sampleRate);
            case FMOD_SOUND_TYPE_OGGVORBIS: return ParseVorbis(view, parsed);
            case FMOD_SOUND_TYPE_MPEG:
            case FMOD_SOUND_TYPE_IT:
            case FMOD_SOUND_TYPE_MOD:
            case FMOD_SOUND_TYPE_S3M:
            case FMOD_SOUND_TYPE_XM: return ParseEncodedFile(view, type, mode, system.sampleRate, parsed);
            default: return FMOD_ERR_FORMAT;
            }
        };
        // Only FMOD_ERR_FORMAT lets the search go on: a truncated WAV answers FMOD_ERR_FILE_EOF
        // and is reported as that, not tried as MPEG. In the list, FMOD_SOUND_TYPE_UNKNOWN goes
        // straight to ParseEncodedFile, because parseAs refuses it.
        FMOD_RESULT result = FMOD_ERR_FORMAT;
        const FMOD_SOUND_TYPE suggested = info ? info->suggestedsoundtype : FMOD_SOUND_TYPE_UNKNOWN;
        // A suggested type is the only one tried, with no search after it fails.
        if (suggested != FMOD_SOUND_TYPE_UNKNOWN)
            result = parseAs(suggested);
        else
        {
            // MPEG last: its decoder finds a frame in more kinds of bytes than the others'.
            // FMOD_SOUND_TYPE_MOD stands for every tracker type here (the module says which).
            for (FMOD_SOUND_TYPE type : {FMOD_SOUND_TYPE_WAV, FMOD_SOUND_TYPE_BANK, FMOD_SOUND_TYPE_OGGVORBIS,
                                         FMOD_SOUND_TYPE_UNKNOWN, FMOD_SOUND_TYPE_MPEG})
                if ((result = type == FMOD_SOUND_TYPE_UNKNOWN ? ParseEncodedFile(view, type, mode, system.sampleRate, parsed)
                                                              : parseAs(type)) != FMOD_ERR_FORMAT)
                    break;
        }
        if (result != FMOD_OK)
            return finish(result);
        // Only ParseBank fills entries, and it refuses an empty bank, so having entries means that
        // the file is a bank.
        if (!entries.empty())
        {
            sound.type = FMOD_SOUND_TYPE_BANK;
            sound.format = entries.front().format;
            sound.channels = entries.front().channels;
            sound.frequency = float(entries.front().rate);
            // Set before finish looks at it, or the file the subsounds read through would be
            // closed.
            if (streams)
                sound.source = SoundSource::Stream; // the bank keeps its file open for its subsounds
            return finish(MakeSubsounds(sound, view, entries, streams));
        }
    }
    Apply(sound, parsed);
    const bool encoded = IsEncodedType(parsed.type);
    // WAV, raw and Vorbis streams need no loading: their readers use sound.file, which finish
    // leaves open.
    if (streams && !encoded)
    {
        sound.source = SoundSource::Stream;
        return finish(FMOD_OK);
    }
    // MPEG and modules asked for as streams play from their bytes in memory, as compressed
    // samples do (their decoders read memory only).
    const bool vorbis = parsed.type == FMOD_SOUND_TYPE_OGGVORBIS;
    sound.source = vorbis || encoded ? SoundSource::Compressed : SoundSource::Sample;
    FMOD_RESULT result = LoadIntoMemory(sound, view, parsed);
    // PCM is done once loaded. Compressed data is decoded now unless FMOD_CREATECOMPRESSEDSAMPLE
    // is set, or FMOD_CREATESTREAM for MPEG and modules. A Vorbis stream taken from memory or from
    // inside another file does not get that second exception and is decoded in full here.
    if (result == FMOD_OK && (vorbis || encoded) && !(mode & (FMOD_CREATECOMPRESSEDSAMPLE | (encoded ? FMOD_CREATESTREAM : 0))))
        result = DecodeEncodedSample(sound);
    return finish(result);
}

// Readers of this sound must be gone first, since they point into its data and file.
void FreeSoundData(SoundImpl& sound)
{
    KitFree(sound.data, FMOD_MEMORY_SAMPLEDATA);
    sound.data = nullptr;
    // A streamed subsound holds a copy of its bank's handles, so closing here would shut the file
    // under the bank and its other subsounds.
    if (!sound.parent)
        sound.file.Close();
    KitFree(sound.pendingName, FMOD_MEMORY_NORMAL);
    sound.pendingName = nullptr;
    sound.pendingHandle = nullptr;
}
} // namespace audiokit
