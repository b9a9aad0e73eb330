// aki-profile: draws the cases of an aki report as longitudinal profiles.
#include <iostream>
#include <string_view>
#include <vector>

#include "apps/aki-profile/cli.h"
#include "os/os.h"

int main(int argc, char** argv) {
    aki::os::useBinaryStandardStreams();
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
    const aki::ParsedArguments parsed = aki::parseArguments(arguments);
    if (!parsed.error.empty()) {
        std::cerr << "aki-profile: " << parsed.error << '\n';
        return 2;
    }
    if (parsed.options.help) {
        std::cout << aki::usageText();
        return 0;
    }
    return aki::runProfile(parsed.options, std::cout, std::cerr);
}
