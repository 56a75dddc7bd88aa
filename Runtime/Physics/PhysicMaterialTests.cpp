// PhysicMaterial over the real kit: setters' checks and the kit material they write, the combine
// numbering, the former field name, the kit's material limit, the per-collider copy and the copy
// into the kit default while a material is the project default.
#include "Runtime/Objects/ObjectTransferTestSupport.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsTestSupport.h"
#include "Runtime/Physics2D/Physics2DComponentsTestSupport.h"
#include "Runtime/Serialization/StreamReadTransfer.h"

namespace
{
// Checks PhysicMaterial from both ends: the value the component reports and the value held by the
// kit material it owns. The fixture's helper brings a material to life the way loading would, so a
// test starts with a working kit material and default settings. Tests then change it through
// setters, through a stream read or through the manager, and compare the two sides. Reads from a
// stream alter the component first, and a further AwakeFromLoad carries the values into the kit.
class PhysicMaterialTest : public PhysicsManagerTest
{
protected:
    PhysicMaterial& MakeMaterial(const char* name)
    {
        PhysicMaterial* material = static_cast<PhysicMaterial*>(
            Object::Produce(TypeOf<PhysicMaterial>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        // Reset supplies the default values and AwakeFromLoad comes last, because that is the call
        // that makes the kit material from them.
        material->Reset();
        material->SetName(name);
        material->AwakeFromLoad(kDefaultAwakeFromLoad);
        objects.push_back(material);
        return *material;
    }
};

TEST_F(PhysicMaterialTest, OutOfRangeValuesAreReportedWithTheNameAndClampedIntoTheKitMaterial)
{
    PhysicMaterial& ice = MakeMaterial("Ice");
    ASSERT_NE(ice.GetKitMaterial(), nullptr);
    // The back pointer leads from a kit material to the component that owns it.
    EXPECT_EQ(ice.GetKitMaterial()->userData, &ice);
    LogCapture capture;
    ice.SetDynamicFriction(-1.0f);
    ice.SetStaticFriction(-2.0f);
    ice.SetBounciness(1.5f);
    EXPECT_TRUE(capture.Contains("Physics material Ice cannot have dynamicFriction = -1.000000"));
    EXPECT_TRUE(capture.Contains("Physics material Ice cannot have staticFriction = -2.000000"));
    EXPECT_TRUE(capture.Contains("Physics material Ice cannot have bounciness = 1.500000"));
    EXPECT_EQ(ice.GetDynamicFriction(), 0.0f);
    EXPECT_EQ(ice.GetStaticFriction(), 0.0f);
    EXPECT_EQ(ice.GetBounciness(), 1.0f);
    EXPECT_EQ(ice.GetKitMaterial()->getDynamicFriction(), 0.0f);
    EXPECT_EQ(ice.GetKitMaterial()->getRestitution(), 1.0f);
    // Cleared so that the count covers just the next call: 0.25 lies within 0 to 1 and must log
    // nothing.
    capture.Clear();
    ice.SetBounciness(0.25f);
    EXPECT_EQ(capture.Count(), 0u);
}

TEST_F(PhysicMaterialTest, CombineModesSwapMultiplyAndMinimumBetweenScriptsAndTheKit)
{
    PhysicMaterial& rubber = MakeMaterial("Rubber");
    const struct
    {
        // Scripts and the kit swap 1 and 2, while 0 and 3 are the same in both. Numbers outside 0
        // to 3, here 7 and -1, become 0.
        int32_t scripting, kit;
    } cases[] = {{0, 0}, {1, 2}, {2, 1}, {3, 3}, {7, 0}, {-1, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.scripting);
        rubber.SetFrictionCombine(c.scripting);
        rubber.SetBounceCombine(c.scripting);
        EXPECT_EQ(rubber.GetKitFrictionCombine(), c.kit);
        EXPECT_EQ(rubber.GetKitMaterial()->getFrictionCombineMode(), c.kit);
        EXPECT_EQ(rubber.GetKitMaterial()->getRestitutionCombineMode(), c.kit);
        // A valid mode reads back as it was set, for example 1 is held as 2 and returned as 1. The
        // rejected 7 and -1 read back as 0.
        EXPECT_EQ(rubber.GetFrictionCombine(), c.kit == 0 ? 0 : c.scripting);
    }
    // The stored form holds the kit numbering.
    rubber.SetFrictionCombine(1);
    const dynamic_array<uint8_t> bytes = WriteObject(rubber);
    PhysicMaterial& copy = MakeMaterial("Copy");
    ReadObject<StreamReadTransfer>(bytes, copy);
    // No awake follows the read, so this is the transferred number itself. Had the script's 1 been
    // stored, it would show 1 here.
    EXPECT_EQ(copy.GetKitFrictionCombine(), 2);
    EXPECT_EQ(copy.GetFrictionCombine(), 1);
}

struct FormerMaterialLayout
{
    float dynamicFriction = 0.4f, staticFriction = 0.5f, bouncyness = 0.3f;
    // These are kit numbers, not script numbers: the test below expects 3 to arrive as eMAX and 1
    // as eMIN without a swap.
    int32_t frictionCombine = 3, bounceCombine = 1;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        core::string name("Old");
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(dynamicFriction, "dynamicFriction");
        transfer.Transfer(staticFriction, "staticFriction");
        transfer.Transfer(bouncyness, "bouncyness");
        transfer.Transfer(frictionCombine, "frictionCombine");
        transfer.Transfer(bounceCombine, "bounceCombine");
    }
};

TEST_F(PhysicMaterialTest, DataWithTheFormerBouncinessNameLoadsIntoBounciness)
{
    FormerMaterialLayout layout;
    PhysicMaterial& material = MakeMaterial("New");
    SafeReadPhysics2DForm(WritePhysics2DLayout(layout, "PhysicMaterial"), material);
    // MakeMaterial already made a kit material from the defaults, so this second awake has to
    // write the loaded values into the existing one.
    material.AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_FLOAT_EQ(material.GetBounciness(), 0.3f);
    EXPECT_FLOAT_EQ(material.GetKitMaterial()->getRestitution(), 0.3f);
    EXPECT_EQ(material.GetKitMaterial()->getFrictionCombineMode(), PxCombineMode::eMAX);
    EXPECT_EQ(material.GetKitMaterial()->getRestitutionCombineMode(), PxCombineMode::eMIN);
}

TEST_F(PhysicMaterialTest, TheMaterialPastTheKitsLimitGetsNoKitMaterialAndSaysWhy)
{
    PxPhysics& physics = *GetPhysicsSDK();
    std::vector<PxMaterial*> filler;
    // The number to create is not fixed, since the kit already holds materials such as the
    // manager's default. Filling stops at the first null.
    while (PxMaterial* material = physics.createMaterial(0.5f, 0.5f, 0.0f))
        filler.push_back(material);
    EXPECT_EQ(physics.getNbMaterials(), kPxMaxMaterialCount);
    // Capturing starts after the filling, so the single message counted below comes from the awake
    // of "Late".
    LogCapture capture;
    PhysicMaterial& late = MakeMaterial("Late");
    EXPECT_EQ(late.GetKitMaterial(), nullptr);
    EXPECT_EQ(capture.CountContaining(
                  "Could not create Material. Maybe you have too many materials in your scene. Only 65535 are allowed."),
              1u);
    // With room in the kit again, another awake retries the creation, so a material that missed
    // out is not left without one for good.
    for (PxMaterial* material : filler)
        material->release();
    late.AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_NE(late.GetKitMaterial(), nullptr);
}

TEST_F(PhysicMaterialTest, ACollidersOwnCopyIsMadeOnceAndNamedAfterItsSource)
{
    GameObject& collider = MakeObject("Collider");
    PhysicMaterial& wood = MakeMaterial("Wood");
    wood.SetDynamicFriction(0.2f);
    PhysicMaterial* copy = PhysicMaterial::CreateInstanceFor(&wood, &collider);
    objects.push_back(copy);
    EXPECT_STREQ(copy->GetName(), "Wood (Instance)");
    EXPECT_FLOAT_EQ(copy->GetDynamicFriction(), 0.2f);
    EXPECT_EQ(copy->GetInstanceOwner(), collider.GetInstanceID());
    EXPECT_NE(copy->GetKitMaterial(), nullptr);
    // A copy already owned by this collider is handed back unchanged, so asking repeatedly does
    // not pile up copies or suffixes.
    EXPECT_EQ(PhysicMaterial::CreateInstanceFor(copy, &collider), copy);
    // With no source the copy starts from the default values, friction 0.6 included, and takes
    // "Default" as its base name.
    PhysicMaterial* fresh = PhysicMaterial::CreateInstanceFor(nullptr, &collider);
    objects.push_back(fresh);
    EXPECT_STREQ(fresh->GetName(), "Default (Instance)");
    EXPECT_FLOAT_EQ(fresh->GetDynamicFriction(), 0.6f);
}

TEST_F(PhysicMaterialTest, TheProjectDefaultCopiesBouncinessAndCombinesIntoTheKitDefaultButNotFriction)
{
    PhysicMaterial& project = MakeMaterial("Project");
    manager->SetDefaultMaterialReference(PPtr<PhysicMaterial>(&project));
    // The reference alone is not enough for this test: the manager's awake puts it into effect
    // before the setters run.
    manager->AwakeFromLoad(kDefaultAwakeFromLoad);
    PxMaterial& kitDefault = *manager->GetDefaultMaterial();
    project.SetBounciness(0.7f);
    project.SetFrictionCombine(3);
    project.SetDynamicFriction(0.1f);
    EXPECT_FLOAT_EQ(kitDefault.getRestitution(), 0.7f);
    EXPECT_EQ(kitDefault.getFrictionCombineMode(), PxCombineMode::eMAX);
    // The friction setter changed the project material to 0.1 but left the kit default at its
    // earlier 0.6.
    EXPECT_FLOAT_EQ(kitDefault.getDynamicFriction(), 0.6f);
    // Applying the default again brings the friction along.
    manager->ApplyDefaultMaterial();
    EXPECT_FLOAT_EQ(kitDefault.getDynamicFriction(), 0.1f);
}
} // namespace
