/*
 * Runs writeSite against an in-memory file system, and then against a real temporary folder, to
 * pin down what it leaves on disk on success, refusal, failure and a race. A test prepares a
 * folder, often by writing an earlier site into it, sets a fault or a hook on the file system,
 * runs writeSite again and compares names, contents and message with what it expects. Status 0
 * means the new site is in place, and 1 covers refusals and failures. Counters and faults live in
 * the fake, so they are set after the preparing run, which would otherwise use them up.
 */
#include "site/site_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/posix_files.h"
#include "site/site.h"
#include "tests/fake_platform.h"

namespace veldix {
namespace {

// A site of one topic whose lines are held here; its page is int-NN.html.
SiteInput smallSite(const std::string& title, uint8_t intNo = 0x21) {
  SiteInput input;
  SiteTopic topic;
  topic.selector = "21/4C";
  topic.title = title;
  topic.category = 'D';
  topic.intNo = intNo;
  topic.offset = 0;
  topic.lineCount = 2;
  input.topics.push_back(topic);
  SitePart part;
  part.kind = SitePart::Kind::kTopic;
  // The callback below hands out two lines at offsets 0 and 100, so the topic's text ends at 200.
  // The offsets, the line count of 2 and this end have to be changed together.
  part.end = 200;
  input.parts = {SitePart{}, part};
  // The title is captured by value, so the callback stays usable after the caller's string is
  // gone. The range asked for is ignored: both lines are sent whatever the first two arguments
  // are.
  input.fetchLines = [title](int64_t, int64_t, const LinePieceSink& sink, std::string*) {
    std::vector<std::string> lines = {title, "SeeAlso: INT 20"};
    for (size_t i = 0; i < lines.size(); ++i)
      sink(static_cast<int64_t>(i) * 100, lines[i], true);
    return true;
  };
  return input;
}

// The names follow from smallSite's default topic: interrupt 0x21 gives int-21.html and
// search-int-21.js, category D gives cat-D.html. A site made with another interrupt number does
// not match this set, which lets later tests notice files left over from an earlier site.
const std::set<std::string> kSiteFiles = {
    ".veldix-site",   "index.html",       "int-21.html",      "cat-D.html",
    "tables.html",    "search.js",        "nav.js",           "style.css",
    "search-meta.js", "search-docs-0.js", "search-int-21.js", "search-tables.js",
};

// The names of a folder's files; the search data's word files, which follow
// the title of the site's one topic, left out.
std::set<std::string> siteNames(const std::vector<std::string>& names) {
  std::set<std::string> out;
  for (const std::string& name : names) {
    // Dropping these names lets sites with different titles be compared with the one fixed set,
    // while a foreign file or a leftover page still shows up as a difference.
    if (!name.starts_with("search-words-")) out.insert(name);
  }
  return out;
}

// Everything the fake holds, to show that a refused run changed nothing.
std::map<std::string, std::string> snapshot(const FakePlatform& fs) {
  std::map<std::string, std::string> out;
  for (const auto& [path, file] : fs.files) {
    // The kind goes in front of the contents, so an entry that turns from a file into a link with
    // the same data still counts as a change. The prefixes "file:" and "link:" are both five
    // characters long, which a later test relies on when it strips them.
    out[path] = (file.directory ? "dir:" : file.symlink ? "link:" : "file:") + file.data;
  }
  return out;
}

// With "." this lists the top level of the fake. Comparing that with {"site"} therefore also
// proves that no temporary or set-aside folder was left beside the site.
std::set<std::string> namesIn(FakePlatform& fs, const std::string& dir) {
  std::vector<std::string> names;
  fs.listDirectory(dir, &names);
  return siteNames(names);
}

// GoogleTest builds a new fixture object for each test, so fs starts out empty every time. Tests
// that loop over cases make a fake of their own per case, since one case's faults and files would
// leak into the next.
class SitePlacement : public ::testing::Test {
 protected:
  int write(const std::string& dir, const std::string& title = "INT 21 - TERMINATE") {
    // Cleared first so that a test that writes twice checks the message of its last run and not
    // one left from the run before.
    err.clear();
    return writeSite(fs, smallSite(title), dir, &err);
  }
  void expectSiteAt(const std::string& dir, const std::string& title) {
    // The names are compared before the page is read, because operator[] on the next line adds an
    // empty entry when the page is missing and would hide its absence from a later listing.
    EXPECT_EQ(namesIn(fs, dir), kSiteFiles);
    EXPECT_NE(fs.files[dir + "/int-21.html"].data.find(title), std::string::npos);
    // The streamed part is evaluated only when the expectation fails, that is when the set has an
    // element, so begin() is not dereferenced on an empty set.
    EXPECT_TRUE(fs.temporaryFiles().empty()) << *fs.temporaryFiles().begin();
  }

