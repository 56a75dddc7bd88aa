// The player's scene-loading services: the preloaded plug-ins load in order, once per name.
#include "Runtime/Player/PlayerSceneLoading.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::vector<std::string> s_Requested;

TEST(PlayerSceneLoading, PreloadedPluginsLoadInOrderAndOnlyOncePerName)
{
    const NativePluginHooks saved = GetNativePluginHooks();
    s_Requested.clear();
    // Without a loader nothing is cached, so a later loader still gets every name.
    GetNativePluginHooks().loadPlugin = nullptr;
    LoadPreloadedPlugins({"Early"});
    GetNativePluginHooks().loadPlugin = [](const core::string& name) -> void*
    {
        s_Requested.push_back(name.c_str());
        // "Broken" never loads, so every list that names it asks again.
        static int handle;
        return name == "Broken" ? nullptr : &handle;
    };
    LoadPreloadedPlugins({"Early", "Audio", "Broken", "Audio"});
    LoadPreloadedPlugins({"Broken", "Early", "Video"});
    EXPECT_EQ(s_Requested, (std::vector<std::string>{"Early", "Audio", "Broken", "Broken", "Video"}));
    GetNativePluginHooks() = saved;
}
} // namespace
