// The listings: --topics, --tables and --search, one record a line or as a
// JSON array, and the line a topic takes in them (and in --brief): its
// selector, padded, and its title line.
#ifndef VELDIX_READER_LISTING_H_
#define VELDIX_READER_LISTING_H_

#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "reader/command_line.h"
#include "reader/locate.h"
#include "reader/text_sink.h"

namespace veldix {

// "21/44/02  INT 21 - DOS 2+ - IOCTL": the selector padded to `width`, two
// blanks, the title as list text, a line end.
void appendTopicLine(std::string* out, const std::string& selector, size_t width,
                     std::string_view title);

// Topics `which` (indexes in the index), one appendTopicLine each, the
// selectors padded to the widest. False with the message in *err when a
// title cannot be read.
bool writeTopicLines(OpenIndex& index, OpenList& list, const std::vector<size_t>& which,
                     SinkBuffer& buffer, std::string* err);

// A JSON string of UTF-8 text that holds no control byte but '\n'.
void appendJsonString(std::string* out, std::string_view text);

// A topic's JSON object: record, selector, title, interrupt, registers,
// offset and line count, then `more` (fields that start with ", ").
void appendTopicJson(std::string* out, const TopicEntry& topic, size_t i,
                     const std::string& selector, std::string_view title,
                     std::string_view more);

// Whether a title holds `text`, ASCII letters in any case; the title is
// compared as it is shown, so UTF-8 text finds code page 437 letters.
bool titleHolds(std::string_view title, std::string_view text);

int listRecords(FileSystem& files, const FileChoice& choice, const Options& options,
                TextSink& out, std::string* err);
int searchTitles(FileSystem& files, const FileChoice& choice, const Options& options,
                 TextSink& out, std::string* err);

}  // namespace veldix

#endif  // VELDIX_READER_LISTING_H_
