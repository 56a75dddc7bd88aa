// One program entry of a decompressed shader blob, parsed as the program loader parses it; its
// program type is also read without parsing. Each input is an entry as it lies in the blob.
#include "Fuzz/Common/FuzzTarget.h"
#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/Shaders/ShaderProgramBlob.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool s_Started = (ExecutePendingRuntimeStaticInitializers(), true);
    (void)s_Started;
    // The entry's own copy, so a read past its end is caught even inside a larger buffer.
    const std::vector<uint8_t> entry(data, data + size);
    const uint8_t* begin = entry.data();
    GetSubProgramBlobProgramType(begin, begin + entry.size());
    std::unique_ptr<SerializedSubProgram>(ParseSubProgramBlob(begin, begin + entry.size()));
    return 0;
}

void WriteFuzzSeeds(const std::string& folder)
{
    using namespace ShaderBuilder;
    WriteSeedFile(folder, "minimal", WriteBlobEntry(BlobEntry{}));
    BlobEntry entry;
    entry.programType = kGLSLProgramType;
    entry.keywords = {"FOG_EXP", "SHADOWS_SCREEN"};
    entry.code = TextBytes(MakeGLSLProgram("void main() {}", "void main() {}"));
    entry.sourceMap = 0x3;
    entry.channels = {{0, 0}, {1, 0}, {3, -1}};
    entry.constantBuffers = {{"$Loose", 0, {{"_V", 0, 0, 4, false, 0, 0}}},
                             {"PerDraw", 128, {{"_M", 0, 4, 4, true, 0, 0}, {"_W", 0, 0, 4, false, 2, 64}}}};
    entry.resources = {{"_MainTex", kResourceTexture, 0, TextureResourceExtra(0, 2)},
                       {"_Cube", kResourceTexture, 1, TextureResourceExtra(-1, 4)},
                       {"PerDraw", kResourceConstantBufferBinding, 0, 0},
                       {"_Buffer", kResourceBuffer, 1, 0},
                       {"_Out", kResourceUAV, 2, 5},
                       {"_Other", 7, 0, 0}};
    WriteSeedFile(folder, "full", WriteBlobEntry(entry));
}
