// The line on standard error: its shape, where its words come from, and the meanings.
#include <gtest/gtest.h>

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

TEST(StandardErrorLine, ARaisedFailureCarriesItsNoteAndPlaceAndTheMeaningStandsInForANote) {
  // Noted state outlives a single failure, so the test starts by emptying it.
  clearFailure();
  // Must precede the raise, which copies the site noted last into the error.
  noteCallSite(CallSite{0x1000, 0x0040});
  const auto raised = [] {
    try {
      raiseError(ErrorCode::FileNotFound,
                 "cannot open T.dat for reading: No such file or directory");
    } catch (const RunError& error) {
      return error;
    }
    return RunError{ErrorCode::Overflow};
  };
  const RunError error = raised();
  // Places and notes noted after the raise belong to later operations, not to this failure.
  noteCallSite(CallSite{0x1400, 0x0030});
  EXPECT_EQ(error.site, (CallSite{0x1000, 0x0040}));
  // Taking the text also empties the note, so the order of these checks matters: the next line
  // finds nothing noted, and the last one falls back on the code's meaning.
  EXPECT_EQ(takeFailureText(error), "cannot open T.dat for reading: No such file or directory");
  EXPECT_EQ(notedFailure(), "");
  EXPECT_EQ(takeFailureText(RunError{ErrorCode::FileNotFound}), "the file was not found");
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
