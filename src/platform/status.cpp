/*
 * Builds failed results, from given text or from a system error code.
 */
#include "platform/platform.h"

namespace mirval {

Status Status::failure(std::string text, std::string path) {
  return {false, std::move(text), std::move(path), 0};
}

Status Status::system_failure(int code, std::string path) {
  // Copies path into the text before the return moves it away.
  std::string message = system_error_text(code) + ": '" + path + "'";
  return {false, std::move(message), std::move(path), code};
}

}  // namespace mirval