  FakePlatform fs;
  std::string err;
};

TEST_F(SitePlacement, ANewFolderIsMade) {
  fs.addDirectory("out");
  // The word files in the marker below take their names from the first two characters of the words
  // in the topic's two lines: INT, 21, TERMINATE, SeeAlso and 20 give in, 21, te, se and 20.
  // Changing the default title or the SeeAlso line changes that list.
  ASSERT_EQ(write("out/site"), 0) << err;
  expectSiteAt("out/site", "TERMINATE");
  EXPECT_EQ(err, "");
  // The marker lists every other file, one a line, under its title line.
  EXPECT_EQ(
      fs.files["out/site/.veldix-site"].data,
      "veldix-show --html site; its "
      "files:\nstyle.css\nsearch.js\nnav.js\nsearch-docs-0.js\n"
      "search-words-20.js\nsearch-words-21.js\nsearch-words-in.js\nsearch-words-se.js\n"
      "search-words-te.js\nsearch-int-21.js\nsearch-tables.js\nsearch-meta.js\n"
      "index.html\nint-21.html\ncat-D.html\ntables.html\n");
}

TEST_F(SitePlacement, AnEmptyFolderIsReplaced) {
  fs.addDirectory("site");
  ASSERT_EQ(write("site"), 0) << err;
  expectSiteAt("site", "TERMINATE");
}

TEST_F(SitePlacement, TrailingSlashesNameTheSameFolder) {
  ASSERT_EQ(write("site//"), 0) << err;
  expectSiteAt("site", "TERMINATE");
}

TEST_F(SitePlacement, AnEarlierSiteIsSwappedOutAndRemoved) {
  ASSERT_EQ(write("site", "INT 21 - FIRST"), 0) << err;
  ASSERT_EQ(write("site", "INT 21 - SECOND"), 0) << err;
  expectSiteAt("site", "SECOND");
  EXPECT_EQ(fs.files["site/int-21.html"].data.find("FIRST"), std::string::npos);
  EXPECT_EQ(namesIn(fs, "."), (std::set<std::string>{"site"}));
}

TEST_F(SitePlacement, WithoutExchangeTheEarlierSiteIsMovedAside) {
  ASSERT_EQ(write("site", "INT 21 - FIRST"), 0) << err;
  fs.failExchangeWith = EINVAL;  // a file system that cannot swap
  ASSERT_EQ(write("site", "INT 21 - SECOND"), 0) << err;
  expectSiteAt("site", "SECOND");
  EXPECT_EQ(namesIn(fs, "."), (std::set<std::string>{"site"}));
}

TEST_F(SitePlacement, WithoutExchangeAFailedMoveBringsTheEarlierSiteBack) {
  ASSERT_EQ(write("site", "INT 21 - FIRST"), 0) << err;
  auto before = snapshot(fs);
  fs.failExchangeWith = EINVAL;
  // Directory renames are numbered from 1 over the life of the fake, so the count starts from
  // those the first run made. If that is 1, rename 2 moves the old site aside and rename 3 fails.
  // The rename that brings the old site back is number 4 and has to succeed, so the fault must hit
  // one rename and not all later ones.
  fs.failDirectoryRenameAt = fs.directoryRenames + 2;  // aside works, in place fails
  EXPECT_EQ(write("site", "INT 21 - SECOND"), 1);
  EXPECT_NE(err.find("cannot put the site in place at site"), std::string::npos) << err;
  EXPECT_EQ(snapshot(fs), before);
}

TEST_F(SitePlacement, AnEarlierSiteThatCannotBeRemovedIsOnlyAWarning) {
  ASSERT_EQ(write("site", "INT 21 - FIRST"), 0) << err;
  fs.failRemoveDirectory = true;
  // The removal comes after the new site has its name, so a failure there no longer puts the
  // result in doubt: the status stays 0 and the message tells where the old folder remains.
  EXPECT_EQ(write("site", "INT 21 - SECOND"), 0);
  EXPECT_NE(err.find("the earlier site is left in"), std::string::npos) << err;
  EXPECT_EQ(namesIn(fs, "site"), kSiteFiles);
  EXPECT_NE(fs.files["site/int-21.html"].data.find("SECOND"), std::string::npos);
}

// What a folder holds before a run that must refuse it and touch nothing.
struct RefusedCase {
  const char* what;
  // Runs on an empty fake and builds the whole starting state, including the earlier site where
  // the case needs one.
  std::function<void(FakePlatform&)> prepare;
  const char* message;
};

TEST_F(SitePlacement, AnythingButAnEarlierSiteIsRefusedUntouched) {
  // ASSERT_EQ needs a function that returns void, and on failure it leaves this lambda alone, not
  // the test that called it.
  auto earlierSite = [](FakePlatform& fs) {
    std::string err;
    ASSERT_EQ(writeSite(fs, smallSite("INT 21 - OLD"), "site", &err), 0) << err;
  };
  const RefusedCase cases[] = {
      {"a foreign file", [](FakePlatform& fs) { fs.addFile("site/notes.txt", "mine"); },
       "holds no site that veldix-show wrote"},
      {"an earlier site and a foreign file",
       [&](FakePlatform& fs) {
         earlierSite(fs);
         fs.addFile("site/notes.txt", "mine");
       },
       "site holds notes.txt, which is not part of the site"},
      {"an earlier site and a folder",
       [&](FakePlatform& fs) {
         earlierSite(fs);
         fs.addDirectory("site/images");
       },
       "site holds images"},
      {"an earlier site that lacks a file",
       [&](FakePlatform& fs) {
         earlierSite(fs);
         fs.files.erase("site/search-meta.js");
       },
       "site lacks search-meta.js"},
      {"a listed file that is a link",
       [&](FakePlatform& fs) {
         earlierSite(fs);
         fs.files["site/index.html"].symlink = true;
       },
       "site/index.html is not a plain file"},
      {"a listed name that is a folder",
       [&](FakePlatform& fs) {
         earlierSite(fs);
         fs.files.erase("site/style.css");
         // The plain file is erased first because the fake keeps one entry per path; adding a file
         // below style.css then makes that name a folder.
         fs.addFile("site/style.css/x", "");
       },
       "site/style.css is not a plain file"},
      {"a marker with another title",
       [&](FakePlatform& fs) {
         earlierSite(fs);
         fs.files["site/.veldix-site"].data = "my files:\nindex.html\n";
       },
       "holds no site that veldix-show wrote"},
      {"a marker that names a path",
       [&](FakePlatform& fs) {
         earlierSite(fs);
         // The rest of the marker is still valid, yet one name that leads out of the folder is
         // enough for the whole marker to be rejected. Its names decide which files count as the
         // site's own, so they have to stay inside the folder.
         fs.files["site/.veldix-site"].data += "../precious\n";
       },
       "holds no site that veldix-show wrote"},
      {"a marker cut short",
       [&](FakePlatform& fs) {
         earlierSite(fs);
         std::string& marker = fs.files["site/.veldix-site"].data;
         // Takes off the final newline, so the last line reads "tables.html" with no end. The name
         // itself is complete, but a last line without its newline counts as a marker that was cut
         // short.
         marker.pop_back();
       },
       "holds no site that veldix-show wrote"},
      {"a marker that is a link",
       [&](FakePlatform& fs) {
         earlierSite(fs);
         fs.files["site/.veldix-site"].symlink = true;
       },
       "holds no site that veldix-show wrote"},
      {"a file", [](FakePlatform& fs) { fs.addFile("site", "text"); },
       "site is not a folder"},
      {"a symbolic link",
       [](FakePlatform& fs) {
         fs.addFile("site", "");
         fs.files["site"].symlink = true;
       },
       "site is a symbolic link"},
      {"a folder that cannot be listed",
       [](FakePlatform& fs) {
         fs.addFile("site/x", "");
         fs.unlistableDirs.insert("site");
       },
       "cannot list site"},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform fresh;
    c.prepare(fresh);
    auto before = snapshot(fresh);
    // Read after prepare, since writing the earlier site makes folders too. The snapshot alone
    // would miss a run that made a temporary folder and removed it again before refusing; this
    // count catches it.
    int made = fresh.directoriesMade;
    std::string err;
    EXPECT_EQ(writeSite(fresh, smallSite("INT 21 - NEW"), "site", &err), 1);
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_EQ(fresh.directoriesMade, made) << "refused after it began writing";
    EXPECT_EQ(snapshot(fresh), before);
  }
}

TEST_F(SitePlacement, NamesThatAreNoFolderOfTheirOwnAreRefused) {
  // The last part of these paths is ".", ".." or nothing at all, so there is no name of its own
  // that a finished folder could be given.
  for (const char* dir : {".", "..", "a/.", "a/..", "/", ""}) {
    SCOPED_TRACE(dir);
    auto before = snapshot(fs);
    EXPECT_EQ(write(dir), 1);
    EXPECT_NE(err.find("veldix-show: "), std::string::npos);
    EXPECT_EQ(snapshot(fs), before);
  }
}

TEST_F(SitePlacement, AMissingParentIsAClearError) {
  EXPECT_EQ(write("no/such/site"), 1);
  // The new site is built in a temporary folder beside its final name, so a missing parent shows
  // up as a failure to make that folder. Parents are not created on the way, as the empty fake
  // confirms.
  EXPECT_NE(err.find("cannot make a folder in no/such"), std::string::npos) << err;
  EXPECT_TRUE(fs.files.empty());
}

// A failure at any point of the writing leaves the folder as it was and no
// temporary folder or file behind: for a new site and for a replaced one.
TEST_F(SitePlacement, AFailureAnywhereLeavesNothingBehind) {
  // Every file the site has, its search data's word files included.
  int files = 0;
  {
    FakePlatform whole;
    std::string err;
    ASSERT_EQ(writeSite(whole, smallSite("INT 21 - NEW"), "site", &err), 0);
    std::vector<std::string> names;
    whole.listDirectory("site", &names);
    // Counts the raw listing and not siteNames, because word files are created like the others and
    // each is a point where the run can fail.
    files = static_cast<int>(names.size());
  }
  for (bool earlier : {false, true}) {
    for (int creates = 0; creates <= files; ++creates) {
      SCOPED_TRACE(std::string(earlier ? "replacing, " : "new, ") +
                   std::to_string(creates) + " files created");
      FakePlatform fresh;
      std::string err;
      if (earlier) {
        ASSERT_EQ(writeSite(fresh, smallSite("INT 21 - OLD"), "site", &err), 0);
      }
      auto before = snapshot(fresh);
      // Set after the earlier site is written, so that its files do not use up the allowance. With
      // 0 the first create fails; with one less than files the last one does; with files none
      // does, which also proves that a run creates exactly as many files as the site holds.
      fresh.createsBeforeFailure = creates;
      int status = writeSite(fresh, smallSite("INT 21 - NEW"), "site", &err);
      if (creates == files) {
        EXPECT_EQ(status, 0) << err;  // every file made: the site is whole
        continue;
      }
      EXPECT_EQ(status, 1);
      EXPECT_NE(err.find("cannot create"), std::string::npos) << err;
      EXPECT_EQ(snapshot(fresh), before);
    }
  }
  // The site's data has to reach past the largest of these offsets. A site that shrank below it
  // would meet no fault, and the expected status of 1 would not come.
  for (int64_t byte : {0, 1, 100, 1000, 2000}) {
    SCOPED_TRACE("a write fails at byte " + std::to_string(byte));
    FakePlatform fresh;
    std::string err;
    fresh.failWriteAtByte = byte;
    EXPECT_EQ(writeSite(fresh, smallSite("INT 21 - NEW"), "site", &err), 1);
    EXPECT_NE(err.find("cannot write"), std::string::npos) << err;
    EXPECT_TRUE(fresh.files.empty()) << fresh.files.begin()->first;
  }
}

TEST_F(SitePlacement, AFailedSwapOrRenameChangesNothing) {
  {
    FakePlatform fresh;
    fresh.failDirectoryRenameAt = 1;
    std::string err;
    EXPECT_EQ(writeSite(fresh, smallSite("INT 21 - NEW"), "site", &err), 1);
    EXPECT_NE(err.find("cannot put the site in place at site"), std::string::npos) << err;
    EXPECT_TRUE(fresh.files.empty());
  }
  {
    FakePlatform fresh;
    std::string err;
    ASSERT_EQ(writeSite(fresh, smallSite("INT 21 - OLD"), "site", &err), 0);
    auto before = snapshot(fresh);
    // EINVAL says the file system cannot exchange two paths and leads to the two renames instead.
    // EIO is a real failure, so the run has to stop here and not try the other way.
    fresh.failExchangeWith = EIO;
    EXPECT_EQ(writeSite(fresh, smallSite("INT 21 - NEW"), "site", &err), 1);
    EXPECT_NE(err.find("cannot swap the site into site"), std::string::npos) << err;
    EXPECT_EQ(snapshot(fresh), before);
  }
  {
    FakePlatform fresh;
    std::string err;
    fresh.failMakeDirectory = true;
    EXPECT_EQ(writeSite(fresh, smallSite("INT 21 - NEW"), "site", &err), 1);
    EXPECT_NE(err.find("cannot make a folder in ."), std::string::npos) << err;
    EXPECT_TRUE(fresh.files.empty());
  }
}

// What the swap moves out is touched only when it is the folder that was
// looked at: here the folder is moved away in the instant before the swap,
// and a link to another folder, or a folder with the same file names, takes
// its name.
TEST_F(SitePlacement, WhatTheSwapMovesOutIsTouchedOnlyIfItIsTheFolderLookedAt) {
  for (bool exchange : {true, false}) {
    for (bool link : {true, false}) {
      SCOPED_TRACE(std::string(exchange ? "exchange" : "two renames") +
                   (link ? ", a link" : ", another folder"));
      FakePlatform fresh;
      std::string err;
      ASSERT_EQ(writeSite(fresh, smallSite("INT 21 - OLD"), "site", &err), 0) << err;
      // The other folder gets the same file names as a site, so names alone cannot tell it from
      // the folder that was looked at.
      for (const std::string& name : kSiteFiles)
        fresh.addFile("other/" + name, "precious");
      auto outside = snapshot(fresh);
      std::function<void()> race = [&fresh, link] {
        fresh.moveEntry("site", "moved");
        if (link) {
          fresh.files["site"].symlink = true;
          fresh.files["site"].data = "other";
        } else {
          fresh.moveEntry("other", "site");
        }
      };
      if (exchange) {
        fresh.beforeExchange = race;
      } else {
        fresh.failExchangeWith = EINVAL;
        // With the exchange refused, the first directory rename is the one that moves the old site
        // aside, so the race falls just before that step.
        fresh.beforeDirectoryRename = race;
      }
      err.clear();
      // The status is 1 in all four combinations, even after an exchange, when the new site does
      // stand at its name: something unknown was moved out and the user has to hear of it.
      EXPECT_EQ(writeSite(fresh, smallSite("INT 21 - NEW"), "site", &err), 1);
      EXPECT_NE(err.find("site was replaced while the site was put in place"),
                std::string::npos)
          << err;
      // The folder looked at is whole, wherever it went.
      std::map<std::string, std::string> moved;
      for (const auto& [path, text] : outside) {
        // Translates the old paths to where the race moved them: "site/int-21.html" becomes
        // "moved/int-21.html", and "site" itself becomes "moved".
        if (path.rfind("site", 0) == 0) moved["moved" + path.substr(4)] = text;
      }
      for (const auto& [path, text] : moved)
        EXPECT_EQ(snapshot(fresh)[path], text) << path;
      // What took its name is as it was, under a name the message gives.
      std::string at = "site";
      if (exchange) {
        EXPECT_NE(err.find("the site is in site"), std::string::npos) << err;
        EXPECT_EQ(namesIn(fresh, "site"), kSiteFiles);
        EXPECT_NE(fresh.files["site/int-21.html"].data.find("NEW"), std::string::npos);
        for (const auto& [path, file] : fresh.files) {
          // A slash would mean an entry inside the temporary folder, and only the top-level name
          // is wanted. If none is found, at stays "site" and the check after the loop fails.
          if (path.find(".new-") != std::string::npos &&
              path.find('/') == std::string::npos) {
            at = path;
          }
        }
        EXPECT_NE(at, "site");
        EXPECT_NE(err.find("left as it was in " + at), std::string::npos) << err;
      } else {
        EXPECT_NE(err.find("(nothing was changed)"), std::string::npos) << err;
        EXPECT_TRUE(fresh.temporaryFiles().empty()) << *fresh.temporaryFiles().begin();
      }
      if (link) {
        EXPECT_TRUE(fresh.files[at].symlink);
        for (const auto& [path, text] : outside) {
          if (path.rfind("other/", 0) == 0) {
            // The first five characters are the "file:" that snapshot put in front. Reading
            // through "other/" checks the link's target, while the line above the loop checks that
            // the link itself is still a link.
            EXPECT_EQ(fresh.files[path].data, text.substr(5)) << path;
          }
        }
      } else {
        for (const std::string& name : kSiteFiles) {
          EXPECT_EQ(fresh.files[at + "/" + name].data, "precious") << name;
        }
      }
    }
  }
}

// Between the first step of the swap and the removal of the earlier site,
// a signal would leave no site at the name, or half of one beside it: the
// signals that end a run wait until it is done.
TEST_F(SitePlacement, TheSwapAndTheRemovalAreDoneWithSignalsHeld) {
  for (int failExchange : {0, EINVAL}) {
    for (bool earlier : {false, true}) {
      SCOPED_TRACE(std::to_string(failExchange) + (earlier ? " earlier site" : " new"));
      FakePlatform fresh;
      std::string err;
      if (earlier) {
        // The old site has the page int-20.html, so comparing the names with kSiteFiles afterwards
        // shows that none of its pages was carried over.
        ASSERT_EQ(writeSite(fresh, smallSite("INT 21 - OLD", 0x20), "site", &err), 0);
      }
      fresh.stepsWithoutHold = 0;
      fresh.failExchangeWith = failExchange;
      ASSERT_EQ(writeSite(fresh, smallSite("INT 21 - NEW"), "site", &err), 0) << err;
      EXPECT_EQ(fresh.stepsWithoutHold, 0);
      // A hold that was not given back would leave the signals waiting after the run is over, so
      // the count has to return to zero.
      EXPECT_EQ(fresh.signalHolds, 0);
      EXPECT_EQ(namesIn(fresh, "site"), kSiteFiles);
      EXPECT_EQ(namesIn(fresh, "."), (std::set<std::string>{"site"}));
    }
  }
}

// A run held before its swap while another finishes: each takes its turn,
// the later one replaces the site it then finds, and only its site is left.
TEST_F(SitePlacement, RunsIntoOneFolderTakeTurnsAndLeaveOneSite) {
  for (const char* start : {"missing", "empty", "earlier site"}) {
    for (int failExchange : {0, EINVAL}) {
      SCOPED_TRACE(std::string(start) + " " + std::to_string(failExchange));
      FakePlatform fresh;
      std::string err;
      if (std::string(start) == "empty") fresh.addDirectory("site");
      if (std::string(start) == "earlier site") {
        ASSERT_EQ(writeSite(fresh, smallSite("INT 21 - OLD", 0x20), "site", &err), 0);
      }
      fresh.failExchangeWith = failExchange;
      fresh.locksTaken = 0;
      int other = -1;
      std::string otherErr;
      // The second run goes from start to finish while the first stands just before its lock. What
      // the first saw earlier is then out of date: with "missing" it began with no folder and now
      // finds a complete site, which it has to replace.
      fresh.beforeLock = [&] {
        other = writeSite(fresh, smallSite("INT 22 - OTHER", 0x22), "site", &otherErr);
      };
      EXPECT_EQ(writeSite(fresh, smallSite("INT 21 - LAST"), "site", &err), 0) << err;
      EXPECT_EQ(other, 0) << otherErr;
      EXPECT_EQ(namesIn(fresh, "site"), kSiteFiles);
      EXPECT_NE(fresh.files["site/int-21.html"].data.find("LAST"), std::string::npos);
      EXPECT_EQ(namesIn(fresh, "."), (std::set<std::string>{"site"}));
      // The counter was reset after the preparing run, so 2 means one lock for each of the two
      // runs, also when there was no folder to begin with.
      EXPECT_EQ(fresh.locksTaken, 2);
    }
  }
}

// The same rules on the real file system, where links are real.
class RealSitePlacement : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/site_dir_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
  }
  void TearDown() override {
    std::string command = "rm -rf '" + root + "'";
    ASSERT_EQ(system(command.c_str()), 0);
  }
  std::set<std::string> names(const std::string& dir) {
    std::vector<std::string> found;
    fs.listDirectory(dir, &found);
    return siteNames(found);
  }
  // A file that cannot be opened reads as an empty text, so a missing file fails the content
  // checks instead of stopping the test. Links are followed.
  static std::string read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static void put(const std::string& path, const std::string& text) {
    // The stream is a temporary that closes at the end of the statement, so the text is in the
    // file before the next line runs.
    std::ofstream(path) << text;
  }

