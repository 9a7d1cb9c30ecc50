#include "site/link_finder.h"

namespace veldix {

bool LinkFinder::resolve(const TextReference& ref, std::optional<size_t> topic,
                         TextLink* link) const {
  if (ref.kind == TextReference::Kind::kTable) {
    std::optional<size_t> table = plan_.findTable(ref.table);
    if (!table || !plan_.tables[*table].shown) return false;
    link->kind = TextLink::Kind::kTable;
    link->index = *table;
    return true;
  }
  if (!input_.resolve) return false;
  // Outside a topic a reference must name its interrupt.
  if (!topic && ref.selector.anyInterrupt) return false;
  std::optional<size_t> target = input_.resolve(ref, topic.value_or(0));
  if (!target || *target >= input_.topics.size()) return false;
  link->kind = TextLink::Kind::kTopic;
  link->index = *target;
  return true;
}

size_t LinkFinder::cutPoint() const {
  // After the last comma of a SeeAlso list, or the last blank elsewhere
  // that does not follow "INT"; with neither, the whole piece.
  std::string_view text = pending_;
  bool seeAlso = state_.seeAlsoLine;
  if (!state_.continued) {
    size_t start = text.find_first_not_of(" \t");
    seeAlso =
        start != std::string_view::npos &&
        (text.compare(start, 8, "SeeAlso:") == 0 || (state_.inSeeAlso && start > 0));
  }
  for (size_t i = text.size(); i > 0; --i) {
    char c = text[i - 1];
    if (seeAlso ? c == ',' : (c == ' ' || c == '\t')) {
      if (!seeAlso && i >= 4 && text.substr(i - 4, 3) == "INT") continue;
      return i;
    }
  }
  return text.size();
}

}  // namespace veldix
