// Writes the seed inputs of the settings-managers fuzz target into a folder: both managers as the
// data-folder builder stores them in "globalgamemanagers" (their defaults, and a manager with
// logos, preloaded assets and extra levels), for every reader, and the older layouts written by
// hand for the tolerant reader; the 2D settings and the physics manager likewise, with a short
// layer matrix (and, for the physics manager, values its reader refuses).
#include "Fuzz/Common/FuzzEngine.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Fuzz/SettingsManagers/SettingsManagersFuzzInput.h"

#include <string>

namespace
{
std::vector<uint8_t> Stored(Object& object)
{
    dynamic_array<uint8_t> memory(kMemSerialization);
    MemoryCacheWriter sink(memory);
    StreamWriteTransfer writer;
    writer.SetupWrite(sink);
    object.VirtualTransfer(writer);
    writer.CompleteWriting();
    return std::vector<uint8_t>(memory.begin(), memory.end());
}

void WriteSeed(const std::string& folder, const std::string& name, uint8_t selector,
               const std::vector<uint8_t>& bytes)
{
    std::vector<uint8_t> seed{selector};
    seed.insert(seed.end(), bytes.begin(), bytes.end());
    WriteSeedFile(folder, name, seed);
}
} // namespace

void WriteFuzzSeeds(const std::string& folder)
{
    InitializeObjectModelForFuzzing();
    using namespace settingsfuzz;

    PlayerSettings* player = Produce<PlayerSettings>();
    QualitySettings* quality = Produce<QualitySettings>();
    const std::vector<uint8_t> defaults[2] = {Stored(*player), Stored(*quality)};
    player->companyName = "Seed Company";
    player->m_SplashScreen.m_SplashScreenLogos.push_back({PPtr<Object>(), 2.0f});
    player->preloadedAssets.push_back(PPtr<Object>());
    quality->m_QualitySettings.resize(8);
    const std::vector<uint8_t> filled[2] = {Stored(*player), Stored(*quality)};
    DeleteObjectLocked(player);
    DeleteObjectLocked(quality);

    for (int which = 0; which < 2; ++which)
        for (Reader reader : {kStream, kSwapped, kSafeCurrent})
        {
            const std::string stem = std::string(which == 0 ? "player" : "quality") + "-reader" +
                                     std::to_string(static_cast<int>(reader));
            WriteSeed(folder, stem + "-defaults", Selector(which == 1, reader), defaults[which]);
            WriteSeed(folder, stem + "-filled", Selector(which == 1, reader), filled[which]);
        }
    // The 2D settings: defaults, a stored matrix of two rows, and version 1 names.
    Physics2DSettings* physics2D = Produce<Physics2DSettings>();
    const std::vector<uint8_t> physicsDefaults = Stored(*physics2D);
    std::vector<uint8_t> shortMatrix(physicsDefaults.begin(), physicsDefaults.end() - 4 * 33);
    for (uint32_t value : {2u, 0u, 5u})
        for (int byte = 0; byte < 4; ++byte)
            shortMatrix.push_back(static_cast<uint8_t>(value >> (8 * byte)));
    DeleteObjectLocked(physics2D);
    for (Reader reader : {kStream, kSwapped, kSafeCurrent, kSafeOld})
    {
        const std::string stem = "physics2d-reader" + std::to_string(static_cast<int>(reader));
        WriteSeed(folder, stem + "-defaults", Physics2DSelector(reader), physicsDefaults);
        WriteSeed(folder, stem + "-short-matrix", Physics2DSelector(reader), shortMatrix);
    }
    // The physics manager: defaults, a contact offset of 0 with solver counts out of range, a
    // stored matrix of two words, and the version 1 names for the tolerant reader.
    PhysicsManager* physics = Produce<PhysicsManager>();
    const std::vector<uint8_t> physicsManagerDefaults = Stored(*physics);
    PhysicsManagerStoredSettings::Store(*physics, Vector3f(0.0f, -9.81f, 0.0f), 0.0f, 0, 300, {});
    const std::vector<uint8_t> physicsManagerRefused = Stored(*physics);
    std::vector<uint8_t> physicsShortMatrix(physicsManagerDefaults.begin(), physicsManagerDefaults.end() - 4 * 33);
    for (uint32_t value : {2u, 0u, 5u})
        for (int byte = 0; byte < 4; ++byte)
            physicsShortMatrix.push_back(static_cast<uint8_t>(value >> (8 * byte)));
    DeleteObjectLocked(physics);
    for (Reader reader : {kStream, kSwapped, kSafeCurrent, kSafeOld})
    {
        const std::string stem = "physics-reader" + std::to_string(static_cast<int>(reader));
        WriteSeed(folder, stem + "-defaults", PhysicsSelector(reader), physicsManagerDefaults);
        WriteSeed(folder, stem + "-refused-values", PhysicsSelector(reader), physicsManagerRefused);
        WriteSeed(folder, stem + "-short-matrix", PhysicsSelector(reader), physicsShortMatrix);
    }
    // The audio manager: defaults, a plug-in name, and values past every clamp.
    AudioManager* audio = Produce<AudioManager>();
    const std::vector<uint8_t> audioDefaults = Stored(*audio);
    audio->m_SpatializerPlugin = "Seed Spatializer";
    const std::vector<uint8_t> audioNamed = Stored(*audio);
    audio->m_DefaultSpeakerMode = 99;
    audio->m_SampleRate = -1;
    audio->m_DSPBufferSize = 1 << 30;
    audio->m_VirtualVoiceCount = 100000;
    audio->m_RealVoiceCount = -7;
    audio->m_Volume = 5.0f;
    const std::vector<uint8_t> audioHostile = Stored(*audio);
    DeleteObjectLocked(audio);
    for (Reader reader : {kStream, kSwapped, kSafeCurrent})
    {
        const std::string stem = "audio-reader" + std::to_string(static_cast<int>(reader));
        WriteSeed(folder, stem + "-defaults", AudioSelector(reader), audioDefaults);
        WriteSeed(folder, stem + "-named", AudioSelector(reader), audioNamed);
        WriteSeed(folder, stem + "-past-clamps", AudioSelector(reader), audioHostile);
    }
    WriteSeed(folder, "player-former-names", Selector(false, kSafeOld),
              OldBytes<FormerNamesPlayerSettingsLayout>());
    WriteSeed(folder, "quality-version3", Selector(true, kSafeOld),
              OldBytes<Version3QualitySettingsLayout>());
    WriteSeed(folder, "quality-version4", Selector(true, kSafeOld, true),
              OldBytes<Version4QualitySettingsLayout>());
}