  PosixFileSystem fs;
  std::string root;
  std::string err;
};

TEST_F(RealSitePlacement, WritesReplacesAndLeavesNoTemporary) {
  std::string site = root + "/site";
  ASSERT_EQ(writeSite(fs, smallSite("INT 21 - FIRST"), site, &err), 0) << err;
  EXPECT_EQ(names(site), kSiteFiles);
  ASSERT_EQ(writeSite(fs, smallSite("INT 21 - SECOND"), site, &err), 0) << err;
  EXPECT_EQ(names(site), kSiteFiles);
  EXPECT_NE(read(site + "/int-21.html").find("SECOND"), std::string::npos);
  EXPECT_EQ(names(root), (std::set<std::string>{"site"}));
  struct stat st;
  ASSERT_EQ(stat(site.c_str(), &st), 0);
  // The umask can be read only by setting it, so it is set to 0 and put back at once; files made
  // in between would get the wrong permissions. With a umask of 022 the folder is expected to have
  // 0755.
  mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0777 & ~mask)
      << "the folder keeps the umask's permissions";
}

TEST_F(RealSitePlacement, LinksAreRefusedAndNeverFollowed) {
  std::string outside = root + "/outside";
  ASSERT_EQ(mkdir(outside.c_str(), 0755), 0);
  put(outside + "/index.html", "precious");
  // The folder named is a link to another folder.
  ASSERT_EQ(symlink(outside.c_str(), (root + "/linked").c_str()), 0);
  EXPECT_EQ(writeSite(fs, smallSite("INT 21 - NEW"), root + "/linked", &err), 1);
  EXPECT_NE(err.find("is a symbolic link"), std::string::npos) << err;
  // An earlier site whose listed file became a link to a file elsewhere.
  std::string site = root + "/site";
  ASSERT_EQ(writeSite(fs, smallSite("INT 21 - OLD"), site, &err), 0) << err;
  ASSERT_EQ(unlink((site + "/index.html").c_str()), 0);
  ASSERT_EQ(symlink((outside + "/index.html").c_str(), (site + "/index.html").c_str()),
            0);
  err.clear();
  EXPECT_EQ(writeSite(fs, smallSite("INT 21 - NEW"), site, &err), 1);
  EXPECT_NE(err.find("is not a plain file"), std::string::npos) << err;
  EXPECT_EQ(read(outside + "/index.html"), "precious");
  EXPECT_EQ(names(root), (std::set<std::string>{"linked", "outside", "site"}));
}

