// The wave's game, Examples/Impacts, as a game maker wrote it (a text scene and two C# scripts):
// crates dropped from a fixed seed fall onto a ground, each first touch emits sparks and counts on
// the screen, and frame 240 is captured. The real player runs it offscreen (SDL's dummy driver,
// the OpenGL device over EGL on Mesa); the test checks the log against values it works out from
// the scene's own parameters: every crate landed and rests flat on the ground, each first touch
// came when a free fall from its drop height ends, its sparks show around the contact and are
// gone a second later, and the game plays the same to the last bit with fewer workers.
#include "Player/EndToEnd/AudioRunSupport.h"
#include "Player/EndToEnd/GameFolderRunSupport.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <sched.h>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// The scene's parameters (Examples/Impacts/Scenes/Main.json and Scripts/Spawner.cs).
constexpr int kCrates = 10;
constexpr int kFramesPerCrate = 15;
constexpr double kFrameRate = 30.0;
constexpr double kGravity = 9.81;
constexpr double kHalfSide = 0.5;     // the crates are unit cubes
constexpr double kGroundHalf = 10.0;  // a 10 x 10 plane scaled by 2
constexpr double kLowest = 5.0, kHighest = 10.0;
// The camera (position, 45 degrees down, vertical field of view 60 degrees, 320 x 240) and the
// sparks: speed 3 for 0.5 s, size 0.3, drawn in the spark material's yellow (1, 0.9, 0).
constexpr double kCameraY = 14.0, kImpactsCameraZ = -14.0, kPitch = 45.0, kFieldOfView = 60.0;
constexpr unsigned kWidth = 320, kHeight = 240;
constexpr double kBurstRadius = 3.0 * 0.5 + 0.3;
constexpr int kBurstFrames = 15;
constexpr int kCalmAfter = 30;
// The light and the surfaces: flat ambient 0.2, a white sun of intensity 1 turned (45, 180, 0)
// (shining toward the camera, so each crate's shadow falls on the ground in front of it),
// the crates "Standard" (0.8, 0.5, 0.2) with smoothness 0.
constexpr double kImpactsAmbient = 0.2, kSunPitch = 45.0, kSunYaw = 180.0;
const std::array<double, 3> kCrateAlbedo = {0.8, 0.5, 0.2};
constexpr double kCrateSmoothness = 0.0;
constexpr double kGroundAlbedo = 0.5;

// The counter: a GUIText in the built-in font (the builder's DejaVu Sans) at 16 pixels.
constexpr const char* kCounterFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kCounterFontSize = 16;

// The tick each first touch plays once (Assets/Tick.wav, written here by the kit's wave writer and
// shipped as the same bytes): 50 ms of a 1 kHz sine at 0.8, at the output's 48 kHz, on the
// camera's source (beside its listener, so heard centred and unattenuated) at volume 0.5.
constexpr int kAudioRate = 48000;
constexpr double kTickHz = 1000.0, kTickAmplitude = 0.8, kSourceVolume = 0.5;
constexpr int kTickFrames = kAudioRate / 20;
// The game's mixing block (game.json's "m_DSPBufferSize"), in frames.
constexpr int kMixBlock = 1024;

std::string TickWave()
{
    return AudioRunWaveText(AudioRunSine(kTickAmplitude, kTickHz, kTickFrames, kAudioRate), 1, kAudioRate);
}

// Coverage from 0 to 1 per pixel, rows from the top.
struct GlyphMask
{
    int width = 0, height = 0;
    std::vector<double> coverage;
};

