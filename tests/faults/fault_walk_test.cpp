// Every operating-system call that a small conversion makes, made to fail one at a time.
//
// A run without faults records the calls in order (which handle each one is on, how many
// bytes each write asks to store). Then, for every call of the kinds that the channels make
// (open, create, read, write, truncate, close, device information, the making and the
// putting in place of the include file's replacement, and the lock of a file written in
// place) and for each of the
// answers that matter to it, the same conversion runs again with that one call answered
// instead; reads and writes are also made to deliver or store fewer bytes. Each run is
// checked against what the channel rules leave behind: the error that the manual page's
// table of the system's errors gives for the answer and the operation (its number is the
// exit status, its report names the message that the manual page lists), the include
// file's bytes, and the data file, which is never changed. Three starting points: no include file, an older, longer one,
// and an older one with a second name (written in place rather than replaced).
//
// The include file is written in whole blocks (kFileBlockSize bytes), one request each,
// and the last, shorter one at the end of the run, to its replacement, which takes its
// place when the run ends, after an error too. Whatever error stops a run, a full medium
// or a refused read or write, leaves no old byte and no byte out of place: the include
// file is a prefix of the full one, cut at a block's end, or within the block whose
// request stored too little, or (after a failed read, when the run's end writes what
// waits) at a line's end. A replacement that cannot be put in place leaves the old file
// as it was. A replacement that meets a full medium is no failure: its bytes move into the
// old file, which takes the rest in place. The walk checks that for every fault.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "services/files/channels.h"
#include "services/files/os.h"
#include "services/files/testing/os_faults.h"
#include "support/harness.h"
#include "support/in_process.h"
#include "support/run_error.h"

