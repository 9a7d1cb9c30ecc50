// What the reader's tests share: lists built line by line with the exact
// records an index holds for them, whole veldix-show runs on the fake
// platform, and a check that text cannot drive a terminal.
#ifndef VELDIX_TESTS_SHOW_SUPPORT_H_
#define VELDIX_TESTS_SHOW_SUPPORT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "index/format.h"
#include "reader/text_sink.h"
#include "show/show.h"
#include "tests/fake_platform.h"
#include "tests/terminal_text.h"

namespace veldix {

// Builds a list line by line and the records the compiler writes for it.
struct ListMaker {
  std::string text;
  std::vector<TopicEntry> topics;
  std::vector<TableEntry> tables;   // ascending number
  std::vector<std::string> blocks;  // each topic as veldix-show prints it
  bool open = false;

  void line(const std::string& s, const std::string& end = "\r\n") {
    text += s + end;
    if (!topics.empty() && open) {
      ++topics.back().lineCount;
      blocks.back() += s + "\n";
    }
  }
  // A separator that opens a topic; its lines follow with line().
  TopicEntry& topic(const std::string& separator, uint8_t intNo) {
    open = false;
    line(separator);
    TopicEntry t;
    t.regMask = kNoRegisters;
    t.intNo = intNo;
    t.offset = static_cast<int32_t>(text.size());
    t.lineCount = 0;
    topics.push_back(t);
    blocks.push_back(separator + "\n");
    open = true;
    return topics.back();
  }
  // A separator that opens no topic.
  void closeTopic(const std::string& separator) {
    open = false;
    line(separator);
  }
  // Table `number` starts at the next line and takes `lines` lines.
  void table(int number, uint16_t lines) {
    TableEntry t;
    t.number = number;
    t.offset = static_cast<int32_t>(text.size());
    t.lineCount = lines;
    tables.push_back(t);
  }
  // The compiler does not count the last line of a topic still open at the
  // end of the list; with no line after its separator it keeps 0xFFFF.
  void end() {
    if (!open) return;
    open = false;
    TopicEntry& last = topics.back();
    std::string& block = blocks.back();
    if (last.lineCount == 0) {
      last.lineCount = kNoLinesCounted;
      return;
    }
    --last.lineCount;
    block.pop_back();
    block.erase(block.rfind('\n') + 1);
  }
};

// A topic record for a lookup selector ("21/4B/00", "10 SI=4F52").
TopicEntry topicFor(const std::string& selector);

inline void setByte(TopicEntry& t, ByteRegister reg, uint8_t value) {
  if (t.regMask == kNoRegisters) t.regMask = 0;
  t.regMask |= static_cast<uint16_t>(1u << reg);
  t.regs[reg] = value;
}

// The index file for the records, fillers for the missing numbers.
std::string indexBytes(const std::vector<TopicEntry>& topics,
                       const std::vector<TableEntry>& tables);

// Where a field of a record lies in the index file.
size_t topicFieldAt(int topic, int field);
size_t tableFieldAt(int topicCount, int record, int field);
void putField(std::string& index, size_t at, uint32_t value, int width);

// The fixture most cases share: topics for several interrupts with
// registers of every kind, a note and an end separator that open no topic,
// and tables 1 and 3 (2 is missing).
ListMaker sampleList();

std::string joinBlocks(const ListMaker& m, const std::vector<int>& which);

// `m` as INTERRUP.LST and its index INTERRUP.IDX on the fake.
void addListAndIndex(FakePlatform& platform, const ListMaker& m);

struct ShowResult {
  int status = -1;
  std::string out;
  std::string err;
};

ShowResult showOn(FakePlatform& platform, const std::vector<std::string>& args,
                  const char* listVariable = nullptr);

// A list of `topics` topics with random selectors, text and tables, in the
// format the compiler reads; every topic closed by a separator.
std::string generateList(unsigned seed, int topics);

}  // namespace veldix

#endif  // VELDIX_TESTS_SHOW_SUPPORT_H_
