// The command line of aki-deck: check, to-json, from-json, from-csv.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace aki::deck {

// Runs aki-deck with the arguments after the program name; a file named "-" is
// standard input (in) or standard output (out). Returns the exit status: for check 0
// when aki would end normally and 1 when it would stop; for the others 0 when done
// and 1 when the input holds what no deck or JSON can; 2 for a wrong command line or
// a file that cannot be read or written.
int runAkiDeck(const std::vector<std::string>& arguments, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace aki::deck