namespace sg::test {
namespace {

namespace fs = std::filesystem;

// ---- The conversion ---------------------------------------------------------------------

// About 2.8 blocks of data and 4.3 blocks of include file: reads and writes on block
// boundaries inside lines as well as between them.
std::string dataFile() {
  std::string data = "molecule for the fault walk\r\n";
  for (int i = 0; data.size() < kFileBlockSize * 14 / 5; ++i) {
    data += "atomlocation(" + std::to_string(150 + 37 * i) + ".25,-" +
            std::to_string(225 + 11 * i) + ".75,12.5,0.1" + std::to_string(i % 7) + ",0,0,0," +
            std::to_string(1 + i % 4) + ",\r\n";
  }
  return data;
}

const std::string kOldInclude(6 * kFileBlockSize, 'x');  // longer than the new include file

struct Result {
  InProcessRun run;
  std::optional<std::string> include;  // none when there is no include file
  std::string data;
};

// One conversion of `data` in a fresh directory, starting with `oldInclude` as DATA.INC
// (none: no include file), under the planned faults.
Result convert(const std::string& data, const std::optional<std::string>& oldInclude,
               const std::vector<OsFault>& faults, bool linked = false) {
  sg::test::TempDir dir;
  sg::test::writeFile(dir.path / "DATA.DAT", data);
  if (oldInclude) sg::test::writeFile(dir.path / "DATA.INC", *oldInclude);
  // A second name makes the include file one that is written in place.
  if (oldInclude && linked) fs::create_hard_link(dir.path / "DATA.INC", dir.path / "SECOND.INC");
  Result result;
  {
    OsFaultScope scope(faults);
    result.run = runInProcess(dir.path, {"data"});
  }
  // A new include file is named as its base name was given, with the suffix ".inc".
  for (const fs::directory_entry& entry : fs::directory_iterator(dir.path)) {
    const std::string name = entry.path().filename().string();
    if (name == "DATA.INC" || name == "DATA.inc") result.include = sg::test::readFile(entry.path());
  }
  result.data = sg::test::readFile(dir.path / "DATA.DAT");
  return result;
}

// ---- The calls of a run without faults ---------------------------------------------------

struct Call {
  OsCallKind kind;
  OsHandle handle = -1;  // the handle the call is on, or the one an opening returned
  std::size_t size = 0;  // for a write: the bytes it asked to store
};

std::vector<Call> gTrace;

void trace(const Call& call) { gTrace.push_back(call); }

OsResult traceOpenRead(const std::string& path, OsHandle* handle) {
  const OsResult status = systemOsCalls().openRead(path, handle);
  trace({OsCallKind::OpenRead, status == OsStatus::Ok ? *handle : -1});
  return status;
}
OsResult traceOpenWrite(const std::string& path, OsHandle* handle) {
  const OsResult status = systemOsCalls().openWrite(path, handle);
  trace({OsCallKind::OpenWrite, status == OsStatus::Ok ? *handle : -1});
  return status;
}
OsResult traceCreate(const std::string& path, OsHandle* handle) {
  const OsResult status = systemOsCalls().create(path, handle);
  trace({OsCallKind::Create, status == OsStatus::Ok ? *handle : -1});
  return status;
}
OsResult traceRead(OsHandle handle, unsigned char* buffer, std::size_t size,
                   std::size_t* delivered) {
  trace({OsCallKind::Read, handle, size});
  return systemOsCalls().read(handle, buffer, size, delivered);
}
OsResult traceWrite(OsHandle handle, const unsigned char* bytes, std::size_t size,
                    std::size_t* stored) {
  trace({OsCallKind::Write, handle, size});
  return systemOsCalls().write(handle, bytes, size, stored);
}
OsResult traceTruncate(OsHandle handle) {
  trace({OsCallKind::Truncate, handle});
  return systemOsCalls().truncateHere(handle);
}
OsResult traceClose(OsHandle handle) {
  trace({OsCallKind::Close, handle});
  return systemOsCalls().close(handle);
}
OsResult traceDeviceInformation(OsHandle handle, DeviceInfo* info) {
  trace({OsCallKind::DeviceInformation, handle});
  return systemOsCalls().deviceInformation(handle, info);
}
OsResult traceCurrentDirectory(std::string* directory) {
  return systemOsCalls().currentDirectory(directory);
}
OsResult traceScanDirectory(const std::string& path, DirectoryVisitor visit, void* context) {
  return systemOsCalls().scanDirectory(path, visit, context);
}
OsResult traceIdentity(const std::string& path, FileIdentity* identity) {
  trace({OsCallKind::Identity});
  return systemOsCalls().identity(path, identity);
}

OsResult traceCreateReplacement(OsHandle original, Replacement* replacement) {
  const OsResult status = systemOsCalls().createReplacement(original, replacement);
  trace({OsCallKind::CreateReplacement, status == OsStatus::Ok ? replacement->handle : -1});
  return status;
}
OsResult tracePutInPlace(Replacement& replacement) {
  trace({OsCallKind::PutInPlace, replacement.handle});
  return systemOsCalls().putInPlace(replacement);
}
OsResult traceLock(OsHandle handle) {
  trace({OsCallKind::Lock, handle});
  return systemOsCalls().lock(handle);
}
OsResult traceMoveInPlace(Replacement& replacement, OsHandle original) {
  trace({OsCallKind::MoveInPlace, original});
  return systemOsCalls().moveInPlace(replacement, original);
}

constexpr OsCalls kTracingCalls{traceOpenRead,
                                traceOpenWrite,
                                traceCreate,
                                traceRead,
                                traceWrite,
                                traceTruncate,
                                traceClose,
                                traceDeviceInformation,
                                traceCurrentDirectory,
                                traceScanDirectory,
                                traceIdentity,
                                traceCreateReplacement,
                                tracePutInPlace,
                                traceLock,
                                traceMoveInPlace};

std::vector<Call> callsOf(const std::string& data, const std::optional<std::string>& oldInclude,
                          bool linked) {
  gTrace.clear();
  const OsCalls* before = useOsCalls(&kTracingCalls);
  const Result result = convert(data, oldInclude, {}, linked);
  useOsCalls(before);
  EXPECT_EQ(result.run.status, 0);
  return gTrace;
}

// ---- What the channel rules leave behind --------------------------------------------------

// The manual page: what users are told the system's refusals become, and the messages of
// the numbered errors. The walk expects what it says.
const std::string& manualPage() {
  static const std::string page = readFile(fs::path(SPHERGEN_SOURCE_DIR) / "man" / "sphergen.1");
  return page;
}

// The message of error `number` in the manual page's list (".B 61" and the message below).
std::string manualMessage(int number) {
  const std::string entry = ".B " + std::to_string(number) + "\n";
  const std::size_t at = manualPage().find(entry);
  if (at == std::string::npos) {
    ADD_FAILURE() << "the manual page lists no error " << number;
    return {};
  }
  const std::size_t from = at + entry.size();
  return manualPage().substr(from, manualPage().find('\n', from) - from);
}

// A row of the manual page's table of the system's errors: the error for each operation,
// none for "\-", and "(created)" for a missing include file, which is then made.
constexpr int kCreated = -1;
struct ManualRow {
  std::optional<int> openRead, openWrite, read, write;  // write: also cut and close
};

std::optional<int> manualCell(const std::string& cell) {
  if (cell == "(created)") return kCreated;
  if (cell == "\\-") return std::nullopt;
  return std::stoi(cell);
}

// The first row for `error` ("ENOSPC", "any other") in the table, its cells as they stand.
ManualRow manualRow(const std::string& error) {
  const std::string& page = manualPage();
  const std::size_t table = page.find(".SH ERRORS OF THE SYSTEM");
  const std::size_t at = page.find("\n" + error + "\t", table);
  if (table == std::string::npos || at == std::string::npos) {
    ADD_FAILURE() << "the manual page's table has no row " << error;
    return {};
  }
  std::vector<std::string> cells;
  std::size_t from = at + 1 + error.size() + 1;
  for (int k = 0; k < 4; ++k) {
    const std::size_t tab = page.find('\t', from);
    cells.push_back(page.substr(from, tab - from));
    from = tab + 1;
  }
  return {manualCell(cells[0]), manualCell(cells[1]), manualCell(cells[2]), manualCell(cells[3])};
}

// The number that follows `lead` in the manual page's sentence that `context` begins
// (both on one line of the page): what users are told of a refusal the table has no row
// for.
int manualNumber(const std::string& context, const std::string& lead) {
  const std::string& page = manualPage();
  const std::size_t sentence = page.find(context);
  const std::size_t at = sentence == std::string::npos ? sentence : page.find(lead, sentence);
  if (at == std::string::npos) {
    ADD_FAILURE() << "the manual page does not say \"" << context << "... " << lead << "\"";
    return 0;
  }
  return std::stoi(page.substr(at + lead.size()));
}

// A write that stores fewer bytes than asked, without an error.
int shortWriteError() {
  return manualNumber("A write that stores fewer bytes than asked", "without an error, is ");
}

// A look at what an opened file is, refused.
int deviceLookError() { return manualNumber("A look at what an opened file is", "refuses is "); }

// The console text of a successful conversion lost: for a full medium, and for any other
// failure.
int lostConsoleError(bool fullMedium) {
  const std::string context = "end, and then standard error says so and the exit status is ";
  return fullMedium ? manualNumber(context, "status is ")
                    : manualNumber(context, "for a full medium and ");
}

// An answer of the system that the walk gives a call: its error number and the manual
// page's row for it.
struct SystemAnswer {
  int error;
  const char* row;
  OsStatus status() const { return statusOfError(error); }
};

// The creation of the include file, and the opening after it, as the manual page says
// below its table ("answer 75 for EACCES, 53 for ENOENT and 67 where the first opening
// answers 76 or 67"), otherwise as the first opening.
int creationError(const SystemAnswer& answer, const ManualRow& row) {
  const std::string context = "its creation, and the opening after it, answer ";
  if (answer.error == EACCES) return manualNumber(context, "answer ");
  if (answer.error == ENOENT) return manualNumber(context, "for EACCES, ");
  const int first = row.openWrite.value_or(0);
  return first == 76 || first == 67 ? manualNumber(context, "ENOENT and ") : first;
}

struct Expected {
  std::optional<int> code;  // the error's number; none: the run ends normally
  std::optional<std::string> include;
  const char* address = nullptr;  // the report's address, when it is fixed
  bool noReport = false;          // the code is the status only: the console text was lost
};

// The include file's first `lines` lines.
std::string firstLines(const std::string& include, std::size_t lines) {
  std::size_t end = 0;
  for (std::size_t i = 0; i < lines; ++i) end = include.find("\r\n", end) + 2;
  return include.substr(0, end);
}

// Atom lines whose line end lies wholly before `offset`: those are converted before a read
// of the block at `offset` (the reader looks at the byte after a CR for its LF).
std::size_t atomLinesBefore(const std::string& data, std::size_t offset) {
  std::size_t count = 0;
  for (std::size_t at = data.find("\r\n"); at != std::string::npos && at + 1 < offset;
       at = data.find("\r\n", at + 2)) {
    const std::size_t start = data.rfind("\r\n", at == 0 ? 0 : at - 1);
    const std::size_t from = start == std::string::npos ? 0 : start + 2;
    if (data.compare(from, 13, "atomlocation(") == 0) ++count;
  }
  return count;
}

struct Walk {
  std::string data;
  std::optional<std::string> oldInclude;
  bool linked = false;  // the old include file has a second name: it is written in place
  std::string golden;   // the include file of the run without faults
  std::vector<Call> calls;
  OsHandle dataHandle = -1, includeHandle = -1, createdHandle = -1, replacementHandle = -1;
  // The handle that the include file's bytes are written through: its replacement's, or
  // its own when it is written in place.
  OsHandle writeHandle = -1;
  int walked = 0;

