// Particle lights through the real player on a game folder written as text: a grey "Standard"
// plane seen from above by an orthographic camera, lit by nothing (ambient black, no scene light),
// and "Glow", whose lights module gives its one particle, emitted half a unit above the plane's
// centre by the script, a copy of a disabled template point light of range 3 and intensity 1.
// The script captures a frame; the same game with the module off is the dark reference. The
// player runs offscreen (SDL's dummy driver, the OpenGL device over EGL on llvmpipe) and windowed
// on an X server under xvfb-run.
#include "Player/EndToEnd/GameFolderRunSupport.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{
const char* const kGlowProbeScript = R"(using NimboEngine;

// Emits one tiny particle half a unit above the plane's centre, captures frame 10, quits at 12.
public class GlowProbe : MonoBehaviour
{
    public ParticleSystem glow;
    int frames;

    void Start()
    {
        ParticleSystem.EmitParams emit = new ParticleSystem.EmitParams();
        emit.position = new Vector3(0, 0.5f, 0);
        emit.velocity = Vector3.zero;
        emit.startSize = 0.001f;
        emit.startLifetime = 100;
        glow.Emit(emit, 1);
    }

    void Update()
    {
        ++frames;
        if (frames == 10)
        {
            Debug.Log("glow count " + glow.particleCount);
            Application.CaptureScreenshot("Glow.png");
        }
        else if (frames == 12)
            Application.Quit();
    }
}
)";

std::string GlowScene(bool lightsOn)
{
    return std::string(R"({"renderSettings": {"m_AmbientMode": 3, "m_AmbientSkyColor": [0, 0, 0, 1],
      "m_AmbientEquatorColor": [0, 0, 0, 1], "m_AmbientGroundColor": [0, 0, 0, 1], "m_Sun": null},
  "objects": [
    {"name": "Plane", "scale": [4, 1, 4], "components": [
        {"class": "MeshFilter", "m_Mesh": "builtin:Plane"}, {"class": "MeshRenderer", "m_Materials": ["Plane"]}]},
    {"name": "Camera", "position": [0, 10, 0], "rotation": [90, 0, 0], "components": [
        {"class": "Camera", "m_ClearFlags": 2, "m_BackGroundColor": [0, 0, 0, 1], "orthographic": true,
         "orthographic size": 10, "near clip plane": 0.3, "far clip plane": 100, "m_RenderingPath": 1}]},
    {"name": "Lamp", "components": [{"class": "Light", "m_Enabled": false, "m_Type": 2, "m_Range": 3, "m_Intensity": 1}]},
    {"name": "Glow", "components": [
        {"class": "ParticleSystem", "playOnAwake": false,
         "InitialModule": {"startLifetime": {"scalar": 100}, "startSpeed": {"scalar": 0}, "gravityModifier": {"scalar": 0}},
         "ShapeModule": {"enabled": false}, "EmissionModule": {"enabled": false},
         "LightsModule": {"enabled": )") +
           (lightsOn ? "true" : "false") + R"(, "ratio": 1, "light": "Lamp", "range": false}},
        {"class": "ParticleSystemRenderer", "m_Materials": ["Sparkle"]}]},
    {"name": "Probe", "components": [{"class": "GlowProbe", "glow": "Glow"}]}
]})";
}

