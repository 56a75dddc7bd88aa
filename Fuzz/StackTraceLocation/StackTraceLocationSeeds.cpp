// The seeds: traces shaped as the managed stack-trace utility prints them, as the scripting
// tests produce them.
#include "Fuzz/Common/FuzzTarget.h"

#include <string>

void WriteFuzzSeeds(const std::string& folder)
{
    const char* const seeds[] = {
        "processed(raw trace of boom, True)\nFoo.Run () (at C:/other/Foo.cs:3)\nBar.Run () (at "
        "Assets\\Bar.cs:12)\n",
        "NimboEngine.Debug:Log(Object)\nPlayer:Update() (at Assets/Scripts/Player.cs:42)\n",
        "Game.Start () (at /projects/game/Assets/Game.cs:7)\n(at Assets/Other.cs:1)\n",
        "(at C:",
        "(at AB:)",
        "System.NullReferenceException: Object reference not set to an instance of an object\n  at Foo.Bar "
        "() [0x00000]\n",
    };
    int index = 0;
    for (const char* seed : seeds)
        WriteSeedFile(folder, "seed-" + std::to_string(index++) + ".txt", seed);
}
