#pragma once
// ApiGLES: the OpenGL device's one gateway to the driver. It holds a pointer per GL function
// (loaded by name at device creation, null when the driver has none: the capability record
// decides what may be called), the engine-to-GL translation tables, the extension queries and
// the reporting of GL errors and of failed shader compiles and program links. Used only by the
// thread that owns the current context; no lock.
#include "Runtime/GfxDevice/opengles/FormatGLES.h"
#include "Runtime/GfxDevice/opengles/GLESConstants.h"

#include <cstdint>
#include <string>

struct BlendStateDesc;
struct StencilStateDesc;

// Context identifier of "no context".
constexpr uint32_t kGLContextNone = 0xDEADDEADu;

// Objects that stay with the context that made them (framebuffers, vertex arrays).
struct FramebufferHandleGLES
{
    GLint name = -1;
    uint32_t context = kGLContextNone;
};
inline bool operator==(const FramebufferHandleGLES& a, const FramebufferHandleGLES& b)
{
    return a.name == b.name && (a.name == 0 || a.context == b.context);
}
constexpr FramebufferHandleGLES kEmptyFramebufferGLES{-1, kGLContextNone};
// The window's own framebuffer.
constexpr FramebufferHandleGLES kWindowFramebufferGLES{0, 0xFFFFFFFFu};

struct VertexArrayHandleGLES
{
    GLint name = 0;
    uint32_t context = 0xFFFFFFFFu;
};

enum FramebufferKindGLES
{
    kFramebufferDraw = 0,
    kFramebufferRead = 1,
};

// Index into the capability table of TranslateGLES (and bit of the state cache).
enum GLCapIndex
{
    kGLCapBlend = 0,
    kGLCapCullFace,
    kGLCapDebugOutput,
    kGLCapDebugOutputSynchronous,
    kGLCapDepthTest,
    kGLCapDither,
    kGLCapFramebufferSRGB,
    kGLCapLineSmooth,
    kGLCapMultisample,
    kGLCapPolygonOffsetFill,
    kGLCapPolygonOffsetLine,
    kGLCapRasterizerDiscard,
    kGLCapSampleAlphaToCoverage,
    kGLCapScissorTest,
    kGLCapStencilTest,
    kGLCapTextureCubeMapSeamless,
    kGLCapProgramPointSize,
    kGLCapCount
};

// The GL form of a blend description.
struct GfxBlendStateGLES
{
    struct Target
    {
        uint16_t srcColor, dstColor, srcAlpha, dstAlpha;
        uint16_t colorOp, alphaOp;
        uint8_t flags; // 1 min or max, 2 advanced equation
    };
    static constexpr uint8_t kMinMax = 1;
    static constexpr uint8_t kAdvanced = 2;
    const BlendStateDesc* description = nullptr;
    Target targets[8];
    bool needsBlending = false;
};

// The GL form of a stencil description; operations in the description's order (pass, fail,
// depth-fail).
struct GfxStencilStateGLES
{
    const StencilStateDesc* description = nullptr;
    uint16_t frontFunc, frontPass, frontFail, frontDepthFail;
    uint16_t backFunc, backPass, backFail, backDepthFail;
    // Copied from the description, so applying it reads one record.
    bool enable = false;
    uint8_t readMask = 255;
    uint8_t writeMask = 255;
};

// What the translation tables need of the capability record.
struct TranslateGLESCaps
{
    bool has3DTexture = true;
    bool has2DArrayTexture = true;
    bool hasCubeArrayTexture = true;
    bool hasSeparateReadDrawFramebuffer = true;
    bool hasDebugOutput = false;
};

