// A real driver limited to a lower version: the master falls back to the best level it gives.
// Each build of this file runs in its own executable whose environment sets the override before
// the driver loads.
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/GLContext.h"

#include <gtest/gtest.h>

TEST(DriverVersionTest, MasterFallsBackToTheLevelTheDriverGives)
{
    const char* arguments[] = {"player"};
    SetupCommandLine(1, arguments);
    ResetGLContextTablesForTests();
    ASSERT_EQ(CreateMasterGraphicsContext(DRIVER_REQUESTED_LEVEL), DRIVER_EXPECTED_LEVEL);
    ApiGLES api;
    api.Init(GetMasterGraphicsContext()->identifier, DRIVER_EXPECTED_LEVEL);
    const std::string version = api.GetString(2);
    EXPECT_EQ(version.rfind(DRIVER_EXPECTED_VERSION, 0), 0u) << version;
    SetApiGLES(nullptr);
    DestroyMasterGraphicsContext();
}
