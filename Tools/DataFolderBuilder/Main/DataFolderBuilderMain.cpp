// data-folder-builder FOLDER [SCENE_PATH...]: writes a loadable player data folder into FOLDER
// (which must exist). The scene paths go into the build settings in order; the first is the
// one written as "level0". Exit code 0 on success, 1 on a failure (already logged), 2 on usage.
#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Player/EngineClassLists.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: %s FOLDER [SCENE_PATH...]\n", argv[0]);
        return 2;
    }
    ExecutePendingRuntimeStaticInitializers();
    AddEngineClassLists();
    RegisterAllClasses();
    GetTypeRegistry()->InitializeAllTypes();
    GetMessageHandler().Initialize(GetTypeRegistry(), TypeOf<Object>());
    GetTypeRegistry()->CallClassInitHooks();
    GetMessageHandler().ResolveCallbacks();

    DataFolderDescription description;
    if (argc > 2)
        description.scenes.assign(argv + 2, argv + argc);
    return WriteDataFolder(argv[1], description) ? 0 : 1;
}
