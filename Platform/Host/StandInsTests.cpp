#include "Platform/Host/StandIns.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>

namespace
{
// The folders of ENGINE_SUBSYSTEMS that build a library, as the configure step lists them.
std::set<std::string> FoldersWithLibraries()
{
    std::set<std::string> folders;
    std::istringstream list(ENGINE_SUBSYSTEM_LIBRARY_FOLDERS);
    // Empty pieces are skipped, so "A,,B" gives the two folders A and B.
    for (std::string folder; std::getline(list, folder, ',');)
        if (!folder.empty())
            folders.insert(folder);
    return folders;
}
} // namespace

TEST(StandIns, Waiting)
{
    const std::set<std::string> built = FoldersWithLibraries();
    ASSERT_TRUE(built.count("Runtime/Core")) << "the configure step listed no library folders";
    for (const host::StandInRow& row : host::kStandIns)
    {
        const std::string waitsFor = row.subsystem;
        // The length test comes first because size() - 4 would wrap around on a shorter name.
        // "Runtime/Core" ends in "Core", so it is looked up as a folder.
        const bool isFile = waitsFor.size() > 4 && waitsFor.compare(waitsFor.size() - 4, 4, ".cpp") == 0;
        const bool arrived = isFile ? std::filesystem::exists(std::filesystem::path(ENGINE_SOURCE_ROOT) / waitsFor)
                                    : built.count(waitsFor) != 0;
        EXPECT_FALSE(arrived) << "stand-in " << row.name << " waits for " << waitsFor
                              << ", which exists now: call the real thing and remove the row";
    }
}

TEST(StandIns, TraceRecordsOnlyWhileListenedAndNeverTurnsAnAnswer)
{
    host::StandInCalls& calls = host::GetStandInCalls();
    calls.Reset();
    // Flipped before the first trace, to show that a flip does not make tracing record.
    calls.flipped = {"Move"};
    host::TraceCall("Move", 3, ",", 4);
    EXPECT_TRUE(calls.calls.empty());

    calls.recording = true;
    host::TraceCall("Move", 3, ",", -4);
    // An empty detail adds no trailing space to the name.
    host::TraceCall("Show", "");
    host::TraceCall("Raise", std::string("front"));
    EXPECT_EQ(calls.calls, (std::vector<std::string>{"Move 3,-4", "Show", "Raise front"}));

    // The injection point and a stand-in take the flip; an unlisted name keeps its answer.
    EXPECT_FALSE(host::InjectableAnswer("Move", true));
    EXPECT_TRUE(host::InjectableAnswer("Show", true));
    calls.flipped.push_back("Show");
    EXPECT_FALSE(host::InjectableAnswer("Show", true));
    calls.Reset();
}
