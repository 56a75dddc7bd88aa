#pragma once
// The audio module: its registration, the interface object it publishes while initialized and
// the three player-loop hooks it fills (audio fixed update, audio update, video texture update).
void RegisterClasses_Audio();
void RegisterICalls_Audio();
void CreateAudioModuleInterface();
void DestroyAudioModuleInterface();

void AudioModuleFixedUpdateHook();
void AudioModuleUpdateHook();
void VideoTextureUpdateHook();
