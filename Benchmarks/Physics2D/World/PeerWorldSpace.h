/*
 * Builds a Chipmunk space from a plain Scene and owns what is put into it. The constructor takes
 * only gravity and the iteration count from its scene, so the bodies arrive later, through
 * AddScene or one by one. AddScene turns each SceneBody into a body with one shape by way of
 * AddBody and AddShape, which also record the pointers that the destructor removes and frees.
 * Callers step and query the space through Get().
 */
#pragma once
// Chipmunk2D 7's space holding a world benchmark scene, through its public API only: the peer
// world executables and the one-process ray-cast rows build the peer's side of a scene with it.
#include "Benchmarks/Physics2D/World/WorldBenchmarkScenes.h"

#include <chipmunk/chipmunk.h>

#include <vector>

namespace worldbench
{
constexpr cpFloat kPeerPi = 3.14159265358979323846;

// A space with every body and shape it was given, freed together.
class PeerSpace
{
public:
    explicit PeerSpace(const Scene& scene) : m_space(cpSpaceNew())
    {
        cpSpaceSetGravity(m_space, cpv(0, scene.gravityY));
        cpSpaceSetIterations(m_space, scene.velocityIterations);
        cpSpaceSetSleepTimeThreshold(m_space, 0.5);
        cpSpaceSetCollisionSlop(m_space, 0.005);
    }
    ~PeerSpace()
    {
        // Shapes go first because each one points to its body, and the space goes last because the
        // removals still need it.
        for (cpShape* shape : m_shapes)
        {
            cpSpaceRemoveShape(m_space, shape);
            cpShapeFree(shape);
        }
        for (cpBody* body : m_bodies)
        {
            cpSpaceRemoveBody(m_space, body);
            cpBodyFree(body);
        }
        cpSpaceFree(m_space);
    }
    // A copy would free the same space, bodies and shapes a second time.
    PeerSpace(const PeerSpace&) = delete;
    PeerSpace& operator=(const PeerSpace&) = delete;

    cpSpace* Get() const { return m_space; }
    // Takes over the body: the destructor frees it, so the caller must not.
    cpBody* AddBody(cpBody* body)
    {
        m_bodies.push_back(cpSpaceAddBody(m_space, body));
        return body;
    }
    cpShape* AddShape(cpShape* shape)
    {
        m_shapes.push_back(cpSpaceAddShape(m_space, shape));
        return shape;
    }

    void AddScene(const Scene& scene)
    {
        for (const SceneBody& sb : scene.bodies)
        {
            const bool circle = sb.radius > 0.0f;
            // The scene stores half extents, while Chipmunk's box functions take full sizes.
            const cpFloat width = 2.0 * sb.halfWidth, height = 2.0 * sb.halfHeight;
            cpBody* body;
            if (sb.kind == SceneBody::kStatic)
                body = AddBody(cpBodyNewStatic());
            else
            {
                // Chipmunk wants a mass, so it is density times area: a circle of radius 0.5 and
                // density 2 gets 2 * pi * 0.25, about 1.57.
                const cpFloat mass =
                    circle ? sb.density * kPeerPi * sb.radius * sb.radius : sb.density * width * height;
                const cpFloat moment = circle ? cpMomentForCircle(mass, 0, sb.radius, cpvzero)
                                              : cpMomentForBox(mass, width, height);
                body = AddBody(cpBodyNew(mass, moment));
                cpBodySetVelocity(body, cpv(sb.vx, sb.vy));
            }
            // Placed before its shape is attached, so the shape enters the space at its final
            // position.
            cpBodySetPosition(body, cpv(sb.x, sb.y));
            cpShape* shape = AddShape(circle ? cpCircleShapeNew(body, sb.radius, cpvzero)
                                             : cpBoxShapeNew(body, width, height, 0));
            cpShapeSetFriction(shape, sb.friction);
            cpShapeSetElasticity(shape, sb.restitution);
        }
        cpSpaceReindexStatic(m_space);
    }

private:
    cpSpace* m_space;
    std::vector<cpBody*> m_bodies;
    std::vector<cpShape*> m_shapes;
};
} // namespace worldbench
