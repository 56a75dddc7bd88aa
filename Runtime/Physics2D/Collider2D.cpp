/*
 * Keeps Box2D fixtures in step with collider components, and implements the box and the circle on
 * a shared base. A change of geometry goes through RecreateShapes: wake neighbours, destroy the
 * fixtures, then let CreateShapes of the kind find a body and matrix, build its shape and pass it
 * to CreateFixtures. The matrix and body scale kept there let OnTransformChanged skip moves that
 * leave the shape unchanged relative to its body. Friction, bounciness and density are written
 * into existing fixtures without a rebuild. The fixtures of one collider sit on one body, so the
 * first stands for the rest.
 */
#include "Runtime/Physics2D/Collider2D.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Meshes/Polygon2D.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics2D/Engine/Collision/Shapes/b2CircleShape.h"
#include "Runtime/Physics2D/Engine/Collision/Shapes/b2PolygonShape.h"
#include "Runtime/Physics2D/Engine/Dynamics/Contacts/b2Contact.h"
#include "Runtime/Physics2D/Engine/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Engine/Dynamics/b2World.h"
#include "Runtime/Physics2D/Physics2DClasses.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

#include <cmath>
#include <type_traits>

namespace
{
constexpr float kMaxDensity = 1000000.0f;
constexpr float kMinSize = 0.0001f;
constexpr float kMaxSize = 1000000.0f;
// The square of 0.0025: corners closer together than that count as one.
constexpr float kWeldDistanceSquared = 6.25e-6f;
constexpr float kMinEdgeLengthSquared = 1.4210855e-14f;
constexpr float kMinPolygonArea = 1.1920929e-7f;
// Used only when neither the collider, its rigidbody nor the settings give a material.
constexpr float kDefaultFriction = 0.4f;
constexpr float kDefaultBounciness = 0.0f;
// Data of version 1 holds the offset of boxes and circles under the name m_Center; see their
// Transfer methods.
constexpr int kColliderShapesVersion = 2;

// NaN goes to the low end.
float ClampFinite(float value, float low, float high)
{
    // Comparisons with NaN are false, so the negated form catches it where value < low would let
    // it through. Positive infinity passes this test and ends at high.
    if (!(value >= low))
        return low;
    return value > high ? high : value;
}

bool IsFiniteVector(const Vector2f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

float Cross(const Vector2f& a, const Vector2f& b)
{
    return a.x * b.y - a.y * b.x;
}

Transform* ColliderTransformOf(const GameObject* object)
{
    return object != nullptr ? static_cast<Transform*>(object->QueryComponentByType(Transform::s_TypeRecord))
                             : nullptr;
}

Rigidbody2D* ColliderRigidbodyOf(const GameObject* object)
{
    return object != nullptr ? static_cast<Rigidbody2D*>(object->QueryComponentByType(Rigidbody2D::s_TypeRecord))
                             : nullptr;
}

Rigidbody2D* OwnerOfBody(const b2Body* body)
{
    // A body without user data answers null, which the callers read as not attached to a
    // rigidbody.
    return body != nullptr ? static_cast<Rigidbody2D*>(body->GetUserData()) : nullptr;
}

// A rigidbody whose body the fixtures may go onto.
bool Usable(const Rigidbody2D* body, const Rigidbody2D* ignored)
{
    // The ignored rigidbody is treated as if it were not there, so a caller can have shapes built
    // for the hierarchy without it.
    return body != nullptr && body != ignored && body->GetGameObjectPtr() != nullptr &&
           body->GetGameObjectPtr()->IsActive() && body->GetBody() != nullptr;
}

bool BodyIsInWorld(const b2Body* body)
{
    const b2World* world = GetPhysics2DWorld();
    if (world == nullptr || body == nullptr)
        return false;
    // A linear walk over the world's bodies that compares addresses only, so its cost grows with
    // the scene.
    for (const b2Body* b = world->GetBodyList(); b != nullptr; b = b->GetNext())
        if (b == body)
            return true;
    return false;
}

bool UsesAutoMassDynamic(const Rigidbody2D* body)
{
    // Decides whether the collider's own density counts; in the other cases its fixtures get
    // density 1.
    return body != nullptr && body->GetUseAutoMass() && body->GetBodyType() == Rigidbody2D::kDynamic;
}

void OnColliderTransformChanged(Object* receiver, int, MessageData& data)
{
    // The cast relies on the handlers being registered for the type record of Collider2D. The int
    // holds the flags that say what changed in the Transform.
    static_cast<Collider2D*>(receiver)->OnTransformChanged(data.GetData<int>());
}
void OnColliderLayersChanged(Object* receiver, int, MessageData&)
{
    static_cast<Collider2D*>(receiver)->RefilterShapes();
}
void OnDidAddComponentCallback(Object* receiver, int, MessageData& data)
{
    static_cast<Collider2D*>(receiver)->OnDidAddComponent(data.GetData<Component*>());
}
void OnDidRemoveComponentCallback(Object* receiver, int, MessageData& data)
{
    static_cast<Collider2D*>(receiver)->OnDidRemoveComponent(data.GetData<Component*>());
}
void OnSetPolygon2DCallback(Object* receiver, int, MessageData& data)
{
    if (const Polygon2D* polygon = data.GetData<const Polygon2D*>())
        static_cast<Collider2D*>(receiver)->OnSetPolygon2D(*polygon);
}

bool s_ColliderClassInitialized = false;
} // namespace

// ---- Helpers

float QuaternionToZAngle(const Quaternionf& q)
{
    // q and -q are the same rotation. Flipping to w >= 0 keeps atan2 within a quarter turn either
    // way, so the doubled angle lies between -pi and pi. Both (z 0.7071, w 0.7071) and its
    // negative give pi / 2. The x and y parts, the tilt, are ignored.
    float z = q.z, w = q.w;
    if (w < 0.0f)
    {
        z = -z;
        w = -w;
    }
    return 2.0f * std::atan2(z, w);
}

Quaternionf ExtractZRotation(const Quaternionf& q)
{
    float z = q.z, w = q.w;
    if (w < 0.0f)
    {
        z = -z;
        w = -w;
    }
    // With a tilt, z and w alone no longer have length 1. Going through the angle brings them back
    // to it: z 0.3 and w 0.4 come out as 0.6 and 0.8. Callers rely on a unit result, since the
    // conjugate is used as the inverse.
    const float full = static_cast<float>(2.0f * std::atan2(z, w));
    const float half = full * 0.5f;
    return Quaternionf(0.0f, 0.0f, std::sin(half), std::cos(half));
}

// Judges whether points span a usable convex polygon: weld close points, wrap a hull, then check
// its area. The input is only read and its order does not matter, so a box mirrored by a negative
// scale, whose corners run clockwise, passes like any other.
bool IsValidPolygonShape(const Vector2f* points, int count)
{
    constexpr int kMaxVertices = 8;
    if (points == nullptr || count < 3 || count > kMaxVertices)
        return false;
    Vector2f kept[kMaxVertices];
    int keptCount = 0;
    for (int i = 0; i < count; ++i)
    {
        bool unique = true;
        for (int j = 0; j < keptCount && unique; ++j)
        {
            const float dx = points[i].x - kept[j].x, dy = points[i].y - kept[j].y;
            // Measured against the points kept so far, so the first of a close pair stays. A box
            // 0.002 wide after mapping loses two corners here, and the two that remain are too
            // few.
            unique = dx * dx + dy * dy >= kWeldDistanceSquared;
        }
        if (unique)
            kept[keptCount++] = points[i];
    }
    if (keptCount < 3)
        return false;

    // Gift wrapping from the right-most point (the lower one on a tie).
    int start = 0;
    for (int i = 1; i < keptCount; ++i)
        if (kept[i].x > kept[start].x || (kept[i].x == kept[start].x && kept[i].y < kept[start].y))
            start = i;
    int hull[kMaxVertices];
    int hullCount = 0;
    int current = start;
    for (;;)
    {
        // The walk normally ends by coming back to start. This bound stops it from writing past
        // hull if it does not.
        if (hullCount == kMaxVertices)
            return false;
        hull[hullCount++] = current;
        int next = 0;
        for (int j = 1; j < keptCount; ++j)
        {
            // The current point cannot be its own successor, so whichever point comes next
            // replaces it as the first candidate.
            if (next == current)
            {
                next = j;
                continue;
            }
            const Vector2f r(kept[next].x - kept[current].x, kept[next].y - kept[current].y);
            const Vector2f v(kept[j].x - kept[current].x, kept[j].y - kept[current].y);
            const float c = Cross(r, v);
            // A negative cross product means j lies clockwise of the candidate, so the hull runs
            // counter-clockwise. Of points in one line the farthest wins, which drops those in
            // between.
            if (c < 0.0f || (c == 0.0f && v.x * v.x + v.y * v.y > r.x * r.x + r.y * r.y))
                next = j;
        }
        current = next;
        if (current == start)
            break;
    }
    // Points all in one line give a hull of two: out to the far end and back.
    if (hullCount < 3)
        return false;

    // The area is summed as triangles between the corners' average and each edge. Working relative
    // to that centre keeps float precision for a shape far from the origin. A unit square gives
    // four triangles of 0.25, so 1.
    Vector2f centre(0.0f, 0.0f);
    for (int i = 0; i < hullCount; ++i)
    {
        const Vector2f& a = kept[hull[i]];
        const Vector2f& b = kept[hull[(i + 1) % hullCount]];
        const float ex = b.x - a.x, ey = b.y - a.y;
        if (ex * ex + ey * ey <= kMinEdgeLengthSquared)
            return false;
        centre.x += a.x;
        centre.y += a.y;
    }
    centre.x /= static_cast<float>(hullCount);
    centre.y /= static_cast<float>(hullCount);
    float area = 0.0f;
    for (int i = 0; i < hullCount; ++i)
    {
        const Vector2f& a = kept[hull[i]];
        const Vector2f& b = kept[hull[(i + 1) % hullCount]];
        area += 0.5f * Cross(Vector2f(a.x - centre.x, a.y - centre.y), Vector2f(b.x - centre.x, b.y - centre.y));
    }
    return area > kMinPolygonArea;
}

// ---- Collider2D

TypeRecord Collider2D::s_TypeRecord{};

Collider2D::Collider2D(MemoryLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_Fixtures(kMemDynamicArray)
{
    // Identity is also what DestroyShapes leaves behind: it stands for having no shapes.
    m_ShapeMatrix.SetIdentity();
}

Collider2D::~Collider2D()
{
    // Only a collider torn down without being deactivated still has fixtures here.
    if (!m_Fixtures.empty())
    {
        b2Body* body = m_Fixtures[0]->GetBody();
        if (BodyIsInWorld(body))
            DestroyFixturesNewestFirst(*body);
    }
}

void Collider2D::DestroyFixturesNewestFirst(b2Body& body)
{
    // The body lists its fixtures newest first and searches that list from its head: destroying
    // ours newest first finds each at (or near) the head, so a collider of many pieces is torn
    // down in linear time rather than quadratic.
    for (size_t i = m_Fixtures.size(); i-- > 0;)
        body.DestroyFixture(m_Fixtures[i], false);
}

void Collider2D::InitializeClass()
{
    // The kinds inherit this hook; the handlers go onto the base once and reach every kind.
    if (s_ColliderClassInitialized)
        return;
    s_ColliderClassInitialized = true;
    MessageHandler& handler = GetMessageHandler();
    handler.RegisterMessageCallback(s_TypeRecord, kOnTransformChanged, &OnColliderTransformChanged,
                                    kOnTransformChanged.parameterType);
    handler.RegisterMessageCallback(s_TypeRecord, kOnLayersChanged, &OnColliderLayersChanged,
                                    kOnLayersChanged.parameterType);
    handler.RegisterMessageCallback(s_TypeRecord, kOnDidAddComponent, &OnDidAddComponentCallback,
                                    kOnDidAddComponent.parameterType);
    handler.RegisterMessageCallback(s_TypeRecord, kOnDidRemoveComponent, &OnDidRemoveComponentCallback,
                                    kOnDidRemoveComponent.parameterType);
    handler.RegisterMessageCallback(s_TypeRecord, kOnSetPolygon2D, &OnSetPolygon2DCallback,
                                    kOnSetPolygon2D.parameterType);
}

void Collider2D::CleanupClass()
{
    // Lets a later InitializeClass register the handlers again.
    s_ColliderClassInitialized = false;
}

void Collider2D::Reset()
{
    Behaviour::Reset();
    m_Density = 1.0f;
    m_Material = PPtr<PhysicsMaterial2D>();
    m_Offset = Vector2f(0.0f, 0.0f);
    m_IsTrigger = false;
    m_UsedByEffector = false;
}

void Collider2D::CheckConsistency()
{
    Behaviour::CheckConsistency();
    // A NaN density becomes 0, an infinite one the maximum.
    m_Density = ClampFinite(m_Density, 0.0f, kMaxDensity);
    // One bad component discards both, so no half-valid offset remains.
    if (!IsFiniteVector(m_Offset))
        m_Offset = Vector2f(0.0f, 0.0f);
}

template <typename TransferFunction>
void Collider2D::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.Transfer(m_Density, "m_Density");
    transfer.Transfer(m_Material, "m_Material");
    transfer.Transfer(m_IsTrigger, "m_IsTrigger");
    // The align flag sits on the last of the two flags, just ahead of the offset. Keep the order
    // of these calls, as it sets the layout of the data.
    transfer.Transfer(m_UsedByEffector, "m_UsedByEffector", kMetaFlagAlignBytes);
    transfer.Transfer(m_Offset, "m_Offset");
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(Collider2D, "Collider2D")

bool Collider2D::IsLive() const
{
    // The condition for having fixtures. CreateShapes in the kinds tests only the GameObject; the
    // enabled state is caught by CreateFixtures through this method.
    return m_GameObject != nullptr && m_GameObject->IsActive() && GetEnabled();
}

void Collider2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Behaviour::AwakeFromLoad(mode);
    if (m_GameObject == nullptr || !m_GameObject->IsActive())
        return;
    const int bits = static_cast<int>(mode);
    // Only these modes rebuild the shapes; the others go straight to the effector. An inactive
    // GameObject has left already, without either.
    if (bits == 0 || (bits & kDidLoadFromCode) != 0 || (bits & 16) != 0)
    {
        RecreateShapes(true, nullptr);
        // Asked after the rebuild, so it answers the body that now carries the fixtures. Without a
        // hierarchy search, a collider that got no fixtures wakes nothing.
        if (Rigidbody2D* body = GetAttachedRigidbody(false))
            body->WakeBody();
    }
    RefreshEffector();
}

void Collider2D::AddToManager()
{
    // AwakeFromLoad may have built the fixtures already; creating them again would add a second
    // set.
    if (m_Fixtures.empty())
        CreateShapes(nullptr);
}

void Collider2D::RemoveFromManager()
{
    // False marks the contacts as dead, since no new shapes follow.
    DestroyShapes(false);
}

void Collider2D::Deactivate(int kind)
{
    Behaviour::Deactivate(kind);
    // The fixtures go first, because DestroyShapes still marks this collider's contact records in
    // the manager; after that the records and the ignored pairs can be removed. If
    // RemoveFromManager has run before, there are no fixtures left and this only resets state.
    DestroyShapes(false);
    if (Physics2DManager* manager = GetPhysics2DManager())
    {
        manager->RemoveColliderContacts(*this);
        manager->RemoveIgnoredPairs(*this);
    }
}

void Collider2D::RefreshEffector()
{
    // Looks the component up afresh; finding none clears the cached effector.
    SetEffector(m_GameObject != nullptr
                    ? static_cast<Effector2D*>(m_GameObject->QueryComponentByType(Effector2D::s_TypeRecord))
                    : nullptr);
}

void Collider2D::SetEffector(Effector2D* effector)
{
    // Records made for the effector cached before would outlive their contacts there.
    if (m_Effector != nullptr && m_Effector != effector)
        m_Effector->ForgetCollider(*this);
    m_Effector = effector;
}

void Collider2D::OnDidAddComponent(Component* component)
{
    // The message comes for components of other kinds too, so the type is checked before the cast.
    if (component != nullptr && component->IsDerivedFrom(Effector2D::s_TypeRecord))
        SetEffector(static_cast<Effector2D*>(component));
}

void Collider2D::OnDidRemoveComponent(Component* component)
{
    if (component != nullptr && m_Effector != nullptr && component->IsDerivedFrom(Effector2D::s_TypeRecord))
        SetEffector(nullptr);
}

// Answers the body that should carry this collider and the matrix from the collider's local space
// to that body's space. The order is: a usable rigidbody on the same GameObject, the nearest
// usable one among the parents, then the ground body. Null means there is nowhere to build, and
// callers must stop.
b2Body* Collider2D::GetBodyAndShapeMatrix(const Rigidbody2D* ignored, Matrix4x4f& shapeMatrix) const
{
    shapeMatrix.SetIdentity();
    const Transform* transform = ColliderTransformOf(m_GameObject);
    if (transform == nullptr)
        return nullptr;
    const Matrix4x4f local = transform->GetLocalToWorldMatrix();
    Rigidbody2D* own = ColliderRigidbodyOf(m_GameObject);
    if (Usable(own, ignored))
    {
        // Only the body's z turn and position are the body's; tilt, scale and shear stay in.
        Matrix4x4f withoutTranslation = local;
        // Elements 12 to 14 are the translation. The body sits at this Transform's position, so
        // that part cancels out. An object at (5, 3), turned 30 degrees about z and scaled by 2,
        // maps the local corner (0.5, 0.5) to (1, 1): position and turn are gone, the scale
        // remains.
        withoutTranslation[12] = withoutTranslation[13] = withoutTranslation[14] = 0.0f;
        shapeMatrix.SetTR(Vector3f(0.0f, 0.0f, 0.0f), Conjugate(ExtractZRotation(transform->GetRotation())));
        shapeMatrix *= withoutTranslation;
        return own->GetBody();
    }
    for (const Transform* parent = transform->GetParent(); parent != nullptr; parent = parent->GetParent())
    {
        Rigidbody2D* body = ColliderRigidbodyOf(parent->GetGameObjectPtr());
        // An inactive or ignored rigidbody does not end the search; a higher parent may still
        // provide the body.
        if (!Usable(body, ignored))
            continue;
        Vector3f position;
        Quaternionf rotation;
        parent->GetPositionAndRotation(position, rotation);
        // Here the translation matters, as the collider sits away from the body. With an unrotated
        // parent at (10, 0) and the collider at (12, 1), its local origin maps to (2, 1).
        shapeMatrix.SetTRInverse(position, ExtractZRotation(rotation));
        shapeMatrix *= local;
        return body->GetBody();
    }
    // Without a rigidbody the shape is built in world coordinates, so moving the Transform changes
    // the matrix and later leads to a rebuild.
    shapeMatrix = local;
    return GetPhysics2DGroundBody();
}

// Puts either an array of shapes or, when shapes is null, the single def.shape on the body. It
// appends to m_Fixtures, so the old fixtures must be gone beforehand. The other fields it needs in
// def are filled in here, whatever the caller put there.
void Collider2D::CreateFixtures(const Matrix4x4f& shapeMatrix, b2FixtureDef& def, b2Body* body,
                                const b2Shape* const* shapes, int shapeCount)
{
    if (!IsLive() || body == nullptr)
        return;
    // During a rebuild m_Fixtures is still empty, so a material on the rigidbody is found by
    // searching the hierarchy.
    GetFrictionAndBounciness(def.friction, def.restitution);
    Rigidbody2D* rigidbody = OwnerOfBody(body);
    def.density = UsesAutoMassDynamic(rigidbody) ? m_Density : 1.0f;
    // Leads from a fixture back to its collider.
    def.userData = this;
    def.isSensor = m_IsTrigger;
    if (shapes != nullptr)
    {
        m_Fixtures.reserve(static_cast<size_t>(shapeCount));
        for (int i = 0; i < shapeCount; ++i)
        {
            // Each piece gets a copy with the shared settings; only the shape differs.
            b2FixtureDef one = def;
            one.shape = shapes[i];
            if (b2Fixture* fixture = body->CreateFixture(one, false))
                m_Fixtures.push_back(fixture);
        }
    }
    else if (b2Fixture* fixture = body->CreateFixture(def, false))
        m_Fixtures.push_back(fixture);
    // One reset after the last fixture covers all of them, which matters for colliders of many
    // pieces.
    body->ResetMassData();
    // The state OnTransformChanged compares with. It is stored only once fixtures were attempted,
    // and a collider on a body without a rigidbody records a scale of zero.
    m_ShapeMatrix = shapeMatrix;
    const Transform* bodyTransform = rigidbody != nullptr ? rigidbody->GetTransformPtr() : nullptr;
    m_BodyScale = bodyTransform != nullptr ? bodyTransform->GetLocalScale() : Vector3f(0.0f, 0.0f, 0.0f);
}

void Collider2D::DestroyShapes(bool recreating)
{
    if (!m_Fixtures.empty())
    {
        // Marked before the fixtures go, because Box2D ends a fixture's contacts when it is
        // destroyed. The state says whether a rebuild follows or the contacts are over for good.
        if (Physics2DManager* manager = GetPhysics2DManager())
            manager->SetColliderContactsState(*this, recreating ? kColliderContactsChanged : kColliderContactsDead);
        // Fetched first: after the next call the pointers in m_Fixtures no longer point to living
        // fixtures.
        b2Body* body = m_Fixtures[0]->GetBody();
        DestroyFixturesNewestFirst(*body);
        body->ResetMassData();
        m_Fixtures.clear();
    }
    // Runs without fixtures too, so an earlier failed build does not leave its error behind.
    m_ErrorState = kNoError;
    m_ShapeMatrix.SetIdentity();
}

void Collider2D::RecreateShapes(bool recreating, const Rigidbody2D* ignored)
{
    // Must come before the destruction, as the neighbours are found through the contacts of the
    // old fixtures. Otherwise a sleeping body resting on this collider could stay asleep after its
    // support changed.
    WakeTouchingBodies();
    const bool live = IsLive();
    // A collider that is no longer live gets no new shapes, so its contacts are marked dead even
    // when the caller asked for a recreation.
    DestroyShapes(recreating && live);
    if (live)
        CreateShapes(ignored);
}

Rigidbody2D* Collider2D::GetAttachedRigidbody(bool searchHierarchy) const
{
    // The body that really holds the fixtures wins over the hierarchy. If it has no rigidbody, the
    // lookup goes on below.
    if (!m_Fixtures.empty())
        if (Rigidbody2D* body = OwnerOfBody(m_Fixtures[0]->GetBody()))
            return body;
    if (!searchHierarchy || m_GameObject == nullptr)
        return nullptr;
    // Unlike GetBodyAndShapeMatrix, this search takes the first rigidbody it meets, whether or not
    // it is active or has a body.
    if (Rigidbody2D* own = ColliderRigidbodyOf(m_GameObject))
        return own;
    const Transform* transform = ColliderTransformOf(m_GameObject);
    for (const Transform* parent = transform != nullptr ? transform->GetParent() : nullptr; parent != nullptr;
         parent = parent->GetParent())
        if (Rigidbody2D* body = ColliderRigidbodyOf(parent->GetGameObjectPtr()))
            return body;
    return nullptr;
}

b2Body* Collider2D::GetShapeBody() const
{
    return m_Fixtures.empty() ? nullptr : m_Fixtures[0]->GetBody();
}

void Collider2D::GetFrictionAndBounciness(float& friction, float& bounciness) const
{
    const PhysicsMaterial2D* material = m_Material;
    // The first material found supplies both values: the collider's own, then the rigidbody's,
    // then the default of the settings. They are not mixed from several sources.
    if (material == nullptr)
        if (const Rigidbody2D* body = GetAttachedRigidbody(true))
            material = body->GetSharedMaterial();
    if (material == nullptr)
        if (const Physics2DSettings* settings = GetPhysics2DSettings())
            material = settings->GetDefaultMaterial();
    friction = material != nullptr ? material->GetFriction() : kDefaultFriction;
    bounciness = material != nullptr ? material->GetBounciness() : kDefaultBounciness;
}

void Collider2D::UpdateFixtureMaterial()
{
    float friction = 0.0f, bounciness = 0.0f;
    GetFrictionAndBounciness(friction, bounciness);
    // Values change in place, so fixtures and contacts survive.
    for (b2Fixture* fixture : m_Fixtures)
    {
        fixture->SetFriction(friction);
        fixture->SetRestitution(bounciness);
    }
}

// Box2D does not recompute the mass when a density changes, so the caller must follow with
// ResetMassData, as SetDensity does.
void Collider2D::UpdateFixtureDensity(const Rigidbody2D* rigidbody)
{
    const float density = UsesAutoMassDynamic(rigidbody) ? m_Density : 1.0f;
    for (b2Fixture* fixture : m_Fixtures)
        fixture->SetDensity(density);
}

void Collider2D::WakeTouchingBodies()
{
    if (m_Fixtures.empty())
        return;
    // This is the contact list of the whole body, so neighbours of other colliders on it are woken
    // as well. Both ends are woken because this collider may be either A or B.
    for (b2ContactEdge* edge = m_Fixtures[0]->GetBody()->GetContactList(); edge != nullptr; edge = edge->next)
    {
        b2Contact* contact = edge->contact;
        if (contact->IsPersistentlyDisabled())
            continue;
        contact->GetFixtureA()->GetBody()->SetAwake(true);
        contact->GetFixtureB()->GetBody()->SetAwake(true);
    }
}

void Collider2D::RefilterShapes()
{
    for (b2Fixture* fixture : m_Fixtures)
        fixture->Refilter();
    // One wake is enough for all fixtures, since they share the body.
    if (!m_Fixtures.empty())
        m_Fixtures[0]->GetBody()->SetAwake(true);
}

AABB Collider2D::GetBounds() const
{
    const Transform* transform = ColliderTransformOf(m_GameObject);
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    // No shapes: an empty box at the Transform's position.
    if (m_Fixtures.empty())
        return AABB(position, Vector3f(0.0f, 0.0f, 0.0f));
    b2AABB bounds;
    bool first = true;
    for (const b2Fixture* fixture : m_Fixtures)
    {
        const b2Shape* shape = fixture->GetShape();
        for (int32 child = 0; child < shape->GetChildCount(); ++child)
        {
            b2AABB box;
            shape->ComputeAABB(&box, fixture->GetBody()->GetTransform(), child, false);
            // bounds holds nothing meaningful before the first child, so that one is assigned
            // rather than combined.
            if (first)
                bounds = box;
            else
                bounds.Combine(box);
            first = false;
        }
    }
    // Converts corners to centre and half size: (0, 0) to (4, 3) gives centre (2, 1.5) and extent
    // (2, 1.5). The shapes have no depth, so z comes from the Transform with extent 0.
    return AABB(Vector3f((bounds.lowerBound.x + bounds.upperBound.x) * 0.5f,
                         (bounds.lowerBound.y + bounds.upperBound.y) * 0.5f, position.z),
                Vector3f((bounds.upperBound.x - bounds.lowerBound.x) * 0.5f,
                         (bounds.upperBound.y - bounds.lowerBound.y) * 0.5f, 0.0f));
}

bool Collider2D::OverlapPoint(const Vector2f& point) const
{
    // The point is in world space; the body's transform brings it to each shape. A collider
    // without fixtures contains no point.
    for (const b2Fixture* fixture : m_Fixtures)
        if (fixture->GetShape()->TestPoint(fixture->GetBody()->GetTransform(), b2Vec2(point.x, point.y)))
            return true;
    return false;
}

bool Collider2D::IsTouching(const Collider2D* other) const
{
    // A collider never touches itself; the rest is answered from the manager's records.
    if (other == nullptr || other == this)
        return false;
    const Physics2DManager* manager = GetPhysics2DManager();
    return manager != nullptr && manager->IsTouching(*this, *other);
}

bool Collider2D::IsTouchingLayers(uint32_t layerMask) const
{
    const Physics2DManager* manager = GetPhysics2DManager();
    return manager != nullptr && manager->IsTouchingLayers(*this, layerMask);
}

int Collider2D::Raycast(const Vector2f& direction, float distance, uint32_t layerMask, float minDepth, float maxDepth,
                        RaycastHit2D* hits, int capacity) const
{
    const Physics2DManager* manager = GetPhysics2DManager();
    const Transform* transform = ColliderTransformOf(m_GameObject);
    if (capacity <= 0 || manager == nullptr || transform == nullptr)
        return 0;
    // The ray starts at the collider's offset in world space, not at the Transform's position. It
    // needs no fixtures, so a disabled collider can still cast it.
    const Vector3f origin = transform->TransformPoint(Vector3f(m_Offset.x, m_Offset.y, 0.0f));
    const Physics2DQueryFilter filter(layerMask, minDepth, maxDepth, this);
    return manager->Raycast(Vector2f(origin.x, origin.y), direction, distance, filter, true, hits, capacity);
}

int Collider2D::Cast(const Vector2f& direction, float distance, bool ignoreOwnBody, RaycastHit2D* hits,
                     int capacity) const
{
    const Physics2DManager* manager = GetPhysics2DManager();
    if (capacity <= 0 || m_Fixtures.empty() || manager == nullptr)
        return 0;
    const Physics2DSettings* settings = GetPhysics2DSettings();
    // Limits the cast to the layers this GameObject's layer collides with. Without settings or a
    // GameObject every layer is included.
    const uint32_t mask = settings != nullptr && m_GameObject != nullptr
                              ? settings->GetLayerCollisionMask(static_cast<int32_t>(m_GameObject->GetLayer()))
                              : 0xFFFFFFFFu;
    return manager->CastCollider(*this, direction, distance, mask, ignoreOwnBody, hits, capacity);
}

void Collider2D::SetDensity(float density)
{
    b2Body* body = GetShapeBody();
    Rigidbody2D* rigidbody = OwnerOfBody(body);
    // The rigidbody is taken from the fixtures, so a collider without shapes is refused as well
    // and keeps its old density.
    if (!UsesAutoMassDynamic(rigidbody))
    {
        ReportLogMessage("Density cannot be set on the collider unless it is attached to a dynamic rigid-body that "
                         "is using auto-mass.",
                         0, "", 0, kLogModeError, GetInstanceID(), 0, 0);
        return;
    }
    // Stored first, because UpdateFixtureDensity reads the member. The body is not null here: a
    // rigidbody was found through it.
    m_Density = ClampFinite(density, 0.0f, kMaxDensity);
    UpdateFixtureDensity(rigidbody);
    body->ResetMassData();
    body->SetAwake(true);
}

void Collider2D::SetIsTrigger(bool on)
{
    if (on == m_IsTrigger)
        return;
    m_IsTrigger = on;
    // The sensor flag is handed over when fixtures are created, so a change goes through a
    // rebuild.
    RecreateShapes(true, nullptr);
}

void Collider2D::SetOffset(const Vector2f& offset)
{
    const float dx = offset.x - m_Offset.x, dy = offset.y - m_Offset.y;
    // Shifts up to about 0.00001 are ignored, and so is an offset with a NaN component, which
    // fails the comparison.
    if (!(dx * dx + dy * dy > 1e-10f))
        return;
    m_Offset = offset;
    RecreateShapes(true, nullptr);
}

void Collider2D::SetSharedMaterial(PPtr<PhysicsMaterial2D> material)
{
    if (material == m_Material)
        return;
    // Assigned before the update, which reads the member to pick the new values.
    m_Material = material;
    UpdateFixtureMaterial();
}

float Collider2D::GetFriction() const
{
    // Reports what the simulation uses; without fixtures, the value new ones would be given.
    if (!m_Fixtures.empty())
        return m_Fixtures[0]->GetFriction();
    float friction = 0.0f, bounciness = 0.0f;
    GetFrictionAndBounciness(friction, bounciness);
    return friction;
}

float Collider2D::GetBounciness() const
{
    if (!m_Fixtures.empty())
        return m_Fixtures[0]->GetRestitution();
    float friction = 0.0f, bounciness = 0.0f;
    GetFrictionAndBounciness(friction, bounciness);
    return bounciness;
}

// Rebuilds only when the shape changed relative to its body. Moving an object that carries its own
// rigidbody leaves the matrix as it was, since position and z turn are taken out, so nothing
// happens. A collider without a rigidbody has its world matrix compared and is rebuilt by the same
// move.
void Collider2D::OnTransformChanged(int flags)
{
    if (!IsAddedToManager())
        return;
    const Physics2DManager* manager = GetPhysics2DManager();
    if (manager != nullptr && !manager->GetTransformMessagesEnabled())
        return;
    if ((flags & kParentChanged) != 0)
    {
        const Rigidbody2D* now = OwnerOfBody(GetShapeBody());
        // A new parent can bring another body even where the relative matrix happens to match, so
        // this is decided before the comparison.
        if (now != FindRigidbody2DForCollider(m_GameObject, nullptr))
        {
            RecreateShapes(true, nullptr);
            return;
        }
    }
    Matrix4x4f shapeMatrix;
    const Rigidbody2D* rigidbody = OwnerOfBody(GetBodyAndShapeMatrix(nullptr, shapeMatrix));
    const Transform* bodyTransform = rigidbody != nullptr ? rigidbody->GetTransformPtr() : nullptr;
    const Vector3f scale = bodyTransform != nullptr ? bodyTransform->GetLocalScale() : Vector3f(0.0f, 0.0f, 0.0f);
    const Vector3f d(scale.x - m_BodyScale.x, scale.y - m_BodyScale.y, scale.z - m_BodyScale.z);
    // The body's local scale is compared as well, with a tolerance of 0.00001 in distance. NaN
    // fails both this test and the next, so it counts as a change.
    bool same = d.x * d.x + d.y * d.y + d.z * d.z <= 1e-10f;
    for (int i = 0; i < 16 && same; ++i)
        same = std::fabs(shapeMatrix[i] - m_ShapeMatrix[i]) <= 1e-5f;
    if (same)
        return;
    if ((flags & (kPositionChanged | kRotationChanged | kScaleChanged)) != 0)
        RecreateShapes(true, nullptr);
}

// ---- BoxCollider2D

TypeRecord BoxCollider2D::s_TypeRecord{};

void BoxCollider2D::Reset()
{
    Collider2D::Reset();
    m_Size = Vector2f(1.0f, 1.0f);
}

void BoxCollider2D::CheckConsistency()
{
    Collider2D::CheckConsistency();
    // An infinite or NaN size falls back to 1 by 1, while finite ones are only raised to the
    // minimum.
    if (!IsFiniteVector(m_Size))
        m_Size = Vector2f(1.0f, 1.0f);
    else
        m_Size = Vector2f(m_Size.x < kMinSize ? kMinSize : m_Size.x, m_Size.y < kMinSize ? kMinSize : m_Size.y);
}

// Fits size and offset to the renderer's local bounds; the capsule uses it too. On false neither
// output has been touched, so callers may ignore the answer and keep their defaults. Extents are
// half sizes: (1.5, 0.5) gives a box of 3 by 1.
bool FitBoxToRenderer(const GameObject* gameObject, Vector2f& size, Vector2f& offset)
{
    AABB bounds;
    if (gameObject == nullptr || !CalculateLocalAABBFromRenderer(*gameObject, bounds))
        return false;
    // A flat drawing (a quad seen edge-on in x or y) still gives a box the setters would accept.
    size = Vector2f(std::fmax(2.0f * bounds.m_Extent.x, kMinSize), std::fmax(2.0f * bounds.m_Extent.y, kMinSize));
    offset = Vector2f(bounds.m_Center.x, bounds.m_Center.y);
    return true;
}

void BoxCollider2D::PostReset()
{
    FitBoxToRenderer(m_GameObject, m_Size, m_Offset);
}

template <typename TransferFunction>
void BoxCollider2D::Transfer(TransferFunction& transfer)
{
    // The version covers the fields of the base as well, so it is set before they are transferred.
    transfer.SetVersion(kColliderShapesVersion);
    Collider2D::Transfer(transfer);
    transfer.Transfer(m_Size, "m_Size");
    // Compiled only for SafeReadTransfer. It runs after the base has transferred m_Offset, so in
    // data of version 1 the value under the older name wins.
    if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
        if (transfer.IsFileVersionAtMost(1))
        {
            transfer.Transfer(m_Offset, "m_Center");
            if (!IsFiniteVector(m_Offset))
                m_Offset = Vector2f(0.0f, 0.0f);
        }
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(BoxCollider2D, "BoxCollider2D")

void BoxCollider2D::CreateShapes(const Rigidbody2D* ignored)
{
    if (m_GameObject == nullptr || !m_GameObject->IsActive())
        return;
    Matrix4x4f shapeMatrix;
    b2Body* body = GetBodyAndShapeMatrix(ignored, shapeMatrix);
    if (body == nullptr)
        return;
    const float hw = m_Size.x * 0.5f, hh = m_Size.y * 0.5f;
    // Each corner is mapped on its own, so a sheared box becomes a parallelogram rather than an
    // upright rectangle.
    const Vector2f corners[4] = {
        MapPoint(shapeMatrix, m_Offset.x - hw, m_Offset.y - hh), MapPoint(shapeMatrix, m_Offset.x + hw, m_Offset.y - hh),
        MapPoint(shapeMatrix, m_Offset.x + hw, m_Offset.y + hh), MapPoint(shapeMatrix, m_Offset.x - hw, m_Offset.y + hh)};
    // A scale of 0 on x makes the corners coincide in pairs; no fixture is built then, and the
    // error state says so.
    if (!IsValidPolygonShape(corners, 4))
    {
        SetErrorState(kNoShapes);
        return;
    }
    b2Vec2 points[4];
    for (int i = 0; i < 4; ++i)
        points[i] = b2Vec2(corners[i].x, corners[i].y);
    b2PolygonShape shape;
    shape.m_radius = b2_polygonRadius;
    shape.Set(points, 4);
    b2FixtureDef def;
    def.shape = &shape;
    CreateFixtures(shapeMatrix, def, body, nullptr, 0);
}

void BoxCollider2D::SetSize(const Vector2f& size)
{
    const float dx = size.x - m_Size.x, dy = size.y - m_Size.y;
    if (!(dx * dx + dy * dy > 1e-10f))
        return;
    m_Size = Vector2f(size.x < kMinSize ? kMinSize : size.x, size.y < kMinSize ? kMinSize : size.y);
    RecreateShapes(true, nullptr);
}

void BoxCollider2D::OnSetPolygon2D(const Polygon2D& polygon)
{
    // Without a point there is no box to fit.
    if (polygon.GetTotalPointCount() == 0)
        return;
    // Inverted infinities let the first point set both ends.
    Vector2f low(INFINITY, INFINITY), high(-INFINITY, -INFINITY);
    for (size_t p = 0; p < polygon.GetPathCount(); ++p)
        for (const Vector2f& point : polygon.GetPath(p))
        {
            low = Vector2f(std::fmin(low.x, point.x), std::fmin(low.y, point.y));
            high = Vector2f(std::fmax(high.x, point.x), std::fmax(high.y, point.y));
        }
    // The points (0, 0), (4, 0) and (4, 2) give offset (2, 1) and size 4 by 2. SetOffset may
    // rebuild with the old size first, and a changed size then rebuilds again below.
    SetOffset(Vector2f((low.x + high.x) * 0.5f, (low.y + high.y) * 0.5f));
    const Vector2f size(high.x - low.x, high.y - low.y);
    const float dx = size.x - m_Size.x, dy = size.y - m_Size.y;
    if (!(dx * dx + dy * dy > 1e-10f))
        return;
    m_Size = Vector2f(size.x < kMinSize ? kMinSize : size.x, size.y < kMinSize ? kMinSize : size.y);
    RecreateShapes(true, nullptr);
}

// ---- CircleCollider2D

TypeRecord CircleCollider2D::s_TypeRecord{};

void CircleCollider2D::Reset()
{
    Collider2D::Reset();
    m_Radius = 0.5f;
}

void CircleCollider2D::CheckConsistency()
{
    Collider2D::CheckConsistency();
    // NaN becomes the smallest radius, not the default of 0.5.
    m_Radius = ClampFinite(m_Radius, kMinSize, kMaxSize);
}

void CircleCollider2D::PostReset()
{
    AABB bounds;
    if (m_GameObject == nullptr || !CalculateLocalAABBFromRenderer(*m_GameObject, bounds))
        return;
    // The larger half size is taken, so the circle spans the longer side: extents (1, 0.5) give
    // radius 1.
    m_Radius = ClampFinite(std::fmax(bounds.m_Extent.x, bounds.m_Extent.y), kMinSize, kMaxSize);
    m_Offset = Vector2f(bounds.m_Center.x, bounds.m_Center.y);
}

template <typename TransferFunction>
void CircleCollider2D::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kColliderShapesVersion);
    Collider2D::Transfer(transfer);
    transfer.Transfer(m_Radius, "m_Radius");
    // As for the box: data of version 1 keeps its offset under m_Center.
    if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
        if (transfer.IsFileVersionAtMost(1))
        {
            transfer.Transfer(m_Offset, "m_Center");
            if (!IsFiniteVector(m_Offset))
                m_Offset = Vector2f(0.0f, 0.0f);
        }
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(CircleCollider2D, "CircleCollider2D")

void CircleCollider2D::CreateShapes(const Rigidbody2D* ignored)
{
    if (m_GameObject == nullptr || !m_GameObject->IsActive())
        return;
    Matrix4x4f shapeMatrix;
    b2Body* body = GetBodyAndShapeMatrix(ignored, shapeMatrix);
    const Transform* transform = ColliderTransformOf(m_GameObject);
    if (body == nullptr || transform == nullptr)
        return;
    const Vector2f centre = MapPoint(shapeMatrix, m_Offset.x, m_Offset.y);
    const Vector3f scale = transform->GetLossyScale();
    // A circle cannot become an ellipse, so only its centre goes through the matrix and the radius
    // follows the larger scale. Radius 0.5 under scale (2, -3) becomes 1.5; fabs keeps a mirrored
    // axis from making it negative.
    const float larger = std::fmax(std::fabs(scale.x), std::fabs(scale.y));
    b2CircleShape shape;
    shape.m_p = b2Vec2(centre.x, centre.y);
    // The clamp gives even a scale of 0 a tiny circle, so this kind does not report kNoShapes.
    shape.m_radius = ClampFinite(m_Radius * larger, kMinSize, kMaxSize);
    b2FixtureDef def;
    def.shape = &shape;
    CreateFixtures(shapeMatrix, def, body, nullptr, 0);
}

void CircleCollider2D::SetRadius(float radius)
{
    // NaN is not stopped by this test; the clamp below turns it into the minimum.
    if (std::fabs(radius - m_Radius) <= 1e-6f)
        return;
    m_Radius = ClampFinite(radius, kMinSize, kMaxSize);
    // Without shapes there is nothing to replace; the stored radius is used when CreateShapes next
    // runs.
    if (GetShapeCount() > 0)
        RecreateShapes(true, nullptr);
}
