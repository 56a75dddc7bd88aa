// The audio kit's sound readers on any bytes: the WAV reader, the sample-bank reader, the Ogg
// Vorbis path (libvorbisfile), MPEG (libmpg123) and the tracker types (libopenmpt), each as the
// engine opens them (by type hint and by detection, as
// samples, compressed samples and streams), then played for a few blocks through the
// non-realtime mixer. A hostile file gets an error code, never a crash or an unbounded allocation.
// Selectors 27-53 deliver the same bytes as a download arriving in pseudo-random steps, read
// through the download file callbacks: a truncated or hostile stream gets 54, 22 or 20, and the
// received bytes are a buffer of exactly their size, so a read past them is caught.
#include "Fuzz/Common/FuzzTarget.h"
#include "Platform/AudioKit/AudioKit.h"
#include "Platform/AudioKit/AudioKitControl.h"
#include "Runtime/Audio/DownloadSound.h"
#include "Runtime/Objects/AudioModuleInterface.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <vector>

namespace
{
FMOD::System* FuzzSystem()
{
    static FMOD::System* system = [] {
        audiokit::SetNonRealtimeMixing(true);
        FMOD::System* made = nullptr;
        FMOD::System_Create(&made);
        made->setOutput(FMOD_OUTPUTTYPE_NOSOUND);
        made->setDSPBufferSize(256, 2);
        made->init(8, FMOD_INIT_NORMAL, nullptr);
        return made;
    }();
    return system;
}

// A download whose bytes arrive in steps; only the received ones are in its buffer.
class SteppedDownload : public AudioStreamSource
{
public:
    SteppedDownload(const uint8_t* data, size_t size, uint32_t seed) : m_Data(data), m_Size(size), m_Seed(seed) {}
    bool IsDone() const override { return m_Received.size() == m_Size; }
    void LockPartialData() override { m_Mutex.lock(); }
    void UnlockPartialData() override { m_Mutex.unlock(); }
    size_t GetExpectedLength() const override { return m_Size; }
    const uint8_t* GetPartialData() const override { return m_Received.data(); }
    size_t GetPartialSize() const override { return m_Received.size(); }
    // The next step: 1 to 1/4 of the whole, or the rest.
    void Arrive()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Seed = m_Seed * 1103515245u + 12345u;
        const size_t step = 1 + (m_Seed >> 8) % std::max<size_t>(1, m_Size / 4);
        const size_t n = std::min(step, m_Size - m_Received.size());
        m_Received.insert(m_Received.end(), m_Data + m_Received.size(), m_Data + m_Received.size() + n);
        m_Received.shrink_to_fit(); // exactly the received bytes: a read past them leaves the block
    }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    uint32_t m_Seed;
    std::vector<uint8_t> m_Received;
    std::mutex m_Mutex;
};

void PlayDownload(FMOD::System* system, const uint8_t* data, size_t size, uint8_t selector, FMOD_SOUND_TYPE hint,
                  FMOD_MODE mode)
{
    SteppedDownload download(data, size, uint32_t(selector) * 2654435761u + uint32_t(size));
    FMOD_CREATESOUNDEXINFO info = {};
    info.cbsize = sizeof(info);
    info.suggestedsoundtype = hint;
    info.useropen = &DownloadSound::Open;
    info.userclose = &DownloadSound::Close;
    info.userread = &DownloadSound::Read;
    info.userseek = &DownloadSound::Seek;
    FMOD::Sound* sound = nullptr;
    // Opened as soon as the kit takes what has arrived; at most 64 attempts.
    for (int attempt = 0; attempt < 64 && sound == nullptr; ++attempt)
    {
        download.Arrive();
        if (system->createSound(DownloadSound::NameOf(&download), mode, &info, &sound) != FMOD_OK)
            sound = nullptr;
        if (download.IsDone() && sound == nullptr)
            return;
    }
    if (sound == nullptr)
        return;
    FMOD::Channel* channel = nullptr;
    if (system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel) == FMOD_OK)
        for (int step = 0; step < 8; ++step)
        {
            audiokit::MixBlocks(system, 2, nullptr);
            download.Arrive();
        }
    sound->release();
    system->update();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > (1u << 20))
        return 0;
    FMOD::System* system = FuzzSystem();
    const FMOD_SOUND_TYPE hints[] = {FMOD_SOUND_TYPE_UNKNOWN, FMOD_SOUND_TYPE_WAV, FMOD_SOUND_TYPE_BANK,
                                     FMOD_SOUND_TYPE_OGGVORBIS, FMOD_SOUND_TYPE_MPEG, FMOD_SOUND_TYPE_MOD,
                                     FMOD_SOUND_TYPE_IT, FMOD_SOUND_TYPE_S3M, FMOD_SOUND_TYPE_XM};
    const FMOD_MODE modes[] = {FMOD_CREATESAMPLE | FMOD_MPEGSEARCH, FMOD_CREATECOMPRESSEDSAMPLE | FMOD_ACCURATETIME,
                               FMOD_CREATESTREAM | FMOD_LOOP_NORMAL};
    // The first byte picks the case, so each input is one open (and the fuzzer finds them all);
    // the sound is the bytes after it.
    if (size < 2)
        return 0;
    const FMOD_SOUND_TYPE hint = hints[data[0] % 9];
    const FMOD_MODE mode = modes[(data[0] / 9) % 3];
    if ((data[0] / 27) % 2 == 1)
    {
        PlayDownload(system, data + 1, size - 1, data[0], hint, mode);
        return 0;
    }
    FMOD_CREATESOUNDEXINFO info = {};
    info.cbsize = sizeof(info);
    info.length = unsigned(size - 1);
    info.suggestedsoundtype = hint;
    FMOD::Sound* sound = nullptr;
    if (system->createSound(reinterpret_cast<const char*>(data + 1), FMOD_OPENMEMORY | mode, &info, &sound) != FMOD_OK)
        return 0;
    int subsounds = 0;
    sound->getNumSubSounds(&subsounds);
    FMOD::Sound* played = sound;
    if (subsounds > 0)
        sound->getSubSound(subsounds - 1, &played);
    unsigned length = 0;
    played->getLength(&length, FMOD_TIMEUNIT_PCM);
    FMOD::Channel* channel = nullptr;
    if (system->playSound(FMOD_CHANNEL_FREE, played, false, &channel) == FMOD_OK)
    {
        channel->setFrequency(96000.0f);
        audiokit::MixBlocks(system, 4, nullptr);
        channel->setPosition(0, FMOD_TIMEUNIT_PCM);
        audiokit::MixBlocks(system, 2, nullptr);
    }
    sound->release();
    system->update();
    return 0;
}
