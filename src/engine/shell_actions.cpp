// The three actions that hand one file to the desktop shell: delete it (to
// the trash; for good only when asked to, where there is no trash), make it
// the wallpaper, show it in the file manager. Each answers an ActionResult
// and turns its own failures into one.

#include <optional>
#include <stdexcept>
#include <vector>

#include "engine/mirval_engine.h"
#include "platform/letter_case.h"
#include "platform/path_text.h"
#include "platform/user_folders.h"

namespace mirval {

namespace {

using Json = nlohmann::ordered_json;

Json action_result(const std::string& status, const std::string& message) {
  Json reply = Json::object();
  reply["status"] = status;
  reply["message"] = message;
  return reply;
}

Json error_result(const std::string& message) { return action_result("error", message); }

const std::string& path_text_of(const Json& file_path) {
  if (!file_path.is_string()) {
    throw std::invalid_argument("the path is not text but " + std::string(file_path.type_name()));
  }
  return file_path.get_ref<const std::string&>();
}

}  // namespace

std::optional<std::string> MirvalEngine::deletion_refusal(const std::string& path) const {
  const PathStyle style = platform_.style();
  // What the shell would act on: the path made absolute and resolved, so
  // "", ".", "..", a link to a folder and a path in other letter case all
  // name what they lead to.
  const std::string target = resolved(path);
  std::vector<std::string> kept{platform_.current_directory(), program_directory_,
                                platform_.program_directory(),
                                path_text::parent(style, settings_.path())};
  kept.insert(kept.end(), own_folders_.begin(), own_folders_.end());
  for (const auto& home :
       {user_profile(platform_), home_folder(platform_), platform_.home_folder_fallback()}) {
    if (home && !home->empty()) kept.push_back(*home);
  }
  const bool fold_case = style == PathStyle::windows;
  const std::string target_key = fold_case ? to_lower(target) : target;
  for (const std::string& folder : kept) {
    if (folder.empty()) continue;
    std::string held;
    try {
      held = resolved(folder);
    } catch (const PlatformError&) {
      held = absolute(folder);
    }
    if (fold_case) held = to_lower(held);
    const bool same = held == target_key;
    const bool holds =
        path_text::is_root(style, target_key) ||
        (held.size() > target_key.size() && held.compare(0, target_key.size(), target_key) == 0 &&
         path_text::is_separator(style, held[target_key.size()]));
    if (same || holds) {
      return "Silinmedi: '" + path + "' programın ya da kullanıcının kullandığı bir klasör " +
             "(geçerli klasör, program klasörü, ev klasörü, ayarların ya da küçük resimlerin " +
             "klasörü) ya da onlardan birini içeren bir klasör.";
    }
  }
  return std::nullopt;
}

void MirvalEngine::add_own_folder(std::string folder) {
  if (!folder.empty()) own_folders_.push_back(std::move(folder));
}

Json MirvalEngine::delete_image(const Json& file_path, const Json& permanent) {
  try {
    const std::string& path = path_text_of(file_path);
    // Only a true `true` deletes for good: the page sends it once the user
    // has said so for a place without a trash.
    const bool for_good = permanent.is_boolean() && permanent.get<bool>();
    // The empty path names nothing (the trash and the removal both refuse
    // it); a folder that the program or the user stands in, or one the
    // program keeps its own data in, is never deleted.
    if (!path.empty()) {
      if (std::optional<std::string> refusal = deletion_refusal(path))
        return error_result(*refusal);
    }
    if (for_good) {
      Status removed = platform_.remove_file(path);
      if (!removed.ok) return error_result(removed.message);
      return action_result("ok", "Dosya silindi.");
    }
    const TrashOutcome trashed = platform_.move_to_trash(path);
    switch (trashed.kind) {
      case TrashOutcome::Kind::moved: return action_result("ok", "Geri Dönüşüm Kutusuna taşındı.");
      case TrashOutcome::Kind::removed:
        // The shell found out only as it went that the trash would not take
        // it: the file is gone, and the reply says so.
        return action_result("ok", "Dosya silindi.");
      case TrashOutcome::Kind::no_trash: {
        // Nothing was deleted; the page asks before it sends `permanent`.
        Json reply = error_result("Bu konumda çöp kutusu yok; dosya silinmedi.");
        reply["reason"] = "no-trash";
        return reply;
      }
      case TrashOutcome::Kind::failed: break;
    }
    return error_result(trashed.status.message);
  } catch (const std::exception& e) {
    return error_result(e.what());
  }
}

Json MirvalEngine::set_as_wallpaper(const Json& file_path) {
  try {
    platform_.set_wallpaper(path_text_of(file_path));
    return action_result("ok", "Masaüstü arka planı olarak ayarlandı!");
  } catch (const std::exception& e) {
    return error_result(e.what());
  }
}

Json MirvalEngine::show_in_explorer(const Json& file_path) {
  try {
    const std::string normalized = path_text::normalize(platform_.style(), path_text_of(file_path));
    // One file manager a second: the later reveals of that second join it.
    reveals_.start_or_join([&] {
      platform_.reveal_in_file_manager(normalized);
      return true;
    });
    Json reply = Json::object();
    reply["status"] = "ok";
    return reply;
  } catch (const std::exception& e) {
    return error_result(e.what());
  }
}

}  // namespace mirval
