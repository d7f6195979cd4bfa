// The batch program's "NAME:LINE: TEXT" messages, put together from kept
// glyphs and leads, against the same lines made byte by byte.
#include "batch/batch_messages.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "console/cp437.hpp"

namespace vel2lis {
namespace {

struct Told {
  std::int64_t line;
  std::string label;
  std::string text;
};

std::string expectedMessage(const std::string& name, const Told& told) {
  std::string message = name + ":";
  if (told.line > 0) message += std::to_string(told.line) + ":";
  message += " " + told.label;
  for (const char byte : told.text) message += cp437Glyph(static_cast<unsigned char>(byte));
  return message + "\n";
}

// Texts of every glyph class and of the lengths around the copy blocks and
// the longest text kept, some told again and some in turn with others.
std::vector<Told> toldInTurn() {
  std::vector<std::string> texts = {"",
                                    "Code de format #x non-reconnu!",
                                    "Lien hypertexte supprim\x82: #Lvoir#L",
                                    "Code d'alignement ou de marge supprim\x82: C\x97",
                                    std::string(15, 'a'),
                                    std::string(16, 'b'),
                                    std::string(17, '\xDB'),
                                    std::string(GlyphMemo::kLongestKept, 'k'),
                                    std::string(GlyphMemo::kLongestKept + 1, '\x01'),
                                    std::string(300, '\x7F') + "fin"};
  // Texts of one length and the same last bytes, which differ in one byte
  // only, before and after a whole word of eight.
  for (const std::size_t length : {8u, 16u, 20u, 41u}) {
    for (const std::size_t differing : {std::size_t{0}, length / 2, length - 3}) {
      for (const char byte : {'a', 'b', '\xE9'}) {
        std::string text(length, 'm');
        text[differing] = byte;
        texts.push_back(text);
      }
    }
  }
  std::string everyByte;
  for (int byte = 0; byte < 256; ++byte) {
    everyByte += static_cast<char>(byte);
    texts.push_back("octet " + std::string(1, static_cast<char>(byte)));
  }
  texts.push_back(everyByte);
  const std::int64_t lines[] = {1, 1, 9, 10, 99'999'999, 2, 0, std::numeric_limits<std::int64_t>::max(), 3, 3};
  std::vector<Told> told;
  for (int round = 0; round < 2; ++round) {
    for (std::size_t i = 0; i < texts.size(); ++i) {
      const std::int64_t line = lines[(i + static_cast<std::size_t>(round)) % std::size(lines)];
      told.push_back({line, i % 7 == 3 ? "error: " : "", texts[i]});
      told.push_back({line, "", texts[(i * 5 + 1) % texts.size()]});
    }
  }
  return told;
}

TEST(BatchMessageLines, EachMessageIsItsNameLineAndGlyphs) {
  const std::vector<std::string> names = {
      "plain.89t", "caf\xC3\xA9.89t", "a\\x1b[31mb", "dos:deux:points", "", std::string(200, 'n') + ".89t"};
  const std::vector<Told> told = toldInTurn();
  MessageLines piecesLines;  // as a translating thread's, kept from one document to the next
  std::uint64_t document = 0;
  for (const std::string& name : names) {
    std::string expected;
    for (const Told& one : told) expected += expectedMessage(name, one);
    MessageLines lines(name);
    MessageRun run;
    std::string pieces;
    piecesLines.forDocument(++document, name);
    for (const Told& one : told) {
      lines.append(run, one.line, one.label, one.text);
      piecesLines.append(pieces, one.line, one.label, one.text);
    }
    EXPECT_EQ(run.text(), expected) << name;
    EXPECT_EQ(pieces, expected) << name;
  }
}

// Lines told for another document name it from its first message, even
// on the line number the last one ended on; told again for the same
// document they keep its name.
TEST(BatchMessageLines, AnotherDocumentIsNamedFromItsFirstMessage) {
  MessageLines lines;
  std::string told;
  lines.forDocument(1, "un.89t");
  lines.append(told, 7, "", "a");
  lines.forDocument(2, "deux.89t");
  lines.append(told, 7, "", "b");
  lines.forDocument(2, "autre nom");
  lines.append(told, 7, "", "c");
  lines.forDocument(3, "un.89t");
  lines.append(told, 0, "error: ", "d");
  EXPECT_EQ(told, "un.89t:7: a\ndeux.89t:7: b\ndeux.89t:7: c\nun.89t: error: d\n");
}

// A run handed on starts again empty and keeps what it gets afterwards, in
// storage that grows far past its first size.
TEST(BatchMessageLines, ARunStartsAgainAfterItIsHandedOn) {
  MessageLines lines("doc.89t");
  MessageRun run;
  lines.append(run, 4, "", "avant");
  EXPECT_EQ(run.text(), "doc.89t:4: avant\n");
  run.cutTo(0);
  EXPECT_TRUE(run.empty());
  std::string expected;
  for (std::int64_t line = 1; line <= 20'000; ++line) {
    lines.append(run, line, "", "Code de format #x non-reconnu!");
    expected += "doc.89t:" + std::to_string(line) + ": Code de format #x non-reconnu!\n";
  }
  EXPECT_EQ(run.text(), expected);
}

}  // namespace
}  // namespace vel2lis
