/*
 * Gives the player settings their defaults, moves them to and from storage, repairs them and
 * passes them on to the rest of the engine. Class initialization installs getters for the core,
 * the cameras and the skinned meshes; each looks the manager up when called, so they can be
 * installed before any settings are loaded. An instance takes its defaults from Reset and its
 * stored values from Transfer, and CheckConsistency brings the colour space and the stack-trace
 * list into range. AwakeFromLoad then copies the cursor and the stack-trace policies into global
 * state, so later changes to those fields have no effect there by themselves.
 */
#include "Runtime/Player/PlayerSettings.h"

#include "Runtime/Player/Cursors.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Serialization/RenamedFieldRegistry.h"

#include <cmath>
#include <type_traits>

namespace
{
// Handed to the transfer before the first field. Nothing in Transfer branches on an older version;
// former field names are handled by the rename table instead.
constexpr int kPlayerSettingsVersion = 10;

// The core expects a function that returns the base type, and a pointer to GetPlayerSettings would
// not convert to that. The implicit upcast here also moves the pointer to the second base class,
// and null stays null.
CorePlayerSettings* GetLoadedCorePlayerSettings()
{
    return GetPlayerSettings();
}

// Shared by PostInitializeClass and AwakeFromLoad, so both set the cursor from the same texture
// and hotspot.
void SetDefaultCursorFrom(const PlayerSettings& settings)
{
    // Dereferencing loads the texture when it is not in memory yet.
    const Object* texture = settings.defaultCursor;
    SetDefaultCursor(texture, settings.cursorHotspot.x, settings.cursorHotspot.y);
}

// A stored 0 means the same as 1; the writer has already written what was there.
void RepairMacFullscreenMode(int32_t& mode)
{
    if (mode == 0)
        mode = 1;
}

// With six entries expected, {0, 2, 2} becomes {0, 2, 2, 1, 1, 1}, and a list of eight loses its
// last two. Entries that stay keep their values, even invalid ones; AwakeFromLoad deals with
// those.
void ResizeStackTraceTypes(dynamic_array<int32_t>& types)
{
    // Entries beyond the sixth are dropped, missing ones become ScriptOnly.
    types.resize_initialized(kStackTraceLogTypeEntries, 1);
}
} // namespace

