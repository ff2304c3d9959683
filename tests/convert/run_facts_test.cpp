/*
 * Checks the texts that a user reads when a run fails or needs advice. A failure is a RunError
 * holding code, call site, file-layer reason and line number; describeFailure joins it with the
 * file names in RunFacts into one message. The site decides whether the line, the atom's value or
 * just a file is named. The remaining tests cover the quoting of shell words and the line-end
 * warning, which is empty when there is nothing to say.
 */
#include "convert/program/run_facts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/call_sites.h"
#include "convert/name_advice.h"

namespace sg {
namespace {

struct Case {
  ErrorCode code;
  CallSite site;
  const char* reason;  // the reason the file layer gave, or ""
  // The complete message, compared character for character.
  const char* why;
};

TEST(RunFacts, EachFailureIsDescribedByWhereItHappened) {
  // The two names differ in their extension, so a message that blames the wrong file fails.
  const RunFacts facts{.dataFileName = "SUB/T.dat", .includeFileName = "SUB/T.inc"};
  // Index k of kReadValue is value k + 1 of the atom. The limits quoted are the single range
  // divided by the value's scale: 3.4 × 10^38 / 10 = 3.4 × 10^37 for value 4, and / 0.01 = 3.4 ×
  // 10^40 for value 1.
  const std::vector<Case> cases{
      {ErrorCode::Overflow, sites::kReadValue[3], "",
       "SUB/T.dat line 7, value 4 of the atom: the number is too large: beyond ±3.4 × 10^37, which "
       "scaled by 10 is beyond ±3.4 × 10^38"},
      {ErrorCode::Overflow, sites::kReadValue[0], "",
       "SUB/T.dat line 7, value 1 of the atom: the number is too large: beyond ±3.4 × 10^40, which "
       "scaled by 0.01 is beyond ±3.4 × 10^38"},
      {ErrorCode::Overflow, sites::kReadValue[6], "",
       "SUB/T.dat line 7, value 7 of the atom: the number is too large: beyond ±3.4 × 10^38"},
      // Only the file layer's failures take its note; a stale one is dropped.
      {ErrorCode::TypeMismatch, sites::kReadValue[7], "stale",
       "SUB/T.dat line 7, value 8 of the atom: the type suffix does not fit the number (% takes whole "
       "numbers from -32768 to 32767, & whole numbers within 32 bits)"},
      {ErrorCode::Overflow, sites::kClassify, "",
       "SUB/T.dat line 7: a 32,768th distinct atom type; at most 32,767 types are counted"},
      {ErrorCode::IllegalFunctionCall, sites::kReadLine, "stale",
       "SUB/T.dat line 7: the line is longer than 32,766 characters"},
      {ErrorCode::PathFileAccessError, sites::kReadLine, "",
       "SUB/T.dat line 7: cannot read SUB/T.dat: access to the file was refused"},
      {ErrorCode::DeviceIoError, sites::kAtEnd, "cannot read SUB/T.dat: Input/output error",
       "SUB/T.dat line 7: cannot read SUB/T.dat: Input/output error"},
      {ErrorCode::DiskFull, sites::kWriteObjectLine, "",
       "SUB/T.dat line 7: cannot write SUB/T.inc: the disk is full"},
      {ErrorCode::FileNotFound, sites::kOpenDataFile, "",
       "cannot open SUB/T.dat for reading: the file was not found"},
      {ErrorCode::PathNotFound, sites::kOpenIncludeFile, "",
       "cannot open SUB/T.inc for writing: a directory of the path does not exist"},
      {ErrorCode::FileNotFound, sites::kOpenDataFile,
       "cannot open SUB/T.dat for reading: No such file or directory",
       "cannot open SUB/T.dat for reading: No such file or directory"},
      {ErrorCode::DiskFull, sites::kWriteSummary, "", "cannot write SUB/T.inc: the disk is full"},
      {ErrorCode::IllegalFunctionCall, sites::kCommandTail, "",
       "an operation was given a value outside its range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(describeFailure(RunError{c.code, c.site, c.reason, 7}, facts), c.why);
  }
}

TEST(RunFacts, RunningOutOfMemoryNamesTheLineWhenThereWasOne) {
  const RunFacts facts{.dataFileName = "T.dat"};
  // The same site with Overflow tells of too many atom types; here the code outweighs the site.
  EXPECT_EQ(describeFailure(RunError{ErrorCode::OutOfStringSpace, sites::kClassify, "", 12}, facts),
            "T.dat line 12: no memory is left to handle the line");
}

TEST(RunFacts, ShellWordsAreQuotedUnlessTheShellTakesThemAsTheyAre) {
  EXPECT_EQ(shellWord("sub/caf-lf_2.dat"), "sub/caf-lf_2.dat");
  EXPECT_EQ(shellWord("caf lf.dat"), "'caf lf.dat'");
  // A single quote cannot stand inside single quotes, so the word is closed, an escaped quote
  // added and the word reopened; $HOME stays unexpanded.
  EXPECT_EQ(shellWord("it's $HOME.dat"), "'it'\\''s $HOME.dat'");
  EXPECT_EQ(shellWord("a&b;(c).dat"), "'a&b;(c).dat'");
  // Without quotes an empty word would vanish from the command line.
  EXPECT_EQ(shellWord(""), "''");
}

TEST(RunFacts, NoWarningWithoutLineFeeds) {
  EXPECT_EQ(lineEndWarning(RunFacts{.dataFileName = "T.dat"}), "");
}

}  // namespace
}  // namespace sg
