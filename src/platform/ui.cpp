// The installed Ui and the scripted one of the tests.
#include "platform/ui.h"

namespace win {
namespace {

// Without a Ui nobody answers: every question gets 0.
class SilentUi final : public Ui {
 public:
  Answer Ask(const Question&) override { return {}; }
};

SilentUi& Silent() {
  static SilentUi silent;
  return silent;
}

Ui*& Installed() {
  static Ui* ui = &Silent();
  return ui;
}

}  // namespace

void SetUi(Ui* ui) { Installed() = ui ? ui : &Silent(); }

Ui& CurrentUi() { return *Installed(); }

Answer ScriptedUi::Ask(const Question& q) {
  asked_.push_back(q);
  if (script_.empty()) return fallback;
  Answer a = std::move(script_.front());
  script_.pop_front();
  return a;
}

}  // namespace win
