#include "Runtime/Core/Containers/String.h"

void ConvertBackslashesToSlashes(core::string& path)
{
    for (char& c : path)
        if (c == '\\')
            c = '/';
}

void ConvertBackslashesToSlashesInPlace(char* path)
{
    for (; path != nullptr && *path != 0; ++path)
        if (*path == '\\')
            *path = '/';
}

void ConvertSlashesToBackslashes(core::string& path)
{
    for (char& c : path)
        if (c == '/')
            c = '\\';
}
