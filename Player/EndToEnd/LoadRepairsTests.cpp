// The player executable on data folders whose stored objects need the load's repairs: a quality
// level's vSyncCount far out of range, and a root game object whose component list leaves out
// components that name it as their owner (or names another object's). Each run's script reads
// what the repair left at Start, runs three frames and quits; the quit destroys every object.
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
Component* s_OtherRootsBox = nullptr;

void RemovePairOf(GameObject& owner, const Component& component)
{
    dynamic_array<ComponentPair>& pairs = owner.GetComponentContainerInternal();
    for (size_t i = 0; i < pairs.size(); ++i)
        if (pairs[i].component == &component)
        {
            pairs.erase(pairs.begin() + i);
            return;
        }
}

// The root holds its Transform and the probe; the faults of the component list add a box.
void DescribeRepairScene(DataFolderDescription& description)
{
    description = ScriptedFolderDescription(SCRIPTS_ASSEMBLY_PATH, "RepairProbe");
    DataFolderComponent box;
    box.className = "BoxCollider2D";
    switch (s_Fault)
    {
    case StoredFault::kVSyncCountFarOutOfRange:
        description.vSyncCount = 100000;
        return;
    case StoredFault::kComponentListEmpty:
        // The list is written with a count of 0 while every component names the root.
        box.setup = [](Component& component) { component.GetGameObject().GetComponentContainerInternal().clear(); };
        break;
    case StoredFault::kBehaviourLeftOutOfTheList:
        box.setup = [](Component& component) {
            GameObject& root = component.GetGameObject();
            for (int i = 0; i < root.GetComponentCount(); ++i)
                if (std::string(root.GetComponentAtIndex(i).GetClassName()) != "Transform" &&
                    &root.GetComponentAtIndex(i) != &component)
                {
                    RemovePairOf(root, root.GetComponentAtIndex(i));
                    return;
                }
        };
        break;
    case StoredFault::kListNamesAnotherObjectsComponent:
    {
        // The second root's box is made first; the first root's list names it instead of the
        // second's: the load puts it back where it belongs.
        description.rootCount = 2;
        DataFolderComponent other;
        other.root = 1;
        other.className = "BoxCollider2D";
        other.setup = [](Component& component) { s_OtherRootsBox = &component; };
        box.setup = [](Component& component) {
            RemovePairOf(s_OtherRootsBox->GetGameObject(), *s_OtherRootsBox);
            component.GetGameObject().GetComponentContainerInternal().push_back(
                {s_OtherRootsBox->GetTypeRecord()->runtimeTypeIndex, s_OtherRootsBox});
        };
        description.components = {other, box};
        return;
    }
    }
    description.components = {box};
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
        ASSERT_TRUE(RunBatchPlayer(run, "/tmp/nimbo-load-repairs-XXXXXX", PLAYER_EXECUTABLE, &DescribeRepairScene));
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
