// The page's conversion on its own: a group gives one output for each text
// variable, refusals write nothing, the options and the steps.
#include "web/page_conversion.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "convert/utf8_log.hpp"
#include "calculator_file.hpp"
#include "memory_screen.hpp"
#include "page_results.hpp"

namespace vel2lis {
namespace {

using pagetest::convertHeld;
using pagetest::exampleBook;
using pagetest::pageRows;
using testkit::kTestTime;

// The unclosed #L stands on the second line, hence the 2 after the document's name, which keeps
// the case it was given in.
TEST(PageConversion, FailureCauseNamesTheLine) {
  const PageResult page = convertHeld("b.9xt", "un\r\ndeux #Lnon ferme\r\n");
  EXPECT_EQ(page.cause, "b.9xt:2: hyperlink #L not closed on its line");
}

// Outputs follow the order of the variables in the group and are named FOLDER/NAME.TXT; the string
// variable between the two texts gives no file and does not stop the conversion. The log is one
// for the whole group and comes last.
TEST(PageConversion, GroupGivesAFileForEachTextVariableThenOneLog) {
  using testkit::calculatorText;
  const std::string group = testkit::groupFile({
      {"main", "intro", testkit::textType, calculatorText("Un #Utitre#U"), 0, 0},
      {"main", "nom", testkit::stringType, std::string("\0abc\0\x2D", 6), 0, 0},
      {"cours", "chap1", testkit::textType, calculatorText("Chapitre #Z"), 0, 0},
  });
  const PageResult page = convertHeld("LIB.89G", group);
  ASSERT_TRUE(page.converted) << page.cause;
  std::vector<std::string> names;
  for (const PageFile& file : page.files) names.push_back(file.name);
  EXPECT_EQ(names, (std::vector<std::string>{"main/intro.TXT", "cours/chap1.TXT", "LOG.TXT"}));
  EXPECT_NE(page.files[1].bytes.find("Chapitre"), std::string::npos);
  EXPECT_NE(page.files[2].bytes.find("#Z"), std::string::npos);
}

// A refusal differs from a failing line: here not even a log is made, whereas a text that fails on
// a line leaves an incomplete output and its log.
TEST(PageConversion, GroupWithNoTextVariableIsRefusedAndWritesNothing) {
  const std::string group =
      testkit::groupFile({{"main", "nom", testkit::stringType, std::string("\0a\0\x2D", 4), 0, 0}});
  const PageResult page = convertHeld("S.89G", group);
  EXPECT_FALSE(page.converted);
  EXPECT_TRUE(page.files.empty());
  EXPECT_EQ(page.cause, "S.89G: holds no text variable (1 variable of another type)");
}

// An extension cut short (.89) is refused just as a wrong one is, and the cause must say something
// each time.
TEST(PageConversion, RefusedNamesConvertNothing) {
  for (const char* name : {"LIVRE.TXT", "A.89"}) {
    const PageResult page = convertHeld(name, "texte\r\n");
    EXPECT_FALSE(page.converted) << name;
    EXPECT_TRUE(page.files.empty()) << name;
    EXPECT_FALSE(page.cause.empty()) << name;
  }
}

// Its output would be the log: the interactive program fails there too.
TEST(PageConversion, DocumentWhoseOutputIsTheLogIsRefused) {
  // Both names lead to LOG.TXT or its lower-case form, so the clash is found whatever the case of
  // the letters. LOGS.89T at the end shows that the whole name counts, not its beginning.
  const std::string book = testkit::calculatorFile("texte");
  for (const char* name : {"LOG.89T", "log.9xt"}) {
    const PageResult page = convertHeld(name, book);
    EXPECT_FALSE(page.converted) << name;
    EXPECT_TRUE(page.files.empty()) << name;
    EXPECT_NE(page.cause.find("is the same file as the log"), std::string::npos) << page.cause;
  }
  EXPECT_TRUE(convertHeld("LOGS.89T", book).converted);
}

TEST(PageConversion, LineFeedsOptionEndsBareTextLinesAtLf) {
  const std::string text = "&Cun\n&Cdeux\n";
  PageOptions lf;
  lf.lineFeeds = true;
  const PageResult plain = convertHeld("L.9XT", text);
  const PageResult split = convertHeld("L.9XT", text, lf);
  // Without the option the LF ends no line, so the second &C falls inside the first line and stays
  // in the output as text. The search from offset 1 must find that one, the &C before deux. With
  // the option both stand at the start of a line and neither is left.
  EXPECT_EQ(plain.files[0].bytes.find("&Cdeux"), plain.files[0].bytes.find("&C", 1));
  EXPECT_EQ(split.files[0].bytes.find("&C"), std::string::npos);
}

// A group's log goes on from one variable to the next: in UTF-8 it is the
// code page 437 log converted as one text, whether kept or handed off.
TEST(PageConversion, LogInUtf8IsTheWholeLogConverted) {
  using testkit::calculatorText;
  const std::string group = testkit::groupFile({
      {"main", "intro", testkit::textType, calculatorText("Un #Utitre#U #Z"), 0, 0},
      {"cours", "chap1", testkit::textType, calculatorText("Chapitre #Z \x82"), 0, 0},
  });
  PageOptions utf8;
  utf8.logInUtf8 = true;
  const PageResult cp437 = convertHeld("LIB.89G", group);
  const PageResult kept = convertHeld("LIB.89G", group, utf8);
  ASSERT_EQ(kept.files.size(), 3u);
  Utf8LogText text;
  // finish() gives what the converter still holds at the end of the text, so the expected log
  // needs both parts.
  const std::string expected = text.converted(cp437.files[2].bytes) + text.finish();
  EXPECT_EQ(kept.files[2].bytes, expected);
  EXPECT_EQ(kept.files[2].size, static_cast<std::int64_t>(expected.size()));
  // The log's lines end in LF alone once it is in UTF-8, and the accented letters of its text must
  // come out as UTF-8 characters.
  EXPECT_EQ(kept.files[2].bytes.find('\r'), std::string::npos);
  EXPECT_NE(kept.files[2].bytes.find("d\u00E9but\u00E9e"), std::string::npos);
  // The option concerns the log only: the output bytes stay the same.
  EXPECT_EQ(kept.files[0].bytes, cp437.files[0].bytes);

  std::vector<std::string> handedOff(3);
  testkit::FixedClock clock(kTestTime);
  HeldDocument held(group);
  // Pieces come with the index of their file, 0 and 1 for the two outputs and 2 for the log, and
  // are joined in the order they arrive. at() throws if an index goes beyond these three.
  const PageResult pieces = convertOnPage("LIB.89G", held, utf8, clock, {}, [&](int index, std::string_view piece) {
    handedOff.at(static_cast<std::size_t>(index)) += piece;
  });
  EXPECT_EQ(handedOff[2], expected);
}

// Converted a few lines at a time, as the page does while the chosen file
// arrives, a document gives what it gives in one go: a failing line ends
// only its own text, and a group goes on to its next variable.
TEST(PageConversion, StepsOfAnySizeGiveTheOneGoResult) {
  using testkit::calculatorText;
  std::string longText;
  for (int i = 0; i < 300; ++i) longText += "ligne " + std::to_string(i) + " #Ugras#U #x &Cfin\r\n";
  // One document for each way a conversion can end: success, a failure after many good lines, an
  // empty file, a refused name, and a group whose first text fails. The group must stay last,
  // since the checks after the loop take it with back().
  const std::vector<std::pair<std::string, std::string>> documents = {
      {"LIVRE.89T", exampleBook()},
      {"LONG.9XT", longText},
      {"B.9XT", "un\r\n" + longText + "deux #Lnon ferme\r\ntrois\r\n"},
      {"D.9XT", ""},
      {"LIVRE.TXT", "texte\r\n"},
      {"LIB.89G", testkit::groupFile({
                      {"main", "intro", testkit::textType, calculatorText("Un #Utitre#U\n#Lnon ferme"), 0, 0},
                      {"main", "nom", testkit::stringType, std::string("\0abc\0\x2D", 6), 0, 0},
                      {"cours", "chap1", testkit::textType, calculatorText("Chapitre #Z\nfin"), 0, 0},
                  })},
  };
  for (const auto& [name, bytes] : documents) {
    const PageResult whole = convertHeld(name, bytes);
    // Steps of 1 and 7 bytes are shorter than a line of the long text (27 to 29 bytes with its CR
    // LF), while 4096 covers many lines at once.
    for (const std::int64_t lineBytes : {1, 7, 4096}) {
      // The clock stands at the same time as the one in convertHeld, so a time written to the log
      // cannot make the two results differ.
      testkit::FixedClock clock(kTestTime);
      HeldDocument held(bytes);
      PageConversion conversion(name, held, {}, clock);
      int steps = 1;
      // steps ends as the number of calls made, the one that returned true included. The bound
      // turns a conversion that never finishes into a failure instead of an endless loop.
      for (; !conversion.step(lineBytes); ++steps) ASSERT_LT(steps, 100000) << name;
      EXPECT_TRUE(conversion.step(lineBytes)) << name;  // and stays done
      const PageResult stepped = conversion.takeResult();
      SCOPED_TRACE(name + " in steps of " + std::to_string(lineBytes));
      EXPECT_EQ(stepped.converted, whole.converted);
      EXPECT_EQ(stepped.cause, whole.cause);
      EXPECT_EQ(pageRows(stepped), pageRows(whole));
      ASSERT_EQ(stepped.files.size(), whole.files.size());
      for (std::size_t i = 0; i < whole.files.size(); ++i) {
        EXPECT_EQ(stepped.files[i].name, whole.files[i].name);
        EXPECT_EQ(stepped.files[i].bytes, whole.files[i].bytes);
        EXPECT_EQ(stepped.files[i].complete, whole.files[i].complete);
      }
      if (name == "LONG.9XT" && lineBytes == 7) {
        // The text has 300 lines, so more than 300 calls show that small steps really divide the
        // work and do not convert it all in the first call.
        EXPECT_GT(steps, 300);
      }
    }
  }
  // A bare text with a failing line is not converted; in the group the same failure marks only
  // intro as incomplete, and chap1 after it is complete.
  EXPECT_FALSE(convertHeld("B.9XT", "un\r\ndeux #Lnon ferme\r\n").converted);
  const PageResult group = convertHeld("LIB.89G", documents.back().second);
  ASSERT_EQ(group.files.size(), 3u);
  EXPECT_FALSE(group.files[0].complete);
  EXPECT_TRUE(group.files[1].complete);
}

}  // namespace
}  // namespace vel2lis
