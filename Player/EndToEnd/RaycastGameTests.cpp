// Ray casts from a game script through the real player on a game folder written as text: a
// crate stands on a ground box, and the script casts down through both and up into nothing, then
// logs what it found and the hit distances before it quits.
#include "Player/EndToEnd/GameFolderRunSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
const char* const kRayProbeScript = R"(using NimboEngine;

// Casts rays once the scene has run a frame, logs the answers nearest first, and quits.
public class RayProbe : MonoBehaviour
{
    int frames;

    void Update()
    {
        if (++frames != 2)
            return;
        Vector3 top = new Vector3(0.2f, 6.0f, 0.1f);
        bool down = Physics.Raycast(top, new Vector3(0, -3, 0), 100.0f);
        bool up = Physics.Raycast(top, new Vector3(0, 1, 0), 100.0f);
        bool shortRay = Physics.Raycast(top, new Vector3(0, -1, 0), 2.0f);
        bool still = Physics.Raycast(top, new Vector3(0, 0, 0), 100.0f);
        RaycastHit[] hits = Physics.RaycastAll(top, new Vector3(0, -1, 0), 100.0f);
        Debug.Log("ray down " + down + " up " + up + " short " + shortRay + " still " + still + " hits " + hits.Length);
        for (int i = 0; i < hits.Length; ++i)
            for (int k = i + 1; k < hits.Length; ++k)
                if (hits[k].distance < hits[i].distance)
                {
                    RaycastHit swap = hits[i];
                    hits[i] = hits[k];
                    hits[k] = swap;
                }
        foreach (RaycastHit hit in hits)
            Debug.Log("hit " + hit.collider.gameObject.name + " distance " + hit.distance.ToString("F3") + " normal " +
                      hit.normal.y.ToString("F3"));
        Application.Quit();
    }
}
)";

constexpr const char* kRayScene = R"({"objects": [
    {"name": "Ground", "components": [{"class": "BoxCollider", "m_Size": [10, 1, 10]}]},
    {"name": "Crate", "position": [0, 2, 0], "components": [{"class": "BoxCollider", "m_Size": [2, 2, 2]}]},
    {"name": "Probe", "components": [{"class": "RayProbe"}]}
]})";

TEST(RaycastGame, AScriptsRaysHitTheCrateAndTheGroundAtTheirDistances)
{
    GameScratch scratch;
    ASSERT_FALSE(scratch.Folder().empty());
    scratch.Write("game.json", R"({"productName": "Rays", "scenes": ["Main"]})");
    scratch.Write("Scripts/RayProbe.cs", kRayProbeScript);
    scratch.Write("Scenes/Main.json", kRayScene);
    std::string messages;
    ASSERT_TRUE(scratch.Build(scratch.Game(), messages)) << messages;
    ASSERT_EQ(scratch.Run(60, true), 0) << ReadGameText(scratch.Log());
    const std::string log = ReadGameText(scratch.Log());
    // The crate's top is at 3, the ground's at 0.5: 3 and 5.5 below the start.
    const size_t answers = log.find("ray down True up False short False still False hits 2");
    const size_t crate = log.find("hit Crate distance 3.000 normal 1.000");
    const size_t ground = log.find("hit Ground distance 5.500 normal 1.000");
    ASSERT_NE(answers, std::string::npos) << log;
    ASSERT_NE(crate, std::string::npos) << log;
    ASSERT_NE(ground, std::string::npos) << log;
    EXPECT_LT(answers, crate);
    EXPECT_LT(crate, ground);
    EXPECT_EQ(log.find("Exception"), std::string::npos) << log;
}
} // namespace
