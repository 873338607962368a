# JSON text: parsing with a depth limit, the reply form and the settings
# form. Below the engine and the service, which both write JSON.
mirval_sources(MIRVAL_JSON_SOURCES
  json_text.cpp)
