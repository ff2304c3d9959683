// Helpers of the channel tests: a scratch directory, files in it, and a console whose output
// is captured.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <string_view>

#include "services/files/channels.h"
#include "services/files/os.h"
#include "support/run_error.h"

namespace sg::test {

// A failure as the user learns of it: the number of the RunError's code (0 for none) and
// the text noted for it.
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
  clearFailure();
  const std::optional<ErrorCode> code = raisedBy(action);
  if (!code) return {};
  return {reportedNumber(*code), notedFailure()};
}

// Closes every channel, whatever the closing reports, so that the next test starts clean.
inline void closeEverything() {
  for (int attempt = 0; attempt < 300; ++attempt) {
    if (!raisedBy([] { closeAll(); })) return;
  }
}

// Each test gets a scratch directory under /tmp with a short name (eight characters, so
// that it is a name of its own on the channels' terms) and starts and ends with no channel.
class ChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = "/tmp/sgXXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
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
