/*
 * Builds a linked GL program from one combined GLSL text and keeps linked binaries on disk so that
 * a later run can load them without compiling. The constructor splits the text, takes the program
 * from the cache or compiles and links it, then reflects its parameters and lays out the value
 * cache that filters repeated uniform uploads. The cache state is file-wide: services must be
 * installed before InitGlslProgramCache, and that must run before programs are built, or they all
 * compile from source. A cached file is a 4-byte little-endian format word followed by the
 * driver's bytes.
 */
#include "Runtime/GfxDevice/opengles/GlslGpuProgram.h"

#include "Platform/Host/HostPaths.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/GfxDevice/GpuProgramParams.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/Loading/PlayerFolders.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace
{

constexpr GLenum kGLProgramBinaryLength = 0x8741;
constexpr GLenum kGLProgramBinaryFormats = 0x87FF;
constexpr GLenum kGLGeometryInputType = 0x8917;
constexpr GLenum kGLTessControlOutputVertices = 0x8E75;
constexpr GLenum kGLPoints = 0x0000;
constexpr GLenum kGLLines = 0x0001;
constexpr GLenum kGLLineStrip = 0x0003;
constexpr GLenum kGLTriangles = 0x0004;
constexpr GLenum kGLTriangleStrip = 0x0005;

// File-wide cache state without a lock, so the functions that use it rely on being called from one
// thread at a time. An empty folder string is the one sign that the cache is off.
GlslProgramCacheServices s_CacheServices;
core::string s_CacheFolder;
bool s_CacheInitialized = false;

const char kEngineVersion[] = "5.5.0f3";

void WriteLE32(uint8_t* out, uint32_t value)
{
    // Byte i takes bits 8i to 8i+7, so the file layout doesn't depend on the machine: 0x12345678
    // is stored as 78 56 34 12.
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t ReadLE32(const uint8_t* in)
{
    // Each byte is widened to uint32_t before its shift; as a plain int, a top byte of 0x80 or
    // more would be shifted into the sign bit.
    return uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
}

// Reads up to size bytes from the start of a file; answers how many it got.
size_t ReadFileStart(const core::string& path, void* buffer, size_t size)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return 0;
    const size_t got = std::fread(buffer, 1, size, file);
    std::fclose(file);
    return got;
}

// Binary write of the whole buffer; an interrupted write is retried after clearing the error.
bool WriteWholeFile(const core::string& path, const void* data, size_t size)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    size_t written = 0;
    while (written < size)
    {
        // Cleared before each write so that an EINTR left by an earlier call can't pass for the
        // reason of this short write.
        errno = 0;
        const size_t wrote = std::fwrite(bytes + written, 1, size - written, file);
        written += wrote;
        if (written < size)
        {
            // Only an interrupted write goes round again, starting after the bytes already taken;
            // a full disk or other error ends the loop with written below size.
            if (!std::ferror(file) || errno != EINTR)
                break;
            std::clearerr(file);
        }
    }
    // Closing flushes what stdio still buffers, so a write error may show up only here. Success
    // therefore needs both the full count and a clean close.
    const bool closed = std::fclose(file) == 0;
    return written == size && closed;
}
} // namespace

GlslProgramCacheServices& GetGlslProgramCacheServices()
{
    return s_CacheServices;
}

// Ties the cache to the engine version and the system description: a change in either gives
// another digest, and InitGlslProgramCache then discards the folder. Without both services, or
// when hashing fails, the answer is false and the cache stays off.
bool MakeGlslProgramCacheVersion(uint8_t out[20])
{
    if (s_CacheServices.computeMD5 == nullptr || s_CacheServices.getOperatingSystemDescription == nullptr)
        return false;
    std::string input(kEngineVersion, sizeof(kEngineVersion)); // with its zero byte
    const core::string os = s_CacheServices.getOperatingSystemDescription();
    input.append(os.data(), os.size());
    // Bytes 0 to 3 hold the number 1 and bytes 4 to 19 the MD5, which fills the 20-byte record.
    WriteLE32(out, 1);
    return s_CacheServices.computeMD5(input.data(), input.size(), out + 4);
}

