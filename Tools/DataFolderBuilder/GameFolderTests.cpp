// The --game builder as a game maker meets it: game folders written as text into a scratch folder,
// the tool run on them, and what it says and leaves behind.
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Textures/Formats/ImageConversion.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/ShaderRecordsCache.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#ifdef DATA_FOLDER_BUILDER_TOOL
namespace
{
namespace fs = std::filesystem;

// The outcome of one run of the tool. messages holds its standard error alone, since the command
// throws standard output away.
struct GameBuilderRun
{
    // Stays -1 unless the command ended by exiting, so neither a test for 0 nor one for 1 can pass
    // on a run that never started.
    int code = -1;
    std::string messages;
};

// With the compiled-script and shader cache folders given ("" for none), else the environment's.
GameBuilderRun RunGameBuilder(const std::string& game, const std::string& data, const char* scriptCache = nullptr,
                              const char* shaderCache = nullptr)
{
    // The cache variables go in front of the command as shell assignments, so they hold for this
    // one run. A null argument adds no assignment and the child inherits whatever the test process
    // has; an empty one still sets the variable, to an empty value.
    std::string cache =
        scriptCache != nullptr ? std::string("DATA_FOLDER_BUILDER_SCRIPT_CACHE='") + scriptCache + "' " : "";
    if (shaderCache != nullptr)
        cache += std::string("DATA_FOLDER_BUILDER_SHADER_CACHE='") + shaderCache + "' ";
    // The order of the redirections matters: standard error is first pointed at the pipe, then
    // standard output alone goes to /dev/null. The other way round both would be lost and messages
    // would always be empty. The paths stand in single quotes, so spaces are fine but a path must
    // not hold a single quote itself.
    const std::string command = cache + "'" + DATA_FOLDER_BUILDER_TOOL + "' --game '" + game + "' '" + data +
                                "' 2>&1 1>/dev/null";
    GameBuilderRun run;
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[512];
    // A message longer than the buffer arrives in pieces of up to 511 characters, which the
    // appending joins again. Reading to the end before pclose also keeps the tool from blocking on
    // a full pipe.
    while (pipe != nullptr && std::fgets(buffer, sizeof(buffer), pipe) != nullptr)
        run.messages += buffer;
    // pclose waits for the command and gives a wait status, not an exit code, hence the macros
    // below. The -1 of a failed popen does not count as exited, so code becomes -1.
    const int status = pipe != nullptr ? pclose(pipe) : -1;
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Gives each test a temporary folder of its own: the game is written under Game, the data folder
// is built under Out, and some tests add cache folders beside them. Nothing is shared between
// tests, so they may run in any order.
class GameFolderScratch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the six X characters in place and creates the folder, so the string
        // must be writable and holds the real path afterwards.
        std::string pattern = TemporaryPath("nimbo-game-folder-XXXXXX");
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        // Set only once the folder exists. If mkdtemp fails, the assertion above leaves SetUp and
        // the test's body is not run.
        m_Folder = pattern;
    }
    void TearDown() override
    {
        std::error_code error;
        // The overload with an error code does not throw, so a failed clean-up does not fail a
        // test that passed.
        fs::remove_all(m_Folder, error);
    }
    // Writes a file by its path below Game, making the folders on the way. A file already there is
    // replaced, which the tests use to swap a valid scene or script for another.
    void Write(const std::string& relative, const std::string& text)
    {
        // The path is joined without being normalised, so a relative path starting with "../"
        // reaches beside Game, provided Game already exists.
        const fs::path path = fs::path(m_Folder) / "Game" / relative;
        fs::create_directories(path.parent_path());
        // The stream is a temporary, closed at the end of this statement, so the bytes are in the
        // file before the tool is run. Binary mode keeps the PNG bytes and line ends as given.
        std::ofstream(path, std::ios::binary) << text;
    }
    std::string Game() const { return m_Folder + "/Game"; }
    // Out holds nothing but what a build puts there, so a test can list it to find leftovers.
    std::string Data() const { return m_Folder + "/Out/Game_Data"; }
    // What the builder left beside the data folder's place.
    std::vector<std::string> LeftInOut() const
    {
        std::vector<std::string> names;
        std::error_code error;
        // With the error code a missing Out folder gives an empty list instead of an exception.
        for (const fs::directory_entry& entry : fs::directory_iterator(m_Folder + "/Out", error))
            names.push_back(entry.path().filename().string());
        return names;
    }

