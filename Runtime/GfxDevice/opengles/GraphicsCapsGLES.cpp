/*
 * Turns what the driver reports into the capability record. InitGraphicsCapsGLES first lowers the
 * requested level to what the context version allows, then derives limits, features and texture
 * formats from that level, the extensions and the renderer name. InitRenderTextureFormatCaps comes
 * afterwards, because it reads the stored level and flags and tests render texture formats with
 * real framebuffers. Many rules use results of earlier ones, so the order of assignments matters.
 * The optional hooks come from a static services object and have to be set before initialisation
 * to take effect.
 */
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"

#include "Platform/Host/HostGL.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/FormatGLES.h"
#include "Runtime/GfxDevice/opengles/GLContext.h"
#include "Runtime/Textures/Formats/TextureFormat.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace
{
using PFNGetShaderPrecisionFormat = void (*)(GLenum, GLenum, GLint*, GLint*);

// The match is case-sensitive and finds the needle anywhere in the text.
bool ContainsText(const core::string& text, const char* needle)
{
    return std::strstr(text.c_str(), needle) != nullptr;
}

// The level a driver version allows, by the kind of level asked for.
int AllowedLevel(bool es, int major, int minor)
{
    // The result is an upper bound that the caller combines with std::min. ES requests are at most
    // 4, so returning 12 leaves them as they are.
    if (es)
    {
        if (major == 2)
            return 1;
        if (major == 3 && minor == 0)
            return 2;
        return 12;
    }
    // Desktop 3.0 to 3.2 share level 5, and a higher 3.x minor gives 6.
    if (major == 3)
        return minor <= 2 ? 5 : 6;
    // Version 4.3, for example, gives 7 + 3 = 10, and 4.5 gives 12, the highest level.
    if (major == 4)
        return 7 + std::clamp(minor, 0, 5); // a driver's odd minor number stays a 4.x level
    return 12;
}

// One place for the level predicates, so the rule table below reads like its source.
struct Levels
{
    // The value must be the lowered level, not the requested one. ES levels run from 1 to 4 and
    // core levels from 5 to 12; within each family a higher level keeps the predicates of the
    // lower ones, except es2, which holds for level 1 alone.
    int level;
    bool es2() const { return level == 1; }
    bool es3() const { return level >= 2 && level <= 4; }
    bool es31() const { return level == 3 || level == 4; }
    bool aep() const { return level == 4; }
    bool es() const { return level >= 1 && level <= 4; }
    bool core() const { return level >= 5 && level <= 12; }
    bool core33() const { return level >= 6 && level <= 12; }
    bool core40() const { return level >= 7 && level <= 12; }
    bool core41() const { return level >= 8 && level <= 12; }
    bool core42() const { return level >= 9 && level <= 12; }
    bool core43() const { return level >= 10 && level <= 12; }
};

// Parts of renderer names, matched as substrings, so "Adreno (TM) 2" also covers names such as
// "Adreno (TM) 225". The list is read at level 1 only.
const char* const kLowEndES2Renderers[] = {"Mali-200",       "Mali-300",     "Mali-400", "Mali-450",
                                           "Mali-470",       "PowerVR SGX",  "Adreno (TM) 2",
                                           "Tegra 3",        "Tegra 4",      "Vivante GC1000",
                                           "VideoCore IV",   "Bluestacks"};

GraphicsCapsGLESServices s_ServicesGraphicsCapsGLES;
} // namespace

// Returns the shared object itself, so hooks assigned through it are the ones the capability code
// calls. A null hook is skipped.
GraphicsCapsGLESServices& GetGraphicsCapsGLESServices()
{
    return s_ServicesGraphicsCapsGLES;
}

// A null version counts as empty text. "OpenGL ES 3.0 build 7" yields version 3 and driver library
// "build 7"; "4.5.0 X" becomes "OpenGL 4.5.0 X" and yields neither.
GLVersionStringFields SplitGLVersionString(const char* version)
{
    GLVersionStringFields fields;
    const std::string text = version != nullptr ? version : "";
    fields.fixedVersion = text.rfind("OpenGL", 0) == 0 ? text : "OpenGL " + text;

    // At most four words; the last keeps the rest with its blanks.
    std::string words[4];
    int count = 0;
    size_t at = 0;
    // Stopping at three leaves a slot for the remainder, so the assignment after the loop stays
    // inside the array even when the text has many blanks.
    while (count < 3)
    {
        const size_t blank = text.find(' ', at);
        if (blank == std::string::npos)
            break;
        words[count++] = text.substr(at, blank - at);
        at = blank + 1;
    }
    words[count++] = text.substr(at);

    // The words come from the text as the driver gave it, not from the prefixed form, so a string
    // without its own "OpenGL ES" start leaves the ES version at its default.
    if (count >= 3 && words[0] == "OpenGL" && words[1] == "ES")
    {
        // atoi stops at the dot, so "3.2" gives 3.
        fields.glesVersion = std::atoi(words[2].c_str());
        if (count == 4)
        {
            fields.hasDriverLibrary = true;
            fields.driverLibrary = words[3];
        }
    }
    return fields;
}

void GetPrimaryDisplayDeviceIDs(int& vendor, int& device)
{
    // Both values are cleared on failure, so a half-filled pair never reaches the caller.
    if (!host::GetGLHost().GetPrimaryDisplayDevice(vendor, device))
    {
        vendor = 0;
        device = 0;
    }
}

