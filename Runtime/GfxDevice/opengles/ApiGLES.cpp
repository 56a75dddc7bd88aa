/*
 * Connects the engine to the OpenGL driver: entry points are looked up by name into untyped slots,
 * and each call casts its slot back to the function's signature. Init fixes the order: the level
 * is stored first, then the entry points are loaded, the capability record is filled, and the
 * translation and format tables are built from that record. The extension queries steer the
 * loading and themselves run through slots loaded a moment earlier. The remaining functions read
 * driver strings and integers, label objects, and report shader, program and GL errors. One
 * process-wide pointer lets free functions such as CheckGLError reach the current instance.
 */
#include "Runtime/GfxDevice/opengles/ApiGLES.h"

#include "Platform/Host/HostGL.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// Not owned: Init sets it and the destructor of the same object clears it.
ApiGLES* s_Api = nullptr;

using PFNGetError = GLenum (*)();
using PFNGetString = const unsigned char* (*)(GLenum);
using PFNGetStringi = const unsigned char* (*)(GLenum, GLuint);
using PFNGetIntegerv = void (*)(GLenum, GLint*);
using PFNVoid = void (*)();
using PFNGetShaderiv = void (*)(GLuint, GLenum, GLint*);
using PFNGetInfoLog = void (*)(GLuint, GLsizei, GLsizei*, char*);
using PFNDeleteObject = void (*)(GLuint);

// Fn must match the GL function's real signature, since the slot carries no type to check against.
// Functions of the same shape share an alias: glGetProgramiv is called as PFNGetShaderiv and
// glUseProgram as PFNDeleteObject. A null slot has to be caught by the caller.
template <typename Fn>
Fn As(void* slot)
{
    return reinterpret_cast<Fn>(slot);
}

// Levels 1 to 4 are OpenGL ES and every other value is desktop GL. The answer is passed along with
// each name lookup and picks the names of the debug functions.
bool IsESLevel(int level)
{
    return level >= 1 && level <= 4;
}

// Whole-token search of a blank-separated list; every occurrence is looked at, so a longer name
// that starts with the wanted one does not hide it.
bool ContainsToken(const char* list, const char* name)
{
    // The name is measured before any check, so it must not be null; QueryExtension turns null
    // away first.
    const size_t length = std::strlen(name);
    if (list == nullptr || length == 0)
        return false;
    // Moving on by one character finds later matches: looking for "GL_EXT_a" in "GL_EXT_ab
    // GL_EXT_a", the first hit is followed by 'b' and rejected, and the second ends at the
    // terminator and counts.
    for (const char* at = std::strstr(list, name); at != nullptr; at = std::strstr(at + 1, name))
    {
        // At the start of the list the comparison short-circuits, so the character before the
        // buffer is never read.
        const bool startsToken = at == list || at[-1] == ' ';
        const char after = at[length];
        if (startsToken && (after == ' ' || after == '\0'))
            return true;
    }
    return false;
}

// Returns string literals, so the caller has nothing to free and may keep the pointer.
const char* GLErrorText(GLenum code)
{
    switch (code)
    {
        case GL_INVALID_ENUM: return "GL_INVALID_ENUM: enum argument out of range";
        case GL_INVALID_VALUE: return "GL_INVALID_VALUE: Numeric argument out of range";
        case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION: Operation illegal in current state";
        case GL_STACK_OVERFLOW: return "GL_STACK_OVERFLOW_KHR: OpenGL stack overflow";
        case GL_STACK_UNDERFLOW: return "GL_STACK_UNDERFLOW_KHR: OpenGL stack underflow";
        case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY: Not enough memory left to execute command";
        case GL_INVALID_FRAMEBUFFER_OPERATION:
            return "GL_INVALID_FRAMEBUFFER_OPERATION: Framebuffer is not complete or incompatible with command";
        default: return "Unknown error";
    }
}
} // namespace

ApiGLES* GetApiGLES()
{
    return s_Api;
}

void SetApiGLES(ApiGLES* api)
{
    s_Api = api;
}

ApiGLES::ApiGLES() = default;

ApiGLES::~ApiGLES()
{
    // Another instance may have been registered since; only the registered one may clear the
    // pointer.
    if (s_Api == this)
        s_Api = nullptr;
}

