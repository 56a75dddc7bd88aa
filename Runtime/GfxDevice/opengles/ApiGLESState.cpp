// The state cache of ApiGLES and the thin wrappers through which the device draws, clears and
// makes shaders, programs, renderbuffers, vertex arrays, textures and framebuffers.
#include "Runtime/GfxDevice/opengles/ApiGLES.h"

#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GLSlotCall.h"
#include "Runtime/Shaders/Properties/RenderStateDesc.h"
#include "Runtime/Textures/Formats/TextureFormat.h"

#include <algorithm>
#include <utility>

namespace
{
// Mirrors much of the GL state in member fields, so that while m_Caching is on a setter calls the
// driver only when its value differs. Drawing, creation and deletion build on these setters, and
// deleting a bound program, texture, vertex array or framebuffer also takes it out of the mirror.
// ResetState has to run before the mirror can be relied on: it writes known values to both sides
// with caching off, then turns caching on. Vertex array and framebuffer names travel with their
// context, because contexts do not share them. Two free functions turn blend and stencil
// descriptions into GL values.
constexpr GLenum GL_STENCIL_ = 0x1802;
constexpr GLenum GL_DEPTH_ = 0x1801;
constexpr GLenum GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE = 0x8212;
constexpr GLenum GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE = 0x8213;
constexpr GLenum GL_FRAMEBUFFER_ATTACHMENT_BLUE_SIZE = 0x8214;
constexpr GLenum GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE = 0x8215;
constexpr GLenum GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE = 0x8216;
constexpr GLenum GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE = 0x8217;

const GraphicsCaps& Caps()
{
    return GetGraphicsCaps();
}

bool IsCoreLevel(int level)
{
    return level >= 5 && level <= 12;
}

int TextureUnitCount()
{
    // Bounds the loops over the per-unit caches: a driver that reports more units than
    // kMaxTextureUnits gets that limit, and a negative count becomes 0.
    return std::clamp(Caps().maxTexImageUnits, 0, ApiGLES::kMaxTextureUnits);
}

// A translation table for the state translations when no device made one.
const TranslateGLES& Translation()
{
    if (const ApiGLES* api = GetApiGLES())
        return api->translate();
    // Built once, on the first call made without a device, and kept until the program ends.
    static const TranslateGLES fallback = [] {
        TranslateGLES t{};
        t.Init(12, TranslateGLESCaps{});
        return t;
    }();
    return fallback;
}
} // namespace

const FormatDescGLES& ApiGLES::GetFormatDesc(int row) const
{
    // Row 0 doubles as the fallback: -5, 0 and kFormatRowCountGLES all yield m_Formats[0], so the
    // reference stays inside the table.
    return m_Formats[row > 0 && row < kFormatRowCountGLES ? row : 0];
}

// ---- Capabilities and fixed-function state

void ApiGLES::Enable(int capability)
{
    // capability is an index into enableCap, not a GL enum, and must be from 0 to 31 to have a
    // bit; index 3 uses mask 8.
    const uint32_t bit = 1u << capability;
    if (m_Caching && (m_EnabledCaps & bit) != 0)
        return;
    m_EnabledCaps |= bit;
    CallGLSlot<void(GLenum)>(glEnable, m_Translate.enableCap[capability]);
}

void ApiGLES::Disable(int capability)
{
    const uint32_t bit = 1u << capability;
    if (m_Caching && (m_EnabledCaps & bit) == 0)
        return;
    m_EnabledCaps &= ~bit;
    CallGLSlot<void(GLenum)>(glDisable, m_Translate.enableCap[capability]);
}

void ApiGLES::SetCullMode(int mode)
{
    if (m_Caching && m_CullMode == mode)
        return;
    m_CullMode = mode;
    // Mode 0 switches culling off and leaves the chosen face alone; 1 culls front faces and other
    // values back faces. Going from 1 to 2 with caching on sends glCullFace only, as Enable finds
    // its bit already set.
    if (mode == 0)
    {
        Disable(kGLCapCullFace);
        return;
    }
    CallGLSlot<void(GLenum)>(glCullFace, mode == 1 ? GL_FRONT : GL_BACK);
    Enable(kGLCapCullFace);
}

void ApiGLES::SetPolygonMode(bool wireframe)
{
    if (!Caps().gles.hasPolygonMode)
        return;
    if (m_Caching && m_Wireframe == static_cast<int>(wireframe))
        return;
    m_Wireframe = wireframe ? 1 : 0;
    // GL has a separate offset switch for polygons drawn as lines, so it has to follow the mode
    // for a depth offset to act on wireframe.
    if (wireframe)
        Enable(kGLCapPolygonOffsetLine);
    else
        Disable(kGLCapPolygonOffsetLine);
    CallGLSlot<void(GLenum, GLenum)>(glPolygonMode, GL_FRONT_AND_BACK, wireframe ? GL_LINE : GL_FILL);
}

void ApiGLES::SetPatchVertices(int count)
{
    if (m_Caching && m_PatchVertices == count)
        return;
    m_PatchVertices = count;
    CallGLSlot<void(GLenum, GLint)>(glPatchParameteri, GL_PATCH_VERTICES, count);
}

void ApiGLES::SetStencilState(const GfxStencilStateGLES* state, int reference)
{
    // The cache compares the pointer, not the contents. A state edited in place, or another one
    // put at the same address, would pass for the current one if the reference also matches, so a
    // state must stay unchanged while in use. Null is ignored.
    if (state == nullptr || (m_Caching && state == m_StencilState && reference == m_StencilReference))
        return;
    m_StencilState = state;
    m_StencilReference = reference;
    if (state->enable)
        Enable(kGLCapStencilTest);
    else
        Disable(kGLCapStencilTest);
    CallGLSlot<void(GLenum, GLenum, GLint, GLuint)>(glStencilFuncSeparate, GL_FRONT, state->frontFunc,
                                                    reference, state->readMask);
    CallGLSlot<void(GLenum, GLenum, GLenum, GLenum)>(glStencilOpSeparate, GL_FRONT, state->frontFail,
                                                     state->frontDepthFail, state->frontPass);
    CallGLSlot<void(GLenum, GLenum, GLint, GLuint)>(glStencilFuncSeparate, GL_BACK, state->backFunc,
                                                    reference, state->readMask);
    CallGLSlot<void(GLenum, GLenum, GLenum, GLenum)>(glStencilOpSeparate, GL_BACK, state->backFail,
                                                     state->backDepthFail, state->backPass);
    CallGLSlot<void(GLuint)>(glStencilMask, state->writeMask);
}

