// The temporaries that outputs are written to, and the spools bytes are
// held in: their names, their modes, and what is left of them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "platform/atomic_output.hpp"
#include "platform/system_files.hpp"
#include "platform/temporary_names.hpp"
#include "temp_dir.hpp"

namespace vel2lis {
namespace {

using testkit::TempDir;

unsigned modeOf(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return static_cast<unsigned>(info.st_mode & 07777);
}

std::filesystem::path convertedInto(const OutputTarget& target) {
  TemporaryFile temporary = TemporaryFile::besideTarget(target);
  const std::filesystem::path made = temporary.path();
  std::unique_ptr<OutputFile> file = temporary.takeFile();
  file->write("converted");
  file->close();
  temporary.moveTo(target.path);
  return made;
}

// Sets the umask for a test and puts the old one back.
class Umask {
 public:
  explicit Umask(mode_t mask) : old_(::umask(mask)) {}
  ~Umask() { ::umask(old_); }
  Umask(const Umask&) = delete;
  Umask& operator=(const Umask&) = delete;

 private:
  mode_t old_;
};

// A new output has a new file's mode under the umask of the time; a
// replaced one keeps its own exactly, bits the umask would take included.
TEST(TemporaryFile, ANewOutputHasANewFilesModeAndAReplacedOneKeepsItsOwn) {
  TempDir dir;
  const Umask mask(027);
  const std::string fresh = dir.file("NEW.TXT").string();
  convertedInto(checkOutputTarget(fresh));
  EXPECT_EQ(modeOf(fresh), 0640u);
  const std::string old = dir.file("OLD.TXT").string();
  dir.write("OLD.TXT", "old");
  ASSERT_EQ(::chmod(old.c_str(), 0606), 0);
  convertedInto(checkOutputTarget(old));
  EXPECT_EQ(modeOf(old), 0606u);
  EXPECT_EQ(dir.read("OLD.TXT"), "converted");
}

// Many temporaries of one output at once: every one a new file of its own.
TEST(TemporaryFile, TemporariesOfOneOutputAreDistinctNewFiles) {
  TempDir dir;
  const OutputTarget target = checkOutputTarget(dir.file("OUT.TXT").string());
  std::vector<TemporaryFile> held;
  std::set<std::string> names;
  for (int i = 0; i < 200; ++i) {
    held.push_back(TemporaryFile::besideTarget(target));
    names.insert(held.back().path());
  }
  EXPECT_EQ(names.size(), held.size());
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 200);
  held.clear();
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// The process id in a temporary's name tells a later run whether its maker
// still runs: a child made by fork names its own, not its parent's.
TEST(TemporaryFile, AForkedChildNamesItsTemporariesByItsOwnProcess) {
  TempDir dir;
  const OutputTarget target = checkOutputTarget(dir.file("OUT.TXT").string());
  const std::string parentName = TemporaryFile::besideTarget(target).path();
  EXPECT_NE(parentName.find("-" + std::to_string(::getpid()) + "-"), std::string::npos) << parentName;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const std::string name = TemporaryFile::besideTarget(target).path();
    ::_exit(name.find("-" + std::to_string(::getpid()) + "-") != std::string::npos ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's temporary named another process";
}

std::string writtenAndReadBack(TemporaryFile& spool, const std::string& bytes) {
  std::unique_ptr<OutputFile> file = spool.takeFile();
  file->write(bytes);
  file->close();
  std::unique_ptr<InputFile> reader = spool.openForReading();
  std::string back(bytes.size() + 10, '\0');
  std::size_t got = 0;
  while (const std::size_t more = reader->read(back.data() + got, back.size() - got)) got += more;
  back.resize(got);
  return back;
}

// A spool has no name from its creation where the file system allows it
// (any run killed then leaves nothing); named, it carries this host and
// process as an output's temporary does, is its owner's alone, and goes
// when dropped. Either way it reads back what was written.
TEST(Spool, APrivateSpoolHasNoNameAndANamedOneCarriesThisProcess) {
  TempDir dir;
  const std::string bytes(200'000, 'x');
  {
    TemporaryFile spool = TemporaryFile::privateSpool(dir.path().string(), "stdout");
    EXPECT_EQ(spool.path(), "");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    EXPECT_EQ(writtenAndReadBack(spool, bytes), bytes);
  }
  {
    TemporaryFile spool = TemporaryFile::namedSpool(dir.path().string(), "stdin");
    const std::string name = std::filesystem::path(spool.path()).filename().string();
    EXPECT_EQ(temporaryMaker(name, spoolName("stdin"), ourHost()), static_cast<std::uint64_t>(::getpid())) << name;
    EXPECT_EQ(modeOf(spool.path()), 0600u);
    EXPECT_EQ(writtenAndReadBack(spool, bytes), bytes);
    const TempDir elsewhere;
    const int copy = ::open(elsewhere.file("copy").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(copy, 0);
    EXPECT_TRUE(spool.copyTo(copy));
    ::close(copy);
    EXPECT_EQ(testkit::readFile(elsewhere.file("copy")), bytes);
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
}  // namespace vel2lis
