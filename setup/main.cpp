// wardmk2: creates the security table set (see setup_program.h).
#include "setup/setup_program.h"

int main() {
    return warden::setup::runSetup();
}
