// The library lock of liblingo.so; see library.h.
#include "intl/library.h"

namespace warden::lingo {

std::recursive_mutex& libraryLock() {
    static std::recursive_mutex lock;
    return lock;
}

}  // namespace warden::lingo
