#!/usr/bin/env bash
# The TSan build's choice of test files (cmake/TestFilter.cmake) on made-up files, with the kind of
# expression scripts/sanitize.sh passes: a file defining a named test is kept however its
# declaration is written, one defining none is left out, and a source that is no test file stays.
#   check-test-filter.sh ROOT
set -euo pipefail
root="${1:?usage: check-test-filter.sh ROOT}"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/check-test-filter.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

printf '#include "JobQueue.h"\nTEST(JobQueue, RunsEveryJob) {}\n' >FirstLineTests.cpp
printf 'namespace {\nTEST(Vector, Grows) {}\n}\n\n  TEST_F(LockFreeStack, PopsWhatWasPushed) {}\n' >IndentedTests.cpp
# Wrapped by clang-format after the suite, and the same with the name on a line of its own.
printf 'TEST_F(ShadowMapSetup,\n       PrepareOnJobsWritesEveryCascadeOfEveryLightInTheFrame) {}\n' >WrappedTests.cpp
printf 'TEST_F(\n    ShadowMapSetup,\n    PrepareAgain) {}\n' >WrappedTwiceTests.cpp
printf 'TEST_P(DirectorFrames, Advance) {}\nINSTANTIATE_TEST_SUITE_P(Workers, DirectorFrames, testing::Values(1));\n' >InstantiatedTests.cpp
# Only the instantiation's prefix names these: the plain suite name is no test the filter names.
printf 'TEST_P(DirectorFrames, Advance) {}\nINSTANTIATE_TEST_SUITE_P(OneWorker, DirectorFrames, testing::Values(1));\n' >OtherPrefixTests.cpp
# Names that only begin like a named one, a commented-out test, a suite named in a string.
printf 'TEST(ShadowMapSetupCache, Prepare) {}\n// TEST(JobQueue, Old) {}\nconst char* name = "TEST(JobQueue, Quoted)";\n' >NamedAlikeTests.cpp
printf 'TEST(JobQueue, RunsEveryJob) {}\n' >JobQueueTestSupport.cpp

files=(FirstLineTests.cpp IndentedTests.cpp WrappedTests.cpp WrappedTwiceTests.cpp InstantiatedTests.cpp
  OtherPrefixTests.cpp NamedAlikeTests.cpp JobQueueTestSupport.cpp)
cat >filter.cmake <<CMAKE
include("$root/cmake/TestFilter.cmake")
set(sources \${FILES})
engine_filter_test_sources(sources)
message("kept: \${sources}")
message("dropped: \${sources_DROPPED}")
CMAKE
filter='^(Job|LockFree|ShadowMapSetup\.Prepare|Workers/DirectorFrames)'
got="$(cmake -DPLAYER_TEST_FILTER="$filter" -DFILES="$(IFS=';'; echo "${files[*]}")" -P filter.cmake 2>&1)"
expected="kept: FirstLineTests.cpp;IndentedTests.cpp;WrappedTests.cpp;WrappedTwiceTests.cpp;InstantiatedTests.cpp;JobQueueTestSupport.cpp
dropped: OtherPrefixTests.cpp;NamedAlikeTests.cpp"
if [ "$got" != "$expected" ]; then
  echo "the filter chose:"$'\n'"$got"$'\n'"expected:"$'\n'"$expected" >&2
  exit 1
fi
