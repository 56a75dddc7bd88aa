// The command line, both ways the player takes it in: the input as an argument vector (split at
// NUL bytes) through the command-line store and the device options read from it, and the input
// as one command-line text (NUL bytes read as spaces), split in place and parsed into every option
// the main routine reads.
#include "Fuzz/Common/FuzzTarget.h"
#include "Platform/Host/CallTrace.h"
#include "Platform/Windows/PlayerMain.h"
#include "Platform/Windows/ProcessUtilities.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
void FuzzArgumentVector(const uint8_t* data, size_t size)
{
    std::vector<std::string> arguments(1);
    for (size_t i = 0; i < size && arguments.size() <= 256; ++i)
    {
        if (data[i] == 0)
            arguments.emplace_back();
        else
            arguments.back().push_back(static_cast<char>(data[i]));
    }
    std::vector<const char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    SetupCommandLine(static_cast<int>(argv.size()), argv.data());
    // Every argument asked for as an option name, and the names the player asks for.
    for (const std::string& argument : arguments)
    {
        const core::string name(argument.c_str());
        HasCommandLineArgument(name);
        GetCommandLineValues(name);
        GetCommandLineValue(name.size() > 1 ? name.substr(1) : name);
    }
    for (const char* name : {"batchmode", "logFile", "screen-width", "force-opengl", ""})
        GetCommandLineValue(name);
    IsBatchMode();
    IsInteractiveSession();
    ParseGfxDeviceOptions();
    SetupCommandLine(0, nullptr); // the store holds the arguments by reference
}

// Options that act on the machine (a debugger break, a file opened for writing) are dropped
// before parsing; everything else runs as in the player.
void FuzzPlayerCommandLine(const uint8_t* data, size_t size)
{
    std::vector<char> text(data, data + size);
    for (char& c : text)
        if (c == '\0')
            c = ' ';
    text.push_back('\0');
    const char* const begin = text.data();
    const char* const end = begin + text.size();

    const std::vector<char*> arguments = SplitCommandLine(text.data());
    if (arguments.empty() || arguments[0][0] != '\0')
        std::abort(); // the program's own name comes first, as an empty text
    std::vector<const char*> kept;
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        const char* argument = arguments[i];
        if (i > 0 && (argument < begin || argument >= end || argument[0] == '\0'))
            std::abort(); // every token lies in the text and none is empty
        if (StrICmp(argument, "-dbgbreak") == 0 || StrICmp(argument, "-cleanedLogFile") == 0)
            continue;
        kept.push_back(argument);
    }

    SetupCommandLine(static_cast<int>(kept.size()), kept.data());
    ParsePlayerCommandLine();
    ApplyWindowModeOption();
    ResetPlayerMainForTests();
    SetBatchMode(false);
    host::GetStandInCalls().Reset();
    static const char* const none[] = {""}; // the command line keeps the pointers
    SetupCommandLine(1, none);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzArgumentVector(data, size);
    FuzzPlayerCommandLine(data, size);
    return 0;
}

void WriteFuzzSeeds(const std::string& folder)
{
    using namespace std::string_literals;
    WriteSeedFile(folder, "batch", "Player\0-batchmode\0-logFile\0/tmp/log.txt"s);
    WriteSeedFile(folder, "screen", "Player\0-screen-width\01280\0-screen-height\0720\0-SCREEN-WIDTH\0"s);
    WriteSeedFile(folder, "values", "Player\0-a\0x\0y\0-b\0-a\0z"s);
    WriteSeedFile(folder, "empty", ""s);
    // Whole command lines as the player's process is started with them.
    const char* const lines[] = {
        "\"/games/my game/Player\" -logfile \"/games/my game/log.txt\"",
        "Player -screen-width 1024 -screen-height 768 -screen-quality 2 -screen-fullscreen 0",
        "Player -screen-width 299 -screen-height 199 -screen-quality 0",
        "Player -monitor 1 -adapter 2 -popupwindow -window-mode Borderless",
        "Player -batchmode -nolog -no-dialogs -silent-crashes -single-instance",
        "Player -parentHWND DELAYED -hideWindow -nscreenid 3",
        "\"C:\\Program Files\\Game\\Player.exe\" \"a\\\"b\" \"\" x",
        "  Player\t\t-window-mode   EXCLUSIVE   ",
        "Player -monitor -2147483648 -adapter 99999999999 -screen-width 12abc",
    };
    int index = 0;
    for (const char* line : lines)
        WriteSeedFile(folder, "line" + std::to_string(index++), line);
    WriteSeedFile(folder, "device",
                  "Player\0-force-glcore33\0-force-gles30\0-force-gfx-st\0-FORCE-VULKAN\0-gpu\0"
                  "2"s);
    WriteSeedFile(folder, "adapter", "Player\0-force-d3d9-ref\0-gpu\099999999999\0-gpu\0x"s);
}
