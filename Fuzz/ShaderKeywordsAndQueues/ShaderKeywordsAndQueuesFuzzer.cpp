// Keyword strings ("m_ShaderKeywords" of materials, variant-collection keyword strings) and
// render-queue texts come from serialized files. The first byte picks the reader, the rest is
// the text, cut at its first NUL as the serialized string would be. Each input registers its
// names in a map of its own (holding the built-in names, as the player's does), so an input
// replays alone as it ran, and the limit's report is logged once per input, as once per scene.
#include "Fuzz/Common/FuzzTarget.h"
#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/Core/Logging/LogAssert.h"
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
        ShaderKeywordMap map;
        ShaderKeywordSet set;
        ParseKeywordString(text.c_str(), set, map);
        // Every bit set names a keyword that prints back.
        const core::string printed = KeywordSetToString(set, map);
        ShaderKeywordSet again;
        ParseKeywordString(printed.c_str(), again, map);
        if (!(again == set))
            abort();
        ClearLoggedOnceMessages();
    }
    return 0;
}
