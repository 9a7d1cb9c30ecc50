#include "site/site.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <queue>
#include <utility>
#include <vector>

#include "site/back_links.h"
#include "site/html.h"
#include "site/page_chrome.h"
#include "site/part_writer.h"
#include "site/search_data.h"
#include "site/site_assets.h"
#include "site/site_dir.h"
#include "site/site_file.h"
#include "site/site_links.h"

namespace veldix {
namespace {

// What the page titles call the list: its title line, or this where the
// list has none.
constexpr char kUntitled[] = "Interrupt list";

// What the pages written side by side hold, together, before they write.
constexpr size_t kListPagesBuffer = 2 * 1024 * 1024;

// Writes the files of a site one after another: the fixed files, the
// search data, the front page, the interrupt, section and category pages,
// and the table index.
class SiteWriter {
 public:
  SiteWriter(const SiteInput& input, SiteFolder* folder, const SitePlan& plan,
             const BackLinks& backLinks)
      : input_(input),
        folder_(folder),
        plan_(plan),
        links_(plan_),
        parts_(input, plan_, backLinks) {
    listTextUtf8(input.title, &title_);
    if (title_.empty()) title_ = kUntitled;
  }

  bool writeAll(std::string* err) {
    if (!writeWhole(kSiteStyle, kSiteStyleText, err)) return false;
    if (!writeWhole(kSiteScript, kSiteScriptText, err)) return false;
    if (!writeWhole(kSiteNavScript, kSiteNavScriptText, err)) return false;
    if (!writeSearchData(err)) return false;
    if (!writeIndexPage(err)) return false;
    if (!writeListPages(err)) return false;
    for (const CategoryPage& page : plan_.categories) {
      if (!writeCategoryPage(page, err)) return false;
    }
    return writeTablesPage(err);
  }

 private:
  std::unique_ptr<SiteFile> open(const std::string& name, std::string* err) {
    std::unique_ptr<WriteFile> file = folder_->createFile(name, err);
    if (!file) return nullptr;
    return std::make_unique<SiteFile>(std::move(file), name, &buffer_);
  }

  bool writeWhole(const char* name, const char* text, std::string* err) {
    std::unique_ptr<SiteFile> file = open(name, err);
    if (!file) return false;
    file->text() = text;
    return file->finish(err);
  }

  bool writeSearchData(std::string* err) {
    return veldix::writeSearchData(
        input_, links_,
        [this](const std::string& name, std::string* err) { return open(name, err); },
        err);
  }

  // The start of a page: head, header, and <main>.
  void appendOpening(std::string* out, const std::string& title, std::string_view file,
                     std::optional<size_t> page) const {
    appendHead(out, title);
    appendHeader(out, plan_, file, page);
    *out += "<main>\n";
  }

  void appendClosing(std::string* out, std::string_view file,
                     std::optional<size_t> page) const {
    *out += "</main>\n";
    appendTail(out, plan_, file, page);
  }

  // One topic in a list of topics, linked from `fromFile`: selector, then
  // its title line.
  void appendTopicItem(std::string* out, size_t topic, std::string_view fromFile) const {
    const SiteTopic& t = input_.topics[topic];
    *out += "<li><a ";
    appendHref(out, links_.topic(topic, fromFile));
    *out += ">";
    appendHtmlEscaped(out, t.selector);
    *out += "</a> ";
    size_t column = 0;
    appendHtmlListText(out, t.title, &column);
    *out += "</li>\n";
  }

  bool appendTopicList(SiteFile* file, const std::vector<size_t>& topics,
                       std::string_view fromFile, std::string* err) const {
    std::string& out = file->text();
    out += "<ul class=\"topics\">\n";
    for (size_t topic : topics) {
      appendTopicItem(&out, topic, fromFile);
      if (!file->flushIfFull(err)) return false;
    }
    out += "</ul>\n";
    return true;
  }