// The string laid out on one baseline by whole-pixel advances, each glyph rendered unhinted.
GlyphMask DrawWithFreeType(const std::string& text, const char* file, int pixels)
{
    GlyphMask mask;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return mask;
    FT_Face face = nullptr;
    if (FT_New_Face(library, file, 0, &face) == 0 && FT_Set_Char_Size(face, 0, FT_F26Dot6(pixels) * 64, 72, 72) == 0)
    {
        mask.width = pixels * int(text.size()) + 8;
        mask.height = pixels * 2;
        mask.coverage.assign(size_t(mask.width) * size_t(mask.height), 0.0);
        const int baseline = pixels + pixels / 2;
        int pen = 2;
        for (char c : text)
        {
            if (FT_Load_Char(face, FT_ULong(static_cast<unsigned char>(c)), FT_LOAD_RENDER | FT_LOAD_NO_HINTING) != 0)
                continue;
            const FT_GlyphSlot slot = face->glyph;
            for (unsigned row = 0; row < slot->bitmap.rows; ++row)
                for (unsigned column = 0; column < slot->bitmap.width; ++column)
                {
                    const int x = pen + slot->bitmap_left + int(column), y = baseline - slot->bitmap_top + int(row);
                    if (x >= 0 && x < mask.width && y >= 0 && y < mask.height)
                        mask.coverage[size_t(y) * size_t(mask.width) + size_t(x)] =
                            slot->bitmap.buffer[size_t(row) * size_t(slot->bitmap.pitch) + column] / 255.0;
                }
            pen += int(std::floor(double(slot->metrics.horiAdvance) / 64.0 + 0.5));
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return mask;
}

// The top-left corner of the pixels more than half covered; false when there are none.
bool InkCorner(const GlyphMask& mask, int& left, int& top)
{
    left = mask.width, top = mask.height;
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x)
            if (mask.coverage[size_t(y) * size_t(mask.width) + size_t(x)] > 0.5)
                left = std::min(left, x), top = std::min(top, y);
    return left < mask.width;
}

// The inked pixels (more than half covered) the two masks share over those either has, with
// their inked corners laid on each other.
double InkIntersectionOverUnion(const GlyphMask& a, const GlyphMask& b)
{
    int aLeft = 0, aTop = 0, bLeft = 0, bTop = 0;
    if (!InkCorner(a, aLeft, aTop) || !InkCorner(b, bLeft, bTop))
        return 0.0;
    auto inked = [](const GlyphMask& m, int x, int y)
    { return x >= 0 && x < m.width && y >= 0 && y < m.height && m.coverage[size_t(y) * size_t(m.width) + size_t(x)] > 0.5; };
    int both = 0, either = 0;
    for (int y = -aTop; y < a.height + b.height; ++y)
        for (int x = -aLeft; x < a.width + b.width; ++x)
        {
            const bool inA = inked(a, aLeft + x, aTop + y), inB = inked(b, bLeft + x, bTop + y);
            both += inA && inB;
            either += inA || inB;
        }
    return either == 0 ? 0.0 : double(both) / double(either);
}

struct ScreenPoint
{
    double x, y, depth;
};

// A world point on the screen, rows counted from the top.
ScreenPoint Project(const double p[3])
{
    const double s = std::sin(kPitch * 3.14159265358979 / 180.0), c = std::cos(kPitch * 3.14159265358979 / 180.0);
    const double v[3] = {p[0], p[1] - kCameraY, p[2] - kImpactsCameraZ};
    const double right = v[0], up = v[1] * c + v[2] * s, forward = -v[1] * s + v[2] * c;
    const double perUnit = (kHeight / 2.0) / std::tan(kFieldOfView / 2.0 * 3.14159265358979 / 180.0);
    return {kWidth / 2.0 + right / forward * perUnit, kHeight / 2.0 - up / forward * perUnit, forward};
}

bool IsSpark(const unsigned char* p)
{
    return p[0] >= 200 && p[1] >= 160 && p[2] <= 80;
}

// The spark pixels of the frame within radius pixels of (x, y).
int SparksNear(const GameFrame& frame, double x, double y, double radius)
{
    int count = 0;
    for (unsigned row = 0; row < frame.height; ++row)
        for (unsigned column = 0; column < frame.width; ++column)
            if (std::hypot(column + 0.5 - x, row + 0.5 - y) <= radius && IsSpark(frame.At(column, row)))
                ++count;
    return count;
}

struct Crate
{
    bool dropped = false, landed = false, rests = false;
    int dropFrame = 0, impactFrame = 0;
    double dropTime = 0, impactTime = 0;
    double drop[3] = {}, impact[3] = {}, rest[3] = {}, up[3] = {};
    bool ticked = false;
    double tickDsp = 0, tickDspAfter = 0, tickTime = 0, tickReal = 0;
};

struct ImpactsRun
{
    int code = -1;
    std::string log;
    std::vector<Crate> crates = std::vector<Crate>(kCrates);
    int landed = -1;
    std::string counter;
    std::vector<std::string> exact; // the drop, impact and rest lines as logged
};

// The game as shipped; paced, its copy's scene sets the spawner's "paced" field, and with a
// capture path the kit writes every mixed block there.
ImpactsRun RunImpacts(GameScratch& scratch, int processors = 0, bool paced = false, const std::string& capture = "")
{
    ImpactsRun run;
    std::error_code error;
    std::filesystem::copy(std::string(EXAMPLES_FOLDER) + "/Impacts", scratch.Game(),
                          std::filesystem::copy_options::recursive, error);
    scratch.Write("Assets/Tick.wav", TickWave());
    if (paced)
    {
        std::string scene = ReadGameText(scratch.Game() + "/Scenes/Main.json");
        const std::string field = "\"seed\": 7";
        const size_t at = scene.find(field);
        if (at == std::string::npos)
        {
            run.log = "no seed field in the scene";
            return run;
        }
        scene.insert(at + field.size(), ", \"paced\": true");
        scratch.Write("Scenes/Main.json", scene);
    }
    std::string messages;
    if (error || !scratch.Build(scratch.Game(), messages))
    {
        run.log = "build: " + error.message() + " " + messages;
        return run;
    }
    // Fewer processors for the player (it makes one worker fewer than it may use).
    cpu_set_t saved;
    CPU_ZERO(&saved);
    const bool pinned = processors > 0 && sched_getaffinity(0, sizeof(saved), &saved) == 0;
    if (pinned)
    {
        cpu_set_t few;
        CPU_ZERO(&few);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < processors; ++cpu)
            if (CPU_ISSET(cpu, &saved))
                CPU_SET(cpu, &few), ++taken;
        sched_setaffinity(0, sizeof(few), &few);
    }
    if (!capture.empty())
        setenv("NIMBO_AUDIO_CAPTURE", capture.c_str(), 1);
    run.code = scratch.Run(120, false);
    unsetenv("NIMBO_AUDIO_CAPTURE");
    if (pinned)
        sched_setaffinity(0, sizeof(saved), &saved);
    run.log = ReadGameText(scratch.Log());
    std::istringstream lines(run.log);
    for (std::string line; std::getline(lines, line);)
    {
        if (line.rfind("drop ", 0) == 0 || line.rfind("impact ", 0) == 0 || line.rfind("rest ", 0) == 0)
            run.exact.push_back(line);
        int i = -1, frame = 0;
        double t = 0, a = 0, b = 0, c = 0, u = 0, v = 0, w = 0;
        if (std::sscanf(line.c_str(), "drop %d frame %d time %lf at %lf %lf %lf", &i, &frame, &t, &a, &b, &c) == 6 &&
            i >= 0 && i < kCrates)
        {
            Crate& crate = run.crates[size_t(i)];
            crate.dropped = true;
            crate.dropFrame = frame;
            crate.dropTime = t;
            crate.drop[0] = a, crate.drop[1] = b, crate.drop[2] = c;
        }
        else if (std::sscanf(line.c_str(), "impact %d frame %d time %lf at %lf %lf %lf", &i, &frame, &t, &a, &b, &c) ==
                     6 &&
                 i >= 0 && i < kCrates)
        {
            Crate& crate = run.crates[size_t(i)];
            crate.landed = true;
            crate.impactFrame = frame;
            crate.impactTime = t;
            crate.impact[0] = a, crate.impact[1] = b, crate.impact[2] = c;
        }
        else if (std::sscanf(line.c_str(), "rest %d %lf %lf %lf up %lf %lf %lf", &i, &a, &b, &c, &u, &v, &w) == 7 &&
                 i >= 0 && i < kCrates)
        {
            Crate& crate = run.crates[size_t(i)];
            crate.rests = true;
            crate.rest[0] = a, crate.rest[1] = b, crate.rest[2] = c;
            crate.up[0] = u, crate.up[1] = v, crate.up[2] = w;
        }
        else if (std::sscanf(line.c_str(), "tick %d dsp %lf after %lf time %lf real %lf", &i, &a, &u, &b, &c) == 5 &&
                 i >= 0 && i < kCrates)
        {
            Crate& crate = run.crates[size_t(i)];
            crate.ticked = true;
            crate.tickDsp = a, crate.tickDspAfter = u, crate.tickTime = b, crate.tickReal = c;
        }
        else if (std::sscanf(line.c_str(), "landed %d", &i) == 1)
            run.landed = i;
        else if (line.rfind("counter ", 0) == 0)
            run.counter = line.substr(8);
    }
    return run;
}

