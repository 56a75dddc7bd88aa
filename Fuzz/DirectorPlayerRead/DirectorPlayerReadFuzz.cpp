// A director player as a serialized file stores it (Behaviour's "m_Enabled", aligned), read with
// the stream readers (either byte order) or the tolerant reader over a stored tree, awoken as
// after a load, then made to play a small graph, set and read its time and stop. The class is
// abstract, so a minimal player of it is read. The first input byte picks the reader.
#include "Fuzz/Common/FuzzEngine.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Fuzz/Common/ObjectReadFuzzing.h"
#include "Runtime/Director/DirectorPlayer.h"

#include <string>

namespace
{
class FuzzPlayer final : public DirectorPlayer
{
public:
    FuzzPlayer() : DirectorPlayer(kMemBaseObject, ObjectCreationMode::RegisterLocked) {}
    ~FuzzPlayer() override { CleanupOnMainThread(); }
    void AddToManager() override {}
    void RemoveFromManager() override {}
};

void Exercise(FuzzPlayer& player)
{
    player.GetEnabled();
    Playable* root = new Playable;
    Playable::ConnectPlayables(new Playable, root, 0, -1);
    player.Play(root->GetHandle().node, root->GetHandle().version, nullptr);
    player.SetTime(1.5);
    player.GetTime();
    player.Stop();
    GetDirectorManager().DestroyPlayable(root);
    GetDirectorManager().ExitPlayMode();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InitializeObjectModelForFuzzing();
    if (size == 0)
        return 0;
    FuzzPlayer player;
    FuzzReadObject(player, data[0], data + 1, data + size);
    Exercise(player);
    return 0;
}

void WriteFuzzSeeds(const std::string& folder)
{
    InitializeObjectModelForFuzzing();
    for (bool enabled : {true, false})
    {
        FuzzPlayer player;
        player.SetEnabled(enabled);
        WriteObjectFuzzSeeds(folder, enabled ? "director_player_enabled" : "director_player_disabled", player,
                             sizeof(FuzzPlayer));
    }
}
