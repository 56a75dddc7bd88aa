#pragma once
// The command ids of the device client's stream. An operation's id comes from its entry in
// GfxDeviceOperations.inc; the commands that belong to no operation (worker control, display
// lists, render-job streams and dynamic chunks) are listed here. Ids run from 10001 to 10180;
// the ids in kNoCommandIds are never written. The worker's replay table is derived from both
// lists (GfxDeviceWorker.cpp): a command written here without a replay does not link.
#include "Runtime/GfxDevice/GfxDevice.h"

#include <array>
#include <cstdint>
#include <iterator>

// When the writer publishes and waits (the optional publish column).
enum GfxCommandPublish : uint8_t
{
    kPublishNone,
    kPublishSubmit,
    kPublishSync,
};

enum GfxCommandServe : uint8_t
{
    kServeRecorded,
    kServeCopied,
    kServeThreaded,
    kServeAnswered,
    kServeDirect,
    kServeOwned,
    kServeBaseCode,
};

namespace GfxCommands
{
inline constexpr uint32_t kFirstId = 10001;
inline constexpr uint32_t kLastId = 10180;

// Commands without an operation of their own, as (id, name, publish): worker control, display
// lists, render-job streams and dynamic chunks. publish as in GfxDeviceOperations.inc, none for
// neither.
#define GFX_DEVICE_EXTRA_COMMANDS(X)                                                                         \
    X(10116, ReleaseDynamicChunk, submit)                                                                    \
    X(10117, DrawDynamicChunk, submit)                                                                       \
    X(10108, WorkerQuit, sync)                                                                               \
    X(10119, CallDisplayList, none)                                                                          \
    X(10120, EndDisplayList, none)                                                                           \
    X(10171, BeginRenderJobStream, none)                                                                     \
    X(10172, EndRenderJobStream, submit)

#define GFX_CMD_EXTRA_CONSTANT(id, name, ...) inline constexpr uint32_t k##name = id;
GFX_DEVICE_EXTRA_COMMANDS(GFX_CMD_EXTRA_CONSTANT)
#undef GFX_CMD_EXTRA_CONSTANT

#define GFX_CMD_EXTRA_ID(id, name, ...) id,
#define GFX_CMD_EXTRA_NAME(id, name, ...) #name,
inline constexpr uint32_t kExtraIds[] = {GFX_DEVICE_EXTRA_COMMANDS(GFX_CMD_EXTRA_ID)};
inline constexpr const char* kExtraNames[] = {GFX_DEVICE_EXTRA_COMMANDS(GFX_CMD_EXTRA_NAME)};
#undef GFX_CMD_EXTRA_ID
#undef GFX_CMD_EXTRA_NAME

inline constexpr uint32_t kNoCommandIds[] = {10002, 10044, 10084, 10106, 10114, 10121, 10122,
                                             10123, 10124, 10125, 10126, 10132, 10133, 10134,
                                             10135, 10136, 10137, 10138, 10139, 10140, 10166};

#define GFX_CMD_SERVE_recorded kServeRecorded
#define GFX_CMD_SERVE_copied kServeCopied
#define GFX_CMD_SERVE_threaded kServeThreaded
#define GFX_CMD_SERVE_answered kServeAnswered
#define GFX_CMD_SERVE_direct kServeDirect
#define GFX_CMD_SERVE_owned kServeOwned
#define GFX_CMD_SERVE_basecode kServeBaseCode
#define GFX_CMD_FORM_gen false
#define GFX_CMD_FORM_hand true

// Per operation slot: its command id (0 for none) and how the client serves it.
inline constexpr uint32_t kOfOperation[] = {
#define GFX_DEVICE_DESTRUCTOR(slot, kind, command, serve, form, ...) command,
#define GFX_DEVICE_OPERATION(slot, kind, ret, name, params, args, command, serve, form, ...) command,
#include "Runtime/GfxDevice/GfxDeviceOperations.inc"
#undef GFX_DEVICE_DESTRUCTOR
#undef GFX_DEVICE_OPERATION
};
// Per operation slot: true when its command is written and read by hand (form "hand").
inline constexpr bool kHandWrittenOfOperation[] = {
#define GFX_DEVICE_DESTRUCTOR(slot, kind, command, serve, form, ...) GFX_CMD_FORM_##form,
#define GFX_DEVICE_OPERATION(slot, kind, ret, name, params, args, command, serve, form, ...) GFX_CMD_FORM_##form,
#include "Runtime/GfxDevice/GfxDeviceOperations.inc"
#undef GFX_DEVICE_DESTRUCTOR
#undef GFX_DEVICE_OPERATION
};
inline constexpr GfxCommandServe kServeOfOperation[] = {
#define GFX_DEVICE_DESTRUCTOR(slot, kind, command, serve, form, ...) GFX_CMD_SERVE_##serve,
#define GFX_DEVICE_OPERATION(slot, kind, ret, name, params, args, command, serve, form, ...) GFX_CMD_SERVE_##serve,
#include "Runtime/GfxDevice/GfxDeviceOperations.inc"
#undef GFX_DEVICE_DESTRUCTOR
#undef GFX_DEVICE_OPERATION
};

// The publish column: empty in the operations list and "none" among the extras mean neither.
#define GFX_CMD_PUBLISH_ kPublishNone
#define GFX_CMD_PUBLISH_none kPublishNone
#define GFX_CMD_PUBLISH_submit kPublishSubmit
#define GFX_CMD_PUBLISH_sync kPublishSync
inline constexpr GfxCommandPublish kPublishOfOperation[] = {
#define GFX_DEVICE_DESTRUCTOR(slot, kind, command, serve, form, ...) GFX_CMD_PUBLISH_##__VA_ARGS__,
#define GFX_DEVICE_OPERATION(slot, kind, ret, name, params, args, command, serve, form, ...) GFX_CMD_PUBLISH_##__VA_ARGS__,
#include "Runtime/GfxDevice/GfxDeviceOperations.inc"
#undef GFX_DEVICE_DESTRUCTOR
#undef GFX_DEVICE_OPERATION
};
#define GFX_CMD_EXTRA_PUBLISH(id, name, publish) GFX_CMD_PUBLISH_##publish,
inline constexpr GfxCommandPublish kExtraPublish[] = {GFX_DEVICE_EXTRA_COMMANDS(GFX_CMD_EXTRA_PUBLISH)};
#undef GFX_CMD_EXTRA_PUBLISH

// Per command id (from kFirstId): the publish column of the entry that writes it. The stream's
// writer and reader ask it once per command, so it is an index, not a search.
inline constexpr auto kPublishOfCommand = []
{
    std::array<GfxCommandPublish, kLastId - kFirstId + 1> table{};
    for (size_t slot = 0; slot < std::size(kOfOperation); ++slot)
        if (kOfOperation[slot] != 0)
            table[kOfOperation[slot] - kFirstId] = kPublishOfOperation[slot];
    for (size_t i = 0; i < std::size(kExtraIds); ++i)
        table[kExtraIds[i] - kFirstId] = kExtraPublish[i];
    return table;
}();

constexpr GfxCommandPublish PublishOf(uint32_t id)
{
    return id - kFirstId < kPublishOfCommand.size() ? kPublishOfCommand[id - kFirstId] : kPublishNone;
}

constexpr bool IsNoCommandId(uint32_t id)
{
    for (uint32_t none : kNoCommandIds)
        if (none == id)
            return true;
    return false;
}

// True when id is written by some operation or is one of the extra commands.
constexpr bool IsCommandId(uint32_t id)
{
    for (uint32_t extra : kExtraIds)
        if (extra == id)
            return true;
    for (uint32_t command : kOfOperation)
        if (command != 0 && command == id)
            return true;
    return false;
}

// The command's name ("" for an id without a command).
constexpr const char* CommandName(uint32_t id)
{
    for (size_t i = 0; i < std::size(kExtraIds); ++i)
        if (kExtraIds[i] == id)
            return kExtraNames[i];
    for (size_t slot = 0; slot < std::size(kOfOperation); ++slot)
        if (kOfOperation[slot] != 0 && kOfOperation[slot] == id)
            return GfxDeviceOperationList::kNames[slot];
    return "";
}

constexpr uint32_t Of(GfxDeviceOperation operation)
{
    return kOfOperation[operation];
}

constexpr bool TableIsConsistent()
{
    int count = 0;
    for (uint32_t id = kFirstId; id <= kLastId; ++id)
    {
        int uses = 0;
        for (uint32_t command : kOfOperation)
            uses += command == id ? 1 : 0;
        for (uint32_t extra : kExtraIds)
            uses += extra == id ? 1 : 0;
        if (uses > 1 || (uses == 1) == IsNoCommandId(id))
            return false; // an id used twice, or an id both listed as none and written
        count += uses;
    }
    for (uint32_t command : kOfOperation)
        if (command != 0 && (command < kFirstId || command > kLastId))
            return false;
    return count == int(kLastId - kFirstId + 1 - std::size(kNoCommandIds));
}
} // namespace GfxCommands