struct TranslateGLES
{
    GLenum shaderStage[6];
    GLenum compareFunction[9];
    GLenum stencilOperation[8];
    GLenum blendFactor[11];
    GLenum blendOperation[36];
    GLenum topology[6];
    GLenum readBuffer[11];
    GLenum minFilterNoMips[3];
    GLenum minFilterMips[3];
    GLenum magFilter[3];
    GLenum wrapMode[2];
    GLbitfield blitMask[4];
    GLenum enableCap[17];
    GLenum srgbDecode[2];
    GLenum bufferTarget[10];
    GLenum vertexFormat[5];
    // 2D, 3D, cube, 2D array, cube array.
    GLenum textureTarget[5];
    GLenum drawFramebuffer;
    GLenum readFramebuffer;
    // buffer, shader, program, vertex array, query, transform feedback, sampler, texture,
    // renderbuffer, framebuffer.
    GLenum objectLabel[10];
    GLint swizzle[9][4];

    void Init(int level, const TranslateGLESCaps& caps);
    // The engine stage of a GL shader type, 0xBEEFBEEF when unknown.
    GLenum ShaderStageFromGL(GLenum type) const;
};

// Calls an entry-point slot with the exact C signature of its GL function.
template <typename Fn, typename... Args>
auto CallGLES(void* slot, Args... args)
{
    return reinterpret_cast<Fn*>(slot)(args...);
}

// The name used in messages for a GL shader type ("vertex shader"); "" when unknown.
const char* GetShaderStageName(GLenum type);

// Indices of the object-label table that the device names objects with.
constexpr int kLabelProgramGLES = 2;
constexpr int kLabelTextureGLES = 7;
constexpr int kLabelRenderbufferGLES = 8;
constexpr int kLabelFramebufferGLES = 9;

class ApiGLES
{
public:
    // One slot per function; GLES_ENTRY_POINT slots are loaded by their own name.
#define GLES_ENTRY_POINT(name) void* name = nullptr;
#define GLES_FALLBACK_SLOT(name) void* name = nullptr;
#include "Runtime/GfxDevice/opengles/ApiGLESEntryPoints.inc"
#undef GLES_ENTRY_POINT
#undef GLES_FALLBACK_SLOT

    ApiGLES();
    ~ApiGLES();
    ApiGLES(const ApiGLES&) = delete;
    ApiGLES& operator=(const ApiGLES&) = delete;

    // Device creation: records the current context identifier, becomes the process-wide API,
    // stores the level in the capability record, loads the entry points, fills the capability
    // record (the level may go down: GetLevel answers it), builds the translation and format
    // tables and probes the render-texture formats.
    void Init(uint32_t currentContext, int level);
    void LoadEntryPoints(int level);

    int GetLevel() const { return m_Level; }
    void SetLevel(int level) { m_Level = level; }

    bool QueryExtension(const char* name) const;
    std::string GetExtensionString() const;
    // 0 vendor, 1 renderer, 2 version, 3 extensions; "" when the driver answers null.
    std::string GetString(int which) const;
    GLint GetInteger(GLenum pname) const;
    // A query that answers several integers (as many as the name gives) into values.
    void GetIntegers(GLenum pname, GLint* values) const;
    // 0 glFlush, 1 glFinish.
    void Submit(int kind) const;

    bool SetContext(uint32_t identifier);
    uint32_t GetContext() const { return m_Context; }

    bool CheckShader(GLuint& shader) const;
    bool CheckProgram(GLuint& program) const;

    // Only with the debug-label capability; kind indexes the object-label table.
    void ObjectLabel(int kind, GLuint name, const char* label) const;
    void GetObjectLabel(int kind, GLuint name, GLsizei size, char* buffer) const;

    const TranslateGLES& translate() const { return m_Translate; }
    TranslateGLES& translate() { return m_Translate; }
    const FormatDescGLES& GetFormatDesc(int row) const;
    // After the capability record changed (workarounds, tests with fake capabilities).
    void RebuildFormatTable();

    // ---- The state cache. With caching off (during ResetState, and before the first one)
    // every call reaches the driver; the cache is still written.
    void ResetState(FramebufferHandleGLES defaultFramebuffer = kWindowFramebufferGLES,
                    VertexArrayHandleGLES defaultVertexArray = VertexArrayHandleGLES{});
    bool IsCaching() const { return m_Caching; }

