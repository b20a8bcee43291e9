// The idle lock when libwarden.so goes away: a host that loads the library, arms the idle lock
// and unloads it again leaves no action behind in the window layer, which stays loaded (the Qt
// module holds it), so that neither the watch's timer nor the end of the program calls into
// code that is gone.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "runtime/windows/idle_watch.h"

namespace warden::runtime {
namespace {

bool mapped(const std::string& file) {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        if (line.find(file) != std::string::npos) {
            return true;
        }
    }
    return false;
}

TEST(IdleLockUnloadTest, UnloadingTheLibraryDropsTheIdleLockItArmed) {
    void* library = dlopen(WARDEN_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    using IdleLock = void (*)(std::int32_t, std::int32_t);
    const auto idleLock = reinterpret_cast<IdleLock>(dlsym(library, "WD_IDLELOCK"));
    ASSERT_NE(idleLock, nullptr) << dlerror();
    idleLock(1, 5);
    ASSERT_TRUE(idleWatchArmed());

    ASSERT_EQ(dlclose(library), 0) << dlerror();
    ASSERT_FALSE(mapped("/libwarden.so")) << "the library stayed loaded";
    ASSERT_FALSE(idleWatchArmed());
    EXPECT_EQ(idlePeriodPassed(), IdleOutcome::Unarmed);
}

}  // namespace
}  // namespace warden::runtime
