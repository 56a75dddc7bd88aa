// Mesh shape emission through the real player on a game folder written as text: "OnQuad" emits
// from the builder's quad mesh (triangle mode, the mesh scaled to size 2) and "Tinted" from a mesh
// renderer drawing that quad with a red "_Color" material, mesh colours on, simulated in the world
// from the renderer's transform; a script emits 20 particles into each and logs them.
#include "Player/EndToEnd/GameFolderRunSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>

namespace
{
// Builds a small game in a scratch folder, runs it and judges it by the exit status and the text
// it logs. The scene fills the script's two public fields by object name, and the script reads
// both systems back in Start, right after emitting, so the logged values are those at birth. The
// test then parses that log line by line. The "OnQuad " and "Tinted colour " prefixes, the order
// of the values and the four decimals of Fixed are therefore a contract between the script and the
// parsing code, and must change together.
const char* const kMeshShapeProbeScript = R"(using NimboEngine;

// Emits 20 particles into each system in Start and logs every one: the quad's positions and the
// tinted system's colours; quits a few frames later.
public class MeshShapeProbe : MonoBehaviour
{
    public ParticleSystem onQuad;
    public ParticleSystem tinted;
    int frames;

    void Start()
    {
        onQuad.Emit(20);
        tinted.Emit(20);
        ParticleSystem.Particle[] particles = new ParticleSystem.Particle[32];
        int count = onQuad.GetParticles(particles);
        for (int i = 0; i < count; ++i)
        {
            Vector3 p = particles[i].position;
            Debug.Log("OnQuad " + Fixed(p.x) + " " + Fixed(p.y) + " " + Fixed(p.z));
        }
        count = tinted.GetParticles(particles);
        for (int i = 0; i < count; ++i)
        {
            Color32 c = particles[i].startColor;
            Debug.Log("Tinted colour " + c.r + " " + c.g + " " + c.b + " " + c.a + " x " + Fixed(particles[i].position.x));
        }
        Debug.Log("counts " + onQuad.particleCount + " " + tinted.particleCount);
    }

    void Update()
    {
        if (++frames == 3)
            Application.Quit();
    }

    // Four decimals by hand.
    static string Fixed(float value)
    {
        string sign = value < 0 ? "-" : "";
        int tenThousandths = (int)System.Math.Round(System.Math.Abs(value) * 10000.0);
        string fraction = (tenThousandths % 10000).ToString();
        while (fraction.Length < 4)
            fraction = "0" + fraction;
        return sign + (tenThousandths / 10000) + "." + fraction;
    }
}
)";

// Automatic play and the emission module are off, so the script's Emit calls account for the
// expected counts. "Quad", "Red" and "Plate" have to match the asset file names and the object
// name. A closing parenthesis directly followed by a double quote would end this raw string early.
constexpr const char* kMeshShapeScene = R"({"objects": [
    {"name": "Main Camera", "tag": "MainCamera", "position": [0, 0, -10], "components": [{"class": "Camera"}]},
    {"name": "Plate", "position": [3, 0, 0], "components": [{"class": "MeshFilter", "m_Mesh": "Quad"},
        {"class": "MeshRenderer", "m_Materials": ["Red"]}]},
    {"name": "OnQuad", "components": [{"class": "ParticleSystem", "playOnAwake": false,
        "InitialModule": {"startLifetime": {"scalar": 5}, "startSpeed": {"scalar": 1}, "gravityModifier": {"scalar": 0}},
        "EmissionModule": {"enabled": false},
        "ShapeModule": {"enabled": true, "type": 6, "m_Mesh": "Quad", "placementMode": 2, "m_MeshScale": 2}}]},
    {"name": "Tinted", "components": [{"class": "ParticleSystem", "playOnAwake": false, "moveWithTransform": 1,
        "InitialModule": {"startLifetime": {"scalar": 5}, "startSpeed": {"scalar": 1}, "gravityModifier": {"scalar": 0}},
        "EmissionModule": {"enabled": false},
        "ShapeModule": {"enabled": true, "type": 13, "m_MeshRenderer": "Plate", "placementMode": 2, "m_UseMeshColors": true}}]},
    {"name": "Probe", "components": [{"class": "MeshShapeProbe", "onQuad": "OnQuad", "tinted": "Tinted"}]}
]})";

