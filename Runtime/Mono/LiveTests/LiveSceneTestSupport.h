#pragma once
// What the live scene test executables share: their data folder, written once before any test by a
// child process, so the writer's own engine (it loads the game assemblies to set field values)
// never meets the engine the tests start, with preferences in a folder of the run's own; the
// local disk handler; and a screen without a display.
#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Platform/Windows/Screen/ScreenManager.h"
#include "Platform/Windows/WinUtils.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

class ChildWrittenFolderEnvironment : public ::testing::Environment
{
public:
    // `pattern` names the temporary root (mkdtemp); `root` and `data` ("<root>/Game_Data") are set
    // before `write` runs in the child, which answers 0 once the folder is written.
    ChildWrittenFolderEnvironment(const std::string& pattern, int (*write)(), std::string& root,
                                  std::string& data)
        : m_Pattern(pattern), m_Write(write), m_Root(root), m_Data(data)
    {
    }

    void SetUp() override
    {
        std::string pattern = m_Pattern;
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_Root = pattern;
        m_Data = m_Root + "/Game_Data";
        RegistryRootOverride() = m_Root + "/config";
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            std::fflush(stdout);
            _exit(m_Write());
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    void TearDown() override
    {
        RegistryRootOverride().clear();
        std::filesystem::remove_all(m_Root);
    }

private:
    std::string m_Pattern;
    int (*m_Write)();
    std::string& m_Root;
    std::string& m_Data;
};

inline LocalFileSystemHandlerInterface* MakeLocalHandler()
{
    return NIMBO_NEW(LocalFileSystemHandler, kMemFile);
}

class HeadlessScreen : public ScreenManager
{
public:
    int GetWidth() const override { return 640; }
    int GetHeight() const override { return 480; }
    Resolution GetCurrentResolution() override { return Resolution{640, 480, 60}; }
    bool SetResolutionImmediate(int, int, bool, int) override { return true; }
};
