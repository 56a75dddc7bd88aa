// data-folder-builder [--splash] [--screen-selector N] [--vsync-count N] [--anti-aliasing N] FOLDER
// [SCENE_PATH...]: writes a loadable player data folder into FOLDER (created when missing; its
// parent must exist); --splash makes its player show the start-up splash, --screen-selector sets
// when it shows the screen selector (0 never, 1 always, 2 only when asked at start),
// --vsync-count (0 to 2) and --anti-aliasing (0, 2, 4 or 8) set every quality level's value. The scene paths go into the build settings in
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
#include <cstdlib>
#include <cstring>

namespace
{
int Usage(const char* program)
{
    std::fprintf(stderr,
                 "usage: %s [--splash] [--screen-selector N] [--vsync-count N] [--anti-aliasing N] FOLDER "
                 "[SCENE_PATH...]\n"
                 "Writes a player data folder (globalgamemanagers, sharedassets0.assets, level0) into FOLDER,\n"
                 "which is created when missing. The scene paths go into the build settings in order.\n"
                 "--splash: the player shows the start-up splash while the first scene loads.\n"
                 "--screen-selector N: 0 never shows the screen selector, 1 always, 2 only when asked.\n"
                 "--vsync-count N: every quality level waits for N vertical blanks (0, 1 or 2).\n"
                 "--anti-aliasing N: every quality level asks for N samples (0, 2, 4 or 8).\n",
                 program);
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    const char* program = "data-folder-builder";
    bool splash = false;
    int screenSelector = -1;
    int vSyncCount = -1;
    int antiAliasing = -1;
    for (;;)
    {
        if (argc > 1 && std::strcmp(argv[1], "--splash") == 0)
        {
            splash = true;
            --argc;
            ++argv;
        }
        else if (argc > 1 && std::strcmp(argv[1], "--screen-selector") == 0)
        {
            if (argc < 3 || argv[2][0] < '0' || argv[2][0] > '2' || argv[2][1] != '\0')
            {
                std::fprintf(stderr, "%s: --screen-selector takes 0, 1 or 2\n", program);
                return 2;
            }
            screenSelector = argv[2][0] - '0';
            argc -= 2;
            argv += 2;
        }
        else if (argc > 1 && (std::strcmp(argv[1], "--vsync-count") == 0 || std::strcmp(argv[1], "--anti-aliasing") == 0))
        {
            const bool vSync = argv[1][2] == 'v';
            const char* value = argc > 2 ? argv[2] : "";
            const bool valid = vSync ? std::strcmp(value, "0") == 0 || std::strcmp(value, "1") == 0 ||
                                           std::strcmp(value, "2") == 0
                                     : std::strcmp(value, "0") == 0 || std::strcmp(value, "2") == 0 ||
                                           std::strcmp(value, "4") == 0 || std::strcmp(value, "8") == 0;
            if (!valid)
            {
                std::fprintf(stderr, vSync ? "%s: --vsync-count takes 0, 1 or 2\n"
                                           : "%s: --anti-aliasing takes 0, 2, 4 or 8\n",
                             program);
                return 2;
            }
            (vSync ? vSyncCount : antiAliasing) = std::atoi(value);
            argc -= 2;
            argv += 2;
        }
        else
            break;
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
    if (screenSelector >= 0)
        description.displayResolutionDialog = screenSelector;
    description.vSyncCount = vSyncCount;
    description.antiAliasing = antiAliasing;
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
