/*
 * Puts a table of wrapper functions in front of the operating-system table in use, so that a test
 * can make chosen calls fail or fall short. Each wrapper asks plannedFault first, which counts the
 * call, then either gives the planned answer or passes the call to the saved inner table. The
 * plan, the counts and that table live in one global state, which the scope's constructor fills
 * and its destructor clears. The wrappers may run only between the two.
 */
#include "services/files/testing/os_faults.h"

#include <algorithm>
#include <utility>

namespace sg {

namespace {

struct FaultState {
  // The table that was in use before the scope, null outside a scope; the wrappers call through it
  // without a check.
  const OsCalls* inner = nullptr;
  std::vector<OsFault> faults;
  // Indexed by the numeric value of OsCallKind, so kOsCallKinds must stay above every kind's
  // value.
  std::array<int, kOsCallKinds> counts{};
};

// One scope at a time; the wrapper functions below find it here.
FaultState gState;

// Counts the call and returns the fault planned for it, if any.
const OsFault* plannedFault(OsCallKind kind) {
  // Counted before the search, so the first call is number 1 and a call that gets a planned answer
  // still uses up a number.
  const int count = ++gState.counts[static_cast<int>(kind)];
  // The first match in list order wins: with {Write, 0} listed before {Write, 2}, the second write
  // gets the first entry.
  for (const OsFault& fault : gState.faults) {
    if (fault.kind == kind && (fault.nth == 0 || fault.nth == count)) return &fault;
  }
  return nullptr;
}

// A planned fault either answers in place of the call, or (limitBytes) lets the call go
// ahead with fewer bytes.
std::size_t limitedSize(const OsFault& fault, std::size_t size) {
  // Call only after limits() has accepted the fault: a limitBytes of -1 would turn into a huge
  // size and limit nothing. With limitBytes 100, a size of 512 becomes 100 and a size of 60 stays
  // 60.
  return std::min(size, static_cast<std::size_t>(fault.limitBytes));
}

OsResult answerOf(const OsFault& fault) { return OsResult(fault.answer, fault.error); }

// A limit of 0 counts and makes the call with no bytes; a limit beside an answer other than Ok is
// ignored.
bool limits(const OsFault* fault) {
  return fault != nullptr && fault->answer == OsStatus::Ok && fault->limitBytes >= 0;
}

OsResult faultyOpenRead(const std::string& path, OsHandle* handle) {
  if (const OsFault* fault = plannedFault(OsCallKind::OpenRead)) return answerOf(*fault);
  return gState.inner->openRead(path, handle);
}

OsResult faultyOpenWrite(const std::string& path, OsHandle* handle) {
  if (const OsFault* fault = plannedFault(OsCallKind::OpenWrite)) return answerOf(*fault);
  return gState.inner->openWrite(path, handle);
}

OsResult faultyCreate(const std::string& path, OsHandle* handle) {
  if (const OsFault* fault = plannedFault(OsCallKind::Create)) return answerOf(*fault);
  return gState.inner->create(path, handle);
}

OsResult faultyRead(OsHandle handle, unsigned char* buffer, std::size_t size,
                    std::size_t* delivered) {
  const OsFault* fault = plannedFault(OsCallKind::Read);
  if (limits(fault))
    return gState.inner->read(handle, buffer, limitedSize(*fault, size), delivered);
  // The planned answer leaves buffer and delivered untouched, even when that answer is Ok.
  if (fault != nullptr) return answerOf(*fault);
  return gState.inner->read(handle, buffer, size, delivered);
}

OsResult faultyWrite(OsHandle handle, const unsigned char* bytes, std::size_t size,
                     std::size_t* stored) {
  const OsFault* fault = plannedFault(OsCallKind::Write);
  if (limits(fault)) return gState.inner->write(handle, bytes, limitedSize(*fault, size), stored);
  if (fault != nullptr) return answerOf(*fault);
  return gState.inner->write(handle, bytes, size, stored);
}

OsResult faultyTruncateHere(OsHandle handle) {
  if (const OsFault* fault = plannedFault(OsCallKind::Truncate)) return answerOf(*fault);
  return gState.inner->truncateHere(handle);
}

// A refused close still releases the handle, as it does on the real system, so that a test
// leaks no descriptor.
OsResult faultyClose(OsHandle handle) {
  if (const OsFault* fault = plannedFault(OsCallKind::Close)) {
    static_cast<void>(gState.inner->close(handle));
    return answerOf(*fault);
  }
  return gState.inner->close(handle);
}

OsResult faultyDeviceInformation(OsHandle handle, DeviceInfo* info) {
  if (const OsFault* fault = plannedFault(OsCallKind::DeviceInformation)) return answerOf(*fault);
  return gState.inner->deviceInformation(handle, info);
}

OsResult faultyCurrentDirectory(std::string* directory) {
  if (const OsFault* fault = plannedFault(OsCallKind::CurrentDirectory)) return answerOf(*fault);
  return gState.inner->currentDirectory(directory);
}

OsResult faultyScanDirectory(const std::string& path, DirectoryVisitor visit, void* context) {
  if (const OsFault* fault = plannedFault(OsCallKind::ScanDirectory)) return answerOf(*fault);
  return gState.inner->scanDirectory(path, visit, context);
}

OsResult faultyIdentity(const std::string& path, FileIdentity* identity) {
  if (const OsFault* fault = plannedFault(OsCallKind::Identity)) return answerOf(*fault);
  return gState.inner->identity(path, identity);
}

OsResult faultyCreateReplacement(OsHandle original, Replacement* replacement) {
  if (const OsFault* fault = plannedFault(OsCallKind::CreateReplacement)) return answerOf(*fault);
  return gState.inner->createReplacement(original, replacement);
}

// A refused putting in place still gives the directory's handle back, as the system's
// does, so that a test leaks no descriptor.
OsResult faultyPutInPlace(Replacement& replacement) {
  if (const OsFault* fault = plannedFault(OsCallKind::PutInPlace)) {
    if (replacement.directory >= 0) static_cast<void>(gState.inner->close(replacement.directory));
    // Marks the handle as given back, so that a second refused call with this replacement does not
    // close it again.
    replacement.directory = -1;
    return answerOf(*fault);
  }
  return gState.inner->putInPlace(replacement);
}

OsResult faultyLock(OsHandle handle) {
  if (const OsFault* fault = plannedFault(OsCallKind::Lock)) return answerOf(*fault);
  return gState.inner->lock(handle);
}

// A refused move is refused before it begins: both files stay as they were.
OsResult faultyMoveInPlace(Replacement& replacement, OsHandle original) {
  if (const OsFault* fault = plannedFault(OsCallKind::MoveInPlace)) return answerOf(*fault);
  return gState.inner->moveInPlace(replacement, original);
}

// The entries are matched to the members of OsCalls by position, so their order must follow the
// struct's; openRead, openWrite and create share a signature, and a swap among them would still
// compile.
constexpr OsCalls kFaultyCalls{
    faultyOpenRead,
    faultyOpenWrite,
    faultyCreate,
    faultyRead,
    faultyWrite,
    faultyTruncateHere,
    faultyClose,
    faultyDeviceInformation,
    faultyCurrentDirectory,
    faultyScanDirectory,
    faultyIdentity,
    faultyCreateReplacement,
    faultyPutInPlace,
    faultyLock,
    faultyMoveInPlace,
};

}  // namespace

OsFaultScope::OsFaultScope(std::vector<OsFault> faults) {
  gState.faults = std::move(faults);
  gState.counts = {};
  // Installed last, once plan and counts are ready. The table it replaces is kept as inner, to be
  // wrapped and later restored.
  gState.inner = useOsCalls(&kFaultyCalls);
}

OsFaultScope::~OsFaultScope() {
  // Restored before the state is cleared, since clearing sets inner to null while the wrappers
  // would still be installed.
  useOsCalls(gState.inner);
  gState = FaultState{};
}

int OsFaultScope::calls(OsCallKind kind) const { return gState.counts[static_cast<int>(kind)]; }

}  // namespace sg
