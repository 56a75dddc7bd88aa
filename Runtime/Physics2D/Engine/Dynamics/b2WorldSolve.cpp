#include "Runtime/Physics2D/Engine/Dynamics/b2World.h"

// The island solve and the continuous pass. Until the solver is built no body is in an island,
// so nothing moves; the pairs of proxies touched since the last update are still looked for, as
// after a solve.
void b2World::Solve(const b2TimeStep& step)
{
    (void)step;
    m_contactManager.FindNewContacts();
}

void b2World::SolveTOI(const b2TimeStep& step)
{
    (void)step;
}
