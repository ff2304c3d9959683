// Helpers of the channel tests: a scratch directory, files in it, and a console whose output
// is captured.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "services/files/channels.h"
#include "services/files/os.h"
#include "services/files/testing/os_faults.h"
#include "support/run_error.h"

namespace sg::test {

// A failure as the user learns of it: the number of the RunError's code (0 for none) and
// the reason it carries.
struct Failure {
  int code = 0;
  std::string text;
  friend bool operator==(const Failure&, const Failure&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Failure& failure) {
    return out << failure.code << " \"" << failure.text << "\"";
  }
};

template <typename Action>
Failure failureOf(Action&& action) {
  try {
    action();
  } catch (const RunError& error) {
    return {reportedNumber(error.code), error.reason};
  }
  return {};
}

// Closes every channel, whatever the closing reports, so that the next test starts clean.
inline void closeEverything() {
  for (int attempt = 0; attempt < 300; ++attempt) {
    if (!raisedBy([] { closeAll(); })) return;
  }
}

// Each test gets a scratch directory with a short name (eight characters, so that it is a
// name of its own on the channels' terms) and starts and ends with no channel: under /tmp,
// or on Windows in the working directory (whose path has no such limit to keep to).
class ChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    for (unsigned attempt = 0; dir_.empty(); ++attempt) {
      ASSERT_LT(attempt, 100u);
      const std::string candidate =
          "sg" + std::to_string(100000 + (std::random_device()() + attempt) % 900000);
      if (std::filesystem::create_directory(candidate)) dir_ = candidate;
    }
#else
    std::string pattern = "/tmp/sgXXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
#endif
    closeEverything();
  }
  void TearDown() override {
    closeEverything();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  // The name of a file in the scratch directory, as a channel is opened with it.
  std::string name(std::string_view file) const { return dir_.string() + "/" + std::string(file); }

  void put(std::string_view file, std::string_view bytes) const {
    std::ofstream out(dir_ / file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  std::string contents(std::string_view file) const {
    std::ifstream in(dir_ / file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  bool exists(std::string_view file) const { return std::filesystem::exists(dir_ / file); }

  std::filesystem::path dir_;
};

// One error number of the system's table and the RunError that it becomes when opening for
// reading, opening for writing, reading, and writing, cutting or closing a file.
struct SystemErrorRow {
  const char* name;  // as the manual page's table names it
  int error;
  ErrorCode openRead, openWrite, read, write;
};

// Checks each row against the manual page's table (ERRORS OF THE SYSTEM), and then, with
// the row's error planned for each kind of request, that the channels raise the row's
// RunErrors, with the system's own words for the number (withReason) at the end of the
// text. `openData` and `openInclude` open channel 1 and 2 on files of the scratch
// directory, which holds DATA.dat, OLD.inc and TWO.inc, a file with a second name (so that
// it is written in place, and cut).
template <typename OpenData, typename OpenInclude>
void expectSystemErrorsByOperation(const std::vector<SystemErrorRow>& rows, OpenData openData,
                                   OpenInclude openInclude) {
  const std::string page = [] {
    std::ifstream in(std::filesystem::path(SPHERGEN_SOURCE_DIR) / "man" / "sphergen.1");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();
  for (const SystemErrorRow& row : rows) {
    std::string line = std::string("\n") + row.name;
    for (const ErrorCode code : {row.openRead, row.openWrite, row.read, row.write}) {
      line += "\t" + std::to_string(reportedNumber(code));
    }
    EXPECT_NE(page.find(line + "\t"), std::string::npos) << "the manual page lacks the row" << line;
  }
  for (const SystemErrorRow& row : rows) {
    const OsStatus answer = statusOfError(row.error);
    // The first call of `kind` answers the error, or with `every` each call of it: a
    // replacement that has no room to grow is written in place instead, so a full medium
    // shows only where the writes in place fail as well.
    const auto codeOf = [&](OsCallKind kind, const std::function<void()>& action,
                            bool every = false) {
      OsFaultScope faults({{kind, every ? 0 : 1, answer, -1, row.error}});
      const Failure failure = failureOf(action);
      closeEverything();
      // The reason is the system's own.
      EXPECT_TRUE(failure.text.ends_with(withReason("", row.error))) << failure;
      return failure.code;
    };
    EXPECT_EQ(codeOf(OsCallKind::OpenRead, [&] { openData("DATA.dat"); }),
              reportedNumber(row.openRead))
        << row.name;
    EXPECT_EQ(codeOf(OsCallKind::OpenWrite, [&] { openInclude("OLD.inc"); }),
              reportedNumber(row.openWrite))
        << row.name;
    const auto read = [&] {
      openData("DATA.dat");
      atEnd(1);
    };
    const auto write = [&] {
      openInclude("OLD.inc");
      selectOutput(2);
      writeText(std::string(98, 'x'), true);
      closeAll();
    };
    const auto writeInPlace = [&] {
      openInclude("TWO.inc");
      selectOutput(2);
      writeText(std::string(98, 'x'), true);
      closeAll();
    };
    EXPECT_EQ(codeOf(OsCallKind::Read, read), reportedNumber(row.read)) << row.name;
    EXPECT_EQ(codeOf(OsCallKind::Write, write, true), reportedNumber(row.write)) << row.name;
    EXPECT_EQ(codeOf(OsCallKind::Truncate, writeInPlace), reportedNumber(row.write)) << row.name;
    EXPECT_EQ(codeOf(OsCallKind::Write, writeInPlace), reportedNumber(row.write)) << row.name;
    EXPECT_EQ(codeOf(OsCallKind::PutInPlace, write), reportedNumber(row.write)) << row.name;
    EXPECT_EQ(codeOf(OsCallKind::Close, write), reportedNumber(row.write)) << row.name;
  }
}

// While alive, standard output is captured in `text`, and it looks to the console like a
// terminal of `columns` columns (or, with 0, like a file). initConsole is called anew.
class ConsoleCapture {
 public:
  explicit ConsoleCapture(int columns, bool inputIsTerminal = true) {
    instance_ = this;
    columns_ = columns;
    inputIsTerminal_ = inputIsTerminal;
    calls_ = systemOsCalls();
    calls_.write = capturedWrite;
    calls_.deviceInformation = pretendedDevice;
    previous_ = useOsCalls(&calls_);
    initConsole();
  }
  ~ConsoleCapture() {
    useOsCalls(previous_);
    instance_ = nullptr;
    initConsole();
  }
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;

  std::string text;
  std::size_t writes = 0;  // requests that reached standard output
  bool failWrites = false;

 private:
  static OsResult capturedWrite(OsHandle handle, const unsigned char* bytes, std::size_t size,
                                std::size_t* stored) {
    if (handle != kStandardOutput) return systemOsCalls().write(handle, bytes, size, stored);
    ++instance_->writes;
    if (instance_->failWrites) return OsStatus::Failed;
    instance_->text.append(reinterpret_cast<const char*>(bytes), size);
    *stored = size;
    return OsStatus::Ok;
  }
  static OsResult pretendedDevice(OsHandle handle, DeviceInfo* info) {
    if (handle != kStandardOutput && handle != kStandardInput) {
      return systemOsCalls().deviceInformation(handle, info);
    }
    *info = DeviceInfo{};
    const bool terminal =
        instance_->columns_ > 0 && (handle == kStandardOutput || instance_->inputIsTerminal_);
    info->charDevice = terminal;
    info->consoleOut = info->consoleIn = terminal;
    info->columns = instance_->columns_ == kNoColumns ? 0 : instance_->columns_;
    return OsStatus::Ok;
  }

 public:
  // A terminal that reports no column count.
  static constexpr int kNoColumns = 100000;

 private:
  static inline ConsoleCapture* instance_ = nullptr;
  int columns_ = 0;
  bool inputIsTerminal_ = true;
  OsCalls calls_{};
  const OsCalls* previous_ = nullptr;
};

}  // namespace sg::test
