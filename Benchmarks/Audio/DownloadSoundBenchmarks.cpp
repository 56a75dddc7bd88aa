// The download file callbacks reading 1 MB in 4096-byte reads (each under the download's lock,
// from the start after one seek) beside memcpy of the same bytes in the same pieces in the same
// run: the difference is the lock and the bounds checks.
#include "Runtime/Audio/DownloadSound.h"
#include "Runtime/Objects/AudioModuleInterface.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

namespace
{
constexpr size_t kBytes = 1 << 20;
constexpr unsigned kRead = 4096;

class ReceivedDownload : public AudioStreamSource
{
public:
    ReceivedDownload() : m_Bytes(kBytes)
    {
        for (size_t i = 0; i < m_Bytes.size(); ++i)
            m_Bytes[i] = uint8_t(i * 31);
    }
    bool IsDone() const override { return true; }
    void LockPartialData() override { m_Mutex.lock(); }
    void UnlockPartialData() override { m_Mutex.unlock(); }
    size_t GetExpectedLength() const override { return m_Bytes.size(); }
    const uint8_t* GetPartialData() const override { return m_Bytes.data(); }
    size_t GetPartialSize() const override { return m_Bytes.size(); }

private:
    std::vector<uint8_t> m_Bytes;
    std::mutex m_Mutex;
};

void BM_DownloadSoundRead1MB(benchmark::State& state)
{
    ReceivedDownload download;
    unsigned size = 0;
    void* handle = nullptr;
    void* file = nullptr;
    if (DownloadSound::Open(DownloadSound::NameOf(&download), 0, &size, &handle, &file) != FMOD_OK)
    {
        state.SkipWithError("open failed");
        return;
    }
    std::vector<uint8_t> buffer(kBytes);
    for (auto _ : state)
    {
        DownloadSound::Seek(handle, 0, file);
        for (unsigned at = 0; at < kBytes; at += kRead)
        {
            unsigned got = 0;
            DownloadSound::Read(handle, buffer.data() + at, kRead, &got, file);
        }
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    DownloadSound::Close(handle, file);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}
BENCHMARK(BM_DownloadSoundRead1MB);

// The peer: the same bytes copied in the same 4096-byte pieces.
void BM_MemcpyPeer1MB(benchmark::State& state)
{
    ReceivedDownload download;
    std::vector<uint8_t> buffer(kBytes);
    const uint8_t* from = download.GetPartialData();
    for (auto _ : state)
    {
        for (unsigned at = 0; at < kBytes; at += kRead)
            std::memcpy(buffer.data() + at, from + at, kRead);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}
BENCHMARK(BM_MemcpyPeer1MB);
} // namespace
