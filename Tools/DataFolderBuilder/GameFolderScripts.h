#pragma once
// A game folder's scripts: compiled by the installed C# compiler against the engine assembly into
// the game's script assembly, and the classes among them that become script records (those that
// derive, directly or through other classes of the scripts, from MonoBehaviour or
// ScriptableObject). The compiler runs as a child process with the file list as its arguments
// (no shell), in the game folder, so its messages name the files as the game maker does.
#include "Runtime/Core/Containers/String.h"
#include "Tools/DataFolderBuilder/GameFolder.h"

#include <vector>

struct GameScriptClass
{
    core::string className;
    core::string classNamespace;
    core::string FullName() const { return classNamespace.empty() ? className : classNamespace + "." + className; }
};

// The script classes declared in the C# text, with their base names as written.
struct GameDeclaredClass
{
    GameScriptClass name;
    core::string baseName;
};
void FindDeclaredClasses(const core::string& source, std::vector<GameDeclaredClass>& out);

// Compiles the files (relative to the game folder) into outputPath; false with the compiler's own
// messages ("Scripts/Mover.cs(12,5): error CS1002: ...") in error.
bool CompileGameScripts(const core::string& gameFolder, const std::vector<core::string>& files, const GameFolderTools& tools,
                        const core::string& outputPath, std::vector<GameScriptClass>& classes, core::string& error);