    void Enable(int capability);
    void Disable(int capability);
    bool IsEnabled(int capability) const { return (m_EnabledCaps >> capability & 1u) != 0; }
    void SetCullMode(int mode); // 0 off, 1 front, 2 back
    void SetPolygonMode(bool wireframe);
    void SetPatchVertices(int count);
    void SetStencilState(const GfxStencilStateGLES* state, int reference);
    void DrawBuffers(int count, const GLenum* list);

    GLuint CreateShader(int stage, const char* source);
    void DeleteShader(GLuint& shader);
    GLuint CreateProgram();
    void LinkProgram(GLuint program);
    GLuint CreateProgramWithShaders(GLuint vertex, GLuint hull, GLuint domain, GLuint geometry, GLuint fragment);
    GLuint CreateComputeProgram(GLuint shader);
    void UseProgram(GLuint program, bool hasTessellation);
    void DeleteProgram(GLuint& program);
    GLuint GetProgram() const { return m_Program; }

    void DrawArrays(int topology, GLint first, GLsizei count, GLsizei instances);
    void DrawElements(int topology, uintptr_t indexOffset, GLsizei count, GLint baseVertex, GLsizei instances);
    void DrawArraysTransformFeedback(int topology, GLsizei count);
    void DrawArraysIndirect(int topology, GLuint buffer, uintptr_t offset);
    void DrawElementsIndirect(int topology, GLuint buffer, uintptr_t offset);
    void DispatchCompute(GLuint x, GLuint y, GLuint z);
    void DispatchComputeIndirect(GLuint buffer, intptr_t offset);
    // flags are GL clear bits; nothing happens for none.
    void Clear(GLbitfield flags, const float color[4], bool alphaOnly, float depth, int stencil);

    GLuint CreateRenderbuffer(int samples, int row, int width, int height);
    void DeleteRenderbuffer(GLuint& renderbuffer);

    VertexArrayHandleGLES GenVertexArray();
    void BindVertexArray(const VertexArrayHandleGLES& handle);
    bool IsVertexArray(const VertexArrayHandleGLES& handle) const;
    void DeleteVertexArray(VertexArrayHandleGLES& handle);
    void DisableVertexAttribArray(int index);
    // kind 0 float, 1 normalized, 2 integer; format indexes the vertex-format table.
    void VertexAttribPointer(int index, GLuint buffer, int kind, int dimension, int format, GLsizei stride,
                             uintptr_t offset);

    // Red, green, blue, alpha, depth, stencil; then samples and sample buffers with
    // multisampling, then coverage samples and buffers with coverage sampling (0 otherwise).
    struct FramebufferBits
    {
        GLint red, green, blue, alpha, depth, stencil;
        GLint samples, sampleBuffers, coverageSamples, coverageBuffers;
    };
    FramebufferBits GetDefaultFramebufferBits() const;

    // Buffers: targets index the buffer-target table; the first six are cached.
    // For storage updates: off bindBuffersOnOwnTarget GPUs every update goes to
    // bufferUpdateTarget, so the element-array binding of the bound vertex array stays.
    void BindBuffer(int target, GLuint buffer);
    // Binds on exactly that target, for draws and vertex input.
    void BindBufferTarget(int target, GLuint buffer);
    // Drawing's element array; a change makes the next draw send the built-in matrices again.
    void BindElementArrayBuffer(GLuint buffer);
    void BindUniformBuffer(int index, GLuint buffer);
    void BindTransformFeedbackBuffer(int index, GLuint buffer);
    void BindShaderStorageBuffer(int index, GLuint buffer);
    void BindAtomicCounterBuffer(int index, GLuint buffer);
    GLuint GetBufferBinding(int target) const { return m_Buffers[target]; }
    GLuint GetUniformBufferBinding(int index) const { return m_UniformBuffers[index]; }
    GLuint CreateBuffer(int target, GLsizeiptr size, const void* data, GLenum usageHint);
    void BufferData(GLuint buffer, int target, GLsizeiptr size, const void* data, GLenum usageHint);
    void BufferSubData(GLuint buffer, int target, GLintptr offset, GLsizeiptr size, const void* data);
    void* MapBufferRange(GLuint buffer, int target, GLintptr offset, GLsizeiptr length, GLbitfield access);
    void UnmapBuffer(GLuint buffer, int target);
    void FlushMappedBufferRange(GLuint buffer, int target, GLintptr offset, GLsizeiptr length);
    void CopyBufferSubData(GLuint source, GLuint destination, GLintptr readOffset, GLintptr writeOffset,
                           GLsizeiptr size);
    // Zero-fills [offset, offset + length), every byte of it.
    void ClearBuffer(GLuint buffer, int target, GLintptr offset, GLsizeiptr length);
    // Ignores 0 and -1; unbinds the buffer everywhere the cache holds it; sets the name to -1.
    void DeleteBuffer(GLuint& buffer);

