// The converter with a thread beside it that makes the include file's write requests,
// against the converter on one thread: for each input, whole conversions run in this process
// on one thread and with the thread under several hand-off sizes must leave the same exit
// status, the same bytes on standard output and standard error, the same include file (or
// none) and the data file as it was. The inputs span several blocks of data and of include
// file, so that the smallest hand-offs go round the ring of slots; they fail on lines early,
// in the middle and last, and the operating system fails under them in reads, writes, the
// cut of an older include file and closes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "convert/schedule.h"
#include "services/files/channels.h"
#include "services/files/testing/os_faults.h"
#include "support/harness.h"
#include "support/in_process.h"
#include "support/run_error.h"

namespace sg::test {
namespace {

namespace fs = std::filesystem;

const fs::path kFixtures = SPHERGEN_FIXTURES;
const fs::path kMolecules = SPHERGEN_MOLECULES;

// ---- Runs under a plan ----------------------------------------------------------------

// Puts a plan in use for its lifetime and returns to the default after, whatever happens.
class PlanInUse {
 public:
  explicit PlanInUse(const SchedulePlan& plan) : plan_(plan) { useSchedulePlan(&plan_); }
  ~PlanInUse() { useSchedulePlan(nullptr); }
  PlanInUse(const PlanInUse&) = delete;
  PlanInUse& operator=(const PlanInUse&) = delete;

