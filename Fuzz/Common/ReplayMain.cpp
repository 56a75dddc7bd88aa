// FuzzReplay_<target> [FOLDER_OR_FILE...]: the default build's replay test of a fuzz target.
#include "Fuzz/Common/FuzzTarget.h"

int main(int argc, char** argv)
{
    return ReplayFuzzInputs(argc - 1, argv + 1);
}
