#pragma once
// The player's hook table: every slot of the hook structs that lower libraries own and higher
// ones fill (PlayerHooks.inc), with the function that installs it, that function's library, and
// whether the player's initialisation must leave it set. The table is read-only data; walking it
// reads the hooks, so it runs on the main thread like their installers.
#include <cstddef>
#include <string>
#include <vector>

enum class PlayerHookNeed
{
    Required, // the player's initialisation leaves it set
    Optional, // null gives the neutral answer its callers were written for
};

struct PlayerHookSlot
{
    const char* hookStruct;
    const char* slot;
    const char* installer;
    const char* owner; // the installer's library folder
    PlayerHookNeed need;
    bool (*isSet)();
};

// The rows in table order.
const PlayerHookSlot* GetPlayerHookSlots(size_t& count);

// "Struct::slot (installer, owner)" of every Required slot that is null now.
std::vector<std::string> FindUnsetRequiredPlayerHooks();