 private:
  SchedulePlan plan_;
};

const SchedulePlan kInline{.handOffBlocks = 0};
// A block a hand-off, two, and the default four; any data file's size.
const std::vector<SchedulePlan> kThreadedPlans{
    {.handOffBlocks = 1, .minimumBytes = 0},
    {.handOffBlocks = 2, .minimumBytes = 0},
    {.handOffBlocks = 4, .minimumBytes = 0},
};

std::string describe(const SchedulePlan& plan) {
  return std::to_string(plan.handOffBlocks) + " blocks a hand-off";
}

struct Input {
  std::string what;
  std::string data;                       // DATA.dat
  std::optional<std::string> oldInclude;  // DATA.INC before the run; none: no include file
  std::vector<OsFault> faults;
};

// Everything a run leaves: what it said and every file in its directory.
struct Outcome {
  InProcessRun run;
  std::map<std::string, std::string> files;  // name -> bytes
};

Outcome convert(const Input& input, const SchedulePlan& plan) {
  TempDir dir;
  writeFile(dir.path / "DATA.dat", input.data);
  if (input.oldInclude) writeFile(dir.path / "DATA.INC", *input.oldInclude);
  Outcome outcome;
  {
    PlanInUse inUse(plan);
    OsFaultScope scope(input.faults);
    outcome.run = runInProcess(dir.path, {"data"});
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(dir.path))
    outcome.files[entry.path().filename().string()] = readFile(entry.path());
  return outcome;
}

// Where two byte strings first differ, for a message that does not print megabytes.
std::string difference(const std::string& expected, const std::string& actual) {
  std::size_t at = 0;
  while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
  const auto around = [at](const std::string& bytes) {
    const std::size_t from = at < 40 ? 0 : at - 40;
    return testing::PrintToString(bytes.substr(from, 80));
  };
  return "inline " + std::to_string(expected.size()) + " bytes, threaded " +
         std::to_string(actual.size()) + " bytes, first difference at byte " + std::to_string(at) +
         ":\n  inline:   " + around(expected) + "\n  threaded: " + around(actual);
}

void expectSame(const Outcome& inlined, const Outcome& threaded) {
  EXPECT_EQ(threaded.run.status, inlined.run.status);
  EXPECT_TRUE(threaded.run.console == inlined.run.console)
      << "standard output: " << difference(inlined.run.console, threaded.run.console);
  EXPECT_TRUE(threaded.run.errors == inlined.run.errors)
      << "standard error: " << difference(inlined.run.errors, threaded.run.errors);
  for (const auto& [name, bytes] : inlined.files) {
    const auto found = threaded.files.find(name);
    if (found == threaded.files.end()) {
      ADD_FAILURE() << name << " is missing after the threaded run";
    } else {
      EXPECT_TRUE(found->second == bytes) << name << ": " << difference(bytes, found->second);
    }
  }
  for (const auto& [name, bytes] : threaded.files) {
    EXPECT_TRUE(inlined.files.contains(name)) << name << " is left only by the threaded run";
  }
}

// The input on one thread, then with the thread beside under every plan; the data file is
// never changed. Returns the one-thread run's outcome.
Outcome expectEquivalent(const Input& input) {
  SCOPED_TRACE(input.what);
  const Outcome inlined = convert(input, kInline);
  EXPECT_EQ(inlined.files.at("DATA.dat"), input.data);
  for (const SchedulePlan& plan : kThreadedPlans) {
    SCOPED_TRACE(describe(plan));
    expectSame(inlined, convert(input, plan));
  }
  return inlined;
}

// ---- Data files ------------------------------------------------------------------------

std::string atomLine(int i) {
  return "atomlocation(" + std::to_string(150 + 37 * i) + "." + std::to_string(i % 100) + ",-" +
         std::to_string(225 + 11 * i) + ".75," + std::to_string(i % 50) + ".5,0.1" +
         std::to_string(i % 7) + ",0,0,0," + std::to_string(1 + i % 5) + ",";
}

// A title, then atom lines of 45 to 55 bytes in CR LF up to about `bytes` bytes.
std::vector<std::string> atomLines(std::size_t bytes) {
  std::vector<std::string> lines{"molecule for the writing thread"};
  for (std::size_t size = 0, i = 0; size < bytes; ++i) {
    lines.push_back(atomLine(static_cast<int>(i)));
    size += lines.back().size() + 2;
  }
  return lines;
}

std::string joinCrLf(const std::vector<std::string>& lines) {
  std::string data;
  for (const std::string& line : lines) data += line + "\r\n";
  return data;
}

// The index of the line that holds the data file's byte at `offset` (its line end too).
std::size_t lineAt(const std::vector<std::string>& lines, std::size_t offset) {
  std::size_t end = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    end += lines[i].size() + 2;
    if (end > offset) return i;
  }
  return lines.size() - 1;
}

// `lines` with the title padded so that a line's CR is the last byte of the first block and
// its LF the first of the second.
std::vector<std::string> lineEndAcrossTheFirstBlock(std::vector<std::string> lines) {
  const std::size_t before = lineAt(lines, kFileBlockSize) - 1;
  std::size_t cr = 0;
  for (std::size_t i = 0; i <= before; ++i) cr += lines[i].size() + 2;
  lines.front() += std::string(kFileBlockSize - 1 - (cr - 2), ' ');
  return lines;
}

// `lines` with `line` put in so that it begins 10 bytes before the data file's byte
// `offset`, the title padded with blanks to place it there.
std::vector<std::string> insertedAcross(std::vector<std::string> lines, std::size_t offset,
                                        const std::string& line) {
  const std::size_t at = lineAt(lines, offset - 200);
  std::size_t start = 0;
  for (std::size_t i = 0; i < at; ++i) start += lines[i].size() + 2;
  lines.front() += std::string(offset - 10 - start, ' ');
  lines.insert(lines.begin() + static_cast<long>(at), line);
  return lines;
}

TEST(ScheduleEquivalence, MoleculesAndFixtures) {
  std::vector<fs::path> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(kMolecules)) {
    if (entry.path().extension() == ".dat") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());
  for (const char* fixture : {"worked/TEST.dat", "types/TYPES.dat", "wide/WIDE.dat",
                              "oracle/VARIED.dat", "empty/EMPTY.dat"}) {
    files.push_back(kFixtures / fixture);
  }
  for (const fs::path& file : files) {
    const Outcome inlined = expectEquivalent({file.string(), readFile(file)});
    EXPECT_EQ(inlined.run.status, 0) << file;
  }
  // Each molecule after the other, with an older, longer include file to replace.
  std::string all;
  for (const fs::path& file : files) all += readFile(file);
  expectEquivalent({"every molecule and fixture in one file, an older include file", all,
                    std::string(3 * kFileBlockSize + 17, 'x')});
}

