// Ray casts from a game script through the real player on a game folder written as text: a
// crate stands on a ground box, and the script casts down through both and up into nothing, then
// logs what it found and the hit distances before it quits.
#include "Player/EndToEnd/GameFolderRunSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// The pre-increment test makes the work happen in the second Update and in no other, even if more
// frames follow before the quit takes effect. The hits of RaycastAll are sorted by distance in the
// script, so the test can demand an order without relying on the one the call returned.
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

// The ray starts at x 0.2 and z 0.1, inside the outlines of both boxes, so the line down crosses
// the crate first and then the ground. The Probe has no collider and can't add a hit.
constexpr const char* kRayScene = R"({"objects": [
    {"name": "Ground", "components": [{"class": "BoxCollider", "m_Size": [10, 1, 10]}]},
    {"name": "Crate", "position": [0, 2, 0], "components": [{"class": "BoxCollider", "m_Size": [2, 2, 2]}]},
    {"name": "Probe", "components": [{"class": "RayProbe"}]}
]})";

// The casts differ in one input each. The direction of length 3 must hit like a unit one, the
// reach of 2 ends at y 4 above the crate's top, and the zero direction finds nothing.
TEST(RaycastGame, AScriptsRaysHitTheCrateAndTheGroundAtTheirDistances)
{
    GameScratch scratch;
    // Stops before the writes below when there is no scratch folder to put them in.
    ASSERT_FALSE(scratch.Folder().empty());
    // "Main" is the name of the scene file written below.
    scratch.Write("game.json", R"({"productName": "Rays", "scenes": ["Main"]})");
    // The file carries the name of the class that the scene attaches to Probe.
    scratch.Write("Scripts/RayProbe.cs", kRayProbeScript);
    scratch.Write("Scenes/Main.json", kRayScene);
    std::string messages;
    ASSERT_TRUE(scratch.Build(scratch.Game(), messages)) << messages;
    // The log in the message is read just when the assertion fails, so it shows the state after
    // the run has ended.
    ASSERT_EQ(scratch.Run(60, true), 0) << ReadGameText(scratch.Log());
    const std::string log = ReadGameText(scratch.Log());
    // The crate's top is at 3, the ground's at 0.5: 3 and 5.5 below the start.
    const size_t answers = log.find("ray down True up False short False still False hits 2");
    // The normal's y of 1 shows that the ray entered through the top face.
    const size_t crate = log.find("hit Crate distance 3.000 normal 1.000");
    // The ground lies behind the crate on the same ray, so this line also shows that RaycastAll
    // doesn't end at the first hit.
    const size_t ground = log.find("hit Ground distance 5.500 normal 1.000");
    // These three are fatal because the positions are compared below. A missing piece is npos, the
    // largest size_t, and would pass as the right-hand side of a less-than.
    ASSERT_NE(answers, std::string::npos) << log;
    ASSERT_NE(crate, std::string::npos) << log;
    ASSERT_NE(ground, std::string::npos) << log;
    EXPECT_LT(answers, crate);
    // The crate at 3.0 has to be logged before the ground at 5.5, which is the result of the
    // script's sort.
    EXPECT_LT(crate, ground);
    // This script catches nothing, so the word may not occur at all, with or without a colon.
    EXPECT_EQ(log.find("Exception"), std::string::npos) << log;
}

// The order of the calls matters, because arrays and settings are shared. The array eight is
// filled with three hits and then reused by a call that finds two, to see whether its third
// element is left alone. The world settings are changed after the casts that use the defaults, and
// queriesHitTriggers is switched on again after its one ray. The colliders' array two is refilled
// several times, and the name logged from it is that of the last call to write it, the capsule at
// the wall.
const char* const kQueryProbeScript = R"(using NimboEngine;
using System;

// Asks the world what a game asks of it once the scene has run a frame: casts, overlaps and
// checks, the physics settings and the layer matrix, each answer on a line of its own, then quits.
public class QueryProbe : MonoBehaviour
{
    int frames;

    static string Name(RaycastHit hit) { return hit.collider != null ? hit.collider.gameObject.name : "none"; }

