// Writes the seed corpus: traces shaped as the managed stack-trace utility prints them, as the
// scripting tests produce them. Usage: StackTraceLocationSeeds <folder>
#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const char* const seeds[] = {
        "processed(raw trace of boom, True)\nFoo.Run () (at C:/other/Foo.cs:3)\nBar.Run () (at Assets\\Bar.cs:12)\n",
        "NimboEngine.Debug:Log(Object)\nPlayer:Update() (at Assets/Scripts/Player.cs:42)\n",
        "Game.Start () (at /projects/game/Assets/Game.cs:7)\n(at Assets/Other.cs:1)\n",
        "(at C:",
        "(at AB:)",
        "System.NullReferenceException: Object reference not set to an instance of an object\n  at Foo.Bar () [0x00000]\n",
    };
    int index = 0;
    for (const char* seed : seeds)
    {
        const std::string path = std::string(argv[1]) + "/seed-" + std::to_string(index++) + ".txt";
        FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr)
            return 1;
        std::fputs(seed, file);
        std::fclose(file);
    }
    return 0;
}