// The two arrays are given their memory label here; the other plain fields take the initial values
// written in the class. The stack-trace list starts empty and gets its six entries from Reset or
// CheckConsistency.
PlayerSettings::PlayerSettings(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_SplashScreen(this), m_StackTraceTypes(kMemDynamicArray),
      preloadedAssets(kMemDynamicArray)
{
}

// Only registers names and functions and touches no instance, so it does not need a loaded
// manager.
void PlayerSettings::InitializeClass()
{
    // Each pair is the former name, then the current one. The second must match the name used in
    // Transfer exactly: a value stored as "iPhoneBundleVersion" is read into the field transferred
    // as "bundleVersion". A field renamed in Transfer needs a pair here, or values stored under
    // the old name no longer find it.
    static constexpr const char* kRenames[][2] = {
        {"defaultWebScreenWidth", "defaultScreenWidthWeb"},
        {"defaultWebScreenHeight", "defaultScreenHeightWeb"},
        {"iPhoneBundleIdentifier", "bundleIdentifier"},
        {"iPhoneBundleVersion", "bundleVersion"},
        {"enableHWStatistics", "submitAnalytics"},
        {"singlePassStereoRendering", "m_StereoRenderingPath"},
        {"Override IPod Music", "muteOtherAudioSources"},
    };
    for (const auto& rename : kRenames)
        RegisterRenamedField("PlayerSettings", rename[0], rename[1]);
    SetCorePlayerSettingsGetter(&GetLoadedCorePlayerSettings);
    // The cameras' stereo path is the player's; multi-pass (0) without player settings.
    GetCameraEnvironmentHooks().stereoRenderingPath = [] {
        // Looked up on each call and not captured, so the hook follows whichever manager is loaded
        // at that moment.
        const PlayerSettings* settings = GetPlayerSettings();
        return settings != nullptr ? static_cast<int>(settings->m_StereoRenderingPath) : 0;
    };
    // Skinned meshes skin on the device only where the player allows it; off without settings.
    GetSkinnedMeshSettingsHooks().gpuSkinning = [] {
        const PlayerSettings* settings = GetPlayerSettings();
        return settings != nullptr && settings->gpuSkinning;
    };
}

void PlayerSettings::PostInitializeClass()
{
    // Covers settings that were loaded before a graphics device existed, when AwakeFromLoad leaves
    // the cursor alone. Without settings the cursor is not touched.
    if (const PlayerSettings* settings = GetPlayerSettings())
        SetDefaultCursorFrom(*settings);
}

// Repeats the initial values written in the class, so a changed default has to be changed in both
// places. The product GUID, the company, product and project names, the aspect ratios and the
// preloaded assets are not touched and keep their values.
void PlayerSettings::Reset()
{
    GlobalGameManager::Reset();
    AndroidProfiler = false;
    defaultScreenOrientation = 4;
    targetDevice = 2;
    useOnDemandResources = false;
    accelerometerFrequency = 60;
    // The references keep what they hold: construction gave them none.
    cursorHotspot = Vector2f(0.0f, 0.0f);
    defaultScreenWidth = 1024;
    defaultScreenHeight = 768;
    defaultScreenWidthWeb = 960;
    defaultScreenHeightWeb = 600;
    m_StereoRenderingPath = 0;
    // The lower end of the range 0 to 1 that CheckConsistency enforces.
    m_ActiveColorSpace = 0;
    m_MTRendering = true;
    m_MobileMTRendering = false;
    // On a new object the list is empty, so this yields six ScriptOnly entries; entries already
    // present are kept.
    ResizeStackTraceTypes(m_StackTraceTypes);
    iosShowActivityIndicatorOnLoading = -1;
    androidShowActivityIndicatorOnLoading = -1;
    tizenShowActivityIndicatorOnLoading = -1;
    iosAppInBackgroundBehavior = 0;
    displayResolutionDialog = 1;
    iosAllowHTTPDownload = true;
    allowedAutorotateToPortrait = true;
    allowedAutorotateToPortraitUpsideDown = true;
    allowedAutorotateToLandscapeRight = true;
    allowedAutorotateToLandscapeLeft = true;
    useOSAutorotation = true;
    use32BitDisplayBuffer = true;
    disableDepthAndStencilBuffers = false;
    defaultIsFullScreen = true;
    defaultIsNativeResolution = true;
    runInBackground = false;
    captureSingleScreen = false;
    muteOtherAudioSources = false;
    prepareIOSForRecording = false;
    submitAnalytics = true;
    usePlayerLog = true;
    bakeCollisionMeshes = false;
    forceSingleInstance = false;
    resizableWindow = false;
    macReservedFlag = false;
    gpuSkinning = false;
    graphicsJobs = false;
    xboxPIXTextureCapture = false;
    xboxEnableAvatar = false;
    xboxEnableKinect = false;
    xboxEnableKinectAutoTracking = false;
    xboxEnableFitness = false;
    visibleInBackground = false;
    allowFullscreenSwitch = true;
    macFullscreenMode = 2;
    d3d9FullscreenMode = 1;
    d3d11FullscreenMode = 1;
    xboxSpeechDB = 0;
    xboxEnableHeadOrientation = false;
    xboxEnableGuest = false;
    xboxEnablePIXSampling = false;
    n3dsDisableStereoscopicView = false;
    n3dsEnableSharedListOpt = true;
    n3dsEnableVSync = false;
    uiUse16BitDepthBuffer = false;
    ignoreAlphaClear = false;
    xboxOneResolution = 0;
    xboxOneMonoLoggingLevel = 0;
    xboxOneLoggingLevel = 1;
    videoMemoryForVertexBuffers = 0;
    psp2PowerMode = 0;
    psp2AcquireBGM = true;
    wiiUTVResolution = 0;
    wiiUGamePadMSAA = 1;
    wiiUSupportsNunchuk = false;
    wiiUSupportsClassicController = false;
    wiiUSupportsBalanceBoard = false;
    wiiUSupportsMotionPlus = false;
    wiiUSupportsProController = false;
    wiiUAllowScreenCapture = true;
    wiiUControllerCount = 0;
    bundleIdentifier = "com.Company.ProductName";
    bundleVersion = "1.0";
    metroInputSource = 0;
    m_HolographicPauseOnTrackingLoss = true;
    xboxOneDisableKinectGpuReservation = false;
    protectGraphicsMemory = false;
    cloudEnabled = false;
    m_SplashScreen.Reset();
}

void PlayerSettings::CheckConsistency()
{
    GlobalGameManager::CheckConsistency();
    // Clamps to 0 or 1: a stored -3 becomes 0 and a stored 7 becomes 1.
    m_ActiveColorSpace = m_ActiveColorSpace < 0 ? 0 : (m_ActiveColorSpace > 1 ? 1 : m_ActiveColorSpace);
    // A transfer can leave the list at whatever length was stored; from here on it has one entry
    // per log type.
    ResizeStackTraceTypes(m_StackTraceTypes);
}

void PlayerSettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    GlobalGameManager::AwakeFromLoad(mode);
    // Setting the cursor may load its texture, so it waits until there is a main graphics device.
    // In other load modes the current cursor stays.
    if ((mode == 1 || mode == 2) && HasMainGfxDevice())
        SetDefaultCursorFrom(*this);
    for (int i = 0; i < kStackTraceLogTypeEntries; ++i)
    {
        // The size check keeps a list shorter than the number of log types from being read past
        // its end; a missing entry counts as 1, ScriptOnly. The value is a local copy, so
        // correcting it below leaves the stored list as it is: a stored 9 takes effect as
        // ScriptOnly but is still 9 in the field.
        int32_t policy = static_cast<size_t>(i) < m_StackTraceTypes.size() ? m_StackTraceTypes[i] : 1;
        // A stored policy that names no policy reads as the default one, never as an invalid value.
        if (policy < StackTraceLogType_None || policy > StackTraceLogType_Full)
            policy = StackTraceLogType_ScriptOnly;
        SetStackTraceLogType(i, static_cast<StackTraceLogType>(policy));
    }
}

