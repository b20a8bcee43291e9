// Loading a module beside its loader; see module_loading.h.
#include "base/module_loading.h"

#include <dlfcn.h>

namespace warden::base {

std::string directoryOfObject(const void* anchor) {
    Dl_info info{};
    if (dladdr(anchor, &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    const std::string file = info.dli_fname;
    const std::size_t slash = file.rfind('/');
    return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

ModuleEntry loadModuleBeside(const void* anchor, const char* file, const char* entry) {
    const std::string path = directoryOfObject(anchor) + file;
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (module == nullptr) {
        return {nullptr, dlerror()};
    }
    void* function = dlsym(module, entry);
    if (function == nullptr) {
        return {nullptr, path + " has no " + entry};
    }
    return {function, {}};
}

}  // namespace warden::base
