// The sound layer on a hostile resource file: a clip's stored offset and size name bytes inside a
// ".resource" file that may hold anything. The input's header gives the offset and size (either
// may point past the file), the subsound, the mode and an edit; the rest is the file. The sound
// is opened through the engine file system, loaded, its data read and written, and released. A
// bad resource gets the creation error, never a read past the file or an allocation it sizes.
#include "Fuzz/Common/FuzzScratchFolder.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Platform/AudioKit/AudioKitControl.h"
#include "Runtime/Audio/AudioManagerTestSupport.h"
#include "Runtime/Audio/sound/SoundManager.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace
{
AudioManager* FuzzAudio()
{
    return audiotests::OpenAudioManagerOnce(true);
}

const std::string& ResourcePath()
{
    // In a scratch folder of the target's own, removed at exit with the file.
    static const std::string path = MakeScratchFolderForFuzzing("sound-resource") + "/sound.resource";
    return path;
}

uint32_t ReadU32(const uint8_t* at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}
} // namespace

// Header: selector, subsound, offset (4 bytes), size (4 bytes), edit offset (2 bytes), then the file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr size_t kHeader = 12;
    if (size < kHeader || size > (1u << 20))
        return 0;
    AudioManager* audio = FuzzAudio();
    SoundManager* sounds = GetSoundManager();
    if (audio == nullptr || sounds == nullptr)
        return 0;
    std::ofstream(ResourcePath(), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data + kHeader), std::streamsize(size - kHeader));

    const uint8_t selector = data[0];
    const FMOD_MODE loads[] = {0x100, 0x200, FMOD_CREATESTREAM};
    FMOD_MODE mode = 0x2 | 0x10 | 0x40 | loads[selector % 3];
    if ((selector / 3) % 2 == 1)
        mode |= FMOD_NONBLOCKING;
    StreamedResource resource;
    resource.m_Source = ResourcePath().c_str();
    resource.m_Offset = ReadU32(data + 2);
    resource.m_Size = ReadU32(data + 6);
    if ((selector & 0x80) != 0)
        resource.m_Offset |= uint64_t(1) << 32; // past what the kit can address
    SoundHandle handle = sounds->GetHandle(resource, data[1] % 4, mode, 0, nullptr);
    for (int frame = 0; frame < 20 && handle.IsValid() && handle->GetLoadState() != SoundHandleShared::kLoaded;
         ++frame)
    {
        audio->GetFMODSystem()->update();
        sounds->Update();
    }
    if (handle.IsValid())
    {
        handle->GetLengthPCM();
        handle->GetNumChannels();
        std::vector<float> samples(256 * 8, 1.5f);
        const int offset = int(data[10] | data[11] << 8);
        if (handle->GetData(samples.data(), 256, offset))
            handle->SetData(samples.data(), 256, offset);
    }
    handle.Release();
    sounds->FlushDisposedSounds();
    return 0;
}
