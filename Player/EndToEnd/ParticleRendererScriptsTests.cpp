// A game folder whose script drives a particle system's renderer, written as a game maker writes
// it: the builder's --game writes the system and its renderer, and the player executable runs it
// in batch mode. The script hands the renderer values a careless script might (a mode past the
// 16-bit field, an unknown mode, a size past its mesh array, six meshes, a null mesh between two)
// and shrinks the material list to one slot before setting the trail material.
#include "Player/EndToEnd/GameFolderRunSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Runs one script that puts a renderer through a series of calls and compares the six lines it
// logs with fixed text. The probe sits on the same object as the renderer, which GetComponent
// relies on. The calls build on each other: the mesh setter works on the list left by the last
// SetMeshes, and the trail step on the materials from the scene. The renderer is destroyed last,
// as nothing before it could run without one. Moving a call or rewording a Debug.Log means
// changing the expected lines in the test too.
constexpr const char* kRendererScene = R"({"objects": [
    {"name": "Main Camera", "tag": "MainCamera", "position": [0, 1, -10], "components": [{"class": "Camera"}]},
    {"name": "Sparks", "components": [{"class": "ParticleSystem", "playOnAwake": false},
        {"class": "ParticleSystemRenderer", "m_Materials": ["White"]}, {"class": "ParticleRendererProbe"}]}
]})";

// Quit is the last statement of Start, so an uncaught exception on the way skips it. The exception
// at the end is caught and only its message is logged, not its type name, which lets the test
// demand that the word "Exception" is absent from the log.
constexpr const char* kRendererProbe = R"cs(using System;
using NimboEngine;

public class ParticleRendererProbe : MonoBehaviour
{
    void Start()
    {
        ParticleSystemRenderer r = GetComponent<ParticleSystemRenderer>();
        r.renderMode = (ParticleSystemRenderMode)65540;
        int stored = (int)r.renderMode;
        r.renderMode = (ParticleSystemRenderMode)9;
        r.sortMode = ParticleSystemSortMode.YoungestInFront;
        r.minParticleSize = 0.5f;
        r.maxParticleSize = 0.25f;
        r.normalDirection = 1.5f;
        r.pivot = new Vector3(1, 2, 3);
        Debug.Log("settings " + stored + " " + r.renderMode + " " + r.sortMode + " " + r.minParticleSize + " " +
                  r.maxParticleSize + " " + r.normalDirection + " " + r.pivot);

        Mesh a = new Mesh(), b = new Mesh(), c = new Mesh();
        r.SetMeshes(new Mesh[] { a, b, c }, -1);
        int three = r.meshCount;
        r.SetMeshes(new Mesh[] { a, b, c, new Mesh(), new Mesh(), new Mesh() });
        int six = r.meshCount;
        r.SetMeshes(new Mesh[] { a, b }, 5);
        int past = r.meshCount;
        r.SetMeshes(new Mesh[] { a, null, b });
        Mesh[] read = new Mesh[4];
        int got = r.GetMeshes(read);
        Debug.Log("meshes " + three + " " + six + " " + past + " " + got + " " + (read[0] == a) + " " + (read[1] == b) + " " +
                  (read[2] == null) + " into one " + r.GetMeshes(new Mesh[1]));
        r.mesh = c;
        Debug.Log("first " + (r.mesh == c) + " " + r.meshCount);

        r.DisableVertexStreams(ParticleSystemVertexStreams.Position);
        int unchanged = (int)r.GetEnabledVertexStreams(ParticleSystemVertexStreams.All);
        r.EnableVertexStreams(ParticleSystemVertexStreams.Velocity);
        r.DisableVertexStreams(ParticleSystemVertexStreams.Normal | ParticleSystemVertexStreams.Position);
        Debug.Log("streams " + unchanged + " " + (int)r.GetEnabledVertexStreams(ParticleSystemVertexStreams.All) + " " +
                  r.AreVertexStreamsEnabled(ParticleSystemVertexStreams.Position | ParticleSystemVertexStreams.Velocity) + " " +
                  r.AreVertexStreamsEnabled(ParticleSystemVertexStreams.Normal));

        Material white = r.sharedMaterial;
        bool emptySlot = r.trailMaterial == null;
        r.sharedMaterials = new Material[] { white };
        bool oneSlot = r.trailMaterial == null;
        r.trailMaterial = white;
        Debug.Log("trail " + emptySlot + " " + oneSlot + " " + r.sharedMaterials.Length + " " + (r.trailMaterial == white) +
                  " " + (r.sharedMaterial == white));

        DestroyImmediate(r);
        try { r.renderMode = ParticleSystemRenderMode.Mesh; Debug.Log("gone renderer set"); }
        catch (NullReferenceException e) { Debug.Log("gone renderer raised '" + e.Message + "'"); }
        Application.Quit();
    }
}
)cs";
} // namespace

TEST(ParticleRendererRun, ScriptSetsTheRendererSettingsMeshesStreamsAndTrailMaterialWithinTheirBounds)
{
    GameScratch scratch;
    ASSERT_FALSE(scratch.Folder().empty());
    scratch.Write("game.json", R"({"productName": "RendererCalls", "scenes": ["Main"]})");
    scratch.Write("Scripts/ParticleRendererProbe.cs", kRendererProbe);
    scratch.Write("Scenes/Main.json", kRendererScene);
    scratch.Write("Assets/White.mat.json", R"({"shader": "Sprites/Default", "properties": {"_Color": [1, 1, 1, 1]}})");
    std::string messages;
    ASSERT_TRUE(scratch.Build(scratch.Game(), messages)) << messages;
    // A result other than 0 stops the test here and prints the log, which shows how far the script
    // got.
    ASSERT_EQ(scratch.Run(60, true), 0) << ReadGameText(scratch.Log());
    const std::string log = ReadGameText(scratch.Log());
    // Where a whole line of the log reads wanted.
    const auto lineAt = [&log](const std::string& wanted)
    {
        // Searching on from at + 1 passes over partial matches. "first True 2" must not be
        // satisfied by "first True 20", nor by the same words behind a prefix; the start and end
        // of the log count as line breaks.
        for (size_t at = log.find(wanted); at != std::string::npos; at = log.find(wanted, at + 1))
            if ((at == 0 || log[at - 1] == '\n') && (at + wanted.size() == log.size() || log[at + wanted.size()] == '\n'))
                return at;
        return std::string::npos;
    };
    // The comparison below is strict, so the first expected line has to start after offset 0, and
    // each later one after the line before it.
    size_t previous = 0;
    // 65540 is 65536 + 4, so its low 16 bits give mode 4, Mesh, which mode 9 then leaves in place.
    // A size of -1 takes all three meshes, six are cut to 4, a size of 5 on two meshes gives 2,
    // and the null is dropped, so b moves up to index 1. Streams start at 27; disabling Position
    // changes nothing, Velocity adds 512 and Normal takes away 2, giving 537. Setting the trail
    // material grows the one-slot list to 2 and keeps the first material.
    for (const char* line : {"settings 4 Mesh YoungestInFront 0.5 0.25 1.5 (1.0, 2.0, 3.0)",
                             "meshes 3 4 2 2 True True True into one 1", "first True 2",
                             "streams 27 537 True False", "trail True True 2 True True", "gone renderer raised ''"})
    {
        const size_t at = lineAt(line);
        // Fatal, since a missing line would leave npos in previous and make every later order
        // check fail as well.
        ASSERT_NE(at, std::string::npos) << line << "\n" << log;
        EXPECT_GT(at, previous) << line;
        previous = at;
    }
    EXPECT_EQ(log.find("Exception"), std::string::npos) << log;
}
