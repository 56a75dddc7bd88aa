#pragma once
// Additions and multiplications, of one float or of four lanes, whose first operand stays the
// first: where both operands are not-a-number the processor answers with the first one's
// payload, and a compiler may swap the operands of a commutative operation. The blend loops use
// these to keep, lane for lane, the results their one-value-at-a-time form gave.
#include <emmintrin.h>

[[gnu::always_inline]] inline __m128 AddLanesInOrder(__m128 first, __m128 second)
{
    asm("addps %1, %0" : "+x"(first) : "x"(second));
    return first;
}
[[gnu::always_inline]] inline __m128 MulLanesInOrder(__m128 first, __m128 second)
{
    asm("mulps %1, %0" : "+x"(first) : "x"(second));
    return first;
}
[[gnu::always_inline]] inline float AddInOrder(float first, float second)
{
    asm("addss %1, %0" : "+x"(first) : "x"(second));
    return first;
}
[[gnu::always_inline]] inline float MulInOrder(float first, float second)
{
    asm("mulss %1, %0" : "+x"(first) : "x"(second));
    return first;
}
