/*
 * Gives the static type record that Motion declares its one definition.
 */
#include "Runtime/Animation/Motion.h"

TypeRecord Motion::s_TypeRecord;
