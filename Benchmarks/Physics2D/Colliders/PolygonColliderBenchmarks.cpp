// A PolygonCollider2D rebuild (the old fixtures destroyed, the paths mapped, tessellated under the
// odd rule, merged into convex pieces of at most 8 vertices and made fixtures of the ground body)
// beside the floor: GLU's tessellator triangulating the same contours alone, its triangles
// collected through the vertex callback. The outline: a wavy path of 200 points around the origin
// (radius 10 +- 0.5) with two holes of 20 points (radius 2 at x = -4 and x = 4).
// Target: the whole rebuild at most 2 times the bare triangulation.
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Physics2D/Engine/Collision/Shapes/b2PolygonShape.h"
#include "Runtime/Physics2D/Engine/Dynamics/b2World.h"
#include "Runtime/Physics2D/Physics2DClasses.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Player/EngineStartup.h"

#include <GL/glu.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
std::vector<std::vector<Vector2f>> Contours()
{
    std::vector<std::vector<Vector2f>> contours(3);
    for (int i = 0; i < 200; ++i)
    {
        const float a = 6.2831853f * float(i) / 200.0f, r = 10.0f + 0.5f * std::sin(float(i) * 0.7f);
        contours[0].push_back(Vector2f(r * std::cos(a), r * std::sin(a)));
    }
    for (int hole = 1; hole <= 2; ++hole)
        for (int i = 0; i < 20; ++i)
        {
            const float a = 6.2831853f * float(i) / 20.0f;
            contours[size_t(hole)].push_back(Vector2f((hole == 1 ? -4.0f : 4.0f) + 2.0f * std::cos(a), 2.0f * std::sin(a)));
        }
    return contours;
}

void StartEngine()
{
    static const bool started = [] {
        InitializeEngine();
        GetMessageHandler().ResolveCallbacks();
        Physics2DSettings* settings = static_cast<Physics2DSettings*>(
            Object::Produce(TypeOf<Physics2DSettings>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        settings->Reset();
        GetManagerContext().SetManager(kManagerPhysics2DSettings, settings);
        return true;
    }();
    (void)started;
}

void PolygonCollider_Rebuild(benchmark::State& state)
{
    StartEngine();
    const std::vector<std::vector<Vector2f>> contours = Contours();
    GameObject* object = CreateGameObjectWithComponents("ground", "Transform", "PolygonCollider2D", nullptr);
    PolygonCollider2D& polygon = *static_cast<PolygonCollider2D*>(object->QueryComponentByType(PolygonCollider2D::s_TypeRecord));
    polygon.SetPathCount(contours.size());
    for (size_t p = 0; p < contours.size(); ++p)
        polygon.SetPath(p, contours[p].data(), contours[p].size());
    if (polygon.GetShapeCount() == 0 || polygon.GetErrorState() != Collider2D::kNoError)
        state.SkipWithError("the outline built no clean pieces");
    b2World& world = *GetPhysics2DWorld();
    for (auto _ : state)
    {
        polygon.RecreateShapes(true, nullptr);
        benchmark::DoNotOptimize(polygon.GetShapeCount());
        // The next step's pair search takes the new proxies off the broad phase's move list, as a
        // frame would; left to grow, every later proxy destruction would scan it.
        state.PauseTiming();
        world.Step(0.0f, 8, 3);
        state.ResumeTiming();
    }
    state.counters["pieces"] = polygon.GetShapeCount();
    DestroyObjectChecked(object, true);
}

// The rebuild's share before the fixtures: mapping, tessellation, merging and the piece shapes.
void PolygonCollider_DecomposeOnly(benchmark::State& state)
{
    StartEngine();
    const std::vector<std::vector<Vector2f>> contours = Contours();
    GameObject* object = CreateGameObjectWithComponents("ground", "Transform", "PolygonCollider2D", nullptr);
    PolygonCollider2D& polygon = *static_cast<PolygonCollider2D*>(object->QueryComponentByType(PolygonCollider2D::s_TypeRecord));
    polygon.SetPathCount(contours.size());
    for (size_t p = 0; p < contours.size(); ++p)
        polygon.SetPath(p, contours[p].data(), contours[p].size());
    Matrix4x4f identity;
    identity.SetIdentity();
    std::vector<b2PolygonShape> pieces;
    for (auto _ : state)
    {
        pieces.clear();
        polygon.Decompose(identity, pieces);
        benchmark::DoNotOptimize(pieces.data());
    }
    state.counters["pieces"] = static_cast<double>(pieces.size());
    DestroyObjectChecked(object, true);
}

struct Triangles
{
    std::vector<void*> indices;
};
void GLAPIENTRY OnVertex(void* vertex, void* data)
{
    static_cast<Triangles*>(data)->indices.push_back(vertex);
}
void GLAPIENTRY OnEdgeFlag(GLboolean, void*) {}
void GLAPIENTRY OnCombine(GLdouble[3], void* in[4], GLfloat[4], void** out, void*)
{
    *out = in[0];
}

void PolygonCollider_GluTriangulationFloor(benchmark::State& state)
{
    const std::vector<std::vector<Vector2f>> contours = Contours();
    std::vector<std::vector<GLdouble>> coordinates;
    for (const std::vector<Vector2f>& contour : contours)
    {
        std::vector<GLdouble>& xyz = coordinates.emplace_back();
        for (const Vector2f& p : contour)
            xyz.insert(xyz.end(), {GLdouble(p.x), GLdouble(p.y), 0.0});
    }
    Triangles triangles;
    for (auto _ : state)
    {
        triangles.indices.clear();
        GLUtesselator* tess = gluNewTess();
        gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(&OnVertex));
        gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<_GLUfuncptr>(&OnEdgeFlag));
        gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<_GLUfuncptr>(&OnCombine));
        gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
        gluTessNormal(tess, 0.0, 0.0, 1.0);
        gluTessBeginPolygon(tess, &triangles);
        for (std::vector<GLdouble>& xyz : coordinates)
        {
            gluTessBeginContour(tess);
            for (size_t i = 0; i < xyz.size(); i += 3)
                gluTessVertex(tess, &xyz[i], &xyz[i]);
            gluTessEndContour(tess);
        }
        gluTessEndPolygon(tess);
        gluDeleteTess(tess);
        benchmark::DoNotOptimize(triangles.indices.data());
    }
    state.counters["triangles"] = static_cast<double>(triangles.indices.size() / 3);
}

BENCHMARK(PolygonCollider_Rebuild);
BENCHMARK(PolygonCollider_DecomposeOnly);
BENCHMARK(PolygonCollider_GluTriangulationFloor);
} // namespace
