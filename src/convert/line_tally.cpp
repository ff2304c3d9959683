/*
 * Gives the exception being handled the input line it stopped at, and reads that line back from a
 * stored exception.
 */
#include "convert/line_tally.h"

#include <new>

namespace sg {

std::exception_ptr failureAtLine(std::uint64_t line, CallSite* site) {
  try {
    throw;
  } catch (RunError& error) {
    // Caught by reference, so the exception returned below carries this change; a nonzero line
    // already set is kept.
    if (error.line == 0) error.line = line;
    if (site != nullptr) *site = error.site;
    return std::current_exception();
  } catch (const std::bad_alloc& failure) {
    if (site != nullptr) *site = siteOf(failure);
    return std::make_exception_ptr(
        RunError{ErrorCode::OutOfStringSpace, siteOf(failure), {}, line});
  } catch (...) {
    // Other exception types pass on without a line, and `site` keeps the caller's value.
    return std::current_exception();
  }
}

std::uint64_t failedLine(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const RunError& error) {
    return error.line;
  } catch (...) {
    return 0;
  }
}

}  // namespace sg