// Lines of every shape that the line source and the atom reader treat on their own.
TEST(ScheduleEquivalence, LineShapes) {
  std::vector<std::string> lines = atomLines(3 * kFileBlockSize);
  const std::string base = joinCrLf(lines);
  const auto withEvery = [&](std::size_t step, const std::string& inserted) {
    std::string data;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      data += lines[i] + "\r\n";
      if (i % step == step - 1) data += inserted;
    }
    return data;
  };
  // Where the data file's first block ends, within a line.
  const std::size_t middle = lineAt(lines, kFileBlockSize);
  std::string middleCut = joinCrLf({lines.begin(), lines.begin() + static_cast<long>(middle)});
  std::string tail = joinCrLf({lines.begin() + static_cast<long>(middle), lines.end()});

  std::string lfRuns;  // groups of lines that end in LF alone, so each group is one line
  for (std::size_t i = 0; i < lines.size(); ++i) lfRuns += lines[i] + (i % 4 == 3 ? "\r\n" : "\n");

  std::string noAtoms;
  for (std::size_t i = 0; i < lines.size(); ++i) noAtoms += "remark " + lines[i] + "\r\n";

  std::string withNuls;  // NULs inside lines, which the reader drops
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string line = lines[i];
    if (i % 3 == 0) line.insert(line.size() / 2, std::string("\0\0", 2));
    withNuls += line + "\r\n";
  }

  std::string percentFields;  // values too wide for their fields, laid out behind a "%"
  for (std::size_t i = 0; i < lines.size(); ++i) {
    percentFields += i % 5 == 2
                         ? "atomlocation(" + std::to_string(12345678901LL + 7 * i) +
                               ",-98765432109,4.4E12,3.3E5,0,0,0," + std::to_string(i % 9) + ",\r\n"
                         : lines[i] + "\r\n";
  }

  const std::vector<Input> inputs{
      {"plain atom lines over three blocks", base},
      {"other lines between the atom lines", withEvery(3, "remark: no atom here\r\n\r\n")},
      {"\"(\" after the keyword",
       withEvery(4,
                 "atomlocation((1,2,3,4,5,6,7,8,\r\natomlocation(1,2,3(4,5,6,7,8,9,10,11,\r\n"
                 "atomlocation(1,2,3,4,5,6,7,8)\r\natomlocation(1,2,,4,5,6,7,8,\r\n")},
      {"lines ending in LF alone", lfRuns},
      {"a last line without its line end", base.substr(0, base.size() - 2)},
      {"a CR alone ends lines", withEvery(2, "atomlocation(1,2,3,4,5,6,7,3,\r")},
      {"byte 26 where the first block ends", middleCut + "\x1A" + tail},
      {"byte 26 early", joinCrLf({lines.begin(), lines.begin() + 5}) + "\x1A" + base},
      {"byte 26 first", "\x1A" + base},
      {"no atom line over three blocks", noAtoms},
      {"a CR as the first block's last byte, its LF the next one's first",
       joinCrLf(lineEndAcrossTheFirstBlock(lines))},
      {"NUL bytes", withNuls},
      {"\"%\" fields", percentFields},
      {"the same again with an older, longer include file", percentFields,
       std::string(6 * kFileBlockSize, 'x')},
      {"the same with an older, shorter include file", percentFields, std::string(100, 'x')},
  };
  for (const Input& input : inputs) {
    const Outcome inlined = expectEquivalent(input);
    EXPECT_EQ(inlined.run.status, 0) << input.what;
  }
}

