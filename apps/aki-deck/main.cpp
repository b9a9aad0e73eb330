// aki-deck: shows how aki reads a deck and how its run will end, and makes decks from data.
#include <iostream>
#include <string>
#include <vector>

#include "apps/aki-deck/cli.h"
#include "apps/tool_output/standard_output.h"
#include "os/os.h"

int main(int argc, char** argv) {
    // Decks and JSON go out byte for byte: on Windows no LF becomes CR LF.
    aki::os::useBinaryStandardStreams();
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
    aki::tool::StandardOutputBuffer standardOutput;
    std::ostream out(&standardOutput);
    int status = aki::deck::runAkiDeck(arguments, std::cin, out, std::cerr);
    const std::string failure = standardOutput.finish();
    if (!failure.empty()) {
        std::cerr << "aki-deck: " << failure << '\n';
        status = 2;  // a file that cannot be written
    }
    return status;
}
