// A system's collision events and trigger particles read by its own scripts through the real
// player on a game folder written as text: "Rain" drops particles onto the 3D box "Floor" (top at
// y = 0.5) with world collision and collision messages on, and its script reads the floor's events
// in "OnParticleCollision"; "Crossing" sends particles through the 3D trigger box "Gate" with
// inside listed for the callback, and its script reads, writes back and over-writes them in
// "OnParticleTrigger". Both scripts also hand the calls null lists and objects nothing hit.
#include "Player/EndToEnd/GameFolderRunSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

// Named: the jumbo build joins this file with the other game folder runs.
namespace ParticleCollisionEventsRunFolder
{
// With captureFramerate at 50 each frame advances 0.02 s, so timing does not depend on the
// machine. A drop falls from y = 3 to the floor's top at 0.5 at 5 a second: 2.5 / 5 = 0.5 s, about
// 25 frames, which leaves room for three messages before the quit at 60. One events list serves
// both reads on purpose: the "dry" read must come straight after the floor read, because its
// "stale y" is the record the floor read left in slot 0. Raised turns an exception into text, so a
// null call cannot cut the handler short.
const char* const kRainScript = R"(using System;
using System.Collections.Generic;
using NimboEngine;

// Drops one small particle a frame from y = 3 at 5 a second for 40 frames; the first three
// collision messages from the floor log the events; quits at the 60th LateUpdate.
public class RainProbe : MonoBehaviour
{
    public ParticleSystem rain;
    public GameObject floor;
    public GameObject dry;
    List<ParticleCollisionEvent> events = new List<ParticleCollisionEvent>();
    int frames;
    int messages;

    void Awake()
    {
        Time.captureFramerate = 50;
    }

    void Update()
    {
        if (frames >= 40)
            return;
        ParticleSystem.EmitParams p = new ParticleSystem.EmitParams();
        p.position = new Vector3(0, 3, 0);
        p.velocity = new Vector3(0, -5, 0);
        p.startSize = 0.05f;
        p.startLifetime = 5;
        rain.Emit(p, 1);
    }

    static string Raised(Action call)
    {
        try { call(); }
        catch (Exception e) { return e.GetType().Name + " [" + e.Message + "]"; }
        return "nothing";
    }

    void OnParticleCollision(GameObject other)
    {
        if (other != floor || ++messages > 3)
            return;
        int n = rain.GetCollisionEvents(floor, events);
        ParticleCollisionEvent first = events[0];
        Debug.Log("floor events " + n + " all " + rain.GetSafeCollisionEventSize() + " y " +
                  first.intersection.y.ToString("F4") + " normal " + first.normal.x.ToString("F4") + " " +
                  first.normal.y.ToString("F4") + " " + first.normal.z.ToString("F4"));
        Debug.Log("floor collider " + (first.collider != null ? first.collider.name : "none") + " component " +
                  first.colliderComponent.GetType().Name);
        int d = rain.GetCollisionEvents(dry, events);
        Debug.Log("dry events " + d + " count " + events.Count + " all " + rain.GetSafeCollisionEventSize() +
                  " stale y " + events[0].intersection.y.ToString("F4"));
        Debug.Log("null events " + Raised(() => rain.GetCollisionEvents(floor, (List<ParticleCollisionEvent>)null)));
        Debug.Log("null go " + Raised(() => rain.GetCollisionEvents(null, events)));
    }

    void LateUpdate()
    {
        if (++frames >= 60)
            Application.Quit();
    }
}
)";

// The gate spans x = 1.5 to 2.5, so particles leaving x = 0 at 5 a second are inside from about
// 0.3 s to 0.5 s. The done flag lets the sequence run once, which the test's exact error counts
// rely on. A dummy record goes into entered before the Enter read, so a logged count of 0 shows
// that the call emptied the list. HighCount's limit of 15 separates the untouched particles at y =
// 10 from records written at 17 or 19. The unlifted record is put back in inside[0] before the
// write past the end, so that write carries nothing above 15.
const char* const kCrossingScript = R"(using System;
using System.Collections.Generic;
using NimboEngine;