// A value or a line that stops the run: early, across a block's end, and last.
TEST(ScheduleEquivalence, ALineThatStopsTheRun) {
  const std::vector<std::string> lines = atomLines(3 * kFileBlockSize);
  struct Failing {
    const char* what;
    std::string line;
  };
  std::string lfLong;  // too long, made of lines ending in LF alone
  while (lfLong.size() < 33000) lfLong += atomLine(3) + "\n";
  const std::vector<Failing> failing{
      {"value 1 beyond the double range", "atomlocation(1E400,0,0,0.1,0,0,0,1,"},
      {"value 4 beyond the single range", "atomlocation(1,2,3,1E38,5,6,7,8,"},
      {"an unused value beyond the single range", "atomlocation(0,0,0,0,0,5E40,0,1,"},
      {"a type suffix that does not fit", "atomlocation(1,2,3,4,5,6,7,1.5%,"},
      {"a line too long", atomLine(7) + std::string(33000, ' ')},
      {"a line too long, of lines ending in LF alone", lfLong},
  };
  for (const Failing& f : failing) {
    std::vector<std::string> early = lines, last = lines;
    early.insert(early.begin() + 2, f.line);
    last.push_back(f.line);
    const std::vector<std::pair<const char*, std::vector<std::string>>> places{
        {"line 3", early},
        {"across the first block's end", insertedAcross(lines, kFileBlockSize, f.line)},
        {"across the second block's end", insertedAcross(lines, 2 * kFileBlockSize, f.line)},
        {"last", last},
    };
    for (const auto& [where, data] : places) {
      const Outcome inlined =
          expectEquivalent({std::string(f.what) + ", " + where, joinCrLf(data)});
      EXPECT_NE(inlined.run.status, 0) << f.what << ", " << where;
    }
  }
  // The 32,768th distinct type value stops the run, with lines after it.
  std::string manyTypes = "types\r\n";
  for (int type = 1; type <= 32768 + 50; ++type)
    manyTypes += "atomlocation(1,-225,0,0.17,0,0,0," + std::to_string(type) + ",\r\n";
  const Outcome inlined = expectEquivalent({"32,768 distinct type values", manyTypes});
  EXPECT_EQ(inlined.run.status, reportedNumber(ErrorCode::Overflow));
}

// Values not read as written and values too wide for their fields, spread over the file:
// the same warnings (counts and first lines) with the thread and without, also when a line
// after them, or among them, stops the run.
TEST(ScheduleEquivalence, ValuesNotReadAsWrittenAreToldAlike) {
  const std::vector<std::string> troubles{
      "atomlocation(69x1.6,2,3,0.1,0,0,0,6,", "atomlocation(1,abc,3,0.1,0,0,0,6,",
      "atomlocation(9e39,2,3,0.1,0,0,0,6,",   "atomlocation(1,2,3,0.1,0,0,0,6)",
      "atomlocation(1,2,3,1000,0,0,0,1.5.3,",
  };
  std::vector<std::string> lines = atomLines(3 * kFileBlockSize);
  // Lines of each kind: read in part (troubles 0 and 4), without a digit (1 and 3), too
  // wide (2 and 4).
  int inPart = 0, noDigit = 0, tooWide = 0;
  for (std::size_t i = 5, t = 0; i < lines.size(); i += 211, ++t) {
    const std::size_t kind = t % troubles.size();
    lines[i] = troubles[kind];
    inPart += kind == 0 || kind == 4;
    noDigit += kind == 1 || kind == 3;
    tooWide += kind == 2 || kind == 4;
  }
  const Outcome whole = expectEquivalent({"troubles spread over the file", joinCrLf(lines)});
  EXPECT_EQ(whole.run.status, 0);
  EXPECT_EQ(whole.run.errors,
            "sphergen: warning: " + std::to_string(inPart) +
                " lines held values that were not plain numbers; the first, line 6, value 1 (x) "
                "\"69x1.6\", was read as 69\n"
                "sphergen: warning: " +
                std::to_string(noDigit) +
                " lines held values without a digit; the first, line 217, value 2 (y) \"abc\", "
                "was read as 0\n"
                "sphergen: warning: " +
                std::to_string(tooWide) +
                " lines held values too wide for their fields of the include file; the first, "
                "line 428, value 1 (x) \"9e39\", was written as \"% 9000.000E+34\", which "
                "POV-Ray cannot read\n");
  // A failing line in the middle: the warnings of the lines before it come with its error.
  std::vector<std::string> failing = lines;
  failing.insert(failing.begin() + static_cast<long>(lines.size() / 2),
                 "atomlocation(1,2,3,1E38,5,6,7,8,");
  const Outcome stopped = expectEquivalent({"troubles and a failing line", joinCrLf(failing)});
  EXPECT_EQ(stopped.run.status, reportedNumber(ErrorCode::Overflow));
  EXPECT_TRUE(stopped.run.errors.starts_with("sphergen: warning: ")) << stopped.run.errors;
}

