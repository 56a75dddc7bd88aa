/* A native plug-in for the tests that reaches the engine only through the interface table handed
 * to its load entry point: it finds the graphics interface by the id's four words in memory
 * order, subscribes to device events and registers an interface of its own. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

typedef struct
{
    uint64_t high;
    uint64_t low;
} InterfaceId;

typedef struct
{
    void* (*GetInterface)(InterfaceId id);
    void (*RegisterInterface)(InterfaceId id, void* pointer);
} Registry;

typedef void (*DeviceEventCallback)(int eventType);
typedef struct
{
    int (*GetRenderer)(void);
    void (*RegisterDeviceEventCallback)(DeviceEventCallback callback);
    void (*UnregisterDeviceEventCallback)(DeviceEventCallback callback);
} GraphicsInterface;

static char s_Log[4096];
static GraphicsInterface* s_Graphics;
static int s_OwnInterface = 42;

static void Record(const char* text, int a, int b)
{
    size_t used = strlen(s_Log);
    if (used + 64 < sizeof(s_Log))
        snprintf(s_Log + used, sizeof(s_Log) - used, text, a, b);
}

static void OnDeviceEvent(int eventType)
{
    Record("event %d renderer %d\n", eventType, s_Graphics->GetRenderer());
}

EXPORT const char* RecordingPluginLog(void)
{
    return s_Log;
}

EXPORT void RecordingPluginClearLog(void)
{
    s_Log[0] = '\0';
}

EXPORT void NimboPluginLoad(Registry* registry)
{
    static const uint32_t words[4] = {0xA4DDB544u, 0x7CBA0A9Cu, 0x6EB17B11u, 0x8C5AD492u};
    InterfaceId id;
    memcpy(&id, words, sizeof(id));
    s_Graphics = (GraphicsInterface*)registry->GetInterface(id);
    if (s_Graphics == NULL)
    {
        Record("no graphics\n", 0, 0);
        return;
    }
    Record("load renderer %d\n", s_Graphics->GetRenderer(), 0);
    s_Graphics->RegisterDeviceEventCallback(&OnDeviceEvent);
    InterfaceId own = {0x0123456789ABCDEFull, 0xFEDCBA9876543210ull};
    registry->RegisterInterface(own, &s_OwnInterface);
}

EXPORT void GraphicsQueryStopListening(void)
{
    if (s_Graphics != NULL)
        s_Graphics->UnregisterDeviceEventCallback(&OnDeviceEvent);
}
