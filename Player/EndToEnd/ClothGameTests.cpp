// Cloth through the real player on a game folder written as text: a 2 x 2 m sheet (a 10 x 10 quad
// grid mesh as a skinned mesh renderer, turned flat and scaled by 2) whose top row is held by
// maxDistance 0 hangs from it above a sphere collider listed on the cloth; its script reads the
// cloth's vertices and the renderer's bounds at frame 62 after capturing frame 60 (checked from
// the side: the cloth drawn below its start and not over the ball's disc centre), then tries the setters' clamps, the
// whole-integer solver frequency, a short coefficient array and a null capsule array, and quits.
#include "Player/EndToEnd/GameFolderRunSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace
{
// Setting captureFramerate to 50 makes each frame advance game time by 0.02 s however fast the
// machine runs, so frame 60 falls about 1.2 s into the simulation on any machine. The grid has 11
// rows of 11 vertices, so indices 110 to 120 are the top row, the same eleven that have
// maxDistance 0 in the scene. Vertices are turned and moved into the world but not scaled, so the
// script counts on them carrying the sheet's scale of 2 already. The log texts are matched or
// parsed by the test below; change them together.
const char* const kClothProbeScript = R"(using NimboEngine;

// At frame 60: where the cloth hangs (its top row, its lowest particle, the nearest particle to
// the ball's surface) and the renderer's bounds; then the script calls' refusals; then quits.
public class ClothProbe : MonoBehaviour
{
    public Cloth cloth;
    public SphereCollider ball;

    void Awake() { Time.captureFramerate = 50; }

    void Update()
    {
        if (Time.frameCount == 2)
            Debug.Log("particles " + cloth.vertices.Length + " coefficients " + cloth.coefficients.Length);
        if (Time.frameCount == 60)
            Application.CaptureScreenshot("Cloth.png");
        if (Time.frameCount != 62)
            return;
        Vector3[] vertices = cloth.vertices;
        Vector3 origin = cloth.transform.position;
        Vector3 centre = ball.transform.position;
        float topLow = 100, topHigh = -100, lowest = 100, nearest = 100;
        for (int i = 0; i < vertices.Length; ++i)
        {
            Vector3 p = origin + cloth.transform.rotation * vertices[i];
            if (i >= 110) { topLow = Mathf.Min(topLow, p.y); topHigh = Mathf.Max(topHigh, p.y); }
            lowest = Mathf.Min(lowest, p.y);
            nearest = Mathf.Min(nearest, (p - centre).magnitude - ball.radius);
        }
        Bounds bounds = cloth.GetComponent<SkinnedMeshRenderer>().bounds;
        Debug.Log("cloth top " + topLow.ToString("F3") + " " + topHigh.ToString("F3") + " lowest " + lowest.ToString("F3") +
                  " nearest " + nearest.ToString("F3") + " bounds " + bounds.min.y.ToString("F3") + " " + bounds.max.y.ToString("F3"));

        cloth.friction = 2;
        Debug.Log("friction 2 reads " + cloth.friction.ToString("F2"));
        cloth.solverFrequency = 300;
        Debug.Log("solver 300 reads " + cloth.solverFrequency);
        cloth.coefficients = new ClothSkinningCoefficient[3];
        Debug.Log("coefficients still " + cloth.coefficients.Length);
        try { cloth.capsuleColliders = null; }
        catch (System.NullReferenceException e) { Debug.Log("capsules refused: " + e.Message); }
        try { cloth.sphereColliders = null; }
        catch (System.NullReferenceException e) { Debug.Log("spheres refused: " + e.Message); }
        Debug.Log("spheres kept " + cloth.sphereColliders.Length + " first " + cloth.sphereColliders[0].first.name);
        Application.Quit();
    }
}
)";

// The sheet's top row (the grid's top edge, z = +1 once turned and scaled) is fixed at y = 0.5; the rest
// swings down towards the ball under that edge.
const char* const kClothScene = R"({"objects": [
    {"name": "Main Camera", "tag": "MainCamera", "position": [-6, -0.5, 0.5], "rotation": [0, 90, 0], "components": [
        {"class": "Camera", "m_ClearFlags": 2, "m_BackGroundColor": [0, 0, 1, 1]}]},
    {"name": "Ball", "position": [0, -0.6, 1.2], "components": [{"class": "SphereCollider", "m_Radius": 0.5}]},
    {"name": "Sheet", "position": [0, 0.5, 0], "rotation": [90, 0, 0], "scale": [2, 2, 2], "components": [
        {"class": "SkinnedMeshRenderer", "m_Mesh": "Grid", "m_Materials": ["Cloth"]},
        {"class": "Cloth", "m_Damping": 0.01, "m_SphereColliders": [{"first": "Ball", "second": "Ball"}], "m_Coefficients": [
        {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38},
        {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38},
        {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38},
        {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38},
        {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38},
        {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38},
        {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38},
        {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38},
        {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38},
        {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38},
        {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38},
        {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38},
        {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38},
        {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38},
        {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38},
        {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38},
        {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38},
        {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38},
        {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 10, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 0, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 0, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 0, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 0, "collisionSphereDistance": 3.4028234e38},
        {"maxDistance": 0, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 0, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 0, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 0, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 0, "collisionSphereDistance": 3.4028234e38}, {"maxDistance": 0, "collisionSphereDistance": 3.4028234e38},
        {"maxDistance": 0, "collisionSphereDistance": 3.4028234e38}]}]},
    {"name": "Probe", "components": [{"class": "ClothProbe", "cloth": "Sheet", "ball": "Ball"}]}
]})";