void InitGlslProgramCache()
{
    if (s_CacheInitialized)
        return;
    // Set before the work, so a failed attempt is not repeated for each caller; only
    // ResetGlslProgramCache allows another. Services installed after a first call therefore have
    // no effect until a reset.
    s_CacheInitialized = true;
    s_CacheFolder.clear();
    uint8_t expected[20];
    if (!MakeGlslProgramCacheVersion(expected))
        return;
    const core::string base = s_CacheServices.getTemporaryCachePath != nullptr ? s_CacheServices.getTemporaryCachePath()
                                                                                : GetTemporaryCachePath();
    if (base.empty())
        return;
    const core::string folder = base + "/NimboShaderCache/";
    const core::string versionPath = folder + "version";

    std::error_code error;
    const std::filesystem::path folderPath(folder.c_str());
    if (std::filesystem::is_directory(std::filesystem::symlink_status(folderPath, error)))
    {
        // The buffer starts as zeros and expected begins with the byte 1, so a missing or
        // unreadable version file can't match and the folder is rebuilt.
        uint8_t found[20] = {};
        ReadFileStart(versionPath, found, sizeof(found));
        if (std::memcmp(found, expected, sizeof(found)) == 0 && MakePrivateDirectory(folder))
        {
            s_CacheFolder = folder;
            return;
        }
    }
    // Everything under the old record goes at once, since program file names hash only the shader
    // texts and don't tell which engine or system wrote them. The error_code form reports a
    // failure instead of throwing.
    std::filesystem::remove_all(folderPath, error);
    // Cached binaries are loaded unchecked, so the folder must be this user's alone.
    if (!MakePrivateDirectory(folder) || !WriteWholeFile(versionPath, expected, sizeof(expected)))
        return;
    // Published last: until the directory and its version record are both in place, the folder
    // string stays empty and no program reads or writes there.
    s_CacheFolder = folder;
}

const core::string& GetGlslProgramCacheFolder()
{
    return s_CacheFolder;
}

void ResetGlslProgramCache()
{
    s_CacheInitialized = false;
    s_CacheFolder.clear();
}

core::string GetGlslProgramCacheFileName(const GlslStageSources& sources)
{
    if (s_CacheServices.computeMD5 == nullptr)
        return core::string();
    // Each text ends in a zero byte, so two splits of one concatenation name different files.
    std::string input;
    // The order of the stages is part of the name, so changing it orphans the existing files.
    // Vertex "ab" with an empty fragment gives ab00, while "a" and "b" give a0b0 (0 being the zero
    // byte).
    for (const core::string* stage : {&sources.vertex, &sources.fragment, &sources.geometry, &sources.hull, &sources.domain})
    {
        input.append(stage->data(), stage->size());
        input.push_back('\0');
    }
    uint8_t digest[16];
    if (!s_CacheServices.computeMD5(input.data(), input.size(), digest))
        return core::string();
    static const char kDigits[] = "0123456789abcdef";
    core::string name;
    // High half first, so the byte 0xA7 becomes "a7" and 16 bytes become 32 characters.
    for (uint8_t byte : digest)
    {
        name += kDigits[byte >> 4];
        name += kDigits[byte & 15];
    }
    return name;
}

bool ReadGlslProgramCacheFile(const core::string& path, uint32_t& format, std::vector<uint8_t>& binary)
{
    binary.clear();
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    std::vector<uint8_t> bytes;
    uint8_t chunk[16384];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    std::fclose(file);
    // Four bytes or fewer leave no program data after the format word. In that case format keeps
    // the caller's value and binary stays empty.
    if (bytes.size() <= 4)
        return false;
    format = ReadLE32(bytes.data());
    binary.assign(bytes.begin() + 4, bytes.end());
    return true;
}

bool IsGlslProgramBinaryAcceptable(uint32_t format, const GLint* formats, int formatCount)
{
    // GL lists the formats as signed integers, so they are cast before comparing. An empty list
    // accepts nothing, and the program is then compiled.
    for (int i = 0; i < formatCount; ++i)
        if (static_cast<uint32_t>(formats[i]) == format)
            return true;
    return false;
}

// ---------------------------------------------------------------------------------------------

