// The buffer functions of ApiGLES and their binding cache.
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/GLSlotCall.h"

#include <cstring>
#include <vector>
#include <utility>

namespace
{
// Creates, fills, maps, copies, clears and deletes GL buffers, remembering what is bound so that a
// repeated bind can skip the driver. Uploads and mappings first bind the buffer through
// BindBuffer, then address the GL target of the same slot that UpdateTarget chose. Indexed binding
// points go through BindIndexed, with one cache array for each kind of buffer. Other ApiGLES code
// that binds buffers shares these caches, so DeleteBuffer has to remove a dead name from them.
int UpdateTarget(int target)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Without bindBuffersOnOwnTarget, updates use the one slot in bufferUpdateTarget, whatever
    // target the caller named. The bind and the call after it must both use this result, or the
    // data would reach another buffer.
    return caps.gles.bindBuffersOnOwnTarget ? target : caps.gles.bufferUpdateTarget;
}

bool InRange(int index, int count)
{
    return index >= 0 && index < count;
}
} // namespace

void ApiGLES::BindBuffer(int target, GLuint buffer)
{
    BindBufferTarget(UpdateTarget(target), buffer);
}

void ApiGLES::BindElementArrayBuffer(GLuint buffer)
{
    if (m_Caching && m_Buffers[0] == buffer)
        return;
    m_Buffers[0] = buffer;
    CallGLSlot<void(GLenum, GLuint)>(glBindBuffer, GL_ELEMENT_ARRAY_BUFFER, buffer);
    // A cache hit returns above, so the matrix flags are raised only by a real bind, and only when
    // a device state exists.
    if (DeviceStateGLES* state = GetDeviceStateGLES())
        state->worldMatrixChanged = state->viewMatrixChanged = state->projectionMatrixChanged = true;
}

namespace
{
void BindIndexed(void* bindBufferBase, bool caching, GLenum target, GLuint* cache, int count, int index,
                 GLuint buffer)
{
    // An index outside the cache is dropped without an error: with count 4, indices -1 and 4 both
    // return before anything is read or bound.
    if (!InRange(index, count))
        return;
    if (caching && cache[index] == buffer)
        return;
    cache[index] = buffer;
    CallGLSlot<void(GLenum, GLuint, GLuint)>(bindBufferBase, target, static_cast<GLuint>(index), buffer);
}
} // namespace

void ApiGLES::BindUniformBuffer(int index, GLuint buffer)
{
    BindIndexed(glBindBufferBase, m_Caching, GL_UNIFORM_BUFFER, m_UniformBuffers, kUniformBufferBindings, index,
                buffer);
}

void ApiGLES::BindTransformFeedbackBuffer(int index, GLuint buffer)
{
    BindIndexed(glBindBufferBase, m_Caching, GL_TRANSFORM_FEEDBACK_BUFFER, m_TransformFeedbackBuffers,
                kTransformFeedbackBindings, index, buffer);
}

void ApiGLES::BindShaderStorageBuffer(int index, GLuint buffer)
{
    BindIndexed(glBindBufferBase, m_Caching, GL_SHADER_STORAGE_BUFFER, m_ShaderStorageBuffers,
                kShaderStorageBindings, index, buffer);
}

void ApiGLES::BindAtomicCounterBuffer(int index, GLuint buffer)
{
    BindIndexed(glBindBufferBase, m_Caching, GL_ATOMIC_COUNTER_BUFFER, m_AtomicCounterBuffers,
                kAtomicCounterBindings, index, buffer);
}

// The caller owns the returned name and gives it back through DeleteBuffer. Null data allocates
// the storage and leaves its contents undefined.
GLuint ApiGLES::CreateBuffer(int target, GLsizeiptr size, const void* data, GLenum usageHint)
{
    GLuint buffer = 0;
    CallGLSlot<void(GLsizei, GLuint*)>(glGenBuffers, 1, &buffer);
    BufferData(buffer, target, size, data, usageHint);
    return buffer;
}

void ApiGLES::BufferData(GLuint buffer, int target, GLsizeiptr size, const void* data, GLenum usageHint)
{
    BindBuffer(target, buffer);
    CallGLSlot<void(GLenum, GLsizeiptr, const void*, GLenum)>(
        glBufferData, m_Translate.bufferTarget[UpdateTarget(target)], size, data, usageHint);
}

void ApiGLES::BufferSubData(GLuint buffer, int target, GLintptr offset, GLsizeiptr size, const void* data)
{
    BindBuffer(target, buffer);
    CallGLSlot<void(GLenum, GLintptr, GLsizeiptr, const void*)>(
        glBufferSubData, m_Translate.bufferTarget[UpdateTarget(target)], offset, size, data);
}

