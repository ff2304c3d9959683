/*
 * Pins the wording of the report a failed run prints: reportText sets the message for an error
 * code, and the place it arose, into one fixed sentence. The first test checks that frame, and the
 * second checks the messages that errorMessage gives by number.
 */
#include <gtest/gtest.h>

#include <string>

#include "services/errors/report.h"
#include "services/errors/run_error.h"

namespace sg {
namespace {

TEST(ErrorReport, LineEndMessageModuleAndLocation) {
  EXPECT_EQ(reportText(RunError{ErrorCode::FileNotFound, CallSite{0x1000, 0x0040}}),
            "\r\nFile not found in module SPHERGEN at address 1000:0040\r\n");
  // Letters in the address show what 1000:0040 cannot: hex digits print in upper case, and 0x00EF
  // keeps its leading zeros as 00EF.
  EXPECT_EQ(reportText(RunError{ErrorCode::PathFileAccessError, CallSite{0xABCD, 0x00EF}}),
            "\r\nPath/File access error in module SPHERGEN at address ABCD:00EF\r\n");
}

// The numbers are written out here, not taken from ErrorCode: this table pins each code
// to the number that reports and exit statuses show.
TEST(ErrorReport, MessagesByNumber) {
  const std::pair<int, const char*> cases[]{
      {5, "Illegal function call"},
      {6, "Overflow"},
      {7, "Out of memory"},
      {11, "Division by zero"},
      {13, "Type mismatch"},
      {14, "Out of string space"},
      {24, "Device timeout"},
      {25, "Device fault"},
      {27, "Out of paper"},
      {52, "Bad file name or number"},
      {53, "File not found"},
      {54, "Bad file mode"},
      {55, "File already open"},
      {57, "Device I/O error"},
      {61, "Disk full"},
      {62, "Input past end of file"},
      {64, "Bad file name"},
      {67, "Too many files"},
      {68, "Device unavailable"},
      {70, "Permission denied"},
      {71, "Disk not ready"},
      {72, "Disk-media error"},
      {75, "Path/File access error"},
      {76, "Path not found"},
      {1, "Unprintable error"},
      {255, "Unprintable error"},
  };
  // The rows share this one expectation, so the streamed code tells which number failed. Rows 1
  // and 255 cover the fallback text.
  for (const auto& [code, message] : cases) EXPECT_EQ(errorMessage(code), message) << code;
}

}  // namespace
}  // namespace sg
