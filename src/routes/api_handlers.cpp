/*
 * Each handler turns one request into one engine call and its JSON answer. Parameters are read by
 * a list of names with defaults, and the values come back in that order, so values[0] belongs to
 * the first name. Listing and details accept the query or the body, while the handlers that act on
 * a file, the desktop or a window read the body alone. No state is kept here; what outlasts a
 * request lives in the shared engine.
 */
#include "routes/api_handlers.h"

#include "json/json_text.h"
#include "service/params.h"

namespace mirval {

using Json = nlohmann::ordered_json;

Response api_system_tree(MirvalEngine& engine, const Request&) {
  return json_reply(reply_json_text(engine.get_system_tree()));
}

Response api_subdirs(MirvalEngine& engine, const Request& request) {
  // Query values are always text.
  ParamValues values = query_parameters(request, {{"path", ""}});
  // get_ref borrows the string held in values and throws for a value of another type, which is why
  // it needs the text guarantee above.
  return json_reply(
      reply_json_text(engine.get_subdirectories(values[0].get_ref<const std::string&>())));
}

Response api_initial_folder(MirvalEngine& engine, const Request&) {
  Json reply = Json::object();
  reply["folder"] = engine.get_initial_folder();
  // Opened from a file manager on a picture: the page shows that picture.
  if (std::optional<std::string> file = engine.get_initial_file()) reply["file"] = *file;
  return json_reply(reply_json_text(reply));
}

Response api_load_folder(MirvalEngine& engine, const Request& request) {
  ParamValues values = query_then_body(request, {{"path", ""}, {"sort", "date"}});
  // The engine hands back finished JSON text here, so it skips the reply_json_text step the other
  // handlers need.
  return json_reply(engine.load_folder_images_text(values[0], values[1]));
}

Response api_get_details(MirvalEngine& engine, const Request& request) {
  ParamValues values = query_then_body(request, {{"path", ""}});
  return json_reply(reply_json_text(engine.get_image_details(values[0])));
}

Response api_rotate(MirvalEngine& engine, const Request& request) {
  // The default angle is the number 90, not text, and the engine receives both values as JSON.
  ParamValues values = body_parameters(request, {{"path", ""}, {"degrees", 90}});
  return json_reply(reply_json_text(engine.rotate_image(values[0], values[1])));
}

Response api_flip(MirvalEngine& engine, const Request& request) {
  ParamValues values = body_parameters(request, {{"path", ""}, {"direction", "horizontal"}});
  return json_reply(reply_json_text(engine.flip_image(values[0], values[1])));
}

Response api_delete(MirvalEngine& engine, const Request& request) {
  // A body that does not name permanent passes false, so a permanent delete has to be asked for.
  ParamValues values = body_parameters(request, {{"path", ""}, {"permanent", false}});
  return json_reply(reply_json_text(engine.delete_image(values[0], values[1])));
}

Response api_wallpaper(MirvalEngine& engine, const Request& request) {
  ParamValues values = body_parameters(request, {{"path", ""}});
  return json_reply(reply_json_text(engine.set_as_wallpaper(values[0])));
}

Response api_show_in_explorer(MirvalEngine& engine, const Request& request) {
  ParamValues values = body_parameters(request, {{"path", ""}});
  return json_reply(reply_json_text(engine.show_in_explorer(values[0])));
}

Response api_open_window(MirvalEngine& engine, const std::function<bool()>& open_window,
                         const Request& request) {
  ParamValues values = body_parameters(request, {{"path", ""}});
  // Done before the window opens, so a page that asks for the initial folder at once finds the new
  // argument. A path that is not text is passed over and the window is still opened.
  if (values[0].is_string()) engine.take_launch_argument(values[0].get_ref<const std::string&>());
  Json reply = Json::object();
  if (open_window()) {
    reply["status"] = "ok";
  } else {
    reply["status"] = "error";
    reply["message"] = "Pencere açılamadı";
  }
  return json_reply(reply_json_text(reply));
}

}  // namespace mirval
