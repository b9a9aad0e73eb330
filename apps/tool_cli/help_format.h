// How the tools' command lines explain themselves: the help of every tool laid out
// alike by CLI11, usage first, every line within 80 columns.
#pragma once

#include <CLI/CLI.hpp>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace aki::tool {

inline constexpr std::size_t kHelpWidth = 80;

// The text broken into lines of at most width columns at spaces, its own line ends
// kept; a word longer than width stands alone on its line.
//   wrapText("the deck to read", 8) -> "the deck\nto read"
std::string wrapText(std::string_view text, std::size_t width);

// The formatter to give CLI::App::formatter: "Usage:" first, then the description,
// the options and the subcommands, each description wrapped beside its name.
std::shared_ptr<CLI::Formatter> helpFormatter();

}  // namespace aki::tool
