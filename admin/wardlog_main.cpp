// wardlog: reads, reports and purges the audit trail of a Warden table set (see admin/tools.h).
#include <iostream>

#include "admin/tools.h"

int main(int argc, char** argv) {
    return warden::admin::runWardlog({argv + 1, argv + argc}, std::cout, std::cerr);
}