void* ApiGLES::MapBufferRange(GLuint buffer, int target, GLintptr offset, GLsizeiptr length, GLbitfield access)
{
    // Callers must be ready for null and write some other way, as ClearBuffer does.
    if (glMapBufferRange == nullptr)
        return nullptr;
    BindBuffer(target, buffer);
    return CallGLSlot<void*(GLenum, GLintptr, GLsizeiptr, GLbitfield)>(
        glMapBufferRange, m_Translate.bufferTarget[UpdateTarget(target)], offset, length, access);
}

void ApiGLES::UnmapBuffer(GLuint buffer, int target)
{
    if (glUnmapBuffer == nullptr)
        return;
    BindBuffer(target, buffer);
    CallGLSlot<GLboolean(GLenum)>(glUnmapBuffer, m_Translate.bufferTarget[UpdateTarget(target)]);
}

// GL counts offset from the start of the mapped range, not of the buffer: after mapping at 256,
// flushing bytes 256 to 271 takes offset 0 and length 16.
void ApiGLES::FlushMappedBufferRange(GLuint buffer, int target, GLintptr offset, GLsizeiptr length)
{
    if (glFlushMappedBufferRange == nullptr)
        return;
    BindBuffer(target, buffer);
    CallGLSlot<void(GLenum, GLintptr, GLsizeiptr)>(
        glFlushMappedBufferRange, m_Translate.bufferTarget[UpdateTarget(target)], offset, length);
}

void ApiGLES::CopyBufferSubData(GLuint source, GLuint destination, GLintptr readOffset, GLintptr writeOffset,
                                GLsizeiptr size)
{
    const bool ownTarget = GetGraphicsCaps().gles.bindBuffersOnOwnTarget;
    // Source and destination must be bound at the same time, so they need different slots. The
    // source takes slot 3, the destination slot 2 or the shared update slot.
    const int writeTarget = ownTarget ? 2 : GetGraphicsCaps().gles.bufferUpdateTarget;
    BindBufferTarget(writeTarget, destination);
    BindBufferTarget(3, source);
    CallGLSlot<void(GLenum, GLenum, GLintptr, GLintptr, GLsizeiptr)>(glCopyBufferSubData, GL_COPY_READ_BUFFER,
                                                                     m_Translate.bufferTarget[writeTarget],
                                                                     readOffset, writeOffset, size);
}

void ApiGLES::ClearBuffer(GLuint buffer, int target, GLintptr offset, GLsizeiptr length)
{
    // Zero and negative lengths stop here, before the cast to size_t could turn -1 into a huge
    // count.
    if (length <= 0)
        return;
    // The whole range, tail bytes included: a word-only clear left up to three stale bytes.
    if (void* mapped = MapBufferRange(buffer, target, offset, length, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT))
    {
        std::memset(mapped, 0, static_cast<size_t>(length));
        UnmapBuffer(buffer, target);
        return;
    }
    // Without mapping the zeros are uploaded instead.
    std::vector<unsigned char> zeros(static_cast<size_t>(length), 0);
    BufferSubData(buffer, target, offset, length, zeros.data());
}

void ApiGLES::DeleteBuffer(GLuint& buffer)
{
    // Zero and all ones both mean no buffer. The second is what this method leaves in the caller's
    // variable, so a repeated call returns here.
    if (buffer == 0 || buffer == static_cast<GLuint>(-1))
        return;
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (m_Buffers[0] == buffer)
        BindElementArrayBuffer(0);
    if (m_Buffers[1] == buffer)
        BindBufferTarget(1, 0);
    // Slots 2 to 5 are rebound only where their feature exists, since binding to a target the
    // driver lacks raises a GL error.
    if (caps.gles.hasCopyBuffer)
    {
        if (m_Buffers[2] == buffer)
            BindBufferTarget(2, 0);
        if (m_Buffers[3] == buffer)
            BindBufferTarget(3, 0);
    }
    if (caps.supportsComputeShaders && m_Buffers[4] == buffer)
        BindBufferTarget(4, 0);
    if (caps.gles.hasIndirectDraw && m_Buffers[5] == buffer)
        BindBufferTarget(5, 0);
    // Deleting unbinds the name in the driver; the cache must forget it too, or a new buffer
    // that reuses the name would never be bound.
    auto forget = [buffer](GLuint* cache, int count) {
        for (int i = 0; i < count; ++i)
            if (cache[i] == buffer)
                cache[i] = 0;
    };
    forget(m_Buffers, kCachedBufferTargets);
    forget(m_UniformBuffers, kUniformBufferBindings);
    forget(m_TransformFeedbackBuffers, kTransformFeedbackBindings);
    forget(m_ShaderStorageBuffers, kShaderStorageBindings);
    forget(m_AtomicCounterBuffers, kAtomicCounterBindings);
    CallGLSlot<void(GLsizei, const GLuint*)>(glDeleteBuffers, 1, &buffer);
    buffer = static_cast<GLuint>(-1);
}
