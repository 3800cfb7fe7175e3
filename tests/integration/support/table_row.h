// What the state-table tests (a fresh transfer per row, brought to a known
// point, one input, the exact reply) check once a row has run: where the
// transfer settled. The rows themselves differ from table to table.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/transfer_fixture.h"

namespace itest {

// A row's state when the transfer window should be gone, and its outcome
// when any will do.
constexpr int kEnded = -1;
constexpr int kAnyOutcome = -1;

// For `after` kEnded: the window gone, the result `outcome` (when given)
// and, with `checkPort`, the caller's port handed back. Otherwise the
// transfer still running in state `after`, its result so far `outcome`
// (when given).
void ExpectSettled(const TransferFixture& fixture, int after, int outcome, bool checkPort = true);

// Names each instance of a table after its row's `name`.
struct RowName {
  template <class Row>
  std::string operator()(const ::testing::TestParamInfo<Row>& info) const {
    return info.param.name;
  }
};

}  // namespace itest
