#include "peer_wait.h"

#include "texts.h"

namespace cli {

void PeerWait::Begin(bool send) {
  send_ = send;
  answered_ = false;
  said_ = false;
  openDone_ = -1;
  began_ = std::chrono::steady_clock::now();
  TavZmdSetProgress(OnProgress, this);
}

// The peer has answered once a file is offered (a batch receive) or data
// moves.
void PeerWait::OnProgress(void* user, const TavZmdProgress* p) {
  auto* w = static_cast<PeerWait*>(user);
  if (p->event == TAVZMD_PROGRESS_OPEN) {
    w->openDone_ = p->done;
  } else if (p->event == TAVZMD_PROGRESS_NEW_FILE || p->done != w->openDone_) {
    w->answered_ = true;
  }
}

std::string PeerWait::Due() {
  if (answered_ || said_ || std::chrono::steady_clock::now() - began_ < kPeerWaitShownAfter) {
    return "";
  }
  said_ = true;
  return T(send_ ? Text::WaitingForReceiver : Text::WaitingForSender);
}

void PeerWait::End() {
  answered_ = true;
  TavZmdSetProgress(nullptr, nullptr);
}

}  // namespace cli
