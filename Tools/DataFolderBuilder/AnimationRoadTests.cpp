// Stored Animation components of every version our builder writes, read through the persistent
// manager with and without type trees: the version-2 visibility flag, the culling types that read
// as culling by renderers, and the former name of the physics flag.
#include "Runtime/Animation/Animation.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"
#include "Tools/DataFolderBuilder/AnimationBuilder.h"
#include "Tools/DataFolderBuilder/LocalDiskTestFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
// Each form gets a file of its own in the folder; the objects loaded from them are destroyed
// before the folder is taken down.
class AnimationRoadTest : public LocalDiskTest
{
protected:
    void SetUp() override { SetUpLocalDisk(TemporaryPath("nimbo-animationroad-XXXXXX")); }
    void TearDown() override
    {
        for (InstanceID id : m_Loaded)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectChecked(object, true);
        TearDownLocalDisk();
    }
    // Builds the form's file in memory, writes it under the given name and loads its one object.
    // Gives null if the file cannot be opened or the object is no Animation.
    Animation* Load(const BuilderAnimationForm& form, bool typeTrees, const std::string& name)
    {
        const std::vector<uint8_t> file = BuildAnimationFormFile(form, typeTrees);
        const std::string path = std::string(m_Folder.c_str()) + "/" + name;
        FILE* out = std::fopen(path.c_str(), "wb");
        EXPECT_NE(out, nullptr);
        if (out == nullptr)
            return nullptr;
        EXPECT_EQ(std::fwrite(file.data(), 1, file.size(), out), file.size());
        // Closed before the manager opens the path, so the buffered bytes are on disk by then.
        std::fclose(out);
        PathTablePersistentManager& manager = *GetPersistentManager();
        // Local identifier 1 is the one BuildAnimationFormFile gives its only object.
        const InstanceID id = manager.GetInstanceIDFromPathAndFileID(path.c_str(), 1);
        // Noted before the load, so TearDown also finds an object whose cast below gives null.
        m_Loaded.push_back(id);
        return dynamic_cast<Animation*>(manager.LoadObject(id));
    }

    std::vector<InstanceID> m_Loaded;
};

TEST_F(AnimationRoadTest, StoredFormsReadWithTheirCullingTypeAndPhysicsFlag)
{
    struct Case
    {
        const char* name;
        int version;
        bool typeTrees;
        bool onlyIfVisible;
        int32_t cullingType;
        bool formerPhysicsName;
        int32_t expectedCulling;
    };
    // The former name is tried only with type trees, because names are stored there alone. Stored
    // types 1, 2 and 3 are all expected to read as culling by renderers, and only 0 as never
    // culling.
    const Case cases[] = {
        {"v2-visible", 2, true, true, 0, false, Animation::kCullByRenderers},
        {"v2-always", 2, true, false, 0, false, Animation::kCullNever},
        {"v3-type3-tree", 3, true, false, 3, false, Animation::kCullByRenderers},
        {"v3-type3-native", 3, false, false, 3, false, Animation::kCullByRenderers},
        {"v3-type2-native", 3, false, false, 2, false, Animation::kCullByRenderers},
        {"v3-never-native", 3, false, false, 0, false, Animation::kCullNever},
        {"v3-former-name", 3, true, false, 1, true, Animation::kCullByRenderers},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        BuilderAnimationForm form;
        form.version = c.version;
        // This and the two flags below differ from the form's defaults, so a field that was
        // skipped or read from the wrong place would show.
        form.wrapMode = 2;
        form.animateOnlyIfVisible = c.onlyIfVisible;
        form.cullingType = c.cullingType;
        form.playAutomatically = false;
        form.animatePhysics = true;
        form.formerPhysicsName = c.formerPhysicsName;
        // A name per case keeps the paths apart; the local identifier is 1 in each file, so only
        // the path tells the objects from one another.
        Animation* animation = Load(form, c.typeTrees, std::string(c.name) + ".assets");
        ASSERT_NE(animation, nullptr);
        EXPECT_EQ(animation->GetCullingType(), c.expectedCulling);
        EXPECT_TRUE(animation->GetAnimatePhysics());
        EXPECT_FALSE(animation->GetPlayAutomatically());
        EXPECT_EQ(animation->GetWrapMode(), 2);
        EXPECT_EQ(animation->GetClipCount(), 0);
    }
}
} // namespace