// What the driver reports of the video memory, in megabytes: the context's memory-info extensions
// first (dedicated memory, or the free texture memory of the AMD query), then the adapter of the
// primary monitor as the platform finds it; 0 when neither answers.
template <typename HasExtension>
static int QueryVideoMemoryMB(ApiGLES& api, HasExtension ext)
{
    constexpr GLenum kDedicatedVideoMemoryNVX = 0x9047; // in kilobytes
    constexpr GLenum kTextureFreeMemoryATI = 0x87FC;    // four values, the first in kilobytes
    // Less than 1024 kilobytes would round down to 0 MB, so such an answer counts as none and the
    // next source is tried.
    if (ext("GL_NVX_gpu_memory_info"))
        if (const GLint kilobytes = api.GetInteger(kDedicatedVideoMemoryNVX); kilobytes >= 1024)
            return kilobytes / 1024;
    if (ext("GL_ATI_meminfo"))
    {
        // The query writes four values, so the array needs room for all of them although just the
        // first is used.
        GLint values[4] = {};
        api.GetIntegers(kTextureFreeMemoryATI, values);
        if (values[0] >= 1024)
            return values[0] / 1024;
    }
    return s_ServicesGraphicsCapsGLES.getVideoMemoryMB != nullptr ? s_ServicesGraphicsCapsGLES.getVideoMemoryMB() : 0;
}

