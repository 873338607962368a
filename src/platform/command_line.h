#pragma once

// Command lines of Windows processes. A Windows program gets one line of
// text, which most programs split into arguments by the rules of
// CommandLineToArgvW: blanks and tabs separate, double quotes group, and
// backslashes are literal except before a double quote. These rules are
// pure text, so they are tested on every host.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirval {

// The argument written so that those rules read it back unchanged: as it
// stands when it holds no blank, tab or double quote and is not empty;
// otherwise in double quotes, with each quote escaped and the backslashes
// before a quote (or before the closing one) doubled.
std::string quote_argument(std::string_view argument);

// The program's name and its arguments as one command line, each quoted
// by quote_argument.
std::string command_line(std::string_view program, const std::vector<std::string>& arguments);

// A command line read back by those rules (blanks, quotes, backslashes
// before quotes), for the tests of the above.
std::vector<std::string> split_command_line(std::string_view line);

}  // namespace mirval

namespace mirval {

// Explorer's command line to show `path` selected in its folder:
// explorer /select,"PATH". Explorer reads its raw command line rather than
// the split arguments, and opens Documents instead when the whole
// "/select,PATH" stands in quotes; so the path alone is quoted, verbatim.
// nullopt for a path that holds a double quote, which no Windows name can
// hold and which would end the path early and let a further switch through.
std::optional<std::string> explorer_select_command_line(std::string_view path);

}  // namespace mirval