// Emits 4 particles at (0, 10, 0) moving right at 5 in Start (the system simulates in world
// space); the first trigger message with particles inside the gate reads them, lifts the first to
// y = 17 and writes it back, then writes the unlifted records past the end and a record at y = 19
// from before the start.
public class CrossingProbe : MonoBehaviour
{
    public ParticleSystem crossing;
    List<ParticleSystem.Particle> inside = new List<ParticleSystem.Particle>();
    List<ParticleSystem.Particle> entered = new List<ParticleSystem.Particle>();
    ParticleSystem.Particle[] live = new ParticleSystem.Particle[8];
    bool done;

    void Start()
    {
        ParticleSystem.EmitParams p = new ParticleSystem.EmitParams();
        p.position = new Vector3(0, 10, 0);
        p.velocity = new Vector3(5, 0, 0);
        p.startSize = 0.1f;
        p.startLifetime = 5;
        crossing.Emit(p, 4);
    }

    static string Raised(Action call)
    {
        try { call(); }
        catch (Exception e) { return e.GetType().Name + " [" + e.Message + "]"; }
        return "nothing";
    }

    int HighCount()
    {
        int high = 0;
        int n = crossing.GetParticles(live);
        for (int i = 0; i < n; ++i)
            if (live[i].position.y > 15)
                ++high;
        return high;
    }

    void OnParticleTrigger()
    {
        entered.Add(new ParticleSystem.Particle());
        int n = crossing.GetTriggerParticles(ParticleSystemTriggerEventType.Inside, inside);
        if (n == 0 || done)
            return;
        done = true;
        int e = crossing.GetTriggerParticles(ParticleSystemTriggerEventType.Enter, entered);
        Debug.Log("inside " + n + " count " + inside.Count + " safe " +
                  crossing.GetSafeTriggerParticlesSize(ParticleSystemTriggerEventType.Inside) + " enter " + e +
                  " count " + entered.Count);
        ParticleSystem.Particle original = inside[0];
        ParticleSystem.Particle lifted = original;
        lifted.position = new Vector3(lifted.position.x, 17, 0);
        inside[0] = lifted;
        crossing.SetTriggerParticles(ParticleSystemTriggerEventType.Inside, inside);
        Debug.Log("written back high " + HighCount());
        inside[0] = original;
        Debug.Log("past the end next");
        crossing.SetTriggerParticles(ParticleSystemTriggerEventType.Inside, inside, 1, inside.Count);
        Debug.Log("before the start next");
        lifted.position = new Vector3(lifted.position.x, 19, 0);
        inside[0] = lifted;
        crossing.SetTriggerParticles(ParticleSystemTriggerEventType.Inside, inside, -1, 1);
        Debug.Log("after the offsets high " + HighCount());
        Debug.Log("null read " + Raised(() => crossing.GetTriggerParticles(ParticleSystemTriggerEventType.Inside, null)));
        Debug.Log("null write " + Raised(() => crossing.SetTriggerParticles(ParticleSystemTriggerEventType.Inside, null, 0, 1)));
    }
}
)";

