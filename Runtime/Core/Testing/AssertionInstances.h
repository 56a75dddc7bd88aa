#pragma once
// GoogleTest's assertion helpers for the argument types in AssertionInstances.inc, compiled once
// (AssertionInstances.cpp, the EngineAssertionInstances library every test executable links)
// instead of in every test unit that uses them: CI compiles test code at -O0, where each such unit
// emitted the helper and its printers again. The build forces this header into every test unit;
// a type not listed is instantiated where it is used, as before.
#include <cstddef>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#ifndef ENGINE_ASSERTION_INSTANCE
#define ENGINE_ASSERTION_INSTANCE extern template
#endif

namespace testing
{
namespace internal
{
#define ENGINE_ASSERT_HELPER(NAME, T1, T2)                                                                   \
    ENGINE_ASSERTION_INSTANCE AssertionResult NAME<T1, T2>(const char*, const char*, T1 const&, T2 const&);
#define ENGINE_ASSERT_EQ(T1, T2)                                                                             \
    ENGINE_ASSERTION_INSTANCE AssertionResult EqHelper::Compare<T1, T2>(const char*, const char*, T1 const&, \
                                                                        T2 const&);                          \
    ENGINE_ASSERT_HELPER(CmpHelperEQ, T1, T2)
#define ENGINE_ASSERT_NE(T1, T2) ENGINE_ASSERT_HELPER(CmpHelperNE, T1, T2)
#define ENGINE_ASSERT_CMP(T1, T2)                                                                            \
    ENGINE_ASSERT_HELPER(CmpHelperNE, T1, T2)                                                                \
    ENGINE_ASSERT_HELPER(CmpHelperLT, T1, T2)                                                                \
    ENGINE_ASSERT_HELPER(CmpHelperLE, T1, T2)                                                                \
    ENGINE_ASSERT_HELPER(CmpHelperGT, T1, T2)                                                                \
    ENGINE_ASSERT_HELPER(CmpHelperGE, T1, T2)
#include "Runtime/Core/Testing/AssertionInstances.inc"
#undef ENGINE_ASSERT_CMP
#undef ENGINE_ASSERT_NE
#undef ENGINE_ASSERT_EQ
#undef ENGINE_ASSERT_HELPER

// EXPECT_FLOAT_EQ, EXPECT_DOUBLE_EQ; every TEST()'s set-up and tear-down lookups.
ENGINE_ASSERTION_INSTANCE AssertionResult CmpHelperFloatingPointEQ<float>(const char*, const char*, float,
                                                                          float);
ENGINE_ASSERTION_INSTANCE AssertionResult CmpHelperFloatingPointEQ<double>(const char*, const char*, double,
                                                                           double);
ENGINE_ASSERTION_INSTANCE struct SuiteApiResolver<Test>;
} // namespace internal

// A streamed message (EXPECT_...() << text).
ENGINE_ASSERTION_INSTANCE Message& Message::operator<< <std::string>(const std::string&);
ENGINE_ASSERTION_INSTANCE Message& Message::operator<< <const char>(const char* const&);
ENGINE_ASSERTION_INSTANCE AssertionResult& AssertionResult::operator<< <std::string>(const std::string&);
ENGINE_ASSERTION_INSTANCE AssertionResult& AssertionResult::operator<< <const char*>(const char* const&);
} // namespace testing
