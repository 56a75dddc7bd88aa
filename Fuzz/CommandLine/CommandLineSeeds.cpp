// Writes the command-line fuzzer's seeds, hand-written command lines, into the folder given as
// the argument: one file per line below.
#include <cstdio>
#include <string>

// The folder must already exist: fopen creates the file but not its folder, so a missing one ends
// in the error below with status 1.
int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
        return 2;
    }
    const char* const seeds[] = {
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
    // Files are numbered by position, so the nine strings become seed0 to seed8, and a line
    // inserted in the middle renames those after it.
    int index = 0;
    for (const char* seed : seeds)
    {
        const std::string path = std::string(argv[1]) + "/seed" + std::to_string(index++);
        std::FILE* file = std::fopen(path.c_str(), "wb");
        // Checked left to right, so fputs sees only an open file. fclose counts too, since
        // buffered text may fail only there. fputs leaves out the terminating null; the fuzzer
        // appends its own.
        if (file == nullptr || std::fputs(seed, file) < 0 || std::fclose(file) != 0)
        {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