void ApiGLES::DrawBuffers(int count, const GLenum* list)
{
    // A single buffer on a core level goes through glDrawBuffer, which needs list to hold an
    // entry. Other cases pass count and list on as they are.
    if (count == 1 && IsCoreLevel(m_Level))
        CallGLSlot<void(GLenum)>(glDrawBuffer, list[0]);
    else
        CallGLSlot<void(GLsizei, const GLenum*)>(glDrawBuffers, count, list);
}

// ---- Programs and shaders

GLuint ApiGLES::CreateShader(int stage, const char* source)
{
    GLuint shader = CallGLSlot<GLuint(GLenum)>(glCreateShader, m_Translate.shaderStage[stage]);
    CallGLSlot<void(GLuint, GLsizei, const char* const*, const GLint*)>(glShaderSource, shader, 1, &source,
                                                                        nullptr);
    CallGLSlot<void(GLuint)>(glCompileShader, shader);
    CheckShader(shader);
    return shader;
}

void ApiGLES::DeleteShader(GLuint& shader)
{
    if (shader == 0 || shader == static_cast<GLuint>(-1))
        return;
    // GL keeps a deleted shader alive while it is attached to a program, so callers may release it
    // once it is attached. The all-ones value left behind makes a second call return early.
    CallGLSlot<void(GLuint)>(glDeleteShader, shader);
    shader = static_cast<GLuint>(-1);
}

GLuint ApiGLES::CreateProgram()
{
    return CallGLSlot<GLuint()>(glCreateProgram);
}

void ApiGLES::LinkProgram(GLuint program)
{
    CallGLSlot<void(GLuint)>(glLinkProgram, program);
}

// Attaches the stages but does not link, unlike CreateComputeProgram, so the caller can still make
// settings that must precede LinkProgram. A shader name of 0 means the stage is absent.
GLuint ApiGLES::CreateProgramWithShaders(GLuint vertex, GLuint hull, GLuint domain, GLuint geometry, GLuint fragment)
{
    const GLuint program = CreateProgram();
    // The hint takes effect at the next link, so it has to be set before LinkProgram.
    if (Caps().gles.hasProgramBinaryRetrievableHint)
        CallGLSlot<void(GLuint, GLenum, GLint)>(glProgramParameteri, program,
                                                GL_PROGRAM_BINARY_RETRIEVABLE_HINT, 1);
    for (GLuint shader : {vertex, hull, domain, geometry, fragment})
        if (shader != 0)
            CallGLSlot<void(GLuint, GLuint)>(glAttachShader, program, shader);
    return program;
}

GLuint ApiGLES::CreateComputeProgram(GLuint shader)
{
    const GLuint program = CreateProgram();
    CallGLSlot<void(GLuint, GLuint)>(glAttachShader, program, shader);
    LinkProgram(program);
    return program;
}

void ApiGLES::UseProgram(GLuint program, bool hasTessellation)
{
    // Stored before the cache check: DrawTopology reads it for later draws, so it must follow the
    // latest call even when the program is unchanged.
    m_ProgramHasTessellation = hasTessellation;
    if (m_Caching && m_Program == program)
        return;
    m_Program = program;
    CallGLSlot<void(GLuint)>(glUseProgram, program);
}

void ApiGLES::DeleteProgram(GLuint& program)
{
    if (program == 0 || program == static_cast<GLuint>(-1))
        return;
    // GL puts off deleting a program while it is in use. Unbinding it first lets it go now and
    // resets m_Program, so a later program that reuses the name is not mistaken for the current
    // one.
    if (m_Program == program)
        UseProgram(0, false);
    CallGLSlot<void(GLuint)>(glDeleteProgram, program);
    program = static_cast<GLuint>(-1);
}

// ---- Drawing

GLenum ApiGLES::DrawTopology(int topology) const
{
    // With tessellation stages in the program GL accepts only GL_PATCHES, so the requested
    // topology is ignored.
    return m_ProgramHasTessellation ? GL_PATCHES : m_Translate.topology[topology];
}

void ApiGLES::DrawArrays(int topology, GLint first, GLsizei count, GLsizei instances)
{
    const GLenum mode = DrawTopology(topology);
    if (Caps().supportsInstancing && instances > 1)
        CallGLSlot<void(GLenum, GLint, GLsizei, GLsizei)>(glDrawArraysInstanced, mode, first, count,
                                                          instances);
    else
        CallGLSlot<void(GLenum, GLint, GLsizei)>(glDrawArrays, mode, first, count);
}

void ApiGLES::DrawElements(int topology, uintptr_t indexOffset, GLsizei count, GLint baseVertex, GLsizei instances)
{
    const GLenum mode = DrawTopology(topology);
    // With an element array buffer bound, GL takes this pointer as a byte offset into it. Indices
    // are 16 bits wide, so starting at index 6 needs indexOffset 12.
    const void* indices = reinterpret_cast<const void*>(indexOffset);
    const bool instanced = Caps().supportsInstancing && instances > 1;
    // A baseVertex of 0 adds nothing to the indices, so it can take the plainer calls below.
    if (Caps().gles.hasDrawBaseVertex && baseVertex != 0)
    {
        if (instanced)
            CallGLSlot<void(GLenum, GLsizei, GLenum, const void*, GLsizei, GLint)>(
                glDrawElementsInstancedBaseVertex, mode, count, GL_UNSIGNED_SHORT, indices, instances,
                baseVertex);
        else
            CallGLSlot<void(GLenum, GLsizei, GLenum, const void*, GLint)>(
                glDrawElementsBaseVertex, mode, count, GL_UNSIGNED_SHORT, indices, baseVertex);
    }
    else if (instanced)
        CallGLSlot<void(GLenum, GLsizei, GLenum, const void*, GLsizei)>(
            glDrawElementsInstanced, mode, count, GL_UNSIGNED_SHORT, indices, instances);
    else
        CallGLSlot<void(GLenum, GLsizei, GLenum, const void*)>(glDrawElements, mode, count, GL_UNSIGNED_SHORT,
                                                               indices);
}

