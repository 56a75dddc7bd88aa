#pragma once
// A game folder, the text a game maker writes, into a player data folder:
//   game.json               the product, screen, tags, layers, the scenes in build order (the
//                           first is "level0") and the settings managers' fields by class;
//   Scenes/<name>.json      the scene's game objects (name, parent by name or path, tag, layer,
//                           active flag, local position, rotation, scale) and their components;
//   Scripts/**/*.cs         compiled with the C# compiler against the engine assembly into the
//                           game's script assembly; its behaviour and scriptable object classes
//                           get their script records;
//   Assets/                 textures (PNG, JPEG; import settings in "<name>.json" beside the
//                           image), materials ("<name>.mat.json"), animator controllers
//                           ("<name>.controller.json", GameFolderController.h), audio mixers
//                           ("<name>.mixer.json", AudioMixerBuilder.h), movies (Ogg Theora and
//                           Vorbis, "<name>.ogv", stored as a MovieTexture with an AudioClip of
//                           the same name for its sound; {"m_Loop": true} in "<name>.json" beside
//                           it) and any other
//                           asset as a JSON object of its class's fields ("<name>.json"); an
//                           Animator's clip gets its bindings as a clip build gives them.
// A component or asset is {"class": "Light", ...its serialized fields by name}, read through the
// class's own Transfer (GameFolderObjectReader.h) into an object made through the type registry,
// reset first. References are names: "builtin:Cube", an asset's name, a game object's path in the
// same scene ("Player/Hand"), whose component of the field's class is taken, or a mixer's group
// ("Mix/Music").
// Every error names the file, the line and column, and what is wrong; then nothing is written: the
// folder is written beside its place under a temporary name and renamed into place at the end.
// Main thread; the process loads the managed runtime, once.
#include "Runtime/Core/Containers/String.h"

#include <vector>

struct GameFolderTools
{
    // The managed runtime's library, the class library's core assembly and the engine assembly
    // copied into the folder (and the engine assembly the scripts compile against).
    core::string runtimeLibrary;
    core::string corlib;
    core::string engineAssembly;
    // The C# compiler, found on the PATH unless a path is given.
    core::string compiler = "mcs";
    // A folder of compiled script assemblies the builds share (ScriptAssemblyCache.h); none when empty.
    core::string scriptCacheFolder;
};

// The script assembly's file name inside "Managed".
inline constexpr const char* kGameScriptAssemblyName = "Assembly-CSharp.dll";

// Reads the game folder and writes its data folder (replacing an earlier data folder there);
// false with the error, one line per message ("Scenes/Main.json:12:9: unknown class ...").
bool WriteGameDataFolder(const core::string& gameFolder, const core::string& dataFolder, const GameFolderTools& tools,
                         core::string& error);

// Reads and checks the game folder's texts (game.json, the scenes, the assets' texts and import
// settings) without compiling, making or writing anything; false with the error as above.
bool CheckGameFolderTexts(const core::string& gameFolder, core::string& error);

// The scripting data folder the runtime loads assemblies from while the folder is written (the
// temporary one); empty outside WriteGameDataFolder.
const core::string& GetGameFolderScriptingFolder();
