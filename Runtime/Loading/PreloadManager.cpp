#include "Runtime/Loading/PreloadManager.h"

PreloadManager::~PreloadManager()
{
    for (size_t i = m_Next; i < m_Queue.size(); ++i)
        m_Queue[i]->Release();
}

void PreloadManager::AddToQueue(PreloadManagerOperation* operation)
{
    if (operation == nullptr)
        return;
    operation->Retain();
    m_Queue.push_back(operation);
}

void PreloadManager::UpdatePreloading()
{
    // An operation may queue another; indices stay valid where iterators would not.
    while (m_Next < m_Queue.size())
    {
        PreloadManagerOperation* operation = m_Queue[m_Next++];
        operation->Perform();
        operation->Release();
    }
    m_Queue.clear();
    m_Next = 0;
}

PreloadManager& GetPreloadManager()
{
    static PreloadManager manager;
    return manager;
}
