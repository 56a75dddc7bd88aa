// The script side of the particle event benchmarks: loops of GetCollisionEvents and
// GetTriggerParticles into lists the class keeps, and the sums of what the lists hold.
using System.Collections.Generic;
using NimboEngine;

public static class ParticleEventsBench
{
    static List<ParticleCollisionEvent> events = new List<ParticleCollisionEvent>();
    static List<ParticleSystem.Particle> particles = new List<ParticleSystem.Particle>();

    public static int CollisionEvents(ParticleSystem ps, GameObject go, int calls)
    {
        int copied = 0;
        for (int i = 0; i < calls; ++i)
            copied += ps.GetCollisionEvents(go, events);
        return copied;
    }

    public static int TriggerParticles(ParticleSystem ps, int calls)
    {
        int copied = 0;
        for (int i = 0; i < calls; ++i)
            copied += ps.GetTriggerParticles(ParticleSystemTriggerEventType.Inside, particles);
        return copied;
    }

    public static double EventSum()
    {
        double sum = 0;
        foreach (ParticleCollisionEvent e in events)
            sum += e.intersection.x + e.intersection.y + e.velocity.y + e.normal.y;
        return sum;
    }

    public static double ParticleSum()
    {
        double sum = 0;
        foreach (ParticleSystem.Particle p in particles)
            sum += p.position.x + p.velocity.y + p.remainingLifetime + p.startSize3D.z;
        return sum;
    }
}
