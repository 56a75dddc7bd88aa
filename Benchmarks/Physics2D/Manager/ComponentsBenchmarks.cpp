// One 2D fixed step of 1,000 dynamic Rigidbody2D + BoxCollider2D game objects through
// Physics2DManager::FixedUpdate (the world step and the write-back into their Transforms), beside
// the same 1,000 boxes stepped by Chipmunk2D 7 with their positions copied into a plain array.
// Both scenes: 100 columns of 10 unit boxes resting on a static 130 x 1 ground, gravity -9.81,
// a 0.02 s step, 8 iterations, no sleeping (the stacks stay in the solve), settled for 200 steps
// before timing. Target: ours at most 1.5 times the peer per step.
#include "Benchmarks/Physics2D/ChipmunkPeerLabel.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics2D/Physics2DClasses.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Objects/TimeManager.h"

#include <benchmark/benchmark.h>
#include <chipmunk/chipmunk.h>

#include <vector>

namespace
{
constexpr int kColumns = 100;
constexpr int kRows = 10;
constexpr float kStep = 0.02f;
// 200 steps of 0.02 s give the stacks 4 simulated seconds to close the gaps they are built with;
// both benchmarks spend them before their timed loop.
constexpr int kSettleSteps = 200;

// Centres the columns about x = 0 at a pitch of 1.25, leaving 0.25 between unit boxes so that
// neighbouring stacks start apart. Column 0 lands at -62.5 and column 99 at 61.25, both within the
// ground's span of -65 to 65.
float ColumnX(int column)
{
    return (static_cast<float>(column) - kColumns * 0.5f) * 1.25f;
}
// The ground's top is at 0.5, so row 0, centred at 1.0, starts just touching it. Each further row
// adds 1.02, a gap of 0.02 between unit boxes; row 9 is centred at 10.18.
float RowY(int row)
{
    return 1.0f + static_cast<float>(row) * 1.02f;
}

void StartEngine()
{
    // The initialiser of a function-local static runs once per process, so repeated calls neither
    // start the engine again nor replace its managers.
    static const bool started = [] {
        InitializeEngine();
        // As the player's graphics start does: messages reach their handlers.
        GetMessageHandler().ResolveCallbacks();
        Physics2DSettings* settings = static_cast<Physics2DSettings*>(
            Object::Produce(TypeOf<Physics2DSettings>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        settings->Reset();
        GetManagerContext().SetManager(kManagerPhysics2DSettings, settings);
        // A time manager that already exists is kept; either way the step length is set below.
        if (GetTimeManager() == nullptr)
        {
            TimeManager* time = static_cast<TimeManager*>(
                Object::Produce(TypeOf<TimeManager>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
            time->Reset();
            GetManagerContext().SetManager(kManagerTimeManager, time);
        }
        GetTimeManager()->SetFixedDeltaTime(kStep);
        return true;
    }();
    (void)started;
}

// The library may call this function several times while it picks an iteration count, so each call
// builds, settles and destroys its own scene. Boxes left behind would overlap the next call's and
// be stepped with them.
void Components_ManagerFixedUpdate(benchmark::State& state)
{
    StartEngine();
    GameObject* ground = CreateGameObjectWithComponents("ground", "Transform", "BoxCollider2D", nullptr);
    static_cast<BoxCollider2D*>(ground->QueryComponentByType(BoxCollider2D::s_TypeRecord))
        ->SetSize(Vector2f(130.0f, 1.0f));
    std::vector<GameObject*> boxes;
    for (int column = 0; column < kColumns; ++column)
        for (int row = 0; row < kRows; ++row)
        {
            // The box starts with a Transform alone and is moved first, so the rigidbody and
            // collider are added to an object already at its place in the stack.
            GameObject* box = CreateGameObjectWithComponents("box", "Transform", nullptr);
            static_cast<Transform*>(box->QueryComponentByType(Transform::s_TypeRecord))
                ->SetPosition(Vector3f(ColumnX(column), RowY(row), 0.0f));
            AddComponentsByName(*box, "Rigidbody2D", "BoxCollider2D", nullptr);
            static_cast<Rigidbody2D*>(box->QueryComponentByType(Rigidbody2D::s_TypeRecord))
                ->SetSleepMode(Rigidbody2D::kNeverSleep);
            boxes.push_back(box);
        }
    Physics2DManager& manager = *GetPhysics2DManager();
    for (int i = 0; i < kSettleSteps; ++i)
        manager.FixedUpdate();
    for (auto _ : state)
        manager.FixedUpdate();
    state.counters["bodies"] = static_cast<double>(boxes.size());
    for (GameObject* box : boxes)
        DestroyObjectChecked(box, true);
    DestroyObjectChecked(ground, true);
}

void Components_PeerStepAndCopy(benchmark::State& state)
{
    state.SetLabel(ChipmunkPeerLabel());
    cpSpace* space = cpSpaceNew();
    cpSpaceSetGravity(space, cpv(0, -9.81));
    cpSpaceSetIterations(space, 8);
    cpSpaceSetCollisionSlop(space, 0.005);
    // The static body is built into the space and goes with it, so only the ground's shape is
    // freed at the end.
    cpBody* ground = cpSpaceGetStaticBody(space);
    cpShape* groundShape = cpSpaceAddShape(space, cpBoxShapeNew(ground, 130.0, 1.0, 0.0));
    // Chipmunk multiplies the frictions of two touching shapes, so each contact here works with
    // 0.4 * 0.4 = 0.16.
    cpShapeSetFriction(groundShape, 0.4);
    std::vector<cpBody*> bodies;
    std::vector<cpShape*> shapes;
    for (int column = 0; column < kColumns; ++column)
        for (int row = 0; row < kRows; ++row)
        {
            cpBody* body = cpSpaceAddBody(space, cpBodyNew(1.0, cpMomentForBox(1.0, 1.0, 1.0)));
            cpBodySetPosition(body, cpv(ColumnX(column), RowY(row)));
            // The last argument is a corner radius added outside the box: the shape measures 1.02
            // across, which equals the row pitch, so stacked boxes start just touching.
            cpShape* shape = cpSpaceAddShape(space, cpBoxShapeNew(body, 1.0, 1.0, 0.01));
            cpShapeSetFriction(shape, 0.4);
            bodies.push_back(body);
            shapes.push_back(shape);
        }
    struct Position
    {
        float x, y, angle;
    };
    // Sized before timing, so the measured loop only overwrites elements and doesn't allocate.
    std::vector<Position> positions(bodies.size());
    for (int i = 0; i < kSettleSteps; ++i)
        cpSpaceStep(space, kStep);
    for (auto _ : state)
    {
        cpSpaceStep(space, kStep);
        for (size_t i = 0; i < bodies.size(); ++i)
        {
            const cpVect p = cpBodyGetPosition(bodies[i]);
            positions[i] = {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(cpBodyGetAngle(bodies[i]))};
        }
        // Nothing reads the positions afterwards; exposing the array here keeps the compiler from
        // dropping the copy.
        benchmark::DoNotOptimize(positions.data());
    }
    state.counters["bodies"] = static_cast<double>(bodies.size());
    // Freeing a space doesn't free the shapes and bodies added to it. Shapes go first because they
    // point to their bodies, and the space goes last because the removals need it.
    for (cpShape* shape : shapes)
    {
        cpSpaceRemoveShape(space, shape);
        cpShapeFree(shape);
    }
    for (cpBody* body : bodies)
    {
        cpSpaceRemoveBody(space, body);
        cpBodyFree(body);
    }
    cpSpaceRemoveShape(space, groundShape);
    cpShapeFree(groundShape);
    cpSpaceFree(space);
}
} // namespace

BENCHMARK(Components_ManagerFixedUpdate)->Unit(benchmark::kMicrosecond);
BENCHMARK(Components_PeerStepAndCopy)->Unit(benchmark::kMicrosecond);
