// The language of the library's texts for a caller that asks for the
// user's: Japanese where the C library's message locale is Japanese, the
// English texts of ours everywhere else.
#include <cstring>

#include "session/services.h"

win::LANGID TavZmdLocaleLanguage(const char* localeName) {
  if (localeName == nullptr || std::strncmp(localeName, "ja", 2) != 0) return win::kLangEnglishUs;
  // "ja", "ja_JP.UTF-8", "ja.eucJP", "ja@..." name Japanese; "jam..." does not.
  const char after = localeName[2];
  const bool japanese = after == '\0' || after == '_' || after == '.' || after == '@';
  return japanese ? win::kLangJapanese : win::kLangEnglishUs;
}