    static string Names(Collider[] colliders, int count)
    {
        string[] names = new string[count];
        for (int i = 0; i < count; ++i)
            names[i] = colliders[i].gameObject.name;
        Array.Sort(names);
        return string.Join(",", names);
    }

    void Update()
    {
        if (++frames != 2)
            return;
        Vector3 top = new Vector3(0.2f, 6.0f, 0.1f);
        RaycastHit hit;
        bool found = Physics.Raycast(top, new Vector3(0, -5, 0), out hit, 100.0f);
        Debug.Log("ray " + found + " " + Name(hit) + " " + hit.distance.ToString("F3") + " uv " + hit.textureCoord.x.ToString("F1"));
        bool nan = Physics.Raycast(top, new Vector3(float.NaN, 0, 0), out hit, 100.0f);
        bool backwards = Physics.Raycast(top, new Vector3(0, -1, 0), out hit, -1.0f);
        Debug.Log("refused nan " + nan + " negative " + backwards + " " + Name(hit));

        found = Physics.SphereCast(new Vector3(-3, 2, 0), 0.5f, new Vector3(1, 0, 0), out hit, 100.0f);
        Debug.Log("sphere " + found + " " + Name(hit) + " " + hit.distance.ToString("F2"));
        found = Physics.BoxCast(new Vector3(0, 6, 0), new Vector3(0.5f, 0.5f, 0.5f), new Vector3(0, -1, 0), out hit, Quaternion.identity, 100.0f);
        Debug.Log("box " + found + " " + Name(hit) + " " + hit.distance.ToString("F2"));
        RaycastHit[] along = Physics.CapsuleCastAll(new Vector3(-3, 1.5f, 0), new Vector3(-3, 2.5f, 0), 0.4f, new Vector3(1, 0, 0), 100.0f);
        RaycastHit[] boxes = Physics.BoxCastAll(new Vector3(-8, 2, 0), new Vector3(0.2f, 0.2f, 0.2f), new Vector3(1, 0, 0), Quaternion.identity, 100.0f, Physics.DefaultRaycastLayers, QueryTriggerInteraction.Ignore);
        Debug.Log("capsule all " + along.Length + " box all " + boxes.Length);

        RaycastHit[] one = new RaycastHit[1];
        RaycastHit[] eight = new RaycastHit[8];
        int first = Physics.RaycastNonAlloc(new Vector3(-8, 2, 0), new Vector3(1, 0, 0), one);
        int all = Physics.RaycastNonAlloc(new Vector3(-8, 2, 0), new Vector3(1, 0, 0), eight);
        string third = Name(eight[2]);
        int solid = Physics.RaycastNonAlloc(new Vector3(-8, 2, 0), new Vector3(1, 0, 0), eight, 100.0f, Physics.DefaultRaycastLayers, QueryTriggerInteraction.Ignore);
        int none = Physics.RaycastNonAlloc(new Vector3(-8, 2, 0), new Vector3(1, 0, 0), null);
        int sphereInto = Physics.SphereCastNonAlloc(new Vector3(-3, 2, 0), 0.3f, new Vector3(1, 0, 0), eight);
        int boxInto = Physics.BoxCastNonAlloc(new Vector3(0, 6, 0), new Vector3(0.3f, 0.3f, 0.3f), new Vector3(0, -1, 0), eight, Quaternion.identity);
        int capsuleInto = Physics.CapsuleCastNonAlloc(new Vector3(0, 6, 0), new Vector3(0.5f, 6, 0), 0.2f, new Vector3(0, -1, 0), one);
        Debug.Log("into " + first + " " + all + " " + solid + " " + none + " " + sphereInto + " " + boxInto + " " + capsuleInto + " kept " + (Name(eight[2]) == third && third != "none"));

        Collider[] two = new Collider[2];
        Debug.Log("overlap " + Names(Physics.OverlapSphere(new Vector3(0, 0.8f, 0), 0.4f), Physics.OverlapSphere(new Vector3(0, 0.8f, 0), 0.4f).Length) +
                  " box " + Names(Physics.OverlapBox(new Vector3(5, 2, 0), new Vector3(0.2f, 0.2f, 0.2f), Quaternion.identity), 1) +
                  " capsule " + Physics.OverlapCapsule(new Vector3(-5, 1.5f, 0), new Vector3(-5, 2.5f, 0), 0.2f, Physics.AllLayers, QueryTriggerInteraction.Ignore).Length +
                  "/" + Physics.OverlapCapsule(new Vector3(-5, 1.5f, 0), new Vector3(-5, 2.5f, 0), 0.2f).Length +
                  " into " + Physics.OverlapSphereNonAlloc(new Vector3(0, 0.8f, 0), 0.4f, two) +
                  " " + Physics.OverlapBoxNonAlloc(new Vector3(0, 0, 0), new Vector3(9, 9, 9), two, Quaternion.identity) +
                  " " + Physics.OverlapCapsuleNonAlloc(new Vector3(5, 1.5f, 0), new Vector3(5, 2.5f, 0), 0.1f, two) + " " + two[0].gameObject.name +
                  " " + Physics.OverlapSphereNonAlloc(new Vector3(0, 0.8f, 0), 0.4f, null));
        Debug.Log("check " + Physics.CheckSphere(new Vector3(0, 2, 0), 0.1f) + " " + Physics.CheckBox(new Vector3(0, 40, 0), Vector3.one, Quaternion.identity) +
                  " " + Physics.CheckCapsule(new Vector3(5, 1, 0), new Vector3(5, 3, 0), 0.1f) + " " + Physics.CheckSphere(new Vector3(0, 2, 0), float.NaN) +
                  " " + Physics.CheckBox(new Vector3(0, 2, 0), Vector3.one, new Quaternion()));

        Physics.gravity = new Vector3(0, -20, 0);
        Physics.gravity = new Vector3(float.NaN, 0, 0);
        Physics.defaultSolverIterations = 0;
        int fewest = Physics.defaultSolverIterations;
        Physics.defaultSolverVelocityIterations = 1000;
        Physics.defaultContactOffset = -1.0f;
        Physics.bounceThreshold = 3.5f;
        Physics.sleepThreshold = 0.25f;
        Physics.queriesHitBackfaces = true;
#pragma warning disable 618
        Physics.sleepVelocity = 5.0f;
        float gone = Physics.sleepVelocity + Physics.maxAngularVelocity + Physics.penetrationPenaltyForce + Physics.minPenetrationForPenalty + Physics.sleepAngularVelocity;
#pragma warning restore 618
        Debug.Log("settings gravity " + Physics.gravity.y.ToString("F1") + " iterations " + fewest + " " + Physics.defaultSolverVelocityIterations +
                  " offset " + Physics.defaultContactOffset.ToString("F2") + " bounce " + Physics.bounceThreshold.ToString("F1") +
                  " sleep " + Physics.sleepThreshold.ToString("F2") + " backfaces " + Physics.queriesHitBackfaces + " gone " + gone.ToString("F1"));

        Physics.queriesHitTriggers = false;
        int withoutTriggers = Physics.RaycastNonAlloc(new Vector3(-8, 2, 0), new Vector3(1, 0, 0), eight);
        Physics.queriesHitTriggers = true;
        Physics.IgnoreLayerCollision(8, 9);
        bool badLayer = Physics.GetIgnoreLayerCollision(3, 40);
        Debug.Log("layers " + Physics.GetIgnoreLayerCollision(8, 9) + " " + Physics.GetIgnoreLayerCollision(8, 10) + " " + badLayer + " triggers off " + withoutTriggers);

        Collider crate = GameObject.Find("Crate").GetComponent<BoxCollider>();
        Collider wall = GameObject.Find("Wall").GetComponent<BoxCollider>();
        Physics.IgnoreCollision(crate, wall);
        Physics.IgnoreCollision(crate, wall, true);
        try
        {
            Physics.IgnoreCollision(crate, null);
            Debug.Log("pair no exception");
        }
        catch (NullReferenceException)
        {
            Debug.Log("pair NullReferenceException");
        }
        Application.Quit();
    }
}
)";