void ApiGLES::DrawArraysTransformFeedback(int topology, GLsizei count)
{
    // Reads the topology table directly, so the tessellation flag plays no part. The feedback mode
    // and the draw mode must agree, which the shared variable ensures. The buffers that receive
    // the output have to be bound beforehand.
    const GLenum mode = m_Translate.topology[topology];
    CallGLSlot<void(GLenum)>(glBeginTransformFeedback, mode);
    CallGLSlot<void(GLenum, GLint, GLsizei)>(glDrawArrays, mode, 0, count);
    CallGLSlot<void()>(glEndTransformFeedback);
}

void ApiGLES::DrawArraysIndirect(int topology, GLuint buffer, uintptr_t offset)
{
    // Slot 5 holds the draw arguments for both indirect draws; offset is a byte position in that
    // buffer.
    BindBufferTarget(5, buffer);
    CallGLSlot<void(GLenum, const void*)>(glDrawArraysIndirect, DrawTopology(topology),
                                          reinterpret_cast<const void*>(offset));
}

void ApiGLES::DrawElementsIndirect(int topology, GLuint buffer, uintptr_t offset)
{
    BindBufferTarget(5, buffer);
    CallGLSlot<void(GLenum, GLenum, const void*)>(glDrawElementsIndirect, DrawTopology(topology),
                                                  GL_UNSIGNED_SHORT, reinterpret_cast<const void*>(offset));
}

void ApiGLES::DispatchCompute(GLuint x, GLuint y, GLuint z)
{
    CallGLSlot<void(GLuint, GLuint, GLuint)>(glDispatchCompute, x, y, z);
}

void ApiGLES::DispatchComputeIndirect(GLuint buffer, intptr_t offset)
{
    // GL reads three group counts from the buffer at offset, a byte position that must be a
    // multiple of 4. Slot 4 is separate from the indirect draw slot, so neither use displaces the
    // other.
    BindBufferTarget(4, buffer);
    CallGLSlot<void(intptr_t)>(glDispatchComputeIndirect, offset);
}

void ApiGLES::Clear(GLbitfield flags, const float color[4], bool alphaOnly, float depth, int stencil)
{
    if (flags == 0)
        return;
    // Limits a color clear to alpha, keeping red, green and blue. Afterwards all four channels are
    // opened rather than the earlier mask restored, so a caller that had another mask must set it
    // again.
    if (alphaOnly)
        CallGLSlot<void(GLboolean, GLboolean, GLboolean, GLboolean)>(glColorMask, 0, 0, 0, 1);
    if ((flags & GL_COLOR_BUFFER_BIT) != 0)
        CallGLSlot<void(float, float, float, float)>(glClearColor, color[0], color[1], color[2], color[3]);
    if ((flags & GL_DEPTH_BUFFER_BIT) != 0)
    {
        if (Caps().gles.hasClearDepthf)
            CallGLSlot<void(float)>(glClearDepthf, depth);
        else
            CallGLSlot<void(double)>(glClearDepth, static_cast<double>(depth));
    }
    if ((flags & GL_STENCIL_BUFFER_BIT) != 0)
        CallGLSlot<void(GLint)>(glClearStencil, stencil);
    CallGLSlot<void(GLbitfield)>(glClear, flags);
    if (alphaOnly)
        CallGLSlot<void(GLboolean, GLboolean, GLboolean, GLboolean)>(glColorMask, 1, 1, 1, 1);
}

// ---- Renderbuffers

GLuint ApiGLES::CreateRenderbuffer(int samples, int row, int width, int height)
{
    GLuint renderbuffer = 0;
    CallGLSlot<void(GLsizei, GLuint*)>(glGenRenderbuffers, 1, &renderbuffer);
    CallGLSlot<void(GLenum, GLuint)>(glBindRenderbuffer, GL_RENDERBUFFER, renderbuffer);
    const GLenum internal = GetFormatDesc(row).internalFormat;
    // One sample or fewer, or a driver without multisampling, gets plain storage.
    if (samples > 1 && Caps().hasMultiSample)
        CallGLSlot<void(GLenum, GLsizei, GLenum, GLsizei, GLsizei)>(
            glRenderbufferStorageMultisample, GL_RENDERBUFFER, samples, internal, width, height);
    else
        CallGLSlot<void(GLenum, GLenum, GLsizei, GLsizei)>(glRenderbufferStorage, GL_RENDERBUFFER, internal,
                                                           width, height);
    CallGLSlot<void(GLenum, GLuint)>(glBindRenderbuffer, GL_RENDERBUFFER, 0);
    return renderbuffer;
}

void ApiGLES::DeleteRenderbuffer(GLuint& renderbuffer)
{
    CallGLSlot<void(GLenum, GLuint)>(glBindRenderbuffer, GL_RENDERBUFFER, 0);
    CallGLSlot<void(GLsizei, const GLuint*)>(glDeleteRenderbuffers, 1, &renderbuffer);
    renderbuffer = static_cast<GLuint>(-1);
}

// ---- Vertex input

VertexArrayHandleGLES ApiGLES::GenVertexArray()
{
    GLuint name = 0;
    CallGLSlot<void(GLsizei, GLuint*)>(glGenVertexArrays, 1, &name);
    // The context is kept beside the name because vertex arrays are not shared: name 3 in two
    // contexts is two different objects.
    return VertexArrayHandleGLES{static_cast<GLint>(name), m_Context};
}