TEST(ParticleMeshShapeRun, AQuadMeshAndARedMeshRendererPlaceAndTintTheirParticles)
{
    GameScratch scratch;
    ASSERT_FALSE(scratch.Folder().empty());
    scratch.Write("game.json", R"({"productName": "MeshShapes", "scenes": ["Main"]})");
    scratch.Write("Scripts/MeshShapeProbe.cs", kMeshShapeProbeScript);
    scratch.Write("Assets/Quad.mesh.json", R"({"shape": "Quad"})");
    scratch.Write("Assets/Red.mat.json", R"({"shader": "Legacy Shaders/Specular", "properties": {"_Color": [1, 0, 0, 1]}})");
    scratch.Write("Scenes/Main.json", kMeshShapeScene);
    std::string messages;
    // The whole folder has to be written before this step, since the build works from it; its
    // messages are shown if it fails.
    ASSERT_TRUE(scratch.Build(scratch.Game(), messages)) << messages;
    ASSERT_EQ(scratch.Run(60, true), 0) << ReadGameText(scratch.Log());
    const std::string log = ReadGameText(scratch.Log());
    EXPECT_NE(log.find("counts 20 20"), std::string::npos) << log;
    std::istringstream lines(log);
    std::string line;
    int quad = 0, tinted = 0;
    // Becomes true once a particle lies more than 0.5 from the centre on either axis. The bounds
    // of 1 alone would also accept an unscaled quad. With points spread evenly over the 2 by 2
    // square, a quarter fall within the inner 1 by 1, so all 20 doing so has a chance of about 1
    // in 4^20.
    bool spread = false;
    while (std::getline(lines, line))
    {
        size_t at = line.find("OnQuad ");
        if (at != std::string::npos)
        {
            // Skips the 7 characters of the prefix; the three numbers are separated by spaces.
            std::istringstream values(line.substr(at + 7));
            float x = 0, y = 0;
            // Kept as text so that the comparison is exact: a depth of -0.00001 would be logged as
            // "-0.0000" and fail.
            std::string z;
            values >> x >> y >> z;
            EXPECT_EQ(z, "0.0000") << line;
            EXPECT_LE(std::fabs(x), 1.0f) << line;
            EXPECT_LE(std::fabs(y), 1.0f) << line;
            spread = spread || std::fabs(x) > 0.5f || std::fabs(y) > 0.5f;
            ++quad;
        }
        at = line.find("Tinted colour ");
        if (at != std::string::npos)
        {
            // The prefix has 14 characters and the expected colour 11. The mesh itself is given no
            // colour here, so the red comes from the material.
            EXPECT_EQ(line.substr(at + 14, 11), "255 0 0 255") << line;
            // Simulated in the world from the plate's transform at x = 3 (the quad spans 1).
            const size_t x = line.find(" x ", at);
            // Fatal, because adding 3 to npos would wrap round and read the number from the wrong
            // place.
            ASSERT_NE(x, std::string::npos) << line;
            const float worldX = std::strtof(line.c_str() + x + 3, nullptr);
            // The plate's x of 3 plus or minus the unscaled quad's half size of 0.5; particles
            // placed around the origin instead would fall between -0.5 and 0.5.
            EXPECT_GE(worldX, 2.5f) << line;
            EXPECT_LE(worldX, 3.5f) << line;
            ++tinted;
        }
    }
    // These counts also prove that the checks in the loop ran: a log without matching lines would
    // otherwise pass them all.
    EXPECT_EQ(quad, 20) << log;
    EXPECT_EQ(tinted, 20) << log;
    EXPECT_TRUE(spread) << "the mesh scale of 2 reaches past the builder quad's half size" << log;
    EXPECT_EQ(log.find("Exception"), std::string::npos) << log;
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
}
} // namespace
