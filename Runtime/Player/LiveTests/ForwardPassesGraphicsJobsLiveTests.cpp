// The forward passes' test with the player setting "graphicsJobs" on (GRAPHICS_JOBS=1, its own
// executable): the file it includes is also a source of the frame tests' executable, with the
// setting off, and a file of a batch is compiled only through the batch.
#include "Runtime/Player/LiveTests/ForwardPassesLiveTests.cpp"
