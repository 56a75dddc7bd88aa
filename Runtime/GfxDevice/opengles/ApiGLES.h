#pragma once
// ApiGLES: the OpenGL device's one gateway to the driver. It holds a pointer per GL function
// (loaded by name at device creation, null when the driver has none: the capability record
// decides what may be called), the engine-to-GL translation tables, the extension queries and
// the reporting of GL errors and of failed shader compiles and program links. Used only by the
// thread that owns the current context; no lock.
#include "Runtime/GfxDevice/opengles/GLESConstants.h"

#include <cstdint>
#include <string>

// Context identifier of "no context".
constexpr uint32_t kGLContextNone = 0xDEADDEADu;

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

// The name used in messages for a GL shader type ("vertex shader"); "" when unknown.
const char* GetShaderStageName(GLenum type);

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
    // stores the level in the capability record, loads the entry points and builds the
    // translation tables.
    void Init(uint32_t currentContext, int level);
    void LoadEntryPoints(int level);

    int GetLevel() const { return m_Level; }
    void SetLevel(int level) { m_Level = level; }

    bool QueryExtension(const char* name) const;
    std::string GetExtensionString() const;
    // 0 vendor, 1 renderer, 2 version, 3 extensions; "" when the driver answers null.
    std::string GetString(int which) const;
    GLint GetInteger(GLenum pname) const;
    // 0 glFlush, 1 glFinish.
    void Submit(int kind) const;

    bool SetContext(uint32_t identifier);
    uint32_t GetContext() const { return m_Context; }

    bool CheckShader(GLuint& shader) const;
    bool CheckProgram(GLuint& program) const;

    const TranslateGLES& translate() const { return m_Translate; }
    TranslateGLES& translate() { return m_Translate; }

private:
    int m_Level = 0;
    uint32_t m_Context = kGLContextNone;
    TranslateGLES m_Translate{};
};

// The process-wide API of the OpenGL device; null before a device made one.
ApiGLES* GetApiGLES();
void SetApiGLES(ApiGLES* api);

// True when no GL error was pending. Each pending error is logged (mode flag 2) at the file and
// line, at most eleven per check.
bool CheckGLError(const char* message, const char* file, int line);
