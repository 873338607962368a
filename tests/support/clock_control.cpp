/*
 * Sets file times, and switches the process's time zone and locale for a scope. Each scoped object
 * saves the old setting before changing it and uses it again in its destructor, so nested objects
 * must end in reverse order. The settings belong to the whole process, not to one thread.
 */
#include "support/clock_control.h"

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <locale>
#include <stdexcept>

#include "support/temp_dir.h"

namespace mirval::testing {

void set_modified_time(const std::string& utf8_path, std::int64_t seconds,
                       std::int64_t nanoseconds) {
  using namespace std::chrono;
  sys_time<std::chrono::nanoseconds> t{std::chrono::seconds(seconds) +
                                       std::chrono::nanoseconds(nanoseconds)};
  std::filesystem::last_write_time(fs_path(utf8_path), file_clock::from_sys(t));
}

namespace {

// No value removes the variable; on Windows an empty value does that. The C library takes up the
// change at tzset.
void put_tz(const std::optional<std::string>& tz) {
#ifdef _WIN32
  _putenv_s("TZ", tz ? tz->c_str() : "");
  _tzset();
#else
  if (tz) {
    ::setenv("TZ", tz->c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
#endif
}

}  // namespace

ScopedTimeZone::ScopedTimeZone(const std::string& tz) {
  if (const char* old = std::getenv("TZ")) previous_ = old;
  put_tz(tz);
}

ScopedTimeZone::~ScopedTimeZone() { put_tz(previous_); }

ScopedLocale::ScopedLocale(const std::string& name) {
  const char* current = std::setlocale(LC_ALL, nullptr);
  // Copied, because a later setlocale call may overwrite the text it returned.
  previous_c_ = current ? current : "C";
  if (std::setlocale(LC_ALL, name.c_str()) == nullptr) return;
  try {
    std::locale::global(std::locale(name));
  } catch (const std::runtime_error&) {
    // The C locale has already changed here, so it is put back before giving up.
    std::setlocale(LC_ALL, previous_c_.c_str());
    return;
  }
  available_ = true;
}

ScopedLocale::~ScopedLocale() {
  if (!available_) return;
  // This call also resets the C locale, so the saved C locale must be set after it.
  std::locale::global(std::locale::classic());
  std::setlocale(LC_ALL, previous_c_.c_str());
}

}  // namespace mirval::testing
