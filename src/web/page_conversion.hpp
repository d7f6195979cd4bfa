// One document converted on a web page: the files the programs would
// write, the screen as the interactive program shows it, and the cause of
// a failure in words. A group converts each of its text variables into a
// file of its own, FOLDER/NAME.TXT, as the batch program does.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.hpp"
#include "platform/web/page_files.hpp"
#include "platform/web/recording_screen.hpp"
#include "web/page_output.hpp"

namespace vel2lis {

struct PageOptions {
  bool lineFeeds = false;  // LF alone ends a line of a bare text file
  bool logInUtf8 = false;  // LOG.TXT in UTF-8 with LF line ends, as the batch program's --log-utf8
};

struct PageFile {
  std::string name;  // "NAME.TXT", "FOLDER/NAME.TXT" or "LOG.TXT"
  std::string bytes;  // all of them, or none when they were handed off
  std::int64_t size = 0;
  // False for the output of a text whose conversion failed: what was
  // written before the failure, never to be taken for the whole.
  bool complete = false;
};

struct PageResult {
  bool converted = false;  // every text the document holds was converted
  std::vector<PageFile> files;  // the outputs, then the log (when one was begun)
  std::string cause;  // why the document, or a variable of it, failed
  RecordingScreen screen;
};

// Called with the bytes of the document read so far, every few lines.
using PageProgress = std::function<void(std::int64_t bytesRead)>;

// One document converted a step at a time, so that the page can take its
// turn between steps (to receive more of the document's bytes, say). name
// is the chosen file's name, without any directory; the document must
// outlive this. With a hand-off, the files' bytes go to it in pieces (file
// index as in PageResult::files) instead of being kept.
class PageConversion {
 public:
  PageConversion(std::string_view name, DocumentBytes& document, const PageOptions& options, Clock& clock,
                 PageProgress progress = {}, PieceHandOff handOff = {});
  PageConversion(const PageConversion&) = delete;
  PageConversion& operator=(const PageConversion&) = delete;
  ~PageConversion();

  // Converts lines of the text under way until at least lineBytes bytes of
  // them are read or it ends, or begins the next text. Gives true once
  // every text is converted (or has failed) and the log is complete.
  bool step(std::int64_t lineBytes);
  // Once step gave true.
  PageResult takeResult();

 private:
  struct Work;
  std::unique_ptr<Work> work_;
};

// The whole document in one go. name is the chosen file's name, without any directory. With a hand-off,
// the files' bytes go to it in pieces (file index as in PageResult::files)
// instead of being kept.
PageResult convertOnPage(std::string_view name, DocumentBytes& document, const PageOptions& options, Clock& clock,
                         const PageProgress& progress = {}, const PieceHandOff& handOff = {});

}  // namespace vel2lis