  Walk(std::string d, std::optional<std::string> old, bool link = false)
      : data(std::move(d)), oldInclude(std::move(old)), linked(link) {
    calls = callsOf(data, oldInclude, linked);
    const Result plain = convert(data, oldInclude, {}, linked);
    EXPECT_EQ(plain.run.status, 0);
    if (!plain.include) ADD_FAILURE() << "no include file without faults";
    golden = plain.include.value_or("");
    for (const Call& c : calls) {
      if (c.kind == OsCallKind::OpenRead) dataHandle = c.handle;
      if (c.kind == OsCallKind::OpenWrite && c.handle >= 0) includeHandle = c.handle;
      if (c.kind == OsCallKind::Create) createdHandle = c.handle;
      if (c.kind == OsCallKind::CreateReplacement) replacementHandle = c.handle;
    }
    writeHandle = replacementHandle >= 0 ? replacementHandle : includeHandle;
  }

  // The include file as it stood before the run: the old one, or none.
  std::optional<std::string> untouched() const { return oldInclude; }
  // After a failure between the include file's opening and its first flush.
  std::optional<std::string> opened() const { return oldInclude ? *oldInclude : std::string(); }

  // `nth` is the call's place among the calls of its kind; `index` its place in the run.
  Expected expect(const Call& call, int nth, std::size_t index, const SystemAnswer& answer,
                  long limit) const {
    const bool opensData = index < firstIndex(OsCallKind::OpenWrite);
    const ManualRow row = limit < 0 ? manualRow(answer.row) : ManualRow{};  // a short transfer
    const auto cell = [&](std::optional<int> code) {
      if (!code || *code == kCreated) ADD_FAILURE() << "no error for " << answer.row;
      return code.value_or(0);
    };
    switch (call.kind) {
      case OsCallKind::OpenRead:
        return {cell(row.openRead), untouched(), "1000:0040"};
      case OsCallKind::Identity:  // the look at the include file before it is opened
        if (row.openWrite == kCreated) return {std::nullopt, golden};  // taken as new
        return {cell(row.openWrite), untouched(), "1000:0050"};
      case OsCallKind::OpenWrite:
        if (nth == 1 && oldInclude) {  // the existing include file
          return {cell(row.openWrite), untouched(), "1000:0050"};
        }
        if (nth == 2) {  // opening the file just created
          return {creationError(answer, row), std::string(), "1000:0050"};
        }
        break;
      case OsCallKind::Create:
        return {creationError(answer, row), std::nullopt, "1000:0050"};
      case OsCallKind::DeviceInformation:
        if (call.handle == kStandardOutput) return {std::nullopt, golden};  // taken as redirected
        return {deviceLookError(), call.handle == dataHandle || opensData ? untouched() : opened(),
                call.handle == dataHandle ? "1000:0040" : "1000:0050"};
      case OsCallKind::Read: {
        const std::size_t offset = static_cast<std::size_t>(nth - 1) * kFileBlockSize;
        if (limit == 0) {  // nothing delivered: the data ends here for the reader
          return {std::nullopt,
                  *convert(data.substr(0, std::min(offset, data.size())), oldInclude, {}).include};
        }
        if (limit > 0)
          return {std::nullopt, golden};  // a short block: the next read goes on from there
        return {cell(row.read), firstLines(golden, 2 + atomLinesBefore(data, offset))};
      }
      case OsCallKind::Write: {
        if (call.handle == kStandardOutput) {
          // The console text is lost, the conversion goes on; a run that succeeded ends
          // with the status of the lost text. A short write's rest is written after it.
          if (limit > 0) return {std::nullopt, golden};
          return {lostConsoleError(limit == 0 || answer.error == ENOSPC), golden, nullptr, true};
        }
        const std::size_t kept =
            static_cast<std::size_t>(nth - consoleWritesBefore(index) - 1) * kFileBlockSize;
        // A full medium for the replacement: its bytes move into the old file, which takes
        // the rest in place.
        if (limit < 0 && answer.error == ENOSPC && replacementHandle >= 0 &&
            call.handle == replacementHandle) {
          return {std::nullopt, golden};
        }
        if (limit >= 0) {
          // Fewer bytes stored than asked, without an error.
          if (static_cast<std::size_t>(limit) >= call.size) return {std::nullopt, golden};
          return {shortWriteError(), golden.substr(0, kept + static_cast<std::size_t>(limit))};
        }
        return {cell(row.write), golden.substr(0, kept)};
      }
      case OsCallKind::Truncate:
        return {cell(row.write), opened()};  // the old contents stay: nothing was cut
      case OsCallKind::CreateReplacement:    // refused: written in place
        return {std::nullopt, golden};
      case OsCallKind::Lock:  // a file written in place without its lock: written all the same
        return {std::nullopt, golden};
      case OsCallKind::PutInPlace:  // the old file stays as it was
        return {cell(row.write), opened(), "1000:0080"};
      case OsCallKind::Close:
        if (call.handle == createdHandle && index < firstIndex(OsCallKind::Read))
          return {std::nullopt, golden};
        // The file that the replacement took the place of: nothing is lost.
        if (call.handle == includeHandle && replacementHandle >= 0) return {std::nullopt, golden};
        return {cell(row.write), golden, "1000:0080"};  // closeAll goes on with the other channel
      default:
        break;
    }
    ADD_FAILURE() << "no expectation for call " << index;
    return {};
  }