// Ghost, crate and wall stand in a row along x at y 2, above the ground's top at 0.5. A ray from x
// -8 meets all three, and two when triggers are left out. Casts that start at x -3 begin past the
// ghost, so they meet the crate and the wall whether triggers count or not.
constexpr const char* kQueryScene = R"({"objects": [
    {"name": "Ground", "components": [{"class": "BoxCollider", "m_Size": [10, 1, 10]}]},
    {"name": "Crate", "position": [0, 2, 0], "components": [{"class": "BoxCollider", "m_Size": [2, 2, 2]}]},
    {"name": "Wall", "position": [5, 2, 0], "components": [{"class": "BoxCollider", "m_Size": [1, 2, 2]}]},
    {"name": "Ghost", "position": [-5, 2, 0], "components": [{"class": "BoxCollider", "m_IsTrigger": true}]},
    {"name": "Probe", "components": [{"class": "QueryProbe"}]}
]})";

// The sphere of radius 0.5 starts at x -3 and touches the crate's side at -1 after 1.5. The box
// starts with its underside at 5.5 and meets the crate's top at 3 after 2.5. The overlap sphere
// around y 0.8 with radius 0.4 reaches from 0.4 to 1.2, so it touches the ground below and the
// crate above. In the settings 0 iterations become 1 and 1000 become 255, while the NaN gravity
// leaves -20 in place.
TEST(RaycastGame, AScriptsCastsOverlapsChecksAndSettingsAnswerAsTheWorldStands)
{
    GameScratch scratch;
    ASSERT_FALSE(scratch.Folder().empty());
    scratch.Write("game.json", R"({"productName": "Queries", "scenes": ["Main"]})");
    scratch.Write("Scripts/QueryProbe.cs", kQueryProbeScript);
    scratch.Write("Scenes/Main.json", kQueryScene);
    std::string messages;
    ASSERT_TRUE(scratch.Build(scratch.Game(), messages)) << messages;
    // The script calls Quit as its last step, after the null collider has been caught, so a run
    // that ends with 0 is the condition for reading the answers below.
    ASSERT_EQ(scratch.Run(60, true), 0) << ReadGameText(scratch.Log());
    const std::string log = ReadGameText(scratch.Log());
    // The crate spans x -1..1 and y 1..3, the wall x 4.5..5.5, the ghost trigger x -5.5..-4.5.
    const char* const expected[] = {
        "ray True Crate 3.000 uv 0.0",
        "refused nan False negative False none",
        "sphere True Crate 1.50",
        "box True Crate 2.50",
        "capsule all 2 box all 2",
        // Ghost, crate and wall along x; the ghost left out; the box cast down meets the crate
        // and the ground; the third element keeps what the ray that found three wrote.
        "into 1 3 2 0 2 2 1 kept True",
        "overlap Crate,Ground box Wall capsule 0/1 into 2 2 1 Wall 0",
        "check True False True False False",
        "The default contact offset must be greater than zero",
        "settings gravity -20.0 iterations 1 255 offset 0.01 bounce 3.5 sleep 0.25 backfaces True gone 0.0",
        "layer numbers must be between 0 and 31",
        "layers True False False triggers off 2",
        "pair NullReferenceException",
    };
    // Each search starts where the last match was, so the pieces must appear in this order. That
    // places the engine's two messages too: they are logged while the setting or the layer is
    // passed in, and so before the script's own line for that group.
    size_t at = 0;
    for (const char* line : expected)
    {
        // The pieces aren't tied to the end of a line, so text after them in the log would be
        // accepted.
        const size_t found = log.find(line, at);
        // Fatal, because npos can't serve as the start of the next search; the message names the
        // first piece that is missing or out of order.
        ASSERT_NE(found, std::string::npos) << line << "\n" << log;
        // Continues at the match itself and not behind it. That is enough here because no two
        // pieces are equal.
        at = found;
    }
}
// The first hit is kept to the end of the script: the texture line and the bodies line read the
// box's values from it, so later rays use variables of their own. Values planted in the arrays, 42
// as the seventh hit's distance and the Tiles collider as the fourth overlap, show that a call
// leaves alone the elements past what it found. The bare Collider made with new belongs to no
// object, so reading its body raises, and the script catches that.
const char* const kRestingProbeScript = R"(using NimboEngine;

