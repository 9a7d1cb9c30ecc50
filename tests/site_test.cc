// Whole sites, from lists compiled on the fake platform: every link lands on
// a page and an anchor, every topic and table is there once, and no list
// text turns into markup.
#include "site/site.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "site/site_input.h"
#include "tests/test_support.h"
#include "text/display.h"

namespace veldix {
namespace {

std::string sample(const std::string& name) {
  std::ifstream in(std::string(VELDIX_SOURCE_DIR) + "/examples/" + name,
                   std::ios::binary);
  EXPECT_TRUE(in) << name;
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// One page read back: its tags must nest, and it gives its ids and links.
struct Page {
  std::vector<std::string> ids;
  std::vector<std::string> hrefs;
  std::vector<std::string> srcs;
  std::string problem;  // the first fault in the markup, if any
  int topicSections = 0;
};

std::string attribute(const std::string& tag, const std::string& name) {
  size_t at = tag.find(" " + name + "=\"");
  if (at == std::string::npos) return "";
  size_t start = at + name.size() + 3;
  return tag.substr(start, tag.find('"', start) - start);
}

Page readPage(const std::string& html) {
  static const std::set<std::string> kVoid = {"meta", "link", "input", "br"};
  Page page;
  std::vector<std::string> open;
  for (size_t at = html.find('<'); at != std::string::npos; at = html.find('<', at + 1)) {
    size_t end = html.find('>', at);
    if (end == std::string::npos) {
      page.problem = "a tag that does not end";
      break;
    }
    std::string tag = html.substr(at, end - at + 1);
    if (tag.rfind("<!DOCTYPE", 0) == 0) continue;
    bool closing = tag[1] == '/';
    size_t nameEnd = tag.find_first_of(" >", 1);
    std::string name = tag.substr(closing ? 2 : 1, nameEnd - (closing ? 2 : 1));
    if (closing) {
      if (open.empty() || open.back() != name) {
        page.problem =
            "</" + name + "> closes " + (open.empty() ? "nothing" : open.back());
        break;
      }
      open.pop_back();
      continue;
    }
    static const std::set<std::string> kKnown = {
        "html",    "head",  "meta", "title", "link", "body",   "header", "nav",
        "div",     "input", "ul",   "li",    "main", "h1",     "h2",     "h3",
        "section", "pre",   "a",    "span",  "p",    "footer", "script"};
    if (kKnown.count(name) == 0) {
      page.problem = "a tag the site does not write: " + tag;
      break;
    }
    if (name == "script" && html.compare(end + 1, 9, "</script>") != 0) {
      page.problem = "a script element with content";
      break;
    }
    if (std::string id = attribute(tag, "id"); !id.empty()) page.ids.push_back(id);
    if (std::string href = attribute(tag, "href"); !href.empty())
      page.hrefs.push_back(href);
    if (std::string src = attribute(tag, "src"); !src.empty()) page.srcs.push_back(src);
    if (tag == "<section class=\"topic\">") ++page.topicSections;
    if (kVoid.count(name) == 0) open.push_back(name);
  }
  if (page.problem.empty() && !open.empty())
    page.problem = "<" + open.back() + "> is not closed";
  for (unsigned char c : html) {
    if ((c < 0x20 && c != '\n') || c == 0x7F) {
      page.problem = "a raw control byte";
      break;
    }
  }
  return page;
}

// The lines of a list as the pages show them: framed as the compiler
// frames them, a last line of only the end-of-file byte left out, each
// shown by the one rule for list text.
std::multiset<std::string> listLines(const std::string& list) {
  std::multiset<std::string> lines;
  size_t at = 0;
  while (at < list.size()) {
    size_t cr = list.find('\r', at);
    std::string line =
        list.substr(at, cr == std::string::npos ? std::string::npos : cr - at);
    bool last = cr == std::string::npos || cr + 2 >= list.size();
    at = cr == std::string::npos ? list.size() : cr + 2;
    if (last && line == "\x1A") break;
    std::string shown;
    appendListText(&shown, line);
    lines.insert(shown);
  }
  return lines;
}

std::string unescaped(std::string_view html) {
  std::string out;
  static const std::pair<const char*, char> kEntities[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}};
  for (size_t i = 0; i < html.size();) {
    if (html[i] == '<') {
      i = html.find('>', i) + 1;
      continue;
    }
    bool entity = false;
    for (const auto& [name, c] : kEntities) {
      if (html.compare(i, std::strlen(name), name) == 0) {
        out.push_back(c);
        i += std::strlen(name);
        entity = true;
        break;
      }
    }
    if (!entity) out.push_back(html[i++]);
  }
  return out;
}

// The list text of a page: the lines of its <pre class="list ..."> blocks
// and the title lines its headings show.
void listTextOf(const std::string& html, std::multiset<std::string>* lines) {
  for (size_t at = html.find("<pre class=\"list"); at != std::string::npos;
       at = html.find("<pre class=\"list", at + 1)) {
    size_t start = html.find('>', at) + 1;
    if (html[start] == '\n') ++start;  // as a browser drops it
    std::string text = unescaped(
        std::string_view(html).substr(start, html.find("</pre>", start) - start));
    if (!text.empty() && text.back() == '\n') text.pop_back();
    size_t from = 0;
    while (true) {
      size_t end = text.find('\n', from);
      lines->insert(
          text.substr(from, end == std::string::npos ? std::string::npos : end - from));
      if (end == std::string::npos) break;
      from = end + 1;
    }
  }
  for (size_t at = html.find("<span class=\"line\">"); at != std::string::npos;
       at = html.find("<span class=\"line\">", at + 1)) {
    size_t start = at + std::strlen("<span class=\"line\">");
    lines->insert(unescaped(
        std::string_view(html).substr(start, html.find("</span>", start) - start)));
  }
}

FileChoice sampleChoice() {
  FileChoice choice;
  choice.listOption = "INTERRUP.LST";
  choice.indexOption = "INTERRUP.IDX";
  return choice;
}

struct Site {
  std::string list;  // the list's bytes
  int status = 0;
  std::string err;
  FakePlatform fs;
  SiteSource source;
  std::map<std::string, std::string> files;  // name to contents
  std::map<std::string, Page> pages;

