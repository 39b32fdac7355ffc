#pragma once

#include "Theme.h"
#include "vosk/Opener.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace ui
{
// The overlay the settings menu opens: a centred card with the wordmark,
// version, format, host and maker, three links and the notice. A click
// outside the card or on its close mark hides it.
class AboutPanel : public juce::Component
{
public:
    enum class Link
    {
        none = 0,
        website = 1,
        updates = 2,
        bugReport = 3,
        close = 4
    };

    static constexpr float cardWidth = 420.0f;
    static constexpr float cardHeight = 328.0f;

    AboutPanel();
    ~AboutPanel() override;

    std::function<void()> onClose;
    Theme theme = darkTheme();
    juce::String hostName = "Unknown host";
    Link hoverLink = Link::none;
    // How addresses are opened; tests replace it.
    vosk::Launcher launcher = vosk::launchDetached;

    Link linkAt (juce::Point<float> p) const noexcept;
    juce::Rectangle<float> card() const noexcept;

    // What the mouse does, apart from the event plumbing.
    bool hoverAt (juce::Point<float> p); // true when the hover changed
    void clickAt (juce::Point<float> p);

    // The bug report: its subject and body, and the mailto: address that carries them.
    static juce::String reportSubject();
    juce::String reportBody() const;
    juce::String reportAddress() const;
    static juce::String formatName();

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
};
} // namespace ui
