// aki-batch's worker for its tests, the real one but for the decks it is told of by their
// stream name: HANG never ends, CRASH ends the worker by an invalid memory access, and
// SLOW is run after a pause, so that a batch lasts long enough to be interrupted.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>

#include "apps/aki-batch/worker.h"

namespace {

// The end of a worker by an invalid memory access, as the operating system gives it: on
// POSIX the signal's default action, which a sanitizer's own handler would otherwise
// turn into an exit with its status.
[[noreturn]] void crash() {
#ifndef _WIN32
    std::signal(SIGSEGV, SIG_DFL);
    std::raise(SIGSEGV);
#endif
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;
    std::abort();
}

void beforeDeck(const std::string& deckPath) {
    std::ifstream deck(deckPath, std::ios::binary);
    std::string streamName;
    std::getline(deck, streamName);
    if (streamName.find("HANG") != std::string::npos) {
        for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    }
    if (streamName.find("CRASH") != std::string::npos) crash();
    if (streamName.find("SLOW") != std::string::npos) std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || argv[1] != aki::batch::kWorkerArgument) return 2;
    return aki::batch::runWorker(beforeDeck);
}