// The operating system failing under a conversion of about three blocks of data and four
// of include file, with and without an older, longer include file.
TEST(ScheduleEquivalence, FaultsOfTheSystem) {
  const std::vector<std::string> lines = atomLines(3 * kFileBlockSize);
  // The same atoms, in groups of three lines that end in LF alone: the line that a block's
  // end cuts holds a LF, which a failing read of the next block leaves counted or not.
  std::string lfRuns;
  for (std::size_t i = 0; i < lines.size(); ++i) lfRuns += lines[i] + (i % 3 == 2 ? "\r\n" : "\n");
  const std::vector<std::pair<const char*, std::string>> dataFiles{
      {"CR LF lines", joinCrLf(lines)}, {"lines ending in LF alone", lfRuns}};

  std::vector<OsFault> faults;
  for (const int nth : {1, 2, 3, 4})
    faults.push_back({OsCallKind::Read, nth, OsStatus::DeviceError, -1, EIO});
  faults.push_back({OsCallKind::Read, 2, OsStatus::Ok, 1000});  // a short block
  faults.push_back({OsCallKind::Read, 3, OsStatus::Ok, 0});     // the data ends early
  faults.push_back({OsCallKind::Read, 1, OsStatus::Ok, 7});
  faults.push_back({OsCallKind::Read, 0, OsStatus::Ok, 333});  // every read short
  for (const int nth : {1, 2, 3, 4, 5, 6, 7, 8})
    faults.push_back({OsCallKind::Write, nth, OsStatus::NoSpace, -1, ENOSPC});
  for (const int nth : {2, 3, 6}) faults.push_back({OsCallKind::Write, nth, OsStatus::Ok, 100});
  faults.push_back({OsCallKind::Write, 0, OsStatus::NoSpace, -1, ENOSPC});
  faults.push_back({OsCallKind::Truncate, 1, OsStatus::DeviceError, -1, EIO});
  for (const int nth : {1, 2, 3})
    faults.push_back({OsCallKind::Close, nth, OsStatus::DeviceError, -1, EIO});

  for (const auto& [shape, data] : dataFiles) {
    for (const OsFault& fault : faults) {
      for (const bool old : {false, true}) {
        const std::string what = std::string(shape) + ", call kind " +
                                 std::to_string(static_cast<int>(fault.kind)) + " #" +
                                 std::to_string(fault.nth) + ", answer " +
                                 std::to_string(static_cast<int>(fault.answer)) + ", limit " +
                                 std::to_string(fault.limitBytes) +
                                 (old ? ", an older include file" : ", no include file");
        expectEquivalent(
            {what,
             data,
             old ? std::optional<std::string>(std::string(6 * kFileBlockSize, 'x')) : std::nullopt,
             {fault}});
      }
    }
  }
  // A line that stops the run before a failing read, and after a failing write: the
  // failure that comes first in line order is the one raised.
  std::vector<std::string> failing = lines;
  failing.insert(failing.begin() + static_cast<long>(lineAt(failing, kFileBlockSize / 2)),
                 "atomlocation(1E400,0,0,0.1,0,0,0,1,");
  expectEquivalent({"a failing value before a failing read",
                    joinCrLf(failing),
                    std::nullopt,
                    {{OsCallKind::Read, 2, OsStatus::DeviceError, -1, EIO}}});
  failing = lines;
  failing.insert(failing.end() - 3, "atomlocation(1E400,0,0,0.1,0,0,0,1,");
  expectEquivalent({"a failing write before a failing value",
                    joinCrLf(failing),
                    std::nullopt,
                    {{OsCallKind::Write, 3, OsStatus::NoSpace, -1, ENOSPC}}});
}