// The level is both input and output: the caller passes the level it wants and gets back the one
// in use. The queries go to the GL context, so one has to be current.
void InitGraphicsCapsGLES(ApiGLES& api, GraphicsCaps& caps, int& level)
{
    GraphicsCapsGLES& gl = caps.gles;
    // Starting from defaults matters because several limits below are written only when their
    // feature exists. The rest of the record is not reset here.
    gl = GraphicsCapsGLES{};
    const bool forceClamped = HasCommandLineArgument("force-clamped");
    // Asks the driver directly, so rules that use it still see extensions when the device is
    // clamped; rules that use the next helper do not.
    auto ext = [&](const char* name) { return api.QueryExtension(name); };
    // A rule that believes the driver's extension only while the device is not clamped to its level.
    auto x = [&](const char* name) { return !forceClamped && api.QueryExtension(name); };

    // Version and level.
    int major = 2;
    int minor = 0;
    // GL_MAJOR_VERSION is not a query of ES 2.0, so level 1 keeps the 2.0 set above.
    if (level != 1)
    {
        major = api.GetInteger(GL_MAJOR_VERSION);
        minor = api.GetInteger(GL_MINOR_VERSION);
    }
    // The family is read from the requested level, because the same version number maps to
    // different levels in ES and desktop GL.
    const bool requestedES = level >= 1 && level <= 4;
    // Asking for 12 on a 4.3 context gives 10, and asking for 4 on ES 3.0 gives 2. Lowering never
    // crosses between the families for these versions.
    level = std::min(level, AllowedLevel(requestedES, major, minor));
    api.SetLevel(level);
    const Levels L{level};

    // Strings and identifiers.
    caps.rendererString = api.GetString(1).c_str();
    caps.vendorString = api.GetString(0).c_str();
    caps.driverVersionString = api.GetString(2).c_str();
    const GLVersionStringFields version = SplitGLVersionString(caps.driverVersionString.c_str());
    caps.fixedVersionString = version.fixedVersion.c_str();
    caps.driverLibraryString = version.hasDriverLibrary ? version.driverLibrary.c_str() : "n/a";
    GetPrimaryDisplayDeviceIDs(caps.vendorID, caps.rendererID);

    PrintToConsole("Renderer: %s\n", caps.rendererString.c_str());
    PrintToConsole("Vendor:   %s\n", caps.vendorString.c_str());
    PrintToConsole("Version:  %s\n", caps.driverVersionString.c_str());
    PrintToConsole("GLES:     %d\n", version.glesVersion);
    const std::string extensions = api.GetExtensionString();
    // An empty list and one made of blanks are both reported as a failure.
    if (extensions.find_first_not_of(' ') == std::string::npos)
        PrintToConsole("glGetString(GL_EXTENSIONS) - failure");
    else
        PrintMultilineToConsole(extensions.c_str(), -1);

    const core::string& renderer = caps.rendererString;

    gl.glLevel = level;
    gl.forceClamped = forceClamped;
    // GetGlslRewriteCaps hands this limit on to the shader side, where it bounds the number of
    // attribute locations.
    gl.maxVertexAttribs = std::min(api.GetInteger(GL_MAX_VERTEX_ATTRIBS), 15);

    // Needed early by several rows.
    const bool hasUniformBuffer = L.core() || L.es3() || x("GL_ARB_uniform_buffer_object");
    // Below the compute levels all three extensions are needed together, since storage buffer
    // limits and image units are queried once this is true.
    const bool supportsCompute = L.core43() || L.es31() ||
                                 (x("GL_ARB_compute_shader") && x("GL_ARB_shader_image_load_store") &&
                                  x("GL_ARB_shader_storage_buffer_object"));

    // When this is false, RewriteGlslVertexSource refuses vertex shaders that sample textures.
    gl.hasVertexTextures = api.GetInteger(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS) > 0;
    // The limit is queried only where uniform buffers exist; elsewhere the enum is not valid and
    // the default stays.
    if (hasUniformBuffer)
        gl.maxUniformBufferBindings = std::min(api.GetInteger(GL_MAX_UNIFORM_BUFFER_BINDINGS), 64);
    // From level 7 the driver's own limit counts, up to 4. Lower core levels and ES 3 get 1, and
    // level 1 gets 0, which later turns transform feedback off.
    if (L.es2())
        gl.maxTransformFeedbackBuffers = 0;
    else if (L.core40() || x("GL_ARB_transform_feedback3"))
        gl.maxTransformFeedbackBuffers =
            L.core40() ? std::min(api.GetInteger(GL_MAX_TRANSFORM_FEEDBACK_BUFFERS), 4) : 1;
    else
        gl.maxTransformFeedbackBuffers = L.core() || L.es3() ? 1 : 0;
    if (supportsCompute)
    {
        gl.maxShaderStorageBufferBindings = std::min(api.GetInteger(GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS), 24);
        gl.maxAtomicCounterBufferBindings = std::min(api.GetInteger(GL_MAX_ATOMIC_COUNTER_BUFFER_BINDINGS), 8);
    }
    if (hasUniformBuffer)
        gl.maxUniformBlockSize = api.GetInteger(GL_MAX_UNIFORM_BLOCK_SIZE);
    // ES 2 counts four-component vectors and the other levels count single components. Multiplying
    // by 4 gives one unit: 128 vectors become 512 components.
    gl.maxVertexUniformComponents = L.es2() ? api.GetInteger(GL_MAX_VERTEX_UNIFORM_VECTORS) * 4
                                            : api.GetInteger(GL_MAX_VERTEX_UNIFORM_COMPONENTS);
    gl.glesVersion = version.glesVersion;

    // GPU program kinds.
    auto addKind = [&](int kind) { caps.gpuProgramKinds[caps.gpuProgramKindCount++] = kind; };
    // The count must be zero before the first addKind call, which uses it as the write index.
    caps.gpuProgramKindCount = 0;
    std::fill(std::begin(caps.gpuProgramKinds), std::end(caps.gpuProgramKinds), 0);
    // Kinds accumulate with the level: level 10 lists 6, 7, 8 and level 4 lists 4, 3, 2. The first
    // entry is the one that the whole level group shares.
    if (L.es2())
        addKind(5);
    else if (L.es3())
    {
        addKind(4);
        if (L.es31())
            addKind(3);
        if (L.aep())
            addKind(2);
    }
    else if (L.core())
    {
        addKind(6);
        if (L.core41())
            addKind(7);
        if (L.core43())
            addKind(8);
    }

    // The ES test comes first, so the bit-depth queries, which the core profile dropped, are not
    // made there.
    if (L.es() && api.GetInteger(GL_RED_BITS) == 5 && api.GetInteger(GL_GREEN_BITS) == 6 &&
        api.GetInteger(GL_BLUE_BITS) == 5)
        gl.defaultColorFormat = kRTFormatRGB565;
    // The whole chain of alternatives is the condition, since || binds tighter than ?:. It is the
    // same condition that sets hasCopyBuffer further down.
    gl.bufferUpdateTarget = L.core() || L.es3() || x("GL_ARB_copy_buffer") ? 2 : 1;

    // Vendors.
    gl.isPowerVR = ContainsText(renderer, "PowerVR");
    gl.isMali = ContainsText(renderer, "Mali");
    gl.isAdreno = ContainsText(renderer, "Adreno");
    gl.isTegra = ContainsText(renderer, "Tegra");
    gl.isIntel = ContainsText(renderer, "Intel");
    gl.isNvidia = ContainsText(renderer, "NVIDIA");
    gl.isAMD = ContainsText(renderer, "AMD") || ContainsText(renderer, "ATI");
    // Vivante is recognised by the vendor string, unlike the other flags, which look at the
    // renderer name.
    gl.isVivante = ContainsText(caps.vendorString, "Vivante");
    if (L.es2())
        for (const char* name : kLowEndES2Renderers)
            gl.isLowEndES2 = gl.isLowEndES2 || ContainsText(renderer, name);
    gl.invalidateOnTargetSwitch = gl.isAdreno;
    gl.clearOnTargetSwitch = gl.isPowerVR || gl.isMali;

    gl.hasSRGBDecode = x("GL_EXT_texture_sRGB_decode");
    gl.hasSRGBWriteControl = L.core() || x("GL_EXT_sRGB_write_control") || x("GL_ARB_framebuffer_sRGB");
    gl.hasDebugOutput = false;
    gl.hasDebugLabel = ext("GL_EXT_debug_label");
    // The NV route needs both extensions, while the ARB one is enough alone.
    gl.hasBlitFramebuffer = L.core() || L.es3() || (x("GL_NV_framebuffer_blit") && x("GL_NV_read_buffer")) ||
                            x("GL_ARB_framebuffer_blit");
    gl.hasSeparateReadDrawFramebuffers = gl.hasBlitFramebuffer || ext("GL_APPLE_framebuffer_multisample");
    // The capability test for render textures attaches through this target, so it has to be
    // settled before InitRenderTextureFormatCaps runs.
    gl.framebufferAttachTarget = static_cast<uint16_t>(
        gl.hasSeparateReadDrawFramebuffers && gl.isVivante ? GL_DRAW_FRAMEBUFFER : GL_FRAMEBUFFER);
    gl.hasBlitScaled = x("GL_EXT_framebuffer_multisample_blit_scaled");
    gl.hasInvalidateFramebuffer =
        L.core43() || L.es3() || x("GL_ARB_invalidate_subdata") || x("GL_EXT_discard_framebuffer");
    // Level 1 needs either the WebGL extension or both NV extensions. The draw buffer limit is
    // queried later only if this holds.
    gl.hasDrawBuffers = (level >= 2 && level <= 12) ||
                        (L.es2() && (ext("WEBGL_draw_buffers") ||
                                     (ext("GL_NV_draw_buffers") && ext("GL_NV_fbo_color_attachments"))));
    // Core levels need it unless the driver offers ES2 compatibility and is neither Intel nor AMD.
    gl.needsDrawBufferNoneForDepthOnly =
        L.core() && !(ext("GL_ARB_ES2_compatibility") && !gl.isIntel && !gl.isAMD);
    gl.hasDepth24 = !L.es2() || ext("GL_OES_depth24");

    // Texture swizzle.
    if (ContainsText(renderer, "Radeon HD 2") || ContainsText(renderer, "Radeon HD 3") ||
        ContainsText(renderer, "Radeon HD 4"))
        gl.textureSwizzleMode = 0;
    else if (level == 5)
        gl.textureSwizzleMode = 1;
    else if (L.es3() || L.core33())
        gl.textureSwizzleMode = 2;
    else if (L.es2())
    {
        if (forceClamped)
            gl.textureSwizzleMode = 0;
        else if (ext("GL_ARB_texture_swizzle") || ext("GL_EXT_texture_swizzle"))
            gl.textureSwizzleMode = 2;
        else if (ext("GL_APPLE_texture_format_BGRA8888") || ext("GL_EXT_texture_format_BGRA8888") ||
                 ext("GL_IMG_texture_format_BGRA8888"))
            gl.textureSwizzleMode = 1;
        else
            gl.textureSwizzleMode = 0;
    }

    gl.isESLevel = !L.core();

    // Texture storage.
    auto textureStorage = [&]() {
        // This test stands before the level test, so an AMD context below version 4 is refused
        // even where its level would allow storage.
        if (gl.isAMD && major < 4)
            return false;
        if (L.core42() || L.es3())
            return true;
        if (forceClamped)
            return false;
        if (ext("GL_ARB_texture_storage"))
            return true;
        if (!ext("GL_EXT_texture_storage"))
            return false;
        // Without the max-level extension, level 1 accepts storage only if the version string
        // names an ES version above 2. glesVersion therefore has to be stored before this lambda
        // is called.
        if (L.es2() && !ext("GL_APPLE_texture_max_level"))
            return gl.glesVersion > 2;
        return true;
    };
    gl.hasTextureStorage = textureStorage();
    gl.hasTextureBaseLevel = !L.es2();
    gl.hasCopyImage = L.core43() || L.aep() || x("GL_ARB_copy_image") || x("GL_OES_copy_image") ||
                      x("GL_EXT_copy_image");
    gl.hasSeamlessCubemap = L.core() || (L.es() && HasCommandLineArgument("force-desktop-glcontext"));
    gl.hasTextureStorageES2 = L.es2() && gl.hasTextureStorage;
    gl.hasSamplerObjects = L.core33() || L.es3() || x("GL_ARB_sampler_objects");
    gl.hasMapBuffer = L.core() || x("GL_OES_mapbuffer") || x("GL_ARB_vertex_buffer_object");
    gl.hasMapBufferRange = L.core() || L.es3() || x("GL_EXT_map_buffer_range") || x("GL_ARB_map_buffer_range");
    gl.hasCopyBuffer = L.core() || L.es3() || x("GL_ARB_copy_buffer");
    gl.useMappedDynamicGeometry = gl.hasMapBufferRange;
    gl.hasVertexArrayObject =
        L.core() || L.es31() || ext("GL_ARB_vertex_array_object") || ext("GL_OES_vertex_array_object");
    gl.hasIndirectDraw = L.core40() || L.es31() || x("GL_ARB_draw_indirect");
    gl.hasDrawBaseVertex = L.core() || x("GL_EXT_draw_elements_base_vertex") ||
                           x("GL_OES_draw_elements_base_vertex") || x("GL_ARB_draw_elements_base_vertex");
    gl.hasPackedDepthStencil = (level >= 2 && level <= 12) ||
                               (L.es2() && (ext("GL_OES_packed_depth_stencil") || ext("GL_EXT_packed_depth_stencil")));
    gl.hasSync = L.core() || L.es3();
    gl.hasProgramPointSizeEnable = L.core() || L.es3();
    gl.hasHighpFragmentFloat = true;
    // ES 2 makes highp optional in fragment shaders, and a driver without it reports zeros for
    // range and precision. The zero start values give the same answer when the entry point is
    // null, and the fragment rewrite then picks mediump.
    if (L.es2())
    {
        GLint range[2] = {0, 0};
        GLint precision = 0;
        if (api.glGetShaderPrecisionFormat != nullptr)
            reinterpret_cast<PFNGetShaderPrecisionFormat>(api.glGetShaderPrecisionFormat)(
                GL_FRAGMENT_SHADER, GL_HIGH_FLOAT, range, &precision);
        gl.hasHighpFragmentFloat = range[0] != 0 || range[1] != 0 || precision != 0;
    }
    gl.hasShaderTextureLod = !L.es2() || ext("GL_EXT_shader_texture_lod");
    gl.hasES3Compatibility = L.core() && ext("GL_ARB_ES3_compatibility");
    gl.hasES31Compatibility = L.core() && ext("GL_ARB_ES3_1_compatibility");

    // Program binaries.
    auto programBinary = [&]()
    {
        // These renderers are refused before any level or extension is considered.
        if (ContainsText(renderer, "Immersion") || gl.isVivante)
            return false;
        if (!L.core41() && !L.es3() &&
            (forceClamped || (!ext("GL_OES_get_program_binary") && !ext("GL_ARB_get_program_binary"))))
            return false;
        // A driver may support the calls and still offer no binary format, so the count decides
        // last.
        return api.GetInteger(GL_NUM_PROGRAM_BINARY_FORMATS) != 0;
    };
    gl.hasProgramBinary = programBinary();
    gl.hasProgramBinaryRetrievableHint =
        gl.hasProgramBinary && (L.core41() || L.es3() || ext("GL_ARB_get_program_binary"));
    // The hook runs in the middle of initialisation: fields assigned below this point do not have
    // their new values yet.
    if (gl.hasProgramBinary && s_ServicesGraphicsCapsGLES.initGlslProgramCache != nullptr)
        s_ServicesGraphicsCapsGLES.initGlslProgramCache();

    if (L.core())
        gl.hasGeometryShader = true;
    else if (forceClamped)
        gl.hasGeometryShader = L.aep();
    else
        gl.hasGeometryShader =
            ext("GL_ARB_geometry_shader4") || ext("GL_OES_geometry_shader") || ext("GL_EXT_geometry_shader");
    if (L.core40())
        gl.hasTessellationShader = true;
    else if (forceClamped)
        gl.hasTessellationShader = L.aep();
    else
        gl.hasTessellationShader = ext("GL_ARB_tessellation_shader") || ext("GL_OES_tessellation_shader") ||
                                   ext("GL_EXT_tessellation_shader");
    gl.hasUniformBuffer = hasUniformBuffer;
    gl.hasPolygonMode = L.core();
    gl.hasClearDepthf = L.es() || L.core41() || x("GL_ARB_ES2_compatibility");
    // The extension is disregarded on these three GPU families. hasTimerQuery below reads the
    // result.
    gl.hasDisjointTimerQuery =
        x("GL_EXT_disjoint_timer_query") && !gl.isNvidia && !gl.isTegra && !gl.isAdreno;
    if (L.es())
        gl.hasImplementationColorRead = true;
    else if (L.core41())
        gl.hasImplementationColorRead = !gl.isIntel;
    else
        gl.hasImplementationColorRead = L.core() && x("GL_ARB_ES2_compatibility") && !gl.isIntel;
    gl.hasInternalFormatQuery = L.core43() || x("GL_ARB_internalformat_query2");
    gl.hasNVDepthNonlinear = x("GL_NV_depth_nonlinear");
    gl.hasNVCoverageSample = x("GL_NV_coverage_sample");
    gl.canRenderToMipLevels = true;
    gl.bindBuffersOnOwnTarget = gl.isMali;
    // When set, this also removes stencil from depth textures further down.
    gl.depthCubemapUnsupported = L.es2() && gl.isAdreno && !ext("GL_OES_depth_texture_cube_map");
    // These keep the context's version, which can be higher than the version the level in use
    // stands for.
    gl.glMajorVersion = major;
    gl.glMinorVersion = minor;

    // The general record.
    caps.shaderCaps = L.es2() ? 30 : level == 2 ? 40 : L.es31() ? 50 : L.core43() ? 50 : L.core41() ? 41 : 40;
    // Without an answer the field keeps the value it already had.
    if (const int memoryMB = QueryVideoMemoryMB(api, ext); memoryMB > 0)
        caps.videoMemoryMB = static_cast<float>(memoryMB);
    caps.vertexChannelMask = 134;
    caps.usesOpenGLTextureCoords = true;
    caps.maxTexImageUnits = std::min(api.GetInteger(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS), 32);
    caps.maxTexUnits = caps.maxTexImageUnits;
    caps.maxTextureSize = api.GetInteger(GL_MAX_TEXTURE_SIZE);
    caps.maxCubeMapSize = api.GetInteger(GL_MAX_CUBE_MAP_TEXTURE_SIZE);
    caps.maxRenderTextureSize = api.GetInteger(GL_MAX_RENDERBUFFER_SIZE);
    caps.supports3DTextures = !L.es2() || ext("GL_OES_texture_3D");
    caps.supports2DArrayTextures = (L.core() || L.es3()) && !gl.isVivante;
    caps.supportsCubemapArrayTextures = L.core40() || x("GL_ARB_texture_cube_map_array");
    // The layer limit is queried only where arrays are supported; 1 stands in otherwise.
    caps.maxTextureArraySlices = caps.supports2DArrayTextures ? api.GetInteger(GL_MAX_ARRAY_TEXTURE_LAYERS) : 1;
    // The lower bound keeps at least one target even if the driver answers 0.
    caps.maxMRTs = gl.hasDrawBuffers ? std::clamp(api.GetInteger(GL_MAX_DRAW_BUFFERS), 1, 8) : 1;
    // The anisotropy limit is an extension enum, so it is read only when the extension is
    // accepted; 1 means no anisotropic filtering.
    if (x("GL_EXT_texture_filter_anisotropic") || x("WEBKIT_EXT_texture_filter_anisotropic"))
        caps.maxAnisoLevel = api.GetInteger(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT);
    else
        caps.maxAnisoLevel = 1;
    caps.hasAnisoFilter = caps.maxAnisoLevel > 1;
    caps.supportsComputeShaders = supportsCompute;
    // A write target needs both a storage buffer binding and an image unit, so the smaller limit
    // wins: 24 bindings with 8 units give 8.
    caps.maxRandomWriteTargets =
        supportsCompute ? std::min(gl.maxShaderStorageBufferBindings, api.GetInteger(GL_MAX_IMAGE_UNITS)) : 0;
    caps.hasMipLevelBias = L.core();
    caps.hasMipMaxLevel = !L.es2() || ext("GL_APPLE_texture_max_level");
    caps.hasStereoscopic3D = L.core() && api.GetInteger(GL_STEREO) == 1;

    // Multisampling.
    caps.hasMultiSampleAutoResolve =
        x("GL_EXT_multisampled_render_to_texture") || x("GL_IMG_multisampled_render_to_texture");
    // The IMG extension has its own enum for the sample limit, so this choice is kept for the
    // query below.
    const bool imgMultisample = ext("GL_IMG_multisampled_render_to_texture");
    // Major and minor join into one number, so 3.1 is 31. Being first, this test wins over the
    // core rule for Intel contexts below 3.2.
    if (gl.isIntel && major * 10 + minor < 32)
        caps.hasMultiSample = false;
    else if (L.core() || L.es3())
        caps.hasMultiSample = true;
    else if (forceClamped)
        caps.hasMultiSample = false;
    else
        caps.hasMultiSample = ext("GL_EXT_multisampled_render_to_texture") || imgMultisample ||
                              ext("GL_ARB_framebuffer_object") || ext("GL_APPLE_framebuffer_multisample") ||
                              (ext("GL_NV_framebuffer_multisample") && ext("GL_NV_framebuffer_blit"));
    gl.maxSamples = 1;
    if (caps.hasMultiSample || caps.hasMultiSampleAutoResolve)
    {
        const int samples = api.GetInteger(imgMultisample ? GL_MAX_SAMPLES_IMG : GL_MAX_SAMPLES);
        // A limit of 0 withdraws both flags, even when the level or an extension promised
        // multisampling. The sample mask is built after this for that reason.
        if (samples == 0)
            caps.hasMultiSample = caps.hasMultiSampleAutoResolve = false;
        else
            gl.maxSamples = samples;
    }

    // Levels 5 and 6 need the extension, and from level 7 the feature is part of the core.
    caps.hasPerTargetBlend = L.core40() || ((level == 5 || level == 6) && ext("GL_ARB_draw_buffers_blend"));
    caps.hasBlendMinMax = !L.es2() || ext("GL_EXT_blend_minmax");
    caps.hasAdvancedBlend = forceClamped ? L.aep()
                                         : ext("GL_KHR_blend_equation_advanced") || ext("GL_NV_blend_equation_advanced");
    caps.hasAdvancedBlendCoherent =
        x("GL_KHR_blend_equation_advanced_coherent") || x("GL_NV_blend_equation_advanced_coherent");
    caps.hasTimerQuery =
        L.core33() || x("GL_ARB_timer_query") || x("GL_NV_timer_query") || gl.hasDisjointTimerQuery;
    caps.npotSupport =
        L.core() || L.es3() || x("GL_OES_texture_npot") || x("GL_ARB_texture_non_power_of_two") ? 2 : 1;
    caps.imageEffectsSupport = caps.npotSupport;
    caps.npotRenderTextureLevel = caps.npotSupport;
    caps.supportsRenderTargetMips = true;
    caps.no3DRenderTextureMips = false;
    // glClear ignores the viewport and the clear routine sets no scissor.
    caps.hasNonFullscreenClear = false;
    caps.forceClearWithQuad = false;
    caps.hasSRGBReadWrite = L.core() || (L.es() && GetGLContextExtensionFlags().colorspace);
    caps.hasRenderTo3D = caps.supports3DTextures && caps.supports2DArrayTextures;
    caps.copyTextureSupport = gl.hasCopyImage ? 31u : 0u;
    caps.sparseTextureSupport = x("GL_ARB_sparse_texture") || x("GL_EXT_sparse_texture") ? 1 : 0;
    caps.hasHalfFloatFilter = !L.es2() || ext("GL_OES_texture_half_float_linear") || ext("GL_ARB_texture_float");
    caps.hasFloatFilter = L.core() || ext("GL_OES_texture_float_linear") || ext("GL_ARB_texture_float");
    caps.isDesktopGL = L.core();
    caps.isCoreGL = L.core();
    caps.isGLES = L.es();
    caps.isGLES20 = L.es2();
    // The last condition applies to core levels: they need level 8 or higher although the middle
    // group already accepts them. Uniform buffers are required in every case.
    caps.supportsInstancing =
        hasUniformBuffer &&
        (L.core() || L.es3() || x("GL_NV_draw_instanced") || x("GL_EXT_draw_instanced") ||
         x("GL_ARB_draw_instanced") || x("ANGLE_instanced_arrays")) &&
        (!L.core() || L.core41());
    caps.hasDepthTexture = !L.es2() || ext("GL_OES_depth_texture") || ext("GL_GOOGLE_depth_texture") ||
                           ext("WEBGL_depth_texture") || ext("GL_WEBGL_depth_texture") ||
                           ext("GL_ARB_depth_texture");
    caps.hasNativeDepthTexture = L.es2() ? caps.hasDepthTexture : true;
    caps.supportsRawShadowDepthSampling = caps.hasNativeDepthTexture;
    caps.hasNativeShadowMap = !L.es2();
    // Relies on three results from above, so it has to follow them.
    caps.hasStencilInDepthTexture =
        caps.hasDepthTexture && gl.hasPackedDepthStencil && !gl.depthCubemapUnsupported;
    caps.hasDepthTextureFilter = L.core() || L.es3();
    // One sample always; with multisampling every power of two up to the device's maximum.
    uint32_t sampleMask = 1u << 1;
    // The bit index is the sample count itself. With a maximum of 8 the bits 1, 2, 4 and 8 give
    // 0x116; a maximum of 6 stops after 4. The bound of 32 keeps the shift inside the 32-bit mask.
    if (caps.hasMultiSample)
        for (int samples = 2; samples <= gl.maxSamples && samples < 32; samples *= 2)
            sampleMask |= 1u << samples;
    std::fill(std::begin(caps.msaaSampleMasks.linear), std::end(caps.msaaSampleMasks.linear), sampleMask);
    std::fill(std::begin(caps.msaaSampleMasks.srgb), std::end(caps.msaaSampleMasks.srgb), sampleMask);
    std::fill(std::begin(caps.msaaSampleMasks.depth), std::end(caps.msaaSampleMasks.depth), sampleMask);
    caps.isTiledGPU = gl.isPowerVR || gl.isAdreno || gl.isMali || gl.isVivante;
    caps.isPowerVRTiled = gl.isPowerVR;
    caps.hasTransformFeedback = gl.maxTransformFeedbackBuffers > 0;
    // The core device skins by transform feedback; the ES devices draw skinned meshes from the CPU.
    caps.hasGPUSkinning = L.core() && caps.hasTransformFeedback;
    caps.hasHalfVertexFormat = L.core() || L.es3() || x("GL_OES_vertex_half_float");
    // GL_BYTE attributes are core in every level the device runs.
    caps.hasSignedByteVertexFormat = true;
    // Core levels get 2, listed low-end ES 2 renderers 0, and the other ES devices 1.
    caps.activeTier = L.core() ? 2 : gl.isLowEndES2 ? 0 : 1;

    // Fixed values of members whose meaning the record's readers own.
    caps.capsFlag7 = true;
    caps.capsFlag8 = true;
    caps.capsFlag9 = true;
    caps.capsFlag10 = !L.es2();
    caps.capsWord2 = 4;

    // Texture formats.
    bool* tex = caps.supportsTextureFormat;
    // Everything starts as unsupported, so an index that no rule below writes stays false.
    std::fill(tex, tex + kGraphicsCapsTextureFormatCount, false);
    const bool redGreen = L.core() || L.es3() || x("GL_EXT_texture_rg") || x("GL_ARB_texture_rg");
    const bool halfTextures = L.core() || L.es3() || x("GL_OES_texture_half_float") || x("GL_ARB_texture_float");
    const bool floatTextures = L.core() || L.es3() || x("GL_OES_texture_float") || x("GL_ARB_texture_float");
    for (int format : {1, 3, 4, 7, 13, 21})
        tex[format] = true;
    tex[8] = L.core();
    // Besides the level or extension this needs swizzle mode 2, so the mode must already be
    // decided.
    tex[9] = (L.core() || (L.es() && ext("GL_EXT_texture_norm16"))) && gl.textureSwizzleMode == 2;
    const bool s3tc = L.core() || x("GL_EXT_texture_compression_s3tc") || x("WEBGL_compressed_texture_s3tc") ||
                      x("WEBKIT_WEBGL_compressed_texture_s3tc");
    tex[10] = tex[11] = tex[12] = s3tc;
    tex[14] = gl.textureSwizzleMode != 0;
    // Formats 15 and 16 need red-green textures as well as half floats, whereas 17 needs half
    // floats alone. The float formats 18 to 20 follow the same pattern.
    tex[15] = tex[16] = redGreen && halfTextures;
    tex[17] = halfTextures;
    tex[18] = tex[19] = redGreen && floatTextures;
    tex[20] = floatTextures;
    tex[24] = tex[25] = L.core42() || x("GL_ARB_texture_compression_bptc");
    tex[26] = tex[27] = L.core() || x("GL_ARB_texture_compression_rgtc") || x("GL_EXT_texture_compression_rgtc");
    const bool pvrtc = x("GL_IMG_texture_compression_pvrtc") || x("WEBGL_compressed_texture_pvrtc");
    for (int format = 30; format <= 33; ++format)
        tex[format] = pvrtc;
    // AMD is excluded even at levels that include the formats.
    const bool etc2 = !gl.isAMD && (L.core43() || L.es3() || x("GL_ARB_ES3_compatibility") ||
                                    x("WEBGL_compressed_texture_es3"));
    for (int format = 41; format <= 47; ++format)
        tex[format] = etc2;
    // ETC2 decoders also read ETC1 data, so ETC2 support is enough for this format.
    tex[34] = x("GL_OES_compressed_ETC1_RGB8_texture") || x("WEBGL_compressed_texture_etc1") || etc2;
    tex[35] = tex[36] = x("GL_AMD_compressed_ATC_texture") || x("GL_ATI_texture_compression_atitc") ||
                        x("WEBGL_compressed_texture_atc");
    // Under clamping the extensions are not consulted, and level 4 alone brings these formats.
    const bool astc = forceClamped ? L.aep()
                                   : ext("GL_KHR_texture_compression_astc_ldr") ||
                                         ext("WEBGL_compressed_texture_astc_ldr");
    for (int format = 48; format <= 59; ++format)
        tex[format] = astc;

    // Random-write formats.
    std::fill(std::begin(caps.supportsRandomWriteFormat), std::end(caps.supportsRandomWriteFormat), false);
    if (supportsCompute)
    {
        // These formats come with compute support at any level; the second list is added for core
        // levels only.
        for (int format : {0, 2, 11, 14, 17, 19})
            caps.supportsRandomWriteFormat[format] = true;
        if (L.core())
            for (int format : {8, 12, 13, 15, 16, 18})
                caps.supportsRandomWriteFormat[format] = true;
    }
}

