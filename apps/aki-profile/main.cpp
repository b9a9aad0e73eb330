// aki-profile: draws the cases of an aki report as longitudinal profiles.
#include <iostream>
#include <string_view>
#include <vector>

#include "apps/aki-profile/cli.h"
#include "apps/tool_output/standard_output.h"
#include "os/os.h"

namespace {

int run(int argc, char** argv, std::ostream& out) {
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
    const aki::ParsedArguments parsed = aki::parseArguments(arguments);
    if (!parsed.error.empty()) {
        std::cerr << "aki-profile: " << parsed.error << '\n';
        return 2;
    }
    if (parsed.options.help) {
        out << aki::helpText();
        return 0;
    }
    if (parsed.options.version) {
        out << aki::versionText();
        return 0;
    }
    return aki::runProfile(parsed.options, out, std::cerr);
}

}  // namespace

int main(int argc, char** argv) {
    aki::os::useBinaryStandardStreams();
    aki::tool::StandardOutputBuffer standardOutput;
    std::ostream out(&standardOutput);
    int status = run(argc, argv, out);
    const std::string failure = standardOutput.finish();
    if (!failure.empty()) {
        std::cerr << "aki-profile: " << failure << '\n';
        // A file that cannot be written, as the status says for the others.
        if (status == 0) status = 1;
    }
    return status;
}
