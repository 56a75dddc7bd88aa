// The driver-string fuzzer's seeds: llvmpipe's measured strings at a core and an ES level, and
// the fixed strings the capability tests use for vendors this machine does not have.
#include "Fuzz/Common/FuzzTarget.h"

#include <string>

// Writes seeds in the layout the fuzz target cuts apart: a level byte, four lines, then the bytes
// for the integer limits. The level byte is one less than the level it selects, so 11 asks for
// level 12 and 0 for level 1. An empty extension list still needs its newline, or the limits would
// be read as extensions.
void WriteFuzzSeeds(const std::string& folder)
{
    // The explicit length keeps the final zero byte; without it the string would end after seven.
    const std::string limits("\x10\x04\x20\x40\x18\x08\x01\x00", 8);
    struct Seed
    {
        char level;
        const char* version;
        const char* renderer;
        const char* vendor;
        const char* extensions;
    };
    const Seed seeds[] = {
        {11, "4.5 (Core Profile) Mesa 22.3.6", "llvmpipe (LLVM 15.0.6, 256 bits)", "Mesa/X.org",
         "GL_ARB_ES2_compatibility GL_ARB_ES3_compatibility GL_EXT_debug_label GL_EXT_texture_sRGB_decode "
         "GL_EXT_framebuffer_multisample_blit_scaled GL_KHR_blend_equation_advanced "
         "GL_KHR_blend_equation_advanced_coherent GL_KHR_texture_compression_astc_ldr"},
        {1, "OpenGL ES 3.2 Mesa 22.3.6", "llvmpipe (LLVM 15.0.6, 256 bits)", "Mesa/X.org",
         "GL_EXT_sRGB_write_control GL_OES_depth24 GL_OES_packed_depth_stencil GL_EXT_texture_rg"},
        {0, "OpenGL ES 2.0 Fixed 1.0", "Adreno (TM) 320", "Fixed Vendor", "GL_OES_depth_texture GL_OES_packed_depth_stencil"},
        {0, "OpenGL ES 2.0 Fixed 1.0", "Mali-400 MP", "ARM", ""},
        {1, "OpenGL ES 3.0 Fixed", "Vivante GC2000", "Vivante Corporation", "GL_OES_vertex_array_object"},
        {5, "3.3 Fixed", "ATI Radeon HD 4850", "ATI", "GL_ARB_texture_swizzle"},
        {11, "4.5 Fixed", "AMD Radeon RX 580", "AMD", "GL_EXT_sRGB  GL_EXT_sRGB_write_control "},
    };
    int index = 0;
    for (const Seed& seed : seeds)
    {
        std::string text(1, seed.level);
        text += std::string(seed.version) + "\n" + seed.renderer + "\n" + seed.vendor + "\n" + seed.extensions + "\n";
        WriteSeedFile(folder, "seed" + std::to_string(index++), text + limits);
    }
    // These 15 bytes put the cut at byte 7, so the device file starts with the newline before
    // 0x1b80.
    WriteSeedFile(folder, "drm", std::string(1, '\0') + "0x10de\n0x1b80\n");
}
