#pragma once
// The webcam device list scripts see: each capture device under a name made unique in the list.
#include <string>
#include <vector>

struct WebCamDeviceEntry
{
    std::string name;
    int flags = 1;
};

// The device count is cached process-wide and taken again from the capture back end when it is 0
// or `refresh` is set; otherwise the names last stored in the back end's table are used.
void EnumerateWebCamDevices(std::vector<WebCamDeviceEntry>& list, bool refresh);
