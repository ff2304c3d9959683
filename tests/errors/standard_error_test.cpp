// The line on standard error: its shape, where its words come from, and the meanings.
#include <gtest/gtest.h>

#include <new>
#include <set>
#include <string>
#include <string_view>

#include "services/errors/report.h"
#include "services/errors/run_error.h"
#include "support/run_error.h"

namespace sg {
namespace {

TEST(StandardErrorLine, ProgramNameReasonAndNumber) {
  // The reason passes through unchanged; only the program name, the number and a bare "\n" are
  // added, where the console report uses "\r\n".
  EXPECT_EQ(
      failureLine(RunError{ErrorCode::Overflow}, "T.dat line 3, value 2 of the atom: too large"),
      "sphergen: T.dat line 3, value 2 of the atom: too large (error 6)\n");
}

// The failure that `action` raised, caught as the end of a run catches it.
template <class Action>
RunError failureOf(Action&& action) {
  try {
    action();
  } catch (const RunError& error) {
    return error;
  }
  ADD_FAILURE() << "nothing was raised";
  return RunError{ErrorCode::Overflow};
}

TEST(StandardErrorLine, ARaisedFailureCarriesItsReasonAndTheInnermostPlace) {
  constexpr CallSite kOuter{0x1000, 0x0040};
  constexpr CallSite kInner{0x1200, 0x0013};
  const auto raiseMissing = [] {
    raiseError(ErrorCode::FileNotFound, "cannot open T.dat for reading: No such file or directory");
  };
  const RunError unplaced = failureOf(raiseMissing);
  EXPECT_EQ(unplaced.site, kNoSite);
  EXPECT_EQ(failureReason(unplaced), "cannot open T.dat for reading: No such file or directory");

  const RunError outer = failureOf([&] { atSite(kOuter, raiseMissing); });
  EXPECT_EQ(outer.site, kOuter);
  EXPECT_EQ(outer.reason, unplaced.reason);
  // An operation within the step that names its own place keeps it.
  EXPECT_EQ(failureOf([&] { atSite(kOuter, [&] { atSite(kInner, raiseMissing); }); }).site, kInner);
  // A place given later belongs to a later operation, not to this failure; and a failure
  // raised without a reason gets none from the one before it.
  atSite(kInner, [] {});
  const RunError bare =
      failureOf([&] { atSite(kOuter, [] { raiseError(ErrorCode::FileNotFound); }); });
  EXPECT_EQ(bare.site, kOuter);
  EXPECT_EQ(bare.reason, "");
  EXPECT_EQ(failureReason(bare), "the file was not found");
}

TEST(StandardErrorLine, MemoryThatRunsOutInAStepNamesTheStepsPlace) {
  constexpr CallSite kStep{0x1400, 0x0020};
  try {
    atSite(kStep, [] {
      atSite(CallSite{0x1300, 0x0010}, [] {});
      throw std::bad_alloc();
    });
    ADD_FAILURE() << "nothing was raised";
  } catch (const std::bad_alloc& failure) {
    EXPECT_EQ(siteOf(failure), kStep);
  }
  EXPECT_EQ(siteOf(std::bad_alloc()), kNoSite);
  // A value comes back through the step unchanged.
  EXPECT_EQ(atSite(kStep, [] { return 42; }), 42);
}

TEST(StandardErrorLine, EveryCodeWithAMessageHasAMeaningOfItsOwn) {
  std::set<std::string_view> meanings;
  for (int code = 1; code <= 255; ++code) {
    // Codes without a message share one meaning, so they must skip the uniqueness check below.
    if (errorMessage(code) == "Unprintable error") {
      EXPECT_EQ(errorMeaning(code), "an error without a description") << code;
      continue;
    }
    // insert reports false when an earlier code already gave the same meaning.
    EXPECT_TRUE(meanings.insert(errorMeaning(code)).second) << code << ": " << errorMeaning(code);
  }
  // Equals the number of messages other than "Unprintable error", so a code gaining or losing its
  // message fails here.
  EXPECT_EQ(meanings.size(), 24u);
  EXPECT_EQ(errorMeaning(reportedNumber(ErrorCode::DiskFull)), "the disk is full");
  EXPECT_EQ(errorMeaning(reportedNumber(ErrorCode::PathFileAccessError)),
            "access to the file was refused");
}

}  // namespace
}  // namespace sg
