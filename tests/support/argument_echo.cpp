// Writes the arguments after the first, one per line, to the file the first
// names, as this process read them from its own command line: what a program
// started through the platform receives.

#include <fstream>

#include "platform/platform.h"
#include "platform/utf8_text.h"

int main() {
  std::vector<std::string> args = mirval::default_platform().command_line_arguments();
  if (args.empty()) return 2;
  std::ofstream out(mirval::fs_path(args[0]), std::ios::binary);
  for (std::size_t i = 1; i < args.size(); ++i) out << args[i] << '\n';
  return out ? 0 : 1;
}
