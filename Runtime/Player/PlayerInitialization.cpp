#include "Runtime/Player/PlayerInitialization.h"

#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Player/PlayerFileSystem.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"

bool PlayerInitEngineNoGraphics()
{
    const core::string dataFolder = GetDataFolder();
    // Before anything is loaded: every file access from here on may go through it.
    CreatePersistentManager(dataFolder);
    SetupPlayerDataFolder();
    return FileExists(JoinPath(dataFolder, "globalgamemanagers"));
}

void PlayerCleanupEngineNoGraphics()
{
    DestroyPersistentManager();
    ResetPlayerCurrentDirectory();
}
