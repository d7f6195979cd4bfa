// The input channel: opens the document, steps over a calculator file's
// header and hands the text over one line at a time.
//
// Line rule: a line ends at CR (a LF right after it is taken too), at a 0x1A
// or at the end of the file. LF bytes belong to the line, and so does a CR
// that follows a run of them directly. Zero bytes are dropped. A 0x1A ends
// the document: neither it nor anything after it is delivered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "input/calculator_table.hpp"
#include "platform/files.hpp"

namespace vel2lis {

class InputReader {
 public:
  static constexpr std::size_t maxLineLength = 32766;
  // The detail of the failure of a longer line.
  static constexpr const char* lineTooLong = "line longer than 32,766 bytes";
  static constexpr std::size_t headerLength = 90;
  static constexpr std::size_t signatureLength = 8;
  // A calculator file ends with a type tag and a two-byte checksum.
  static constexpr std::int64_t calculatorTrailerLength = 3;
  static constexpr char eofMark = 0x1A;  // ends the document

  explicit InputReader(std::size_t bufferSize = 64 * 1024);
  InputReader(const InputReader&) = delete;
  InputReader& operator=(const InputReader&) = delete;
  InputReader(InputReader&&) = default;  // the buffer's storage moves with it
  InputReader& operator=(InputReader&&) = default;

  bool isOpen() const noexcept { return file_ != nullptr; }
  const FileIdentity& identity() const noexcept { return identity_; }

  void openInput(FileSystem& files, std::string_view name);
  // Makes the open file's document one text variable of its group, found by
  // readCalculatorTable: the header step goes to the variable's text, and its
  // lines end where a file of that variable alone would end, 3 bytes before
  // the block's end (the E0 and the checksum). So the variable converts to
  // the bytes its own single-variable file gives. The file's size becomes
  // the block's length. Fails with invalid argument for a variable that is
  // not text or whose entry or block is inconsistent.
  void chooseVariable(const CalculatorVariable& variable);
  std::int64_t inputLength();
  // Fails with invalid argument on a consistent table of a group or of a
  // variable that is not text: only single text variables are converted.
  void skipCalculatorHeader();
  bool atEndOfInput() {
    // Between lines the next one's first byte is nearly always at hand.
    if (!endState_ && begin_ < end_ && bytes_[begin_] != eofMark) return false;
    return atEndOfInputAtBoundary();
  }
  // For bare text files only (calculator files never change): a LF that
  // does not follow a CR ends the line too, as on Linux.
  void endLinesAtLineFeeds(bool enabled) noexcept { lineFeedEnds_ = enabled; }
  // What the lines read so far held: whether the document is bare text,
  // and whether LF and CR bytes were met. A bare text with LF and no CR is
  // one long line under the format's own rule.
  struct LineEndsSeen {
    bool bareText = false;
    bool lineFeed = false;
    bool carriageReturn = false;
    // The line ends another reader of the same text met, too.
    void add(const LineEndsSeen& other) noexcept {
      lineFeed = lineFeed || other.lineFeed;
      carriageReturn = carriageReturn || other.carriageReturn;
    }
  };
  LineEndsSeen lineEndsSeen() const noexcept { return seen_; }
  // The type code of the one variable of a file whose table gives a code no
  // calculator uses, once the header step has read it as a text anyway.
  std::optional<std::uint8_t> unknownVariableType() const noexcept { return unknownType_; }
  // Sets currentLine to the next line; position is 1 after a leading space
  // (the marker of an ordinary calculator line), 0 otherwise. The line views
  // the reader's storage until the reader is next asked for anything.
  void nextInputLine(std::string_view& currentLine, std::int32_t& position);
  void close() noexcept;

  // What decides where lines end, besides the bytes.
  struct LineRules {
    bool bareText = false;
    bool lineFeedEnds = false;
  };
  LineRules lineRules() const noexcept { return {seen_.bareText, lineFeedEnds_}; }
  // Hands over the document's bytes as they come, from where the lines
  // stand, without cutting them into lines: up to room bytes, 0 at the end
  // of the input (a 0x1A ends it). The file is read in the same pieces as
  // for lines, so a failure of reading meets the same byte; it throws as
  // reading lines would.
  std::size_t takeText(char* into, std::size_t room);
  // Reads lines from text in memory instead of a file, by the same rule:
  // text starts at a line start, its lines view it (text must outlive
  // them), and where reading would go past its end it meets the end of the
  // input, or failureAtEnd, thrown as the file's reading threw it.
  void readLinesOf(std::string_view text, const LineRules& rules, std::exception_ptr failureAtEnd = nullptr);
  // How far into text the lines read so far reach.
  std::size_t textTaken() const noexcept { return begin_; }
  // Gives a copy of line in the reader's own storage, as if it were the
  // line read last.
  std::string_view keepAsLine(std::string_view line) {
    assembled_.assign(line);
    return assembled_;
  }
  // Line ends met by another reader of the same document.
  void addLineEndsSeen(const LineEndsSeen& seen) noexcept { seen_.add(seen); }

  static bool isCalculatorSignature(std::string_view firstBytes) noexcept;

 private:
  bool atEndOfInputAtBoundary();
  // Returns the next byte without taking it, or -1 at the physical end.
  int peekByte();
  void forgetReadAhead() noexcept;
  void refuseAllButOneTextVariable();
  void skipToChosenVariable();
  bool refill();
  std::size_t blockRequest() const noexcept;
  std::size_t readBlock(char* into);
  bool refuseChangedDocument();
  void readRaw(std::string& into, std::size_t count, bool stopAtEofMark);
  std::string_view readLine();
  void assembleLine(std::string& line);
  void appendToLine(std::string& line, const char* bytes, std::size_t count);
  void takeLineFeedRun(std::string& line);
  void endLineAtLineFeed();

  std::unique_ptr<InputFile> file_;
  FileIdentity identity_;
  std::string assembled_;  // a line that cannot be viewed in the buffer as it stands
  std::vector<char> storage_;  // the buffer that the file is read into
  const char* bytes_;  // what is being read: the buffer, or text in memory
  std::size_t begin_ = 0;  // next unread byte in bytes_
  std::size_t end_ = 0;  // one past the last valid byte
  std::int64_t filled_ = 0;  // file offset just past buffer_[end_ - 1]
  std::int64_t readLimit_ = INT64_MAX;  // reading treats this as the physical end
  bool endState_ = false;
  bool lineFeedEnds_ = false;
  LineEndsSeen seen_;
  struct ChosenVariable {
    std::int64_t blockOffset, textStart, blockEnd;
  };
  std::optional<ChosenVariable> chosen_;
  std::optional<std::uint8_t> unknownType_;
  std::exception_ptr failureAtEnd_;
};

}  // namespace vel2lis