// A line the player writes for an error, a failed assertion or an exception (the GL extension
// list names "GL_KHR_no_error", which is none of them).
bool IsTroubleLine(const std::string& line)
{
    if (line.find("GL_") != std::string::npos)
        return false;
    for (const char* word : {"Error", "error:", "Assert", "assert", "Exception"})
        if (line.find(word) != std::string::npos)
            return true;
    return false;
}

// The game as shipped plays the same to the last bit in every run (RunsWithAnyNumberOfWorkersPlayTheSameGame
// compares runs of its own): the tests that only read what such a run left share one, made by the
// first of them and removed with the suite.
class ImpactsGame : public ::testing::Test
{
protected:
    struct ShippedRun
    {
        GameScratch scratch;
        ImpactsRun run;
    };
    static const ShippedRun& Shipped()
    {
        if (s_Shipped == nullptr)
        {
            s_Shipped = std::make_unique<ShippedRun>();
            if (!s_Shipped->scratch.Folder().empty())
                s_Shipped->run = RunImpacts(s_Shipped->scratch);
        }
        return *s_Shipped;
    }
    static void TearDownTestSuite() { s_Shipped.reset(); }

private:
    static inline std::unique_ptr<ShippedRun> s_Shipped;
};

TEST_F(ImpactsGame, EveryCrateLandsFlatOnTheGroundWhenItsFreeFallEndsAndTheCounterSaysSo)
{
    const GameScratch& scratch = Shipped().scratch;
    ASSERT_FALSE(scratch.Folder().empty());
    const ImpactsRun& run = Shipped().run;
    ASSERT_EQ(run.code, 0) << run.log;

    // Check 1: a clean run that counted every crate.
    std::istringstream lines(run.log);
    for (std::string line; std::getline(lines, line);)
        EXPECT_FALSE(IsTroubleLine(line)) << line;
    EXPECT_EQ(run.landed, kCrates) << run.log;
    EXPECT_EQ(run.counter, "Landed: " + std::to_string(kCrates)) << run.log;

    // Check 2: each crate dropped on its frame from its range of heights, touched the ground when a
    // free fall of its bottom face from there ends (within a frame), and rests on the ground flat
    // (one of its own axes within 2 degrees of the world's up), inside the ground.
    const double cosineOf2Degrees = std::cos(2.0 * 3.14159265358979 / 180.0);
    for (int i = 0; i < kCrates; ++i)
    {
        const Crate& crate = run.crates[size_t(i)];
        ASSERT_TRUE(crate.dropped && crate.landed && crate.rests) << i << "\n" << run.log;
        EXPECT_EQ(crate.dropFrame, kFramesPerCrate * (i + 1)) << i;
        EXPECT_NEAR(crate.dropTime, (i + 1) * kFramesPerCrate / kFrameRate, 1e-4) << i;
        EXPECT_GE(crate.drop[1], kLowest) << i;
        EXPECT_LE(crate.drop[1], kHighest) << i;
        const double fall = std::sqrt(2.0 * (crate.drop[1] - kHalfSide) / kGravity);
        EXPECT_NEAR(crate.impactTime - crate.dropTime, fall, 1.0 / kFrameRate) << i;
        EXPECT_NEAR(crate.impact[1], 0.0, 0.15) << i << ": the contact lies on the ground";
        EXPECT_NEAR(crate.rest[1], kHalfSide, 0.02) << i;
        EXPECT_LE(std::fabs(crate.rest[0]), kGroundHalf - kHalfSide) << i;
        EXPECT_LE(std::fabs(crate.rest[2]), kGroundHalf - kHalfSide) << i;
        const double upright = std::max({std::fabs(crate.up[0]), std::fabs(crate.up[1]), std::fabs(crate.up[2])});
        EXPECT_GE(upright, cosineOf2Degrees) << i;
    }
    GameFrame frame;
    EXPECT_TRUE(ReadGameFrame(scratch.Data() + "/ImpactsFrame.png", frame)) << run.log;
    EXPECT_EQ(frame.width, 320u);
    EXPECT_EQ(frame.height, 240u);
}
// Each first touch shows its sparks on the frame it happened, around the contact point's
// projection (no farther than the burst reaches), and a second later none are left there (unless
// a later burst is still alive near it).
TEST_F(ImpactsGame, EachImpactShowsSparksAroundItsContactThatAreGoneASecondLater)
{
    const GameScratch& scratch = Shipped().scratch;
    ASSERT_FALSE(scratch.Folder().empty());
    const ImpactsRun& run = Shipped().run;
    ASSERT_EQ(run.code, 0) << run.log;
    for (int i = 0; i < kCrates; ++i)
    {
        const Crate& crate = run.crates[size_t(i)];
        ASSERT_TRUE(crate.landed) << i;
        const ScreenPoint at = Project(crate.impact);
        const double radius = kBurstRadius / at.depth * (kHeight / 2.0) / std::tan(kFieldOfView / 2.0 * 3.14159265358979 / 180.0);
        GameFrame burst, calm;
        const std::string burstFile = scratch.Data() + "/Burst" + std::to_string(crate.impactFrame) + ".png";
        const std::string calmFile = scratch.Data() + "/Calm" + std::to_string(crate.impactFrame + kCalmAfter) + ".png";
        ASSERT_TRUE(ReadGameFrame(burstFile, burst)) << burstFile;
        ASSERT_TRUE(ReadGameFrame(calmFile, calm)) << calmFile;
        const int near = SparksNear(burst, at.x, at.y, radius);
        EXPECT_GE(near, 3) << i << " at " << at.x << "," << at.y;
        bool laterBurstAlive = false;
        for (const Crate& other : run.crates)
            laterBurstAlive |= other.impactFrame > crate.impactFrame + kCalmAfter - kBurstFrames &&
                               other.impactFrame <= crate.impactFrame + kCalmAfter;
        if (!laterBurstAlive)
        {
            EXPECT_EQ(SparksNear(calm, at.x, at.y, radius), 0) << i;
        }
    }
}