    // Textures and samplers, 32 units.
    void ActiveTexture(int unit);
    void BindTexture(GLuint texture, int dimension);
    void BindTextureOnUnit(int unit, GLuint texture, int dimension);
    GLuint GenTexture();
    void DeleteTexture(GLuint& texture);
    GLuint CreateTexture(int dimension, int row, int mipCount, int width, int height, int depth);
    int AllocateTexture(GLuint texture, int dimension, int row, int mipCount, int width, int height, int depth);
    void BindSampler(int unit, GLuint sampler);
    int GetActiveTextureUnit() const { return m_ActiveUnit; }
    GLuint GetBoundTexture(int unit) const { return m_Textures[unit].texture; }

    // Level and region uploads: rows index the format table, sizes are
    // the bytes of the level or region; a null data pointer leaves immutable storage unwritten.
    void UploadTextureLevel(GLuint texture, int dimension, int faceOrSlice, int row, int level, int width, int height,
                            int depth, size_t size, const void* data);
    void UploadTextureRegion(GLuint texture, int dimension, int row, int level, int x, int y, int z, int width,
                             int height, int depth, size_t size, const void* data);
    void GenerateMipmaps(GLuint texture, int dimension);
    // Mip levels and slices with glCopyImageSubData; nothing without hasCopyImage.
    struct TextureCopyGLES
    {
        GLuint source = 0;
        int sourceDimension = 2;
        int sourceMip = 0;
        int sourceSlice = 0;
        int sourceX = 0, sourceY = 0;
        GLuint destination = 0;
        int destinationDimension = 2;
        int destinationMip = 0;
        int destinationSlice = 0;
        int destinationX = 0, destinationY = 0;
        // Of the first level copied; later levels are shifted right by the level.
        int width = 1, height = 1, depth = 1;
        int sliceCount = 1;
        int mipCount = 1;
    };
    void CopyTextureRegions(const TextureCopyGLES& copy);

    // Sampler state of the texture bound to the dimension's target. Filters: 0 point, 1 bilinear,
    // 2 trilinear; wraps: 0 repeat, 1 clamp; shadow modes: 0 compare, 1 none, others unchanged.
    void SetTextureSampler(int dimension, int filter, int wrap, int anisoLevel, float mipBias, bool hasMips,
                           int shadowMode, bool sRGBDecode);
    GLuint CreateSampler(int filter, int wrap, int anisoLevel);
    void DeleteSampler(GLuint& sampler);
    void SetTextureSwizzle(int dimension, int swizzleIndex);

    // Sparse storage for the texture bound to the dimension's target: false, after the message,
    // when the size is not a multiple of the tile. The tile size and the first level of the packed
    // mip tail come back.
    bool CreateSparseTexture(int dimension, int row, int mipCount, int width, int height, int& tileWidth,
                             int& tileHeight, int& firstPackedMip);
    void TexPageCommitment(int dimension, int level, int x, int y, int z, int width, int height, int depth,
                           bool commit);

