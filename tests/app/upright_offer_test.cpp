/*
 * These tests cover two pieces: UprightOffer, and OrientationReading, which is started with a fax
 * path and a recogniser program. UprightOffer keeps the orientation detected for each page and a
 * dismissed flag, and answers offer(page, rotation) with the rotation that shows the page upright
 * and a sentence saying how it looks now. OrientationReading is fed pages through ask(page) and
 * reports through page, failed and done events. Told collects those events under its mutex, so the
 * test thread can wait for any condition on them.
 */
#include "app/upright_offer.h"
#include "ocr/recognizer.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using kfx::app::OrientationReading;
using kfx::app::UprightOffer;
using kfx::test::TempDir;

// What a reading told, waited for.
struct Told {
    std::mutex m;
    std::condition_variable cv;
    // Kept in arrival order as (page, orientation) pairs, so a repeated or out-of-order report
    // would show up in the comparison.
    std::vector<std::pair<unsigned, int>> pages;
    std::string failed;
    bool done = false;

    OrientationReading::Events events()
    {
        OrientationReading::Events e;
        e.page = [this](unsigned page, int orientation) {
            std::lock_guard lock(m);
            pages.emplace_back(page, orientation);
            // The page event also notifies, so waitFor can wake on a count of pages, not only on
            // done.
            cv.notify_all();
        };
        e.failed = [this](const std::string& why) {
            std::lock_guard lock(m);
            failed = why;
        };
        e.done = [this] {
            std::lock_guard lock(m);
            done = true;
            cv.notify_all();
        };
        return e;
    }
    // The predicate is checked under m, both before waiting and after each wake. After 60 seconds
    // it returns false instead of hanging.
    bool waitFor(const std::function<bool()>& told)
    {
        std::unique_lock lock(m);
        return cv.wait_for(lock, std::chrono::seconds(60), told);
    }
};

// Each page holds only a filled rectangle. The reading test below expects -1 for every page of
// this fax.
std::string blankFax(const TempDir& dir)
{
    kfx::RasterPage fine(1728, 300, true), normal(1728, 150, false);
    fine.fillRect(200, 100, 400, 60);
    normal.fillRect(200, 50, 400, 30);
    return dir.write("two.apf", kfx::buildApfFile({fine, normal}));
}

// Each detected turn against each rotation of the view: the rotation that
// shows the page upright, and the turn the reader sees, in words.
TEST(UprightOffer, OffersTheTurnBackFromTheRotationShown)
{
    // The offered rotation is 360 minus the detected turn, modulo 360, whatever the view shows.
    // The sentence describes the detected turn plus the view's rotation, modulo 360. For example,
    // 90 detected at a 90 view gives 180, so the sentence is "upside down" and the rotation
    // offered is 270. When that sum is 0 (180+180, 90+270, 270+90) there is no offer. An
    // orientation of -1 never gives an offer.
    struct Case {
        int orientation, rotation;
        std::optional<UprightOffer::Offer> offer;
    } cases[] = {
        {0, 0, std::nullopt},
        {-1, 0, std::nullopt},
        {-1, 90, std::nullopt},
        {180, 180, std::nullopt},
        {90, 270, std::nullopt},
        {270, 90, std::nullopt},
        {90, 0, UprightOffer::Offer{270, "Page 2 appears to be turned 90 degrees clockwise."}},
        {270, 0, UprightOffer::Offer{90, "Page 2 appears to be turned 90 degrees counter-clockwise."}},
        {180, 0, UprightOffer::Offer{180, "Page 2 appears to be upside down."}},
        // Upright as stored, but the view turns it.
        {0, 90, UprightOffer::Offer{0, "Page 2 appears to be turned 90 degrees clockwise."}},
        {0, 180, UprightOffer::Offer{0, "Page 2 appears to be upside down."}},
        // Both turns add up.
        {90, 90, UprightOffer::Offer{270, "Page 2 appears to be upside down."}},
        {180, 270, UprightOffer::Offer{180, "Page 2 appears to be turned 90 degrees clockwise."}},
    };
    // A fresh UprightOffer per case keeps detections and dismissal from carrying over between
    // cases.
    for (const Case& c : cases) {
        UprightOffer o;
        o.detected(2, c.orientation);
        EXPECT_EQ(o.offer(2, c.rotation), c.offer) << c.orientation << " at " << c.rotation;
    }
}

// The offer belongs to the page detected and ends when dismissed, until
// another fax comes.
TEST(UprightOffer, PerPageUntilDismissed)
{
    UprightOffer o;
    EXPECT_FALSE(o.offer(1, 0));
    o.detected(1, 180);
    o.detected(3, 0);
    // known is true only for pages passed to detected, including page 3, which was detected
    // upright.
    EXPECT_TRUE(o.known(1) && o.known(3) && !o.known(2));
    EXPECT_TRUE(o.offer(1, 0));
    EXPECT_FALSE(o.offer(2, 0)); // not detected yet
    // Page 3 is known but upright at rotation 0, so it gets no offer.
    EXPECT_FALSE(o.offer(3, 0));
    o.dismiss();
    EXPECT_FALSE(o.offer(1, 0));
    // Without the dismissal, page 3 at a 90 view would be offered, as in the {0, 90} case above.
    EXPECT_FALSE(o.offer(3, 90));
    // reset clears the dismissal and every detection, so page 1 must be detected again before it
    // is offered.
    o.reset();
    EXPECT_FALSE(o.dismissed());
    EXPECT_FALSE(o.known(1));
    o.detected(1, 180);
    EXPECT_TRUE(o.offer(1, 0));
}

} // namespace

TEST(OrientationReading, WithoutTheRecogniserNothingComes)
{
    TempDir dir;
    Told told;
    // A recogniser path that does not exist ends in failed with kNotInstalled, followed by done.
    OrientationReading reading({blankFax(dir), dir.path("no-such-recogniser")}, told.events());
    reading.ask(1);
    ASSERT_TRUE(told.waitFor([&] { return told.done; }));
    EXPECT_EQ(told.failed, kfx::ocr::kNotInstalled);
    EXPECT_TRUE(told.pages.empty());
}

// Pages come in the order asked, each once; a page without text, or one
// the fax does not have, does not tell.
TEST(OrientationReading, EachPageOnceInTheOrderAsked)
{
#ifndef KFX_OCR_PROGRAM
    GTEST_SKIP() << "the text recogniser is not built";
#else
    if (access(KFX_OCR_PROGRAM, X_OK) != 0)
        GTEST_SKIP() << "the text recogniser is not built";
    TempDir dir;
    Told told;
    {
        OrientationReading reading({blankFax(dir), KFX_OCR_PROGRAM}, told.events());
        // Page 2 is asked three times, and page 9 is beyond this two-page fax. The expected list
        // below holds 2, 9 and 1 once each, in the order first asked.
        for (unsigned page : {2u, 2u, 9u, 1u, 2u})
            reading.ask(page);
        // The reading is destroyed when this block ends, before the fields are checked; done must
        // already be set by then.
        ASSERT_TRUE(told.waitFor([&] { return told.pages.size() >= 3; }));
    }
    EXPECT_EQ(told.failed, "");
    EXPECT_TRUE(told.done);
    EXPECT_EQ(told.pages, (std::vector<std::pair<unsigned, int>>{{2, -1}, {9, -1}, {1, -1}}));
#endif
}
