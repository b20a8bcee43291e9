// The assignment of PROJECTINI; see project_ini.h.
#include "runtime/settings/project_ini.h"

#include <algorithm>

namespace warden::runtime {

void setProjectIni(std::span<char, kProjectIniSize> projectIni, std::string_view path) {
    const std::size_t length = std::min(path.size(), projectIni.size() - 1);
    std::fill(std::copy_n(path.begin(), length, projectIni.begin()), projectIni.end(), '\0');
}

}  // namespace warden::runtime