// Keep these numbers in step with both scripts. Floor is 1 high and centred at y = 0, so its top
// is 0.5; Gate is 1 wide at x = 2. Gravity, shape and emission are off, so the only particles are
// those the scripts emit, moving in straight lines. Rain falls along x = 0 and does not meet Gate,
// while Crossing flies at y = 10, well above Floor. Dry has no collider, so nothing can hit it.
// The probes' "rain", "floor", "dry" and "crossing" entries name public fields of the scripts and
// must be renamed with them.
constexpr const char* kScene = R"({"objects": [
    {"name": "Main Camera", "tag": "MainCamera", "position": [0, 1, -10], "components": [{"class": "Camera"}]},
    {"name": "Floor", "position": [0, 0, 0], "components": [{"class": "BoxCollider", "m_Size": [10, 1, 10]}]},
    {"name": "Dry", "position": [0, 20, 0], "components": []},
    {"name": "Rain", "components": [{"class": "ParticleSystem", "playOnAwake": false, "moveWithTransform": 1,
        "InitialModule": {"startLifetime": {"scalar": 5}, "startSpeed": {"scalar": 0}, "gravityModifier": {"scalar": 0}},
        "ShapeModule": {"enabled": false}, "EmissionModule": {"enabled": false},
        "CollisionModule": {"enabled": true, "type": 1, "collisionMode": 0, "collisionMessages": true,
            "m_Bounce": {"minMaxState": 0, "scalar": 0}}},
        {"class": "RainProbe", "rain": "Rain", "floor": "Floor", "dry": "Dry"}]},
    {"name": "Gate", "position": [2, 10, 0], "components": [{"class": "BoxCollider", "m_IsTrigger": true,
        "m_Size": [1, 4, 4]}]},
    {"name": "Crossing", "position": [0, 10, 0], "components": [{"class": "ParticleSystem", "playOnAwake": false,
        "moveWithTransform": 1,
        "InitialModule": {"startLifetime": {"scalar": 5}, "startSpeed": {"scalar": 0}, "gravityModifier": {"scalar": 0}},
        "ShapeModule": {"enabled": false}, "EmissionModule": {"enabled": false},
        "TriggerModule": {"enabled": true, "inside": 2, "enter": 0, "collisionShape0": "Gate"}},
        {"class": "CrossingProbe", "crossing": "Crossing"}]}
]})";

