/*
 * Keeps registered window classes in a table searched in registration order. A successful
 * registration copies the class in and gives it a fresh atom.
 */
#include "Platform/Host/HostWindowClasses.h"

#include "Platform/Host/HostSystemError.h"

#include <cerrno>
#include <vector>

namespace host
{
namespace
{
struct Entry
{
    WindowClass windowClass;
    ATOM atom;
};

// The table can move its entries on registering or unregistering, so a pointer from
// FindWindowClass holds just until then.
std::vector<Entry>& Table()
{
    static std::vector<Entry> table;
    return table;
}

// Atoms of classes live in 0xC000..0xFFFF, as the system's string atoms do.
ATOM s_NextAtom = 0xC000;
} // namespace

ATOM RegisterWindowClass(const WindowClass& windowClass)
{
    if (windowClass.name.empty() || windowClass.procedure == nullptr)
    {
        SetLastError(EINVAL);
        return 0;
    }
    for (const Entry& entry : Table())
    {
        if (entry.windowClass.name == windowClass.name && entry.windowClass.instance == windowClass.instance)
        {
            SetLastError(EEXIST);
            return 0;
        }
    }
    // After 0xFFFF the 16-bit counter wraps to 0, which marks the range as used up; atoms of
    // unregistered classes are not given out again.
    if (s_NextAtom == 0)
    {
        SetLastError(ENOSPC);
        return 0;
    }
    const ATOM atom = s_NextAtom++;
    Table().push_back({windowClass, atom});
    return atom;
}

bool UnregisterWindowClass(const char* name, HINSTANCE instance)
{
    std::vector<Entry>& table = Table();
    for (auto it = table.begin(); name != nullptr && it != table.end(); ++it)
    {
        if (it->windowClass.name == name && it->windowClass.instance == instance)
        {
            table.erase(it);
            return true;
        }
    }
    SetLastError(ENOENT);
    return false;
}

// Looks at the name alone; among instances sharing it, the earliest registration wins.
const WindowClass* FindWindowClass(const char* name)
{
    for (const Entry& entry : Table())
        if (name != nullptr && entry.windowClass.name == name)
            return &entry.windowClass;
    return nullptr;
}
} // namespace host