void ApiGLES::BindVertexArray(const VertexArrayHandleGLES& handle)
{
    if (m_Caching && handle.name == m_VertexArray.name && handle.context == m_VertexArray.context)
        return;
    m_VertexArray = handle;
    // Name 0 stands for the default vertex array in any context. A name made in another context is
    // replaced by all ones, so its number cannot select an unrelated array in this one.
    const GLuint name = handle.name == 0 ? 0u
                        : handle.context == m_Context ? static_cast<GLuint>(handle.name)
                                                      : static_cast<GLuint>(-1);
    CallGLSlot<void(GLuint)>(glBindVertexArray, name);
}

bool ApiGLES::IsVertexArray(const VertexArrayHandleGLES& handle) const
{
    if (handle.context != m_Context || handle.name <= 0)
        return false;
    return CallGLSlot<GLboolean(GLuint)>(glIsVertexArray, static_cast<GLuint>(handle.name)) != 0;
}

void ApiGLES::DeleteVertexArray(VertexArrayHandleGLES& handle)
{
    if (handle.name > 0 && handle.context == m_Context)
    {
        const GLuint name = static_cast<GLuint>(handle.name);
        CallGLSlot<void(GLsizei, const GLuint*)>(glDeleteVertexArrays, 1, &name);
        // Deleting the bound vertex array makes GL fall back to 0; the cache follows without a
        // bind.
        if (m_VertexArray.name == handle.name && m_VertexArray.context == handle.context)
            m_VertexArray = VertexArrayHandleGLES{0, m_Context};
    }
    // The handle is emptied even if it belongs to another context, in which case the driver was
    // not called.
    handle = VertexArrayHandleGLES{-1, kGLContextNone};
}

void ApiGLES::DisableVertexAttribArray(int index)
{
    const uint32_t bit = 1u << index;
    if (m_Caching && (m_EnabledAttribs & bit) == 0)
        return;
    m_EnabledAttribs &= ~bit;
    CallGLSlot<void(GLuint)>(glDisableVertexAttribArray, static_cast<GLuint>(index));
}

void ApiGLES::VertexAttribPointer(int index, GLuint buffer, int kind, int dimension, int format, GLsizei stride,
                                  uintptr_t offset)
{
    const uint32_t bit = 1u << index;
    // Enabling is tracked apart from the pointer, so an attribute that was merely disabled is
    // switched on again without resending an unchanged pointer.
    if (!m_Caching || (m_EnabledAttribs & bit) == 0)
    {
        m_EnabledAttribs |= bit;
        CallGLSlot<void(GLuint)>(glEnableVertexAttribArray, static_cast<GLuint>(index));
    }
    static constexpr uint32_t kFormatKeys[5] = {0, 16, 48, 32, 64};
    // Packs three values into separate bits: kind in bits 0 and 1, dimension - 1 in bits 2 and 3,
    // the format above them. Kind 1, dimension 3 and format 2 give 1 | 8 | 48 = 57. This relies on
    // kind being at most 3 and dimension from 1 to 4.
    const uint32_t key = static_cast<uint32_t>(kind) | static_cast<uint32_t>(dimension - 1) * 4u |
                         kFormatKeys[std::clamp(format, 0, 4)];
    AttribCache& cached = m_Attribs[index];
    if (m_Caching && cached.offset == offset && cached.stride == stride && cached.buffer == buffer &&
        cached.key == key)
        return;
    cached = AttribCache{offset, stride, buffer, key};
    // glVertexAttribPointer records the buffer bound to the array target at the time of the call,
    // so this bind has to come first.
    BindBufferTarget(1, buffer);
    const GLenum type = m_Translate.vertexFormat[std::clamp(format, 0, 4)];
    const void* pointer = reinterpret_cast<const void*>(offset);
    // Kind 2 reaches the shader as integers. The other kinds are converted to float, and kind 1 is
    // normalized as well, so an unsigned byte of 255 arrives as 1.0.
    if (kind == 2)
        CallGLSlot<void(GLuint, GLint, GLenum, GLsizei, const void*)>(
            glVertexAttribIPointer, static_cast<GLuint>(index), dimension, type, stride, pointer);
    else
        CallGLSlot<void(GLuint, GLint, GLenum, GLboolean, GLsizei, const void*)>(
            glVertexAttribPointer, static_cast<GLuint>(index), dimension, type, kind == 1 ? 1 : 0, stride,
            pointer);
}

ApiGLES::FramebufferBits ApiGLES::GetDefaultFramebufferBits() const
{
    FramebufferBits bits{};
    if (IsCoreLevel(m_Level))
    {
        // Core profiles answer the bits per attachment of the bound framebuffer only.
        const bool window = m_Framebuffers[kFramebufferDraw].name <= 0;
        auto attachment = [&](GLenum which, GLenum pname) {
            // GL leaves value alone when a query fails, so starting at 0 makes such an attachment
            // count as having no bits.
            GLint value = 0;
            CallGLSlot<void(GLenum, GLenum, GLenum, GLint*)>(
                glGetFramebufferAttachmentParameteriv, m_Translate.drawFramebuffer, which, pname, &value);
            return value;
        };
        // The window's framebuffer has no numbered attachments, so its buffers are queried by
        // their own names. Names 0 and -1 both count as the window here.
        const GLenum color = window ? GL_BACK_LEFT : GL_COLOR_ATTACHMENT0;
        bits.red = attachment(color, GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE);
        bits.green = attachment(color, GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE);
        bits.blue = attachment(color, GL_FRAMEBUFFER_ATTACHMENT_BLUE_SIZE);
        bits.alpha = attachment(color, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE);
        bits.depth = attachment(window ? GL_DEPTH_ : 0x8D00u, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE);
        bits.stencil = attachment(window ? GL_STENCIL_ : 0x8D20u, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE);
    }
    else
    {
        bits.red = GetInteger(GL_RED_BITS);
        bits.green = GetInteger(GL_GREEN_BITS);
        bits.blue = GetInteger(GL_BLUE_BITS);
        bits.alpha = GetInteger(GL_ALPHA_BITS);
        bits.depth = GetInteger(GL_DEPTH_BITS);
        bits.stencil = GetInteger(GL_STENCIL_BITS);
    }
    if (Caps().hasMultiSample)
    {
        bits.samples = GetInteger(GL_SAMPLES);
        bits.sampleBuffers = GetInteger(GL_SAMPLE_BUFFERS);
    }
    if (Caps().gles.hasNVCoverageSample)
    {
        bits.coverageSamples = GetInteger(GL_COVERAGE_SAMPLES_NV);
        bits.coverageBuffers = GetInteger(GL_COVERAGE_BUFFERS_NV);
    }
    return bits;
}

