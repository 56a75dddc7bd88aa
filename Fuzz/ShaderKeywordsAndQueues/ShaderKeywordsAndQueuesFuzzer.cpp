// Keyword strings ("m_ShaderKeywords" of materials, variant-collection keyword strings) and
// render-queue texts come from serialized files. The first byte picks the reader, the rest is
// the text, cut at its first NUL as the serialized string would be.
#include "Fuzz/Common/FuzzTarget.h"
#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/Shaders/Properties/ShaderKeywords.h"
#include "Runtime/Shaders/Properties/ShaderTags.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool s_Started = (ExecutePendingRuntimeStaticInitializers(), true);
    (void)s_Started;
    if (size == 0)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] & 1)
    {
        int queue = -12345;
        const bool parsed = ParseRenderQueue(text.c_str(), queue);
        if (!parsed && queue != -12345)
            abort();
    }
    else
    {
        ShaderKeywordSet set;
        ParseKeywordString(text.c_str(), set);
        // Every bit set names a keyword that prints back.
        const core::string printed = KeywordSetToString(set);
        ShaderKeywordSet again;
        ParseKeywordString(printed.c_str(), again);
        if (!(again == set))
            abort();
    }
    return 0;
}
