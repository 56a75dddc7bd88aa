// The player's particles as billboards: a game folder written as a game maker writes it, whose
// script emits three particles of different sizes and logs where they are, run by the player in
// batch mode; the logged particles are then filled as quads by the renderer's selection for the
// scene's camera (the renderer that would schedule these jobs is not built yet, so the test
// fills the job record as it would). Each quad's centre stream is the logged position and its
// corners project inside a square of the particle's size around the projected centre.
#include "Player/EndToEnd/GameFolderRunSupport.h"
#include "Runtime/ParticleSystem/Rendering/ParticleQuadTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace
{
constexpr const char* kQuadScene = R"({"objects": [
    {"name": "Main Camera", "tag": "MainCamera", "position": [0, 1, -10], "components": [{"class": "Camera"}]},
    {"name": "Sparks", "components": [{"class": "ParticleSystem", "playOnAwake": false,
        "InitialModule": {"startLifetime": {"scalar": 3}, "startSpeed": {"scalar": 0}}}]},
    {"name": "Probe", "components": [{"class": "ParticleQuadProbe", "sparks": "Sparks"}]}
]})";

struct LoggedParticle
{
    Vector3f position;
    float size;
};

// The clip-space point of p.
void Project(const Matrix4x4f& m, const Vector3f& p, float (&clip)[4])
{
    for (int r = 0; r < 4; ++r)
        clip[r] = m.Get(r, 0) * p.x + m.Get(r, 1) * p.y + m.Get(r, 2) * p.z + m.Get(r, 3);
}

TEST(ParticleQuadRun, LoggedParticlesBecomeQuadsCentredOnThemAndAsLargeAsThemOnScreen)
{
    GameScratch scratch;
    ASSERT_FALSE(scratch.Folder().empty());
    scratch.Write("game.json", R"({"productName": "Quads", "scenes": ["Main"]})");
    scratch.Write("Scripts/ParticleQuadProbe.cs", ReadGameText(PARTICLE_QUAD_PROBE_SOURCE));
    scratch.Write("Scenes/Main.json", kQuadScene);
    std::string messages;
    ASSERT_TRUE(scratch.Build(scratch.Game(), messages)) << messages;
    ASSERT_EQ(scratch.Run(60, true), 0) << ReadGameText(scratch.Log());
    const std::string log = ReadGameText(scratch.Log());
    EXPECT_EQ(log.find("Exception"), std::string::npos) << log;

    std::vector<LoggedParticle> logged;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
    {
        LoggedParticle p;
        if (std::sscanf(line.c_str(), "quad particle %f %f %f size %f", &p.position.x, &p.position.y, &p.position.z,
                        &p.size) == 4)
            logged.push_back(p);
    }
    ASSERT_EQ(logged.size(), 3u) << log;

    // The scene's camera: at (0, 1, −10), unturned, looking down +z; its view matrix flips z.
    QuadFixture f(logged.size());
    for (size_t i = 0; i < logged.size(); ++i)
    {
        for (int c = 0; c < 3; ++c)
            f.particles.position[c][i] = (&logged[i].position.x)[c];
        f.particles.size[0][i] = logged[i].size;
    }
    f.job.cameraToWorld.SetIdentity();
    f.job.cameraToWorld.Get(1, 3) = 1.0f;
    f.job.cameraToWorld.Get(2, 3) = -10.0f;
    f.job.cameraToWorld.Get(2, 2) = -1.0f;
    ASSERT_TRUE(InvertMatrix4x4Affine(f.job.cameraToWorld, f.job.worldToCamera));
    f.job.systemToCamera = f.job.worldToCamera;
    for (int c = 0; c < 4; ++c)
        f.job.depthRow[c] = -f.job.worldToCamera.Get(2, c);
    SetParticleJobQuadConstants(f.job, kParticleRenderBillboard, 1.0f);
    f.Fill(kParticleStreamsBillboardDefault | kParticleStreamCenterAndVertexID);

    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.0f, 0.3f, 1000.0f);
    Matrix4x4f viewProjection = projection;
    viewProjection *= f.job.worldToCamera;
    for (size_t i = 0; i < logged.size(); ++i)
    {
        const LoggedParticle& p = logged[i];
        float centre[4];
        Project(viewProjection, p.position, centre);
        ASSERT_GT(centre[3], 0.0f);
        // Half the particle's size at its depth, in normalized device units.
        const float halfX = 0.5f * p.size * projection.Get(0, 0) / centre[3];
        const float halfY = 0.5f * p.size * projection.Get(1, 1) / centre[3];
        for (int k = 0; k < 4; ++k)
        {
            const size_t vertex = i * 4 + k;
            ExpectNear3(f.Vector(vertex, 6), p.position, 1e-5f);
            float corner[4];
            Project(viewProjection, f.Position(vertex), corner);
            const float dx = corner[0] / corner[3] - centre[0] / centre[3];
            const float dy = corner[1] / corner[3] - centre[1] / centre[3];
            EXPECT_LE(std::fabs(dx), halfX * 1.0001f) << "particle " << i << " corner " << k;
            EXPECT_LE(std::fabs(dy), halfY * 1.0001f) << "particle " << i << " corner " << k;
            // The corners are the square's own corners.
            EXPECT_NEAR(std::fabs(dx), halfX, halfX * 1e-3f);
            EXPECT_NEAR(std::fabs(dy), halfY, halfY * 1e-3f);
        }
    }
}
} // namespace