// ---- Buffers, textures and samplers

void ApiGLES::BindBufferTarget(int target, GLuint buffer)
{
    // Targets outside the cached slots skip the comparison and go to the driver each time. They
    // still index bufferTarget below, so target has to be valid for that table in either case.
    if (target >= 0 && target < kCachedBufferTargets)
    {
        if (m_Caching && m_Buffers[target] == buffer)
            return;
        m_Buffers[target] = buffer;
    }
    CallGLSlot<void(GLenum, GLuint)>(glBindBuffer, m_Translate.bufferTarget[target], buffer);
}

void ApiGLES::ActiveTexture(int unit)
{
    if (m_Caching && m_ActiveUnit == unit)
        return;
    m_ActiveUnit = unit;
    CallGLSlot<void(GLenum)>(glActiveTexture, GL_TEXTURE0 + static_cast<GLenum>(unit));
}

void ApiGLES::BindTexture(GLuint texture, int dimension)
{
    // Works on the active unit, so ActiveTexture must have selected it. The cache remembers just
    // the last texture and dimension of a unit, although GL keeps one binding per target; binding
    // 0 as 2D and then 0 as a cube therefore reaches the driver both times.
    TextureUnitCache& unit = m_Textures[m_ActiveUnit];
    if (m_Caching && unit.texture == texture && unit.dimension == dimension)
        return;
    unit = TextureUnitCache{texture, dimension};
    // Dimensions count from kTexDim2D; anything lower maps to entry 0 and anything past the fifth
    // target to entry 4.
    CallGLSlot<void(GLenum, GLuint)>(
        glBindTexture, m_Translate.textureTarget[std::clamp(dimension - kTexDim2D, 0, 4)], texture);
}

void ApiGLES::BindTextureOnUnit(int unit, GLuint texture, int dimension)
{
    ActiveTexture(unit);
    BindTexture(texture, dimension);
}

GLuint ApiGLES::GenTexture()
{
    GLuint texture = 0;
    CallGLSlot<void(GLsizei, GLuint*)>(glGenTextures, 1, &texture);
    return texture;
}

void ApiGLES::DeleteTexture(GLuint& texture)
{
    if (texture == 0 || texture == static_cast<GLuint>(-1))
        return;
    const int active = m_ActiveUnit;
    for (int unit = 0; unit < TextureUnitCount(); ++unit)
    {
        // Clears units whose last bind was this texture. Otherwise a new texture given the same
        // name could match the cache and not be bound. The loop moves the active unit, which is
        // why it is saved and put back.
        if (m_Textures[unit].texture == texture)
        {
            ActiveTexture(unit);
            BindTexture(0, m_Textures[unit].dimension);
        }
    }
    ActiveTexture(active);
    CallGLSlot<void(GLsizei, const GLuint*)>(glDeleteTextures, 1, &texture);
    texture = static_cast<GLuint>(-1);
}

GLuint ApiGLES::CreateTexture(int dimension, int row, int mipCount, int width, int height, int depth)
{
    const GLuint texture = GenTexture();
    AllocateTexture(texture, dimension, row, mipCount, width, height, depth);
    return texture;
}

