/*
 * Constructing the object installs it as the process-wide loader and destroying it puts back the
 * one before, so code that calls GetModuleLoader reaches it without being told. Nested instances
 * must therefore end in reverse order.
 */
#pragma once
// A module loader for tests: records every call, loads nothing from disk, answers symbols from
// a table the test fills, and fails loads on request with a chosen error.
#include "Platform/Host/ModuleLoader.h"

#include <map>
#include <string>
#include <vector>

class RecordingModuleLoader final : public ModuleLoader
{
public:
    RecordingModuleLoader() : m_Previous(SetModuleLoader(this)) {}
    ~RecordingModuleLoader() override { SetModuleLoader(m_Previous); }
    // A copy would put the earlier loader back a second time when destroyed.
    RecordingModuleLoader(const RecordingModuleLoader&) = delete;
    RecordingModuleLoader& operator=(const RecordingModuleLoader&) = delete;

    void* LoadModule(const char* path, ModuleSymbols symbols) override
    {
        calls.push_back(std::string("load ") + path);
        lastSymbols = symbols;
        if (failLoads)
        {
            // Set only by a failed load; later successes leave it as it was.
            m_LastError = loadError;
            return nullptr;
        }
        ++loadedCount;
        // Each successful load returns this same non-null address, so loadedCount, not the handle,
        // tells how many loads are open.
        return &m_Module;
    }
    void* GetModuleSymbol(void* module, const char* name) override
    {
        ++symbolQueries;
        if (module != &m_Module)
            return nullptr;
        auto it = symbols.find(name);
        return it == symbols.end() ? nullptr : it->second;
    }
    bool FreeModule(void* module) override
    {
        // Recorded before the check, so a refused release also appears in calls.
        calls.push_back("free");
        if (module != &m_Module || loadedCount == 0)
            return false;
        --loadedCount;
        return true;
    }
    int GetLastModuleError() override { return m_LastError; }
    core::string GetLastModuleErrorText() override { return "recorded failure"; }

    std::map<std::string, void*> symbols;
    std::vector<std::string> calls;
    bool failLoads = false;
    int loadError = 0;
    int loadedCount = 0;
    int symbolQueries = 0;
    ModuleSymbols lastSymbols = ModuleSymbols::kPrivate;

private:
    ModuleLoader* m_Previous;
    int m_LastError = 0;
    char m_Module = 0;
};