// On the third frame asks the world about the box resting on the ground, a row of crates and a
// textured floor, logs each answer on a line of its own, and quits.
public class RestingProbe : MonoBehaviour
{
    int frames;

    void Update()
    {
        if (++frames != 3)
            return;
        RaycastHit hit;
        bool found = Physics.Raycast(new Vector3(0, 10, 0), Vector3.down, out hit);
        Debug.Log(found + " " + hit.collider.name + " " + hit.point.y.ToString("F1") + " " + hit.distance.ToString("F1"));
        Debug.Log(Physics.RaycastAll(new Vector3(0, 10, 0), Vector3.down).Length.ToString());
        Debug.Log(Physics.OverlapSphere(Vector3.zero, 0.6f).Length.ToString());
        Physics.gravity = new Vector3(0, -5, 0);
        Debug.Log(Physics.gravity.ToString());

        // Five crates along the ray: a caller's array of 2 takes the first two, a longer one keeps
        // what it held past the hits; a zero direction asks nothing.
        RaycastHit[] two = new RaycastHit[2];
        int taken = Physics.RaycastNonAlloc(new Vector3(20, 0.5f, 0), Vector3.right, two);
        RaycastHit[] eight = new RaycastHit[8];
        eight[6].distance = 42.0f;
        int all = Physics.RaycastNonAlloc(new Vector3(20, 0.5f, 0), new Vector3(5, 0, 0), eight);
        float nearest = 100.0f;
        for (int i = 0; i < all; ++i)
            nearest = Mathf.Min(nearest, eight[i].distance);
        RaycastHit still;
        bool stillFound = Physics.Raycast(new Vector3(20, 0.5f, 0), Vector3.zero, out still);
        Debug.Log("crates " + taken + " " + (two[0].collider != null && two[1].collider != null) + " " + all + " nearest " +
                  nearest.ToString("F1") + " kept " + eight[6].distance.ToString("F1") + " " + (eight[5].collider == null) +
                  " still " + stillFound + " " + Physics.RaycastAll(new Vector3(20, 0.5f, 0), Vector3.zero).Length +
                  " " + (still.collider == null));

        // The overlap into the caller's array writes the two it finds and leaves its last element.
        Collider[] four = new Collider[4];
        Collider marker = GameObject.Find("Tiles").GetComponent<Collider>();
        four[3] = marker;
        int touching = Physics.OverlapBoxNonAlloc(new Vector3(0, 0.5f, 0), new Vector3(0.2f, 0.2f, 0.2f), four, Quaternion.identity);
        Debug.Log("overlap into " + touching + " " + (four[0] != null && four[1] != null && four[0] != four[1]) + " " + (four[2] == null) +
                  " " + (four[3] == marker) + " " + Physics.OverlapSphere(new Vector3(0, 0.5f, 0), 0.2f).Length);

        // The textured floor: the hit's triangle and weights pick its texture coordinates.
        RaycastHit tile;
        bool onTile = Physics.Raycast(new Vector3(42, 5, -1.5f), Vector3.down, out tile);
        Vector3 weights = tile.barycentricCoordinate;
        Debug.Log("tile " + onTile + " " + tile.collider.name + " face " + (tile.triangleIndex >= 0 && tile.triangleIndex < 200) +
                  " weights " + (weights.x + weights.y + weights.z).ToString("F2") +
                  " uv " + tile.textureCoord.x.ToString("F2") + " " + tile.textureCoord.y.ToString("F2") +
                  " uv2 " + tile.textureCoord2.x.ToString("F2") + " " + tile.textureCoord2.y.ToString("F2") +
                  " box uv " + hit.textureCoord.x.ToString("F2") + " face " + hit.triangleIndex);
        Debug.Log("bodies " + (hit.rigidbody != null ? hit.rigidbody.gameObject.name : "none") + " " +
                  (tile.rigidbody != null ? tile.rigidbody.gameObject.name : "none") + " " + (hit.transform.gameObject.name));
        try
        {
            Debug.Log("detached " + new Collider().attachedRigidbody);
        }
        catch (System.NullReferenceException)
        {
            Debug.Log("detached NullReferenceException");
        }
        Application.Quit();
    }
}
)";