// Both probes share one run and one log, and the checks read nothing but that log, so the scripts'
// wording and spacing are part of the test. RainProbe alone ends the run: its 60 frames of 0.02 s
// make 1.2 s, long after Crossing's particles reach the gate at about 0.3 s. Shortening Rain's run
// can therefore break the trigger checks.
TEST(ParticleCollisionEventsRun, ScriptsReadTheFloorsEventsAndWriteBackTheParticlesInsideATrigger)
{
    GameScratch scratch;
    ASSERT_FALSE(scratch.Folder().empty());
    scratch.Write("game.json", R"({"productName": "Events", "scenes": ["Main"]})");
    // The file is named after the class it declares, and the scene's "class" entry uses the same
    // name.
    scratch.Write("Scripts/RainProbe.cs", kRainScript);
    scratch.Write("Scripts/CrossingProbe.cs", kCrossingScript);
    scratch.Write("Scenes/Main.json", kScene);
    std::string messages;
    ASSERT_TRUE(scratch.Build(scratch.Game(), messages)) << messages;
    // The script quits by itself, so a run that ends normally gives exit code 0; the log is
    // printed otherwise, as it is the only trace of what happened.
    ASSERT_EQ(scratch.Run(60, true), 0) << ReadGameText(scratch.Log());
    const std::string log = ReadGameText(scratch.Log());

    // The floor's events: at its top, facing up.
    ASSERT_NE(log.find("floor events "), std::string::npos) << log;
    EXPECT_GT(LoggedNumberAfter(log, "floor events ", "floor events "), 0.0f) << log;
    // The first number after the label on the first "floor events" line; 0.45 to 0.55 is accepted
    // around the box's top.
    EXPECT_NEAR(LoggedNumberAfter(log, "floor events ", " y "), 0.5f, 0.05f) << log;
    EXPECT_NEAR(LoggedNumberAfter(log, "floor events ", " normal "), 0.0f, 0.01f) << log;
    // The search starts at the floor's line, so a " normal " earlier in the log cannot be taken
    // for it.
    const size_t normal = log.find(" normal ", log.find("floor events "));
    std::istringstream components(log.substr(normal + std::strlen(" normal ")));
    // A failed read leaves 0 here, which nx and nz would accept; the check that ny is near 1 is
    // the one that catches it.
    float nx = 0.0f, ny = 0.0f, nz = 0.0f;
    components >> nx >> ny >> nz;
    EXPECT_NEAR(nx, 0.0f, 0.01f) << log;
    EXPECT_NEAR(ny, 1.0f, 0.01f) << log;
    EXPECT_NEAR(nz, 0.0f, 0.01f) << log;
    // The name comes through the event's collider and the type through its colliderComponent, so
    // this covers both ways to the box.
    EXPECT_NE(log.find("floor collider Floor component BoxCollider"), std::string::npos) << log;
    // An object nothing hit: none copied, yet the list counts every event and keeps what it held.
    EXPECT_EQ(LoggedNumberAfter(log, "dry events ", "dry events "), 0.0f) << log;
    // The return value and the list's size differ here: 0 events are copied, but the list is still
    // sized to the system's whole event count.
    EXPECT_EQ(LoggedNumberAfter(log, "dry events ", " count "), LoggedNumberAfter(log, "dry events ", " all ")) << log;
    EXPECT_GT(LoggedNumberAfter(log, "dry events ", " count "), 0.0f) << log;
    // Slot 0 still shows the floor's 0.5 from the read before; a zeroed record would log 0.0000
    // and fall outside the tolerance.
    EXPECT_NEAR(LoggedNumberAfter(log, "dry events ", " stale y "), 0.5f, 0.05f) << log;
    // The brackets hold the exception's message, so "[]" requires the type and also an empty
    // message.
    EXPECT_NE(log.find("null events NullReferenceException []"), std::string::npos) << log;
    EXPECT_NE(log.find("null go NullReferenceException []"), std::string::npos) << log;

    // The trigger: inside is listed, enter (ignore) is not and leaves its list empty.
    ASSERT_NE(log.find("inside "), std::string::npos) << log;
    // The first trigger message may find fewer than the 4 emitted particles inside, so the number
    // is read once and the other counts are compared with it.
    const float inside = LoggedNumberAfter(log, "inside ", "inside ");
    EXPECT_GT(inside, 0.0f) << log;
    EXPECT_EQ(LoggedNumberAfter(log, "inside ", " count "), inside) << log;
    EXPECT_EQ(LoggedNumberAfter(log, "inside ", " safe "), inside) << log;
    // The list held at least one dummy record before the call, so a count of 0 means it was
    // cleared and not merely left unfilled.
    EXPECT_NE(log.find(" enter 0 count 0"), std::string::npos) << log;
    // Just one of the particles was lifted to 17, so the write reached the live system and left
    // the others at y = 10.
    EXPECT_NE(log.find("written back high 1"), std::string::npos) << log;
    // One error for the write past the end, one for the negative offset, which wrote nothing (the
    // y = 19 record would be a second high particle).
    const size_t past = log.find("past the end next");
    // The script logs each marker before the call it announces, so the markers cut the log into
    // one slice for each bad write. The last marker includes its count: with any number but 1 it
    // is not found, and the assertion on it fails.
    const size_t before = log.find("before the start next");
    const size_t after = log.find("after the offsets high 1");
    // These must stop the test: substr throws when its start is npos, and the slice lengths below
    // are differences of these positions.
    ASSERT_NE(past, std::string::npos) << log;
    ASSERT_NE(before, std::string::npos) << log;
    ASSERT_NE(after, std::string::npos) << log;
    const char* const kWrongType = "Assigning trigger particles to the wrong event type!";
    EXPECT_EQ(CountInText(log.substr(past, before - past), kWrongType), 1u) << log;
    EXPECT_EQ(CountInText(log.substr(before, after - before), kWrongType), 1u) << log;
    // The total also shows that the valid write-back before the first marker and the null write
    // after the last one logged no such error.
    EXPECT_EQ(CountInText(log, kWrongType), 2u) << log;
    EXPECT_NE(log.find("null read NullReferenceException []"), std::string::npos) << log;
    // Null has to raise an exception here, not the wrong-type error that bad offsets log.
    EXPECT_NE(log.find("null write NullReferenceException []"), std::string::npos) << log;
}
} // namespace ParticleCollisionEventsRunFolder
