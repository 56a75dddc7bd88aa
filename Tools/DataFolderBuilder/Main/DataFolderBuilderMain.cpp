// data-folder-builder --game GAME_FOLDER DATA_FOLDER: writes the data folder of a game folder
// (GameFolder.h); messages name the game folder's file, line and column. Exit code 0 on success, 1
// when the game folder has an error or a file cannot be written (nothing is written then). With
// DATA_FOLDER_BUILDER_SCRIPT_CACHE naming a folder, compiled scripts are kept and reused there
// (ScriptAssemblyCache.h); with DATA_FOLDER_BUILDER_SHADER_CACHE, the compiled built-in shaders
// (ShaderRecordsCache.h).
// data-folder-builder [--splash] [--screen-selector N] [--vsync-count N] [--anti-aliasing N]
// [--no-runtime] FOLDER [SCENE_PATH]: writes a player data folder into FOLDER (its missing parents
// made; written whole beside it, then put in place, FolderInPlace.h) that a player runs as it is: with the managed runtime (the
// runtime library found beside this program once installed, else the one this build made) and the
// class library's core assembly, unless --no-runtime leaves them out. --splash makes its player
// show the start-up splash, --screen-selector sets when it shows the screen selector (0 never, 1
// always, 2 only when asked at start), --vsync-count (0 to 2) and --anti-aliasing (0, 2, 4 or 8)
// set every quality level's value. The scene path goes into the build settings; only one scene
// ("level0") is written, so a second path is refused. The product name (the player's window title)
// is FOLDER's name without its "_Data". Exit code 0 on success, 1 when a file cannot
// be written (the message names it and the reason), 2 on a usage error. Messages go to standard
// error.
#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Player/EngineClassLists.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/FolderInPlace.h"
#include "Tools/DataFolderBuilder/GameFolder.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace
{
int Usage(const char* program)
{
    std::fprintf(stderr,
                 "usage: %s --game GAME_FOLDER DATA_FOLDER\n"
                 "       %s [--splash] [--screen-selector N] [--vsync-count N] [--anti-aliasing N] "
                 "[--no-runtime] FOLDER [SCENE_PATH]\n"
                 "Writes a player data folder into FOLDER (missing parent folders are made; an existing FOLDER is\n"
                 "replaced whole once the new one is complete):\n"
                 "  globalgamemanagers, globalgamemanagers.assets, sharedassets0.assets, level0,\n"
                 "  Resources/nimbo default resources, Mono/mono.dll, Mono/etc/mono/config,\n"
                 "  Managed/mono/4.5/mscorlib.dll, Managed/mono/4.5/libmono-native.so\n"
                 "A player named NAME runs the folder NAME_Data beside it.\n"
                 "--game: the game folder's game.json, Scenes/, Scripts/ and Assets/ (see Examples/).\n"
                 "SCENE_PATH: the path the build settings list for level0 (one scene only).\n"
                 "--splash: the player shows the start-up splash while the first scene loads.\n"
                 "--screen-selector N: 0 never shows the screen selector, 1 always, 2 only when asked.\n"
                 "--vsync-count N: every quality level waits for N vertical blanks (0, 1 or 2).\n"
                 "--anti-aliasing N: every quality level asks for N samples (0, 2, 4 or 8).\n"
                 "--no-runtime: leaves out the Mono and Managed folders.\n"
                 "The demo scene is a game folder: --game Examples/Demo FOLDER.\n",
                 program, program);
    return 2;
}

// The runtime library: the installed one beside this program, else the one this build made.
std::string FindRuntimeLibrary()
{
    std::error_code code;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", code);
    if (!code)
    {
        const std::filesystem::path beside = self.parent_path() / "mono.dll";
        if (std::filesystem::exists(beside, code))
            return beside.string();
    }
    return DATA_FOLDER_BUILDER_RUNTIME;
}

// A file installed beside this program, else the build's.
std::string FindBeside(const char* name, const char* fallback)
{
    std::error_code code;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", code);
    if (!code)
    {
        const std::filesystem::path beside = self.parent_path() / name;
        if (std::filesystem::exists(beside, code))
            return beside.string();
    }
    return fallback;
}

void InitializeClasses()
{
    ExecutePendingRuntimeStaticInitializers();
    AddEngineClassLists();
    RegisterAllClasses();
    GetTypeRegistry()->InitializeAllTypes();
    GetMessageHandler().Initialize(GetTypeRegistry(), TypeOf<Object>());
    GetTypeRegistry()->CallClassInitHooks();
    GetMessageHandler().ResolveCallbacks();
}

int WriteGame(const char* program, int argc, char** argv)
{
    if (argc != 4 || argv[2][0] == '\0' || argv[3][0] == '\0')
    {
        std::fprintf(stderr, "usage: %s --game GAME_FOLDER DATA_FOLDER\n", program);
        return 2;
    }
    InitializeClasses();
    SetFileSystem(NIMBO_NEW(FileSystem, kMemFile, NIMBO_NEW(LocalFileSystemHandler, kMemFile)));
    SetScriptingDataFolderFunction([] { return GetGameFolderScriptingFolder(); });
    GameFolderTools tools;
    tools.runtimeLibrary = FindRuntimeLibrary().c_str();
    tools.corlib = DATA_FOLDER_BUILDER_CORLIB;
    tools.engineAssembly = FindBeside("NimboEngine.dll", DATA_FOLDER_BUILDER_ENGINE_ASSEMBLY).c_str();
    if (const char* cache = std::getenv("DATA_FOLDER_BUILDER_SCRIPT_CACHE"))
        tools.scriptCacheFolder = cache;
    core::string error;
    if (!WriteGameDataFolder(argv[2], argv[3], tools, error))
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const char* program = "data-folder-builder";
    bool splash = false;
    int screenSelector = -1;
    int vSyncCount = -1;
    int antiAliasing = -1;
    bool runtime = true;
    if (argc > 1 && std::strcmp(argv[1], "--game") == 0)
        return WriteGame(program, argc, argv);
    for (;;)
    {
        if (argc > 1 && std::strcmp(argv[1], "--splash") == 0)
        {
            splash = true;
            --argc;
            ++argv;
        }
        else if (argc > 1 && std::strcmp(argv[1], "--no-runtime") == 0)
        {
            runtime = false;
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
    if (argc > 2 && argv[2][0] == '\0')
    {
        std::fprintf(stderr, "%s: the scene path is empty\n", program);
        return 2;
    }
    if (argc > 3)
    {
        std::fprintf(stderr, "%s: only one scene is written (level0); '%s' is refused\n", program, argv[3]);
        return 2;
    }

    InitializeClasses();

    DataFolderDescription description;
    description.showSplashScreen = splash;
    if (screenSelector >= 0)
        description.displayResolutionDialog = screenSelector;
    description.vSyncCount = vSyncCount;
    description.antiAliasing = antiAliasing;
    // The product is named after the game whose folder this is ("Game" for "Game_Data"): the
    // player's window shows it as its title.
    std::string product = std::filesystem::path(argv[1]).lexically_normal().filename().string();
    if (product.empty())
        product = std::filesystem::path(argv[1]).lexically_normal().parent_path().filename().string();
    if (product.size() > 5 && product.compare(product.size() - 5, 5, "_Data") == 0)
        product.resize(product.size() - 5);
    description.productName = product.c_str();
    if (runtime)
    {
        description.runtimeLibrary = FindRuntimeLibrary().c_str();
        description.corlib = DATA_FOLDER_BUILDER_CORLIB;
    }
    if (argc > 2)
        description.scenes.assign(argv + 2, argv + argc);
    std::string failure;
    const bool written = WriteFolderInPlace(
        argv[1],
        [&](const std::string& folder, std::string& reason)
        {
            core::string message;
            const bool done = WriteDataFolder(folder.c_str(), description, &message);
            reason = message.c_str();
            return done;
        },
        failure);
    if (!written)
    {
        std::fprintf(stderr, "%s: %s\n", program, failure.c_str());
        return 1;
    }
    return 0;
}
