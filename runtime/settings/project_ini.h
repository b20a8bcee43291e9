// PROJECTINI, the path of the language resource file that liblingo.so exports as data (a text
// of 64 bytes and its terminating NUL) and that its callers, libwarden.so among them, assign.
// liblingo.so defines the item; this layer cannot name it, so the assignment takes it as a
// buffer. Both libraries assign it here, by one rule: the path cut to 64 bytes, NUL bytes after.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace warden::runtime {

inline constexpr std::size_t kProjectIniSize = 65;

// Assigns `path` to the PROJECTINI item `projectIni`.
void setProjectIni(std::span<char, kProjectIniSize> projectIni, std::string_view path);

}  // namespace warden::runtime
