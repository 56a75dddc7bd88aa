// A movie from outside: either its bytes handed to the decoder as a movie texture's data (mode
// bit 2 set), or a MovieTexture as scene files store it, read with one of the four readers (the
// low two bits). Either way the texture is awoken as a load wakes it (its image sized by the
// stream's headers) and played for 30 updates of a clock that advances a tenth of a second each.
// A hostile stream gets the header messages or false, never a read past its bytes or the
// image, and a picture size past the 32-bit limits allocates nothing. The seeds are movies our
// test encoder writes (solid frames with a tone, an odd-sized picture, audio only, a damaged
// header), raw and in their stored form. Inputs whose Theora header asks for frames above
// 4096 x 4096 are skipped: the codec library allocates them before the player sees the size.
#include "Fuzz/Common/FuzzEngine.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Fuzz/Common/ObjectReadFuzzing.h"
#include "Runtime/Audio/MovieTestSupport.h"
#include "Runtime/Audio/MovieTexture.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Serialization/AwakeFromLoadQueue.h"
#include "Runtime/Textures/TextureCapsTestSupport.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
double s_FuzzNow = 0.0;

MovieTexture* NewMovie()
{
    auto* movie = static_cast<MovieTexture*>(
        Object::Produce(TypeOf<MovieTexture>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    movie->Reset();
    return movie;
}

RecordingGfxDevice& FuzzDevice()
{
    static RecordingGfxDevice device(kGfxRendererNull, FullTextureCaps());
    return device;
}

void Prepare()
{
    InitializeObjectModelForFuzzing();
    SetCurrentGfxDeviceForThread(&FuzzDevice());
    SetMovieRealtimeSource([] { return s_FuzzNow; });
}

std::vector<std::vector<uint8_t>> SeedMovies()
{
    using movietests::MovieSpec;
    std::vector<std::vector<uint8_t>> movies;
    MovieSpec solid;
    solid.frames = 4;
    solid.colours = {{250, 10, 10}, {10, 250, 10}};
    solid.audio = true;
    solid.audioSeconds = 0.4;
    solid.vorbisComment = "DURATION=0.4";
    movies.push_back(movietests::EncodeTestMovie(solid));
    MovieSpec odd;
    odd.width = 35;
    odd.height = 21;
    odd.frames = 3;
    odd.gradient = true;
    movies.push_back(movietests::EncodeTestMovie(odd));
    MovieSpec sound;
    sound.video = false;
    sound.audio = true;
    sound.channels = 3;
    sound.audioSeconds = 0.3;
    movies.push_back(movietests::EncodeTestMovie(sound));
    MovieSpec damaged;
    damaged.frames = 2;
    damaged.corruptTheoraHeader = 2;
    movies.push_back(movietests::EncodeTestMovie(damaged));
    return movies;
}
} // namespace

void WriteFuzzSeeds(const std::string& folder)
{
    Prepare();
    int index = 0;
    for (const std::vector<uint8_t>& bytes : SeedMovies())
    {
        const std::string name = "movie" + std::to_string(index++);
        std::vector<uint8_t> raw{4};
        raw.insert(raw.end(), bytes.begin(), bytes.end());
        WriteSeedFile(folder, name + "-raw", raw);
        MovieTexture* movie = NewMovie();
        movie->SetName(name.c_str());
        movie->SetLoop(index == 2);
        movie->GetMovieData().assign(bytes.data(), bytes.data() + bytes.size());
        WriteObjectFuzzSeeds(folder, name, *movie, sizeof(MovieTexture));
        DeleteObjectImmediate(movie);
    }
}

// libtheora allocates the frames its identification header asks for before the player sees the
// size: inputs asking for more than 4096 x 4096 would only measure the fuzzer's memory limit.
static bool AsksForHugeFrames(const uint8_t* data, size_t size)
{
    static const uint8_t kSignature[] = {0x80, 't', 'h', 'e', 'o', 'r', 'a'};
    for (size_t at = 0; at + 14 <= size; ++at)
        if (std::memcmp(data + at, kSignature, sizeof(kSignature)) == 0)
        {
            const uint64_t width = ((uint64_t(data[at + 10]) << 8) | data[at + 11]) * 16u;
            const uint64_t height = ((uint64_t(data[at + 12]) << 8) | data[at + 13]) * 16u;
            if (width * height > 4096u * 4096u)
                return true;
        }
    return false;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > (1u << 18) || AsksForHugeFrames(data, size))
        return 0;
    Prepare();
    FuzzDevice().ClearCalls();
    MovieTexture* movie = NewMovie();
    if ((data[0] & 4) != 0)
        movie->GetMovieData().assign(data + 1, data + size);
    else
        FuzzReadObjectEitherOrder(*movie, data[0] & 3, data + 1, data + size);
    s_FuzzNow = 0.0;
    movie->AwakeFromLoad(kDidLoadFromDisk);
    movie->Play();
    for (int frame = 0; frame < 30; ++frame)
    {
        s_FuzzNow += 0.1;
        VideoTextures::UpdateAll();
    }
    movie->Stop();
    movie->CleanupOnMainThread();
    DeleteObjectImmediate(movie);
    return 0;
}
