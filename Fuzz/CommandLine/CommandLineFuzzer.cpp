// The command line as the player reads it: split in place, then every option the main routine
// parses. Options that act on the machine (a debugger break, a file opened for writing) are
// dropped before parsing; everything else runs as in the player.
#include "Platform/Host/StandInCalls.h"
#include "Platform/Windows/PlayerMain.h"
#include "Platform/Windows/ProcessUtilities.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/Core/Utilities/Word.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    const char* const begin = text.data();
    const char* const end = begin + text.size();

    const std::vector<char*> arguments = SplitCommandLine(text.data());
    if (arguments.empty() || arguments[0][0] != '\0')
        std::abort();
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
    const char* none[] = {""};
    SetupCommandLine(1, none);
    return 0;
}