// Gives the texture its storage and returns the level count, which can be lower than mipCount. The
// active unit's binding is borrowed for the work and put back on both ways out.
int ApiGLES::AllocateTexture(GLuint texture, int dimension, int row, int mipCount, int width, int height, int depth)
{
    const GraphicsCaps& caps = Caps();
    const FormatDescGLES& format = GetFormatDesc(row);
    int levels = std::max(mipCount, 1);
    if (levels > 1)
    {
        int block = 1;
        if (row == 47 || row == 48 || row == 51 || row == 52)
            block = dimension == kTexDim2D ? 8 : 16;
        else if (row == 45 || row == 46 || row == 49 || row == 50)
            block = 16;
        else if ((format.flags & kFormatBlock4GLES) != 0)
            block = 4;
        // Counts the sizes from the block down to 1, then drops all but the first of them from the
        // chain. A block of 4 gives 3 (sizes 4, 2, 1), so a mipCount of 10 becomes 8; a block of
        // 16 gives 5 and leaves 6. At least one level remains, as with mipCount 2 and block 4.
        int blockLevels = 1;
        for (int size = block; size > 1; size >>= 1)
            ++blockLevels;
        levels = std::max(1, levels - (blockLevels - 1));
    }

    const GLenum target = m_Translate.textureTarget[std::clamp(dimension - kTexDim2D, 0, 4)];
    const TextureUnitCache previous = m_Textures[m_ActiveUnit];
    BindTexture(texture, dimension);
    auto restore = [&] { BindTexture(previous.texture, previous.dimension); };

    if (caps.gles.hasTextureStorage)
    {
        GLint immutable = 0;
        CallGLSlot<void(GLenum, GLenum, GLint*)>(glGetTexParameteriv, target, GL_TEXTURE_IMMUTABLE_FORMAT,
                                                 &immutable);
        // Immutable storage cannot be defined again, so the texture keeps what it has. The
        // returned count still comes from the arguments, not from the texture.
        if (immutable != 0)
        {
            restore();
            return levels;
        }
    }
    // GL's initial minification filter expects mipmaps, which would make a texture with a single
    // level incomplete, so the filter is chosen by mipCount.
    CallGLSlot<void(GLenum, GLenum, GLint)>(glTexParameteri, target, GL_TEXTURE_MIN_FILTER,
                                            mipCount > 1 ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST);
    CallGLSlot<void(GLenum, GLenum, GLint)>(glTexParameteri, target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    if (caps.gles.hasTextureBaseLevel)
        CallGLSlot<void(GLenum, GLenum, GLint)>(glTexParameteri, target, GL_TEXTURE_BASE_LEVEL, 0);
    // Levels beyond those kept must not be looked for, or the texture would be incomplete: 8
    // levels give a maximum of 7.
    if (caps.hasMipMaxLevel)
        CallGLSlot<void(GLenum, GLenum, GLint)>(glTexParameteri, target, GL_TEXTURE_MAX_LEVEL, levels - 1);

    const bool layered = dimension == kTexDim3D || dimension == kTexDim2DArray || dimension == kTexDimCubeArray;
    // The glTexStorage calls define all levels at once and make the storage immutable, which the
    // query above finds if the same texture comes here again.
    if ((format.flags & kFormatStorageGLES) != 0)
    {
        if (layered)
            CallGLSlot<void(GLenum, GLsizei, GLenum, GLsizei, GLsizei, GLsizei)>(
                glTexStorage3D, target, levels, format.internalFormat, width, height, depth);
        else
            CallGLSlot<void(GLenum, GLsizei, GLenum, GLsizei, GLsizei)>(glTexStorage2D, target, levels,
                                                                        format.internalFormat, width, height);
    }
    else
    {
        const bool compressed = (format.flags & kFormatCompressedGLES) != 0;
        // At level 1 the external format fills both format arguments of an uncompressed image, so
        // the two agree; other levels pass the internal format.
        const GLint internal = static_cast<GLint>(m_Level == 1 ? format.externalFormat : format.internalFormat);
        auto define2D = [&](GLenum face) {
            if (compressed)
                CallGLSlot<void(GLenum, GLint, GLenum, GLsizei, GLsizei, GLint, GLsizei, const void*)>(
                    glCompressedTexImage2D, face, 0, format.internalFormat, width, height, 0, 0, nullptr);
            else
                CallGLSlot<void(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*)>(
                    glTexImage2D, face, 0, internal, width, height, 0, format.externalFormat, format.type,
                    nullptr);
        };
        if (dimension == kTexDimCube)
            for (GLenum face = 0; face < 6; ++face)
                define2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face);
        else if (!layered)
            define2D(target);
        else if (compressed)
            CallGLSlot<void(GLenum, GLint, GLenum, GLsizei, GLsizei, GLsizei, GLint, GLsizei, const void*)>(
                glCompressedTexImage3D, target, 0, format.internalFormat, width, height, depth, 0, 0,
                nullptr);
        else
            CallGLSlot<void(GLenum, GLint, GLint, GLsizei, GLsizei, GLsizei, GLint, GLenum, GLenum,
                            const void*)>(glTexImage3D, target, 0, internal, width, height, depth, 0,
                                          format.externalFormat, format.type, nullptr);
        if (mipCount > 1)
            CallGLSlot<void(GLenum)>(glGenerateMipmap, target);
    }
    restore();
    return levels;
}

void ApiGLES::BindSampler(int unit, GLuint sampler)
{
    if (m_Caching && m_Samplers[unit] == sampler)
        return;
    m_Samplers[unit] = sampler;
    CallGLSlot<void(GLuint, GLuint)>(glBindSampler, static_cast<GLuint>(unit), sampler);
}

// ---- Framebuffers

GLuint ApiGLES::DriverName(const FramebufferHandleGLES& handle) const
{
    if (handle.name == 0)
        return 0;
    return handle.context == m_Context ? static_cast<GLuint>(handle.name) : static_cast<GLuint>(-1);
}

FramebufferHandleGLES ApiGLES::GenFramebuffer()
{
    GLuint name = 0;
    CallGLSlot<void(GLsizei, GLuint*)>(glGenFramebuffers, 1, &name);
    return FramebufferHandleGLES{static_cast<GLint>(name), m_Context};
}

void ApiGLES::BindFramebuffer(int kind, const FramebufferHandleGLES& handle)
{
    if (m_Caching && m_Framebuffers[kind] == handle)
        return;
    const bool separate = Caps().gles.hasSeparateReadDrawFramebuffers;
    GLenum target = kind == kFramebufferDraw ? m_Translate.drawFramebuffer : m_Translate.readFramebuffer;
    // Without separate targets, GL_FRAMEBUFFER binds for drawing and reading together, so both
    // entries take the handle. Updating one alone would leave the other describing a binding that
    // is gone.
    if (!separate)
    {
        target = GL_FRAMEBUFFER;
        m_Framebuffers[kFramebufferDraw] = m_Framebuffers[kFramebufferRead] = handle;
    }
    else
        m_Framebuffers[kind] = handle;
    CallGLSlot<void(GLenum, GLuint)>(glBindFramebuffer, target, DriverName(handle));
}

void ApiGLES::DeleteFramebuffer(FramebufferHandleGLES& handle, const FramebufferHandleGLES& defaultHandle)
{
    if (handle.name == -1)
        return;
    // The default framebuffer takes over wherever the deleted one was bound. If the default itself
    // is being deleted, the window takes its place.
    const FramebufferHandleGLES replacement = handle == defaultHandle ? kWindowFramebufferGLES : defaultHandle;
    for (int kind : {kFramebufferDraw, kFramebufferRead})
        if (m_Framebuffers[kind] == handle)
            BindFramebuffer(kind, replacement);
    const GLuint name = DriverName(handle);
    CallGLSlot<void(GLsizei, const GLuint*)>(glDeleteFramebuffers, 1, &name);
    handle = kEmptyFramebufferGLES;
}

void ApiGLES::FramebufferTexture2D(GLenum target, GLenum attachment, GLenum textureTarget, GLuint texture, GLint level)
{
    CallGLSlot<void(GLenum, GLenum, GLenum, GLuint, GLint)>(glFramebufferTexture2D, target, attachment,
                                                            textureTarget, texture, level);
}

