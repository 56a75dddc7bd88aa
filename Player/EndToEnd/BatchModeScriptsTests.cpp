// The player executable in batch mode on a data folder our builder writes: the scene's script
// runs through its lifecycle, a coroutine and real frames, and asks the player to quit.
#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
namespace fs = std::filesystem;

std::string s_Data;
core::string s_ScriptingDataFolder;
// The scene script's class; it has a quitAfterUpdates field.
const char* s_Script = "LifecycleProbe";
// Named user layers of the folder's tag manager.
std::vector<std::pair<int32_t, core::string>> s_Layers;

core::string ScriptingDataFolder()
{
    return s_ScriptingDataFolder;
}

LocalFileSystemHandlerInterface* MakeLocalHandler()
{
    return NIMBO_NEW(LocalFileSystemHandler, kMemFile);
}

// The scene of the tag test: the root "Root" tagged "Enemy", its child "Child" with the tag
// probe, the inactive grandchild "Grandchild".
void DescribeTaggedScene(DataFolderDescription& description)
{
    description.scripting.scripts = {{"SceneTagProbe", "", "Assembly - Scripts.dll"}};
    description.tags = {"Enemy"};
    description.rootTags = {"Enemy"};
    description.gameObjects = {R"({"name": "Child"})", R"({"name": "Grandchild", "parent": "Child", "active": false})"};
    description.describedComponents = {{0, R"({"class": "SceneTagProbe"})", 0}};
}
// The 2D scene: the root "Root" at y = 3 with a Rigidbody2D (dynamic, mass 1), a 1 x 1 box and
// the falling-body probe; "Root 1" at the origin with a 10 x 1 box and no rigidbody (on the
// ground body); "Root 2" at (3, 2) with a Rigidbody2D and a circle.
void DescribeFallingScene(DataFolderDescription& description)
{
    description.scripting.scripts = {{"FallingBodyProbe", "", "Assembly - Scripts.dll"}};
    description.rootCount = 3;
    description.rootPositions = {Vector3f(0.0f, 3.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f), Vector3f(3.0f, 2.0f, 0.0f)};
    description.describedComponents = {{0, R"({"class": "FallingBodyProbe"})"},
                                       {0, R"({"class": "Rigidbody2D"})"},
                                       {0, R"({"class": "BoxCollider2D"})"},
                                       {1, R"({"class": "BoxCollider2D", "m_Size": [10, 1]})"},
                                       {2, R"({"class": "Rigidbody2D"})"},
                                       {2, R"({"class": "CircleCollider2D"})"}};
}

// The 2D contact scene: "Root" at (0, 3) a dynamic box with the contact logger; "Root 1" the
// 10 x 1 ground box at the origin without rigidbody; "Root 2" at (3, 3.5) a dynamic circle with
// the logger, above "Root 3", a 2 x 0.5 trigger box at (3, 2.25) on the ground body.
void DescribeContactScene(DataFolderDescription& description)
{
    description.scripting.scripts = {{"ContactLogger", "", "Assembly - Scripts.dll"}};
    description.rootCount = 4;
    description.rootPositions = {Vector3f(0.0f, 3.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f), Vector3f(3.0f, 3.5f, 0.0f),
                                 Vector3f(3.0f, 2.25f, 0.0f)};
    description.describedComponents = {{0, R"({"class": "ContactLogger"})"},
                                       {2, R"({"class": "ContactLogger"})"},
                                       {0, R"({"class": "Rigidbody2D"})"},
                                       {0, R"({"class": "BoxCollider2D"})"},
                                       {1, R"({"class": "BoxCollider2D", "m_Size": [10, 1]})"},
                                       {2, R"({"class": "Rigidbody2D"})"},
                                       {2, R"({"class": "CircleCollider2D"})"},
                                       {3, R"({"class": "BoxCollider2D", "m_Size": [2, 0.5], "m_IsTrigger": true})"}};
}

