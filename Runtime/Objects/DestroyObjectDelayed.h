#pragma once
// Destruction at a later delayed-call pass: the object is destroyed through DestroyObjectChecked
// when the call falls due. A delay of -100 is due at the next pass. Main thread only.
class Object;

// Option bits of the queued call: every delayed-call stage runs it.
inline constexpr int kDestroyObjectDelayedMode = 67;

void DestroyObjectDelayed(Object* object, float delay);
