#pragma once
// The pieces the in-process game tests share: a game folder written as text, built with --game and
// run by the player's main routine in the test's own process with the real managed runtime (the
// host's process, console and dialogs faked), so the sanitizer builds run the games as well.
#include "Platform/Host/PreferenceRegistry.h"
#include "Platform/Windows/PlayerFolderServices.h"
#include "Platform/Windows/PlayerMainTestSupport.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Objects/StartupServices.h"
#include "Runtime/ScriptingAPI/Managers/ScriptingAPIManagersRegistration.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>

class InProcessGameFixture : public PlayerFolderFixture
{
protected:
    void SetUp() override
    {
        PlayerFolderFixture::SetUp();
        // The quit writes the preferences: into this run's folder, not the user's.
        RegistryRootOverride() = PathOf("config");
    }
    void TearDown() override
    {
        RegistryRootOverride().clear();
        PlayerFolderFixture::TearDown();
    }

    // game.json, the scene "Main" and each (file name, C#) script, in the game folder game.
    void WriteGame(const std::string& game, const char* gameJson, const char* mainScene,
                   std::initializer_list<std::pair<const char*, const char*>> scripts) const
    {
        std::filesystem::create_directories(game + "/Scenes");
        std::filesystem::create_directories(game + "/Scripts");
        WriteFile(game + "/game.json", gameJson);
        WriteFile(game + "/Scenes/Main.json", mainScene);
        for (const auto& [file, source] : scripts)
            WriteFile(game + "/Scripts/" + file, source);
    }

    // Builds the game's data folder and runs the player on it in batch mode, as the executable's
    // entry and WinMain do before the main routine; the player's log into log. A game that never
    // quits is stopped by the fixture's timer and fails here.
    void BuildAndRunGame(const std::string& game, std::string& log)
    {
        ASSERT_NO_FATAL_FAILURE(WriteBuiltDataFolder({"--game", game}));
        GetScriptingRuntimeLoader() = {&LoadScriptingRuntime, &UnloadScriptingRuntime};
        AddInternalCallRegistrar(&RegisterScriptingAPIManagersInternalCalls);
        InstallPlayerFolderServices();
        const Outcome outcome = RunPlayer({"-batchmode"}, 30000);
        log = ReadFile(m_DataFolder + "/output_log.txt");
        EXPECT_FALSE(outcome.exited) << m_Stdout << log;
        EXPECT_EQ(outcome.code, 0) << log;
    }

    // Each line found in log after the one before it, and no exception logged.
    static void ExpectLinesInOrder(const std::string& log, std::initializer_list<const char*> lines)
    {
        size_t at = 0;
        for (const char* line : lines)
        {
            const size_t found = log.find(line, at);
            ASSERT_NE(found, std::string::npos) << line << "\n" << log;
            at = found;
        }
        EXPECT_EQ(log.find("Exception"), std::string::npos) << log;
    }
};