  bool writeIndexPage(std::string* err) {
    std::unique_ptr<SiteFile> file = open(kSiteIndexPage, err);
    if (!file) return false;
    std::string& out = file->text();
    appendOpening(&out, title_, kSiteIndexPage, std::nullopt);
    out += "<h1>";
    if (!input_.title.empty()) {
      out += "<span class=\"line\">";
      size_t column = 0;
      appendHtmlListText(&out, input_.title, &column);
      out += "</span>";
    } else {
      out += kUntitled;
    }
    out += "</h1>\n";
    for (size_t p = 0; p < input_.parts.size(); ++p) {
      if (input_.parts[p].kind == SitePart::Kind::kFront &&
          !parts_.append(file.get(), p, err))
        return false;
    }

    out += "<nav class=\"contents\">\n<p>Interrupts:";
    for (const SitePage& page : plan_.pages) {
      out += " <a href=\"#int-" + hex2(page.intNo) + "\">" + hex2(page.intNo) + "</a>";
    }
    out += "</p>\n";
    bool anySection = false;
    for (size_t p = 0; p < input_.parts.size(); ++p) {
      const SitePart& part = input_.parts[p];
      if (part.kind != SitePart::Kind::kSection) continue;
      out += anySection ? ", " : "<p>Sections: ";
      anySection = true;
      out += "<a href=\"";
      out += plan_.parts[p].file;
      out += "#" + plan_.parts[p].anchor + "\">";
      appendSectionName(&out, part);
      out += "</a>";
    }
    if (anySection) out += "</p>\n";
    out += "<p>Categories: ";
    for (size_t k = 0; k < plan_.categories.size(); ++k) {
      const CategoryPage& page = plan_.categories[k];
      if (k > 0) out += ", ";
      out += "<a href=\"" + page.file + "\">";
      parts_.appendCategoryName(&out, page.category);
      out += "</a> (" + std::to_string(page.topics.size()) + ")";
    }
    out += "</p>\n<p><a href=\"";
    out += kSiteTablesPage;
    out += "\">Every table, by number</a> (" + std::to_string(input_.tables.size()) +
           ")</p>\n</nav>\n";

    for (const SitePage& page : plan_.pages) {
      out += "<h2 id=\"int-" + hex2(page.intNo) + "\"><a href=\"" + page.file +
             "\">INT " + hex2(page.intNo) + "</a></h2>\n";
      if (!appendTopicList(file.get(), page.topics, kSiteIndexPage, err)) return false;
    }
    appendClosing(&out, kSiteIndexPage, std::nullopt);
    return file->finish(err);
  }

  // A page that shows parts of the list, written while the list is walked.
  struct ListPage {
    std::string file;
    std::optional<size_t> page;  // an interrupt's; none for the sections
    std::vector<size_t> parts;   // what it shows, in its order
    size_t next = 0;
    std::unique_ptr<WriteFile> made;  // created in order, written from its first part
    std::unique_ptr<std::string> buffer;
    std::unique_ptr<SiteFile> out;
  };

  bool hasSections() const {
    for (const SitePart& part : input_.parts) {
      if (part.kind == SitePart::Kind::kSection) return true;
    }
    return false;
  }

  // The interrupt pages and the page of every "!" section, written side by
  // side: their parts are taken in list order across the pages, so that
  // the list is read front to back once, however its topics are spread
  // over the interrupts. Each page keeps its own order of parts. A page
  // takes a buffer when its first part comes and gives it back with its
  // last, so that pages one after another in the list share one.
  bool writeListPages(std::string* err) {
    std::vector<ListPage> pages(plan_.pages.size() + (hasSections() ? 1 : 0));
    for (size_t k = 0; k < pages.size(); ++k) {
      ListPage& page = pages[k];
      if (k < plan_.pages.size()) {
        page.page = k;
        page.file = plan_.pages[k].file;
        for (size_t topic : plan_.pages[k].topics)
          page.parts.push_back(plan_.topics[topic].part);
      } else {
        page.file = kSectionsPage;
        for (size_t p = 0; p < input_.parts.size(); ++p) {
          if (input_.parts[p].kind == SitePart::Kind::kSection) page.parts.push_back(p);
        }
      }
      page.made = folder_->createFile(page.file, err);
      if (!page.made) return false;
    }
    size_t held = 0;  // the text the open pages hold, all told
    // The page whose next part comes first in the list, until none is left.
    using Next = std::pair<size_t, size_t>;  // part, page
    std::priority_queue<Next, std::vector<Next>, std::greater<Next>> due;
    for (size_t k = 0; k < pages.size(); ++k) {
      if (pages[k].parts.empty()) {
        if (!startPage(&pages[k], &held, err) || !finishPage(&pages[k], &held, err))
          return false;
      } else {
        due.emplace(pages[k].parts[0], k);
      }
    }
    while (!due.empty()) {
      auto [part, k] = due.top();
      due.pop();
      ListPage& page = pages[k];
      if (!page.out && !startPage(&page, &held, err)) return false;
      held -= page.buffer->size();
      if (!parts_.append(page.out.get(), part, err)) return false;
      held += page.buffer->size();
      if (++page.next < page.parts.size()) {
        due.emplace(page.parts[page.next], k);
      } else if (!finishPage(&page, &held, err)) {
        return false;
      }
      if (held > kListPagesBuffer) {
        for (ListPage& open : pages) {
          if (open.out && !open.out->flush(err)) return false;
        }
        held = 0;
      }
    }
    return true;
  }

  // A page's opening, in a buffer from the pool.
  bool startPage(ListPage* page, size_t* held, std::string* err) {
    if (pool_.empty()) {
      page->buffer = std::make_unique<std::string>();
    } else {
      page->buffer = std::move(pool_.back());
      pool_.pop_back();
    }
    page->out =
        std::make_unique<SiteFile>(std::move(page->made), page->file, page->buffer.get());
    if (!writePageOpening(page, err)) return false;
    *held += page->buffer->size();
    return true;
  }

