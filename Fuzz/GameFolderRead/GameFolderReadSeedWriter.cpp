// The game folder target's seeds: every scene and controller of the examples' game folders, as
// written there, and a mixer as a game maker describes one.
#include "Fuzz/Common/FuzzTarget.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// Copies real example files into the seed folder and adds one hand-written mixer, so the fuzzer
// starts from well-formed JSON. The walk picks files by place or by suffix, and each copy is
// stored unchanged under its game's name plus its own.
void WriteFuzzSeeds(const std::string& folder)
{
    std::error_code error;
    // With the error code, an examples folder that can't be opened gives an empty walk instead of
    // an exception, and the mixer is still written.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(GAME_FOLDER_FUZZ_EXAMPLES, error))
    {
        const std::string name = entry.path().filename().string();
        // The suffix is 16 characters long; the strict size test keeps the subtraction from
        // wrapping and refuses a file named only ".controller.json".
        const bool controller = name.size() > 16 && name.compare(name.size() - 16, 16, ".controller.json") == 0;
        if (!entry.is_regular_file() || (entry.path().parent_path().filename() != "Scenes" && !controller))
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        // Two levels up from the file: "Pong/Scenes/Main.json" becomes the seed "Pong-Main.json".
        const std::string game = entry.path().parent_path().parent_path().filename().string();
        WriteSeedFile(folder, game + "-" + name, text.str());
    }
    WriteSeedFile(folder, "mixer", R"({"groups": [{"name": "Master"}, {"name": "Music", "parent": "Master"},
        {"name": "SFX", "parent": "Master", "volumeSlot": 4, "pitchSlot": 5}],
    "effects": [{"type": -2, "group": "Music"}, {"type": -5, "group": "Music", "parameters": [6, 7, 8, 9, 10, 11, 12]},
                {"type": -3, "group": "SFX", "sendTarget": 1, "wetSlot": 13}],
    "snapshots": [{"name": "Snapshot"}, {"name": "Quiet", "values": [0, 1, -20, 1], "transitions": [[1, 2]]}],
    "exposedParameters": [{"name": "MusicVolume", "slot": 2}], "startSnapshot": "Quiet", "sideChainBuffers": 1})");
}