// The 3D falling scene: "Root" at y = 10 with a Rigidbody (mass 1, drag 0) and the 3D falling
// probe; "Root 1" at (3, 10) the same with a ConstantForce of (0, 9.81, 0) on its body.
void DescribeFalling3DScene(DataFolderDescription& description)
{
    description.scripting.scripts = {{"FallingBody3DProbe", "", "Assembly - Scripts.dll"}};
    description.rootCount = 2;
    description.rootPositions = {Vector3f(0.0f, 10.0f, 0.0f), Vector3f(3.0f, 10.0f, 0.0f)};
    description.describedComponents = {{0, R"({"class": "FallingBody3DProbe"})"},
                                       {1, R"({"class": "FallingBody3DProbe"})"},
                                       {0, R"({"class": "Rigidbody"})"},
                                       {1, R"({"class": "Rigidbody"})"},
                                       {1, R"({"class": "ConstantForce", "m_Force": [0, 9.81, 0]})"}};
}

// Replaces the scene of the one-script description when set.
void (*s_Describe)(DataFolderDescription&) = nullptr;

// Runs in a child process: the builder loads the managed runtime to write the script's fields.
int WriteFolder()
{
    EnsurePlayerClassesInitialized();
    SetFileSystem(NIMBO_NEW(FileSystem, kMemFile, MakeLocalHandler()));
    s_ScriptingDataFolder = s_Data.c_str();
    SetScriptingDataFolderFunction(&ScriptingDataFolder);
    DataFolderDescription description;
    description.scripting.enabled = true;
    description.scripting.runtimeLibrary = MONO_SHIM_PATH;
    description.scripting.corlib = MONO_CORLIB_PATH;
    description.scripting.engineAssembly = ENGINE_ASSEMBLY_PATH;
    description.scripting.gameAssemblies = {SCRIPTS_ASSEMBLY_PATH};
    description.scripting.scripts = {{s_Script, "", "Assembly - Scripts.dll"}};
    description.rootCount = 1;
    description.describedComponents = {{0, Format(R"({"class": "%s", "quitAfterUpdates": 3})", s_Script)}};
    description.layers = s_Layers;
    if (s_Describe != nullptr)
        s_Describe(description);
    core::string error;
    if (!WriteDataFolder(s_Data.c_str(), description, &error))
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class BatchModeScripts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_Script = "LifecycleProbe";
        WriteDataFolderAndCopyPlayer();
    }
    void WriteDataFolderAndCopyPlayer()
    {
        std::string pattern = TemporaryPath("nimbo-batch-scripts-XXXXXX");
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_Folder = pattern;
        m_Player = m_Folder + "/Probe";
        s_Data = m_Folder + "/Probe_Data";
        fs::copy_file(PLAYER_EXECUTABLE, m_Player);
        // Each child copies the built-in shaders' records this process keeps rather than compiling them.
        PrepareBuiltinShaderRecords();
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            std::fflush(stdout);
            _exit(WriteFolder());
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    void TearDown() override
    {
        std::error_code error;
        fs::remove_all(m_Folder, error);
    }

    // The exit status, or -1 when the player had to be killed after the limit.
    int Run(const std::vector<std::string>& arguments, int limitSeconds)
    {
        const std::string out = m_Folder + "/stdout.txt";
        const pid_t child = fork();
        if (child == 0)
        {
            if (chdir(m_Folder.c_str()) != 0 || !freopen(out.c_str(), "w", stdout))
                _exit(100);
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            // The audio kit's capture tap: a file appears once the audio manager opens the kit.
            setenv("NIMBO_AUDIO_CAPTURE", (m_Folder + "/capture.wav").c_str(), 1);
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            unsetenv("NIMBO_LOG_FILE");
            std::vector<char*> argv{m_Player.data()};
            for (const std::string& argument : arguments)
                argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            execv(m_Player.c_str(), argv.data());
            _exit(101);
        }
        int status = 0;
        for (int waited = 0; waited < limitSeconds * 100; ++waited)
        {
            if (waitpid(child, &status, WNOHANG) == child)
            {
                m_Stdout = ReadFile(out);
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            usleep(10000);
        }
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        m_Stdout = ReadFile(out);
        return -1;
    }

    std::string m_Folder;
    std::string m_Player;
    std::string m_Stdout;
};

// Each expected line after the previous one; "FixedUpdate" lines may fall between frames.
void ExpectLinesInOrder(const std::string& log, const std::vector<std::string>& lines)
{
    size_t at = 0;
    for (const std::string& line : lines)
    {
        const size_t found = log.find("\n" + line + "\n", at == 0 ? 0 : at - 1);
        ASSERT_NE(found, std::string::npos) << "missing in order: " << line << "\n" << log;
        at = found + line.size() + 2;
    }
}

TEST_F(BatchModeScripts, TheSceneScriptRunsItsLifecycleAndCoroutineAndQuitsOnRequest)
{
    const std::string log = m_Folder + "/player.log";
    ASSERT_EQ(Run({"-batchmode", "-logfile", log}, 60), 0) << m_Stdout << ReadFile(log);
    const std::string text = "\n" + ReadFile(log);
    ExpectLinesInOrder(text, {"Initialize engine version: 5.5.0f3 (38b4efef76f0)", "Begin MonoManager ReloadAssembly",
                              "Loading " + s_Data + "/Managed/NimboEngine.dll into Nimbo Child Domain",
                              "Loading " + s_Data + "/Managed/Assembly - Scripts.dll into Nimbo Child Domain",
                              "Awake", "OnEnable", "Start", "coroutine step 0", "FixedUpdate", "Update 1",
                              "LateUpdate 1", "Update 2", "coroutine step 1", "LateUpdate 2", "Update 3",
                              "coroutine step 2", "LateUpdate 3", "OnApplicationQuit", "OnDisable", "OnDestroy"});
    EXPECT_EQ(text.find("\nUpdate 4\n"), std::string::npos) << text;
    // The runtime's clean-up finds every thread it started parked (it used to wait 2 s for one).
    EXPECT_EQ((text + m_Stdout).find("Waiting on threads to park on joinable thread list timed out."), std::string::npos)
        << text;
    // The quit tears the engine down in an order the object system accepts: nothing it holds back
    // (the renderers' identity transform) is destroyed before it is let go.
    EXPECT_EQ((text + m_Stdout).find("is not allowed at this time."), std::string::npos) << text;
    // One binding of each registered library, called from the script's Start.
    EXPECT_NE(text.find("\nbindings: probes 1, transform True, position 1 2 3\n"), std::string::npos) << text;
    // Printed before the player settings chose the log, so only on standard output.
    EXPECT_NE(m_Stdout.find("Mono path[0] = '" + s_Data + "/Managed'"), std::string::npos) << m_Stdout;
    EXPECT_EQ(text.find("Mono path[0]"), std::string::npos);
    // The physics manager's default settings load without complaint, over a kit that started.
    EXPECT_EQ(text.find("The default contact offset must be greater than zero"), std::string::npos) << text;
    EXPECT_EQ(text.find("Couldn't load physics"), std::string::npos) << text;
    // The folder's default audio manager opens the kit at start-up, so its capture is written.
    EXPECT_TRUE(fs::exists(m_Folder + "/capture.wav"));
}

// The folder's physics manager stores a contact offset of 0 and a solver count of 300.
class BatchModePhysicsSettings : public BatchModeScripts
{
protected:
    void SetUp() override
    {
        s_Describe = [](DataFolderDescription& description) {
            description.physicsDefaultContactOffset = 0.0f;
            description.physicsSolverIterations = 300;
        };
        WriteDataFolderAndCopyPlayer();
        s_Describe = nullptr;
    }
};

TEST_F(BatchModePhysicsSettings, AStoredContactOffsetOfZeroIsRefusedOnceAndThePlayerRunsOn)
{
    const std::string log = m_Folder + "/player.log";
    ASSERT_EQ(Run({"-batchmode", "-logfile", log}, 60), 0) << m_Stdout << ReadFile(log);
    const std::string text = ReadFile(log);
    size_t count = 0;
    for (size_t at = text.find("The default contact offset must be greater than zero"); at != std::string::npos;
         at = text.find("The default contact offset must be greater than zero", at + 1))
        ++count;
    EXPECT_EQ(count, 1u) << text;
    EXPECT_EQ(text.find("Couldn't load physics"), std::string::npos) << text;
    ExpectLinesInOrder("\n" + text, {"Start", "Update 3", "OnApplicationQuit"});
}

// The scene script fixes the frame length with Time.captureFramerate = 50 and moves its
// transform by Time.deltaTime each Update for three frames.
class BatchModeTime : public BatchModeScripts
{
protected:
    void SetUp() override
    {
        s_Script = "TimeMover";
        WriteDataFolderAndCopyPlayer();
    }
};

TEST_F(BatchModeTime, TheSceneScriptMovesItsTransformByTheCapturedFrameTime)
{
    const std::string log = m_Folder + "/player.log";
    ASSERT_EQ(Run({"-batchmode", "-logfile", log}, 60), 0) << m_Stdout << ReadFile(log);
    std::istringstream lines(ReadFile(log));
    struct Logged
    {
        int frame;
        double time, x;
    };
    std::vector<Logged> frames;
    for (std::string line; std::getline(lines, line);)
    {
        Logged logged{};
        if (std::sscanf(line.c_str(), "frame %d time %lf x %lf", &logged.frame, &logged.time, &logged.x) == 3)
            frames.push_back(logged);
    }
    ASSERT_EQ(frames.size(), 3u) << ReadFile(log);
    for (size_t i = 1; i < frames.size(); ++i)
    {
        EXPECT_EQ(frames[i].frame, frames[i - 1].frame + 1) << i;
        EXPECT_NEAR(frames[i].time - frames[i - 1].time, 0.02, 1e-9) << i;
        EXPECT_NEAR(frames[i].x - frames[i - 1].x, 0.02, 1e-9) << i;
    }
    // Every frame was 0.02 s long, the first included: the position is the time.
    EXPECT_NEAR(frames[0].x, 0.02, 1e-9);
    EXPECT_NEAR(frames[0].time, frames[0].x, 1e-9);
}

class BatchModeTaggedScene : public BatchModeScripts
{
protected:
    void SetUp() override
    {
        s_Describe = &DescribeTaggedScene;
        WriteDataFolderAndCopyPlayer();
        s_Describe = nullptr;
    }
};

TEST_F(BatchModeTaggedScene, TheScriptFindsByTagComparesDeactivatesAndTheDestroyedObjectGoesAPassLater)
{
    const std::string log = m_Folder + "/player.log";
    ASSERT_EQ(Run({"-batchmode", "-logfile", log}, 60), 0) << m_Stdout << ReadFile(log);
    const std::string text = "\n" + ReadFile(log);
    ExpectLinesInOrder(text, {"found by tag Root", "root compares True, child compares False, child tag Untagged",
                              "grandchild Grandchild self False in hierarchy False, found by name False", "tagged 2",
                              "tagged after deactivating 1", "destroyed later: True Doomed (NimboEngine.GameObject)",
                              "update 1: doomed gone null", "update 2: doomed gone null", "update 3: doomed gone null"});
}

// The scene script seeds the shared generator, logs three draws and a few math answers as bits,
// and quits; the folder's tag manager names layer 8 ("Water" is a built-in layer's name).
class BatchModeMath : public BatchModeScripts
{
protected:
    void SetUp() override
    {
        s_Script = "MathLogger";
        s_Layers = {{8, "River"}};
        WriteDataFolderAndCopyPlayer();
        s_Layers.clear();
    }
};

int32_t Bits(float value)
{
    int32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

TEST_F(BatchModeMath, TheSceneScriptLogsTheSeededDrawsAndTheMathAnswers)
{
    const std::string log = m_Folder + "/player.log";
    ASSERT_EQ(Run({"-batchmode", "-logfile", log}, 60), 0) << m_Stdout << ReadFile(log);
    const std::string text = ReadFile(log);
    // The generator's rule, written out: seeding, xorshift-128 steps, the low 23 bits scaled.
    uint32_t x = 42, y = x * 1812433253u + 1u, z = y * 1812433253u + 1u, w = z * 1812433253u + 1u;
    auto value = [&] {
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        return static_cast<float>((w & 0x7fffffu) * 1.1920930376163597e-07);
    };
    const float a = value(), b = value(), c = value();
    const std::string draws = "random " + std::to_string(Bits(a)) + " " + std::to_string(Bits(b)) + " " + std::to_string(Bits(c));
    EXPECT_NE(text.find(draws + "\n"), std::string::npos) << draws << "\n" << text;
    // The turn of +z onto up: (-sqrt(1/2), 0, 0, sqrt(1/2)).
    const float half = std::sqrt(0.5f);
    int32_t look[4] = {};
    const size_t at = text.find("look ");
    ASSERT_NE(at, std::string::npos) << text;
    ASSERT_EQ(std::sscanf(text.c_str() + at, "look %d %d %d %d", &look[0], &look[1], &look[2], &look[3]), 4);
    const float expected[4] = {-half, 0.0f, 0.0f, half};
    for (int i = 0; i < 4; ++i)
    {
        float component = 0.0f;
        std::memcpy(&component, &look[i], sizeof(component));
        EXPECT_NEAR(component, expected[i], 1e-6f) << i;
    }
    EXPECT_NE(text.find("closest 8\n"), std::string::npos) << text;
    EXPECT_NE(text.find("ease " + std::to_string(Bits(0.15625f)) + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("layer8 River\n"), std::string::npos) << text;
}
// The scene's root holds a camera beside the DebugLogger script.
void DescribeDebugLogScene(DataFolderDescription& description)
{
    description.describedComponents.push_back({0, R"({"class": "Camera"})"});
}

class BatchModeDebugLog : public BatchModeScripts
{
protected:
    void SetUp() override
    {
        s_Script = "DebugLogger";
        s_Describe = &DescribeDebugLogScene;
        WriteDataFolderAndCopyPlayer();
        s_Describe = nullptr;
    }
};

// Each script message names the bindings source; warnings and errors are decorated whatever the
// policy, and the callback heard each severity as its own type. The culling group kept its four
// spheres on the camera over a frame, and once disposed leaves nothing for its finalizer (or the
// shutdown) to report.
TEST_F(BatchModeDebugLog, TheScriptsMessagesReachTheLogWithTheirSeveritiesAndTheParsedColour)
{
    const std::string log = m_Folder + "/player.log";
    ASSERT_EQ(Run({"-batchmode", "-logfile", log}, 60), 0) << m_Stdout << ReadFile(log);
    const std::string text = "\n" + ReadFile(log);
    ExpectLinesInOrder(text, {"severity log", "severity warning", "(Filename: DebugBindings.gen Line: 51)",
                              "severity error", "(Filename: DebugBindings.gen Line: 51)", "heard Log Warning Error",
                              "colour True 0 255 0 128 00FF0080",
                              "culling group on camera True spheres 4 visible 0000 events 0"});
    EXPECT_EQ(text.find("Culling group was not disposed"), std::string::npos) << text;
}

// Set for the windowed pixel run of TextureLogger.
int32_t s_TexturePixelRun = 0;

Texture2D* NewSceneTexture(const char* name, int size)
{
    Texture2D* texture = static_cast<Texture2D*>(
        Object::Produce(TypeOf<Texture2D>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    texture->Reset();
    texture->SetName(name);
    texture->InitTexture(size, size, kTexFormatRGBA32, 0, 1, -1, 0);
    // Kept by the writing process until it exits.
    return texture;
}

// The scene holds two readable textures, "Checker" (4 x 4, its first pixel (64, 128, 192, 255))
// and "Fill" (8 x 8); the scene script is TextureLogger with its pixelRun field.
void DescribeTextureScene(DataFolderDescription& description)
{
    Texture2D* checker = NewSceneTexture("Checker", 4);
    checker->SetPixel(0, 0, 0, ColorRGBAf(64 / 255.0f, 128 / 255.0f, 192 / 255.0f, 1.0f));
    description.levelObjects = {checker, NewSceneTexture("Fill", 8)};
    description.describedComponents = {
        {0, Format(R"({"class": "TextureLogger", "quitAfterUpdates": 3, "pixelRun": %d})",
                   int(s_TexturePixelRun))}};
}

class BatchModeTexture : public BatchModeScripts
{
protected:
    void SetUp() override
    {
        s_Script = "TextureLogger";
        s_Describe = &DescribeTextureScene;
        WriteDataFolderAndCopyPlayer();
        s_Describe = nullptr;
    }
};

TEST_F(BatchModeTexture, TheSceneScriptReadsItsTextureAndTakesATemporaryRenderTexture)
{
    const std::string log = m_Folder + "/player.log";
    ASSERT_EQ(Run({"-batchmode", "-logfile", log}, 60), 0) << m_Stdout << ReadFile(log);
    ExpectLinesInOrder("\n" + ReadFile(log), {"texture 4x4", "pixel 64 128 192 255", "png True", "builtin True True",
                                              "temporary 64x32 depth 16", "released"});
}

class WindowedTexturePixels : public BatchModeTexture
{
protected:
    void SetUp() override
    {
        s_TexturePixelRun = 1;
        BatchModeTexture::SetUp();
        s_TexturePixelRun = 0;
    }
};

// Windowed under SDL's dummy video driver the player renders with the OpenGL device on llvmpipe
// through EGL. Graphics.Blit is not built yet: the script copies the filled texture into the
// render texture with Graphics.CopyTexture instead, and reads the active target back.
TEST_F(WindowedTexturePixels, ACopiedColourReadsBackFromTheActiveRenderTexture)
{
    const std::string log = m_Folder + "/player.log";
    ASSERT_EQ(Run({"-popupwindow", "-logfile", log}, 120), 0) << m_Stdout << ReadFile(log);
    const std::string text = ReadFile(log);
    ASSERT_NE(text.find("OPENGL LOG: Creating OpenGL"), std::string::npos) << text;
    EXPECT_NE(text.find("\nfill native True\n"), std::string::npos) << "the GL texture name" << text;
    const size_t at = text.find("\ncentre ");
    ASSERT_NE(at, std::string::npos) << text;
    int centre[4] = {};
    ASSERT_EQ(std::sscanf(text.c_str() + at, "\ncentre %d %d %d %d", &centre[0], &centre[1], &centre[2], &centre[3]),
              4);
    const int expected[4] = {51, 102, 153, 255};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(centre[i], expected[i], 1) << i << "\n" << text;
}

// The 2D scene of the builder through the player: the probe's box falls onto the static box and
// rests on it at y = 1 (its half height over the ground box's top), its velocity read each
// FixedUpdate, until the probe quits after 3 s.
class BatchModeFallingBody3D : public BatchModeScripts
{
protected:
    void SetUp() override
    {
        s_Describe = &DescribeFalling3DScene;
        WriteDataFolderAndCopyPlayer();
        s_Describe = nullptr;
    }
};

TEST_F(BatchModeFallingBody3D, TheBodyFallsAsTheIntegratorGivesAndTheConstantForceHoldsTheOtherUp)
{
    const std::string log = m_Folder + "/player.log";
    ASSERT_EQ(Run({"-batchmode", "-logfile", log}, 60), 0) << m_Stdout << ReadFile(log);
    std::istringstream lines(ReadFile(log));
    std::vector<double> falling, floating;
    for (std::string line; std::getline(lines, line);)
    {
        // "height Root 1 y" for the held body, "height Root y" for the falling one.
        const std::string held = "height Root 1 ", fell = "height Root ";
        if (line.compare(0, held.size(), held) == 0)
            floating.push_back(std::atof(line.c_str() + held.size()));
        else if (line.compare(0, fell.size(), fell) == 0)
            falling.push_back(std::atof(line.c_str() + fell.size()));
    }
    // 1 s of 0.02 s steps, each logged before its physics step.
    ASSERT_GE(falling.size(), 50u) << ReadFile(log);
    ASSERT_LE(falling.size(), 52u) << ReadFile(log);
    ASSERT_EQ(floating.size(), falling.size());
    for (size_t k = 0; k < falling.size(); ++k)
    {
        const double expected = 10.0 - 9.81 * 0.02 * 0.02 * static_cast<double>(k * (k + 1)) / 2.0;
        EXPECT_NEAR(falling[k], expected, 0.001) << k;
        EXPECT_NEAR(floating[k], 10.0, 0.001) << k;
    }
    EXPECT_NEAR(falling[50], 5.0, 0.01);
}

class BatchModeFallingBody : public BatchModeScripts
{
protected:
    void SetUp() override
    {
        s_Script = "FallingBodyProbe";
        s_Describe = &DescribeFallingScene;
        WriteDataFolderAndCopyPlayer();
        s_Describe = nullptr;
    }
};

TEST_F(BatchModeFallingBody, TheBoxFallsOntoTheGroundBoxAndComesToRestAtOne)
{
    const std::string log = m_Folder + "/player.log";
    ASSERT_EQ(Run({"-batchmode", "-logfile", log}, 60), 0) << m_Stdout << ReadFile(log);
    std::istringstream lines(ReadFile(log));
    struct Logged
    {
        double y, vx, vy;
        std::string sleeping;
    };
    std::vector<Logged> steps;
    for (std::string line; std::getline(lines, line);)
    {
        Logged logged{};
        char sleeping[16] = {};
        if (std::sscanf(line.c_str(), "fall y %lf velocity %lf %lf sleeping %15s", &logged.y, &logged.vx, &logged.vy,
                        sleeping) == 4)
        {
            logged.sleeping = sleeping;
            steps.push_back(logged);
        }
    }
    // 3 s of 0.02 s steps.
    ASSERT_GE(steps.size(), 150u) << ReadFile(log);
    ASSERT_LE(steps.size(), 152u) << ReadFile(log);
    // Gravity pulls it down from the start: the heights fall and the speed grows downwards.
    EXPECT_NEAR(steps[0].y, 3.0, 0.01);
    for (size_t i = 1; i < 20; ++i)
    {
        EXPECT_LT(steps[i].y, steps[i - 1].y) << i;
        EXPECT_LT(steps[i].vy, steps[i - 1].vy) << i;
    }
    const Logged& last = steps.back();
    EXPECT_NEAR(last.y, 1.0, 0.02) << ReadFile(log);
    EXPECT_NEAR(last.vy, 0.0, 0.01);
    EXPECT_NEAR(last.vx, 0.0, 0.01);
    EXPECT_EQ(last.sleeping, "True");
}

// The 2D contact scene of the builder through the player: the scripts on the box and the circle
// hear, once each and in this order, the circle entering the trigger, the box and then the circle
// landing on the ground with one or two points; then Stays only while awake, and no collision
// Exit for the resting bodies, until the loggers quit after 3 s.
class BatchModeContacts : public BatchModeScripts
{
protected:
    void SetUp() override
    {
        s_Script = "ContactLogger";
        s_Describe = &DescribeContactScene;
        WriteDataFolderAndCopyPlayer();
        s_Describe = nullptr;
    }
};

TEST_F(BatchModeContacts, TheBoxAndCircleScriptsHearTheTriggerAndTheLandingsOnceThenStaysWhileAwake)
{
    const std::string log = m_Folder + "/player.log";
    ASSERT_EQ(Run({"-batchmode", "-logfile", log}, 60), 0) << m_Stdout << ReadFile(log);
    struct Logged
    {
        std::string receiver, message, other;
        int points;
        double x, y;
        bool awake;
    };
    std::vector<Logged> logged;
    std::istringstream lines(ReadFile(log));
    for (std::string line; std::getline(lines, line);)
    {
        // "contact <receiver>: <message> [<other>] [<points>] at <x> <y> awake <True|False>"
        if (line.rfind("contact ", 0) != 0)
            continue;
        const size_t colon = line.find(": ");
        const size_t at = line.rfind(" at ");
        ASSERT_NE(colon, std::string::npos) << line;
        ASSERT_NE(at, std::string::npos) << line;
        Logged entry{};
        entry.receiver = line.substr(8, colon - 8);
        std::string text = line.substr(colon + 2, at - colon - 2);
        char awake[8] = {};
        ASSERT_EQ(std::sscanf(line.c_str() + at, " at %lf %lf awake %7s", &entry.x, &entry.y, awake), 3) << line;
        entry.awake = std::string(awake) == "True";
        const size_t space = text.find(' ');
        entry.message = text.substr(0, space);
        if (space != std::string::npos)
            entry.other = text.substr(space + 1);
        if (entry.message.rfind("OnCollision", 0) == 0 && entry.message != "OnCollisionExit2D")
        {
            const size_t last = entry.other.rfind(' ');
            entry.points = std::atoi(entry.other.c_str() + last + 1);
            entry.other = entry.other.substr(0, last);
        }
        logged.push_back(entry);
    }
    const std::string all = ReadFile(log);

    // The Enters, once each and in the order they happen.
    std::vector<const Logged*> enters;
    for (const Logged& entry : logged)
        if (entry.message == "OnCollisionEnter2D" || entry.message == "OnTriggerEnter2D")
            enters.push_back(&entry);
    ASSERT_EQ(enters.size(), 3u) << all;
    EXPECT_EQ(enters[0]->receiver, "Root 2");
    EXPECT_EQ(enters[0]->message, "OnTriggerEnter2D");
    EXPECT_EQ(enters[0]->other, "Root 3");
    EXPECT_NEAR(enters[0]->y, 3.0, 0.1) << "the circle's bottom reaches the trigger's top";
    EXPECT_EQ(enters[1]->receiver, "Root");
    EXPECT_EQ(enters[2]->receiver, "Root 2");
    for (const Logged* landing : {enters[1], enters[2]})
    {
        EXPECT_EQ(landing->message, "OnCollisionEnter2D");
        EXPECT_EQ(landing->other, "Root 1");
        EXPECT_GE(landing->points, 1);
        EXPECT_LE(landing->points, 2);
        EXPECT_NEAR(landing->y, 1.0, 0.1) << landing->receiver << " rests its half height over the ground's top";
    }

    // Stays only while awake and after the Enter; no collision Exit; both asleep at the end.
    int stays[2] = {0, 0};
    bool entered[2] = {false, false};
    for (const Logged& entry : logged)
    {
        const int side = entry.receiver == "Root" ? 0 : 1;
        if (entry.message == "OnCollisionEnter2D")
            entered[side] = true;
        if (entry.message != "OnCollisionStay2D")
            continue;
        EXPECT_TRUE(entered[side]) << entry.receiver;
        EXPECT_TRUE(entry.awake) << entry.receiver << " at " << entry.y;
        EXPECT_EQ(entry.other, "Root 1");
        ++stays[side];
    }
    EXPECT_EQ(all.find("OnCollisionExit2D"), std::string::npos) << all;
    for (int side = 0; side < 2; ++side)
    {
        EXPECT_GT(stays[side], 0) << side;
        EXPECT_LT(stays[side], 120) << side << ": the Stays stop when the body sleeps";
    }
    int finals = 0;
    for (const Logged& entry : logged)
        if (entry.message == "final")
        {
            ++finals;
            EXPECT_FALSE(entry.awake) << entry.receiver;
            EXPECT_NEAR(entry.y, 1.0, 0.02) << entry.receiver;
        }
    EXPECT_EQ(finals, 2) << all;
}
} // namespace
