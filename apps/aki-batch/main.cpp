// aki-batch: runs whole archives of decks through aki and compares the reports.
#include <iostream>
#include <string>
#include <vector>

#include "apps/aki-batch/cli.h"
#include "apps/tool_output/standard_output.h"
#include "os/os.h"

int main(int argc, char** argv) {
    // Messages and JSON go out byte for byte, as aki-deck's: on Windows no LF becomes CR LF.
    aki::os::useBinaryStandardStreams();
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
    aki::tool::StandardOutputBuffer standardOutput;
    std::ostream out(&standardOutput);
    int status = aki::batch::runAkiBatch(arguments, out, std::cerr);
    const std::string failure = standardOutput.finish();
    if (!failure.empty()) {
        std::cerr << "aki-batch: " << failure << '\n';
        if (status == 0) status = 1;
    }
    return status;
}