    // Every file under the folder by its relative path, with its bytes.
    static std::map<std::string, std::string> FolderBytes(const std::string& folder)
    {
        std::map<std::string, std::string> files;
        // There is no error code here: a missing folder throws and fails the test, rather than
        // passing for an empty one.
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
            if (entry.is_regular_file())
            {
                // Read whole: a folder carries the runtime (17 MB), too slow a character at a time
                // in an unoptimised test build.
                std::ifstream in(entry.path(), std::ios::binary);
                // Keys are relative to the folder, so the maps of two different builds can be
                // compared directly, and the map's sorting makes the order of the directory
                // listing irrelevant.
                std::string& bytes = files[fs::relative(entry.path(), folder).string()];
                bytes.resize(size_t(entry.file_size()));
                in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            }
        return files;
    }

    std::string m_Folder;
};

// The least a game needs here: one scene, whose text the tests write to Scenes/Main.json.
constexpr const char* kGameJson = R"({"scenes": ["Main"]})";

// Line 12 holds the light's class, line 13 its intensity, line 9 the light's parent.
std::string SceneText(const std::string& parent, const std::string& lightClass, const std::string& intensity)
{
    return "{\n"
           "    \"objects\": [\n"
           "        {\n"
           "            \"name\": \"Camera\",\n"
           "            \"components\": [{\"class\": \"Camera\"}]\n"
           "        },\n"
           "        {\n"
           "            \"name\": \"Sun\",\n"
           "            \"parent\": \"" + parent + "\",\n"
           "            \"components\": [\n"
           "                {\n"
           "        \"class\": \"" + lightClass + "\",\n"
           "        " + intensity + "\n"
           "                }\n"
           "            ]\n"
           "        }\n"
           "    ]\n"
           "}\n";
}

// A 4 x 4 checker of black and white through the engine's own PNG writer.
std::string CheckerPNG()
{
    uint8_t pixels[4 * 4 * 3];
    // A pixel is white where column plus row is odd: pixel 1 (column 1, row 0) is white, pixel 4
    // (column 0, row 1) is white, pixel 5 (column 1, row 1) is black. All three channels get the
    // same value.
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 3; ++c)
            pixels[i * 3 + c] = ((i % 4) + (i / 4)) % 2 != 0 ? 255 : 0;
    dynamic_array<uint8_t> png(kMemTempAlloc);
    EncodeImageToPNG(pixels, 4, 4, 4 * 3, 3, png);
    // Copied by range, since PNG data holds zero bytes that would end a C string early.
    return std::string(png.begin(), png.end());
}

// A controller of two states over a clip asset "Still": line 3 holds the transition's destination,
// line 4 its condition, line 3 the first state's motion.
std::map<std::string, std::string> ControllerFiles(const std::string& motion, const std::string& to,
                                                   const std::string& condition)
{
    // The expected columns depend on the lengths pasted in. With the motion "Still" the
    // destination's value is at 3:62; a longer motion name would move it. The condition is a whole
    // JSON object starting at 4:19, so the value of its "parameter" is at 4:33.
    return {{"Assets/Still.json", "{\"class\": \"AnimationClip\"}"},
            {"Assets/Robot.controller.json",
             "{\"parameters\": [{\"name\": \"Moving\", \"type\": \"bool\"}],\n"
             " \"layers\": [{\"name\": \"Base Layer\", \"states\": [\n"
             "  {\"name\": \"Idle\", \"motion\": \"" + motion + "\", \"transitions\": [{\"to\": \"" + to + "\",\n"
             "   \"conditions\": [" + condition + "]}]},\n"
             "  {\"name\": \"Move\"}]}]}\n"}};
}

