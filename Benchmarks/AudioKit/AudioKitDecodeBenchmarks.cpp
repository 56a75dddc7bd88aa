// Decoding encoded sounds into PCM: the kit's sound made as a sample of 10 s of the MP3 fixture
// (44100 Hz stereo, 128 kbit/s) beside libmpg123's plain mpg123_read loop over the same bytes, and
// of a 10.24 s MOD song beside libopenmpt's openmpt_module_read_interleaved_float_stereo at the
// same rate. Our side also probes and scans the bytes before it decodes them; both decode to float.
#include "Platform/AudioKit/AudioKit.h"
#include "Platform/AudioKit/AudioKitControl.h"
#include "Platform/AudioKit/AudioKitEncodedTestSupport.h"

#include <benchmark/benchmark.h>
#include <libopenmpt/libopenmpt.h>
#include <mpg123.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
constexpr int kDecodeRate = 48000;

const std::vector<unsigned char>& TenSecondsMp3()
{
    static const std::vector<unsigned char> bytes = audiokit::Mp3Bytes(440.0, 2, 44100, 441000);
    return bytes;
}

// 64 rows x 4 ticks x 2.5 / 125 = 5.12 s a position, two positions.
audiokit::ModFixture DecodeSong()
{
    audiokit::ModFixture song;
    song.speed = 4;
    song.positions = 2;
    return song;
}

const std::vector<unsigned char>& SongBytes()
{
    static const std::vector<unsigned char> bytes = audiokit::ModBytes(DecodeSong());
    return bytes;
}

FMOD::System* DecodeSystem()
{
    static FMOD::System* system = [] {
        audiokit::SetNonRealtimeMixing(true);
        FMOD::System* made = nullptr;
        FMOD::System_Create(&made);
        made->setOutput(FMOD_OUTPUTTYPE_NOSOUND);
        made->init(4, FMOD_INIT_NORMAL, nullptr);
        return made;
    }();
    return system;
}

void KitDecode(benchmark::State& state, const std::vector<unsigned char>& bytes, FMOD_MODE extra)
{
    FMOD::System* system = DecodeSystem();
    unsigned frames = 0;
    for (auto _ : state)
    {
        FMOD_CREATESOUNDEXINFO info = {};
        info.cbsize = sizeof(info);
        info.length = unsigned(bytes.size());
        FMOD::Sound* sound = nullptr;
        if (system->createSound(reinterpret_cast<const char*>(bytes.data()), FMOD_OPENMEMORY | FMOD_CREATESAMPLE | extra, &info,
                                &sound) != FMOD_OK)
        {
            state.SkipWithError("the kit did not open the bytes");
            return;
        }
        sound->getLength(&frames, FMOD_TIMEUNIT_PCM);
        benchmark::DoNotOptimize(frames);
        sound->release();
    }
    state.counters["frames"] = double(frames);
}

void BM_KitDecodesTenSecondsOfMp3(benchmark::State& state)
{
    KitDecode(state, TenSecondsMp3(), FMOD_MPEGSEARCH);
}
BENCHMARK(BM_KitDecodesTenSecondsOfMp3)->Unit(benchmark::kMillisecond);

struct PeerBytes
{
    const std::vector<unsigned char>* bytes;
    size_t position;
};

mpg123_ssize_t PeerRead(void* handle, void* buffer, size_t count)
{
    PeerBytes& from = *static_cast<PeerBytes*>(handle);
    const size_t n = std::min(count, from.bytes->size() - from.position);
    std::memcpy(buffer, from.bytes->data() + from.position, n);
    from.position += n;
    return mpg123_ssize_t(n);
}

off_t PeerSeek(void* handle, off_t offset, int whence)
{
    PeerBytes& from = *static_cast<PeerBytes*>(handle);
    const off_t target = whence == SEEK_SET ? offset : whence == SEEK_CUR ? off_t(from.position) + offset : off_t(from.bytes->size()) + offset;
    if (target < 0 || size_t(target) > from.bytes->size())
        return -1;
    from.position = size_t(target);
    return target;
}

void BM_Mpg123ReadLoopOfTheSameMp3(benchmark::State& state)
{
    mpg123_init();
    std::vector<float> pcm(441000 * 2 + 4608);
    size_t frames = 0;
    for (auto _ : state)
    {
        int error = 0;
        mpg123_handle* handle = mpg123_new(nullptr, &error);
        mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_FORCE_FLOAT, 0.0);
        PeerBytes source{&TenSecondsMp3(), 0};
        mpg123_replace_reader_handle(handle, &PeerRead, &PeerSeek, nullptr);
        mpg123_open_handle(handle, &source);
        size_t at = 0;
        for (;;)
        {
            size_t done = 0;
            const int result = mpg123_read(handle, pcm.data() + at / sizeof(float), std::min<size_t>(pcm.size() * sizeof(float) - at, 65536), &done);
            at += done;
            if (result != MPG123_OK && result != MPG123_NEW_FORMAT)
                break;
        }
        frames = at / (2 * sizeof(float));
        benchmark::DoNotOptimize(pcm.data());
        mpg123_close(handle);
        mpg123_delete(handle);
    }
    state.counters["frames"] = double(frames);
}
BENCHMARK(BM_Mpg123ReadLoopOfTheSameMp3)->Unit(benchmark::kMillisecond);

void BM_KitDecodesATenSecondModule(benchmark::State& state)
{
    KitDecode(state, SongBytes(), FMOD_ACCURATETIME);
}
BENCHMARK(BM_KitDecodesATenSecondModule)->Unit(benchmark::kMillisecond);

void BM_OpenmptRendersTheSameModule(benchmark::State& state)
{
    const std::vector<unsigned char>& bytes = SongBytes();
    std::vector<float> pcm(size_t(DecodeSong().Seconds() * kDecodeRate + 4096) * 2);
    size_t frames = 0;
    for (auto _ : state)
    {
        openmpt_module* module = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), &openmpt_log_func_silent, nullptr,
                                                                    &openmpt_error_func_ignore, nullptr, nullptr, nullptr, nullptr);
        benchmark::DoNotOptimize(openmpt_module_get_duration_seconds(module));
        frames = 0;
        while (frames + 1024 <= pcm.size() / 2)
        {
            const size_t got = openmpt_module_read_interleaved_float_stereo(module, kDecodeRate, 1024, pcm.data() + frames * 2);
            if (got == 0)
                break;
            frames += got;
        }
        benchmark::DoNotOptimize(pcm.data());
        openmpt_module_destroy(module);
    }
    state.counters["frames"] = double(frames);
}
BENCHMARK(BM_OpenmptRendersTheSameModule)->Unit(benchmark::kMillisecond);
} // namespace