// The ground and the box resting on it; five crates in a row at y 0.5 from x 22; a 10 x 10 grid
// floor (its own XY plane turned onto XZ, ten times as large) at x 40.
constexpr const char* kRestingScene = R"({"objects": [
    {"name": "Ground", "components": [{"class": "BoxCollider", "m_Size": [10, 1, 10]}]},
    {"name": "Box", "position": [0, 1, 0], "components": [{"class": "Rigidbody", "m_Mass": 1}, {"class": "BoxCollider"}]},
    {"name": "Crate1", "position": [22, 0.5, 0], "components": [{"class": "BoxCollider"}]},
    {"name": "Crate2", "position": [24, 0.5, 0], "components": [{"class": "BoxCollider"}]},
    {"name": "Crate3", "position": [26, 0.5, 0], "components": [{"class": "BoxCollider"}]},
    {"name": "Crate4", "position": [28, 0.5, 0], "components": [{"class": "BoxCollider"}]},
    {"name": "Crate5", "position": [30, 0.5, 0], "components": [{"class": "BoxCollider"}]},
    {"name": "Tiles", "position": [40, 0, 0], "rotation": [90, 0, 0], "scale": [10, 10, 10],
     "components": [{"class": "MeshCollider", "m_Mesh": "Tiles"}]},
    {"name": "Probe", "components": [{"class": "RestingProbe"}]}
]})";