// A run of sound in the left channel of a capture: where it starts and ends (frames), its peak
// and its zero crossings.
struct Burst
{
    size_t start = 0, end = 0;
    double peak = 0;
    int crossings = 0;
};

// The bursts of the capture: runs of non-zero samples, split where at least a millisecond is silent
// (a sine's own zeros last one sample).
std::vector<Burst> BurstsOf(const audiokit::WaveFile& wave)
{
    std::vector<Burst> bursts;
    const size_t gap = size_t(wave.rate / 1000);
    size_t silent = gap;
    float last = 0.0f;
    for (size_t i = 0; i < wave.frames; ++i)
    {
        const float v = wave.samples[2 * i];
        if (v == 0.0f)
        {
            ++silent;
            continue;
        }
        if (silent >= gap)
            bursts.push_back(Burst{i, i, 0.0, 0}), last = v;
        Burst& b = bursts.back();
        b.peak = std::max(b.peak, double(std::fabs(v)));
        b.crossings += (last < 0.0f) != (v < 0.0f);
        last = v;
        b.end = i + 1;
        silent = 0;
    }
    return bursts;
}

// Check 5: the game paced to real time (its copy's scene sets "paced"), the kit capturing the mix.
// Each first touch ticks once: ten bursts, each 50 ms of 1 kHz at the clip's peak times the
// source's volume, in the order of the first touches, each starting no earlier than the output
// clock the script read just before playing it and within one mixing block of the clock it read
// just after (the mixer may mix a block in between), each played in a frame that ran no earlier
// than its moment in game time (a paced frame runs at its moment or later). The fast run cannot
// be heard this way: the mixer plays in real time, and 240 frames there take a fraction of a
// second, so its ticks pile up and differ from run to run.
TEST_F(ImpactsGame, EachFirstTouchTicksOnceWhenItHappensInARealTimeRun)
{
    const std::string shipped = ReadGameText(std::string(EXAMPLES_FOLDER) + "/Impacts/Assets/Tick.wav");
    EXPECT_TRUE(shipped == TickWave()) << "Examples/Impacts/Assets/Tick.wav is the writer's tick";
    GameScratch scratch;
    ASSERT_FALSE(scratch.Folder().empty());
    const std::string capture = scratch.Folder() + "/capture.wav";
    const ImpactsRun run = RunImpacts(scratch, 0, true, capture);
    ASSERT_EQ(run.code, 0) << run.log;
    const audiokit::WaveFile wave = audiokit::WaveFile::Read(capture);
    ASSERT_TRUE(wave.ok) << capture;
    ASSERT_EQ(wave.channels, 2);
    ASSERT_EQ(wave.rate, kAudioRate);
    const std::vector<Burst> bursts = BurstsOf(wave);
    ASSERT_EQ(bursts.size(), size_t(kCrates)) << run.log;

    std::vector<const Crate*> order;
    for (const Crate& crate : run.crates)
    {
        ASSERT_TRUE(crate.ticked) << run.log;
        order.push_back(&crate);
    }
    std::sort(order.begin(), order.end(), [](const Crate* a, const Crate* b) { return a->tickDsp < b->tickDsp; });
    const double block = double(kMixBlock) / kAudioRate;
    const double frame = 1.0 / kFrameRate;
    for (size_t k = 0; k < bursts.size(); ++k)
    {
        const Burst& b = bursts[k];
        const double onset = double(b.start) / kAudioRate;
        EXPECT_NEAR(double(b.end - b.start), kTickFrames, 2.0) << k;
        EXPECT_NEAR(b.peak, kTickAmplitude * kSourceVolume, 0.01 * kTickAmplitude * kSourceVolume) << k;
        EXPECT_NEAR(b.crossings / 2.0 / (double(b.end - b.start) / kAudioRate), kTickHz, 0.02 * kTickHz) << k;
        EXPECT_GE(onset, order[k]->tickDsp - 1e-9) << k;
        EXPECT_LE(onset, order[k]->tickDspAfter + block) << k;
        // Paced, a touch's frame runs no earlier than its moment: its physics step follows the
        // previous frame's wait for real time to reach that frame's game time. How much later is the
        // machine's load (a loaded one falls further behind every frame), so the ticks' spacing is
        // checked against the output clock read at each play (above), not against game time.
        EXPECT_GE(order[k]->tickReal, order[k]->tickTime - frame - 1e-4) << k;
    }
}

