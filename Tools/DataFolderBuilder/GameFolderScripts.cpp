/*
 * Finds the classes declared in C# source text by a light word scan, with no full parse, and
 * builds the sources into one library by running an external compiler. The text is first stripped
 * of comments and literals, then cut into words, then walked with a brace depth to give each class
 * its namespace and first base. The compile step uses that scan to choose the script classes, and
 * only then consults the assembly cache or starts a child process. The class list is therefore
 * filled on a cache hit too.
 */
#include "Tools/DataFolderBuilder/GameFolderScripts.h"

#include "Runtime/Core/Utilities/Word.h"
#include "Tools/DataFolderBuilder/ScriptAssemblyCache.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// The text without comments, strings and character literals, so their words declare nothing.
std::string StripCSharpText(const core::string& source)
{
    std::string out;
    out.reserve(source.size());
    for (size_t i = 0; i < source.size();)
    {
        const char c = source[i];
        const char next = i + 1 < source.size() ? source[i + 1] : '\0';
        if (c == '/' && next == '/')
        {
            // The newline itself is left for the next pass, so the words on either side of the
            // comment stay apart.
            while (i < source.size() && source[i] != '\n')
                ++i;
        }
        else if (c == '/' && next == '*')
        {
            const size_t end = source.find("*/", i + 2);
            i = end == core::string::npos ? source.size() : end + 2;
            out += ' ';
        }
        else if (c == '"' || c == '\'')
        {
            // A verbatim string doubles its quotes; others escape with a backslash.
            const bool verbatim = c == '"' && i > 0 && source[i - 1] == '@';
            ++i;
            while (i < source.size())
            {
                // An escaped character is skipped with its backslash, so the quote in "a\"b" does
                // not end the string.
                if (!verbatim && source[i] == '\\')
                    i += 2;
                else if (source[i] == c && verbatim && i + 1 < source.size() && source[i + 1] == c)
                    i += 2;
                else if (source[i] == c)
                {
                    ++i;
                    break;
                }
                else
                    ++i;
            }
            out += ' ';
        }
        else
        {
            out += c;
            ++i;
        }
    }
    return out;
}

// The dot counts as a word character, so a qualified name such as "A.B.C" comes through as a
// single word.
bool IsWordChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
}

// The words of the text in order, with the punctuation that matters here as words of its own.
std::vector<std::string> Words(const std::string& text)
{
    std::vector<std::string> words;
    for (size_t i = 0; i < text.size();)
    {
        if (IsWordChar(text[i]))
        {
            size_t end = i;
            while (end < text.size() && IsWordChar(text[end]))
                ++end;
            words.push_back(text.substr(i, end - i));
            i = end;
        }
        else
        {
            if (std::strchr(":<{};,", text[i]) != nullptr)
                words.emplace_back(1, text[i]);
            ++i;
        }
    }
    return words;
}
} // namespace

// Appends to out, so one list can gather several files. For "namespace A { namespace B { class C :
// D" the stack holds (1, A) and (2, B), and the entry is class C in namespace "A.B" with base D.
void FindDeclaredClasses(const core::string& source, std::vector<GameDeclaredClass>& out)
{
    const std::vector<std::string> words = Words(StripCSharpText(source));
    // Namespaces by brace depth, so a class takes the namespace it sits in.
    std::vector<std::pair<int, std::string>> namespaces;
    std::string fileNamespace;
    int depth = 0;
    std::string pendingNamespace;
    for (size_t i = 0; i < words.size(); ++i)
    {
        const std::string& word = words[i];
        if (word == "{")
        {
            ++depth;
            if (!pendingNamespace.empty())
            {
                namespaces.emplace_back(depth, pendingNamespace);
                pendingNamespace.clear();
            }
        }
        else if (word == "}")
        {
            // A namespace is recorded at the depth inside its brace, so the test comes before the
            // decrement. A brace closing a class or method is deeper and pops nothing.
            if (!namespaces.empty() && namespaces.back().first == depth)
                namespaces.pop_back();
            --depth;
        }
        else if (word == "namespace" && i + 1 < words.size())
        {
            // A namespace ended by a semicolon has no braces and holds for the rest of the file;
            // the other form waits for its opening brace.
            if (i + 2 < words.size() && words[i + 2] == ";")
                fileNamespace = words[i + 1];
            else
                pendingNamespace = words[i + 1];
            ++i;
        }
        else if (word == "class" && i + 1 < words.size() && words[i + 1] != "{")
        {
            GameDeclaredClass declared;
            declared.name.className = words[i + 1].c_str();
            std::string space = fileNamespace;
            for (const auto& entry : namespaces)
                space = space.empty() ? entry.second : space + "." + entry.second;
            declared.name.classNamespace = space.c_str();
            // Generic classes never become script records.
            if (i + 2 < words.size() && words[i + 2] == "<")
                continue;
            // Only the first name after the colon is kept: C# requires a base class to come before
            // any interfaces.
            if (i + 3 < words.size() && words[i + 2] == ":")
                declared.baseName = words[i + 3].c_str();
            out.push_back(declared);
        }
    }
}

