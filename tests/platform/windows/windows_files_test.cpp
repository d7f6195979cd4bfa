// Names and files as a Windows user has them: drive letters and shares,
// UTF-16 names, a disk that ignores case, device names, the read-only
// attribute, paths past 260 characters, and file identity by volume and
// file index.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>

#include "base/failure.hpp"
#include "failure_of.hpp"
#include "platform/atomic_output.hpp"
#include "platform/disk_files.hpp"
#include "platform/windows/wide_text.hpp"
#include "temp_dir.hpp"

namespace vel2lis {
namespace {

using testkit::failureOf;
using testkit::TempDir;

// The tests run the file layer against real files, mostly inside a fresh TempDir, and compare
// either the failure kind caught by failureOf or what the disk holds afterwards. Most go through
// DiskFileSystem, where resolve judges a name and the result is then opened; others call
// openReadPath, checkOutputTarget or keyOfPath with a path directly. Windows calls set up what the
// tests need, such as hard links, attributes and file times. An output must be closed before its
// contents are read back. This helper passes openWrite a callback that does nothing with the
// identity it receives.
std::unique_ptr<OutputFile> openWriting(FileSystem& files, std::string_view name) {
  return files.openWrite(files.resolve(name), [](const FileIdentity&) {});
}

std::string readAll(InputFile& file) {
  std::string bytes;
  // Read in pieces of up to 4096 bytes until read gives zero; appending by count keeps zero bytes
  // in the contents.
  char buffer[4096];
  while (const std::size_t got = file.read(buffer, sizeof buffer)) bytes.append(buffer, got);
  return bytes;
}

// Goes through u8string because path.string() would convert to the process's code page on Windows.
// The copy is needed as a string of char8_t does not convert to std::string.
std::string utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

struct NameCase {
  const char* name;
  std::optional<FailureKind> kind;  // nothing: accepted
};

// GoogleTest finds this by the argument's namespace and prints the case's name in place of the raw
// bytes of the struct.
void PrintTo(const NameCase& c, std::ostream* out) { *out << c.name; }

class WindowsNames : public ::testing::TestWithParam<NameCase> {};

// What Explorer and cmd pass is accepted; what no file may be called is
// refused before anything is opened.
TEST_P(WindowsNames, AreJudgedBeforeAnythingIsOpened) {
  TempDir dir;
  DiskFileSystem files(dir.path().string());
  // Only resolve is called, so the drives, shares and folders in the cases need not exist.
  EXPECT_EQ(failureOf([&] { files.resolve(GetParam().name); }), GetParam().kind) << GetParam().name;
}

// A colon passes only after the drive letter: C:\A:B is refused for its second one. A device name
// is refused as the last part of a path, with an extension or without, and has a failure kind of
// its own, apart from that of forbidden characters and the empty name.
INSTANTIATE_TEST_SUITE_P(Cases, WindowsNames,
                         ::testing::Values(NameCase{"C:\\Users\\me\\Livres\\LIVRE.89T", std::nullopt},
                                           NameCase{"z:\\tmp\\a.89t", std::nullopt}, NameCase{"Z:A.89T", std::nullopt},
                                           NameCase{"\\\\server\\share\\Livres\\LIVRE.89T", std::nullopt},
                                           NameCase{"//server/share/LIVRE.89T", std::nullopt},
                                           NameCase{"C:\\DOCS\\CON.TXT", FailureKind::deviceUnavailable},
                                           NameCase{"\\\\server\\share\\NUL", FailureKind::deviceUnavailable},
                                           NameCase{"Z:\\AUX.89T", FailureKind::deviceUnavailable},
                                           NameCase{"com1.txt", FailureKind::deviceUnavailable},
                                           NameCase{"BOOKS\\LPT9.89T", FailureKind::deviceUnavailable},
                                           NameCase{"C:\\A*.89T", FailureKind::badFileName},
                                           NameCase{"C:\\A:B", FailureKind::badFileName},
                                           NameCase{"C:\\A|B", FailureKind::badFileName},
                                           NameCase{"", FailureKind::badFileName}));

TEST(WindowsFiles, AFullDrivePathOpensTheFileWhateverItsSeparatorsAndCase) {
  TempDir dir;
  dir.write("Book.89t", "contents");
  DiskFileSystem files;
  const std::string full = utf8(std::filesystem::absolute(dir.file("Book.89t")));
  ASSERT_EQ(full[1], ':') << full;
  std::string slashed = full;
  // C:\tmp\Book.89t becomes C:/TMP/BOOK.89T. The cast to unsigned char is needed because toupper
  // is undefined for negative values other than EOF.
  for (char& c : slashed) c = c == '\\' ? '/' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const std::string& name : {full, slashed}) {
    const auto file = files.openRead(files.resolve(name));
    EXPECT_EQ(readAll(*file), "contents") << name;
  }
  // Two spellings of one file must give one identity, since identities are compared as text.
  EXPECT_EQ(files.resolve(full).identity, files.resolve(slashed).identity);
}

TEST(WindowsFiles, TheDiskIgnoresCaseSoTheMatchIsReplaced) {
  TempDir dir;
  dir.write("old.txt", "previous contents");
  DiskFileSystem files(dir.path().string());
  auto replaced = openWriting(files, "OLD.TXT");
  replaced->write("new");
  replaced->close();
  EXPECT_EQ(dir.read("old.txt"), "new");
  // One entry shows that OLD.TXT did not become a second file beside old.txt and that no temporary
  // file stayed behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(WindowsFiles, ANonAsciiNameKeepsItsCharacters) {
  TempDir dir;
  // The u8 literal is converted to UTF-16 as UTF-8, whatever code page the machine uses.
  const std::filesystem::path onDisk = dir.path() / std::filesystem::path(u8"\u00e9t\u00e9.89T");
  testkit::writeFile(onDisk, "accented");
  DiskFileSystem files(dir.path().string());
  // DOS names are code page 437 (0x82 is an e acute); only a to z are
  // upper-cased, and the identity keeps the accented letters.
  const ResolvedName name = files.resolve("\x82t\x82.89t");
  EXPECT_TRUE(name.identity.ends_with("\\\xC3\xA9T\xC3\xA9.89T")) << name.identity;
  EXPECT_EQ(readAll(*files.openRead(name)), "accented");
  auto out = openWriting(files, "\x82T\x82.TXT");
  out->write("x");
  out->close();
  // Looks the output up by its Unicode name, which a file named from the raw 0x82 bytes would not
  // match.
  EXPECT_TRUE(std::filesystem::exists(dir.path() / std::filesystem::path(u8"\u00e9T\u00e9.TXT")));
}

TEST(WindowsFiles, DeviceNamesAreRefusedAndNothingIsCreated) {
  TempDir dir;
  DiskFileSystem files(dir.path().string());
  const std::string prefix = dir.path().string() + "\\";
  for (const char* device : {"AUX.TXT", "COM1.89T", "nul", "CON.89T", "CONIN$.89T", "conout$", "nul .txt"}) {
    // The folder in the prefix exists, so the refusal can come only from the last part of the
    // path.
    EXPECT_EQ(failureOf([&] { openReadPath(prefix + device); }), FailureKind::deviceUnavailable) << device;
    EXPECT_EQ(failureOf([&] { checkOutputTarget(prefix + device); }), FailureKind::deviceUnavailable) << device;
  }
  // A refusal that came after the file was created would leave an entry here.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(WindowsFiles, TheReadOnlyAttributeIsPermissionDeniedAndTheFileIsKept) {
  TempDir dir;
  dir.write("RO.TXT", "keep");
  ASSERT_TRUE(::SetFileAttributesW(dir.file("RO.TXT").c_str(), FILE_ATTRIBUTE_READONLY));
  DiskFileSystem files(dir.path().string());
  EXPECT_EQ(failureOf([&] { openWriting(files, "RO.TXT"); }), FailureKind::permissionDenied);
  // The early check must give the same answer as the open itself, so that a caller learns of it
  // before any output is made.
  EXPECT_EQ(failureOf([&] { checkOutputTarget(dir.file("RO.TXT").string()); }), FailureKind::permissionDenied);
  ::SetFileAttributesW(dir.file("RO.TXT").c_str(), FILE_ATTRIBUTE_NORMAL);
  // The old contents show that neither refusal came after the file had been emptied.
  EXPECT_EQ(dir.read("RO.TXT"), "keep");
}

TEST(WindowsFiles, DirectoriesAreNeitherReadNorWritten) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("FOLDER"));
  DiskFileSystem files(dir.path().string());
  // A folder exists but cannot be opened as a file, so its failure differs from that of the
  // missing NONE.89T below.
  EXPECT_EQ(failureOf([&] { files.openRead(files.resolve("FOLDER")); }), FailureKind::accessError);
  EXPECT_EQ(failureOf([&] { openWriting(files, "FOLDER"); }), FailureKind::accessError);
  EXPECT_EQ(failureOf([&] { files.openRead(files.resolve("NONE.89T")); }), FailureKind::fileNotFound);
}

