#pragma once
// GlslGpuProgram: one GLSL program text built into a linked GL program, its reflected parameters
// and the values last sent to it; and the on-disk cache of linked program binaries. Built and
// applied on the thread that owns the GL context.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/opengles/GlslSourcePrep.h"

#include <cstdint>
#include <vector>

class ApiGLES;
class GfxDevice;
class GfxDeviceGLES;
class GpuProgramParams;

// What the cache needs of the platform layer above; the cache stays off until both the digest
// and the system description are installed.
struct GlslProgramCacheServices
{
    bool (*computeMD5)(const void* data, size_t size, uint8_t out[16]) = nullptr;
    core::string (*getOperatingSystemDescription)() = nullptr;
    // Null: the player's temporary cache path.
    core::string (*getTemporaryCachePath)() = nullptr;
};
GlslProgramCacheServices& GetGlslProgramCacheServices();

// Sets the cache folder up once per run: validates "version" and recreates a stale folder.
void InitGlslProgramCache();
// The folder with its trailing slash, "" while the cache is off.
const core::string& GetGlslProgramCacheFolder();
// Forgets the folder, so the next InitGlslProgramCache runs again (device destruction, tests).
void ResetGlslProgramCache();
// The 20-byte "version" record.
bool MakeGlslProgramCacheVersion(uint8_t out[20]);
// The program file name: MD5 over each stage text followed by a zero byte, as 32 hex digits.
core::string GetGlslProgramCacheFileName(const GlslStageSources& sources);
// Reads a cached program file; false unless it holds a format word and at least one byte.
bool ReadGlslProgramCacheFile(const core::string& path, uint32_t& format, std::vector<uint8_t>& binary);
// Whether a cached file's bytes can go to the driver: the format is one the driver lists.
bool IsGlslProgramBinaryAcceptable(uint32_t format, const GLint* formats, int formatCount);

enum GlslStageSlot
{
    kGlslSlotNone = 0,
    kGlslSlotVertex = 1,
    kGlslSlotFragment = 2,
    kGlslSlotGeometry = 3,
    kGlslSlotHull = 4,
    kGlslSlotDomain = 5,
    kGlslSlotCount = 6,
};

class GlslGpuProgram : public GpuProgram
{
public:
    // Builds at once; IsSupported tells whether it worked. name may be null; device (may be null)
    // gets the reflected uniform blocks.
    GlslGpuProgram(ApiGLES& api, GfxDevice* device, const core::string& text, const char* name,
                   GpuProgramParams* params, GpuProgramParamsHolder* holder);
    ~GlslGpuProgram() override;

    void ApplyGpuProgram(const GpuProgramParams& params, const uint8_t* buffer) override;

    GLuint GetGLProgram() const { return m_Program; }
    uint32_t GetChannelMask() const { return m_ChannelMask; }
    bool HasStage(int slot) const { return m_HasStage[slot]; }
    int GetExpectedTopology() const { return m_ExpectedTopology; }
    int GetPatchVertexCount() const { return m_PatchVertices; }
    // How the last build got its program: from the binary cache or by compiling.
    bool CameFromCache() const { return m_FromCache; }

    // The uniform value cache: true when the words differ from those last sent (they are then
    // kept); more than 64 words always count as changed.
    bool UpdateCachedValues(size_t valueIndex, const void* words, size_t wordCount);
    void PrepareValueCache(const GpuProgramParams& params);

private:
    bool CompileGlslProgram(const GlslStageSources& sources, uint32_t& channelMask);
    bool TryLoadCachedBinary(const GlslStageSources& sources, const core::string& path, uint32_t& channelMask);
    void SaveCachedBinary(const core::string& path);
    bool RecordStages(const GlslStageSources& sources);

    ApiGLES& m_Api;
    GLuint m_Shaders[kGlslSlotCount] = {};
    GLuint m_Program = 0;
    bool m_HasStage[kGlslSlotCount] = {};
    int m_ExpectedTopology = 0;
    int m_PatchVertices = 0;
    uint32_t m_ChannelMask = 0;
    bool m_FromCache = false;
    dynamic_array<float> m_CachedValues;
    dynamic_array<int32_t> m_CachedOffsets;
    bool m_ValueCacheReady = false;
};

// Fills params from the linked program (made current by the caller).
void ReflectGlslProgram(ApiGLES& api, GLuint program, GpuProgramParams& params, GpuProgramParamsHolder* holder);

// The set-shaders work of the OpenGL device for a GLSL program: current program, values,
// constant-buffer members, then textures.
void ApplyGlslProgramParameters(GfxDeviceGLES& device, GlslGpuProgram& program, const GpuProgramParams& params,
                                const uint8_t* buffer);
