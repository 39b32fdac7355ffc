/*
 * Draws the about card over a dimmed background and turns mouse positions into highlights and
 * opened addresses. Placement starts from card(); linkAt() and paint() add the same row offsets to
 * it, so a row reacts where it is drawn. hoverAt() keeps the link under the mouse in hoverLink,
 * which paint() reads, while clickAt() tests its point afresh and then calls onClose or hands an
 * address to the launcher. For a bug report, reportAddress() packs the subject and body into one
 * mailto: address.
 */
#include "AboutPanel.h"

#include "Drawing.h"
#include "Fonts.h"
#include "vosk/BuildInfo.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace ui
{
namespace
{
// Measured from the card's top left corner: a 22 by 22 target that leaves 6 around the cross
// paint() draws from (392, 18) to (402, 28).
constexpr float closeLeft = 386.0f, closeRight = 408.0f, closeTop = 12.0f, closeBottom = 34.0f;
constexpr float rowLeft = 34.0f, rowRight = 386.0f, rowHeight = 22.0f;
// Measured from the card's bottom edge, hence negative. Rows are 22 high and 26 apart, which
// leaves gaps of 4 that belong to no link.
constexpr float websiteRow = -132.0f, updatesRow = -106.0f, bugReportRow = -80.0f;

// Rounds the position but not the size. In a panel 801 wide the card starts at 190.5, and text
// placed at 224.5 would straddle two pixels.
juce::Rectangle<float> snapped (float x, float y, float w, float h)
{
    return { static_cast<float> (juce::roundToInt (x)), static_cast<float> (juce::roundToInt (y)), w, h };
}

// Keeps what lies between "://" and the next slash. Without "://" the result is empty, so the
// address has to carry its scheme.
juce::String websiteHostName()
{
    return juce::String (vosk::buildInfo::websiteUrl)
        .fromFirstOccurrenceOf ("://", false, false)
        .upToFirstOccurrenceOf ("/", false, false);
}
} // namespace

AboutPanel::AboutPanel() = default;
AboutPanel::~AboutPanel() = default;

// In a panel smaller than the card the origin turns negative and the card stays centred: a width
// of 400 gives x = -10.
juce::Rectangle<float> AboutPanel::card() const noexcept
{
    return { (static_cast<float> (getWidth()) - cardWidth) / 2.0f,
             (static_cast<float> (getHeight()) - cardHeight) / 2.0f, cardWidth, cardHeight };
}

// Left and top edges count as inside, right and bottom edges don't, so x = 386 belongs to the
// close mark and not to a row. With the card's bottom at 500, updates covers y from 394 up to but
// not including 416, and 390 to 394 hits nothing.
AboutPanel::Link AboutPanel::linkAt (juce::Point<float> p) const noexcept
{
    const auto c = card();
    const float cx = c.getX(), cy = c.getY(), b = c.getBottom();
    if (p.x >= cx + closeLeft && p.x < cx + closeRight && p.y >= cy + closeTop && p.y < cy + closeBottom)
        return Link::close;
    if (p.x >= cx + rowLeft && p.x < cx + rowRight)
    {
        const std::pair<float, Link> rows[] = { { websiteRow, Link::website },
                                                { updatesRow, Link::updates },
                                                { bugReportRow, Link::bugReport } };
        for (const auto& [offset, link] : rows)
            if (p.y >= b + offset && p.y < b + offset + rowHeight)
                return link;
    }
    return Link::none;
}

bool AboutPanel::hoverAt (juce::Point<float> p)
{
    const auto old = hoverLink;
    hoverLink = linkAt (p);
    setMouseCursor (hoverLink != Link::none ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor());
    // Moving within one link ends here, without a repaint.
    if (hoverLink == old)
        return false;
    repaint();
    return true;
}

void AboutPanel::mouseMove (const juce::MouseEvent& e)
{
    hoverAt (e.position);
}

// No mouseMove follows once the pointer has left, so the highlight has to be cleared here.
void AboutPanel::mouseExit (const juce::MouseEvent&)
{
    if (hoverLink != Link::none)
    {
        hoverLink = Link::none;
        repaint();
    }
}

void AboutPanel::mouseDown (const juce::MouseEvent& e)
{
    clickAt (e.position);
}

// Acts on the press, not the release. The panel doesn't hide itself; it calls onClose, which is
// checked first because calling an empty std::function throws.
void AboutPanel::clickAt (juce::Point<float> p)
{
    if (!card().contains (p))
    {
        if (onClose)
            onClose();
        return;
    }
    switch (linkAt (p))
    {
        case Link::website:
            vosk::openAddress (vosk::buildInfo::websiteUrl, launcher);
            break;
        case Link::updates:
            vosk::openAddress (vosk::buildInfo::downloadUrl, launcher);
            break;
        case Link::bugReport:
            vosk::openAddress (reportAddress(), launcher);
            break;
        case Link::close:
            if (onClose)
                onClose();
            break;
        case Link::none:
            break;
    }
}

juce::String AboutPanel::formatName()
{
    return juce::AudioProcessor::getWrapperTypeDescription (juce::PluginHostType::getPluginLoadedAs());
}

juce::String AboutPanel::reportSubject()
{
    // Starting with a juce::String makes each + join text.
    return juce::String (vosk::buildInfo::productName) + " " + vosk::buildInfo::version + " - bug report";
}

// The blank lines at the top leave room to write above the facts.
juce::String AboutPanel::reportBody() const
{
    return juce::String ("\n\n---\nVersion: ") + vosk::buildInfo::version + "\nFormat: " + formatName() +
           "\nHost: " + hostName + "\nSystem: " + juce::SystemStats::getOperatingSystemName() +
           "\n\nWhat happened:\n\nWhat you expected:\n\nHow to make it happen again:\n";
}

juce::String AboutPanel::reportAddress() const
{
    // toString (true) adds the parameters in escaped form, so the body's line breaks and spaces
    // survive inside the address.
    const auto url = juce::URL (juce::String ("mailto:") + vosk::buildInfo::supportMail)
                         .withParameter ("subject", reportSubject())
                         .withParameter ("body", reportBody());
    // The framework leaves an apostrophe as it is; a host name may hold one.
    return url.toString (true).replace ("'", "%27");
}

// Later shapes cover earlier ones, so the order runs from dimming to shadow, card, edge and text.
// The shadow is 4 larger than the card each way and shifted, so it shows 2 at the sides and 7
// below.
void AboutPanel::paint (juce::Graphics& g)
{
    const auto c = card();
    const float cx = c.getX(), cy = c.getY(), b = c.getBottom();
    const float x0 = static_cast<float> (juce::roundToInt (cx + 34.0f));

    g.fillAll (black (theme.pick<juce::uint8> (0x9e, 0x6b)));
    g.setColour (black (0x73));
    g.fillRoundedRectangle ({ cx - 2.0f, cy + 3.0f, 424.0f, 332.0f }, 12.0f);
    g.setColour (theme.surface);
    g.fillRoundedRectangle (c, 10.0f);
    g.setColour (theme.edge);
    g.drawRoundedRectangle (c, 10.0f, 1.0f);
    g.setColour (theme.accentLight);
    g.fillRoundedRectangle ({ cx + 10.0f, cy + 1.0f, 400.0f, 3.0f }, 1.5f);

    g.setColour (hoverLink == Link::close ? theme.text : theme.textDim);
    g.drawLine (cx + 392.0f, cy + 18.0f, cx + 402.0f, cy + 28.0f, 1.4f);
    g.drawLine (cx + 402.0f, cy + 18.0f, cx + 392.0f, cy + 28.0f, 1.4f);

    g.setColour (theme.text);
    g.setFont (Fonts::value (24.0f).withExtraKerningFactor (0.3f));
    g.drawText ("SOLVAR", snapped (cx + 34.0f, cy + 40.0f, 352.0f, 34.0f), juce::Justification::centredLeft, false);
    g.setColour (theme.accentLight);
    g.setFont (Fonts::caption (9.5f));
    g.drawText ("CAPTURE AND STRETCH", snapped (cx + 34.0f, cy + 76.0f, 352.0f, 14.0f),
                juce::Justification::centredLeft, false);
    g.setColour (theme.edge);
    g.fillRect (juce::Rectangle<float> (cx + 34.0f, cy + 104.0f, 352.0f, 1.0f));

    const std::pair<const char*, juce::String> facts[] = {
        { "VERSION", vosk::buildInfo::version },
        { "FORMAT", formatName() },
        { "HOST", hostName },
        { "MAKER", vosk::buildInfo::makerName },
    };
    // The count must match the facts array. Rows start at 120, 139, 158 and 177 and are 17 high,
    // so the last ends at 194, just above the website row at 328 - 132 = 196.
    for (int i = 0; i < 4; ++i)
    {
        const auto y = static_cast<float> (juce::roundToInt (cy + 120.0f + 19.0f * static_cast<float> (i)));
        g.setColour (theme.textDim);
        g.setFont (Fonts::caption (8.5f));
        g.drawText (facts[i].first, juce::Rectangle<float> (x0, y, 74.0f, 17.0f), juce::Justification::centredLeft,
                    false);
        g.setColour (theme.textSecondary);
        g.setFont (Fonts::value (11.5f));
        // The final true shortens an overlong value, such as a host name, with an ellipsis.
        g.drawText (facts[i].second, juce::Rectangle<float> (x0 + 74.0f, y, 278.0f, 17.0f),
                    juce::Justification::centredLeft, true);
    }

    // The same offsets that linkAt() tests; moving a row by its constant moves both.
    const std::tuple<float, Link, juce::String, const char*> links[] = {
        { websiteRow, Link::website, websiteHostName(), "WEBSITE" },
        { updatesRow, Link::updates, "Check for updates", "OPENS YOUR BROWSER" },
        { bugReportRow, Link::bugReport, "Report a bug", "OPENS YOUR MAIL" },
    };
    for (const auto& [offset, link, text, caption] : links)
    {
        const auto row = snapped (cx + 34.0f, b + offset, 352.0f, rowHeight);
        g.setColour (hoverLink == link ? theme.accentLight : theme.text);
        g.setFont (Fonts::value (12.0f));
        g.drawText (text, row, juce::Justification::centredLeft, false);
        g.setColour (theme.textDim);
        g.setFont (Fonts::caption (8.5f));
        g.drawText (caption, row, juce::Justification::centredRight, false);
    }

    g.setColour (theme.textDim);
    g.setFont (Fonts::body (8.5f));
    // CharPointer_UTF8 makes JUCE read the notice as UTF-8 and not as plain ASCII. It gets two
    // lines at most, starting 10 below the last link row.
    g.drawFittedText (juce::CharPointer_UTF8 (vosk::buildInfo::notice),
                      juce::Rectangle<int> (static_cast<int> (x0), juce::roundToInt (cy + 280.0f), 352, 32),
                      juce::Justification::topLeft, 2);
}
} // namespace ui