// An object of twenty members and then one of them again: past the first few, names are checked
// through a set.
const std::string kWideObjectWithATwin = [] {
    // The text is one line, so the twin's column can be counted: the brace takes 1 character, m0
    // to m9 take 9 each and m10 to m19 take 10 each, 191 in all. The second "m3" therefore starts
    // at column 192, as the table expects.
    std::string text = "{";
    for (int i = 0; i < 20; ++i)
        text += "\"m" + std::to_string(i) + "\": 0, ";
    return text + "\"m3\": 1}";
}();

// One row of the table: the files that make the game wrong and the message the tool must give for
// them.
struct GameFolderErrorCase
{
    // Becomes part of the test's name, so it must be unique in the table and made of characters
    // GoogleTest accepts there: letters, digits and underscores.
    const char* name;
    std::map<std::string, std::string> files; // beside game.json and a valid scene
    // Looked for anywhere in the messages, so a row may leave out the position or the tail of a
    // message.
    const char* expected;
};

// Joins the scratch folder with the table's parameter; the one test below runs once for each row.
class GameFolderErrors : public GameFolderScratch, public ::testing::WithParamInterface<GameFolderErrorCase>
{
};

// A valid game is written first and the row's files over it, so the row's fault is the only thing
// wrong. The run must then fail with the expected message and leave Out as empty as it was.
TEST_P(GameFolderErrors, NamesTheFileAndPositionAndWritesNothing)
{
    Write("game.json", kGameJson);
    Write("Scenes/Main.json", SceneText("Camera", "Light", "\"m_Intensity\": 2"));
    // Comes after the valid files on purpose: a row naming game.json or Scenes/Main.json replaces
    // that file, while other paths are added beside it.
    for (const auto& [path, text] : GetParam().files)
        Write(path, text);
    fs::create_directories(m_Folder + "/Out");
    const GameBuilderRun run = RunGameBuilder(Game(), Data());
    // Exactly 1, the tool's own refusal. A run that did not exit gives -1 and fails here.
    EXPECT_EQ(run.code, 1) << run.messages;
    EXPECT_NE(run.messages.find(GetParam().expected), std::string::npos) << run.messages;
    EXPECT_FALSE(fs::exists(Data()));
    // Catches temporary files and half-written folders beside the data folder's place as well.
    // front() is evaluated only when the expectation fails, which is when the list has an element.
    EXPECT_TRUE(LeftInOut().empty()) << LeftInOut().front();
}

// The header stays, the pixels are cut off.
const std::string kBrokenPNG = CheckerPNG().substr(0, 40);
// The header claims 100,000 columns.
const std::string kHugePNG = [] {
    std::string png = CheckerPNG();
    // In a PNG the width follows the 8-byte signature and the first chunk's length and type, 4
    // bytes each, so it is at bytes 16 to 19, highest byte first: 0x000186A0 is 100,000. The
    // chunk's checksum is left as it was, so the row also expects the size to be reported rather
    // than a damaged image.
    png[16] = 0;
    png[17] = 0x01;
    png[18] = static_cast<char>(0x86);
    png[19] = static_cast<char>(0xA0);
    return png;
}();