// Compares the size with the four known ratios and answers with the matching switch, or with
// "Others" when none is near. For example, 1920 x 1080 gives 1.7778 and is decided by the 16:9
// switch, while 2560 x 1080 gives 2.37 and is decided by "Others".
bool PlayerSettings::IsAspectRatioSupported(int width, int height) const
{
    // Keeps a zero height out of the division below; a size with a zero side counts as "Others".
    if (width == 0 || height == 0)
        return m_SupportedAspectRatios.m_Ratios[0];
    // Indexed like m_Ratios: 4:3, 5:4, 16:10 and 16:9 at 1 to 4. Slot 0 belongs to "Others", which
    // has no ratio, so the loop starts at 1. The two tables must keep the same order.
    static constexpr float kRatios[5] = {0.0f, 1.3333334f, 1.25f, 1.6f, 1.7777778f};
    const float ratio = static_cast<float>(static_cast<double>(static_cast<float>(width)) /
                                           static_cast<double>(static_cast<float>(height)));
    bool matched = false;
    for (int index = 1; index <= 4; ++index)
    {
        const float difference =
            static_cast<float>(std::fabs(static_cast<double>(ratio) - static_cast<double>(kRatios[index])));
        // The tolerance accepts sizes that miss a ratio slightly: 1366 x 768 gives 1.7786 and
        // counts as 16:9. The ranges of 5:4 and 4:3 overlap, so 1290 x 1000, at 1.29, lies within
        // 0.05 of both.
        if (static_cast<double>(difference) < 0.05)
        {
            if (m_SupportedAspectRatios.m_Ratios[index])
                return true;
            // A switched-off match does not end the search, because a neighbouring ratio may match
            // too: with 5:4 off and 4:3 on, 1.29 is still accepted.
            matched = true;
        }
    }
    // A size that matched only switched-off ratios is refused even when "Others" is on; "Others"
    // speaks only for sizes near none of the four.
    return matched ? false : m_SupportedAspectRatios.m_Ratios[0];
}