// The run is judged twice, by the numbers the script logs and by the pixels of the captured frame,
// so a cloth that simulates but is not drawn, or is drawn somewhere else, still fails. ASSERT
// guards the steps that later ones depend on (folder, build, run, parsed line, decoded image); the
// rest are EXPECT, so one run reports every mismatch.
TEST(ClothGame, ASheetHangsFromItsTopRowAroundASphereAndItsScriptReadsTheVerticesAndTheRefusals)
{
    GameScratch scratch;
    ASSERT_FALSE(scratch.Folder().empty());
    // The screen size is part of the pixel checks: the projection further down has 160, 120 and
    // the 320 x 240 loops written into it.
    scratch.Write("game.json", R"({"productName": "Cloth", "screenWidth": 320, "screenHeight": 240, "scenes": ["Main"]})");
    scratch.Write("Scripts/ClothProbe.cs", kClothProbeScript);
    // The scene names this mesh "Grid" and the material "Cloth", the file names without their
    // endings. A gridSize of 10 gives 11 x 11 = 121 vertices, which the scene's coefficient list
    // has to match: 110 free entries, then 11 fixed ones.
    scratch.Write("Assets/Grid.mesh.json", R"({"shape": "Grid", "gridSize": 10})");
    // An unlit colour does not depend on lights or on how the cloth folds, so a drawn cloth pixel
    // stays close to pure red and a simple threshold can find it.
    scratch.Write("Assets/Cloth.mat.json", R"({"shader": "Unlit/Color", "properties": {"_Color": [1, 0, 0, 1]}})");
    scratch.Write("Scenes/Main.json", kClothScene);
    std::string messages;
    // The build reads what the Write calls put in the folder, so it has to come after all of them.
    ASSERT_TRUE(scratch.Build(scratch.Game(), messages)) << messages;
    // The second argument is left at its default, as in the canvas drawing test, which also reads
    // frames from its run; the controller tests that pass true read only the log.
    ASSERT_EQ(scratch.Run(120), 0) << ReadGameText(scratch.Log());
    const std::string log = ReadGameText(scratch.Log());
    EXPECT_EQ(log.find("class doesn't exist"), std::string::npos) << log;
    // The word is cut short on purpose, so that either spelling and any ending of it is caught.
    EXPECT_EQ(log.find("Cannot initiali"), std::string::npos) << log;
    // 121 is 11 x 11. Equal counts show that the scene's coefficient list was taken whole, one
    // entry for each vertex.
    EXPECT_NE(log.find("particles 121 coefficients 121"), std::string::npos) << log;

    const size_t at = log.find("cloth top ");
    // This has to stop the test, since the scan below adds the position to the log's start and
    // npos would point far outside the text.
    ASSERT_NE(at, std::string::npos) << log;
    double topLow = 0, topHigh = 0, lowest = 0, nearest = 0, boundsLow = 0, boundsHigh = 0;
    // The format mirrors the script's Debug.Log line word for word. All six conversions must
    // succeed, otherwise the zeros set above would be compared as if they had been measured. The
    // values carry three decimals, finer than the tightest tolerance used here, 0.01.
    ASSERT_EQ(std::sscanf(log.c_str() + at, "cloth top %lf %lf lowest %lf nearest %lf bounds %lf %lf", &topLow, &topHigh, &lowest,
                          &nearest, &boundsLow, &boundsHigh),
              6)
        << log;
    // The smallest and the largest height of the row are both held to 0.5, which bounds all eleven
    // vertices and not just their average.
    EXPECT_NEAR(topLow, 0.5, 0.01) << "the top row stays where it is held";
    EXPECT_NEAR(topHigh, 0.5, 0.01);
    // The sheet is 2 m long, so hanging straight from 0.5 it would reach about -1.5. The limit is
    // -0.5, which a sheet that ignored its scale and stayed 1 m long could reach at best but not
    // pass without stretching.
    EXPECT_LT(lowest, 0.5 - 1.0) << "the lower part hangs at least half the sheet's size below the start";
    // The value is the distance to the ball's centre less its radius, so a negative number means a
    // particle is inside. Up to 0.05 of penetration is tolerated.
    EXPECT_GT(nearest, -0.05) << "no particle inside the ball";
    // The starting pose cannot meet this: its nearest point, on the top row at y 0.5 and z 1, is
    // about 1.118 from the centre, or 0.618 from the surface. Only cloth that swung towards the
    // ball gets under 0.3.
    EXPECT_LT(nearest, 0.3) << "the cloth rests against the ball";
    // At the start the sheet is flat at y = 0.5, so bounds left from that pose would miss the
    // lowest particle by more than 1.
    EXPECT_NEAR(boundsLow, lowest, 0.15) << "the renderer's bounds follow the cloth";
    EXPECT_NEAR(boundsHigh, 0.5, 0.15);

    EXPECT_NE(log.find("value must be smaller than or equal to 1"), std::string::npos) << log;
    // Together with the message above, this shows that a value over the limit is reported and then
    // clamped to 1, not dropped in favour of the earlier one.
    EXPECT_NE(log.find("friction 2 reads 1.00"), std::string::npos) << log;
    // Kept in one byte, 300 would read back as 300 - 256 = 44.
    EXPECT_NE(log.find("solver 300 reads 300"), std::string::npos) << "the whole integer, not its low 8 bits\n" << log;
    EXPECT_NE(log.find("Number of coefficients must match number of vertices!"), std::string::npos) << log;
    // The array of 3 is refused as a whole: the 121 coefficients stay, with no partial copy and no
    // resize.
    EXPECT_NE(log.find("coefficients still 121"), std::string::npos) << log;
    EXPECT_NE(log.find("capsules refused: capsuleColliders array is null"), std::string::npos) << log;
    EXPECT_NE(log.find("spheres refused: sphereColliders array is null"), std::string::npos) << log;
    // Read after the null assignment was refused, so it also shows that the refusal came before
    // the stored list was touched.
    EXPECT_NE(log.find("spheres kept 1 first Ball"), std::string::npos) << log;

    // The frame from the side (the camera at x = -6 looking along +x, 60 degrees over 240 rows,
    // screen right towards -z): red cloth over the blue clear colour.
    GameFrame frame;
    // An image without pixels is ruled out here because the red test below reads through a pointer
    // into them.
    ASSERT_TRUE(ReadGameFrame(scratch.Data() + "/Cloth.png", frame) && !frame.rgb.empty()) << log;
    ASSERT_EQ(frame.width, 320u);
    ASSERT_EQ(frame.height, 240u);
    // Half the image height over the tangent of half the view angle is 207.8 pixels at distance 1;
    // divided by the camera's distance of 6 to the plane x = 0 it is about 34.6 pixels a unit. It
    // holds exactly only in that plane: the sheet's near edge at x = -1 is 5 away and appears
    // larger, the far edge smaller.
    const double pixelsPerUnit = 120.0 / std::tan(30.0 * 3.14159265358979 / 180.0) / 6.0;
    // The camera stands at z = 0.5, which therefore lands on the middle column 160. The ball's
    // centre at z = 1.2 gives 160 - 0.7 * 34.6, column 136.
    const auto column = [&](double z) { return int(std::lround(160.0 - (z - 0.5) * pixelsPerUnit)); };
    // Rows count downwards from the top, and the camera's height of -0.5 lands on row 120. The
    // held edge at y = 0.5 falls on row 85, the ball's centre at y = -0.6 on row 123.
    const auto row = [&](double y) { return int(std::lround(120.0 - (y + 0.5) * pixelsPerUnit)); };
    // The thresholds leave room for small colour differences but reject the blue background and
    // evenly blended edge pixels.
    const auto red = [&](int x, int y) {
        const unsigned char* p = frame.At(unsigned(x), unsigned(y));
        return p[0] >= 200 && p[1] <= 60 && p[2] <= 60;
    };
    int below = 0, total = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            if (red(x, y))
            {
                ++total;
                // Row 123 stands for y = -0.6, which is 1.1 under the start. The sheet's starting
                // height is above the camera's, so in its first pose it projects above row 120 and
                // could not add to this count.
                below += y > row(-0.6) ? 1 : 0;
            }
    EXPECT_GT(total, 100) << "the cloth is drawn";
    EXPECT_GT(below, 10) << "drawn where it hangs, more than half its size below its start";
    // The ball's projected disc (centre z 1.2, y -0.6, radius 0.5): no cloth in its middle half.
    const int cx = column(1.2), cy = row(-0.6), r = int(0.25 * pixelsPerUnit);
    int inside = 0;
    // The loops cover columns 128 to 144 and rows 115 to 131, well within the image, so the casts
    // to unsigned in the red test never see a negative number. The squared distance then cuts the
    // square down to the disc.
    for (int y = cy - r; y <= cy + r; ++y)
        for (int x = cx - r; x <= cx + r; ++x)
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r && red(x, y))
                ++inside;
    // The ball has a collider but no renderer, so it hides nothing: cloth passing through or
    // behind this part of it would show up as red.
    EXPECT_EQ(inside, 0) << "the cloth drapes around the sphere";
}
} // namespace
