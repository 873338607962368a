// Writes the arguments it was started with, one per line, to the file that
// the environment variable MIRVAL_ECHO_TO names, as this process read them
// from its own command line: what a program started through the platform
// receives. It stands in for the browser in the tests of the Windows program.

#include <fstream>

#include "platform/platform.h"
#include "platform/utf8_text.h"

int main() {
  mirval::Platform& platform = mirval::default_platform();
  std::optional<std::string> to = platform.get_env("MIRVAL_ECHO_TO");
  if (!to || to->empty()) return 2;
  std::ofstream out(mirval::fs_path(*to), std::ios::binary);
  for (const std::string& arg : platform.command_line_arguments()) out << arg << '\n';
  return out ? 0 : 1;
}