// The five crates begin at x 21.5, so from x 20 the nearest is 1.5 away. The array of 2 is filled
// and the call returns 2, while the array of 8 gets 5 and keeps its sixth element empty. The box
// has a Rigidbody, so its hit names a body; the textured floor has none. A box hit carries no
// triangle and reports face -1 with zero coordinates.
TEST(RaycastGame, TheRestingBoxIsFoundByRaysAndOverlapsAndATexturedFloorGivesItsCoordinates)
{
    GameScratch scratch;
    // An empty path means there is no folder to write the game into, so the test ends here.
    ASSERT_FALSE(scratch.Folder().empty());
    scratch.Write("game.json", R"({"productName": "Resting", "scenes": ["Main"]})");
    scratch.Write("Scripts/RestingProbe.cs", kRestingProbeScript);
    // The scene's MeshCollider asks for this mesh by the name Tiles. A grid of 10 by 10 squares
    // has 200 triangles, which is the upper bound the script uses for the hit's face.
    scratch.Write("Assets/Tiles.mesh.json", R"({"shape": "Grid", "gridSize": 10})");
    scratch.Write("Scenes/Main.json", kRestingScene);
    std::string messages;
    // A mesh or script that can't be built ends the test here with the builder's messages, before
    // a run could fail for a less clear reason.
    ASSERT_TRUE(scratch.Build(scratch.Game(), messages)) << messages;
    ASSERT_EQ(scratch.Run(60, true), 0) << ReadGameText(scratch.Log());
    const std::string log = ReadGameText(scratch.Log());
    // The box's top is at 1.5; the sphere at the origin reaches the ground's top and the box's
    // bottom, both at 0.5. The floor's point (42, 0, -1.5) is its grid's (0.2, -0.15): uv
    // (0.7, 0.35), the only set, also for set 1.
    const char* const expected[] = {
        "True Box 1.5 8.5",
        "\n2\n",
        "\n2\n",
        "(0.0, -5.0, 0.0)",
        "crates 2 True 5 nearest 1.5 kept 42.0 True still False 0 True",
        "overlap into 2 True True True 2",
        "tile True Tiles face True weights 1.00 uv 0.70 0.35 uv2 0.70 0.35 box uv 0.00 face -1",
        "bodies Box none Box",
        "detached NullReferenceException",
    };
    // Start of the next search; it moves forward through the log, so the answers have to come in
    // the order the script gives them.
    size_t at = 0;
    for (const char* line : expected)
    {
        const size_t found = log.find(line, at);
        // Stops at the first missing answer, since the searches after it would have no valid place
        // to start from.
        ASSERT_NE(found, std::string::npos) << line << "\n" << log;
        // One past the match's start, because the piece for the answer 2 is expected twice in a
        // row. Starting at the match would find the same line again. Starting behind the whole
        // match would skip the newline that ends the first 2 and also begins the second piece.
        at = found + 1;
    }
    // The one exception is the script's own, caught.
    EXPECT_EQ(log.find("Exception"), log.find("detached NullReferenceException") + 22) << log;
}
} // namespace
