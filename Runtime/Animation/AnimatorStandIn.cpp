/*
 * Expands the virtual-transfer macro that the object system provides for Animator.
 */
#include "Runtime/Animation/Animator.h"

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(Animator, "Animator")
