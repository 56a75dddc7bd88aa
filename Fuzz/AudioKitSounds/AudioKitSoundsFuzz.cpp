// The audio kit's sound readers on any bytes: the WAV reader, the sample-bank reader, the Ogg
// Vorbis path (libvorbisfile), MPEG (libmpg123) and the tracker types (libopenmpt), each as the
// engine opens them (by type hint and by detection, as
// samples, compressed samples and streams), then played for a few blocks through the
// non-realtime mixer. A hostile file gets an error code, never a crash or an unbounded allocation.
#include "Fuzz/Common/FuzzTarget.h"
#include "Platform/AudioKit/AudioKit.h"
#include "Platform/AudioKit/AudioKitControl.h"

#include <cstdint>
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