GlslGpuProgram::GlslGpuProgram(ApiGLES& api, GfxDevice* device, const core::string& text, const char* name,
                               GpuProgramParams* params, GpuProgramParamsHolder* holder)
    : m_Api(api)
{
    m_Stage = kShaderVertex;
    if (text.empty())
        return;
    // Pessimistic from here on: each early return below leaves the program marked unsupported, and
    // only the last line clears the mark. Empty text returned earlier and never reaches this.
    m_NotSupported = true;
    const GlslStageSources sources = SplitGlslProgramSource(text);
    if (!CompileGlslProgram(sources, m_ChannelMask))
    {
        PrintToConsole("Note: Creation of internal variant of shader '%s' failed.\n",
                       name != nullptr && name[0] != '\0' ? name : "<unknown>");
        return;
    }
    GpuProgramParams localParams;
    // Reflection, the value cache and the texture check need a parameter set even when the caller
    // wants none, so a local one stands in.
    GpuProgramParams& target = params != nullptr ? *params : localParams;
    // The program must be current before reflection, because ReflectGlslProgram assigns sampler
    // units with glUniform1i, which acts on the current program.
    m_Api.UseProgram(m_Program, m_HasStage[kGlslSlotHull]);
    ReflectGlslProgram(m_Api, m_Program, target, holder);
    if (device != nullptr)
        for (const ConstantBufferParameter& buffer : target.GetConstantBuffers())
            device->CreateConstantBuffer(buffer.nameId, static_cast<uint32_t>(buffer.size), 0);
    // Must follow reflection, since the offsets are computed from the parameters just found.
    PrepareValueCache(target);
    // Checked this late because the number of textures is known only after reflection. The program
    // object stays in m_Program and the destructor frees it.
    if (static_cast<int>(target.GetTextureParams().size()) > GetGraphicsCaps().maxTexImageUnits)
    {
        PrintToConsole("Warning: Shader '%s' exceeds the number of texture image units, marking as unsupported.\n",
                       name != nullptr && name[0] != '\0' ? name : "<unknown>");
        return;
    }
    m_NotSupported = false;
}

GlslGpuProgram::~GlslGpuProgram()
{
    // A program loaded from the cache has no shader objects, and a failed build may have only
    // some, so zero slots are skipped.
    for (GLuint& shader : m_Shaders)
        if (shader != 0)
            m_Api.DeleteShader(shader);
    if (m_Program != 0)
        m_Api.DeleteProgram(m_Program);
}

void GlslGpuProgram::ApplyGpuProgram(const GpuProgramParams& params, const uint8_t* buffer)
{
    GfxDevice* device = GetExecutingGfxDevice();
    if (device == nullptr)
        return;
    const GfxDeviceRenderer renderer = device->GetRenderer();
    // The downcast is valid only for the GL renderers, so with another kind of device the call
    // does nothing.
    if (renderer == kGfxRendererOpenGLCore || renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x)
        ApplyGlslProgramParameters(static_cast<GfxDeviceGLES&>(*device), *this, params, buffer);
}

// Loads a linked program from its file. m_Program and channelMask change only on full success, so
// after a failure CompileGlslProgram can go on from the sources as if no file had existed.
bool GlslGpuProgram::TryLoadCachedBinary(const GlslStageSources& sources, const core::string& path,
                                         uint32_t& channelMask)
{
    uint32_t format = 0;
    std::vector<uint8_t> binary;
    if (!ReadGlslProgramCacheFile(path, format, binary))
        return false;
    GLuint program = m_Api.CreateProgram();
    uint32_t mask = 0;
    // The channel mask is not stored in the file, so it is worked out again from the vertex text.
    // A failure here drops the cached program, whereas the compile path links regardless.
    bool accepted = BindGlslVertexAttributes(m_Api, sources.vertex, program, mask, GetGraphicsCaps().gles.maxVertexAttribs);
    if (accepted)
    {
        const GLint count = std::max(m_Api.GetInteger(GL_NUM_PROGRAM_BINARY_FORMATS), 0);
        // One spare element keeps data() pointing at real storage when the driver lists no
        // formats.
        std::vector<GLint> formats(static_cast<size_t>(count) + 1, 0);
        if (count > 0)
            CallGLES<void(GLenum, GLint*)>(m_Api.glGetIntegerv, kGLProgramBinaryFormats, formats.data());
        accepted = IsGlslProgramBinaryAcceptable(format, formats.data(), count);
    }
    if (accepted)
    {
        CallGLES<void(GLuint, GLenum, const void*, GLsizei)>(m_Api.glProgramBinary, program, format, binary.data(),
                                                          static_cast<GLsizei>(binary.size()));
        // A driver may refuse a binary even in a format it lists, for example after a driver
        // update. The link status tells, and zero is assumed if the query writes nothing.
        GLint linked = 0;
        CallGLES<void(GLuint, GLenum, GLint*)>(m_Api.glGetProgramiv, program, GL_LINK_STATUS, &linked);
        accepted = linked != 0;
    }
    if (!accepted)
    {
        m_Api.DeleteProgram(program);
        return false;
    }
    m_Program = program;
    channelMask = mask;
    return true;
}