// A hard link is the same file under another name: the volume serial number
// and the file index say so where the names do not.
TEST(WindowsFiles, SameFileIsTheSameVolumeAndFileIndex) {
  TempDir dir;
  dir.write("A.89T", "a");
  dir.write("B.89T", "b");
  // CreateHardLinkW takes the new name first and the existing file second.
  ASSERT_TRUE(::CreateHardLinkW(dir.file("LINK.TXT").c_str(), dir.file("A.89T").c_str(), nullptr));
  const std::optional<FileKey> a = keyOfPath(dir.file("A.89T").string());
  // Stops here when there is no key: the next line reads through it, and two missing keys would
  // compare equal.
  ASSERT_TRUE(a.has_value());
  EXPECT_NE(a->inode, 0u);
  EXPECT_EQ(keyOfPath(dir.file("LINK.TXT").string()), a);
  EXPECT_EQ(keyOfPath(dir.file("a.89t").string()), a);
  EXPECT_NE(keyOfPath(dir.file("B.89T").string()), a);
  // A missing file gives no key rather than a failure.
  EXPECT_EQ(keyOfPath(dir.file("NONE.89T").string()), std::nullopt);
  // The key of an open file equals the key found by path, so the two can be compared with each
  // other.
  EXPECT_EQ(openReadPath(dir.file("LINK.TXT").string())->key(), a);
}

