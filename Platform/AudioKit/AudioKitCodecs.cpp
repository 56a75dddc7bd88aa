// MPEG audio through libmpg123 and tracker modules through libopenmpt, over encoded bytes the
// sound holds in memory. Neither library is given a file: both read our bytes, so every length
// they find is bounded by what is there, and ours is checked against those bytes once more.
#include "Platform/AudioKit/AudioKitCodecs.h"

#include <libopenmpt/libopenmpt.h>
#include <mpg123.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

namespace audiokit
{
namespace
{
// An MPEG frame holds at most 1152 frames of PCM and takes at least 24 bytes (MPEG-2 layer III
// at 8 kbit/s): a stated length above 48 frames a byte is a lie.
constexpr unsigned long long kMaxMpegFramesPerByte = 48;

struct MpegBytes
{
    const unsigned char* bytes;
    unsigned size;
    unsigned position;
};

mpg123_ssize_t MpegRead(void* handle, void* buffer, size_t count)
{
    MpegBytes& from = *static_cast<MpegBytes*>(handle);
    const size_t bytes = std::min<size_t>(count, from.size - from.position);
    std::memcpy(buffer, from.bytes + from.position, bytes);
    from.position += unsigned(bytes);
    return mpg123_ssize_t(bytes);
}

off_t MpegSeek(void* handle, off_t offset, int whence)
{
    MpegBytes& from = *static_cast<MpegBytes*>(handle);
    const long long target = whence == SEEK_SET ? offset : whence == SEEK_CUR ? from.position + offset : from.size + offset;
    if (target < 0 || target > from.size)
        return -1;
    from.position = unsigned(target);
    return off_t(target);
}

void InitMpegOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
}

// A decoder handle over the bytes, giving float output; rate and channels 0 take the stream's
// own, else it is held to them (mpg123 converts a frame of another layout).
mpg123_handle* OpenMpeg(MpegBytes& source, FMOD_MODE mode, long rate, int channels)
{
    InitMpegOnce();
    int error = MPG123_OK;
    mpg123_handle* handle = mpg123_new(nullptr, &error);
    if (!handle)
        return nullptr;
    long flags = MPG123_QUIET | MPG123_FORCE_FLOAT;
    if (mode & FMOD_IGNORETAGS)
        flags |= MPG123_SKIP_ID3V2;
    bool ok = mpg123_param(handle, MPG123_ADD_FLAGS, flags, 0.0) == MPG123_OK &&
              mpg123_param(handle, MPG123_RESYNC_LIMIT, (mode & FMOD_MPEGSEARCH) ? -1 : 1024, 0.0) == MPG123_OK &&
              mpg123_format_none(handle) == MPG123_OK;
    if (ok && rate > 0)
        ok = mpg123_format(handle, rate, channels == 1 ? MPG123_MONO : MPG123_STEREO, MPG123_ENC_FLOAT_32) == MPG123_OK;
    else if (ok)
    {
        const long* rates = nullptr;
        size_t count = 0;
        mpg123_rates(&rates, &count);
        for (size_t i = 0; ok && i < count; ++i)
            ok = mpg123_format(handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32) == MPG123_OK;
    }
    ok = ok && mpg123_replace_reader_handle(handle, &MpegRead, &MpegSeek, nullptr) == MPG123_OK &&
         mpg123_open_handle(handle, &source) == MPG123_OK;
    if (!ok)
    {
        mpg123_delete(handle);
        return nullptr;
    }
    return handle;
}

void CloseMpeg(mpg123_handle* handle)
{
    if (handle)
    {
        mpg123_close(handle);
        mpg123_delete(handle);
    }
}

class MpegReader : public FrameReader
{
public:
    explicit MpegReader(SoundImpl& sound) : m_Sound(sound), m_Source{sound.data, sound.dataBytes, 0}
    {
        m_Handle = OpenMpeg(m_Source, sound.mode, long(sound.frequency), sound.channels);
    }
    ~MpegReader() override { CloseMpeg(m_Handle); }
    bool IsOpen() const { return m_Handle != nullptr; }

