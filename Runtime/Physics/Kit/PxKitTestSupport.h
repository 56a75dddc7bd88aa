/*
 * Gives each test its own foundation, physics object, default material and scene, built in that
 * order because each needs the one before it. Tests then fill the scene through the actor helpers
 * and advance it with the step helper. Teardown releases in the reverse direction, with the job
 * system outermost at both ends.
 */
#pragma once
// The kit layer's test fixture: foundation, physics object and scene started per test with the
// engine's callbacks (PxKitEngineTestSupport.h) and torn down after it.
#include "Runtime/Physics/Kit/PxKitEngineTestSupport.h"

#include <gtest/gtest.h>

class KitSceneFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeJobSystem(2);
        m_Foundation = PxCreateFoundation(PX_PHYSICS_VERSION, m_Allocator, m_Errors);
        ASSERT_NE(m_Foundation, nullptr);
        m_Physics = PxCreatePhysics(PX_PHYSICS_VERSION, *m_Foundation, PxTolerancesScale());
        ASSERT_NE(m_Physics, nullptr);
        m_DefaultMaterial = m_Physics->createMaterial(1.0f, 1.0f, 0.0f);
        m_Scene = CreateScene(&KitTestFilterShader);
        ASSERT_NE(m_Scene, nullptr);
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even when an ASSERT in SetUp returned early, so either pointer
        // may still be null here.
        if (m_Physics != nullptr)
            m_Physics->release();
        if (m_Foundation != nullptr)
            m_Foundation->release();
        ShutdownJobSystem();
    }

    PxScene* CreateScene(PxSimulationFilterShader shader) { return KitCreateScene(*m_Physics, m_Dispatcher, shader); }

    // A failed ASSERT leaves this helper only; the calling test carries on unless it checks
    // HasFatalFailure().
    void Step(float dt = 0.02f) { ASSERT_TRUE(KitRunFixedStep(*m_Scene, m_Completion, dt, &m_InFetch)); }

    PxRigidStatic* AddGround(PxMaterial* material = nullptr, PxFilterData filter = PxFilterData())
    {
        PxRigidStatic* ground = m_Physics->createRigidStatic(PxTransform());
        // Box geometry takes half extents, so the slab measures 10 by 1 by 10.
        PxShape* shape = ground->createShape(PxBoxGeometry(5, 0.5f, 5), material ? *material : *m_DefaultMaterial);
        shape->setSimulationFilterData(filter);
        m_Scene->addActor(*ground);
        return ground;
    }

    PxRigidDynamic* AddBox(const PxVec3& position, PxMaterial* material = nullptr, PxFilterData filter = PxFilterData())
    {
        // The position is the centre of a unit cube. No mass is set here.
        PxRigidDynamic* box = m_Physics->createRigidDynamic(PxTransform(position));
        PxShape* shape = box->createShape(PxBoxGeometry(0.5f, 0.5f, 0.5f), material ? *material : *m_DefaultMaterial);
        shape->setSimulationFilterData(filter);
        m_Scene->addActor(*box);
        return box;
    }

    KitEngineAllocator m_Allocator;
    KitRecordingErrorCallback m_Errors;
    KitJobDispatcher m_Dispatcher;
    KitCompletionTask m_Completion;
    PxFoundation* m_Foundation = nullptr;
    PxPhysics* m_Physics = nullptr;
    PxMaterial* m_DefaultMaterial = nullptr;
    PxScene* m_Scene = nullptr;
    bool m_InFetch = false;
};
