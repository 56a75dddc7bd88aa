// Movies as a game maker adds them: ".ogv" files in Assets, built into movie textures with a clip
// for their sound, one of them on a quad. The player loads all three with the scene: the empty one
// says the movie data was null, the one with a damaged header says the stream is corrupt, each
// once, and the good one's texture (opaque black until it plays, which scripts start) covers the
// quad against the blue clear colour. The movies are encoded by the test.
#include "Player/EndToEnd/GameFolderRunSupport.h"
#include "Runtime/Audio/MovieTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::string EncodedMovie(const movietests::MovieSpec& spec)
{
    const std::vector<uint8_t> bytes = movietests::EncodeTestMovie(spec);
    return std::string(bytes.begin(), bytes.end());
}

TEST(MovieTextureRun, BrokenMoviesAreReportedOnceAndAGoodOneTexturesItsQuad)
{
    GameScratch scratch;
    ASSERT_FALSE(scratch.Folder().empty());
    scratch.Write("game.json", R"({"screenWidth": 320, "screenHeight": 240, "scenes": ["Main"]})");
    scratch.Write("Scripts/Capture.cs", R"(using NimboEngine;
public class Capture : MonoBehaviour
{
    int frames;
    void Update()
    {
        if (++frames == 3) Application.CaptureScreenshot("Frame.png");
        else if (frames == 5) Application.Quit();
    }
}
)");
    scratch.Write("Scenes/Main.json", R"({"objects": [
        {"name": "Camera", "position": [0, 0, -10],
         "components": [{"class": "Camera", "m_ClearFlags": 2, "m_BackGroundColor": [0, 0, 1, 1]}, {"class": "Capture"}]},
        {"name": "Screen", "scale": [4, 4, 1],
         "components": [{"class": "MeshFilter", "m_Mesh": "builtin:Quad"}, {"class": "MeshRenderer", "m_Materials": ["Screen"]}]}
    ]})");
    movietests::MovieSpec good;
    good.colours = {{250, 240, 10}};
    good.audio = true;
    good.audioSeconds = 0.5;
    scratch.Write("Assets/Intro.ogv", EncodedMovie(good));
    scratch.Write("Assets/Intro.json", R"({"m_Loop": true})");
    scratch.Write("Assets/Empty.ogv", "");
    movietests::MovieSpec damaged;
    damaged.frames = 2;
    damaged.corruptTheoraHeader = 2;
    scratch.Write("Assets/Damaged.ogv", EncodedMovie(damaged));
    scratch.Write("Assets/Screen.mat.json", R"({"shader": "Unlit/Texture", "properties": {"_MainTex": "Intro"}})");
    std::string messages;
    ASSERT_TRUE(scratch.Build(scratch.Game(), messages)) << messages;
    ASSERT_EQ(scratch.Run(), 0) << ReadGameText(scratch.Log());
    const std::string log = ReadGameText(scratch.Log());
    EXPECT_EQ(CountInText(log, "MoviePlayback::LoadMovieData got NULL!"), 1u) << log;
    EXPECT_EQ(CountInText(log, "Error parsing Theora stream headers; corrupt stream?"), 1u) << log;
    GameFrame frame;
    ASSERT_TRUE(ReadGameFrame(scratch.Data() + "/Frame.png", frame) && !frame.rgb.empty()) << log;
    const unsigned char* centre = frame.At(160, 120);
    EXPECT_LE(int(centre[0]) + centre[1] + centre[2], 6) << "the movie's fresh image is opaque black";
    const unsigned char* corner = frame.At(5, 5);
    EXPECT_GE(int(corner[2]), 250) << "the clear colour around the quad";
}
} // namespace