void GlslGpuProgram::SaveCachedBinary(const core::string& path)
{
    GLint length = 0;
    CallGLES<void(GLuint, GLenum, GLint*)>(m_Api.glGetProgramiv, m_Program, kGLProgramBinaryLength, &length);
    if (length <= 0)
        return;
    // The first four bytes are left free for the format word, which is known only once the driver
    // has returned the binary behind it.
    std::vector<uint8_t> bytes(static_cast<size_t>(length) + 4);
    GLenum format = 0;
    GLsizei got = 0;
    CallGLES<void(GLuint, GLsizei, GLsizei*, GLenum*, void*)>(m_Api.glGetProgramBinary, m_Program, length, &got, &format,
                                                          bytes.data() + 4);
    if (got <= 0)
        return;
    WriteLE32(bytes.data(), format);
    // Only the bytes the driver returned are written, which may be fewer than the length it
    // announced. The result is ignored, as a missing file costs just another compile.
    WriteWholeFile(path, bytes.data(), static_cast<size_t>(got) + 4);
}

// Tries the cache first and compiles otherwise; both ways end in RecordStages. On failure, shaders
// already made stay in m_Shaders for the destructor to delete.
bool GlslGpuProgram::CompileGlslProgram(const GlslStageSources& sources, uint32_t& channelMask)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    core::string cachePath;
    if (caps.gles.hasProgramBinary && !GetGlslProgramCacheFolder().empty())
    {
        // The name is hashed from the untouched stage texts, before version lines or rewrites are
        // applied to the copies below.
        const core::string fileName = GetGlslProgramCacheFileName(sources);
        if (!fileName.empty())
            cachePath = GetGlslProgramCacheFolder() + fileName;
    }
    m_FromCache = !cachePath.empty() && TryLoadCachedBinary(sources, cachePath, channelMask);
    if (!m_FromCache)
    {
        const int level = m_Api.GetLevel();
        const GlslRewriteCaps rewriteCaps = GetGlslRewriteCaps(level);
        core::string vertex = sources.vertex;
        core::string fragment = sources.fragment;
        AddGlslESVersionLine(vertex, level);
        AddGlslESVersionLine(fragment, level);
        if ((!sources.geometry.empty() && !caps.gles.hasGeometryShader) ||
            ((!sources.hull.empty() || !sources.domain.empty()) && !caps.gles.hasTessellationShader))
            return false;

        bool compiled = true;
        // Stores the handle even after an earlier failure, so the remaining stages still get
        // compiled and each shader has an owner; compiled stays false once one handle was 0.
        auto make = [&](int slot, GLuint shader) {
            m_Shaders[slot] = shader;
            compiled = compiled && shader != 0;
        };
        if (!sources.vertex.empty())
            make(kGlslSlotVertex, PrepareGlslVertexSource(m_Api, vertex, rewriteCaps));
        if (!sources.fragment.empty())
            make(kGlslSlotFragment, PrepareGlslFragmentSource(m_Api, fragment, rewriteCaps));
        // Geometry and tessellation texts go to GL without the rewriting the other two stages get.
        // CreateShader's failure value of -1 is turned into 0, the value that make and the
        // destructor treat as no shader.
        auto createAsIs = [&](int stage, const core::string& source) {
            const GLuint shader = m_Api.CreateShader(stage, source.c_str());
            return shader == static_cast<GLuint>(-1) ? 0u : shader;
        };
        if (!sources.geometry.empty())
            make(kGlslSlotGeometry, createAsIs(kGlslStageGeometry, sources.geometry));
        if (!sources.hull.empty())
            make(kGlslSlotHull, createAsIs(kGlslStageHull, sources.hull));
        if (!sources.domain.empty())
            make(kGlslSlotDomain, createAsIs(kGlslStageDomain, sources.domain));
        if (!compiled)
            return false;

        m_Program = m_Api.CreateProgramWithShaders(m_Shaders[kGlslSlotVertex], m_Shaders[kGlslSlotHull],
                                                   m_Shaders[kGlslSlotDomain], m_Shaders[kGlslSlotGeometry],
                                                   m_Shaders[kGlslSlotFragment]);
        // Attribute names have to be bound before linking, since GL applies such bindings only at
        // the next link.
        channelMask = 0;
        // Over the attribute limit the program is still linked with the names bound so far.
        BindGlslVertexAttributes(m_Api, sources.vertex, m_Program, channelMask, caps.gles.maxVertexAttribs);
        m_Api.LinkProgram(m_Program);
        if (!m_Api.CheckProgram(m_Program))
        {
            m_Program = 0;
            return false;
        }
        // Saved only after the link has been checked, so a failed program never reaches the cache.
        if (!cachePath.empty())
            SaveCachedBinary(cachePath);
    }
    return RecordStages(sources);
}

