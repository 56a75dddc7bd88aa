// The player executable on data folders whose stored objects need the load's repairs: a quality
// level's vSyncCount far out of range, and a root game object whose component list leaves out
// components that name it as their owner (or names another object's). Each run's script reads
// what the repair left at Start, runs three frames and quits; the quit destroys every object.
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Objects/GameObject.h"
#include "Tools/DataFolderBuilder/PlayerRunTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
enum class StoredFault
{
    kVSyncCountFarOutOfRange,
    kComponentListEmpty,
    kBehaviourLeftOutOfTheList,
    kListNamesAnotherObjectsComponent,
};
StoredFault s_Fault = StoredFault::kVSyncCountFarOutOfRange;

// The pair of the first component of the class on owner, or null.
const ComponentPair* PairOf(GameObject& owner, const char* className)
{
    for (const ComponentPair& pair : owner.GetComponentContainerInternal())
        if (std::string(pair.component->GetClassName()) == className)
            return &pair;
    return nullptr;
}

void RemovePair(GameObject& owner, const ComponentPair* pair)
{
    dynamic_array<ComponentPair>& pairs = owner.GetComponentContainerInternal();
    if (pair != nullptr)
        pairs.erase(pairs.begin() + (pair - pairs.data()));
}

// Breaks the first root's component list as the fault says, once the scene is made.
bool BreakComponentList(const std::vector<GameObject*>& roots, core::string*)
{
    GameObject& root = *roots[0];
    switch (s_Fault)
    {
    case StoredFault::kVSyncCountFarOutOfRange:
        break;
    case StoredFault::kComponentListEmpty:
        // The list is written with a count of 0 while every component names the root.
        root.GetComponentContainerInternal().clear();
        break;
    case StoredFault::kBehaviourLeftOutOfTheList:
        RemovePair(root, PairOf(root, "MonoBehaviour"));
        break;
    case StoredFault::kListNamesAnotherObjectsComponent:
    {
        // The second root's list leaves out its box, which the first root's list names beside its
        // own: the load puts it back where it belongs.
        const ComponentPair* other = PairOf(*roots[1], "BoxCollider2D");
        if (other == nullptr)
            return false;
        const ComponentPair moved = *other;
        RemovePair(*roots[1], other);
        root.GetComponentContainerInternal().push_back(moved);
        break;
    }
    }
    return true;
}

// The root holds its Transform and the probe; the faults of the component list add a box.
void DescribeRepairScene(DataFolderDescription& description)
{
    description = ScriptedFolderDescription(SCRIPTS_ASSEMBLY_PATH, "RepairProbe");
    switch (s_Fault)
    {
    case StoredFault::kVSyncCountFarOutOfRange:
        description.vSyncCount = 100000;
        return;
    case StoredFault::kListNamesAnotherObjectsComponent:
        description.rootCount = 2;
        description.describedComponents.push_back({1, R"({"class": "BoxCollider2D"})"});
        break;
    default:
        break;
    }
    description.describedComponents.push_back({0, R"({"class": "BoxCollider2D"})"});
    description.editLevel = &BreakComponentList;
}
} // namespace

namespace
{
struct RepairCase
{
    const char* name;
    StoredFault fault;
    std::vector<std::string> expectedLines;
    std::vector<std::string> expectedMessages;
};

TEST(PlayerLoadRepairs, EachRepairLeavesConsistentObjectsThatTheQuitDestroys)
{
    const RepairCase cases[] = {
        {"vSyncCount 100000 (the first frame used to wait 1,667 s)", StoredFault::kVSyncCountFarOutOfRange,
         {"vSyncCount 2", "components 2 transforms 1 own transform True"}, {}},
        {"a component list of count 0", StoredFault::kComponentListEmpty,
         {"components 3 transforms 1 own transform True"},
         {"CheckConsistency: GameObject does not reference component Transform. Fixing.",
          "CheckConsistency: GameObject does not reference component BoxCollider2D. Fixing."}},
        {"the behaviour left out of the list", StoredFault::kBehaviourLeftOutOfTheList,
         {"components 3 transforms 1 own transform True"},
         {"CheckConsistency: GameObject does not reference component"}},
        {"a pair naming another object's component", StoredFault::kListNamesAnotherObjectsComponent,
         {"components 3 transforms 1 own transform True"},
         {"CheckConsistency: GameObject does not reference component BoxCollider2D. Fixing.",
          "Failed to load component (BoxCollider2D)! Removing it!"}},
    };
    for (const RepairCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        s_Fault = c.fault;
        BatchPlayerRun run;
        ASSERT_TRUE(RunBatchPlayer(run, TemporaryPath("nimbo-load-repairs-XXXXXX"), PLAYER_EXECUTABLE,
                                   &DescribeRepairScene));
        ASSERT_EQ(run.exitCode, 0) << run.output << run.log;
        for (const std::string& line : c.expectedLines)
            EXPECT_NE(run.log.find("\n" + line + "\n"), std::string::npos) << line << "\n" << run.log;
        for (const std::string& message : c.expectedMessages)
            EXPECT_NE(run.log.find(message), std::string::npos) << message << "\n" << run.log;
        // No second Transform was made, and the quit destroyed the probe with its object.
        EXPECT_EQ(run.log.find("Transform component could not be found"), std::string::npos) << run.log;
        EXPECT_EQ(run.log.find("multiple Transform components"), std::string::npos) << run.log;
        EXPECT_NE(run.log.find("\nOnDestroy\n"), std::string::npos) << run.log;
    }
}
} // namespace
