// Rotate and mirror: the picture file rewritten in place through the image
// library, answered with an ActionResult.

#include <stdexcept>

#include "engine/mirval_engine.h"
#include "json/json_text.h"
#include "platform/path_text.h"
#include "platform/temporary_name.h"

namespace mirval {

namespace {

using Json = nlohmann::ordered_json;

Json action_result(const char* status, const std::string& message) {
  Json result = Json::object();
  result["status"] = status;
  result["message"] = message;
  return result;
}

// A JSON number as its text: integers in digits with their sign, numbers
// with a fraction in their shortest form with a point (90.0).
std::string number_text(const Json& number) {
  if (number.is_number_float()) return format_double(number.get<double>());
  return number.dump();
}

// The failures the user is told of in words of ours; the others in the
// platform's or the library's own.
std::string failure_text(const Status& failed) {
  switch (failed.reason) {
    case Status::Reason::changed_meanwhile:
      return "Dosya düzenleme sırasında değişti; hiçbir şey yazılmadı.";
    case Status::Reason::too_large:
      return "Resim düzenlenemeyecek kadar büyük; dosya olduğu gibi bırakıldı.";
    default: return failed.message;
  }
}

}  // namespace

Json MirvalEngine::edited(const Json& file_path, const PictureEdit& edit,
                          const std::string& message) {
  const std::string& path = file_path.get_ref<const std::string&>();
  const std::string disk_path = on_disk(path);
  // What an earlier run's edit in this folder left when it was cut off. The
  // new file is written beside the file a link leads to, so that is the
  // folder looked at.
  if (!path.empty()) {
    try {
      remove_stale_temporaries(platform_, path_text::parent(platform_.style(), resolved(path)),
                               started_);
    } catch (const PlatformError&) {
      // A path that cannot be resolved fails in the edit itself.
    }
  }
  const Status written = images_.edit(platform_, disk_path, edit);
  if (!written.ok) return action_result("error", failure_text(written));
  // Whoever keeps something of the old picture (the thumbnails, whose
  // Thumb::MTime has whole seconds) is told under both names.
  if (services_.observer) {
    services_.observer->file_rewritten(path);
    if (disk_path != path) services_.observer->file_rewritten(disk_path);
  }
  return action_result("ok", message);
}

Json MirvalEngine::rotate_image(const Json& file_path, const Json& degrees) {
  try {
    if (!file_path.is_string()) {
      throw std::invalid_argument("the path is not text but " + std::string(file_path.type_name()));
    }
    // true and false are no numbers here, though JSON libraries of some
    // languages would count them as 1 and 0.
    if (!degrees.is_number()) {
      throw std::invalid_argument("the degrees are not a number but " +
                                  std::string(degrees.type_name()));
    }
    const double d = degrees.get<double>();
    const PictureEdit edit = d == 90    ? PictureEdit::moving_pixels(LosslessEdit::turn_clockwise)
                             : d == 180 ? PictureEdit::moving_pixels(LosslessEdit::turn_half)
                             : d == 270 || d == -90
                                 ? PictureEdit::moving_pixels(LosslessEdit::turn_counter_clockwise)
                                 : PictureEdit::rotation(d);
    return edited(file_path, edit, number_text(degrees) + "\u00b0 döndürüldü ve kaydedildi.");
  } catch (const std::exception& e) {
    return action_result("error", e.what());
  }
}

Json MirvalEngine::flip_image(const Json& file_path, const Json& direction) {
  try {
    if (!file_path.is_string()) {
      throw std::invalid_argument("the path is not text but " + std::string(file_path.type_name()));
    }
    const bool left_right =
        direction.is_string() && direction.get_ref<const std::string&>() == "horizontal";
    const PictureEdit edit = PictureEdit::moving_pixels(
        left_right ? LosslessEdit::mirror_left_right : LosslessEdit::mirror_top_bottom);
    // The value as received; one that is not text as its JSON text.
    const std::string shown =
        direction.is_string() ? direction.get<std::string>() : reply_json_text(direction);
    return edited(file_path, edit, "Aynalandı (" + shown + ").");
  } catch (const std::exception& e) {
    return action_result("error", e.what());
  }
}

}  // namespace mirval
