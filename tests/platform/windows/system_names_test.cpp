// The names Windows gives a meaning of its own: devices, whatever their
// case, extension or folder; the characters no file name may hold; and
// the one separator messages show.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/system.hpp"
#include "platform/windows/file_handles.hpp"

namespace vel2lis {
namespace {

TEST(DeviceNames, AreKnownInAnyCaseWithAnyExtensionAndSpacesBeforeIt) {
  const std::pair<const char*, const char*> cases[] = {
      {"con", "CON"},
      {"Nul", "NUL"},
      {"nul.txt", "NUL"},
      {"NUL .TXT", "NUL"},
      {"nul ", "NUL"},
      {"aux.89t.bak", "AUX"},
      {"prn", "PRN"},
      {"com1", "COM1"},
      {"LPT9.89T", "LPT9"},
      {"conin$", "CONIN$"},
      {"CONOUT$.TXT", "CONOUT$"},
      {"com\xC2\xB9", "COM\xC2\xB9"},
      {"com0", ""},
      {"com10", ""},
      {"lpt", ""},
      {"console", ""},
      {"nul_", ""},
      {"anul", ""},
      {"conin", ""},
      {"", ""},
  };
  for (const auto& [name, device] : cases) EXPECT_EQ(deviceNamed(name), device) << name;
}

// A folder's or a variable's name stored in a group, as a file name.
TEST(StoredNames, CharactersWindowsForbidsAndDeviceNamesAreRefused) {
  const std::pair<std::string, const char*> cases[] = {
      {"a:b.TXT", "holds ':', which Windows allows in no file name"},
      {"a*b.TXT", "holds '*', which Windows allows in no file name"},
      {"a?b.TXT", "holds '?', which Windows allows in no file name"},
      {"<ab>", "holds '<', which Windows allows in no file name"},
      {"a\"b", "holds '\"', which Windows allows in no file name"},
      {"a|b", "holds '|', which Windows allows in no file name"},
      {"a>b", "holds '>', which Windows allows in no file name"},
      {"a\x01"
       "b",
       "holds '\\x01', which Windows allows in no file name"},
      {"ab\x1F", "holds '\\x1F', which Windows allows in no file name"},
      {"con.TXT", "is a device name on Windows, which no file can have"},
      {"Nul.TXT", "is a device name on Windows, which no file can have"},
      {"aux", "is a device name on Windows, which no file can have"},
      {"COM1.TXT", "is a device name on Windows, which no file can have"},
      {"lpt1.TXT", "is a device name on Windows, which no file can have"},
      {"prn.TXT", "is a device name on Windows, which no file can have"},
      {"conin$.TXT", "is a device name on Windows, which no file can have"},
      {"main ", "ends with a space, which Windows drops from a file name"},
  };
  for (const auto& [name, why] : cases) EXPECT_EQ(storedNameRefusal(name), std::optional<std::string>(why)) << name;
  for (const char* fine :
       {"main", "livre1.TXT", "a b.TXT", "abc .TXT", "com0.TXT", "conv.TXT", "a$b", "\xC3\xA9t\xC3\xA9"}) {
    EXPECT_EQ(storedNameRefusal(fine), std::nullopt) << fine;
  }
}

// NUL alone is the device; a device's name that also reads as a file's
// (with an extension, in a folder, after a drive) is refused, as Windows
// would take it for the device.
TEST(LogNames, ADeviceNamedAloneIsTheDeviceAndAnyOtherDeviceNameIsRefused) {
  for (const char* alone : {"NUL", "nul", "CON", "con", "COM1", "CONOUT$", "all.log", "logs\\all.log", "C:\\nul\\x",
                            "\\\\.\\NUL", "//./COM1"}) {
    EXPECT_EQ(logNameRefusal(alone), std::nullopt) << alone;
  }
  EXPECT_EQ(logNameRefusal("nul.txt"),
            "names the device NUL, as Windows reads a device's name with an extension or in a folder: give NUL alone "
            "for the device, or another name for a file");
  for (const char* refused : {"logs\\NUL", "logs/con", "C:NUL", "C:\\AUX.LOG", "Con.log", "nul "}) {
    EXPECT_NE(logNameRefusal(refused), std::nullopt) << refused;
  }
}

TEST(ShownPaths, UseTheBackslashAndJoinNamesWithIt) {
  EXPECT_EQ(shownPath("D:\\out/LIVRE.TXT"), "D:\\out\\LIVRE.TXT");
  EXPECT_EQ(shownPath("a/b/c"), "a\\b\\c");
  const std::pair<const char*, const char*> joined[] = {
      {"D:\\out", "D:\\out\\LIVRE.TXT"},
      {"D:\\out\\", "D:\\out\\LIVRE.TXT"},
      {"D:/out/", "D:\\out\\LIVRE.TXT"},
      {"out/sub", "out\\sub\\LIVRE.TXT"},
      {"D:", "D:LIVRE.TXT"},
      {".", ".\\LIVRE.TXT"},
  };
  for (const auto& [directory, path] : joined) EXPECT_EQ(pathInDirectory(directory, "LIVRE.TXT"), path) << directory;
}

}  // namespace
}  // namespace vel2lis