// The real file system, with the folder replaced by a link to another one
// in the instant before the swap: the other folder keeps every file.
class RacingFiles : public PosixFileSystem {
 public:
  std::function<void()> beforeExchange;
  bool exchangePaths(const std::string& a, const std::string& b) override {
    // The hook is emptied before it is called, so it runs once, even if it or a later step comes
    // through exchangePaths again.
    if (beforeExchange) std::exchange(beforeExchange, nullptr)();
    return PosixFileSystem::exchangePaths(a, b);
  }
};

TEST_F(RealSitePlacement, AFolderSwappedForALinkMeanwhileIsLeftAlone) {
  RacingFiles racing;
  std::string site = root + "/site";
  std::string other = root + "/other";
  ASSERT_EQ(writeSite(racing, smallSite("INT 21 - OLD"), site, &err), 0) << err;
  ASSERT_EQ(mkdir(other.c_str(), 0755), 0);
  for (const std::string& name : kSiteFiles) put(other + "/" + name, "precious");
  racing.beforeExchange = [&] {
    ASSERT_EQ(rename(site.c_str(), (root + "/moved").c_str()), 0);
    ASSERT_EQ(symlink(other.c_str(), site.c_str()), 0);
  };
  EXPECT_EQ(writeSite(racing, smallSite("INT 21 - NEW"), site, &err), 1);
  EXPECT_NE(err.find("was replaced while the site was put in place"), std::string::npos)
      << err;
  EXPECT_EQ(names(other), kSiteFiles);
  for (const std::string& name : kSiteFiles)
    EXPECT_EQ(read(other + "/" + name), "precious");
  EXPECT_EQ(names(root + "/moved"), kSiteFiles);
  EXPECT_NE(read(site + "/int-21.html").find("NEW"), std::string::npos);
  // The link is left under the folder's temporary name, which the message gives.
  std::set<std::string> left = names(root);
  // The four are moved, other, site and the link under its temporary name. This counts on a file
  // system that can exchange two paths; with the two renames the link would go back to its own
  // name.
  EXPECT_EQ(left.size(), 4u);
  for (const std::string& name : left) {
    if (name[0] != '.') continue;
    struct stat st;
    // lstat looks at the entry itself; stat would follow the link and report the folder behind it.
    ASSERT_EQ(lstat((root + "/" + name).c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << name;
    EXPECT_NE(err.find(name), std::string::npos) << err;
  }
}

TEST_F(RealSitePlacement, ASignalHandlerRemovesTheFolderBeingWritten) {
  std::string path;
  ASSERT_TRUE(fs.makeTemporaryDirectory(root, ".site.new-", &path));
  // The folder is given files because a folder that still has entries cannot be removed: the
  // handler's work has to include its contents.
  for (const char* name : {"a.html", "b.html"}) {
    std::unique_ptr<WriteFile> file = fs.createFile(path + "/" + name);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->write("x", 1));
    ASSERT_TRUE(file->close());
  }
  // Called directly in place of raising a signal, so the test can go on and look at what remains.
  removeLiveTemporary();
  EXPECT_TRUE(names(root).empty());
  // Once put in place it is no longer the handler's to remove.
  ASSERT_TRUE(fs.makeTemporaryDirectory(root, ".site.new-", &path));
  ASSERT_TRUE(fs.renameDirectory(path, root + "/site"));
  removeLiveTemporary();
  EXPECT_EQ(names(root), (std::set<std::string>{"site"}));
}

TEST_F(RealSitePlacement, CreateFileNeverGoesThroughAnEntry) {
  put(root + "/target", "keep");
  ASSERT_EQ(symlink((root + "/target").c_str(), (root + "/link").c_str()), 0);
  // Both an existing link and an existing plain file have to be refused. Opening either for
  // writing from the start would empty target, which the last check would show.
  EXPECT_EQ(fs.createFile(root + "/link"), nullptr);
  EXPECT_EQ(fs.createFile(root + "/target"), nullptr);
  EXPECT_EQ(read(root + "/target"), "keep");
}

}  // namespace
}  // namespace veldix