// Positions are path:line:column, both counted from 1, except for the compiler's, which come as
// path(line,column). Some point at a member's name and some at its value: in ParentCycle the "B"
// given as the first object's parent is at column 38, while UnknownClass points at the "class"
// member itself. The function at the end takes the test's name from the row.
INSTANTIATE_TEST_SUITE_P(
    Table, GameFolderErrors,
    ::testing::Values(
        GameFolderErrorCase{"UnknownClass",
                            {{"Scenes/Main.json", SceneText("Camera", "Ligth", "\"m_Intensity\": 2")}},
                            "Scenes/Main.json:12:9: unknown class 'Ligth' (did you mean 'Light'?)"},
        GameFolderErrorCase{"UnknownMember",
                            {{"Scenes/Main.json", SceneText("Camera", "Light", "\"m_Intensty\": 2")}},
                            "Scenes/Main.json:13:9: 'm_Intensty' is not a serialized field of Light (did you mean "
                            "'m_Intensity'?)"},
        GameFolderErrorCase{"StringForAFloat",
                            {{"Scenes/Main.json", SceneText("Camera", "Light", "\"m_Intensity\": \"bright\"")}},
                            "Scenes/Main.json:13:24: 'm_Intensity' (float) takes a number; got a string"},
        GameFolderErrorCase{"NestedMember",
                            {{"Scenes/Main.json", SceneText("Camera", "Light", "\"m_Shadows\": {\"m_Strenght\": 1}")}},
                            "Scenes/Main.json:13:23: 'm_Strenght' is not a field of 'm_Shadows' (ShadowSettings) (did "
                            "you mean 'm_Strength'?)"},
        GameFolderErrorCase{"IntegerOutOfRange",
                            {{"Scenes/Main.json", SceneText("Camera", "Light", "\"m_Type\": 3000000000")}},
                            "Scenes/Main.json:13:19: 'm_Type' (int) cannot hold 3000000000"},
        GameFolderErrorCase{"ParentNowhere",
                            {{"Scenes/Main.json", SceneText("Nowhere", "Light", "\"m_Intensity\": 2")}},
                            "Scenes/Main.json:9:23: the parent 'Nowhere' is not a game object of the scene"},
        GameFolderErrorCase{"ParentCycle",
                            {{"Scenes/Main.json", "{\"objects\": [{\"name\": \"A\", \"parent\": \"B\"},\n"
                                                  "{\"name\": \"B\", \"parent\": \"A\"}]}"}},
                            "Scenes/Main.json:1:38: the parents of 'A' make a cycle"},
        GameFolderErrorCase{"ReferenceToNothing",
                            {{"Scenes/Main.json",
                              "{\"objects\": [{\"name\": \"A\", \"components\": [\n"
                              "{\"class\": \"MeshFilter\", \"m_Mesh\": \"Teapot\"}]}]}"}},
                            "Scenes/Main.json:2:35: 'm_Mesh': 'Teapot' names no Mesh"},
        GameFolderErrorCase{"ReferenceOfTheWrongClass",
                            {{"Scenes/Main.json",
                              "{\"objects\": [{\"name\": \"A\", \"components\": [\n"
                              "{\"class\": \"MeshFilter\", \"m_Mesh\": \"Red\"}]}]}"},
                             {"Assets/Red.mat.json", "{\"shader\": \"Standard\"}"}},
                            "Scenes/Main.json:2:35: 'm_Mesh': the asset 'Red' is a Material; the field takes a Mesh"},
        GameFolderErrorCase{"TwoObjectsOfOnePath",
                            {{"Scenes/Main.json",
                              "{\"objects\": [{\"name\": \"Twin\"}, {\"name\": \"Twin\"}],\n"
                              "\"renderSettings\": {\"m_Sun\": \"Twin\"}}"}},
                            "Scenes/Main.json:2:29: 'm_Sun': 2 game objects are named 'Twin'; give its path"},
        GameFolderErrorCase{"SyntaxError",
                            {{"Scenes/Main.json", "{\"objects\": [\n  {\"name\": \"A\",}\n]}"}},
                            "Scenes/Main.json:2:16: expected a member name in double quotes"},
        GameFolderErrorCase{"MemberGivenTwice",
                            {{"Scenes/Main.json", "{\"objects\": [], \"objects\": []}"}},
                            "Scenes/Main.json:1:17: the member 'objects' is given twice"},
        GameFolderErrorCase{"MemberGivenTwiceInAWideObject",
                            {{"Scenes/Main.json", kWideObjectWithATwin}},
                            "Scenes/Main.json:1:192: the member 'm3' is given twice"},
        GameFolderErrorCase{"UnknownGameMember",
                            {{"game.json", "{\"scenes\": [\"Main\"],\n \"screenWidht\": 640}"}},
                            "game.json:2:2: 'screenWidht' is not a member of game.json (did you mean 'screenWidth'?)"},
        GameFolderErrorCase{"SortingLayerTwice",
                            {{"game.json", "{\"scenes\": [\"Main\"], \"sortingLayers\": [\"A\", \"A\"]}"}},
                            "game.json:1:45: 'sortingLayers' lists each layer's name once"},
        GameFolderErrorCase{"PluginNameWithAPath",
                            {{"game.json", "{\"scenes\": [\"Main\"], \"preloadedPlugins\": [\"../evil\"]}"}},
                            "game.json:1:43: 'preloadedPlugins' names plug-ins of the data folder's Plugins folder, "
                            "without a path"},
        GameFolderErrorCase{"MissingScene",
                            {{"game.json", "{\"scenes\": [\"Main\", \"Second\"]}"}},
                            "game.json:1:21: the scene 'Second' has no file Scenes/Second.json"},
        GameFolderErrorCase{"CompileError",
                            {{"Scripts/Broken.cs", "using NimboEngine;\npublic class Broken : MonoBehaviour\n{\n"
                                                   "    void Start() { int x = \"text\"; }\n}\n"}},
                            "Scripts/Broken.cs(4,28): error CS0029"},
        GameFolderErrorCase{"PNGThatDoesNotDecode",
                            {{"Assets/Broken.png", kBrokenPNG}},
                            "Assets/Broken.png:1:1: the image does not decode (a damaged PNG)"},
        GameFolderErrorCase{"ImageTooLargeToImport",
                            {{"Assets/Huge.png", kHugePNG}},
                            "Assets/Huge.png:1:1: the image is 100000 x 4; the builder imports up to 16384 x 16384"},
        GameFolderErrorCase{"ImportSettingOfTheWrongKind",
                            {{"Assets/Checker.png", CheckerPNG()},
                             {"Assets/Checker.json", "{\"wrap\": \"sideways\"}"}},
                            "Assets/Checker.json:1:10: 'wrap' takes one of 'repeat', 'clamp', 'mirror', 'mirrorOnce'"},
        GameFolderErrorCase{"TerrainResolutionPastTheHeightmapsLargest",
                            {{"Assets/Ramp.terrain.json", "{\"resolution\": 5000}"}},
                            "Assets/Ramp.terrain.json:1:16: a terrain's 'resolution' is a whole number from 2 to 4097"},
        GameFolderErrorCase{"TerrainPrototypeThatIsNoPrefab",
                            {{"Assets/Ramp.terrain.json", "{\"prototypes\": [\"Red\"]}"},
                             {"Assets/Red.mat.json", "{\"shader\": \"Standard\"}"}},
                            "Assets/Ramp.terrain.json:1:17: a terrain's 'prototypes' name prefab assets"},
        GameFolderErrorCase{"TerrainTreeOfAMissingPrototype",
                            {{"Assets/Ramp.terrain.json", "{\"trees\": [{\"position\": [0.5, 0.5], \"prototype\": 1}]}"}},
                            "a tree's 'prototype' is past the terrain's 'prototypes'"},
        GameFolderErrorCase{"PrefabListingItsTransform",
                            {{"Assets/Tree.prefab.json", "{\"components\": [{\"class\": \"Transform\"}]}"}},
                            "Assets/Tree.prefab.json:1:27: a prefab's component names an engine component class other than Transform"},
        GameFolderErrorCase{"ControllerUnknownParameter",
                            ControllerFiles("Still", "Move", "{\"parameter\": \"Movng\"}"),
                            "Assets/Robot.controller.json:4:33: 'Movng' is no parameter of the controller (did you "
                            "mean 'Moving'?)"},
        GameFolderErrorCase{"ControllerUnknownState",
                            ControllerFiles("Still", "Mvoe", "{\"parameter\": \"Moving\"}"),
                            "Assets/Robot.controller.json:3:62: 'Mvoe' is no state of the layer 'Base Layer' (did you "
                            "mean 'Move'?)"},
        GameFolderErrorCase{"ControllerModeOfAnotherType",
                            ControllerFiles("Still", "Move", "{\"parameter\": \"Moving\", \"mode\": \"greater\"}"),
                            "Assets/Robot.controller.json:4:51: the mode 'greater' does not compare the bool parameter "
                            "'Moving'"},
        GameFolderErrorCase{"ControllerMotionOfNoClip",
                            ControllerFiles("Nothing", "Move", "{\"parameter\": \"Moving\"}"),
                            "Assets/Robot.controller.json:3:30: 'Nothing' names no animation clip asset"}),
    [](const ::testing::TestParamInfo<GameFolderErrorCase>& info) { return std::string(info.param.name); });

