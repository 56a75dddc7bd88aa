/*
 * Builds the webcam list for scripts from the capture back end's name table, lengthening repeated
 * names until each is unique.
 */
#include "Runtime/Audio/WebCamTexture.h"

#include "Runtime/Audio/VideoCapture.h"

#include <algorithm>

namespace
{
// Zero also means "not counted yet", so with no device attached each call asks the back end again.
int s_CachedDeviceCount = 0;
}

void EnumerateWebCamDevices(std::vector<WebCamDeviceEntry>& list, bool refresh)
{
    if (s_CachedDeviceCount == 0 || refresh)
        s_CachedDeviceCount = WebCamCapture::EnumerateDeviceNames();
    list.clear();
    for (int i = 0; i < s_CachedDeviceCount; ++i)
    {
        WebCamDeviceEntry entry;
        entry.name = WebCamCapture::GetDeviceName(i);
        // A repeated name takes " 1", then " 2" on top of that, and so on.
        auto taken = [&list](const std::string& name) {
            return std::any_of(list.begin(), list.end(), [&name](const WebCamDeviceEntry& e) { return e.name == name; });
        };
        for (int suffix = 1; taken(entry.name); ++suffix)
            entry.name += " " + std::to_string(suffix);
        list.push_back(entry);
    }
}
