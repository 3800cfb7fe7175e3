// A whole ZMODEM receive, offer to "OO", with the input as the sender's
// bytes: whatever it sends, the receiver must not crash, leak a file, or
// write a file anywhere but its receive directory.
#include "fuzz_session.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzzsession::Session session;
  session.Run(data, size, [](TavZmdWindow caller, const char* dir, int choice) {
    // Choices 0-4 are the options themselves (0 asks, and the dialog skips
    // the file); 5-7 ask, and the dialog overwrites, continues or renames.
    fuzzsession::Ui& ui = session.GetUi();
    ui.path = session.Path("renamed.bin");
    ui.existingFile = choice <= 4 ? fuzzsession::kSkipFile : choice - 4;
    return TavZmdZMODEM_R(caller, dir, choice <= 4 ? choice : 0, 0);
  });
  return 0;
}
