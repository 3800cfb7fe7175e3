// An XMODEM receive, in any of its three forms, with the input as the
// sender's bytes: the block reader must never crash or write past a block,
// and the one file it writes is the one the save dialog named.
#include "fuzz_session.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzzsession::Session session;
  session.onlyFile = "xmodem.bin";
  session.Run(data, size, [](TavZmdWindow caller, const char* dir, int choice) {
    static int (*const kEntries[])(TavZmdWindow, const char*, int) = {TavZmdXR_SUM, TavZmdXR_CRC,
                                                                      TavZmdXR_1K};
    fuzzsession::Ui& ui = session.GetUi();
    ui.path = session.Path("xmodem.bin");
    ui.existingFile = fuzzsession::kSkipFile;
    return kEntries[choice % 3](caller, dir, 0);
  });
  return 0;
}
