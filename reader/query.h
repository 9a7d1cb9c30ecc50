// What a lookup asks, read from the list's own notations, and which topics
// fit it, best first. Plain functions on plain structs, for the reader and
// for anything else that resolves a reference to a topic or a table.
//
// Accepted forms, values hexadecimal, each may end in "h" or start with
// "0x":
//   21  21/44  21/44/01  INT, then AH and AL
//   2144  214401         a separator's digits: exactly four or six are INT,
//                        AH and AL ("0021" is INT 00, AH 21); one or two are
//                        an interrupt; any other count is refused
//   INT 21/AX=4401h      "INT" before the interrupt; REG=VALUE after a slash
//   AX=4401  SI=4F52     REG=VALUE words anywhere: AH AL BH BL CH CL DH DL
//                        (a byte), AX BX CX DX (both halves), SI DI (a word)
// Without an interrupt ("AX=4401") every interrupt is asked about.
// Tables: "#0016", "0016", "16" and five-digit numbers, in decimal.
#ifndef VELDIX_READER_QUERY_H_
#define VELDIX_READER_QUERY_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "index/format.h"
#include "index/registers.h"

namespace veldix {

struct Selector {
  bool anyInterrupt = false;
  uint8_t intNo = 0;
  RegisterValues registers;
};

Selector selectorOf(const TopicEntry& topic);

// Words as the command line gives them; a word may hold several forms
// separated by blanks. False with *problem saying why.
bool parseSelector(const std::vector<std::string>& words, Selector* selector,
                   std::string* problem);
// The same for words that stand in a text already, without copying them.
bool parseSelector(std::span<const std::string_view> words, Selector* selector,
                   std::string* problem);

// A reference pasted whole as the list writes it, quoted name included
// (AX=4402h"DOS 2+", which the shell may hand over in pieces): the words
// without the name, and the name between the quotes. False with *problem
// for a quote that is not closed.
bool takeQuotedName(const std::vector<std::string>& words, std::vector<std::string>* rest,
                    std::string* name, std::string* problem);

bool parseTableNumber(std::string_view text, int64_t* number, std::string* problem);

// A reference as the list writes one ("INT 2F/AX=1234h", "AX=4B00h",
// "21/44/01", "#0123"): a table or a topic selector.
struct Reference {
  bool isTable = false;
  int64_t table = 0;
  Selector selector;
};
bool parseReference(std::string_view text, Reference* reference, std::string* problem);

// A topic fits when it is for the interrupt asked (any, when none is) and
// every register it names is either not asked or has the value asked.
// Without an interrupt, a topic must also name a register asked.
bool topicFits(const TopicEntry& topic, const Selector& query);

// Registers counted as a separator names them: AH, AL, BH, BL, CH, CL,
// DH, DL one each; BX, CX and DX (both halves given), SI and DI once.
int namedRegisters(uint16_t mask);

// Where a fitting topic stands in rankTopics' order: by the registers asked
// that it names (more first), then by those it names that were not asked
// (fewer first), then by its place in the list.
struct TopicRank {
  int askedNamed = 0;
  int otherNamed = 0;
  size_t index = 0;
};
bool ranksBefore(const TopicRank& a, const TopicRank& b);

// The rank of topic `index`; false when it does not fit the query (or,
// with `exact`, names other registers than those asked).
bool rankTopic(const TopicEntry& topic, size_t index, const Selector& query, bool exact,
               TopicRank* rank);

// The fitting topics' indexes, best first: more of the registers asked
// named, then fewer of those not asked, then list order. With `exact`,
// only the topics that name exactly the registers asked.
std::vector<size_t> rankTopics(const std::vector<TopicEntry>& topics,
                               const Selector& query, bool exact);

// The form to look a topic up by: "21/44/01", "10/4F/02 BX=1234",
// "10 SI=4F52"; without an interrupt "AH=44 AL=01".
std::string selectorText(const Selector& selector);

// "INT 21 AH=44 AL=01", for messages; without an interrupt "AH=44 AL=01".
std::string describeSelector(const Selector& selector);

}  // namespace veldix

#endif  // VELDIX_READER_QUERY_H_
