// Writes the seed paths of the local path routines' fuzzer into the folder given.
#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const char* seeds[] = {
        "a/./b/../c", "/x/../..", "../a/./b", "a/b/", "a\\.\\b", "./", "a\\b", "name", "C:x", "/",
        "\\\\server", "a/b/c//", "/tmp/dir/", "ünïcødé-/n", "",
    };
    int index = 0;
    for (const char* seed : seeds)
    {
        const std::string path = std::string(argv[1]) + "/seed" + std::to_string(index++);
        FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr)
            return 1;
        std::fwrite(seed, 1, std::char_traits<char>::length(seed), file);
        std::fclose(file);
    }
    return 0;
}