// Order matters throughout: each step reads what the previous one stored.
void ApiGLES::Init(uint32_t currentContext, int level)
{
    m_Context = currentContext;
    // From here GetApiGLES answers this object although its slots are still empty; CheckGLError
    // allows for that by testing glGetError.
    SetApiGLES(this);
    // Needed before LoadEntryPoints, because QueryExtension chooses its method by m_Level and not
    // by the level passed to the loader.
    m_Level = level;
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.gles.glLevel = level;
    LoadEntryPoints(level);
    InitGraphicsCapsGLES(*this, caps, level);
    // Filling the capability record can lower the level, so it is stored again, and the
    // translation tables below are built for the resulting level.
    m_Level = level;

    // Copied only now that the record is filled; earlier, these flags would not yet describe the
    // driver.
    TranslateGLESCaps translateCaps;
    translateCaps.has3DTexture = caps.supports3DTextures;
    translateCaps.has2DArrayTexture = caps.supports2DArrayTextures;
    translateCaps.hasCubeArrayTexture = caps.supportsCubemapArrayTextures;
    translateCaps.hasSeparateReadDrawFramebuffer = caps.gles.hasSeparateReadDrawFramebuffers;
    translateCaps.hasDebugOutput = caps.gles.hasDebugOutput;
    m_Translate.Init(level, translateCaps);
    BuildFormatTableGLES(caps, m_Formats);

    InitRenderTextureFormatCaps(*this, caps);
}

// Rebuilds the format table alone; the translation tables keep the values that Init gave them.
void ApiGLES::RebuildFormatTable()
{
    BuildFormatTableGLES(GetGraphicsCaps(), m_Formats);
}