// Answers by trial: a 16 by 16 texture of the format is attached to a temporary framebuffer, and
// completeness is the result. Both objects are deleted again before returning.
bool IsRenderTextureFormatRenderable(ApiGLES& api, const GraphicsCaps& caps, int format)
{
    const int row = GetRenderTextureFormatRowGLES(format);
    // A format without a usable row is refused before any GL object is created.
    if (row <= 0)
        return false;
    GLuint texture = api.CreateTexture(kTexDim2D, row, 1, 16, 16, 1);
    FramebufferHandleGLES framebuffer = api.GenFramebuffer();
    // Attaching works on the bound framebuffer, so the bind has to come first.
    api.BindFramebuffer(kFramebufferDraw, framebuffer);
    api.FramebufferTexture2D(caps.gles.framebufferAttachTarget, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    const bool complete = api.CheckFramebufferStatus(framebuffer);
    // The window framebuffer becomes the draw target before the temporary one is deleted. The
    // earlier binding is not restored, so a caller that needs another framebuffer must bind it
    // again.
    api.BindFramebuffer(kFramebufferDraw, kWindowFramebufferGLES);
    api.BindTexture(0, kTexDim2D);
    api.DeleteTexture(texture);
    api.DeleteFramebuffer(framebuffer, kWindowFramebufferGLES);
    return complete;
}

// Must run after InitGraphicsCapsGLES, whose level, clamping flag, attach target and depth results
// it reads. Each extension or level condition stands before its probe, so no test framebuffer is
// made for a format already ruled out.
void InitRenderTextureFormatCaps(ApiGLES& api, GraphicsCaps& caps)
{
    const Levels L{caps.gles.glLevel};
    auto x = [&](const char* name) { return !caps.gles.forceClamped && api.QueryExtension(name); };
    auto probe = [&](int format) { return IsRenderTextureFormatRenderable(api, caps, format); };
    const bool redGreen = L.core() || L.es3() || x("GL_EXT_texture_rg") || x("GL_ARB_texture_rg");
    const bool floatColor = L.core() || L.es3() || x("GL_EXT_color_buffer_float") || x("GL_ARB_texture_float") ||
                            x("WEBGL_color_buffer_float");
    const bool halfColor =
        L.core() || L.es3() || x("GL_EXT_color_buffer_half_float") || x("GL_ARB_texture_float");
    const bool packedFloat = L.core() || L.es3() ||
                             (x("GL_APPLE_color_buffer_packed_float") && x("GL_APPLE_texture_packed_float")) ||
                             x("GL_EXT_packed_float");
    // Asks the driver directly, so clamping does not hide this extension.
    const bool type2101010 = !L.es2() || api.QueryExtension("GL_EXT_texture_type_2_10_10_10_REV");

    bool* rt = caps.supportsRenderTextureFormat;
    rt[0] = true;
    // Formats 1 and 3 follow the depth and shadow results, since the probe tests colour
    // attachments only.
    rt[1] = caps.hasDepthTexture;
    rt[2] = halfColor && probe(2);
    rt[3] = caps.hasNativeShadowMap;
    // Formats 4 to 6 have no level or extension condition, so the probe alone decides.
    rt[4] = probe(4);
    rt[5] = probe(5);
    rt[6] = probe(6);
    rt[8] = type2101010 && probe(8);
    rt[10] = false;
    rt[11] = floatColor && probe(11);
    rt[12] = redGreen && floatColor && probe(12);
    rt[13] = redGreen && halfColor && probe(13);
    rt[14] = redGreen && floatColor && probe(14);
    rt[15] = redGreen && halfColor && probe(15);
    // This one rests on the red-green condition without a probe.
    rt[16] = redGreen;
    rt[17] = !L.es2() && probe(17);
    rt[18] = !L.es2() && probe(18);
    rt[19] = !L.es2() && probe(19);
    rt[22] = packedFloat && probe(22);
}
