// The installer check's system half on each file named:
//   molvi_windows_trust <file>...
// Prints one line per file, "trusted" or the refusal; exit status 0.
#include "platform/platform.h"

#include <cstdio>

int main(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        const molvi::platform::Status status = molvi::platform::verifyTrust(argv[i]);
        std::printf("%s: %s\n", argv[i], status ? "trusted" : status.error.c_str());
    }
    return 0;
}
