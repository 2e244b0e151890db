// Files the conformance runner makes and finds: a private scratch directory
// and the path of the running executable.
#pragma once

#include <optional>
#include <string>

namespace vantix::platform {

// A new directory only this user can enter, under the system's temporary
// directory, its name starting with `prefix`. nullopt (and `error`) when it
// cannot be made.
std::optional<std::string> make_private_directory(const std::string& prefix, std::string& error);

// Removes a directory and everything under it; best effort.
void remove_tree(const std::string& path);

// The absolute path of the running executable; `argv0` is the fallback.
std::string own_executable_path(const char* argv0);

// Makes `path` executable by its owner only (0700); a no-op on Windows.
bool make_owner_executable(const std::string& path);

// The separator between a directory and a name in a path.
char path_separator() noexcept;

}  // namespace vantix::platform
