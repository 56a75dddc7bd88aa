// The player executable in batch mode on the null device, over a data folder our builder writes:
// "level0" holds "Root", a dynamic 1 x 1 box without gravity under a ConstantForce2D of force
// (2, 0) and torque 90, with the ConstantForce2DPlayerProbe script. The script reads the force,
// sets the relative force to (0, 1), starts the body afresh and logs its velocities 50 fixed steps
// later; the same scene stepped here in the test process gives the values to expect.
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Objects/BehaviourManager.h"
#include "Runtime/Physics2D/ConstantForce2D.h"
#include "Runtime/Physics2D/Physics2DComponentsFixtureTestSupport.h"
#include "Tools/DataFolderBuilder/PlayerRunTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace
{
void DescribeConstantForcePlayer(DataFolderDescription& description)
{
    description = ScriptedFolderDescription(CONSTANT_FORCE_PROBE_ASSEMBLY_PATH, "ConstantForce2DPlayerProbe");
    description.graphicsAPIs = {4}; // the null device only
    description.describedComponents.push_back({0, R"({"class": "Rigidbody2D", "m_GravityScale": 0})"});
    description.describedComponents.push_back({0, R"({"class": "BoxCollider2D"})"});
    description.describedComponents.push_back({0, R"({"class": "ConstantForce2D", "m_Force": [2, 0], "m_Torque": 90})"});
}

std::string Fixed(float value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.4f", static_cast<double>(value));
    return std::string(text) == "-0.0000" ? "0.0000" : text;
}

// The engine starts in this process only once the builder's child process has been forked: a
// child forked from a started engine would register every class a second time.
class ConstantForce2DPlayer : public Physics2DComponentsTest
{
protected:
    void SetUp() override {}
    void TearDown() override
    {
        if (m_Started)
            Physics2DComponentsTest::TearDown();
    }
    void StartEngine()
    {
        Physics2DComponentsTest::SetUp();
        m_Started = true;
    }

private:
    bool m_Started = false;
};
} // namespace

TEST_F(ConstantForce2DPlayer, TheScriptSeesTheStoredForceAndTheBodyMovesAsTheForcesGive)
{
    BatchPlayerRun run;
    ASSERT_TRUE(RunBatchPlayer(run, TemporaryPath("nimbo-constant-force-XXXXXX"), PLAYER_EXECUTABLE,
                               &DescribeConstantForcePlayer));
    EXPECT_EQ(run.exitCode, 0) << run.output << run.log;
    EXPECT_NE(run.log.find("constant force 2.0000 0.0000 torque 90.0000"), std::string::npos) << run.log;

    // The same body here, from rest, under all three pushes for 50 fixed steps.
    StartEngine();
    GameObject* object = Make("Root", Vector3f(0, 0, 0));
    Rigidbody2D* body = Add<Rigidbody2D>(*object);
    body->SetGravityScale(0.0f);
    Add<BoxCollider2D>(*object);
    ConstantForce2D* force = Add<ConstantForce2D>(*object);
    force->SetForce(Vector2f(2.0f, 0.0f));
    force->SetTorque(90.0f);
    force->SetRelativeForce(Vector2f(0.0f, 1.0f));
    for (int i = 0; i < 50; ++i)
    {
        GetFixedBehaviourManager().Update();
        Step();
    }
    const Vector2f velocity = body->GetVelocity();
    const std::string expected = "after 50 steps velocity " + Fixed(velocity.x) + " " + Fixed(velocity.y) +
                                 " angular " + Fixed(body->GetAngularVelocity());
    // The relative force turns with the body: the velocity has both parts.
    EXPECT_GT(velocity.y, 0.1f);
    EXPECT_NE(run.log.find(expected), std::string::npos) << expected << "\n" << run.log;
}