bool ApiGLES::CheckFramebufferStatus(const FramebufferHandleGLES& handle)
{
    // Held as a copy, because the bind below overwrites the cache entry. A previous name of -1
    // stands for no known binding, so nothing is put back then.
    const FramebufferHandleGLES previous = m_Framebuffers[kFramebufferDraw];
    BindFramebuffer(kFramebufferDraw, handle);
    const GLenum status = CallGLSlot<GLenum(GLenum)>(glCheckFramebufferStatus, m_Translate.drawFramebuffer);
    if (previous.name != -1)
        BindFramebuffer(kFramebufferDraw, previous);
    return status == GL_FRAMEBUFFER_COMPLETE;
}

// ---- Resetting a context

void ApiGLES::ResetState(FramebufferHandleGLES defaultFramebuffer, VertexArrayHandleGLES defaultVertexArray)
{
    const GraphicsCaps& caps = Caps();
    const GraphicsCapsGLES& gl = caps.gles;
    const bool core = IsCoreLevel(m_Level);
    // With caching off, the setters below write to both driver and cache whatever the cache held.
    // That brings the two into agreement on a context whose state is unknown.
    m_Caching = false;
    m_ResetThread = GetCurrentThreadID();

    m_EnabledCaps = 0;
    for (int cap : {kGLCapDepthTest, kGLCapBlend, kGLCapSampleAlphaToCoverage, kGLCapStencilTest,
                    kGLCapPolygonOffsetFill, kGLCapScissorTest})
        Disable(cap);
    if (gl.hasSRGBWriteControl)
        Disable(kGLCapFramebufferSRGB);
    Enable(kGLCapDither);
    if (core && caps.hasMultiSample)
        Enable(kGLCapMultisample);
    if (gl.hasSeamlessCubemap)
        Enable(kGLCapTextureCubeMapSeamless);

    // Depth writes are off and the test passes everything, so drawing ignores the depth buffer and
    // leaves it unchanged until a depth state is set.
    CallGLSlot<void(GLboolean)>(glDepthMask, 0);
    Enable(kGLCapDepthTest);
    CallGLSlot<void(GLenum)>(glDepthFunc, GL_ALWAYS);

    CallGLSlot<void(GLboolean, GLboolean, GLboolean, GLboolean)>(glColorMask, 1, 1, 1, 1);
    CallGLSlot<void(GLenum, GLenum, GLenum, GLenum)>(glBlendFuncSeparate, GL_ONE, GL_ZERO, GL_ONE, GL_ZERO);
    CallGLSlot<void(GLenum, GLenum)>(glBlendEquationSeparate, GL_FUNC_ADD, GL_FUNC_ADD);

    for (GLenum face : {GL_FRONT, GL_BACK})
    {
        CallGLSlot<void(GLenum, GLenum, GLint, GLuint)>(glStencilFuncSeparate, face, GL_ALWAYS, 0, 255u);
        CallGLSlot<void(GLenum, GLenum, GLenum, GLenum)>(glStencilOpSeparate, face, GL_KEEP, GL_KEEP,
                                                         GL_KEEP);
    }
    CallGLSlot<void(GLuint)>(glStencilMask, 255u);
    // Null is a state that SetStencilState does not accept, so the next real one differs from the
    // cache and is sent in full.
    m_StencilState = nullptr;
    m_StencilReference = -1;

    SetCullMode(2);
    CallGLSlot<void(GLenum)>(glFrontFace, GL_CW);
    if (gl.hasPolygonMode)
        SetPolygonMode(false);

    const int units = TextureUnitCount();
    // All ones is not a sampler in use, so it marks a unit as unknown; where sampler objects
    // exist, the loop replaces it with 0.
    std::fill(std::begin(m_Samplers), std::end(m_Samplers), static_cast<GLuint>(-1));
    if (gl.hasSamplerObjects)
        for (int unit = 0; unit < units; ++unit)
            BindSampler(unit, 0);

    // Slots whose feature is missing keep the all-ones mark. DeleteBuffer returns early on that
    // value, so it cannot mistake the mark for a buffer.
    std::fill(std::begin(m_Buffers), std::end(m_Buffers), static_cast<GLuint>(-1));
    BindBufferTarget(1, 0);
    BindBufferTarget(0, 0);
    if (gl.hasIndirectDraw)
        BindBufferTarget(5, 0);
    if (gl.hasCopyBuffer)
    {
        BindBufferTarget(3, 0);
        BindBufferTarget(2, 0);
    }
    // The driver's binding count and the cache size may differ, so both are passed: the loop
    // covers the driver's points and the fill covers the cache. Calling the driver directly also
    // reaches points beyond the cache, which BindIndexed would drop.
    auto unbindIndexed = [&](GLenum target, int count, GLuint* cache, int cacheSize) {
        std::fill(cache, cache + cacheSize, 0u);
        for (int index = 0; index < count; ++index)
            CallGLSlot<void(GLenum, GLuint, GLuint)>(glBindBufferBase, target, static_cast<GLuint>(index),
                                                     0u);
    };
    if (gl.hasUniformBuffer)
        unbindIndexed(GL_UNIFORM_BUFFER, gl.maxUniformBufferBindings, m_UniformBuffers, kUniformBufferBindings);
    m_PatchVertices = -1;
    if (caps.hasTransformFeedback)
        unbindIndexed(GL_TRANSFORM_FEEDBACK_BUFFER, gl.maxTransformFeedbackBuffers, m_TransformFeedbackBuffers,
                      kTransformFeedbackBindings);
    if (caps.supportsComputeShaders)
    {
        unbindIndexed(GL_SHADER_STORAGE_BUFFER, gl.maxShaderStorageBufferBindings, m_ShaderStorageBuffers,
                      kShaderStorageBindings);
        unbindIndexed(GL_ATOMIC_COUNTER_BUFFER, gl.maxAtomicCounterBufferBindings, m_AtomicCounterBuffers,
                      kAtomicCounterBindings);
        BindBufferTarget(4, 0);
    }

    UseProgram(0, false);

    // Counting down leaves unit 0 active at the end. With no units the loop does not run, so unit
    // 0 is selected separately.
    for (int unit = units - 1; unit >= 0; --unit)
    {
        ActiveTexture(unit);
        BindTexture(0, kTexDim2D);
    }
    if (units == 0)
        ActiveTexture(0);

    if (core || (m_Level >= 2 && m_Level <= 4))
        CallGLSlot<void(GLenum, GLint)>(glPixelStorei, GL_UNPACK_ROW_LENGTH, 0);
    // Alignment 1 means rows without padding: five RGB pixels of 3 bytes take 15 bytes, where GL's
    // default of 4 would expect 16.
    CallGLSlot<void(GLenum, GLint)>(glPixelStorei, GL_PACK_ALIGNMENT, 1);
    CallGLSlot<void(GLenum, GLint)>(glPixelStorei, GL_UNPACK_ALIGNMENT, 1);

    m_Framebuffers[kFramebufferDraw] = m_Framebuffers[kFramebufferRead] = kEmptyFramebufferGLES;
    // Without separate targets this one bind sets both entries. With them, reading starts at the
    // window while drawing goes to the given default.
    BindFramebuffer(kFramebufferDraw, defaultFramebuffer);
    if (gl.hasSeparateReadDrawFramebuffers)
        BindFramebuffer(kFramebufferRead, kWindowFramebufferGLES);

    // Enabled attributes belong to the bound vertex array, so it has to be bound before the loop
    // disables them.
    if (gl.hasVertexArrayObject)
        BindVertexArray(defaultVertexArray);

    for (int index = 0; index < std::min(gl.maxVertexAttribs, kMaxVertexAttribs); ++index)
        DisableVertexAttribArray(index);
    m_EnabledAttribs = 0;
    // With kind up to 3 and dimension up to 4 the largest key is 3 | 12 | 64 = 79, so ~0 matches
    // none, and the first pointer for an attribute after a reset is sent.
    for (AttribCache& attrib : m_Attribs)
        attrib = AttribCache{~uintptr_t(0), -1, static_cast<GLuint>(-1), ~0u};

    m_Caching = true;
}

