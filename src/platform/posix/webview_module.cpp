#include "platform/posix/webview_module.h"

#include <dlfcn.h>

namespace mirval {

bool run_webview_module(const std::string& module_path, const std::string& title,
                        const std::string& url, int width, int height) {
  void* module = ::dlopen(module_path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) return false;
  auto entry = reinterpret_cast<WebviewEntry>(::dlsym(module, kWebviewEntryName));
  if (entry == nullptr) return false;
  // The module stays loaded: GTK keeps threads and state of its own.
  return entry(title.c_str(), url.c_str(), width, height) == 0;
}

}  // namespace mirval