// Builds twice into the same place, then puts a foreign folder there and expects a refusal that
// leaves it untouched.
TEST_F(GameFolderScratch, WritesTheFolderAndReplacesAnEarlierOne)
{
    Write("game.json", kGameJson);
    Write("Scenes/Main.json", SceneText("Camera", "Light", "\"m_Intensity\": 2"));
    fs::create_directories(m_Folder + "/Out");
    // The first pass writes where nothing stands, the second over the folder the first one left;
    // both must end alike.
    for (int pass = 0; pass < 2; ++pass)
    {
        const GameBuilderRun run = RunGameBuilder(Game(), Data());
        ASSERT_EQ(run.code, 0) << run.messages;
        for (const char* file : {"globalgamemanagers", "globalgamemanagers.assets", "level0", "sharedassets0.assets",
                                 "Managed/mono/4.5/mscorlib.dll", "Mono/mono.dll"})
            EXPECT_TRUE(fs::exists(Data() + "/" + file)) << file;
        // The data folder is the only thing in Out, so neither a temporary nor the replaced folder
        // stays behind.
        EXPECT_EQ(LeftInOut(), std::vector<std::string>{"Game_Data"});
    }
    // A folder in the way that is not a data folder is never replaced.
    fs::remove_all(Data());
    fs::create_directories(Data());
    // Goes through Game and back out to put a file of the user's own into the folder in the way.
    Write("../Out/Game_Data/notes.txt", "mine");
    const GameBuilderRun refused = RunGameBuilder(Game(), Data());
    EXPECT_EQ(refused.code, 1);
    EXPECT_NE(refused.messages.find("a folder that is not a data folder is in the way"), std::string::npos) << refused.messages;
    // The refusal must come before anything is deleted.
    EXPECT_TRUE(fs::exists(Data() + "/notes.txt"));
}
// Builds the same game twice with one script cache and compares the two data folders, then changes
// the script to see when entries are added.
TEST_F(GameFolderScratch, ACachedScriptAssemblyWritesTheFolderTheCompileWrote)
{
    const std::string spinner = "using NimboEngine;\npublic class Spinner : MonoBehaviour\n{\n    public float speed;\n"
                                "    void Update() { transform.Rotate(0, speed * Time.deltaTime, 0); }\n}\n";
    Write("game.json", kGameJson);
    Write("Scenes/Main.json", "{\"objects\": [{\"name\": \"Top\", \"components\": [{\"class\": \"Spinner\", "
                              "\"speed\": 45}]}]}");
    Write("Scripts/Spinner.cs", spinner);
    fs::create_directories(m_Folder + "/Out");
    const std::string cache = m_Folder + "/Cache";
    // Throws while the cache folder does not exist, so it is called only after the first build has
    // made it.
    const auto entries = [&] {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(cache))
            names.push_back(entry.path().filename().string());
        return names;
    };
    // A compile stores its entry anew (a new file renamed into place); a hit leaves it as it is.
    const auto entryFile = [&] {
        // The inode number tells a file renamed into place from one left alone, even when the
        // bytes are equal. The result is 0 unless the cache holds exactly one entry.
        struct stat status = {};
        return entries().size() == 1 && stat((cache + "/" + entries()[0]).c_str(), &status) == 0 ? status.st_ino : 0;
    };
    GameBuilderRun run = RunGameBuilder(Game(), Data(), cache.c_str());
    ASSERT_EQ(run.code, 0) << run.messages;
    const std::map<std::string, std::string> compiled = FolderBytes(Data());
    const ino_t stored = entryFile();
    // Without this check two failed lookups, both 0, would pass for an untouched entry below.
    ASSERT_NE(stored, 0u);
    run = RunGameBuilder(Game(), Data(), cache.c_str());
    ASSERT_EQ(run.code, 0) << run.messages;
    EXPECT_EQ(entryFile(), stored);
    const std::map<std::string, std::string> copied = FolderBytes(Data());
    // With equal sizes, finding each compiled file among the copied ones also rules out extra
    // files.
    ASSERT_EQ(copied.size(), compiled.size());
    for (const auto& [name, bytes] : compiled)
        EXPECT_TRUE(copied.count(name) != 0 && copied.at(name) == bytes) << name;

    // A changed script compiles into an entry of its own; one that fails says so as it always
    // does and leaves nothing in the cache.
    Write("Scripts/Spinner.cs", spinner + "public class Still : MonoBehaviour {}\n");
    ASSERT_EQ(RunGameBuilder(Game(), Data(), cache.c_str()).code, 0);
    // The entry of the earlier script stays beside the new one.
    EXPECT_EQ(entries().size(), 2u);
    Write("Scripts/Spinner.cs", spinner + "public class Broken : MonoBehaviour { void Start() { int x = \"text\"; } }\n");
    // The second pass shows that a failed compile is not remembered as a result: it must give the
    // same error again.
    for (int pass = 0; pass < 2; ++pass)
    {
        run = RunGameBuilder(Game(), Data(), cache.c_str());
        EXPECT_EQ(run.code, 1);
        EXPECT_NE(run.messages.find("Scripts/Spinner.cs(7,"), std::string::npos) << run.messages;
        EXPECT_NE(run.messages.find("error CS0029"), std::string::npos) << run.messages;
    }
    EXPECT_EQ(entries().size(), 2u);
}

