// The command-line store and the device options read from it: the input is the argument
// vector, arguments split at NUL bytes.
#include "Fuzz/Common/FuzzTarget.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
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
    return 0;
}

void WriteFuzzSeeds(const std::string& folder)
{
    using namespace std::string_literals;
    WriteSeedFile(folder, "batch", "Player\0-batchmode\0-logFile\0/tmp/log.txt"s);
    WriteSeedFile(folder, "screen", "Player\0-screen-width\01280\0-screen-height\0720\0-SCREEN-WIDTH\0"s);
    WriteSeedFile(folder, "values", "Player\0-a\0x\0y\0-b\0-a\0z"s);
    WriteSeedFile(folder, "empty", ""s);
    WriteSeedFile(folder, "device",
                  "Player\0-force-glcore33\0-force-gles30\0-force-gfx-st\0-FORCE-VULKAN\0-gpu\0"
                  "2"s);
    WriteSeedFile(folder, "adapter", "Player\0-force-d3d9-ref\0-gpu\099999999999\0-gpu\0x"s);
}
