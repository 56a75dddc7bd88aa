/*
 * Runs the system loader against real C libraries, then the recording loader in its place, and
 * checks that the process's own name heads its argument list. The tests reach either loader
 * through GetModuleLoader, so they also cover how one is installed and removed.
 */
#include "Platform/Host/ModuleLoader.h"
#include "Platform/Host/ModuleLoaderTestSupport.h"
#include "Platform/Host/ProcessArguments.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace
{
TEST(ModuleLoader, SystemLoaderBindsSymbolsOfALoadedLibraryAndReleasesIt)
{
    ModuleLoader& loader = GetModuleLoader();
    // A bare library name is looked up on the loader's search path. The C library is already in
    // the process, so this only adds a reference, which FreeModule gives back.
    void* module = loader.LoadModule("libc.so.6");
    ASSERT_NE(module, nullptr);
    EXPECT_NE(loader.GetModuleSymbol(module, "strlen"), nullptr);
    EXPECT_EQ(loader.GetModuleSymbol(module, "no_such_symbol_here"), nullptr);
    EXPECT_EQ(loader.GetModuleSymbol(nullptr, "strlen"), nullptr);
    EXPECT_TRUE(loader.FreeModule(module));
    EXPECT_FALSE(loader.FreeModule(nullptr));

    // libm depends on libc, but strlen is libc's own, not libm's.
    void* math = loader.LoadModule("libm.so.6");
    ASSERT_NE(math, nullptr);
    EXPECT_NE(loader.GetModuleSymbol(math, "cos"), nullptr);
    EXPECT_EQ(loader.GetModuleSymbol(math, "strlen"), nullptr);
    EXPECT_TRUE(loader.FreeModule(math));
}

TEST(ModuleLoader, FailedLoadLeavesTheSystemErrorAndItsText)
{
    ModuleLoader& loader = GetModuleLoader();
    EXPECT_EQ(loader.LoadModule("/nonexistent/folder/library.so"), nullptr);
    EXPECT_EQ(loader.GetLastModuleError(), ENOENT);
    EXPECT_NE(loader.GetLastModuleErrorText().find("/nonexistent/folder/library.so"), core::string::npos);
    // An empty path is refused before dlopen, which would otherwise treat it as the main program.
    EXPECT_EQ(loader.LoadModule(""), nullptr);
    EXPECT_EQ(loader.GetLastModuleError(), ENOENT);
    // The file can be opened, so when dlopen leaves errno at 0 the probe reports ENOEXEC.
    EXPECT_EQ(loader.LoadModule("/proc/self/cmdline"), nullptr); // opens, is no library
    EXPECT_EQ(loader.GetLastModuleError(), ENOEXEC);
}

TEST(ModuleLoader, InstalledLoaderReplacesTheSystemOneUntilRemoved)
{
    ModuleLoader* system = &GetModuleLoader();
    {
        // The inner scope ends the fake's life before the last check, which expects the system
        // loader back.
        RecordingModuleLoader fake;
        EXPECT_EQ(&GetModuleLoader(), &fake);
        int value = 0;
        fake.symbols["answer"] = &value;
        void* module = GetModuleLoader().LoadModule("anything.so");
        EXPECT_EQ(GetModuleLoader().GetModuleSymbol(module, "answer"), &value);
        fake.failLoads = true;
        fake.loadError = 13;
        EXPECT_EQ(GetModuleLoader().LoadModule("other.so"), nullptr);
        EXPECT_EQ(GetModuleLoader().GetLastModuleError(), 13);
        // The failed load did not touch the count, so the first load is still open and can be
        // released once.
        EXPECT_TRUE(GetModuleLoader().FreeModule(module));
        EXPECT_EQ(fake.calls, (std::vector<std::string>{"load anything.so", "load other.so", "free"}));
    }
    EXPECT_EQ(&GetModuleLoader(), system);
}

TEST(ProcessArguments, ProgramNameComesFirst)
{
    const std::vector<core::string> arguments = GetProcessArguments();
    ASSERT_FALSE(arguments.empty());
    EXPECT_NE(arguments[0].find("PlatformHostTests"), core::string::npos);
}
} // namespace