  std::size_t firstIndex(OsCallKind kind) const {
    for (std::size_t i = 0; i < calls.size(); ++i) {
      if (calls[i].kind == kind) return i;
    }
    return calls.size();
  }

  int consoleWritesBefore(std::size_t index) const {
    int count = 0;
    for (std::size_t i = 0; i < index; ++i) {
      count += calls[i].kind == OsCallKind::Write && calls[i].handle == kStandardOutput;
    }
    return count;
  }

  void check(const Call& call, int nth, std::size_t index, const SystemAnswer& answer, long limit) {
    ++walked;
    const Expected expected = expect(call, nth, index, answer, limit);
    const OsStatus status = limit >= 0 ? OsStatus::Ok : answer.status();
    const int error = limit >= 0 ? 0 : answer.error;
    const Result result =
        convert(data, oldInclude, {{call.kind, nth, status, limit, error}}, linked);
    SCOPED_TRACE(testing::Message() << "call " << index << " (kind " << static_cast<int>(call.kind)
                                    << " #" << nth << ", handle " << call.handle << "), answer "
                                    << (limit >= 0 ? "Ok" : answer.row) << ", limit " << limit);
    EXPECT_EQ(result.run.status, expected.code.value_or(0));
    EXPECT_EQ(result.data, data);
    EXPECT_EQ(result.include.has_value(), expected.include.has_value());
    if (result.include && expected.include) {
      EXPECT_EQ(result.include->size(), expected.include->size());
      EXPECT_TRUE(*result.include == *expected.include) << "the include file's bytes differ";
    }
    // Whatever the expectation, after a run that a fault stopped: the old file as it was, or
    // a prefix of the full include file, which a refused write cuts at a block's end. (A read
    // that delivers nothing is no fault: the data ends there.)
    if (result.run.status != 0 && result.include && result.include != oldInclude) {
      EXPECT_TRUE(golden.starts_with(*result.include)) << "not a prefix of the full include file";
      if (call.kind == OsCallKind::Write && call.handle == writeHandle && limit < 0) {
        EXPECT_EQ(result.include->size() % kFileBlockSize, 0u);
      }
    }
    const bool consoleFault = call.kind == OsCallKind::Write && call.handle == kStandardOutput;
    std::string console = "Processing file: DATA\r\n";
    if (expected.code && !expected.noReport) {
      console += "\r\n" + manualMessage(*expected.code) + " in module SPHERGEN at address ";
      if (expected.address != nullptr) {
        EXPECT_EQ(result.run.console, console + expected.address + "\r\n");
      } else {
        EXPECT_TRUE(result.run.console.starts_with(console) &&
                    result.run.console.size() == console.size() + 11)
            << result.run.console;
      }
    } else if (!consoleFault) {
      EXPECT_EQ(result.run.console, console);
    }
    // Every failure says why on standard error, in one line that ends with its number; a
    // run without one says nothing there, but for the warnings about a line that a short
    // read ended early (its values cut off: a field without a digit, say).
    const bool shortRead = call.kind == OsCallKind::Read && limit >= 0;
    if (expected.code) {
      const std::string first = result.run.errors.substr(0, result.run.errors.find('\n') + 1);
      EXPECT_TRUE(first.starts_with("sphergen: ") && first.size() > 30 &&
                  first.ends_with(" (error " + std::to_string(*expected.code) + ")\n"))
          << result.run.errors;
    } else if (!shortRead) {
      EXPECT_EQ(result.run.errors, "");
    } else {
      std::istringstream lines(result.run.errors);
      for (std::string line; std::getline(lines, line);) {
        EXPECT_TRUE(line.starts_with("sphergen: warning: ")) << result.run.errors;
      }
    }
  }

