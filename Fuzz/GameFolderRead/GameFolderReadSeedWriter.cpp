// The game folder target's seeds: every scene and controller of the examples' game folders, as
// written there.
#include "Fuzz/Common/FuzzTarget.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

void WriteFuzzSeeds(const std::string& folder)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(GAME_FOLDER_FUZZ_EXAMPLES, error))
    {
        const std::string name = entry.path().filename().string();
        const bool controller = name.size() > 16 && name.compare(name.size() - 16, 16, ".controller.json") == 0;
        if (!entry.is_regular_file() || (entry.path().parent_path().filename() != "Scenes" && !controller))
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        const std::string game = entry.path().parent_path().parent_path().filename().string();
        WriteSeedFile(folder, game + "-" + name, text.str());
    }
}
