/*
 * Answers with a one-member JSON object holding the engine's initial folder; the request is not
 * read.
 */
#include "engine/api_handlers.h"

#include "service/json_text.h"

namespace mirval {

using Json = nlohmann::ordered_json;

Response api_initial_folder(MirvalEngine& engine, const Request&) {
  Json reply = Json::object();
  reply["folder"] = engine.get_initial_folder();
  return json_reply(reply_json_text(reply));
}

}  // namespace mirval