  // Closes a page once its last part is written; its buffer goes back.
  bool finishPage(ListPage* page, size_t* held, std::string* err) {
    appendClosing(&page->out->text(), page->file, page->page);
    *held -= std::min(*held, page->buffer->size());
    if (!page->out->finish(err)) return false;
    page->out.reset();
    pool_.push_back(std::move(page->buffer));
    return true;
  }

  bool writePageOpening(ListPage* page, std::string* err) {
    std::string& out = page->out->text();
    if (!page->page) {
      appendOpening(&out, std::string("Sections") + kDash + title_, kSectionsPage,
                    std::nullopt);
      out += "<h1>Sections</h1>\n";
      return true;
    }
    const SitePage& p = plan_.pages[*page->page];
    std::string name = "INT " + hex2(p.intNo);
    appendOpening(&out, name + kDash + title_, p.file, page->page);
    out += "<h1>" + name + "</h1>\n<nav class=\"toc\" aria-label=\"Topics\">\n";
    if (!appendTopicList(page->out.get(), p.topics, p.file, err)) return false;
    out += "</nav>\n";
    return true;
  }

  bool writeCategoryPage(const CategoryPage& page, std::string* err) {
    std::unique_ptr<SiteFile> file = open(page.file, err);
    if (!file) return false;
    std::string& out = file->text();
    std::string heading = "Category ";
    parts_.appendCategoryName(&heading, page.category);
    // The head's title is text, not markup: the name again, unescaped.
    std::string title = "Category ";
    if (page.category == 0) {
      title += "none";
    } else {
      listTextUtf8(std::string_view(&page.category, 1), &scratch_);
      title += scratch_;
      listTextUtf8(input_.categoryNames[static_cast<uint8_t>(page.category)], &scratch_);
      if (!scratch_.empty()) title += ": " + scratch_;
    }
    appendOpening(&out, title + kDash + title_, page.file, std::nullopt);
    out += "<h1>" + heading + "</h1>\n";
    if (!appendTopicList(file.get(), page.topics, page.file, err)) return false;
    appendClosing(&out, page.file, std::nullopt);
    return file->finish(err);
  }

  bool writeTablesPage(std::string* err) {
    std::unique_ptr<SiteFile> file = open(kSiteTablesPage, err);
    if (!file) return false;
    std::string& out = file->text();
    appendOpening(&out, std::string("Tables") + kDash + title_, kSiteTablesPage,
                  std::nullopt);
    out += "<h1>Tables</h1>\n<ul class=\"tables\">\n";
    std::vector<size_t> byNumber;
    for (const auto& [number, table] : plan_.tableByNumber) byNumber.push_back(table);
    for (size_t table : byNumber) {
      const TablePlace& place = plan_.tables[table];
      if (!place.shown) continue;
      const SiteTable& t = input_.tables[table];
      out += "<li><a ";
      appendHref(&out, links_.table(table, kSiteTablesPage));
      out += ">#" + (t.digits.empty() ? std::to_string(t.number) : t.digits) + "</a> ";
      size_t column = 0;
      appendHtmlListText(&out, t.caption, &column);
      out += " <span class=\"in\">in ";
      if (place.topic) {
        parts_.appendReferrer(&out, Referrer{Referrer::Kind::kTopic, *place.topic},
                              kSiteTablesPage);
      } else {
        parts_.appendReferrer(&out, Referrer{Referrer::Kind::kPart, place.part},
                              kSiteTablesPage);
      }
      out += "</span></li>\n";
      if (!file->flushIfFull(err)) return false;
    }
    out += "</ul>\n";
    appendClosing(&out, kSiteTablesPage, std::nullopt);
    return file->finish(err);
  }

  const SiteInput& input_;
  SiteFolder* folder_;
  const SitePlan& plan_;
  SiteLinks links_;
  PartWriter parts_;
  std::string title_;   // the list's title as text, for the pages' <title>
  std::string buffer_;  // the text of the file being written
  // Buffers of the pages written side by side, for the next to take.
  std::vector<std::unique_ptr<std::string>> pool_;
  std::string scratch_;
};

}  // namespace

int writeSite(FileSystem& fs, const SiteInput& input, const std::string& dir,
              std::string* err) {
  SiteTarget target;
  if (!checkSiteTarget(fs, dir, &target, err)) return 1;
  SitePlan plan = planSite(input);
  BackLinks backLinks;
  if (!backLinks.collect(input, plan, err)) return 1;
  SiteFolder folder(fs);
  if (!folder.create(target, err)) return 1;
  SiteWriter writer(input, &folder, plan, backLinks);
  if (!writer.writeAll(err)) return 1;
  std::string warning;
  if (!folder.place(target, err, &warning)) return 1;
  *err += warning;
  return 0;
}

}  // namespace veldix