    // Framebuffers.
    FramebufferHandleGLES GenFramebuffer();
    void BindFramebuffer(int kind, const FramebufferHandleGLES& handle);
    FramebufferHandleGLES GetFramebufferBinding(int kind) const { return m_Framebuffers[kind]; }
    void DeleteFramebuffer(FramebufferHandleGLES& handle, const FramebufferHandleGLES& defaultHandle);
    void FramebufferTexture2D(GLenum target, GLenum attachment, GLenum textureTarget, GLuint texture, GLint level);
    // True when complete; binds the handle as draw framebuffer for the test and restores it.
    bool CheckFramebufferStatus(const FramebufferHandleGLES& handle);
    // Rectangles are x, y, width, height. Read-buffer kinds index the read-buffer table (1 leaves
    // it unchanged), mask kinds the blit-mask table. Multisampled sources are resolved; a size
    // change without scaled resolves goes through the intermediate framebuffer. Every binding it
    // changes is restored.
    void BlitFramebuffer(const FramebufferHandleGLES& source, int readBufferKind,
                         const FramebufferHandleGLES& destination, const FramebufferHandleGLES& intermediate,
                         const int sourceRect[4], const int destinationRect[4], int maskKind);
    // The rectangle (0, 0, width, height) onto itself; nothing without framebuffer blits.
    void BlitFramebufferSimple(const FramebufferHandleGLES& source, int readBufferKind,
                               const FramebufferHandleGLES& destination, int width, int height, int maskKind);

    static constexpr int kMaxVertexAttribs = 15;
    static constexpr int kMaxTextureUnits = 32;
    static constexpr int kCachedBufferTargets = 6;
    static constexpr int kUniformBufferBindings = 64;
    static constexpr int kTransformFeedbackBindings = 4;
    static constexpr int kShaderStorageBindings = 24;
    static constexpr int kAtomicCounterBindings = 8;

private:
    struct AttribCache
    {
        uintptr_t offset;
        GLsizei stride;
        GLuint buffer;
        uint32_t key;
    };
    struct TextureUnitCache
    {
        GLuint texture;
        int dimension;
    };
    GLuint DriverName(const FramebufferHandleGLES& handle) const;
    GLenum DrawTopology(int topology) const;

    int m_Level = 0;
    uint32_t m_Context = kGLContextNone;
    TranslateGLES m_Translate{};
    FormatDescGLES m_Formats[kFormatRowCountGLES]{};

    bool m_Caching = false;
    uint64_t m_ResetThread = 0;
    uint32_t m_EnabledCaps = 0;
    GLuint m_Program = 0;
    bool m_ProgramHasTessellation = false;
    int m_CullMode = -1;
    int m_Wireframe = -1;
    int m_PatchVertices = -1;
    uint32_t m_EnabledAttribs = 0;
    AttribCache m_Attribs[kMaxVertexAttribs]{};
    const GfxStencilStateGLES* m_StencilState = nullptr;
    int m_StencilReference = -1;
    FramebufferHandleGLES m_Framebuffers[2]{};
    VertexArrayHandleGLES m_VertexArray{-1, kGLContextNone};
    GLuint m_Buffers[kCachedBufferTargets]{};
    GLuint m_UniformBuffers[kUniformBufferBindings]{};
    GLuint m_TransformFeedbackBuffers[kTransformFeedbackBindings]{};
    GLuint m_ShaderStorageBuffers[kShaderStorageBindings]{};
    GLuint m_AtomicCounterBuffers[kAtomicCounterBindings]{};
    TextureUnitCache m_Textures[kMaxTextureUnits]{};
    GLuint m_Samplers[kMaxTextureUnits]{};
    int m_ActiveUnit = 0;
};

GfxBlendStateGLES TranslateBlendState(const BlendStateDesc& description);
GfxStencilStateGLES TranslateStencilState(const StencilStateDesc& description);

// The process-wide API of the OpenGL device; null before a device made one.
ApiGLES* GetApiGLES();
void SetApiGLES(ApiGLES* api);

// True when no GL error was pending. Each pending error is logged (mode flag 2) at the file and
// line, at most eleven per check.
bool CheckGLError(const char* message, const char* file, int line);