    FMOD_RESULT Read(float* out, unsigned frames, unsigned* read) override
    {
        *read = 0;
        const unsigned channels = unsigned(m_Sound.channels);
        // Never more than the length the sound states: its loop and end points are on it.
        unsigned wanted = m_Position < m_Sound.frames ? std::min(frames, m_Sound.frames - m_Position) : 0;
        int idle = 0;
        while (wanted > 0 && idle < 8)
        {
            size_t done = 0;
            // In runs of 8192 frames, so the decoder's output stays in cache between its frames.
            const int result = mpg123_read(m_Handle, out + size_t(*read) * channels,
                                           size_t(std::min(wanted, 8192u)) * channels * sizeof(float), &done);
            const unsigned got = unsigned(done / (channels * sizeof(float)));
            *read += got;
            wanted -= got;
            if (result == MPG123_DONE || (result != MPG123_OK && result != MPG123_NEW_FORMAT))
                break;
            idle = got ? 0 : idle + 1;
        }
        m_Position += *read;
        return FMOD_OK;
    }
    FMOD_RESULT Seek(unsigned frame) override
    {
        if (mpg123_seek(m_Handle, off_t(frame), SEEK_SET) < 0)
            return FMOD_ERR_FILE_COULDNOTSEEK;
        m_Position = frame;
        return FMOD_OK;
    }

private:
    SoundImpl& m_Sound;
    MpegBytes m_Source;
    mpg123_handle* m_Handle = nullptr;
    unsigned m_Position = 0;
};

openmpt_module* OpenModule(const unsigned char* bytes, unsigned size)
{
    int error = 0;
    return openmpt_module_create_from_memory2(bytes, size, &openmpt_log_func_silent, nullptr, &openmpt_error_func_ignore,
                                              nullptr, &error, nullptr, nullptr);
}

FMOD_SOUND_TYPE ModuleType(openmpt_module* module)
{
    const char* text = openmpt_module_get_metadata(module, "type");
    FMOD_SOUND_TYPE type = FMOD_SOUND_TYPE_UNKNOWN;
    if (text)
    {
        if (std::strcmp(text, "mod") == 0)
            type = FMOD_SOUND_TYPE_MOD;
        else if (std::strcmp(text, "it") == 0)
            type = FMOD_SOUND_TYPE_IT;
        else if (std::strcmp(text, "s3m") == 0)
            type = FMOD_SOUND_TYPE_S3M;
        else if (std::strcmp(text, "xm") == 0)
            type = FMOD_SOUND_TYPE_XM;
        openmpt_free_string(text);
    }
    return type;
}

// The module of the last successful probe on this thread and a copy of the bytes it was read from
// (the sound reads its own copy of them, so only the contents can match).
struct ProbedModule
{
    openmpt_module* module = nullptr;
    std::vector<unsigned char> bytes;

    void Drop()
    {
        if (module)
            openmpt_module_destroy(module);
        module = nullptr;
        bytes.clear();
        bytes.shrink_to_fit();
    }
    ~ProbedModule() { Drop(); }
};
thread_local ProbedModule t_Probed;

// The probed module when it was read from exactly these bytes, else a newly opened one.
openmpt_module* TakeOrOpenModule(const unsigned char* bytes, unsigned size)
{
    if (t_Probed.module && bytes && t_Probed.bytes.size() == size && std::memcmp(t_Probed.bytes.data(), bytes, size) == 0)
    {
        openmpt_module* module = t_Probed.module;
        t_Probed.module = nullptr;
        t_Probed.Drop();
        return module;
    }
    return OpenModule(bytes, size);
}

class TrackerReader : public FrameReader
{
public:
    explicit TrackerReader(SoundImpl& sound) : m_Sound(sound), m_Module(TakeOrOpenModule(sound.data, sound.dataBytes)) {}
    ~TrackerReader() override
    {
        if (m_Module)
            openmpt_module_destroy(m_Module);
    }
    bool IsOpen() const { return m_Module != nullptr; }

    FMOD_RESULT Read(float* out, unsigned frames, unsigned* read) override
    {
        *read = 0;
        unsigned wanted = m_Position < m_Sound.frames ? std::min(frames, m_Sound.frames - m_Position) : 0;
        while (wanted > 0)
        {
            // In runs of the library's own block size: a longer request costs it more than the runs.
            const size_t got = openmpt_module_read_interleaved_float_stereo(m_Module, int32_t(m_Sound.frequency),
                                                                            std::min(wanted, 1024u), out + size_t(*read) * 2);
            if (got == 0)
                break;
            *read += unsigned(got);
            wanted -= unsigned(got);
        }
        // The song's end comes a little before the length its duration gave: silence up to it.
        if (*read < frames && m_Position + *read < m_Sound.frames)
        {
            const unsigned rest = std::min(frames - *read, m_Sound.frames - (m_Position + *read));
            std::memset(out + size_t(*read) * 2, 0, size_t(rest) * 2 * sizeof(float));
            *read += rest;
        }
        m_Position += *read;
        return FMOD_OK;
    }
    FMOD_RESULT Seek(unsigned frame) override
    {
        openmpt_module_set_position_seconds(m_Module, double(frame) / double(m_Sound.frequency));
        m_Position = frame;
        return FMOD_OK;
    }

private:
    SoundImpl& m_Sound;
    openmpt_module* m_Module;
    unsigned m_Position = 0;
};
} // namespace

