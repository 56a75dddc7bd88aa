// A terrain collider through the real player on a game folder written as text: the builder
// writes a ramp terrain (65 × 65 heights rising 10 along x over 100, size (100, 30, 100)) with
// two trees of a prefab holding a capsule collider; a ball dropped at (50, 20, 50) comes to lie on
// the slope, a second one dropped onto a tree is stopped by its capsule above the ground, a
// script's rays down meet the ramp at the height it gives and the other tree at its top, both
// reporting the terrain collider with its data, and a script that clears the collider's data and
// gives it back takes the ground and the trees away and puts them back.
#include "Player/EndToEnd/GameFolderRunSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace
{
const char* const kTerrainProbeScript = R"(using NimboEngine;

// Logs the ball's place each fixed step; after 2 s of game time casts rays onto the terrain,
// clears its data and gives it back, then quits.
public class TerrainProbe : MonoBehaviour
{
    public Transform ball;
    public Transform fruit;
    public TerrainCollider terrain;
    int stage;

    void Awake()
    {
        Time.captureFramerate = 50;
    }

    void FixedUpdate()
    {
        Debug.Log("ball " + ball.position.x.ToString("F4") + " " + ball.position.y.ToString("F4"));
        Debug.Log("fruit " + fruit.position.x.ToString("F4") + " " + fruit.position.y.ToString("F4") + " " +
                  fruit.position.z.ToString("F4"));
        if (Time.fixedTime < 2.0f || stage != 0)
            return;
        stage = 1;
        RaycastHit hit;
        bool down = Physics.Raycast(new Vector3(30, 50, 70), new Vector3(0, -1, 0), out hit, 100.0f);
        Debug.Log("ray " + down + " y " + hit.point.y.ToString("F3") + " collider " + (hit.collider is TerrainCollider) +
                  " data " + terrain.terrainData.name + " uv " + hit.textureCoord.x.ToString("F3") + " " +
                  hit.textureCoord.y.ToString("F3"));
        bool onTree = Physics.Raycast(new Vector3(20, 50, 80), new Vector3(0, -1, 0), out hit, 100.0f);
        Debug.Log("tree " + onTree + " y " + hit.point.y.ToString("F3") + " collider " + (hit.collider is TerrainCollider));
        TerrainData data = terrain.terrainData;
        terrain.terrainData = null;
        Debug.Log("cleared " + Physics.Raycast(new Vector3(30, 50, 70), new Vector3(0, -1, 0), 100.0f) + " " +
                  Physics.Raycast(new Vector3(20, 50, 80), new Vector3(0, -1, 0), 100.0f) + " " + (terrain.terrainData == null));
        terrain.terrainData = data;
        Debug.Log("restored " + Physics.Raycast(new Vector3(30, 50, 70), new Vector3(0, -1, 0), 100.0f) + " " +
                  Physics.Raycast(new Vector3(20, 50, 80), new Vector3(0, -1, 0), 100.0f));
        Application.Quit();
    }
}
)";

const char* const kTerrainScene = R"({"objects": [
    {"name": "Terrain", "components": [{"class": "TerrainCollider", "m_TerrainData": "Ramp"}]},
    {"name": "Ball", "position": [50, 20, 50], "components": [
        {"class": "Rigidbody", "m_Mass": 1, "m_AngularDrag": 10},
        {"class": "SphereCollider", "m_Radius": 0.5}]},
    {"name": "Fruit", "position": [70, 14, 30], "components": [
        {"class": "Rigidbody", "m_Mass": 1},
        {"class": "SphereCollider", "m_Radius": 0.5}]},
    {"name": "Probe", "components": [{"class": "TerrainProbe", "ball": "Ball", "fruit": "Fruit", "terrain": "Terrain"}]}
]})";

struct BallPlace
{
    double x;
    double y;
    double z;
};

// The logged places of the named ball ("ball x y" or "fruit x y z"), one a fixed step.
std::vector<BallPlace> BallPlaces(const std::string& log, const std::string& name)
{
    std::vector<BallPlace> places;
    std::istringstream lines(log);
    const std::string prefix = name + " ";
    for (std::string line; std::getline(lines, line);)
        if (line.compare(0, prefix.size(), prefix) == 0)
        {
            char* end = nullptr;
            BallPlace place{std::strtod(line.c_str() + prefix.size(), &end), 0.0, 0.0};
            place.y = std::strtod(end, &end);
            place.z = std::strtod(end, nullptr);
            places.push_back(place);
        }
    return places;
}

TEST(TerrainGame, ABallLiesOnTheRampAndARayMeetsItWhereTheTerrainDataPutsIt)
{
    GameScratch scratch;
    ASSERT_FALSE(scratch.Folder().empty());
    scratch.Write("game.json", R"({"productName": "Terrain", "scenes": ["Main"]})");
    scratch.Write("Scripts/TerrainProbe.cs", kTerrainProbeScript);
    scratch.Write("Assets/Ramp.terrain.json", R"({"resolution": 65, "size": [100, 30, 100], "rise": 10, "prototypes": ["Tree"],
        "trees": [{"position": [0.7, 0.3], "prototype": 0}, {"position": [0.2, 0.8]}]})");
    scratch.Write("Assets/Tree.prefab.json",
                  R"({"components": [{"class": "CapsuleCollider", "m_Radius": 0.5, "m_Height": 4, "m_Center": [0, 2, 0]}]})");
    scratch.Write("Scenes/Main.json", kTerrainScene);
    std::string messages;
    ASSERT_TRUE(scratch.Build(scratch.Game(), messages)) << messages;
    ASSERT_EQ(scratch.Run(60, true), 0) << ReadGameText(scratch.Log());
    const std::string log = ReadGameText(scratch.Log());
    EXPECT_EQ(log.find("class doesn't exist"), std::string::npos) << log;

    const std::vector<BallPlace> places = BallPlaces(log, "ball");
    ASSERT_GE(places.size(), 90u) << log;
    EXPECT_NEAR(places.front().y, 20.0, 0.05);
    // At rest on the slope: its centre half its size from the ramp's surface along the normal.
    const BallPlace last = places.back();
    const double lean = std::sqrt(1.0 + 0.01);
    EXPECT_NEAR((last.y - last.x / 10.0) / lean, 0.5, 0.05) << last.x << ", " << last.y;
    EXPECT_GT(last.x, 40.0) << "it stayed on the ramp";

    EXPECT_NE(log.find("ray True y 3.000 collider True data Ramp uv 0.300 0.700"), std::string::npos) << log;
    // The tree at (70, 7, 30) stands 4 tall: the fruit stops half its size above the capsule's
    // top, well above the ground's 7.5, and stays there while it is watched.
    const std::vector<BallPlace> fruit = BallPlaces(log, "fruit");
    ASSERT_GE(fruit.size(), 60u) << log;
    for (size_t i = 50; i < 60; ++i)
    {
        EXPECT_NEAR(fruit[i].y, 11.5, 0.05) << "step " << i;
        EXPECT_NEAR(fruit[i].x, 70.0, 0.1) << "step " << i;
        EXPECT_NEAR(fruit[i].z, 30.0, 0.1) << "step " << i;
    }
    // The other tree at (20, 2, 80) meets a ray at its top.
    EXPECT_NE(log.find("tree True y 6.000 collider True"), std::string::npos) << log;
    EXPECT_NE(log.find("cleared False False True"), std::string::npos) << log;
    EXPECT_NE(log.find("restored True True"), std::string::npos) << log;
}
} // namespace
