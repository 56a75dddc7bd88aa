// An AudioClip as scene files store it, read with the stream readers (either byte order) or the
// tolerant reader over a stored tree, then loaded as a load takes it: its sound created on the
// "loading thread" and integrated at awake, loaded, played and released. The clip's resource
// offset, size, settings and subsound come from the input; its path never does: it is replaced by
// one resource file of ours (two sample banks of our writer, as the builder writes them), so an
// input cannot make the player open a file of its choosing. An offset or size beyond the file is
// refused by the kit with the creation error, never read past. The first byte picks the reader.
// The seeds are clips as the builder writes them: a preloaded stereo tone and one that streams.
#include "Fuzz/Common/FuzzEngine.h"
#include "Fuzz/Common/FuzzScratchFolder.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Fuzz/Common/ObjectReadFuzzing.h"
#include "Platform/AudioKit/AudioKitControl.h"
#include "Platform/AudioKit/SampleBankWriter.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManagerTestSupport.h"
#include "Runtime/Audio/sound/SoundChannel.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Serialization/AwakeFromLoadQueue.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace
{
audiokit::SampleBankSubsound Tone(int channels, int frames)
{
    audiokit::SampleBankSubsound subsound;
    subsound.format = 2;
    subsound.channels = channels;
    subsound.rate = 44100;
    subsound.data.assign(size_t(frames) * channels * 2, 0x10);
    return subsound;
}

const std::vector<unsigned char>& FirstBank()
{
    static const std::vector<unsigned char> bank = audiokit::WriteSampleBank({Tone(2, 4410)});
    return bank;
}

// Our resource file: two banks one after the other, as "sharedassets0.resource" holds them.
const std::string& ResourcePath()
{
    static const std::string path = []
    {
        // In a scratch folder of the target's own, removed at exit with the file.
        const std::string file = MakeScratchFolderForFuzzing("clip-resource") + "/sharedassets0.resource";
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        const std::vector<unsigned char> second = audiokit::WriteSampleBank({Tone(1, 2000), Tone(2, 100)});
        out.write(reinterpret_cast<const char*>(FirstBank().data()), std::streamsize(FirstBank().size()));
        out.write(reinterpret_cast<const char*>(second.data()), std::streamsize(second.size()));
        return file;
    }();
    return path;
}

AudioManager* FuzzAudio()
{
    return audiotests::OpenAudioManagerOnce(true);
}

AudioClip* NewClip()
{
    auto* clip = static_cast<AudioClip*>(
        Object::Produce(TypeOf<AudioClip>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    clip->Reset();
    return clip;
}
} // namespace

void WriteFuzzSeeds(const std::string& folder)
{
    InitializeObjectModelForFuzzing();
    AudioClip* tone = NewClip();
    tone->SetName("Tone");
    tone->m_Channels = 2;
    tone->m_Frequency = 44100;
    tone->m_BitsPerSample = 16;
    tone->m_Length = 0.1f;
    tone->m_Resource.m_Source = "sharedassets0.resource";
    tone->m_Resource.m_Size = FirstBank().size();
    WriteObjectFuzzSeeds(folder, "preloaded", *tone, sizeof(AudioClip));
    AudioClip* streamed = NewClip();
    streamed->SetName("Streamed");
    streamed->m_Channels = 1;
    streamed->m_Frequency = 44100;
    streamed->m_BitsPerSample = 16;
    streamed->m_Length = 2000.0f / 44100.0f;
    streamed->m_LoadType = 2;
    streamed->m_LoadInBackground = true;
    streamed->m_PreloadAudioData = false;
    streamed->m_Resource.m_Source = "sharedassets0.resource";
    streamed->m_Resource.m_Offset = FirstBank().size();
    streamed->m_Resource.m_Size = audiokit::WriteSampleBank({Tone(1, 2000), Tone(2, 100)}).size();
    WriteObjectFuzzSeeds(folder, "streamed", *streamed, sizeof(AudioClip));
    DeleteObjectImmediate(tone);
    DeleteObjectImmediate(streamed);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > (1u << 16))
        return 0;
    AudioManager* audio = FuzzAudio();
    SoundManager* sounds = GetSoundManager();
    if (audio == nullptr || sounds == nullptr)
        return 0;
    AudioClip* clip = NewClip();
    FuzzReadObjectEitherOrder(*clip, data[0] & 3, data + 1, data + size);
    clip->m_Resource.m_Source = ResourcePath().c_str();
    clip->PostLoadThreaded();
    clip->AwakeFromLoad(kDidLoadFromDisk);
    for (int frame = 0; frame < 20 && clip->m_Sound.IsValid() && clip->GetLoadState() < SoundHandleShared::kLoaded;
         ++frame)
    {
        audio->GetFMODSystem()->update();
        sounds->Update();
    }
    (void)clip->GetLength();
    (void)clip->GetSampleCount();
    SoundChannel channel = clip->CreateChannel(false, 0);
    clip->LoadAudioData();
    audiokit::MixBlocks(audio->GetFMODSystem(), 2, nullptr);
    if (channel.IsValid())
        channel->Stop();
    channel.Release();
    audio->GetFMODSystem()->update();
    sounds->Update();
    clip->UnloadAudioData();
    DeleteObjectImmediate(clip);
    sounds->FlushDisposedSounds();
    return 0;
}
