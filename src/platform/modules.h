#pragma once
// Modules of the program: shared objects loaded with dlopen when a part of the program that
// needs large libraries is first used, so that a command that does not need them starts
// without loading them.
//
// A module NAME is looked for beside the program (a build run in place), then in
// <prefix>/lib/quillet for the program installed as <prefix>/bin/quillet.
#include <filesystem>
#include <string>
#include <vector>

namespace quillet::platform {

// Where the module is looked for, in order, relative to the program's real path.
std::vector<std::filesystem::path> module_candidates(const std::string& file_name);

// Loads the first candidate that exists (RTLD_NOW, so a module that does not fit this program
// fails here and not in the middle of a call) and answers its handle, which stays loaded until
// the process ends; nullptr with `why` set when it is missing or cannot be loaded.
void* load_module(const std::string& file_name, std::string& why);

}  // namespace quillet::platform
