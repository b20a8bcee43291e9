// State shared by all of liblingo.so's exports: the library lock under which they run one at a
// time (recursive, since a window's event loop may let the same thread call in again).
#pragma once

#include <mutex>

namespace warden::lingo {

std::recursive_mutex& libraryLock();

}  // namespace warden::lingo