// A failed write stops the run at the line whose bytes passed the block's end: the warnings
// about values are those of the lines up to it, however many lines after it the calling
// thread had laid out when it learnt of the failure. Values read in part throughout, a
// value without a digit only long after the failing writes.
TEST(ScheduleEquivalence, AFailingWriteKeepsTheValueWarningsOfTheLinesBeforeIt) {
  std::vector<std::string> lines = atomLines(6 * kFileBlockSize);
  for (std::size_t i = 30; i < lines.size(); i += 41)
    lines[i] = "atomlocation(12x3.5,1,2,0.1,0,0,0,1,";
  lines[lines.size() - 200] = "atomlocation(abc,1,2,0.1,0,0,0,1,";
  const std::string data = joinCrLf(lines);
  // Write #1 is the console's progress line; #2 on are the include file's blocks.
  for (const OsFault& fault :
       std::vector<OsFault>{{OsCallKind::Write, 2, OsStatus::NoSpace, -1, ENOSPC},
                            {OsCallKind::Write, 4, OsStatus::NoSpace, -1, ENOSPC},
                            {OsCallKind::Write, 3, OsStatus::Ok, 100}}) {
    // Nor can the include file's bytes move in place: the run stops at the failing write.
    const OsFault noMove{OsCallKind::MoveInPlace, 0, OsStatus::NoSpace, -1, ENOSPC};
    const Outcome inlined = expectEquivalent(
        {"write #" + std::to_string(fault.nth) + " fails", data, std::nullopt, {fault, noMove}});
    EXPECT_EQ(inlined.run.status, 61);
    // The lines read in part are file lines 31, 72, 113, ...: those up to the failing one.
    const std::size_t at = inlined.run.errors.find("DATA.dat line ");
    ASSERT_NE(at, std::string::npos) << inlined.run.errors;
    const std::uint64_t failing = std::stoull(inlined.run.errors.substr(at + 14));
    EXPECT_NE(inlined.run.errors.find("warning: " + std::to_string((failing - 31) / 41 + 1) +
                                      " lines held values that were not plain numbers"),
              std::string::npos)
        << inlined.run.errors;
    EXPECT_EQ(inlined.run.errors.find("without a digit"), std::string::npos) << inlined.run.errors;
  }
}

// The thread's timing differs from run to run; what the runs leave does not, also when a
// write fails while the calling thread is blocks ahead.
TEST(ScheduleEquivalence, TheSameThreadedRunGivesTheSameBytesEveryTime) {
  std::vector<std::string> lines = atomLines(4 * kFileBlockSize);
  for (std::size_t i = 5; i < lines.size(); i += 17) lines[i] += "\nremark";
  std::vector<std::string> failing = lines;
  failing.insert(failing.begin() + static_cast<long>(lineAt(failing, 3 * kFileBlockSize + 3000)),
                 "atomlocation(1,2,3,4,5,6,7,1.5%,");
  const OsFault noMove{OsCallKind::MoveInPlace, 0, OsStatus::NoSpace, -1, ENOSPC};
  const std::vector<Input> inputs{
      {"a failing line in the fourth block", joinCrLf(failing)},
      {"write #3 fails",
       joinCrLf(lines),
       std::nullopt,
       {{OsCallKind::Write, 3, OsStatus::NoSpace, -1, ENOSPC}, noMove}},
  };
  for (const Input& input : inputs) {
    SCOPED_TRACE(input.what);
    const Outcome inlined = convert(input, kInline);
    ASSERT_NE(inlined.run.status, 0);
    const SchedulePlan plan{.handOffBlocks = 1, .minimumBytes = 0};
    for (int run = 1; run <= 30; ++run) {
      SCOPED_TRACE("run " + std::to_string(run));
      expectSame(inlined, convert(input, plan));
    }
  }
}

}  // namespace
}  // namespace sg::test
