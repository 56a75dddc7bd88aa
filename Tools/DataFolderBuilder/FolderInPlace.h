#pragma once
// How the builder's command line puts a folder on disk: never half-written. The folder's parents
// are made when missing; the whole folder is written into a fresh temporary folder beside it
// (".NAME.partial-XXXXXX" in the same parent, so the last step is a rename on one file system)
// and only a complete one takes the target's name: renamed onto a missing target, or swapped with
// an existing one whose old contents then go. A failed write removes the temporary folder and
// leaves the target as it was. Every mode of the command line writes through it.
#include <functional>
#include <string>

// write gets the temporary folder's path and fills it, answering false with its reason in the
// string on failure. False with a message naming the path and the reason when a parent cannot be
// made, the target is not a folder, the write fails or the result cannot be put in place.
bool WriteFolderInPlace(const std::string& target,
                        const std::function<bool(const std::string& folder, std::string& error)>& write,
                        std::string& error);
