// What the display registry shares with the cancel signals.
#pragma once

namespace host {

// Posts each open display's cancel message to its owner window.
void CancelOpenDisplays();
// The user's signal came before any display was open (the line was being
// opened, the transfer not yet started): the next display to open is
// cancelled at once, so the signal is not lost.
void CancelNextDisplay();

}  // namespace host
