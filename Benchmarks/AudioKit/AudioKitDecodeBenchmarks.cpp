// Decoding encoded sounds into PCM: the kit's sound made as a sample of 10 s of the MP3 fixture
// (44100 Hz stereo, 128 kbit/s) beside libmpg123's plain mpg123_read loop over the same bytes, and
// of a 10.24 s MOD song beside libopenmpt's openmpt_module_read_interleaved_float_stereo at the
// same rate, both holding the same frames. Our side also probes and scans the bytes before it decodes
// them; both decode to float and print a hash of the samples.
#include "Platform/AudioKit/AudioKit.h"
#include "Platform/AudioKit/AudioKitControl.h"
#include "Platform/AudioKit/AudioKitEncodedTestSupport.h"

#include <benchmark/benchmark.h>
#include <libopenmpt/libopenmpt.h>
#include <mpg123.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>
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

// The peer renders the frames the kit's sound holds (the song's duration at the rate, rounded up),
// in the same runs of 1024 from the start, so both sides hold the same samples.
unsigned SongFrames()
{
    static const unsigned frames = [] {
        const std::vector<unsigned char>& bytes = SongBytes();
        openmpt_module* module = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), &openmpt_log_func_silent, nullptr,
                                                                    &openmpt_error_func_ignore, nullptr, nullptr, nullptr, nullptr);
        const unsigned count = unsigned(std::ceil(openmpt_module_get_duration_seconds(module) * kDecodeRate));
        openmpt_module_destroy(module);
        return count;
    }();
    return frames;
}

size_t OpenmptRender(const std::vector<unsigned char>& bytes, std::vector<float>& pcm)
{
    openmpt_module* module = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), &openmpt_log_func_silent, nullptr,
                                                                &openmpt_error_func_ignore, nullptr, nullptr, nullptr, nullptr);
    benchmark::DoNotOptimize(openmpt_module_get_duration_seconds(module));
    const size_t total = pcm.size() / 2;
    size_t frames = 0;
    while (frames < total)
    {
        const size_t got = openmpt_module_read_interleaved_float_stereo(module, kDecodeRate, std::min<size_t>(total - frames, 1024),
                                                                        pcm.data() + frames * 2);
        if (got == 0)
            break;
        frames += got;
    }
    // The song ends a little before its duration: silence after, as the kit's sound has.
    std::fill(pcm.begin() + std::ptrdiff_t(frames * 2), pcm.end(), 0.0f);
    benchmark::DoNotOptimize(pcm.data());
    openmpt_module_destroy(module);
    return frames;
}

// FNV-1a over the samples' bytes: both sides print it, so a side rendering something else shows.
double SampleHash(const void* data, size_t bytes)
{
    const unsigned char* p = static_cast<const unsigned char*>(data);
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < bytes; ++i)
        hash = (hash ^ p[i]) * 16777619u;
    return double(hash);
}

// The kit's sound of the song made and released: its samples' hash when asked, 0 when not, or -1
// when it did not open.
double KitSongHash(FMOD::System* system, const std::vector<unsigned char>& bytes, bool hashed = true)
{
    FMOD_CREATESOUNDEXINFO info = {};
    info.cbsize = sizeof(info);
    info.length = unsigned(bytes.size());
    FMOD::Sound* sound = nullptr;
    if (system->createSound(reinterpret_cast<const char*>(bytes.data()), FMOD_OPENMEMORY | FMOD_CREATESAMPLE | FMOD_ACCURATETIME,
                            &info, &sound) != FMOD_OK)
        return -1.0;
    unsigned length = 0;
    sound->getLength(&length, FMOD_TIMEUNIT_PCMBYTES);
    void* first = nullptr;
    void* second = nullptr;
    unsigned firstBytes = 0, secondBytes = 0;
    double hash = hashed ? -1.0 : 0.0;
    if (hashed && sound->lock(0, length, &first, &second, &firstBytes, &secondBytes) == FMOD_OK)
    {
        hash = SampleHash(first, firstBytes);
        sound->unlock(first, second, firstBytes, secondBytes);
    }
    sound->release();
    return hash;
}

void BM_KitDecodesATenSecondModule(benchmark::State& state)
{
    KitDecode(state, SongBytes(), FMOD_ACCURATETIME);
    state.counters["hash"] = KitSongHash(DecodeSystem(), SongBytes());
}
BENCHMARK(BM_KitDecodesATenSecondModule)->Unit(benchmark::kMillisecond);

void BM_OpenmptRendersTheSameModule(benchmark::State& state)
{
    const std::vector<unsigned char>& bytes = SongBytes();
    std::vector<float> pcm(size_t(SongFrames()) * 2);
    for (auto _ : state)
        OpenmptRender(bytes, pcm);
    state.counters["frames"] = double(pcm.size() / 2);
    state.counters["hash"] = SampleHash(pcm.data(), pcm.size() * sizeof(float));
}
BENCHMARK(BM_OpenmptRendersTheSameModule)->Unit(benchmark::kMillisecond);

// Both sides in turns within one run (the first side alternating), so a load that comes and goes
// weighs on both alike, each timed in this thread's processor time (a loaded machine's preemptions
// fall on either side by chance): the medians of each side's times and their ratio, and both hashes.
void BM_KitModuleBesideOpenmptInTurns(benchmark::State& state)
{
    FMOD::System* system = DecodeSystem();
    const std::vector<unsigned char>& bytes = SongBytes();
    std::vector<float> pcm(size_t(SongFrames()) * 2);
    std::vector<double> ours, peer;
    const auto now = [] {
        timespec at = {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &at);
        return double(at.tv_sec) + double(at.tv_nsec) * 1e-9;
    };
    bool oursFirst = true;
    for (auto _ : state)
    {
        for (int side = 0; side < 2; ++side)
        {
            const double a = now();
            if ((side == 0) == oursFirst)
            {
                if (KitSongHash(system, bytes, false) < 0.0)
                {
                    state.SkipWithError("the kit did not open the bytes");
                    return;
                }
                ours.push_back(now() - a);
            }
            else
            {
                OpenmptRender(bytes, pcm);
                peer.push_back(now() - a);
            }
        }
        oursFirst = !oursFirst;
        state.SetIterationTime(ours.back());
    }
    const auto median = [](std::vector<double> times) {
        std::sort(times.begin(), times.end());
        return times.empty() ? 0.0 : times[times.size() / 2];
    };
    const double oursMedian = median(ours), peerMedian = median(peer);
    state.counters["ours_ms"] = oursMedian * 1000.0;
    state.counters["peer_ms"] = peerMedian * 1000.0;
    state.counters["ratio"] = peerMedian > 0.0 ? oursMedian / peerMedian : 0.0;
    state.counters["ours_hash"] = KitSongHash(system, bytes);
    state.counters["peer_hash"] = SampleHash(pcm.data(), pcm.size() * sizeof(float));
}
BENCHMARK(BM_KitModuleBesideOpenmptInTurns)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);
} // namespace