bool RunGlow(bool lightsOn, bool windowed, FrameCapture::CapturedFrame& frame, std::string& log)
{
    GameScratch scratch;
    EXPECT_FALSE(scratch.Folder().empty());
    scratch.Write("game.json", R"({"productName": "Glow", "screenWidth": 640, "screenHeight": 480, "scenes": ["Main"]})");
    scratch.Write("Scripts/GlowProbe.cs", kGlowProbeScript);
    scratch.Write("Scenes/Main.json", GlowScene(lightsOn));
    scratch.Write("Assets/Plane.mat.json", R"({"shader": "Standard", "properties": {"_Color": [0.5, 0.5, 0.5, 1]}})");
    scratch.Write("Assets/Sparkle.mat.json", R"({"shader": "Sprites/Default", "properties": {"_Color": [0, 0, 0, 1]}})");
    std::string messages;
    if (!scratch.Build(scratch.Game(), messages))
    {
        ADD_FAILURE() << messages;
        return false;
    }
    const int status = scratch.Run(60, false, windowed);
    log = ReadGameText(scratch.Log());
    if (status != 0)
    {
        ADD_FAILURE() << "exit " << status << "\n" << log;
        return false;
    }
    std::string why;
    if (!FrameCapture::ReadPng(scratch.Data() + "/Glow.png", frame, why))
    {
        ADD_FAILURE() << why << log;
        return false;
    }
    return true;
}

// The centre brightened by at least half the light's term there, pixels beyond its range as dark.
void ExpectGlow(bool windowed)
{
    FrameCapture::CapturedFrame lit, dark;
    std::string litLog, darkLog;
    ASSERT_TRUE(RunGlow(true, windowed, lit, litLog));
    ASSERT_TRUE(RunGlow(false, windowed, dark, darkLog));
    EXPECT_NE(litLog.find("glow count 1"), std::string::npos) << litLog;
    EXPECT_EQ(litLog.find("Exception"), std::string::npos) << litLog;
    ASSERT_EQ(lit.width, 640u);
    ASSERT_EQ(lit.height, 480u);
    // The light's term at the centre, straight below it: "Standard" grey 0.5 (smoothness 0.5)
    // lit along the normal, seen along it, times the attenuation at d² / range² = 0.25 / 9.
    const FrameCapture::V3 up{0, 1, 0};
    const double term = FrameCapture::StandardDielectricDirect({0.5, 0.5, 0.5}, 0.5, up, up, up)[0] *
                        FrameCapture::AttenuationCurve(0.25 / 9.0);
    const double contribution = 255.0 * std::min(term, 1.0);
    // 24 pixels per unit: the centre, and points 6 or more units away (outside the range of 3).
    const std::array<int, 3> centreLit = lit.At(320, 240), centreDark = dark.At(320, 240);
    EXPECT_GE(centreLit[0] - centreDark[0], int(contribution * 0.5)) << "lit " << centreLit[0] << " dark "
                                                                     << centreDark[0] << " term " << contribution;
    for (const auto& [x, y] : {std::pair{464, 240}, std::pair{320, 96}, std::pair{100, 400}})
        for (int c = 0; c < 3; ++c)
            EXPECT_LE(std::abs(lit.At(x, y)[size_t(c)] - dark.At(x, y)[size_t(c)]), 2) << x << "," << y;
}
} // namespace

TEST(ParticleGlowRun, AParticleLightBrightensThePlaneUnderItAndNothingOutsideItsRange)
{
    ExpectGlow(false);
}

TEST(ParticleGlowWindowed, AParticleLightBrightensThePlaneUnderItAndNothingOutsideItsRange)
{
    if (std::getenv("PARTICLE_GLOW_X11_INNER") == nullptr)
    {
        if (std::system("command -v xvfb-run > /dev/null 2>&1") != 0)
            GTEST_SKIP() << "no xvfb-run";
        char self[4096] = {};
        ASSERT_GT(readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
        std::string pattern = TemporaryPath("nimbo-particle-glow-XXXXXX");
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        const std::string inner = std::string(pattern) + "/inner.txt";
        const std::string command = std::string("PARTICLE_GLOW_X11_INNER=1 xvfb-run -a -s '-screen 0 1024x768x24' '") +
                                    self + "' --gtest_filter=ParticleGlowWindowed.* > '" + inner + "' 2>&1";
        const int status = std::system(command.c_str());
        const std::string text = ReadGameText(inner);
        std::error_code error;
        std::filesystem::remove_all(pattern, error);
        std::printf("%s", text.c_str());
        EXPECT_EQ(status, 0) << text;
        return;
    }
    ExpectGlow(true);
}