static_assert(std::size(GfxCommands::kOfOperation) == kGfxDeviceOperationCount &&
                  std::size(GfxCommands::kServeOfOperation) == kGfxDeviceOperationCount &&
                  std::size(GfxCommands::kHandWrittenOfOperation) == kGfxDeviceOperationCount,
              "one command column per operation");
static_assert(GfxCommands::TableIsConsistent(),
              "every id from 10001 to 10180 is written by exactly one command or listed as none");
static_assert(GfxCommands::Of(kGfxDeviceOpInvalidateState) == 10001 &&
                  GfxCommands::Of(kGfxDeviceOpClear) == 10004 &&
                  GfxCommands::Of(kGfxDeviceOpSetRenderTargets) == 10061 &&
                  GfxCommands::Of(kGfxDeviceOpCreateGpuProgram) == 10173 &&
                  GfxCommands::Of(kGfxDeviceOpSyncAsyncTextureUpload) == 10180,
              "ids sit where the stream expects them");

static_assert(std::size(GfxCommands::kPublishOfOperation) == kGfxDeviceOperationCount &&
                  std::size(GfxCommands::kExtraPublish) == std::size(GfxCommands::kExtraIds),
              "one publish column per operation and per extra command");
static_assert(GfxCommands::PublishOf(10004) == kPublishSubmit && GfxCommands::PublishOf(10086) == kPublishSync &&
                  GfxCommands::PublishOf(GfxCommands::kWorkerQuit) == kPublishSync &&
                  GfxCommands::PublishOf(GfxCommands::kEndRenderJobStream) == kPublishSubmit &&
                  GfxCommands::PublishOf(10001) == kPublishNone && GfxCommands::PublishOf(0) == kPublishNone,
              "Clear submits, FinishRendering and WorkerQuit wait, InvalidateState neither");