bool IsTrackerType(FMOD_SOUND_TYPE type)
{
    return type == FMOD_SOUND_TYPE_IT || type == FMOD_SOUND_TYPE_MOD || type == FMOD_SOUND_TYPE_S3M || type == FMOD_SOUND_TYPE_XM;
}

bool IsEncodedType(FMOD_SOUND_TYPE type)
{
    return type == FMOD_SOUND_TYPE_MPEG || IsTrackerType(type);
}

FMOD_RESULT ProbeMpeg(const unsigned char* bytes, unsigned size, FMOD_MODE mode, EncodedFacts& facts)
{
    if (!bytes || size < 4)
        return FMOD_ERR_FORMAT;
    MpegBytes source{bytes, size, 0};
    mpg123_handle* handle = OpenMpeg(source, mode, 0, 0);
    if (!handle)
        return FMOD_ERR_FORMAT;
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    FMOD_RESULT result = FMOD_ERR_FORMAT;
    if (mpg123_getformat(handle, &rate, &channels, &encoding) == MPG123_OK && mpg123_scan(handle) == MPG123_OK)
    {
        const off_t length = mpg123_length(handle);
        if (rate >= 8000 && rate <= 48000 && (channels == 1 || channels == 2) && length > 0 &&
            static_cast<unsigned long long>(length) <= kMaxMpegFramesPerByte * size && length < 0xFFFFFFF0ll)
        {
            facts = {FMOD_SOUND_TYPE_MPEG, channels, int(rate), unsigned(length)};
            result = FMOD_OK;
        }
    }
    CloseMpeg(handle);
    return result;
}

FMOD_RESULT ProbeTracker(const unsigned char* bytes, unsigned size, FMOD_SOUND_TYPE wanted, int rate, EncodedFacts& facts)
{
    if (!bytes || size == 0 || rate < 1)
        return FMOD_ERR_FORMAT;
    openmpt_module* module = OpenModule(bytes, size);
    if (!module)
        return FMOD_ERR_FORMAT;
    const FMOD_SOUND_TYPE type = ModuleType(module);
    const double seconds = openmpt_module_get_duration_seconds(module);
    const double frames = std::ceil(seconds * rate);
    if (type == FMOD_SOUND_TYPE_UNKNOWN || (wanted != FMOD_SOUND_TYPE_UNKNOWN && wanted != type) ||
        !std::isfinite(frames) || frames < 1.0 || frames >= double(0xFFFFFFF0u))
    {
        openmpt_module_destroy(module);
        return FMOD_ERR_FORMAT;
    }
    // Asking for the type and the duration leaves the module at its start, as a new one is.
    t_Probed.Drop();
    t_Probed.module = module;
    t_Probed.bytes.assign(bytes, bytes + size);
    facts = {type, 2, rate, unsigned(frames)};
    return FMOD_OK;
}

void DropProbedTrackerModule()
{
    t_Probed.Drop();
}

FrameReader* CreateEncodedReader(SoundImpl& sound)
{
    if (!sound.data || sound.dataBytes == 0)
        return nullptr;
    if (sound.type == FMOD_SOUND_TYPE_MPEG)
    {
        MpegReader* reader = KitNew<MpegReader>(FMOD_MEMORY_NORMAL, sound);
        if (reader && !reader->IsOpen())
        {
            KitDelete(reader, FMOD_MEMORY_NORMAL);
            return nullptr;
        }
        return reader;
    }
    if (IsTrackerType(sound.type))
    {
        TrackerReader* reader = KitNew<TrackerReader>(FMOD_MEMORY_NORMAL, sound);
        if (reader && !reader->IsOpen())
        {
            KitDelete(reader, FMOD_MEMORY_NORMAL);
            return nullptr;
        }
        return reader;
    }
    return nullptr;
}
} // namespace audiokit
