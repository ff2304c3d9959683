// Which RunError a call raised, for the tests of every layer.
//
//   EXPECT_EQ(raisedBy([] { findText("abc", "b", 0); }), ErrorCode::IllegalFunctionCall);
//   EXPECT_EQ(raisedBy([] { closeAll(); }), std::nullopt);
//
// A failed check prints the code with its number ("RunError 64"), or "(nullopt)" for a call
// that returned.
#pragma once

#include <optional>
#include <ostream>

#include "services/errors/run_error.h"

namespace sg {

// The code of the RunError that `action` raised, or nothing when it returned.
template <class Action>
std::optional<ErrorCode> raisedBy(Action&& action) {
  try {
    action();
  } catch (const RunError& error) {
    return error.code;
  }
  return std::nullopt;
}

// The RunError that `action` raised, with its place and reason, or nothing when it
// returned.
template <class Action>
std::optional<RunError> failureRaisedBy(Action&& action) {
  try {
    action();
  } catch (const RunError& error) {
    return error;
  }
  return std::nullopt;
}

// The number under which a report prints the code and the run exits.
constexpr int reportedNumber(ErrorCode code) { return static_cast<int>(code); }

// Found by GoogleTest's printer, so that a code shows as its number rather than as a byte.
inline void PrintTo(ErrorCode code, std::ostream* out) {
  *out << "RunError " << reportedNumber(code);
}

}  // namespace sg
