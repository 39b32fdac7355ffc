#include "ui/AboutPanel.h"
#include "vosk/BuildInfo.h"

#include <gtest/gtest.h>

namespace
{
using Link = ui::AboutPanel::Link;

struct Panel
{
    Panel()
    {
        about.setSize (1016, 780); // the card's corner at (298, 226), bottom at 554
        about.onClose = [this] { ++closes; };
        about.launcher = [this] (const juce::StringArray& command)
        {
            opened.add (command[1]);
            return true;
        };
    }

    ui::AboutPanel about;
    int closes = 0;
    juce::StringArray opened;
};
} // namespace

TEST (AboutPanel, HitTestEdges)
{
    Panel panel;
    EXPECT_EQ (panel.about.card(), juce::Rectangle<float> (298.0f, 226.0f, 420.0f, 328.0f));
    const struct
    {
        float x, y;
        Link link;
    } cases[] = {
        { 298 + 386, 226 + 12, Link::close },     { 298 + 407.9f, 226 + 33.9f, Link::close },
        { 298 + 408, 226 + 20, Link::none },      { 298 + 400, 226 + 34, Link::none },
        { 298 + 34, 554 - 132, Link::website },   { 298 + 385.9f, 554 - 110.1f, Link::website },
        { 298 + 200, 554 - 110, Link::none },     { 298 + 200, 554 - 106, Link::updates },
        { 298 + 200, 554 - 80, Link::bugReport }, { 298 + 200, 554 - 58, Link::none },
        { 298 + 33.9f, 554 - 80, Link::none },    { 298 + 386, 554 - 80, Link::none },
    };
    for (const auto& c : cases)
        EXPECT_EQ (panel.about.linkAt ({ c.x, c.y }), c.link) << c.x << ", " << c.y;
}

TEST (AboutPanel, HoverRepaintsOnlyWhenTheLinkChanges)
{
    Panel panel;
    EXPECT_TRUE (panel.about.hoverAt ({ 400.0f, 554.0f - 130.0f }));
    EXPECT_EQ (panel.about.hoverLink, Link::website);
    EXPECT_FALSE (panel.about.hoverAt ({ 420.0f, 554.0f - 115.0f })); // within the same row
    EXPECT_TRUE (panel.about.hoverAt ({ 420.0f, 554.0f - 108.0f }));  // the gap between rows
    EXPECT_EQ (panel.about.hoverLink, Link::none);
}

TEST (AboutPanel, ClicksCloseOpenOrDoNothing)
{
    Panel panel;
    panel.about.clickAt ({ 300.0f, 300.0f }); // on the card, away from the links
    EXPECT_EQ (panel.closes, 0);
    panel.about.clickAt ({ 298.0f, 226.0f }); // the card's top-left corner is inside
    EXPECT_EQ (panel.closes, 0);
    panel.about.clickAt ({ 718.0f, 300.0f }); // its right edge is outside
    EXPECT_EQ (panel.closes, 1);
    panel.about.clickAt ({ 400.0f, 554.0f }); // and so is its bottom edge
    EXPECT_EQ (panel.closes, 2);
    panel.about.clickAt ({ 298.0f + 395.0f, 226.0f + 20.0f }); // the close mark
    EXPECT_EQ (panel.closes, 3);

    panel.about.clickAt ({ 400.0f, 554.0f - 120.0f });
    panel.about.clickAt ({ 400.0f, 554.0f - 95.0f });
    panel.about.clickAt ({ 400.0f, 554.0f - 70.0f });
    ASSERT_EQ (panel.opened.size(), 3);
    EXPECT_EQ (panel.opened[0], vosk::buildInfo::websiteUrl);
    EXPECT_EQ (panel.opened[1], vosk::buildInfo::downloadUrl);
    EXPECT_TRUE (panel.opened[2].startsWith (juce::String ("mailto:") + vosk::buildInfo::supportMail + "?subject="));
    EXPECT_EQ (panel.closes, 3) << "the overlay stays open after a link";

    ui::AboutPanel unset;
    unset.setSize (1016, 780);
    unset.clickAt ({ 5.0f, 5.0f }); // no close action: nothing happens
}

TEST (AboutPanel, TheBugReportsTextsExactly)
{
    Panel panel;
    EXPECT_EQ (panel.about.hostName, "Unknown host");
    EXPECT_EQ (ui::AboutPanel::reportSubject(),
               juce::String ("SOLVAR grain stretch ") + vosk::buildInfo::version + " - bug report");
    panel.about.hostName = "Host's DAW 7";
    const auto body = panel.about.reportBody();
    EXPECT_EQ (body, juce::String ("\n\n---\nVersion: ") + vosk::buildInfo::version +
                         "\nFormat: " + ui::AboutPanel::formatName() +
                         "\nHost: Host's DAW 7\nSystem: " + juce::SystemStats::getOperatingSystemName() +
                         "\n\nWhat happened:\n\nWhat you expected:\n\nHow to make it happen again:\n");

    // The address passes the opener's check and carries both texts.
    const auto address = panel.about.reportAddress();
    EXPECT_TRUE (vosk::isOpenableAddress (address)) << address;
    const juce::URL url (address.replace ("%27", "'"));
    EXPECT_EQ (url.getParameterValues()[0], ui::AboutPanel::reportSubject());
    EXPECT_EQ (url.getParameterValues()[1], body);
}
