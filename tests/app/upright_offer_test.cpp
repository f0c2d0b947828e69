#include "app/upright_offer.h"

#include <gtest/gtest.h>

namespace {

using kfx::app::UprightOffer;

// Each detected turn against each rotation of the view: the rotation that
// shows the page upright, and the turn the reader sees, in words.
TEST(UprightOffer, OffersTheTurnBackFromTheRotationShown)
{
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
    EXPECT_TRUE(o.known(1) && o.known(3) && !o.known(2));
    EXPECT_TRUE(o.offer(1, 0));
    EXPECT_FALSE(o.offer(2, 0)); // not detected yet
    EXPECT_FALSE(o.offer(3, 0));
    o.dismiss();
    EXPECT_FALSE(o.offer(1, 0));
    EXPECT_FALSE(o.offer(3, 90));
    o.reset();
    EXPECT_FALSE(o.dismissed());
    EXPECT_FALSE(o.known(1));
    o.detected(1, 180);
    EXPECT_TRUE(o.offer(1, 0));
}

} // namespace
