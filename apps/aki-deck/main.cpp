// aki-deck: shows how aki reads a deck and how its run will end, and makes decks from data.
#include <iostream>
#include <string>
#include <vector>

#include "apps/aki-deck/cli.h"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
    return aki::deck::runAkiDeck(arguments, std::cin, std::cout, std::cerr);
}
