// The library's texts follow the C library's message locale: the thread's
// user-interface language picks the resource tables (platform/module.cpp).
#include <clocale>

#include "session/services.h"

void TavZmdFollowLocale(bool follow) {
  win::SetThreadUILanguage(follow ? TavZmdLocaleLanguage(std::setlocale(LC_MESSAGES, nullptr))
                                  : win::LANGID{0});
}
