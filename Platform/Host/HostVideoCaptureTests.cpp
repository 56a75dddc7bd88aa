#include "Platform/Host/HostVideoCapture.h"

#include <gtest/gtest.h>

// The real back end: it lists only nodes that capture, and an index past the list opens nothing
// (on a machine without cameras, as CI is, the list is empty).
TEST(HostVideoCapture, RealBackEndOpensNothingPastItsList)
{
    host::VideoCapture& capture = host::GetVideoCapture();
    const std::vector<std::string> names = capture.ListDevices();
    for (const std::string& name : names)
        EXPECT_FALSE(name.empty());
    EXPECT_EQ(capture.OpenDevice(static_cast<int>(names.size())), nullptr);
    EXPECT_EQ(capture.OpenDevice(-1), nullptr);
}
