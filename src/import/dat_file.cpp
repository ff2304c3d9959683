/*
 * Cleans text for header lines and replaces a file in one step. replaceFile settles the real
 * target, fills a temporary file in the same directory, and renames it over the target last. Every
 * failure it reports is thrown as a WriteError, and TemporaryFile then closes and removes what was
 * begun.
 */
#include "import/dat_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace sg {

namespace {

namespace fs = std::filesystem;

// Must stay in lower case, since headerLine compares lowered characters with it, and must end in
// "(", where the space goes.
constexpr std::string_view kKeyword = "atomlocation(";

std::string systemWords() { return std::strerror(errno); }

// The temporary file, removed unless it was renamed into place.
struct TemporaryFile {
  std::string path;
  int handle = -1;
  bool placed = false;
  // The path stays empty until mkstemp succeeds, so a failed creation removes nothing.
  ~TemporaryFile() {
    if (handle >= 0) ::close(handle);
    if (!placed && !path.empty()) ::unlink(path.c_str());
  }
};

}  // namespace

std::string headerLine(const std::string& text) {
  std::string line;
  line.reserve(text.size());
  for (const char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    line += u >= 32 && u < 127 ? c : '?';
  }
  // The converter looks for the keyword in any line; a "(" set apart keeps it out.
  for (std::size_t at = 0; at + kKeyword.size() <= line.size(); ++at) {
    bool same = true;
    for (std::size_t i = 0; i < kKeyword.size() && same; ++i) {
      same = std::tolower(static_cast<unsigned char>(line[at + i])) == kKeyword[i];
    }
    if (same) line.insert(at + kKeyword.size() - 1, " ");
  }
  return line;
}

void replaceFile(const std::string& path, const std::vector<std::string_view>& pieces) {
  std::error_code error;
  fs::path target(path);
  // Renaming over a symbolic link would replace the link itself, not the file it names.
  if (fs::is_symlink(target, error)) {
    const fs::path resolved = fs::canonical(target, error);
    if (!error) target = resolved;
  }
  // A rename cannot cross file systems, hence the target's own directory.
  const fs::path directory = target.has_parent_path() ? target.parent_path() : fs::path(".");
  TemporaryFile temporary;
  std::string pattern = (directory / ("." + target.filename().string() + ".XXXXXX")).string();
  temporary.handle = ::mkstemp(pattern.data());
  if (temporary.handle < 0)
    throw WriteError{"cannot create a file in its directory: " + systemWords()};
  temporary.path = pattern;
  // The new file gets the old one's permissions, or those of any new file.
  struct stat old {};
  mode_t mode = 0;
  if (::stat(target.c_str(), &old) == 0) {
    mode = old.st_mode & 07777;
  } else {
    // The mask can be read only by setting it, so it is put back at once; 022 gives mode 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (::fchmod(temporary.handle, mode) != 0) throw WriteError{systemWords()};
  for (const std::string_view content : pieces) {
    // A write may take fewer bytes than asked, so the loop goes on from what was taken.
    std::size_t done = 0;
    while (done < content.size()) {
      const ssize_t wrote = ::write(temporary.handle, content.data() + done, content.size() - done);
      if (wrote < 0) {
        if (errno == EINTR) continue;
        throw WriteError{systemWords()};
      }
      done += static_cast<std::size_t>(wrote);
    }
  }
  if (::fsync(temporary.handle) != 0) throw WriteError{systemWords()};
  const int handle = temporary.handle;
  // Given up before closing, so that the destructor does not close the same handle again if close
  // fails.
  temporary.handle = -1;
  if (::close(handle) != 0) throw WriteError{systemWords()};
  if (::rename(temporary.path.c_str(), target.c_str()) != 0) throw WriteError{systemWords()};
  temporary.placed = true;
}

}  // namespace sg