  // The include file's requests: whole blocks but the last; a cut only of an existing file
  // written in place, before its first write; a replacement otherwise, put in place once,
  // after the last write.
  void checkRequests() const {
    std::vector<std::size_t> writes;
    int cuts = 0, placed = 0;
    for (const Call& c : calls) {
      if (c.kind == OsCallKind::Write && c.handle == writeHandle) writes.push_back(c.size);
      if (c.kind == OsCallKind::Truncate) {
        ++cuts;
        EXPECT_EQ(c.handle, includeHandle);
        EXPECT_TRUE(writes.empty()) << "cut after a write";
      }
      if (c.kind == OsCallKind::PutInPlace) {
        ++placed;
        EXPECT_EQ(c.handle, replacementHandle);
      }
    }
    EXPECT_EQ(placed, linked ? 0 : 1);
    EXPECT_EQ(cuts, linked ? 1 : 0);
    ASSERT_GE(writes.size(), 2u);
    for (std::size_t i = 0; i + 1 < writes.size(); ++i) EXPECT_EQ(writes[i], kFileBlockSize) << i;
    EXPECT_EQ(writes.back(), golden.size() % kFileBlockSize);
  }

  void walkAll() {
    std::map<OsCallKind, int> seen;
    for (std::size_t index = 0; index < calls.size(); ++index) {
      const Call& call = calls[index];
      const int nth = ++seen[call.kind];
      // Of each kind of answer that the system gives, one error number.
      std::vector<SystemAnswer> answers{
          {EINVAL, "any other"}, {EACCES, "EACCES"}, {EBUSY, "EBUSY"}, {EIO, "EIO"}};
      std::vector<long> limits;
      switch (call.kind) {
        case OsCallKind::OpenRead:
        case OsCallKind::OpenWrite:
        case OsCallKind::Create:
        case OsCallKind::Identity:
          if (call.kind == OsCallKind::OpenWrite && nth == 1 && !oldInclude)
            continue;  // it found none
          answers.insert(answers.end(), {{ENOTDIR, "ENOTDIR"},
                                         {EMFILE, "EMFILE"},
                                         {EROFS, "EROFS"},
                                         {ENODEV, "ENODEV"},
                                         {ENOMEM, "ENOMEM"},
                                         {ENAMETOOLONG, "ENAMETOOLONG"}});
          if (call.kind != OsCallKind::OpenRead &&
              !(call.kind == OsCallKind::OpenWrite && nth == 1)) {
            answers.push_back({ENOENT, "ENOENT"});
          }
          break;
        case OsCallKind::Read:
          limits = {0, 100};
          break;
        case OsCallKind::Write:
          answers.push_back({ENOSPC, "ENOSPC"});
          limits = {0, 100, static_cast<long>(call.size) - 1};
          break;
        default:
          break;
      }
      for (const SystemAnswer& answer : answers) check(call, nth, index, answer, -1);
      for (long limit : limits) check(call, nth, index, {0, "none"}, limit);
    }
  }
};

TEST(FaultWalk, ANewIncludeFile) {
  Walk walk(dataFile(), std::nullopt);
  ASSERT_GE(walk.golden.size(), 4 * kFileBlockSize);
  ASSERT_NE(walk.createdHandle, -1);
  walk.checkRequests();
  walk.walkAll();
  std::printf("faults walked with no include file before: %d over %zu calls\n", walk.walked,
              walk.calls.size());
}

TEST(FaultWalk, AnExistingLongerIncludeFileWithASecondName) {
  Walk walk(dataFile(), kOldInclude, true);
  ASSERT_EQ(walk.createdHandle, -1);
  ASSERT_EQ(walk.replacementHandle, -1);
  ASSERT_TRUE(walk.golden == Walk(dataFile(), std::nullopt).golden);
  walk.checkRequests();
  walk.walkAll();
  std::printf("faults walked with an older include file written in place: %d over %zu calls\n",
              walk.walked, walk.calls.size());
}

TEST(FaultWalk, AnExistingLongerIncludeFile) {
  Walk walk(dataFile(), kOldInclude);
  ASSERT_EQ(walk.createdHandle, -1);
  ASSERT_NE(walk.replacementHandle, -1);
  // Nothing of the old file remains after a run without faults.
  ASSERT_TRUE(walk.golden == Walk(dataFile(), std::nullopt).golden);
  walk.checkRequests();
  walk.walkAll();
  std::printf("faults walked with an older include file: %d over %zu calls\n", walk.walked,
              walk.calls.size());
}

}  // namespace
}  // namespace sg::test