// The built-in shaders' records kept in a cache folder: a build that reads them writes the folder
// a build compiling them writes, and any entry that is not whole records of this builder is a miss
// whose build compiles them again and stores them anew.
TEST_F(GameFolderScratch, CachedShaderRecordsWriteTheFolderACompileWrote)
{
    Write("game.json", kGameJson);
    Write("Scenes/Main.json", "{\"objects\": [{\"name\": \"Top\", \"components\": [{\"class\": \"Light\"}]}]}");
    fs::create_directories(m_Folder + "/Out");
    // The folder of this build is what later builds, with sound, damaged or unusable caches, are
    // compared with.
    GameBuilderRun run = RunGameBuilder(Game(), Data(), nullptr, "");
    ASSERT_EQ(run.code, 0) << run.messages;
    const std::map<std::string, std::string> compiled = FolderBytes(Data());

    const std::string cache = m_Folder + "/Cache";
    ASSERT_EQ(RunGameBuilder(Game(), Data(), nullptr, cache.c_str()).code, 0);
    const std::map<std::string, std::string> stored = FolderBytes(cache);
    ASSERT_EQ(stored.size(), 1u) << "one entry, no temporary";
    const std::string entryPath = cache + "/" + stored.begin()->first;
    const std::string entry = stored.begin()->second;
    // The key is the entry's file name without its extension, so the cache functions can be called
    // directly on what the tool stored.
    const core::string key = fs::path(entryPath).stem().string().c_str();
    size_t records = 0;
    EXPECT_TRUE(VisitCachedShaderRecords(cache.c_str(), key, [&](const char* name, const uint8_t*, size_t size) {
        records += std::strlen(name) > 0 && size > 0 ? 1 : 0;
    }));
    EXPECT_GT(records, 8u);

    // The block inside the entry: its header (size, count, mapped count), then a record's name,
    // bytes and size offsets each.
    std::vector<uint8_t> block;
    // The block is the payload without what the entry adds around it, so it can be altered and
    // stored again as a new entry.
    ASSERT_TRUE(FetchCachedShaderRecords(cache.c_str(), key, block));
    // Overwrites 8 bytes of a copy of the block, stores it under the same key in a scratch folder
    // and returns the resulting file's bytes. The entry is thus written around the altered block,
    // and a reader has to look at the records themselves to refuse it. The real cache is not
    // touched.
    const auto storedBlock = [&](size_t at, uint64_t value) {
        std::vector<uint8_t> changed = block;
        std::memcpy(changed.data() + at, &value, sizeof(value));
        const std::string scratch = m_Folder + "/Scratch";
        StoreCachedShaderRecords(scratch.c_str(), key, changed.data(), changed.size());
        std::ifstream in(scratch + "/" + stored.begin()->first, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    // The header is three 8-byte values, 24 bytes, so the first record's name offset is at 24, its
    // bytes offset at 32 and its size at 40.
    uint64_t firstName = 0;
    std::memcpy(&firstName, block.data() + 24, sizeof(firstName));
    // The first five rows damage the entry's file, the last three the block inside it. A size
    // equal to the whole block runs past its end from any offset above 0; moving the bytes offset
    // to firstName + 1 leaves the name a single byte, with no room for its terminator; and as many
    // records as the block has bytes cannot fit at 24 bytes each.
    const struct
    {
        const char* name;
        std::string bytes;
    } damaged[] = {
        {"Empty", ""},
        {"CutShort", entry.substr(0, entry.size() / 2)},
        {"TrailerCut", entry.substr(0, entry.size() - 1)},
        {"ByteFlipped", entry.substr(0, 1000) + char(entry[1000] ^ 0x20) + entry.substr(1001)},
        {"AnotherFile", std::string(4096, 'x')},
        // Whole entries of blocks that are not whole records: refused before any record is read.
        {"RecordPastTheBlock", storedBlock(24 + 16, block.size())},
        {"NameUnterminated", storedBlock(24 + 8, firstName + 1)},
        {"CountPastTheBlock", storedBlock(8, block.size())},
    };
    for (const auto& row : damaged)
    {
        SCOPED_TRACE(row.name);
        // Replaces the good entry in place under its own name, so the build finds the damaged file
        // when it looks up the key.
        std::ofstream(entryPath, std::ios::binary | std::ios::trunc) << row.bytes;
        // Checked directly first, because the build below succeeds either way and would not show
        // that the entry was refused.
        EXPECT_FALSE(VisitCachedShaderRecords(cache.c_str(), key, [](const char*, const uint8_t*, size_t) {}));
        run = RunGameBuilder(Game(), Data(), nullptr, cache.c_str());
        ASSERT_EQ(run.code, 0) << run.messages;
        // A plain comparison in EXPECT_TRUE, since EXPECT_EQ would print both folders' bytes on a
        // failure.
        EXPECT_TRUE(FolderBytes(Data()) == compiled);
        // Compiled anew: the same bytes as the first store.
        const std::map<std::string, std::string> now = FolderBytes(cache);
        // Still one file: the damaged entry was replaced, not joined by another or by a temporary.
        EXPECT_EQ(now.size(), 1u);
        EXPECT_TRUE(now.count(stored.begin()->first) != 0 && now.at(stored.begin()->first) == entry);
    }

    // A hit reads the entry and leaves it as it is.
    struct stat before = {}, after = {};
    // The last round of the loop left a good entry, so the next build should hit.
    ASSERT_EQ(stat(entryPath.c_str(), &before), 0);
    ASSERT_EQ(RunGameBuilder(Game(), Data(), nullptr, cache.c_str()).code, 0);
    ASSERT_EQ(stat(entryPath.c_str(), &after), 0);
    // The same inode means that no new file was renamed over the entry.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_TRUE(FolderBytes(Data()) == compiled);

    // A cache folder that cannot be made changes nothing but the time taken.
    const std::string notAFolder = m_Folder + "/NotAFolder";
    // A regular file stands where the cache's parent folder would have to be, so creating the
    // folder must fail.
    std::ofstream(notAFolder) << "file";
    run = RunGameBuilder(Game(), Data(), nullptr, (notAFolder + "/cache").c_str());
    ASSERT_EQ(run.code, 0) << run.messages;
    // The unusable cache is not even mentioned: the run succeeds without a message.
    EXPECT_EQ(run.messages, "");
    EXPECT_TRUE(FolderBytes(Data()) == compiled);
}
} // namespace
#endif
