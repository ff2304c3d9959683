// Text channels and the console: sphergen's whole traffic with files.
//
// Channels are numbered 1 to 255 and opened by name for reading (mode 1) or writing
// (mode 2). Files are read and written in blocks of kFileBlockSize bytes, one
// operating-system request per block; character devices are read one byte at a time and
// written in blocks, a terminal one line at a time. A plain file for writing is written to
// a replacement that takes its place when the channels are closed. A line read
// ends at CR (a LF right after it is taken with it), byte 26 ends a file's data, written
// lines end in CR LF. Every failure raises a RunError.
//
// An output statement goes to the console unless selectOutput names a channel for it; its
// items follow one another without separators, and the item flagged `last` is followed
// by the line end, which also ends the statement.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "services/errors/run_error.h"
#include "services/files/os.h"
#include "services/text/text.h"

namespace sg {

enum class ChannelMode : int { Read = 1, Write = 2 };

// The size of a file's block: every read request on a file asks for this many bytes, and
// every write request to one hands over this many, but the last at closing. 64 KiB: large
// enough that the requests cost little beside the copying, small enough to keep in memory.
constexpr std::size_t kFileBlockSize = 64 * 1024;

// Reads the console's state (redirection, width). Called once at the start of the run.
void initConsole();

void openChannel(std::string_view name, int number, ChannelMode mode);

// The same for a path of this system as it stands ("pics/Wide View.pov"): no device name,
// no shaping of its components and no search for their case; the rest as openChannel.
// A failure names the file as `shownAs` (the path when empty).
void openChannelAtPath(const std::string& path, int number, ChannelMode mode,
                       std::string_view shownAs = {});

// A line read in its three steps, one call each: the end test, -1 when the reading channel
// has no further character, 0 otherwise; the choice of the input statement's channel; and
// the statement, which reads one line of that channel into `line` (without its line end),
// reusing the storage of `line`, and ends. A loop over a file's lines takes nextLine.
int atEnd(int number);
void selectInput(int number);
void readLine(Text& line);

// The places that a failure of nextLine's two steps takes (atSite): the end test, and the
// line read.
struct LineSites {
  CallSite endTest;
  CallSite read;
};

// A line that nextLine hands out where it lies: in the channel's block when it lies whole
// in it, ended by CR LF (valid until the channel is next read or closed), otherwise
// `copied` into the caller's storage, and then `text` is a view of that storage. A line in
// the block holds no line feed.
struct LineRead {
  std::string_view text;
  bool copied = false;
};

// The one line source: the next line of reading channel `number`, or none at its end, with
// the same lines, RunErrors and requests as atEnd(number), then selectInput(number) and
// readLine(line). The usual line lies whole in the block, and then no step can fail.
//
//   "ab\r\ncd"  ->  "ab" (in the block), "cd" (copied: it has no line end), none
std::optional<LineRead> nextLine(int number, Text& line, LineSites sites);

// The length that channel `number`'s file had when it was opened, when it is a plain file
// on a disk (no device, FIFO or terminal, so that a read of it never waits for another
// program); none otherwise, also for a channel not open.
std::optional<std::uint64_t> regularFileSize(int number);

// The file of open channel `number` as it was found on disk, as the user would write it
// ("examples/caffeine.dat" for the name "EXAMPLES/CAFFEINE.dat"); a device's name as given;
// empty for a channel not open.
std::string channelFileOnDisk(int number);

void selectOutput(int number);

// Writes one text item to the current output statement's destination; with `last`, the
// line end follows and the statement ends.
void writeText(std::string_view text, bool last);

// For formatted statements: bytes of the current item, written with no width check of
// their own (the template writes literal text and field text piecewise), and the line end
// that ends the statement.
void writeItemBytes(std::string_view bytes);
void endStatement();
// For a formatted statement's last item laid out in place: room for `count` bytes (at most
// kMaxItemRoom) right after the selected output file's waiting bytes, or null when the
// output is the console, a device or a character device. Bytes laid out there belong to
// the file only once endItemInPlace takes them; until then no other write may come.
constexpr std::size_t kMaxItemRoom = 510;
char* itemRoom(std::size_t count);
// Ends the statement whose last item's `count` bytes lie at itemRoom(): the same bytes,
// line end and requests as writeItemBytes on those bytes and then endStatement.
void endItemInPlace(std::size_t count);
// For whole lines laid out in place: kLinesRoom bytes right after the waiting bytes of
// output channel `number`, or null when it is no open file written in blocks; `beforeBlock`
// is how many of them fill the file's block, the most that writeLinesInRoom takes without a
// request. Bytes laid out there belong to the file only once writeLinesInRoom takes them;
// until then no other write to the file may come.
// Three blocks: the object lines of a block of data lines, each longer than its data line,
// but not three times as long.
constexpr std::size_t kLinesRoom = 3 * kFileBlockSize;
char* linesRoom(int number, std::size_t& beforeBlock);
// Takes the first `count` bytes laid out at linesRoom(), whole lines each ended by CR LF,
// for the selected output file: the same bytes and requests as a statement for each line in
// turn; `written` counts the bytes taken so far, so that a caller whose request fails on
// the way can tell which line it was writing: the line of byte `written`.
void writeLinesInRoom(std::size_t count, std::size_t& written);

// The include file's full blocks written by a thread beside the one that makes the
// statements, from storage of the caller's own, while that thread reads on:
//
//   takeWaitingBytes  (statements' thread) the waiting bytes of writing channel `number`
//                     copied to `out` (room for kFileBlockSize bytes), none left waiting;
//                     none, nothing taken, when it is no open file written in blocks
//   writeBlocks       (either thread) `blocks` whole blocks from `bytes`, one request
//                     each, as a flush of a full block makes it; `done` counts the blocks
//                     stored. Touches only this channel's record and the system, never the
//                     statement state or the table, and raises nothing: false at the first
//                     failed request, kept in `fault`
//   raiseWriteFault   (statements' thread) that failure raised as a flush raises it: the
//                     channel discarded, keeping what it stored
//   putWaitingBytes   (statements' thread) bytes handed back as the channel's waiting
//                     bytes, at most kFileBlockSize of them, when none wait
//
// No statement may write to the channel between the taking and the handing back.
struct WriteFault {
  std::string text;
  OsResult result;
};
std::optional<std::size_t> takeWaitingBytes(int number, char* out);
bool writeBlocks(int number, const char* bytes, std::size_t blocks, std::size_t& done,
                 WriteFault& fault);
[[noreturn]] void raiseWriteFault(int number, WriteFault fault);
void putWaitingBytes(int number, std::string_view bytes);

// Closes every open channel, writing out each output file's buffered bytes and the
// console's text (flushConsole).
void closeAll();

// Writes out the console text that waits for its line end: the console hands each line to
// standard output in one request, so that programs sharing it write whole lines. Called
// before anything else writes to standard output (the report after a RunError).
void flushConsole();

// The first failure of a write of console text to standard output since initConsole (the
// text is lost, the run goes on): Ok when none failed. A write that stored nothing without
// a reason answers NoSpace.
OsResult consoleOutputLost();

// Whether standard input and standard output are both interactive terminals (the key
// prompt after a RunError needs both), and the prompt's wait for one key.
bool consoleIsInteractive();

// The key prompt: discardTypedKeys readies the terminal for one key and discards the keys
// typed ahead; waitForKey waits for one key, not echoed, and restores the terminal (also
// when a signal ends the program meanwhile). Called before the prompt's text is written,
// discardTypedKeys cannot swallow a key hit once the prompt shows; without it, waitForKey
// discards the keys typed ahead itself.
void discardTypedKeys();
void waitForKey();

// A write to a pipe whose reader has gone then fails, to be reported, instead of ending the
// process without a word. initConsole does it too.
void keepBrokenPipesFromEnding();

}  // namespace sg
