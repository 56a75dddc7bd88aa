#pragma once
// The data folder of a live test executable, written once before any test by a child process, so
// the writer's own engine (it loads the game assemblies to set field values) never meets the
// engine the tests start. Preferences go to a folder of the run's own.
#include "Platform/Windows/WinUtils.h"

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
    ChildWrittenFolderEnvironment(const char* pattern, int (*write)(), std::string& root, std::string& data)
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