// One body serves reading and writing, so the order, names and types of these calls define the
// stored layout; the order of the members in the class plays no part. Neighbouring bools are
// packed byte by byte, and the align flag on the last of a run pads the stream before the next
// field. Moving a field or dropping a flag shifts whatever follows in data read by position.
template <typename TransferFunction>
void PlayerSettings::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kPlayerSettingsVersion);

    transfer.Transfer(productGUID, "productGUID");
    transfer.Transfer(AndroidProfiler, "AndroidProfiler", kMetaFlagAlignBytes);
    transfer.Transfer(defaultScreenOrientation, "defaultScreenOrientation");
    transfer.Transfer(targetDevice, "targetDevice");
    transfer.Transfer(useOnDemandResources, "useOnDemandResources", kMetaFlagAlignBytes);
    transfer.Transfer(accelerometerFrequency, "accelerometerFrequency", kMetaFlagAlignBytes);
    transfer.Transfer(companyName, "companyName", kMetaFlagAlignBytes);
    transfer.Transfer(productName, "productName", kMetaFlagAlignBytes);
    // The member is a reference to a plain Object, so the stored type name has to be given
    // explicitly; the same goes for the tracking-loss screen below.
    TransferNamedPPtr(transfer, defaultCursor, "defaultCursor", "PPtr<Texture2D>");
    transfer.Transfer(cursorHotspot, "cursorHotspot");
    // Called on the member directly and without a field name, so the splash screen's fields are
    // transferred at this level and not inside a named structure of their own.
    m_SplashScreen.Transfer(transfer);
    TransferNamedPPtr(transfer, m_HolographicTrackingLossScreen, "m_HolographicTrackingLossScreen",
                      "PPtr<Texture2D>");
    transfer.Transfer(defaultScreenWidth, "defaultScreenWidth");
    transfer.Transfer(defaultScreenHeight, "defaultScreenHeight");
    transfer.Transfer(defaultScreenWidthWeb, "defaultScreenWidthWeb");
    transfer.Transfer(defaultScreenHeightWeb, "defaultScreenHeightWeb");
    transfer.Transfer(m_StereoRenderingPath, "m_StereoRenderingPath");
    transfer.Transfer(m_ActiveColorSpace, "m_ActiveColorSpace");
    transfer.Transfer(m_MTRendering, "m_MTRendering");
    transfer.Transfer(m_MobileMTRendering, "m_MobileMTRendering", kMetaFlagAlignBytes);
    // Transferred at its actual length; CheckConsistency, not this call, brings it to six entries.
    transfer.Transfer(m_StackTraceTypes, "m_StackTraceTypes");
    transfer.Transfer(iosShowActivityIndicatorOnLoading, "iosShowActivityIndicatorOnLoading");
    transfer.Transfer(androidShowActivityIndicatorOnLoading, "androidShowActivityIndicatorOnLoading");
    transfer.Transfer(tizenShowActivityIndicatorOnLoading, "tizenShowActivityIndicatorOnLoading");
    transfer.Transfer(iosAppInBackgroundBehavior, "iosAppInBackgroundBehavior");
    transfer.Transfer(displayResolutionDialog, "displayResolutionDialog");
    transfer.Transfer(iosAllowHTTPDownload, "iosAllowHTTPDownload");
    transfer.Transfer(allowedAutorotateToPortrait, "allowedAutorotateToPortrait");
    transfer.Transfer(allowedAutorotateToPortraitUpsideDown, "allowedAutorotateToPortraitUpsideDown");
    transfer.Transfer(allowedAutorotateToLandscapeRight, "allowedAutorotateToLandscapeRight");
    transfer.Transfer(allowedAutorotateToLandscapeLeft, "allowedAutorotateToLandscapeLeft");
    transfer.Transfer(useOSAutorotation, "useOSAutorotation");
    transfer.Transfer(use32BitDisplayBuffer, "use32BitDisplayBuffer");
    transfer.Transfer(disableDepthAndStencilBuffers, "disableDepthAndStencilBuffers", kMetaFlagAlignBytes);
    transfer.Transfer(defaultIsFullScreen, "defaultIsFullScreen");
    transfer.Transfer(defaultIsNativeResolution, "defaultIsNativeResolution");
    transfer.Transfer(runInBackground, "runInBackground");
    transfer.Transfer(captureSingleScreen, "captureSingleScreen");
    transfer.Transfer(muteOtherAudioSources, "muteOtherAudioSources");
    // The stored name contains spaces and so differs from the member's name. It has to stay as it
    // is for existing values to be found.
    transfer.Transfer(prepareIOSForRecording, "Prepare IOS For Recording");
    transfer.Transfer(submitAnalytics, "submitAnalytics");
    transfer.Transfer(usePlayerLog, "usePlayerLog");
    transfer.Transfer(bakeCollisionMeshes, "bakeCollisionMeshes");
    transfer.Transfer(forceSingleInstance, "forceSingleInstance");
    transfer.Transfer(resizableWindow, "resizableWindow");
    transfer.Transfer(macReservedFlag, "macReservedFlag");
    transfer.Transfer(gpuSkinning, "gpuSkinning");
    transfer.Transfer(graphicsJobs, "graphicsJobs");
    transfer.Transfer(xboxPIXTextureCapture, "xboxPIXTextureCapture");
    transfer.Transfer(xboxEnableAvatar, "xboxEnableAvatar");
    transfer.Transfer(xboxEnableKinect, "xboxEnableKinect");
    transfer.Transfer(xboxEnableKinectAutoTracking, "xboxEnableKinectAutoTracking");
    transfer.Transfer(xboxEnableFitness, "xboxEnableFitness");
    transfer.Transfer(visibleInBackground, "visibleInBackground");
    transfer.Transfer(allowFullscreenSwitch, "allowFullscreenSwitch", kMetaFlagAlignBytes);
    transfer.Transfer(macFullscreenMode, "macFullscreenMode");
    // Has to follow the transfer of the field: on a read, a repair made earlier would be
    // overwritten by the stored 0.
    RepairMacFullscreenMode(macFullscreenMode);
    transfer.Transfer(d3d9FullscreenMode, "d3d9FullscreenMode");
    transfer.Transfer(d3d11FullscreenMode, "d3d11FullscreenMode", kMetaFlagAlignBytes);
    transfer.Transfer(xboxSpeechDB, "xboxSpeechDB");
    transfer.Transfer(xboxEnableHeadOrientation, "xboxEnableHeadOrientation", kMetaFlagAlignBytes);
    transfer.Transfer(xboxEnableGuest, "xboxEnableGuest", kMetaFlagAlignBytes);
    transfer.Transfer(xboxEnablePIXSampling, "xboxEnablePIXSampling", kMetaFlagAlignBytes);
    transfer.Transfer(n3dsDisableStereoscopicView, "n3dsDisableStereoscopicView");
    transfer.Transfer(n3dsEnableSharedListOpt, "n3dsEnableSharedListOpt");
    transfer.Transfer(n3dsEnableVSync, "n3dsEnableVSync");
    transfer.Transfer(uiUse16BitDepthBuffer, "uiUse16BitDepthBuffer");
    transfer.Transfer(ignoreAlphaClear, "ignoreAlphaClear", kMetaFlagAlignBytes);
    transfer.Transfer(xboxOneResolution, "xboxOneResolution");
    transfer.Transfer(xboxOneMonoLoggingLevel, "xboxOneMonoLoggingLevel");
    transfer.Transfer(xboxOneLoggingLevel, "xboxOneLoggingLevel");
    transfer.Transfer(videoMemoryForVertexBuffers, "videoMemoryForVertexBuffers");
    transfer.Transfer(psp2PowerMode, "psp2PowerMode");
    transfer.Transfer(psp2AcquireBGM, "psp2AcquireBGM", kMetaFlagAlignBytes);
    transfer.Transfer(wiiUTVResolution, "wiiUTVResolution");
    transfer.Transfer(wiiUGamePadMSAA, "wiiUGamePadMSAA");
    transfer.Transfer(wiiUSupportsNunchuk, "wiiUSupportsNunchuk");
    transfer.Transfer(wiiUSupportsClassicController, "wiiUSupportsClassicController");
    transfer.Transfer(wiiUSupportsBalanceBoard, "wiiUSupportsBalanceBoard");
    transfer.Transfer(wiiUSupportsMotionPlus, "wiiUSupportsMotionPlus");
    transfer.Transfer(wiiUSupportsProController, "wiiUSupportsProController");
    transfer.Transfer(wiiUAllowScreenCapture, "wiiUAllowScreenCapture", kMetaFlagAlignBytes);
    transfer.Transfer(wiiUControllerCount, "wiiUControllerCount");
    // No align flag is needed here, since the structure aligns the stream itself after its five
    // bools.
    transfer.Transfer(m_SupportedAspectRatios, "m_SupportedAspectRatios");
    transfer.Transfer(bundleIdentifier, "bundleIdentifier", kMetaFlagAlignBytes);
    transfer.Transfer(bundleVersion, "bundleVersion", kMetaFlagAlignBytes);
    transfer.Transfer(preloadedAssets, "preloadedAssets");
    transfer.Transfer(metroInputSource, "metroInputSource");
    transfer.Transfer(m_HolographicPauseOnTrackingLoss, "m_HolographicPauseOnTrackingLoss");
    transfer.Transfer(xboxOneDisableKinectGpuReservation, "xboxOneDisableKinectGpuReservation",
                      kMetaFlagAlignBytes);
    transfer.Transfer(protectGraphicsMemory, "protectGraphicsMemory", kMetaFlagAlignBytes);
    AlignSettingsStream(transfer);
    transfer.Transfer(cloudProjectId, "cloudProjectId", kMetaFlagAlignBytes);
    transfer.Transfer(projectName, "projectName", kMetaFlagAlignBytes);
    transfer.Transfer(organizationId, "organizationId", kMetaFlagAlignBytes);
    transfer.Transfer(cloudEnabled, "cloudEnabled");
}

// The body of the Transfer template is visible only in this file, so the virtual transfers that
// use it have to be generated here.
IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(PlayerSettings, "PlayerSettings")

PlayerSettings* GetPlayerSettings()
{
    Object* manager = GetManagerFromContext(kManagerPlayerSettings);
    // The slot hands out a plain Object, so its type is checked before the cast. An empty slot and
    // an object of another class both give null, and callers such as the hooks above rely on that
    // to fall back to their defaults.
    return manager != nullptr && manager->IsDerivedFrom(*TypeOf<PlayerSettings>())
               ? static_cast<PlayerSettings*>(manager)
               : nullptr;
}
