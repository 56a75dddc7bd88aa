#include "Platform/Host/ModuleLoader.h"

#include <cerrno>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <string>
#include <unistd.h>

namespace
{
thread_local int t_LastError = 0;
// The system heap, not the engine's: it lives until the thread ends.
thread_local std::string t_LastErrorText;

void SetLastErrorText(const char* text)
{
    t_LastErrorText = text ? text : "";
}

// dlopen does not always leave errno set (it depends on where in the loader the failure came);
// the file's own open error, or "not an executable format" for a file that opens, stands in.
int ProbeLoadError(const char* path)
{
    const int descriptor = open(path, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return errno != 0 ? errno : ENOENT;
    close(descriptor);
    return ENOEXEC;
}

class SystemModuleLoader final : public ModuleLoader
{
public:
    void* LoadModule(const char* path, ModuleSymbols symbols) override
    {
        if (path == nullptr || path[0] == '\0')
        {
            t_LastError = ENOENT;
            SetLastErrorText("empty module path");
            return nullptr;
        }
        errno = 0;
        void* module = dlopen(path, RTLD_NOW | (symbols == ModuleSymbols::kShared ? RTLD_GLOBAL : RTLD_LOCAL));
        if (module == nullptr)
        {
            t_LastError = errno;
            SetLastErrorText(dlerror());
            if (t_LastError == 0)
                t_LastError = ProbeLoadError(path);
        }
        return module;
    }

    void* GetModuleSymbol(void* module, const char* name) override
    {
        if (module == nullptr || name == nullptr)
            return nullptr;
        dlerror();
        void* symbol = dlsym(module, name);
        if (symbol == nullptr)
            return nullptr;
        // dlsym also searches the module's dependencies; only the module's own exports count.
        link_map* moduleMap = nullptr;
        link_map* symbolMap = nullptr;
        Dl_info info;
        if (dlinfo(module, RTLD_DI_LINKMAP, &moduleMap) != 0 ||
            dladdr1(symbol, &info, reinterpret_cast<void**>(&symbolMap), RTLD_DL_LINKMAP) == 0 || symbolMap != moduleMap)
            return nullptr;
        return symbol;
    }

    bool FreeModule(void* module) override
    {
        if (module == nullptr)
            return false;
        errno = 0;
        if (dlclose(module) == 0)
            return true;
        t_LastError = errno;
        SetLastErrorText(dlerror());
        return false;
    }

    int GetLastModuleError() override { return t_LastError; }

    core::string GetLastModuleErrorText() override { return core::string(t_LastErrorText.c_str()); }
};

SystemModuleLoader s_SystemLoader;
ModuleLoader* s_Installed = nullptr;
} // namespace

ModuleLoader& GetModuleLoader()
{
    return s_Installed ? *s_Installed : static_cast<ModuleLoader&>(s_SystemLoader);
}

ModuleLoader* SetModuleLoader(ModuleLoader* loader)
{
    ModuleLoader* previous = s_Installed;
    s_Installed = loader;
    return previous;
}
