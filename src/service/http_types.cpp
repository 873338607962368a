#include "service/http_types.h"

namespace mirval {

Response text_reply(unsigned status, std::string text) {
  Response r;
  r.status = status;
  r.content_type = "text/plain; charset=UTF-8";
  r.body = std::move(text);
  return r;
}

Response json_reply(std::string json_text) {
  Response r;
  r.content_type = "application/json";
  r.body = std::move(json_text);  // a listing's text runs to megabytes
  return r;
}

}  // namespace mirval
