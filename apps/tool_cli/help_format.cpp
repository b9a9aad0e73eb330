#include "apps/tool_cli/help_format.h"

#include <algorithm>
#include <sstream>

namespace aki::tool {
namespace {

// The column the descriptions of options and subcommands start in.
constexpr std::size_t kNameColumnWidth = 26;

class HelpFormatter final : public CLI::Formatter {
public:
    HelpFormatter() { column_width(kNameColumnWidth); }

    std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override {
        if (mode == CLI::AppFormatMode::Sub) return make_expanded(app);
        std::ostringstream out;
        out << make_usage(app, name);
        const std::string description = make_description(app);
        if (!description.empty()) out << '\n' << description;
        out << make_positionals(app) << make_groups(app, mode) << make_subcommands(app, mode);
        const std::string footer = make_footer(app);
        if (!footer.empty()) out << '\n' << footer << '\n';
        return out.str();
    }

    std::string make_description(const CLI::App* app) const override {
        const std::string description = CLI::Formatter::make_description(app);
        return description.empty() ? description : wrapText(description, kHelpWidth);
    }

    std::string make_footer(const CLI::App* app) const override {
        const std::string footer = CLI::Formatter::make_footer(app);
        return footer.empty() ? footer : wrapText(footer, kHelpWidth);
    }

    // A positional argument is named by its own name (DECK), never by its type.
    std::string make_option_opts(const CLI::Option* option) const override {
        return option->get_positional() ? std::string() : CLI::Formatter::make_option_opts(option);
    }

    std::string make_option_desc(const CLI::Option* option) const override {
        return wrapText(CLI::Formatter::make_option_desc(option), kHelpWidth - kNameColumnWidth);
    }

    std::string make_subcommand(const CLI::App* sub) const override {
        std::ostringstream out;
        CLI::detail::format_help(out, sub->get_display_name(true),
                                 wrapText(sub->get_description(), kHelpWidth - kNameColumnWidth), kNameColumnWidth);
        return out.str();
    }
};

}  // namespace

std::string wrapText(std::string_view text, std::size_t width) {
    std::string wrapped;
    std::size_t lineStart = 0;  // in wrapped
    std::size_t position = 0;
    while (position < text.size()) {
        if (text[position] == '\n' || text[position] == ' ') {
            if (text[position] == '\n') {
                while (wrapped.size() > lineStart && wrapped.back() == ' ') wrapped.pop_back();
                lineStart = wrapped.size() + 1;
            }
            wrapped += text[position++];
            continue;
        }
        const std::size_t wordEnd = std::min(text.find_first_of(" \n", position), text.size());
        const std::string_view word = text.substr(position, wordEnd - position);
        if (wrapped.size() - lineStart + word.size() > width && wrapped.size() > lineStart) {
            // The spaces before the word end the line and are dropped.
            while (wrapped.size() > lineStart && wrapped.back() == ' ') wrapped.pop_back();
            wrapped += '\n';
            lineStart = wrapped.size();
        }
        wrapped += word;
        position = wordEnd;
    }
    return wrapped;
}

std::shared_ptr<CLI::Formatter> helpFormatter() {
    return std::make_shared<HelpFormatter>();
}

}  // namespace aki::tool
