#pragma once
// A temporary player folder ("<tmp>/Game" beside "<tmp>/Game_Data"), the fake host, and the
// stand-in record, for tests that run the main routine or its services in the test process.
#include "Platform/Host/Fakes/FakeHost.h"
#include "Platform/Host/CallTrace.h"
#include "Platform/Windows/PlayerMain.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

class PlayerFolderFixture : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    std::string PathOf(const std::string& name) const { return m_Folder + "/" + name; }
    static void WriteFile(const std::string& path, const std::string& text)
    {
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static bool Exists(const std::string& path);

    // The command line of the process is the executable followed by these.
    void SetArguments(const std::vector<std::string>& arguments);

    struct Outcome
    {
        bool exited; // ended through the process service instead of returning
        int code;
    };
    // Fills the data folder with what the data-folder builder writes (run as its own program,
    // so this process starts the engine from nothing), with the tool's options.
    void WriteBuiltDataFolder(const std::vector<std::string>& options = {});
    // Runs the main routine with the arguments; stdout is captured into m_Stdout. With a time the
    // routine runs frames until a timer quits it after that many milliseconds (and at least three
    // frames), else it quits at its first pass.
    Outcome RunPlayer(const std::vector<std::string>& arguments, unsigned quitAfterMilliseconds = 0);
    std::vector<std::string> Calls() const { return host::GetStandInCalls().calls; }
    void Flip(const char* name) { host::GetStandInCalls().flipped.push_back(name); }

    std::string m_Folder;
    std::string m_DataFolder;
    std::string m_Executable;
    std::string m_Stdout;
    host::ScopedFakeHost* m_Host = nullptr;
};
