#include "Runtime/Physics2D/Engine/Dynamics/b2World.h"

// The island solve and the continuous pass. Until the solver is built they leave every body
// where it is, so a step with dt > 0 reports what a step with dt 0 reports.
void b2World::Solve(const b2TimeStep& step)
{
    (void)step;
}

void b2World::SolveTOI(const b2TimeStep& step)
{
    (void)step;
}