// Fills every slot in two passes: first the names from the entry-point list, then the extension
// variants for slots that are still empty. Since the first name found wins, the order of the
// blocks below is an order of preference.
void ApiGLES::LoadEntryPoints(int level)
{
    host::GLHost& glHost = host::GetGLHost();
    const bool es = IsESLevel(level);
    auto load = [&](const char* name) { return glHost.GetProcAddress(name, es); };
    // A fallback fills its slot only while the slot is still empty.
    auto fill = [&](void*& slot, const char* name) {
        if (slot == nullptr)
            slot = load(name);
    };

// The included list is expanded with these two macros: an entry point is loaded under its own
// name, while a fallback slot is reset to null and waits for a fill below. This has to come before
// the first QueryExtension, which calls through glGetString, glGetStringi and glGetIntegerv.
#define GLES_ENTRY_POINT(name) name = load(#name);
#define GLES_FALLBACK_SLOT(name) name = nullptr;
#include "Runtime/GfxDevice/opengles/ApiGLESEntryPoints.inc"
#undef GLES_ENTRY_POINT
#undef GLES_FALLBACK_SLOT

    if (QueryExtension("GL_ARB_draw_buffers_blend"))
    {
        fill(glBlendFuncSeparatei, "glBlendFuncSeparateiARB");
        fill(glBlendEquationi, "glBlendEquationiARB");
        fill(glBlendEquationSeparatei, "glBlendEquationSeparateiARB");
    }

    // The driver answers every name it is asked for, so an extension's function is only
    // believed when the extension is listed.
    const bool extMultisample = QueryExtension("GL_EXT_framebuffer_multisample");
    // Kept in a variable because it decides twice: on the renderbuffer storage function and on the
    // texture attachment function.
    const bool extRenderToTexture = QueryExtension("GL_EXT_multisampled_render_to_texture");
    if (extMultisample || extRenderToTexture)
    {
        // Assigned directly, as fill would leave a loaded core pointer alone. When the lookup
        // gives null, the core pointer stays.
        if (void* storage = load("glRenderbufferStorageMultisampleEXT"))
            glRenderbufferStorageMultisample = storage; // replaces even the core function
    }
    if (extRenderToTexture)
        fill(glFramebufferTexture2DMultisample, "glFramebufferTexture2DMultisampleEXT");
    // The IMG, APPLE and NV variants go through fill, so they count only where neither the core
    // nor the EXT function was found.
    if (QueryExtension("GL_IMG_multisampled_render_to_texture"))
    {
        fill(glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleIMG");
        fill(glFramebufferTexture2DMultisample, "glFramebufferTexture2DMultisampleIMG");
    }
    if (QueryExtension("GL_APPLE_framebuffer_multisample"))
    {
        fill(glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleAPPLE");
        fill(glResolveMultisampleFramebuffer, "glResolveMultisampleFramebufferAPPLE");
    }
    if (QueryExtension("GL_NV_framebuffer_multisample"))
        fill(glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleNV");

    // ES exposes the KHR_debug functions with a KHR suffix and desktop GL without one. No
    // extension is queried here, so a filled slot alone does not prove support; ObjectLabel and
    // GetObjectLabel also test hasDebugOutput before using theirs.
    if (es)
    {
        fill(glDebugMessageControl, "glDebugMessageControlKHR");
        fill(glDebugMessageCallback, "glDebugMessageCallbackKHR");
        fill(glDebugMessageInsert, "glDebugMessageInsertKHR");
        fill(glObjectLabel, "glObjectLabelKHR");
        fill(glGetObjectLabel, "glGetObjectLabelKHR");
        fill(glPushDebugGroup, "glPushDebugGroupKHR");
        fill(glPopDebugGroup, "glPopDebugGroupKHR");
    }
    else
    {
        fill(glDebugMessageControl, "glDebugMessageControl");
        fill(glDebugMessageCallback, "glDebugMessageCallback");
        fill(glDebugMessageInsert, "glDebugMessageInsert");
        fill(glObjectLabel, "glObjectLabel");
        fill(glGetObjectLabel, "glGetObjectLabel");
        fill(glPushDebugGroup, "glPushDebugGroup");
        fill(glPopDebugGroup, "glPopDebugGroup");
    }

    if (QueryExtension("GL_EXT_debug_marker"))
    {
        fill(glPushGroupMarker, "glPushGroupMarkerEXT");
        fill(glPopGroupMarker, "glPopGroupMarkerEXT");
    }
    // Kept in slots apart from the KHR pair because the length argument means something different;
    // see ObjectLabel.
    if (QueryExtension("GL_EXT_debug_label"))
    {
        fill(glLabelObject, "glLabelObjectEXT");
        fill(glGetObjectLabelEXT, "glGetObjectLabelEXT");
    }
    // Both extensions bring the same four query functions, but only the timer extension brings the
    // 64-bit result, so its answer is remembered for the check further down.
    const bool timerQuery = QueryExtension("GL_EXT_disjoint_timer_query");
    if (timerQuery || QueryExtension("GL_EXT_occlusion_query_boolean"))
    {
        fill(glGenQueries, "glGenQueriesEXT");
        fill(glDeleteQueries, "glDeleteQueriesEXT");
        fill(glBeginQuery, "glBeginQueryEXT");
        fill(glEndQuery, "glEndQueryEXT");
    }
    if (timerQuery)
        fill(glGetQueryObjectui64v, "glGetQueryObjectui64vEXT");
    if (QueryExtension("GL_NV_timer_query"))
        fill(glGetQueryObjectui64v, "glGetQueryObjectui64vNV");

    if (QueryExtension("GL_OES_texture_3D"))
    {
        fill(glTexImage3D, "glTexImage3DOES");
        fill(glTexSubImage3D, "glTexSubImage3DOES");
    }
    if (QueryExtension("GL_OES_vertex_array_object"))
    {
        fill(glBindVertexArray, "glBindVertexArrayOES");
        fill(glDeleteVertexArrays, "glDeleteVertexArraysOES");
        fill(glGenVertexArrays, "glGenVertexArraysOES");
    }
    // With else-if only one variant is tried: if both extensions are listed, the NV name is never
    // asked for. The later pairs of this form work the same way.
    if (QueryExtension("GL_EXT_draw_buffers"))
        fill(glDrawBuffers, "glDrawBuffersEXT");
    else if (QueryExtension("GL_NV_draw_buffers"))
        fill(glDrawBuffers, "glDrawBuffersNV");
    if (QueryExtension("GL_NV_read_buffer"))
        fill(glReadBuffer, "glReadBufferNV");
    if (QueryExtension("GL_NV_framebuffer_blit"))
        fill(glBlitFramebuffer, "glBlitFramebufferNV");
    // glDiscardFramebufferEXT takes the same target, count and attachment list as
    // glInvalidateFramebuffer, so it can share the slot.
    if (QueryExtension("GL_EXT_discard_framebuffer"))
        fill(glInvalidateFramebuffer, "glDiscardFramebufferEXT");
    if (QueryExtension("GL_EXT_map_buffer_range"))
    {
        fill(glMapBufferRange, "glMapBufferRangeEXT");
        fill(glFlushMappedBufferRange, "glFlushMappedBufferRangeEXT");
        // Two names for one slot: the second is looked up only if the first gave null.
        fill(glUnmapBuffer, "glUnmapBufferOES");
        fill(glUnmapBuffer, "glUnmapBufferEXT");
    }
    if (QueryExtension("GL_OES_map_buffer"))
    {
        fill(glMapBuffer, "glMapBufferOES");
        fill(glUnmapBuffer, "glUnmapBufferOES");
    }
    if (QueryExtension("GL_OES_get_program_binary"))
    {
        fill(glGetProgramBinary, "glGetProgramBinaryOES");
        fill(glProgramBinary, "glProgramBinaryOES");
    }
    if (QueryExtension("GL_OES_copy_image"))
        fill(glCopyImageSubData, "glCopyImageSubDataOES");
    else if (QueryExtension("GL_EXT_copy_image"))
        fill(glCopyImageSubData, "glCopyImageSubDataEXT");
    if (QueryExtension("GL_OES_tessellation_shader"))
        fill(glPatchParameteri, "glPatchParameteriOES");
    else if (QueryExtension("GL_EXT_tessellation_shader"))
        fill(glPatchParameteri, "glPatchParameteriEXT");
    if (QueryExtension("GL_OES_draw_elements_base_vertex"))
    {
        fill(glDrawElementsBaseVertex, "glDrawElementsBaseVertexOES");
        fill(glDrawElementsInstancedBaseVertex, "glDrawElementsInstancedBaseVertexOES");
    }
    else if (QueryExtension("GL_EXT_draw_elements_base_vertex"))
    {
        fill(glDrawElementsBaseVertex, "glDrawElementsBaseVertexEXT");
        fill(glDrawElementsInstancedBaseVertex, "glDrawElementsInstancedBaseVertexEXT");
    }
    if (QueryExtension("GL_ARB_sparse_texture"))
        fill(glTexPageCommitment, "glTexPageCommitmentARB");
    else if (QueryExtension("GL_EXT_sparse_texture"))
        fill(glTexPageCommitment, "glTexPageCommitmentEXT");
    if (QueryExtension("GL_EXT_texture_storage"))
    {
        fill(glTexStorage2D, "glTexStorage2DEXT");
        fill(glTexStorage3D, "glTexStorage3DEXT");
    }
    if (QueryExtension("GL_KHR_blend_equation_advanced"))
        fill(glBlendBarrier, "glBlendBarrierKHR");
    else if (QueryExtension("GL_NV_blend_equation_advanced"))
        fill(glBlendBarrier, "glBlendBarrierNV");
}

// Level 1 searches the single blank-separated string; the other levels compare the indexed entries
// one by one. A miss therefore costs one driver call per extension, which makes this a query for
// start-up and not for each draw.
bool ApiGLES::QueryExtension(const char* name) const
{
    // The no-extensions argument makes every query fail, so LoadEntryPoints also skips each fill
    // that depends on an extension, while functions loaded under their own names remain.
    if (name == nullptr || HasCommandLineArgument("no-extensions"))
        return false;
    if (m_Level == 1)
    {
        if (glGetString == nullptr)
            return false;
        const unsigned char* list = As<PFNGetString>(glGetString)(GL_EXTENSIONS);
        return ContainsToken(reinterpret_cast<const char*>(list), name);
    }
    if (glGetStringi == nullptr)
        return false;
    // Zero when glGetIntegerv is missing, in which case the loop does not run and the answer is
    // false.
    const GLint count = GetInteger(GL_NUM_EXTENSIONS);
    for (GLint i = 0; i < count; ++i)
    {
        const unsigned char* entry = As<PFNGetStringi>(glGetStringi)(GL_EXTENSIONS, static_cast<GLuint>(i));
        if (entry != nullptr && std::strcmp(reinterpret_cast<const char*>(entry), name) == 0)
            return true;
    }
    return false;
}

// On levels other than 1 the list is put together with a blank before each entry, so two
// extensions A and B give " A B". A null entry adds just its blank.
std::string ApiGLES::GetExtensionString() const
{
    if (m_Level == 1)
        return GetString(3);
    std::string text;
    if (glGetStringi == nullptr)
        return text;
    const GLint count = GetInteger(GL_NUM_EXTENSIONS);
    for (GLint i = 0; i < count; ++i)
    {
        const unsigned char* entry = As<PFNGetStringi>(glGetStringi)(GL_EXTENSIONS, static_cast<GLuint>(i));
        text += ' ';
        if (entry != nullptr)
            text += reinterpret_cast<const char*>(entry);
    }
    return text;
}

std::string ApiGLES::GetString(int which) const
{
    if (glGetString == nullptr || which < 0 || which > 3)
        return std::string();
    // GL_VENDOR, GL_RENDERER, GL_VERSION and GL_EXTENSIONS are consecutive values, so index 2
    // gives GL_VERSION. The range check above keeps other enums out.
    const unsigned char* text = As<PFNGetString>(glGetString)(GL_VENDOR + static_cast<GLenum>(which));
    return text != nullptr ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

GLint ApiGLES::GetInteger(GLenum pname) const
{
    // Starts at 0 because GL leaves the value unwritten when it rejects the name; callers then see
    // 0.
    GLint value = 0;
    if (glGetIntegerv != nullptr)
        As<PFNGetIntegerv>(glGetIntegerv)(pname, &value);
    return value;
}

// Without the entry point values stays untouched, so a caller that needs defaults must set them
// beforehand. The array must hold as many integers as pname yields.
void ApiGLES::GetIntegers(GLenum pname, GLint* values) const
{
    if (glGetIntegerv != nullptr)
        As<PFNGetIntegerv>(glGetIntegerv)(pname, values);
}

void ApiGLES::Submit(int kind) const
{
    // Any kind other than 1 flushes.
    void* slot = kind == 1 ? glFinish : glFlush;
    if (slot != nullptr)
        As<PFNVoid>(slot)();
}

// Only records the identifier; no driver call is made. The "no context" value is refused and the
// previous identifier kept.
bool ApiGLES::SetContext(uint32_t identifier)
{
    if (identifier == kGLContextNone)
        return false;
    m_Context = identifier;
    return true;
}

// Returns true and leaves the shader alone when it compiled. Otherwise it reports the failure,
// deletes the shader and sets the caller's name to 0xFFFFFFFF, so the old name must not be used
// again.
bool ApiGLES::CheckShader(GLuint& shader) const
{
    GLint status = 0;
    As<PFNGetShaderiv>(glGetShaderiv)(shader, GL_COMPILE_STATUS, &status);
    if (status == 1)
        return true;

    GLint logLength = 0;
    As<PFNGetShaderiv>(glGetShaderiv)(shader, GL_INFO_LOG_LENGTH, &logLength);
    if (logLength == 0)
    {
        ErrorString("GLSL compilation failed, no infolog provided");
    }
    else
    {
        // One extra zeroed byte keeps the text terminated whatever length the driver writes.
        std::vector<char> log(static_cast<size_t>(logLength) + 1, '\0');
        As<PFNGetInfoLog>(glGetShaderInfoLog)(shader, logLength, nullptr, log.data());
        GLint sourceLength = 0;
        // The source is read back from the driver, so the caller need not pass it in. If there is
        // none, the log is still printed below.
        As<PFNGetShaderiv>(glGetShaderiv)(shader, GL_SHADER_SOURCE_LENGTH, &sourceLength);
        if (sourceLength > 0)
        {
            std::vector<char> source(static_cast<size_t>(sourceLength) + 1, '\0');
            As<PFNGetInfoLog>(glGetShaderSource)(shader, sourceLength, nullptr, source.data());
            GLint type = 0;
            As<PFNGetShaderiv>(glGetShaderiv)(shader, GL_SHADER_TYPE, &type);
            PrintToConsole("-------- Shader compilation failed\n");
            PrintMultilineToConsole(source.data(), -1);
            PrintToConsole("-------- failed compiling:\n");
            PrintToConsole("%s", GetShaderStageName(static_cast<GLenum>(type)));
        }
        // Passed as an argument and not as the format, so percent signs in the driver's text are
        // printed as they are.
        PrintToConsole("%s\n", log.data());
    }
    As<PFNDeleteObject>(glDeleteShader)(shader);
    shader = static_cast<GLuint>(-1);
    return false;
}

// The counterpart of CheckShader for linking, with the same contract: on failure the program is
// deleted and the caller's name becomes 0xFFFFFFFF.
bool ApiGLES::CheckProgram(GLuint& program) const
{
    GLint status = 0;
    As<PFNGetShaderiv>(glGetProgramiv)(program, GL_LINK_STATUS, &status);
    if (status == 1)
        return true;

    GLint logLength = 0;
    As<PFNGetShaderiv>(glGetProgramiv)(program, GL_INFO_LOG_LENGTH, &logLength);
    if (logLength > 0)
    {
        std::vector<char> log(static_cast<size_t>(logLength) + 1, '\0');
        As<PFNGetInfoLog>(glGetProgramInfoLog)(program, logLength, nullptr, log.data());
        ErrorString(std::string("-------- GLSL link error: ").append(log.data()).append("\n\n").c_str());
    }
    else
    {
        ErrorString("-------- GLSL link failed, no info log provided.");
    }
    // GL puts off deleting a program while it is current, so it is unbound first. The driver is
    // asked which program that is.
    if (static_cast<GLuint>(GetInteger(GL_CURRENT_PROGRAM)) == program)
        As<PFNDeleteObject>(glUseProgram)(0);
    As<PFNDeleteObject>(glDeleteProgram)(program);
    program = static_cast<GLuint>(-1);
    return false;
}

void ApiGLES::ObjectLabel(int kind, GLuint name, const char* label) const
{
    const GraphicsCapsGLES& gl = GetGraphicsCaps().gles;
    // The object-label table has ten entries, so kinds 0 to 9 are valid; anything else is ignored
    // without a message.
    if (!gl.hasDebugLabel || kind < 0 || kind >= 10 || label == nullptr)
        return;
    const GLenum type = m_Translate.objectLabel[kind];
    using PFNLabel = void (*)(GLenum, GLuint, GLsizei, const char*);
    // The length arguments differ by design: glObjectLabel takes a negative length for a
    // null-terminated string, glLabelObjectEXT takes 0.
    if (gl.hasDebugOutput && glObjectLabel != nullptr)
        As<PFNLabel>(glObjectLabel)(type, name, -1, label);
    else if (glLabelObject != nullptr)
        As<PFNLabel>(glLabelObject)(type, name, 0, label);
}

void ApiGLES::GetObjectLabel(int kind, GLuint name, GLsizei size, char* buffer) const
{
    // Emptied before the checks, so a caller with a usable buffer reads "" on every early return.
    if (buffer != nullptr && size > 0)
        buffer[0] = '\0';
    const GraphicsCapsGLES& gl = GetGraphicsCaps().gles;
    if (!gl.hasDebugLabel || kind < 0 || kind >= 10 || buffer == nullptr || size <= 0)
        return;
    const GLenum type = m_Translate.objectLabel[kind];
    using PFNGetLabel = void (*)(GLenum, GLuint, GLsizei, GLsizei*, char*);
    GLsizei length = 0;
    if (gl.hasDebugOutput && glGetObjectLabel != nullptr)
        As<PFNGetLabel>(glGetObjectLabel)(type, name, size, &length, buffer);
    else if (glGetObjectLabelEXT != nullptr)
        As<PFNGetLabel>(glGetObjectLabelEXT)(type, name, size, &length, buffer);
    // Terminates within the buffer whatever length came back: with size 8, a length of 20 is cut
    // to index 7, and a negative one is raised to 0. If neither function was called, length is
    // still 0 and the result is "".
    buffer[std::min<GLsizei>(std::max<GLsizei>(length, 0), size - 1)] = '\0';
}

bool CheckGLError(const char* message, const char* file, int line)
{
    ApiGLES* api = GetApiGLES();
    // With no API or no glGetError there is nothing to ask, and the check counts as passed.
    if (api == nullptr || api->glGetError == nullptr)
        return true;
    auto getError = As<PFNGetError>(api->glGetError);
    int count = 0;
    // GL can hold several error flags and each call returns and clears one, so reading goes on
    // until GL_NO_ERROR.
    for (GLenum code = getError(); code != GL_NO_ERROR; code = getError())
    {
        std::string text = message != nullptr && message[0] != '\0' ? std::string(message) + ": " : std::string();
        text += GLErrorText(code);
        ReportLogMessage(text.c_str(), 0, file != nullptr ? file : "", line, 2, 0, 0, 0);
        // Bounds the loop for a driver that keeps returning errors, as can happen without a valid
        // context. The test follows the report, so the eleventh error is still logged before the
        // loop stops.
        if (++count > 10)
        {
            PrintToConsole("GLES: error count exceeds %i, stop reporting errors\n", 10);
            break;
        }
    }
    return count == 0;
}
