#pragma once
// The OpenGL device's vertex and index buffers and vertex declarations. Used on the thread that
// owns the GL context.
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"

#include <cstdint>
#include <vector>

class GfxBufferGLES : public GfxBuffer
{
public:
    explicit GfxBufferGLES(GfxBufferKind kind);
    ~GfxBufferGLES() override;
    void UnloadFromGfxDevice() override;

    // Vertex usages 0, 2, 3 keep their number, any other is 1; index usage 0 is 4, 2 is 6, any
    // other 5.
    static int GetPoolClass(GfxBufferKind kind, int usage);
    // A pooled buffer of at least size that the GPU is not reading; the old one goes back.
    void EnsureStorage(size_t size);
    void ReleaseStorage();
    void MarkUsed();
    const DataBufferGLES* GetStorage() const { return m_Buffer; }

    int m_EngineValue = 0; // stored for the caller, not read here
    DataBufferGLES* m_Buffer = nullptr;
    int m_PoolClass = 0;
    // Where buffers cannot be mapped, writes go here and are uploaded when they end.
    std::vector<uint8_t> m_CpuCopy;
    bool m_Mapped = false;
    size_t m_WriteOffset = 0;
};

// The GL buffer name of a device buffer, 0 for none.
GLuint GetGLBufferName(const GfxBuffer* buffer);

// The primitive count of count indices or vertices of a topology (integer division).
int GetPrimitiveCountGLES(GfxPrimitiveType topology, int count);

struct VertexDeclarationGLES
{
    VertexChannelsLayout layout;
};

class VertexDeclarationCacheGLES : public VertexDeclarationCache
{
public:
    ~VertexDeclarationCacheGLES() override { Clear(); }

protected:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelsLayout& layout) override;
    void ReleaseVertexDeclaration(VertexDeclaration* declaration) override;
};
