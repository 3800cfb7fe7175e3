// A whole YMODEM (or YMODEM-g) receive with the input as the sender's
// bytes: block 0's name and fields are the peer's, so the receiver must
// never crash, write past a block, or write a file anywhere but its
// receive directory, whatever names and sizes it is offered.
#include "fuzz_session.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzzsession::Session session;
  session.Run(data, size, [](TavZmdWindow caller, const char* dir, int choice) {
    // Choices 0-4 are the existing-file options (0 asks, and the dialog
    // skips the file) for YMODEM; 5-7 the same three first ones streaming.
    fuzzsession::Ui& ui = session.GetUi();
    ui.path = session.Path("renamed.bin");
    ui.existingFile = fuzzsession::kSkipFile;
    if (choice >= 5) return TavZmdYR_G(caller, dir, choice - 5);
    return TavZmdYR(caller, dir, choice);
  });
  return 0;
}