  const std::string& file(const std::string& name) { return files[name]; }
};

// Compiles `list`, reads it and its index through the reader and writes its site to
// "site" on the fake.
void buildSite(const std::string& list, Site* site) {
  site->list = list;
  Compiled compiled = compileList(list, RunOptions(), &site->fs);
  ASSERT_EQ(compiled.status, 0) << compiled.output;
  ASSERT_TRUE(compiled.written);
  std::string err;
  ASSERT_TRUE(openSiteSource(site->fs, sampleChoice(), &site->source, &err)) << err;
  site->status = writeSite(site->fs, site->source.input, "site", &site->err);
  for (const auto& [path, file] : site->fs.files) {
    if (path.rfind("site/", 0) != 0) continue;
    std::string name = path.substr(5);
    site->files[name] = file.data;
    if (name.size() > 5 && name.compare(name.size() - 5, 5, ".html") == 0) {
      site->pages[name] = readPage(file.data);
    }
  }
}

// What every site must be: sound pages, links that land, unique anchors.
void checkSite(Site& site) {
  ASSERT_EQ(site.status, 0) << site.err;
  ASSERT_TRUE(site.pages.count("index.html"));
  for (const char* name : {"style.css", "search.js", "search-meta.js", ".veldix-site"}) {
    EXPECT_TRUE(site.files.count(name)) << name;
  }
  for (const auto& [name, page] : site.pages) {
    SCOPED_TRACE(name);
    EXPECT_EQ(page.problem, "");
    std::set<std::string> ids(page.ids.begin(), page.ids.end());
    EXPECT_EQ(ids.size(), page.ids.size()) << "an id repeats";
    for (const std::string& src : page.srcs) {
      EXPECT_TRUE(site.files.count(src)) << "script " << src;
    }
    for (const std::string& href : page.hrefs) {
      EXPECT_EQ(href.find(':'), std::string::npos) << "a link out of the site: " << href;
      size_t hash = href.find('#');
      std::string target = hash == 0 ? name : href.substr(0, hash);
      auto it = site.pages.find(target);
      if (target == "style.css") continue;
      ASSERT_NE(it, site.pages.end()) << "no page for " << href;
      if (hash != std::string::npos) {
        const std::vector<std::string>& there = it->second.ids;
        EXPECT_NE(std::find(there.begin(), there.end(), href.substr(hash + 1)),
                  there.end())
            << "no anchor for " << href;
      }
    }
  }
  // Every topic is on one page, once; every table has one anchor.
  int sections = 0;
  std::map<std::string, int> tableAnchors;
  for (const auto& [name, page] : site.pages) {
    sections += page.topicSections;
    for (const std::string& id : page.ids) {
      if (id.size() > 1 && id[0] == 't') ++tableAnchors[id];
    }
  }
  EXPECT_EQ(sections, static_cast<int>(site.source.input.topics.size()));
  // Every table is on one page, once, by each spelling of its number.
  for (const SiteTable& table : site.source.input.tables) {
    for (const char* format : {"t%04u", "t%05u"}) {
      char anchor[16];
      std::snprintf(anchor, sizeof anchor, format, table.number);
      EXPECT_EQ(tableAnchors[anchor], 1) << anchor;
    }
  }
  // Every line of the list is in the list text of the pages once.
  std::multiset<std::string> expected = listLines(site.list);
  std::multiset<std::string> shown;
  for (const auto& [name, text] : site.files) {
    if (site.pages.count(name)) listTextOf(text, &shown);
  }
  EXPECT_EQ(shown, expected);
  // The search data names each topic and table once: a row each in the
  // files of documents.
  size_t rows = 0;
  for (const auto& [name, text] : site.files) {
    if (!name.starts_with("search-docs-")) continue;
    ++rows;
    for (size_t at = text.find("\\n"); at != std::string::npos;
         at = text.find("\\n", at + 1))
      ++rows;
  }
  EXPECT_EQ(rows, site.source.input.topics.size() + site.source.input.tables.size());
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(Site, TheSampleListIsWholeAndCrossLinked) {
  Site site;
  buildSite(sample("INTERRUP.LST"), &site);
  checkSite(site);
  EXPECT_EQ(site.source.input.topics.size(), 55u);
  const std::string& int21 = site.file("int-21.html");
  // SeeAlso within the interrupt, to another one, and a table.
  EXPECT_TRUE(contains(int21, "SeeAlso: <a href=\"#21-44-00\">AX=4400h</a>"));
  EXPECT_TRUE(contains(site.file("int-05.html"),
                       "SeeAlso: <a href=\"int-17.html#17-00\">INT 17/AH=00h</a>"));
  EXPECT_TRUE(
      contains(site.file("int-67.html"),
               "<a href=\"int-2F.html#2F-11-00-BX-4E45\">INT 2F/AX=1100h/BX=4E45h</a>"));
  EXPECT_TRUE(contains(site.file("int-1A.html"),
                       "<a href=\"#1A-B0-01-DX-5452\">AX=B001h/DX=5452h</a>"));
  EXPECT_TRUE(contains(site.file("int-05.html"), "(see <a href=\"#t0001\">#0001</a>)"));
  // What names no topic of the list stays text.
  EXPECT_TRUE(contains(int21, "SeeAlso: AH=06h,AH=08h\n"));
  EXPECT_TRUE(contains(site.file("int-20.html"), "SeeAlso: INT 21/AH=4Ch\n"));
  // A table's anchor stands on its first line: the marker line, or the
  // heading line before a marker at the end of a line.
  EXPECT_TRUE(contains(
      int21, "<span id=\"t0016\"></span><span id=\"t00016\"></span>(Table 0016)\n"));
  EXPECT_TRUE(contains(int21,
                       "<span id=\"t0015\"></span><span id=\"t00015\"></span>Bitfields "
                       "for access and sharing"));
  // Headings name the selector and show the title line; the separator
  // line shows with its category's name, from the list's key.
  EXPECT_TRUE(contains(
      int21,
      "<div class=\"sep\"><pre class=\"list sep\">--------D-214401-----------------------"
      "------------------------------</pre><span class=\"category\">Category D: DOS "
      "kernel</span></div>\n<h2 id=\"21-44-01\"><a class=\"selector\" "
      "href=\"#21-44-01\">21/44/01</a> \xE2\x80\x94 <span class=\"line\">INT 21 - DOS 2+ "
      "- IOCTL - "
      "SET "
      "DEVICE INFORMATION</span></h2>\n"));
  // What refers to a topic and a table.
  EXPECT_TRUE(contains(
      int21, "<p class=\"refs\">Referenced by: <a href=\"#21-35\">21/35</a></p>"));
  EXPECT_TRUE(contains(site.file("int-05.html"),
                       "<a href=\"#t0001\">Table 0001</a>: Referenced by: <a "
                       "href=\"#05\">05</a></p>"));
  // Pages in order, linked both ways; the first has no previous one.
  EXPECT_TRUE(contains(int21, "<a rel=\"prev\" href=\"int-20.html\">"));
  EXPECT_TRUE(contains(int21, "<a rel=\"next\" href=\"int-2F.html\">"));
  EXPECT_FALSE(contains(site.file("int-00.html"), "rel=\"prev\""));
  EXPECT_FALSE(contains(site.file("int-DC.html"), "rel=\"next\""));
  // The front page: the list's title and front matter, the sections in
  // list order, the categories by name, each topic once.
  const std::string& index = site.file("index.html");
  EXPECT_TRUE(
      contains(index, "<title>Interrupt List  Release 7   Last change 2/9/26</title>"));
  EXPECT_TRUE(contains(index,
                       "<h1><span class=\"line\">Interrupt List  Release 7   Last "
                       "change 2/9/26</span></h1>\n<pre class=\"list\">\nCopyright"));
  EXPECT_TRUE(contains(
      index,
      "<p>Sections: <a href=\"sections.html#section-1\">Note</a>, <a "
      "href=\"sections.html#section-2\">Section: DOS kernel</a>, <a "
      "href=\"sections.html#section-3\">Section: resident programs and drivers</a>, <a "
      "href=\"sections.html#section-4\">Contributors</a></p>"));
  EXPECT_TRUE(contains(index, "<a href=\"cat-D.html\">D: DOS kernel</a> (15)"));
  EXPECT_TRUE(
      contains(index, "<h2 id=\"int-21\"><a href=\"int-21.html\">INT 21</a></h2>"));
  EXPECT_TRUE(
      contains(index,
               "<li><a href=\"int-21.html#21-44-01\">21/44/01</a> INT 21 - DOS 2+ - "
               "IOCTL - SET DEVICE INFORMATION</li>"));
  size_t listed = 0;
  for (size_t at = index.find("<li>"); at != std::string::npos;
       at = index.find("<li>", at + 1)) {
    ++listed;
  }
  EXPECT_EQ(listed, site.source.input.topics.size()) << "each topic once";
  EXPECT_TRUE(contains(site.file("cat-D.html"), "<h1>Category D: DOS kernel</h1>"));
  EXPECT_TRUE(contains(site.file("sections.html"),
                       "<pre class=\"list\">\nHarwen Loft, Imre Tollan"));
  // Each interrupt page opens with its contents.
  EXPECT_LT(int21.find("<nav class=\"toc\""), int21.find("<section class=\"topic\">"));
  // The table index: number, caption, the topic it stands in.
  EXPECT_TRUE(contains(
      site.file("tables.html"),
      "<li><a href=\"int-05.html#t0001\">#0001</a> Values for print screen "
      "status: <span class=\"in\">in <a href=\"int-05.html#05\">05</a></span></li>"));
}

TEST(Site, TheFiveDigitSampleLinksItsTables) {
  Site site;
  buildSite(sample("five-digit/INTERRUP.LST"), &site);
  checkSite(site);
  const std::string& int10 = site.file("int-10.html");
  // Anchors in the list's own digits; the other spelling lands there too.
  EXPECT_TRUE(contains(int10, "(see <a href=\"#t01680\">#01680</a>)"));
  EXPECT_TRUE(contains(
      int10, "<span id=\"t01678\"></span><span id=\"t1678\"></span>(Table 01678)"));
  EXPECT_TRUE(
      contains(site.file("tables.html"),
               "<a href=\"int-10.html#t01679\">#01679</a> Format of state information:"));
  EXPECT_TRUE(
      contains(site.file("int-21.html"), "SeeAlso: <a href=\"#21-44-01\">AX=4401h</a>"));
  // 01681 is missing from the list: no anchor, and nothing links to it.
  for (const auto& [name, text] : site.files)
    EXPECT_FALSE(contains(text, "t1681")) << name;
}

TEST(Site, ListTextCannotBecomeMarkup) {
  std::string list = listWith({
      "--------D-2130-------------------------------",
      "INT 21 - <script>alert(\"t\")</script> & 'x'",
      "\tAH = 30h <a href=\"javascript:alert(1)\">click</a>",
      std::string("control \x01\x1B\x7F\x0C bytes \x80\xB3\xDB\xFF"),
      "SeeAlso: AH=30h\"<b>\",#0001",
      "--------D-2131-------------------------------",
      "INT 21 - </title></script><!-- \xE2\x80\xA8",
      "\tmore",
  });
  Site site;
  buildSite(list, &site);
  checkSite(site);
  for (const auto& [name, text] : site.files) {
    if (name == "search.js") continue;
    SCOPED_TRACE(name);
    EXPECT_FALSE(contains(text, "<script>alert"));
    EXPECT_FALSE(contains(text, "<a href=\"javascript"));
    EXPECT_FALSE(contains(text, "</title></script>"));
    EXPECT_FALSE(contains(text, "<!--"));
    EXPECT_FALSE(contains(text, "\xE2\x80\xA8")) << "a raw line separator";
  }
  const std::string& page = site.file("int-21.html");
  EXPECT_TRUE(contains(
      page,
      "INT 21 - &lt;script&gt;alert(&quot;t&quot;)&lt;/script&gt; &amp; &#39;x&#39;"));
  EXPECT_TRUE(
      contains(page, "control \u263A\u2190\u2302\u2640 bytes \u00C7\u2502\u2588\u00A0"));
  // The quoted name is part of the link, escaped like the rest.
  EXPECT_TRUE(contains(
      page, "SeeAlso: <a href=\"#21-30\">AH=30h&quot;&lt;b&gt;&quot;</a>,#0001"));
  // The title line is escaped in the heading, the contents and the pages'
  // titles alike.
  EXPECT_TRUE(contains(page, "<title>INT 21 \xE2\x80\x94 Interrupt List</title>"));
  // In the search data, the title without "INT 21 - ", which its label
  // gives.
  const std::string& data = site.file("search-docs-0.js");
  EXPECT_TRUE(contains(data,
                       "\\t\\t\\u003Cscript\\u003Ealert(\\\"t\\\")\\u003C/script\\u003E"
                       " \\u0026 'x'\\t"));
  // Each byte of the title is one cp437 glyph: E2 80 A8 are three of them.
  EXPECT_TRUE(contains(data, "\\u003C!-- \u0393\u00C7\u00BF\\t"));
}

// The forms the site gained, built of hostile text: a title line, front
// matter, a category key, a section's name and references in running text.
TEST(Site, HostileTextStaysTextInEveryNewForm) {
  std::string list = dosLines({
      "Interrupt List <script>alert(1)</script>",
      "(c) </pre><script>x()</script>",
      "Category letters used:",
      "\tD\t<b>bold</b>\t\tX\t</li></ul>",
      "--------!---<script>alert(2)</script>---------------",
      "section <img src=x onerror=alert(3)>",
      "--------D-2130-------------------------------",
      "INT 21 - GET VERSION",
      "\tAH = 30h (see AH=30h\"<img src=x>\") and INT 21/AH=30h\"</pre>\"",
      "\tsee also AH=30h\"'\\\" onmouseover=x\"",
      "--------X-2131-------------------------------",
      "INT 21 - OTHER",
      "\tsee INT 21/AH=30h",
  });
  Site site;
  buildSite(list, &site);
  checkSite(site);
  for (const auto& [name, text] : site.files) {
    if (name == "search.js" || name == "nav.js") continue;
    SCOPED_TRACE(name);
    for (const char* raw : {"<script>alert", "<script>x", "<img", "<b>", "</li></ul>",
                            "\" onmouseover", "</pre><script>"}) {
      EXPECT_FALSE(contains(text, raw)) << raw;
    }
  }
  const std::string& index = site.file("index.html");
  EXPECT_TRUE(contains(
      index, "<title>Interrupt List &lt;script&gt;alert(1)&lt;/script&gt;</title>"));
  EXPECT_TRUE(
      contains(index, "<a href=\"cat-D.html\">D: &lt;b&gt;bold&lt;/b&gt;</a> (1)"));
  EXPECT_TRUE(
      contains(index, "<a href=\"cat-X.html\">X: &lt;/li&gt;&lt;/ul&gt;</a> (1)"));
  EXPECT_TRUE(contains(site.file("sections.html"),
                       "<h2>&lt;script&gt;alert(2)&lt;/script&gt;</h2>"));
  const std::string& page = site.file("int-21.html");
  // The quoted names narrow nothing here (no title holds them) and stay in
  // the links, escaped.
  EXPECT_TRUE(
      contains(page, "(see <a href=\"#21-30\">AH=30h&quot;&lt;img src=x&gt;&quot;</a>)"));
  EXPECT_TRUE(
      contains(page, "<a href=\"#21-30\">INT 21/AH=30h&quot;&lt;/pre&gt;&quot;</a>"));
  EXPECT_TRUE(contains(page, "see <a href=\"#21-30\">INT 21/AH=30h</a>"));
  EXPECT_TRUE(contains(page, "Referenced by: <a href=\"#21-31\">21/31</a>"));
}

// A list whose tables stand outside every topic's text: in the front matter,
// and in a "!" section. Each is shown where its lines are, and links find it.
TEST(Site, TablesStandWhereTheirLinesAre) {
  std::string list = listWith({
      "(Table 0001)",
      "Values in the header:",
      " 00h\tnone",
      "",
      "--------D-2130-------------------------------",
      "INT 21 - GET VERSION",
      "\tsee #0001 and #0002",
      "--------!---Section--------------------------",
      "(Table 0002)",
      "Values after the section line:",
      " 01h\tone",
      "",
      "--------D-2131-------------------------------",
      "INT 21 - KEEP",
      "Return:\tnothing",
  });
  Site site;
  buildSite(list, &site);
  checkSite(site);
  EXPECT_TRUE(
      contains(site.file("index.html"),
               "<span id=\"t0001\"></span><span id=\"t00001\"></span>(Table 0001)\n"
               "Values in the header:\n"));
  EXPECT_TRUE(
      contains(site.file("sections.html"),
               "<span id=\"t0002\"></span><span id=\"t00002\"></span>(Table 0002)\n"
               "Values after the section line:\n"));
  EXPECT_TRUE(contains(site.file("int-21.html"),
                       "see <a href=\"index.html#t0001\">#0001</a> and <a "
                       "href=\"sections.html#t0002\">#0002</a>"));
  // The table index names where they stand.
  EXPECT_TRUE(contains(
      site.file("tables.html"),
      "<a href=\"sections.html#t0002\">#0002</a> Values after the section "
      "line: <span class=\"in\">in <a href=\"sections.html#section-1\">Section</a>"));
}

TEST(Site, AListThatCannotBeReadLeavesNothing) {
  Site site;
  Compiled compiled = compileList(sample("INTERRUP.LST"), RunOptions(), &site.fs);
  ASSERT_EQ(compiled.status, 0);
  std::string err;
  ASSERT_TRUE(openSiteSource(site.fs, sampleChoice(), &site.source, &err)) << err;
  // The list fails part way, on a page after others were written (the
  // first pass reads every part once, for the back-links).
  int calls = 0;
  int failAt = static_cast<int>(site.source.input.parts.size()) + 30;
  LineFetch read = site.source.input.fetchLines;
  site.source.input.fetchLines = [&](int64_t start, int64_t end,
                                     const LinePieceSink& sink, std::string* err) {
    if (++calls == failAt) {
      *err += "veldix-show: cannot read list INTERRUP.LST\n";
      return false;
    }
    return read(start, end, sink, err);
  };
  EXPECT_EQ(writeSite(site.fs, site.source.input, "site", &err), 1);
  EXPECT_EQ(err, "veldix-show: cannot read list INTERRUP.LST\n");
  EXPECT_GT(site.fs.directoriesMade, 0);
  EXPECT_TRUE(site.fs.temporaryFiles().empty());
  EXPECT_FALSE(site.fs.pathExists("site"));
}

TEST(Site, ReferencesGoToTheResolverWithTheirTopic) {
  SiteInput input;
  input.parts.push_back(SitePart{});
  for (int i = 0; i < 2; ++i) {
    SiteTopic topic;
    topic.selector = i == 0 ? "21/30" : "2F";
    topic.title = "INT xx";
    topic.intNo = i == 0 ? 0x21 : 0x2F;
    topic.offset = i * 100;
    topic.lineCount = 2;
    input.topics.push_back(topic);
    SitePart part;
    part.kind = SitePart::Kind::kTopic;
    part.topic = static_cast<size_t>(i);
    part.start = i * 100;
    part.end = i * 100 + 100;
    input.parts.push_back(part);
  }
  input.fetchLines = [](int64_t start, int64_t end, const LinePieceSink& sink,
                        std::string*) {
    if (start >= end) return true;
    sink(start, "INT xx", true);
    sink(start + 10,
         start == 0 ? "SeeAlso: INT 2F,AH=01h,AL=02h\"X\"" : "SeeAlso: INT 21/AH=30h",
         true);
    return true;
  };
  std::vector<std::string> asked;
  input.resolve = [&](const TextReference& ref, size_t from) -> std::optional<size_t> {
    const Selector& s = ref.selector;
    asked.push_back(std::to_string(from) + (s.anyInterrupt ? " same" : " int") +
                    " mask " + std::to_string(s.registers.mask) + " name " + ref.name);
    if (!s.anyInterrupt) return s.intNo == 0x2F ? 1 : 0;
    return s.registers.mask == kMaskAH ? std::optional<size_t>(7)
                                       : std::nullopt;  // 7: no topic
  };
  FakePlatform fs;
  std::string err;
  ASSERT_EQ(writeSite(fs, input, "site", &err), 0) << err;
  // Once: the pages take the links the back-links were made of.
  EXPECT_EQ(asked,
            (std::vector<std::string>{"0 int mask 0 name ", "0 same mask 1 name ",
                                      "0 same mask 2 name X", "1 int mask 1 name "}));
  const std::string& int21 = fs.files["site/int-21.html"].data;
  EXPECT_TRUE(contains(
      int21,
      "SeeAlso: <a href=\"int-2F.html#2F\">INT 2F</a>,AH=01h,AL=02h&quot;X&quot;\n"));
  EXPECT_TRUE(contains(int21, "Referenced by: <a href=\"int-2F.html#2F\">2F</a>"));
  EXPECT_TRUE(contains(fs.files["site/int-2F.html"].data,
                       "SeeAlso: <a href=\"int-21.html#21-30\">INT 21/AH=30h</a>\n"));
}

}  // namespace
}  // namespace veldix
