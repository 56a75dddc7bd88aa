// The machine-fact fuzzer's seeds: hand-written cpuinfo, os-release and sysfs texts.
#include "Fuzz/Common/FuzzTarget.h"

#include <string>

// Gives every text its own seed file with no leading selector byte, since the fuzzer feeds one
// whole input to all its readers.
void WriteFuzzSeeds(const std::string& folder)
{
    const char* const seeds[] = {
        ("processor\t: 0\nvendor_id\t: GenuineTest\nmodel name\t:   Test  CPU   @ 2.40GHz\ncpu MHz\t\t: "
         "2399.996\n\n"
         "processor\t: 1\nmodel name\t: Test CPU\ncpu MHz\t\t: 800.000\n"),
        "PRETTY_NAME=\"Test OS 1\"\nNAME=\"Test\"\nVERSION_ID=\"1\"\nID=test\n",
        "PRETTY_NAME='single quoted'\r\nNAME=x\\\"y\n",
        "6.1.55-amd64",
        "  SERIAL-123 \t\n",
        "0123456789abcdef0123456789abcdef\n",
    };
    // Names follow array order, seed0 to seed5 here, so inserting an entry midway renames those
    // after it.
    int index = 0;
    for (const char* seed : seeds)
        WriteSeedFile(folder, "seed" + std::to_string(index++), seed);
}