namespace GfxCommands
{
// A SetShaderPrograms sheet travels with one reference per run of commands naming the same
// sheet, not one per command: the writer adds it when the sheet differs from the run's and the
// reader drops it when the run ends, so a material drawn many times in a row costs neither
// thread an atomic on a line the other one writes. Both sides end the run at the same points of
// the stream: a different sheet, and the commands below (a synchronous command, whose caller may
// then count on the sheet's references; a present, so a frame's sheets go with it; and the
// switches between the main stream and a render job's, each of which keeps its own run). Inside
// a display list every SetShaderPrograms holds its own reference for the life of the list.
constexpr bool EndsSharedSheetRun(uint32_t id)
{
    return PublishOf(id) == kPublishSync || id == Of(kGfxDeviceOpPresentFrame) ||
           id == kBeginRenderJobStream || id == kEndRenderJobStream;
}

// What the reader does after a command, one lookup per command: release what it read, signal
// the writer's wait, end the shared sheet's run.
enum GfxCommandAfterRead : uint8_t
{
    kAfterReadRelease = 1,
    kAfterReadSignal = 2,
    kAfterReadEndsSheetRun = 4,
};
inline constexpr auto kAfterReadOfCommand = []
{
    std::array<uint8_t, kLastId - kFirstId + 1> table{};
    for (uint32_t id = kFirstId; id <= kLastId; ++id)
        table[id - kFirstId] = uint8_t((PublishOf(id) != kPublishNone ? kAfterReadRelease : 0) |
                                       (PublishOf(id) == kPublishSync ? kAfterReadSignal : 0) |
                                       (EndsSharedSheetRun(id) ? kAfterReadEndsSheetRun : 0));
    return table;
}();
constexpr uint8_t AfterReadOf(uint32_t id)
{
    return id - kFirstId < kAfterReadOfCommand.size() ? kAfterReadOfCommand[id - kFirstId] : 0;
}
} // namespace GfxCommands

static_assert(GfxCommands::EndsSharedSheetRun(10083) && GfxCommands::EndsSharedSheetRun(10086) &&
                  GfxCommands::EndsSharedSheetRun(GfxCommands::kWorkerQuit) &&
                  GfxCommands::EndsSharedSheetRun(GfxCommands::kBeginRenderJobStream) &&
                  !GfxCommands::EndsSharedSheetRun(10115) && !GfxCommands::EndsSharedSheetRun(10035),
              "presents, waits and stream switches end a sheet's run; draws and program sets do not");

// Commands after which the writer publishes what it wrote (the synchronous ones among them).
inline bool IsGfxCommandSubmitPoint(uint32_t id)
{
    return GfxCommands::PublishOf(id) != kPublishNone;
}
// Commands whose writer blocks until the reader signals completion.
inline bool IsGfxCommandSynchronous(uint32_t id)
{
    return GfxCommands::PublishOf(id) == kPublishSync;
}
