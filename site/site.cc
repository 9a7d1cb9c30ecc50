#include "site/site.h"

#include <memory>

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
    for (size_t page = 0; page < plan_.pages.size(); ++page) {
      if (!writeInterruptPage(page, err)) return false;
    }
    if (!writeSectionsPage(err)) return false;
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

  bool writeInterruptPage(size_t pageIndex, std::string* err) {
    const SitePage& page = plan_.pages[pageIndex];
    std::unique_ptr<SiteFile> file = open(page.file, err);
    if (!file) return false;
    std::string& out = file->text();
    std::string name = "INT " + hex2(page.intNo);
    appendOpening(&out, name + kDash + title_, page.file, pageIndex);
    out += "<h1>" + name + "</h1>\n<nav class=\"toc\" aria-label=\"Topics\">\n";
    if (!appendTopicList(file.get(), page.topics, page.file, err)) return false;
    out += "</nav>\n";
    for (size_t topic : page.topics) {
      if (!parts_.append(file.get(), plan_.topics[topic].part, err)) return false;
    }
    appendClosing(&out, page.file, pageIndex);
    return file->finish(err);
  }

  bool hasSections() const {
    for (const SitePart& part : input_.parts) {
      if (part.kind == SitePart::Kind::kSection) return true;
    }
    return false;
  }

  // Every "!" section in list order, each under its name.
  bool writeSectionsPage(std::string* err) {
    if (!hasSections()) return true;
    std::unique_ptr<SiteFile> file = open(kSectionsPage, err);
    if (!file) return false;
    std::string& out = file->text();
    appendOpening(&out, std::string("Sections") + kDash + title_, kSectionsPage,
                  std::nullopt);
    out += "<h1>Sections</h1>\n";
    for (size_t p = 0; p < input_.parts.size(); ++p) {
      if (input_.parts[p].kind == SitePart::Kind::kSection &&
          !parts_.append(file.get(), p, err))
        return false;
    }
    appendClosing(&out, kSectionsPage, std::nullopt);
    return file->finish(err);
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
