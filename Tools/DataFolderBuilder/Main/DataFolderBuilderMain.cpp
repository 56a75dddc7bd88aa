// data-folder-builder [--splash] FOLDER [SCENE_PATH...]: writes a loadable player data folder into
// FOLDER (created when missing; its parent must exist); --splash makes its player show the start-up
// splash. The scene paths go into the build settings in
// order; the first is the one written as "level0". Exit code 0 on success, 1 when a file cannot
// be written (the message names it and the reason), 2 on a usage error. Messages go to standard
// error.
#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Player/EngineClassLists.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

#include <cstdio>
#include <cstring>

namespace
{
int Usage(const char* program)
{
    std::fprintf(stderr,
                 "usage: %s [--splash] FOLDER [SCENE_PATH...]\n"
                 "Writes a player data folder (globalgamemanagers, sharedassets0.assets, level0) into FOLDER,\n"
                 "which is created when missing. The scene paths go into the build settings in order.\n"
                 "--splash: the player shows the start-up splash while the first scene loads.\n",
                 program);
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    const char* program = "data-folder-builder";
    bool splash = false;
    if (argc > 1 && std::strcmp(argv[1], "--splash") == 0)
    {
        splash = true;
        --argc;
        ++argv;
    }
    if (argc < 2)
        return Usage(program);
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return Usage(program);
        if (argv[i][0] == '-')
        {
            std::fprintf(stderr, "%s: unknown option '%s'\n", program, argv[i]);
            return Usage(program);
        }
    }
    if (argv[1][0] == '\0')
    {
        std::fprintf(stderr, "%s: the target folder is empty\n", program);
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
    description.showSplashScreen = splash;
    if (argc > 2)
        description.scenes.assign(argv + 2, argv + argc);
    core::string error;
    if (!WriteDataFolder(argv[1], description, &error))
    {
        std::fprintf(stderr, "%s: %s\n", program, error.c_str());
        return 1;
    }
    return 0;
}
