#include "platform/posix/webview_module.h"

#include <dlfcn.h>

#include <atomic>

namespace mirval {

namespace {

// The loaded module, once run_webview_module has loaded it.
std::atomic<void*> loaded_module{nullptr};

}  // namespace

bool run_webview_module(const std::string& module_path, const std::string& title,
                        const std::string& url, int width, int height) {
  void* module = ::dlopen(module_path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) return false;
  auto entry = reinterpret_cast<WebviewEntry>(::dlsym(module, kWebviewEntryName));
  if (entry == nullptr) return false;
  // The module stays loaded: GTK keeps threads and state of its own.
  loaded_module.store(module);
  return entry(title.c_str(), url.c_str(), width, height) == 0;
}

bool open_webview_module_window(const std::string& title, const std::string& url, int width,
                                int height) {
  void* module = loaded_module.load();
  if (module == nullptr) return false;
  auto open = reinterpret_cast<WebviewEntry>(::dlsym(module, kWebviewOpenName));
  return open != nullptr && open(title.c_str(), url.c_str(), width, height) == 0;
}

}  // namespace mirval