// Two runs, and one on two processors (one worker), write the same frame-240 capture byte for
// byte and log the same drops, first touches and resting places to the last bit. The first run is
// the shared one; the other two are this test's own.
TEST_F(ImpactsGame, RunsWithAnyNumberOfWorkersPlayTheSameGame)
{
    std::vector<std::string> frames;
    std::vector<std::vector<std::string>> logs;
    for (int processors : {-1, 0, 2})
    {
        std::unique_ptr<GameScratch> own;
        ImpactsRun ownRun;
        if (processors >= 0)
        {
            own = std::make_unique<GameScratch>();
            ASSERT_FALSE(own->Folder().empty());
            ownRun = RunImpacts(*own, processors);
        }
        const GameScratch& scratch = own != nullptr ? *own : Shipped().scratch;
        ASSERT_FALSE(scratch.Folder().empty());
        const ImpactsRun& run = own != nullptr ? ownRun : Shipped().run;
        ASSERT_EQ(run.code, 0) << run.log;
        ASSERT_EQ(run.exact.size(), size_t(3 * kCrates)) << run.log;
        frames.push_back(ReadGameText(scratch.Data() + "/ImpactsFrame.png"));
        ASSERT_FALSE(frames.back().empty());
        logs.push_back(run.exact);
    }
    for (size_t run = 1; run < frames.size(); ++run)
    {
        EXPECT_TRUE(frames[run] == frames[0]) << "run " << run << " drew another frame";
        EXPECT_EQ(logs[run], logs[0]) << "run " << run;
    }
}
// Check 3, in part: at frame 240 each crate's top face, at its centre's projection, reads what
// "Standard" gives it (its albedo times the ambient, plus the sun's direct term), a point of its
// shadow the ambient alone and the ground beside it the sun's term too, and the counter's glyphs
// cover what FreeType gives the same string. The counter is a GUIText, as there is no canvas text
// component yet.
TEST_F(ImpactsGame, TheCratesTopFacesReadTheirLitValueAndTheCounterIsDrawn)
{
    using namespace FrameCapture;
    const GameScratch& scratch = Shipped().scratch;
    ASSERT_FALSE(scratch.Folder().empty());
    const ImpactsRun& run = Shipped().run;
    ASSERT_EQ(run.code, 0) << run.log;
    CapturedFrame image;
    std::string why;
    ASSERT_TRUE(ReadPng(scratch.Data() + "/ImpactsFrame.png", image, why)) << why;
    const V3 towardSun = TurnAboutY(TurnAboutX({0, 0, -1}, kSunPitch), kSunYaw);
    const V3 eye = {0, kCameraY, kImpactsCameraZ};
    for (int i = 0; i < kCrates; ++i)
    {
        const Crate& crate = run.crates[size_t(i)];
        ASSERT_TRUE(crate.rests) << i;
        const double top[3] = {crate.rest[0], crate.rest[1] + kHalfSide, crate.rest[2]};
        const ScreenPoint at = Project(top);
        const V3 point = {top[0], top[1], top[2]};
        const std::array<double, 3> direct =
            StandardDielectricDirect(kCrateAlbedo, kCrateSmoothness, {0, 1, 0}, Unit(eye - point), towardSun);
        std::array<double, 3> expected{};
        for (size_t c = 0; c < 3; ++c)
            expected[c] = kCrateAlbedo[c] * kImpactsAmbient + direct[c];
        ExpectPixel(image, int(at.x), int(at.y), expected, 4.0, "crate " + std::to_string(i) + "'s top");
        // Its shadow on the ground: the sun shines toward the camera 45 degrees down, so the
        // point 0.85 in front of its centre sees the sun through the crate (its ray climbs to the
        // crate's axis at 0.85 up, inside any turn of the crate about its up axis) and nothing
        // stands between it and the camera.
        const double ground[3] = {crate.rest[0], 0.0, crate.rest[2] - 0.85};
        const ScreenPoint shade = Project(ground);
        ExpectPixel(image, int(shade.x), int(shade.y), {kGroundAlbedo * kImpactsAmbient, kGroundAlbedo * kImpactsAmbient, kGroundAlbedo * kImpactsAmbient},
                    4.0, "crate " + std::to_string(i) + "'s shadow");
        // And the ground one unit beside that point, toward the middle (clear of the crate's
        // shadow whatever its turn, and of its neighbours' two units away), is in the sun.
        const double sunny[3] = {crate.rest[0] + (crate.rest[0] > 0.0 ? -1.0 : 1.0), 0.0, crate.rest[2] - 0.85};
        const ScreenPoint lit = Project(sunny);
        const V3 place = {sunny[0], 0.0, sunny[2]};
        const std::array<double, 3> sun = StandardDielectricDirect({kGroundAlbedo, kGroundAlbedo, kGroundAlbedo}, 0.0,
                                                                   {0, 1, 0}, Unit(eye - place), towardSun);
        ExpectPixel(image, int(lit.x), int(lit.y),
                    {kGroundAlbedo * kImpactsAmbient + sun[0], kGroundAlbedo * kImpactsAmbient + sun[1], kGroundAlbedo * kImpactsAmbient + sun[2]},
                    4.0, "the ground beside crate " + std::to_string(i) + "'s shadow");
    }
    // The counter: its glyphs' coverage, read off the capture between the sky behind it and the
    // text's white, against "Landed: 10" drawn here with FreeType from the same face at the same
    // size, the two aligned by their inked boxes' top-left corners.
    const std::string counter = "Landed: " + std::to_string(kCrates);
    const GlyphMask drawn = DrawWithFreeType(counter, kCounterFontFile, kCounterFontSize);
    ASSERT_FALSE(drawn.coverage.empty()) << kCounterFontFile;
    GlyphMask read;
    read.width = 140, read.height = 30;
    read.coverage.resize(size_t(read.width) * size_t(read.height));
    const std::array<int, 3> sky = image.At(kWidth - 1, 0);
    for (int y = 0; y < read.height; ++y)
        for (int x = 0; x < read.width; ++x)
        {
            const std::array<int, 3> p = image.At(x, y);
            double mean = 0;
            for (size_t c = 0; c < 3; ++c)
                mean += std::clamp((p[c] - sky[c]) / (255.0 - sky[c]), 0.0, 1.0) / 3.0;
            read.coverage[size_t(y) * size_t(read.width) + size_t(x)] = mean;
        }
    const double overlap = InkIntersectionOverUnion(read, drawn);
    EXPECT_GE(overlap, 0.9) << "the counter against FreeType's \"" << counter << "\"";
}
} // namespace
