#include "Runtime/GfxDevice/VertexDeclarationCache.h"

#include "Runtime/Meshes/VertexData/VertexFormat.h"

VertexDeclaration* VertexDeclarationCache::GetVertexDeclaration(const VertexChannelsLayout& layout)
{
    const Map::const_iterator published = m_Published.find(layout);
    if (published != m_Published.end())
        return published->second;

    Mutex::AutoLock lock(m_PendingMutex);
    const Map::const_iterator pending = m_Pending.find(layout);
    if (pending != m_Pending.end())
        return pending->second;
    VertexDeclaration* declaration = CreateVertexDeclaration(layout);
    m_Pending.emplace(layout, declaration);
    return declaration;
}

void VertexDeclarationCache::MergePending()
{
    Mutex::AutoLock lock(m_PendingMutex);
    // A layout already published keeps its handle; a pending duplicate cannot exist because
    // pending entries are only made after the published map missed and nothing publishes
    // while lookups run.
    m_Published.merge(m_Pending);
    for (const auto& [layout, declaration] : m_Pending)
        ReleaseVertexDeclaration(declaration);
    m_Pending.clear();
}

void VertexDeclarationCache::Clear()
{
    MergePending();
    for (const auto& [layout, declaration] : m_Published)
        ReleaseVertexDeclaration(declaration);
    m_Published.clear();
    // The shared vertex formats outlive devices and may hold the handles just released; a device
    // made later must be asked again.
    ForgetVertexFormatDeclarations();
}

size_t VertexDeclarationCache::GetPendingCount()
{
    Mutex::AutoLock lock(m_PendingMutex);
    return m_Pending.size();
}
