#pragma once
// The animation module's classes. AddClassListRegistrar(&RegisterAnimationClasses) before
// RegisterAllClasses.
void RegisterAnimationClasses();