bool GlslGpuProgram::RecordStages(const GlslStageSources& sources)
{
    m_HasStage[kGlslSlotVertex] = true;
    m_HasStage[kGlslSlotFragment] = true;
    m_HasStage[kGlslSlotGeometry] = !sources.geometry.empty();
    m_HasStage[kGlslSlotHull] = !sources.hull.empty();
    m_HasStage[kGlslSlotDomain] = !sources.domain.empty();
    if (m_HasStage[kGlslSlotHull])
        CallGLES<void(GLuint, GLenum, GLint*)>(m_Api.glGetProgramiv, m_Program, kGLTessControlOutputVertices,
                                          &m_PatchVertices);
    if (m_HasStage[kGlslSlotGeometry])
    {
        // Stays -1 if the query writes nothing, which matches no case and ends in the error
        // branch. There the program is deleted and zeroed, so the destructor doesn't delete it
        // again.
        GLint input = -1;
        CallGLES<void(GLuint, GLenum, GLint*)>(m_Api.glGetProgramiv, m_Program, kGLGeometryInputType, &input);
        switch (static_cast<GLenum>(input))
        {
        case kGLPoints: m_ExpectedTopology = 5; break;
        case kGLLines: m_ExpectedTopology = 3; break;
        case kGLLineStrip: m_ExpectedTopology = 4; break;
        case kGLTriangles: m_ExpectedTopology = 0; break;
        case kGLTriangleStrip: m_ExpectedTopology = 1; break;
        default:
            ReportLogMessage("GLSL shader program has a geometry shader with unsupported primitive input type", 0,
                             __FILE__, __LINE__, kLogModeError | kLogModeDontExtractStacktrace, 0, 0, 0);
            m_Api.DeleteProgram(m_Program);
            m_Program = 0;
            return false;
        }
    }
    return true;
}

void GlslGpuProgram::PrepareValueCache(const GpuProgramParams& params)
{
    m_CachedValues.resize_uninitialized(0);
    ComputeUniformLayout(m_CachedValues, m_CachedOffsets, params);
    m_ValueCacheReady = true;
}

// Compares raw bits rather than float values, so 0.0 and -0.0 count as different and a repeated
// NaN as equal. A true answer means the caller must send the words.
bool GlslGpuProgram::UpdateCachedValues(size_t valueIndex, const void* words, size_t wordCount)
{
    if (valueIndex >= m_CachedOffsets.size())
        return true;
    const size_t offset = static_cast<size_t>(m_CachedOffsets[valueIndex]);
    // A value's room ends where the next one starts. With offsets 0, 4, 5, value 1 owns only word
    // 4, so two words for it reach 6, past the end at 5, and are reported as changed without being
    // stored.
    const size_t end = valueIndex + 1 < m_CachedOffsets.size() ? static_cast<size_t>(m_CachedOffsets[valueIndex + 1])
                                                               : m_CachedValues.size();
    if (offset + wordCount > end)
        return true;
    float* slot = m_CachedValues.data() + offset;
    const uint8_t* incoming = static_cast<const uint8_t*>(words);
    if (wordCount <= 64)
    {
        // Word by word: most values are one to four words, too short for a library compare.
        uint32_t differ = 0;
        // Differences are gathered with OR, so the result is zero only if all words match.
        for (size_t i = 0; i < wordCount; ++i)
        {
            uint32_t had, now;
            std::memcpy(&had, slot + i, 4);
            std::memcpy(&now, incoming + i * 4, 4);
            differ |= had ^ now;
        }
        if (differ == 0)
            return false;
    }
    std::memcpy(slot, incoming, wordCount * 4);
    return true;
}
