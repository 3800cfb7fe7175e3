// What the display registry shares with the cancel signals.
#pragma once

namespace host {

// Posts each open display's cancel message to its owner window.
void CancelOpenDisplays();

}  // namespace host
