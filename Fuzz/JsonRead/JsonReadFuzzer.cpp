// JSON text as scripts and servers hand it over: parsed like JsonUtility parses it, then read
// into a record holding every engine form, containers included, and written back out.
#include "Fuzz/Common/FuzzTarget.h"
#include "Fuzz/JsonRead/JsonReadFuzzInput.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    jsonfuzz::AllForms forms;
    core::string error;
    jsonfuzz::ReadAllForms(text.c_str(), forms, error);
    return 0;
}
