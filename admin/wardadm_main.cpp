// wardadm: administers a Warden table set from the command line (see admin/tools.h).
#include <iostream>

#include "admin/tools.h"

int main(int argc, char** argv) {
    return warden::admin::runWardadm({argv + 1, argv + argc}, std::cout, std::cerr);
}
