#include "convert/line_tally.h"

#include <new>

namespace sg {

std::exception_ptr failureAtLine(std::uint64_t line, CallSite* site) {
  try {
    throw;
  } catch (RunError& error) {
    if (error.line == 0) error.line = line;
    if (site != nullptr) *site = error.site;
    return std::current_exception();
  } catch (const std::bad_alloc& failure) {
    if (site != nullptr) *site = siteOf(failure);
    return std::make_exception_ptr(
        RunError{ErrorCode::OutOfStringSpace, siteOf(failure), {}, line});
  } catch (...) {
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

KnownSlots::KnownSlots() {
  for (std::atomic<std::int16_t>& slot : slots_) slot.store(-1, std::memory_order_relaxed);
  slots_[0].store(0, std::memory_order_relaxed);
}

void KnownSlots::learn(float typeValue, int slot) {
  const int whole = wholeValue(typeValue);
  if (whole >= 0) {
    slots_[static_cast<std::size_t>(whole)].store(static_cast<std::int16_t>(slot),
                                                  std::memory_order_relaxed);
  }
}

}  // namespace sg
