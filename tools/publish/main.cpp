// molviPublish --base <address> --out <tree> [--program-version <v>]
//              [--installer <file> [--sign-key <key file>]]
//              [--min-host-version <v>] [--keep-newer] <package folder>...
// molviPublish --make-key <key file> | --public-key <key file>
#include "molvi_config.h"
#include "publish.h"
#include "sign.h"

#include <iostream>

// Exit codes: 2 for a command line that cannot be used, 1 when publishing itself fails, 0
// otherwise. Failures are reported on standard error, so standard output carries just the results
// and the usage text.
int main(int argc, char *argv[]) {
    molvi::publish::Options options;
    options.fallbackVersion = MOLVI_VERSION;
    // Built against this SDK, a release needs at least this program.
    options.minHostVersion = MOLVI_VERSION;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the argument after the current option. It captures i by reference, so the loop
        // goes on behind the value and does not read it as a package folder. With nothing left it
        // throws, which the catch below turns into exit code 2.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                throw std::runtime_error(arg + " needs a value");
            return argv[++i];
        };
        try {
            if (arg == "--base")
                options.base = value();
            else if (arg == "--out")
                options.tree = value();
            else if (arg == "--program-version")
                options.programVersion = value();
            else if (arg == "--installer")
                options.installer = value();
            else if (arg == "--sign-key")
                options.signKey = value();
            else if (arg == "--min-host-version")
                options.minHostVersion = value();
            else if (arg == "--keep-newer")
                options.keepNewer = true;
            else if (arg == "--make-key" || arg == "--public-key") {
                // The key commands act as soon as they are met and end the program: --base and
                // --out are not asked for, and arguments further along are not looked at.
                const std::string file = value();
                std::cout << (arg == "--make-key" ? molvi::publish::makeKey(file)
                                                  : molvi::publish::publicKey(file))
                          << "\n";
                return 0;
            } else if (arg == "--help" || arg == "-h") {
                std::cout << "usage: molviPublish --base <address> --out <tree> [--program-version <v>] "
                             "[--installer <file> [--sign-key <key file>]] [--min-host-version <v>] "
                             "[--keep-newer] <package folder>...\n"
                             "       molviPublish --make-key <key file> | --public-key <key file>\n";
                return 0;
            } else
                options.packages.emplace_back(arg);
        } catch (const std::exception &e) {
            std::cerr << "molviPublish: " << e.what() << "\n";
            return 2;
        }
    }
    // Checked after the loop, so the options may come in any order.
    if (options.base.empty() || options.tree.empty()) {
        std::cerr << "molviPublish: --base and --out are required\n";
        return 2;
    }
    std::vector<std::string> kept;
    try {
        kept = molvi::publish::run(options);
    } catch (const std::exception &e) {
        std::cerr << "molviPublish: " << e.what() << "\n";
        return 1;
    }
    for (const std::string &id : kept)
        std::cout << "kept " << id << ": the tree holds a newer release\n";
    // run returns at most one id per package, so the subtraction cannot wrap: 3 packages with 1
    // kept print 2.
    std::cout << "published " << options.packages.size() - kept.size() << " add-on(s) to "
              << options.tree.string() << "\n";
    return 0;
}