// Past 260 characters the names go through the \\?\ prefix.
TEST(WindowsFiles, PathsLongerThan260CharactersAreReadAndWritten) {
  TempDir dir;
  std::string path = dir.path().string();
  // Each turn adds 41 characters, a backslash and 40 letters, which keeps every added folder name
  // well under the 255 a single name may have. From a start of 50 the lengths run 91, 132 and so
  // on to 296, then 337, where the loop ends.
  while (path.size() < 300) {
    path += "\\" + std::string(40, 'd');
    // CreateDirectoryW makes one level at a time, so each is created before the next is added. The
    // path is made absolute because Windows takes a name after this prefix as it stands, without
    // resolving relative parts.
    ASSERT_TRUE(::CreateDirectoryW((L"\\\\?\\" + std::filesystem::absolute(path).wstring()).c_str(), nullptr));
  }
  const std::string name = path + "\\LONG.TXT";
  ASSERT_GT(name.size(), 260u);
  DiskFileSystem files;
  auto out = openWriting(files, name);
  out->write("far down");
  out->close();
  EXPECT_EQ(readAll(*openReadPath(name)), "far down");
  EXPECT_TRUE(keyOfPath(name).has_value());
}

// A write within the same second is still seen: the time of last write has
// 100 ns steps.
TEST(WindowsFiles, AChangeOfOneTickInTheLastWriteTimeIsSeen) {
  TempDir dir;
  dir.write("DOC.89T", "same size");
  const auto file = openReadPath(dir.file("DOC.89T").string());
  // Checked before the time is touched; otherwise an answer that is true from the start would pass
  // the last check.
  EXPECT_FALSE(file->changedSinceOpened());
  const HANDLE handle = ::CreateFileW(dir.file("DOC.89T").c_str(), FILE_WRITE_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  FILETIME created{}, accessed{}, written{};
  ASSERT_TRUE(::GetFileTime(handle, &created, &accessed, &written));
  // A FILETIME is two 32-bit halves. Adding in 64 bits carries over: a low half of 0xFFFFFFFF
  // becomes 0 and the high half grows by one.
  ULARGE_INTEGER ticks{};
  ticks.LowPart = written.dwLowDateTime;
  ticks.HighPart = written.dwHighDateTime;
  ticks.QuadPart += 1;
  written.dwLowDateTime = ticks.LowPart;
  written.dwHighDateTime = ticks.HighPart;
  // The null pointers leave the creation and access times alone. The size does not change either,
  // so the last write time is what must give the change away.
  ASSERT_TRUE(::SetFileTime(handle, nullptr, nullptr, &written));
  ::CloseHandle(handle);
  EXPECT_TRUE(file->changedSinceOpened());
}

// The new output is moved over the old in one step: a hard link to the old
// file keeps the old contents, as on Linux.
TEST(WindowsFiles, AnOutputReplacesTheOldFileInOneStep) {
  TempDir dir;
  dir.write("OUT.TXT", "old");
  ASSERT_TRUE(::CreateHardLinkW(dir.file("KEPT.TXT").c_str(), dir.file("OUT.TXT").c_str(), nullptr));
  const OutputTarget target = checkOutputTarget(dir.file("OUT.TXT").string());
  // A temporary file in the target's own folder is on the same volume, so it can be renamed over
  // the target rather than copied.
  TemporaryFile temporary = TemporaryFile::besideTarget(target);
  std::unique_ptr<OutputFile> file = temporary.takeFile();
  file->write("new");
  // Closing writes out what is still buffered, so the file is complete before it takes the
  // target's name.
  file->close();
  temporary.moveTo(target.path);
  EXPECT_EQ(dir.read("OUT.TXT"), "new");
  // Writing into the old file in place would have changed this name too, as both led to the same
  // file.
  EXPECT_EQ(dir.read("KEPT.TXT"), "old");
  // OUT.TXT and KEPT.TXT remain; the temporary name is gone after the move.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

// What cmd and Explorer pass is UTF-16; the interactive program holds names
// in code page 437, where a character it lacks is a "?" that no name may hold.
TEST(WindowsNames, TheCodePageOfDosNamesHasTheCharactersItCan) {
  EXPECT_EQ(cp437FromUtf16(L"\u00e9t\u00e9.89T"), "\x82t\x82.89T");
  // The expected string is split after \x80 because a hex escape takes every hex digit that
  // follows, and the letter a is one.
  EXPECT_EQ(cp437FromUtf16(L"\u00c7a \u00fc\u00e0 \u2591"),
            "\x80"
            "a \x81\x85 \xB0");
  // Each character the code page lacks becomes one question mark, so two of them give two.
  EXPECT_EQ(cp437FromUtf16(L"\u65e5\u672c.89T"), "??.89T");
  EXPECT_EQ(utf8FromCp437("\x82T\x82.TXT"), "\xC3\xA9T\xC3\xA9.TXT");
  EXPECT_EQ(utf8FromCp437("C:\\LIVRES\\A.89T"), "C:\\LIVRES\\A.89T");
  TempDir dir;
  DiskFileSystem files(dir.path().string());
  // The conversion itself does not fail; the loss shows when resolve refuses the question mark.
  EXPECT_EQ(failureOf([&] { files.resolve(cp437FromUtf16(L"\u65e5.89T")); }), FailureKind::badFileName);
}

}  // namespace
}  // namespace vel2lis
