// --grep: the topics, tables and notes whose text holds every word asked,
// ASCII letters in any case, in list order, each with the first line that
// holds one of the words. The list is read once, in blocks read and
// searched a few at a time on worker threads and walked front to back;
// memory holds the index's records, those blocks and the answers.
#ifndef VELDIX_READER_GREP_H_
#define VELDIX_READER_GREP_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "reader/command_line.h"
#include "reader/locate.h"
#include "reader/text_sink.h"

namespace veldix {

// The words of TEXT (blank-separated, repeats dropped) as the list's own
// bytes, ASCII letters folded to lower case: text is matched as the
// terminal shows it, so "É" finds the code page 437 byte that shows as it.
// False when a word holds a character no byte of the list shows as (a tab
// or NUL shows as blanks, never as a glyph): then nothing can match.
bool grepWords(std::string_view text, std::vector<std::string>* words);

// What one answer is: a topic (by its record), a table, a "!" part of the
// list ("--------!---Note---"), or the head before the first separator.
struct GrepMatch {
  enum class Kind : uint8_t { kTopic, kTable, kNote, kHead };
  Kind kind = Kind::kTopic;
  size_t record = 0;  // a topic's index in the index
  int32_t table = 0;  // a table's number
  std::string name;   // a note's name ("Note"), raw list bytes
  std::string title;  // raw list bytes: the first line (a table's caption)
  int64_t start = 0;  // offset of the first line, for list order
  int64_t line = 0;   // the first matching line, counted from 1
  std::string text;   // that line, raw list bytes (at most 255)
};

// The pass itself, over an open list and index. False with the message in
// *err when the list cannot be read.
bool grepList(ReaderFiles& opened, const std::vector<std::string>& words,
              std::vector<GrepMatch>* matches, std::string* err);

int grepText(FileSystem& files, const FileChoice& choice, const Options& options,
             TextSink& out, std::string* err);

}  // namespace veldix

#endif  // VELDIX_READER_GREP_H_
