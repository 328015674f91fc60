// What the app keeps of its member, in the app's own binary through its script mode: the last number and
// the readings survive a restart, a start without the service opens on the hub and shows them with their
// day, and forget-me clears them.

#include "AppDriver.h"
#include "Subprocess.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using e2e::App;

// A text shown now that contains part.
bool showsPart(App& app, const std::string& part) {
  for (const std::string& t : app.texts())
    if (t.find(part) != std::string::npos) return true;
  return false;
}

class MemberE2E : public e2e::E2EFixture {};

TEST_F(MemberE2E, KeptReadingsShowWithTheServiceStoppedAndForgetMeClearsThem) {
  const std::string host = startService();
  {
    App app(host, dir_);
    app.ok("screen chooseastro 30");
    app.ok("tap 360 400");  // the number: the silent registration first
    app.ok("screen brc_main 30");
    app.ok("tap 360 658");
    app.ok("type 0812345678");
    app.ok("tap 360 810");
    app.ok("screen brc_predict 30");
    app.scrollThrough("Share on Facebook");  // the verdict has come
    app.ok("key back");
    app.ok("screen brc_main 30");
    app.ok("key back");
    app.ok("screen chooseastro 30");
    // A daily reading, kept too.
    app.ok("tap 360 590");
    app.ok("screen ml_main 30");
    app.ok("wait 1");
    app.ok("tap 360 634");
    app.ok("wait 2");
    EXPECT_FALSE(showsPart(app, "ไม่มีคำทำนาย"));
    EXPECT_EQ(app.quit(), 0);
  }

  service_.reset();  // the service stops: nothing answers at its address
  App app(host, dir_);
  app.ok("screen chooseastro 60");
  EXPECT_TRUE(showsPart(app, "ออฟไลน์"));
  EXPECT_TRUE(showsPart(app, "ลองใหม่"));
  EXPECT_FALSE(showsPart(app, "ไม่สามารถเชื่อมต่อระบบ"));
  app.ok("shot offline-hub");

  // The number read last is there, and its verdict, under the note of its day.
  app.ok("tap 360 400");
  app.ok("screen brc_main 30");
  EXPECT_TRUE(app.texts().count("0812345678"));
  app.ok("tap 360 810");
  app.ok("screen brc_predict 30");
  const std::set<std::string> page = app.scrollThrough("Share on Facebook");
  bool note = false, verdict = false;
  for (const std::string& t : page) {
    note = note || t.find("(ออฟไลน์)") != std::string::npos;
    verdict = verdict || t.find("สรุปว่าเบอร์นี้") != std::string::npos;
  }
  EXPECT_TRUE(note);
  EXPECT_TRUE(verdict);
  app.ok("key back");
  app.ok("screen brc_main 30");
  app.ok("key back");
  app.ok("screen chooseastro 30");

  // The daily reading kept: no dead end, the disc shows it with its day.
  app.ok("tap 360 590");
  app.ok("screen ml_main 30");
  app.ok("wait 1");
  EXPECT_FALSE(showsPart(app, "ไม่สามารถเชื่อมต่อระบบ"));
  app.ok("tap 360 634");
  app.ok("until (ออฟไลน์) 30");
  app.ok("shot offline-reading");
  app.ok("wait 0.6");
  app.ok("tap 360 1215");
  app.ok("wait 0.6");
  app.ok("key back");
  app.ok("screen chooseastro 30");

  // Forget me, from the hub's pop-up, asked first.
  app.ok("tap 85 240");
  app.ok("until ลืมข้อมูลของฉัน 10");
  app.ok("wait 0.6");
  app.ok("shot member");
  app.ok("tap 360 705");  // forget
  app.ok("until ลืมข้อมูลของฉัน? 10");
  app.ok("tap 230 625");  // OK
  app.ok("until ลบข้อมูลของคุณแล้ว 10");
  app.ok("tap 360 625");
  app.ok("wait 0.6");
  app.ok("tap 360 400");
  app.ok("screen brc_main 30");
  EXPECT_FALSE(app.texts().count("0812345678"));
  EXPECT_EQ(app.quit(), 0);

  // Forgotten for good, and nothing kept to open on without the service.
  App again(host, dir_);
  again.ok("screen initial 30");
  again.ok("until ไม่สามารถเชื่อมต่อระบบ 60");
}

}  // namespace