bool CompileGameScripts(const core::string& gameFolder, const std::vector<core::string>& files, const GameFolderTools& tools,
                        const core::string& outputPath, std::vector<GameScriptClass>& classes, core::string& error)
{
    std::vector<GameDeclaredClass> declared;
    for (const core::string& file : files)
    {
        std::ifstream in(std::filesystem::path(gameFolder.c_str()) / file.c_str(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        FindDeclaredClasses(text.str().c_str(), declared);
    }
    // A class is a script class when its base is one, through the scripts' own classes.
    std::set<std::string> scriptBases{"MonoBehaviour", "ScriptableObject", "NimboEngine.MonoBehaviour",
                                      "NimboEngine.ScriptableObject"};
    // Repeats until a pass adds nothing, so declaration order does not matter. With "class B : A"
    // ahead of "class A : MonoBehaviour", the first pass adds A, the second adds B and the third
    // ends the loop. A full name counts as growth only once, so even a cycle of bases terminates.
    for (bool grown = true; grown;)
    {
        grown = false;
        for (const GameDeclaredClass& entry : declared)
            if (scriptBases.count(entry.baseName.c_str()) != 0 && scriptBases.insert(entry.name.FullName().c_str()).second)
            {
                // The short name goes in as well, because a base is usually written without its
                // namespace.
                scriptBases.insert(entry.name.className.c_str());
                grown = true;
            }
    }
    for (const GameDeclaredClass& entry : declared)
        if (scriptBases.count(entry.baseName.c_str()) != 0)
            classes.push_back(entry.name);

    std::vector<std::string> arguments{tools.compiler.c_str(), "-target:library", "-debug-",
                                       ("-out:" + std::string(outputPath.c_str())),
                                       ("-r:" + std::string(tools.engineAssembly.c_str()))};
    for (const core::string& file : files)
        arguments.emplace_back(file.c_str());
    core::string cacheKey;
    if (!tools.scriptCacheFolder.empty())
    {
        std::vector<core::string> inputs = files;
        inputs.push_back(tools.engineAssembly);
        // The key stays empty when no cache folder is set, which later also turns off storing the
        // result.
        cacheKey = ScriptAssemblyCacheKey(gameFolder, arguments, outputPath, inputs);
        if (FetchCachedScriptAssembly(tools.scriptCacheFolder, cacheKey, outputPath))
            return true;
    }
    std::vector<char*> argv;
    // These pointers refer into the strings of arguments, which must not change before the exec.
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    int output[2];
    if (pipe(output) != 0)
    {
        error = Format("cannot run the C# compiler: %s", std::strerror(errno));
        return false;
    }
    // Flushed before the fork so the child does not inherit a copy of pending output.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0)
    {
        close(output[0]);
        close(output[1]);
        error = Format("cannot run the C# compiler: %s", std::strerror(errno));
        return false;
    }
    if (child == 0)
    {
        dup2(output[1], 1);
        dup2(output[1], 2);
        close(output[0]);
        close(output[1]);
        // Relative paths among the arguments resolve against the game folder from here on, in the
        // child only.
        if (chdir(gameFolder.c_str()) != 0)
            _exit(126);
        execvp(argv[0], argv.data());
        const char* message = "the C# compiler cannot be started\n";
        ssize_t ignored = write(2, message, std::strlen(message));
        (void)ignored;
        // Reached only when the exec fails; the parent turns this status into its own message.
        _exit(127);
    }
    // The parent must drop its write end, or the read loop would never see the end of the pipe.
    close(output[1]);
    std::string messages;
    char buffer[4096];
    // Drained before waiting: a compiler with more output than the pipe holds would block, and
    // waiting first would then hang both sides.
    for (;;)
    {
        const ssize_t got = read(output[0], buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        messages.append(buffer, static_cast<size_t>(got));
    }
    close(output[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR)
    {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
    {
        if (!cacheKey.empty())
            StoreCachedScriptAssembly(tools.scriptCacheFolder, cacheKey, outputPath);
        return true;
    }
    while (!messages.empty() && (messages.back() == '\n' || messages.back() == '\r'))
        messages.pop_back();
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
        error = Format("the C# compiler '%s' cannot be started (install mono-mcs)", tools.compiler.c_str());
    else
        error = Format("the scripts do not compile:\n%s", messages.c_str());
    return false;
}