// ---- State descriptions

GfxBlendStateGLES TranslateBlendState(const BlendStateDesc& description)
{
    const TranslateGLES& t = Translation();
    GfxBlendStateGLES state{};
    // Keeps the address, not a copy, so the description must outlive the returned state for this
    // pointer to stay usable.
    state.description = &description;
    state.needsBlending = description.flags != 0;
    for (int i = 0; i < 8; ++i)
    {
        const BlendStateDesc::RenderTarget& target = description.renderTargets[i];
        GfxBlendStateGLES::Target& out = state.targets[i];
        // Factors above 10 and operations above 35 read the last permitted entry: a srcBlend of
        // 200 gives entry 10.
        out.srcColor = static_cast<uint16_t>(t.blendFactor[std::min<int>(target.srcBlend, 10)]);
        out.dstColor = static_cast<uint16_t>(t.blendFactor[std::min<int>(target.dstBlend, 10)]);
        out.srcAlpha = static_cast<uint16_t>(t.blendFactor[std::min<int>(target.srcBlendAlpha, 10)]);
        out.dstAlpha = static_cast<uint16_t>(t.blendFactor[std::min<int>(target.dstBlendAlpha, 10)]);
        out.colorOp = static_cast<uint16_t>(t.blendOperation[std::min<int>(target.blendOp, 35)]);
        out.alphaOp = static_cast<uint16_t>(t.blendOperation[std::min<int>(target.blendOpAlpha, 35)]);
        out.flags = 0;
        // The color and alpha operations add to the same flags, so blendOp 3 with blendOpAlpha 21
        // sets both kMinMax and kAdvanced.
        for (int op : {static_cast<int>(target.blendOp), static_cast<int>(target.blendOpAlpha)})
        {
            if (op == 3 || op == 4)
                out.flags |= GfxBlendStateGLES::kMinMax;
            else if (op >= 21 && op <= 35)
                out.flags |= GfxBlendStateGLES::kAdvanced;
        }
        const bool defaults = target.srcBlend == 1 && target.dstBlend == 0 && target.srcBlendAlpha == 1 &&
                              target.dstBlendAlpha == 0 && target.blendOp == 0 && target.blendOpAlpha == 0;
        // One target that departs from the defaults is enough to need blending, and so is a
        // nonzero flags field in the description; later targets cannot take it back.
        state.needsBlending = state.needsBlending || !defaults;
    }
    return state;
}

GfxStencilStateGLES TranslateStencilState(const StencilStateDesc& description)
{
    const TranslateGLES& t = Translation();
    // Out-of-range values read the last permitted entry: 8 for comparisons, 7 for operations.
    auto compare = [&](uint8_t value) { return static_cast<uint16_t>(t.compareFunction[std::min<int>(value, 8)]); };
    auto operation = [&](uint8_t value) {
        return static_cast<uint16_t>(t.stencilOperation[std::min<int>(value, 7)]);
    };
    GfxStencilStateGLES state{};
    // The description is referenced, not copied. SetStencilState recognizes a state by the address
    // of the translated struct, so the result needs a lasting place before it is set.
    state.description = &description;
    state.frontFunc = compare(description.stencilFuncFront);
    state.frontPass = operation(description.stencilPassOpFront);
    state.frontFail = operation(description.stencilFailOpFront);
    state.frontDepthFail = operation(description.stencilZFailOpFront);
    state.backFunc = compare(description.stencilFuncBack);
    state.backPass = operation(description.stencilPassOpBack);
    state.backFail = operation(description.stencilFailOpBack);
    state.backDepthFail = operation(description.stencilZFailOpBack);
    state.enable = description.stencilEnable != 0;
    // The masks are filled in even when the test is disabled, because SetStencilState sends them
    // either way.
    state.readMask = description.readMask;
    state.writeMask = description.writeMask;
    return state;
}
