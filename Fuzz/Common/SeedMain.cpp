// fuzz_<target>_seeds FOLDER: writes the target's seeds into an existing folder.
#include "Fuzz/Common/FuzzTarget.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    WriteFuzzSeeds(argv[1]);
    return 0;
}
