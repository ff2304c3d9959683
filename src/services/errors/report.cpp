/*
 * Builds the texts of a failure and writes none of them: the numbered report draws its message and
 * site from the error itself, while the one-line form takes its wording from the caller, with
 * failureReason as a source for it.
 */
#include "services/errors/report.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace sg {

namespace {

void appendHex4(std::string& out, std::uint16_t value) {
  constexpr std::string_view kHexDigits = "0123456789ABCDEF";
  // Highest digit first, leading zeros kept: 0x0040 is read at shifts 12, 8, 4 and 0, giving
  // "0040".
  for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHexDigits[(value >> shift) & 0xF]);
}

}  // namespace

std::string reportText(const RunError& error) {
  std::string report = "\r\n";
  report += errorMessage(static_cast<int>(error.code));
  report += " in module SPHERGEN at address ";
  appendHex4(report, error.site.segment);
  report += ':';
  appendHex4(report, error.site.offset);
  report += "\r\n";
  return report;
}

std::string failureLine(const RunError& error, std::string_view why) {
  std::string line(kProgramPrefix);
  line += why;
  line += " (error ";
  line += std::to_string(static_cast<int>(error.code));
  line += ")\n";
  return line;
}

std::string failureReason(const RunError& error) {
  if (!error.reason.empty()) return error.reason;
  return std::string(errorMeaning(static_cast<int>(error.code)));
}

}  // namespace sg
