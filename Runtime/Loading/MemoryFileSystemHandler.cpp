#include "Runtime/Loading/MemoryFileSystemHandler.h"

#include "Runtime/Core/Utilities/Word.h"

MemoryFileSystemHandler::MemoryFileSystemHandler(const char* prefix) : m_Prefix(prefix ? prefix : "")
{
    if (!m_Prefix.empty() && m_Prefix.back() == '/')
        m_Prefix.pop_back();
}

bool MemoryFileSystemHandler::CanHandlePath(const char* path)
{
    return path != nullptr && !m_Prefix.empty() && StartsWith(path, m_Prefix.c_str());
}
