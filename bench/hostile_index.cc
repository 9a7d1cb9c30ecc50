// Indexes made from a real one that break the reader's rules, for the
// benchmarks: the topic records reversed; one topic of 65,000 lines named
// 65,535 times; every topic's line count at 65,000, so that each runs over
// those after it. Written by the index's own encoder.
//
//   hostile_index INDEX FOLDER
//
// writes reversed.idx, repeated.idx and overlapping.idx into FOLDER and
// prints the interrupt with the most topics and how many it has.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "index/format.h"

namespace {

bool writeIndex(const std::string& path, const veldix::IndexHeader& header,
                const std::vector<veldix::TopicEntry>& topics,
                const std::vector<veldix::TableEntry>& tables) {
  std::string bytes;
  veldix::encodeIndex(header, topics, tables, [&](const uint8_t* piece, size_t n) {
    bytes.append(reinterpret_cast<const char*>(piece), n);
  });
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: hostile_index INDEX FOLDER\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string data((std::istreambuf_iterator<char>(in)),
                         std::istreambuf_iterator<char>());
  if (data.size() < veldix::kHeaderBytes) {
    std::fprintf(stderr, "hostile_index: %s is no index\n", argv[1]);
    return 1;
  }
  const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
  const veldix::IndexHeader header = veldix::decodeHeader(bytes);
  const size_t tablesAt =
      veldix::kHeaderBytes + veldix::kTopicRecordBytes * header.topicCount;
  if (data.size() < tablesAt) {
    std::fprintf(stderr, "hostile_index: %s is cut short\n", argv[1]);
    return 1;
  }
  std::vector<veldix::TopicEntry> topics;
  for (size_t i = 0; i < header.topicCount; ++i) {
    topics.push_back(veldix::decodeTopicRecord(bytes + veldix::kHeaderBytes +
                                               veldix::kTopicRecordBytes * i));
  }
  // The table section as it is, fillers included: records numbered 0 draw
  // no fillers of their own.
  std::vector<veldix::TableEntry> tables;
  for (size_t at = tablesAt; at + veldix::kTableRecordBytes <= data.size();
       at += veldix::kTableRecordBytes) {
    tables.push_back(veldix::decodeTableRecord(bytes + at));
  }
  const std::string folder = argv[2];
  constexpr uint16_t kLongTopic = 65000;

  std::vector<veldix::TopicEntry> reversed(topics.rbegin(), topics.rend());
  std::vector<veldix::TopicEntry> repeated;
  if (!topics.empty()) {
    veldix::TopicEntry one = topics[0];
    one.lineCount = kLongTopic;
    repeated.assign(65535, one);
  }
  veldix::IndexHeader repeatedHeader{static_cast<uint16_t>(repeated.size()), 0};
  std::vector<veldix::TopicEntry> overlapping = topics;
  for (veldix::TopicEntry& topic : overlapping) topic.lineCount = kLongTopic;
  if (!writeIndex(folder + "/reversed.idx", header, reversed, tables) ||
      !writeIndex(folder + "/repeated.idx", repeatedHeader, repeated, {}) ||
      !writeIndex(folder + "/overlapping.idx", header, overlapping, tables)) {
    std::fprintf(stderr, "hostile_index: cannot write into %s\n", folder.c_str());
    return 1;
  }

  std::map<int, int> perInterrupt;
  for (const veldix::TopicEntry& topic : topics) ++perInterrupt[topic.intNo];
  int busiest = 0;
  int most = 0;
  for (const auto& [number, count] : perInterrupt) {
    if (count > most) {
      busiest = number;
      most = count;
    }
  }
  std::printf("%02X %d\n", busiest, most);
  return 0;
}
