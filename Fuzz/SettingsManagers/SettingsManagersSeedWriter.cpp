// Writes the seed inputs of the settings-managers fuzz target into a folder: both managers as the
// data-folder builder stores them in "globalgamemanagers" (their defaults, and a manager with
// logos, preloaded assets and extra levels), for every reader, and the older layouts written by
// hand for the tolerant reader. Usage: settings-managers-seeds <folder>
#include "Fuzz/SettingsManagers/SettingsManagersFuzzInput.h"
#include "Runtime/Objects/ObjectsTestSupport.h"

#include <cstdio>
#include <fstream>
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

bool WriteSeed(const std::string& folder, const std::string& name, uint8_t selector,
               const std::vector<uint8_t>& bytes)
{
    std::ofstream out(folder + "/" + name, std::ios::binary | std::ios::trunc);
    out.put(static_cast<char>(selector));
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    EnsureObjectModelInitialized();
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

    bool ok = true;
    for (int which = 0; which < 2; ++which)
        for (Reader reader : {kStream, kSwapped, kSafeCurrent})
        {
            const std::string stem = std::string(which == 0 ? "player" : "quality") + "-reader" +
                                     std::to_string(static_cast<int>(reader));
            ok &= WriteSeed(folder, stem + "-defaults", Selector(which == 1, reader), defaults[which]);
            ok &= WriteSeed(folder, stem + "-filled", Selector(which == 1, reader), filled[which]);
        }
    ok &= WriteSeed(folder, "player-former-names", Selector(false, kSafeOld),
                    OldBytes<FormerNamesPlayerSettingsLayout>());
    ok &= WriteSeed(folder, "quality-version3", Selector(true, kSafeOld),
                    OldBytes<Version3QualitySettingsLayout>());
    ok &= WriteSeed(folder, "quality-version4", Selector(true, kSafeOld, true),
                    OldBytes<Version4QualitySettingsLayout>());
    return ok ? 0 : 1;
}
