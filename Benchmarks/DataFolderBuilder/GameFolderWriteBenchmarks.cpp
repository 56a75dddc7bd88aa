// Writing a scene of 10,000 objects (each a game object with its Transform, a MeshFilter of the
// cube and a MeshRenderer with one material) from a game folder's text, beside the peer: the same
// scene written through the builder's C++ description. Ours reads the game folder's files, places
// its objects by name and path, checks every member against its class's type tree and reads it
// through the class's own transfer; the peer's description gives its roots by index and its
// components as texts of their own (the description's one way in, read the same way). The goal is
// at most 1.5 times the peer's time. Neither side copies the managed runtime; both build the built-in shader
// library once an iteration.
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/GameFolder.h"
#include "Tools/DataFolderBuilder/MeshBuilder.h"
#include "Runtime/Objects/DestroyObject.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
constexpr int kSceneObjects = 10000;

class SceneWriteFolders
{
public:
    SceneWriteFolders()
    {
        EnsurePlayerClassesInitialized();
        std::string pattern = TemporaryPath("nimbo-game-write-bench-XXXXXX");
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        m_Folder = pattern;
        std::filesystem::create_directories(m_Folder + "/Game/Scenes");
        std::filesystem::create_directories(m_Folder + "/Game/Assets");
        std::ofstream(m_Folder + "/Game/game.json") << R"({"scenes": ["Main"]})";
        std::ofstream(m_Folder + "/Game/Assets/Red.mat.json")
            << R"({"shader": "Standard", "properties": {"_Color": [1, 0, 0, 1], "_MainTex": null}})";
        std::ofstream scene(m_Folder + "/Game/Scenes/Main.json");
        scene << "{\"objects\": [\n";
        for (int i = 0; i < kSceneObjects; ++i)
            scene << (i == 0 ? "" : ",\n") << "{\"name\": \"Cube " << i << "\", \"position\": [" << (i % 100) * 2 << ", 0, "
                  << (i / 100) * 2 << "], \"components\": [{\"class\": \"MeshFilter\", \"m_Mesh\": \"builtin:Cube\"}, "
                  << "{\"class\": \"MeshRenderer\", \"m_Materials\": [\"Red\"]}]}";
        scene << "\n]}\n";
    }
    ~SceneWriteFolders()
    {
        std::error_code error;
        std::filesystem::remove_all(m_Folder, error);
    }
    const std::string& Folder() const { return m_Folder; }

private:
    std::string m_Folder;
};

SceneWriteFolders& Folders()
{
    static SceneWriteFolders folders;
    return folders;
}

void BM_WriteSceneFromGameFolderText(benchmark::State& state)
{
    const std::string game = Folders().Folder() + "/Game";
    const std::string data = Folders().Folder() + "/Text/Game_Data";
    std::filesystem::create_directories(Folders().Folder() + "/Text");
    for (auto _ : state)
    {
        core::string error;
        if (!WriteGameDataFolder(game.c_str(), data.c_str(), GameFolderTools(), error))
        {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    state.counters["objects"] = kSceneObjects;
}
BENCHMARK(BM_WriteSceneFromGameFolderText)->Unit(benchmark::kMillisecond);

// The peer: the same objects, mesh, material and shader through the C++ description.
void BM_WriteSceneFromCppDescription_Peer(benchmark::State& state)
{
    Folders();
    const std::string data = Folders().Folder() + "/Cpp/Game_Data";
    std::filesystem::create_directories(Folders().Folder() + "/Cpp");
    BuilderMeshOptions options;
    options.shape = BuilderMeshShape::kCube;
    Mesh* cube = MakeBuilderMesh("Cube", options);
    for (auto _ : state)
    {
        DataFolderDescription description;
        description.rootName = "Cube";
        description.rootCount = kSceneObjects;
        for (int i = 0; i < kSceneObjects; ++i)
            description.rootPositions.push_back(Vector3f(float((i % 100) * 2), 0.0f, float((i / 100) * 2)));
        description.assets = {cube};
        // The library's "Standard", as the text names it (built once, with the library, on both sides).
        description.materials = {R"({"name": "Red", "shader": "Standard", "properties": {"_Color": [1, 0, 0, 1]}})"};
        for (int i = 0; i < kSceneObjects; ++i)
        {
            description.describedComponents.push_back({i, R"({"class": "MeshFilter", "m_Mesh": "Cube"})"});
            description.describedComponents.push_back({i, R"({"class": "MeshRenderer", "m_Materials": ["Red"]})"});
        }
        core::string error;
        if (!WriteDataFolder(data.c_str(), description, &error))
        {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    DestroyObjectChecked(cube, true);
    state.counters["objects"] = kSceneObjects;
}
BENCHMARK(BM_WriteSceneFromCppDescription_Peer)->Unit(benchmark::kMillisecond);
} // namespace
