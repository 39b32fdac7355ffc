#pragma once

#include "ui/AboutPanel.h"
#include "ui/CaptureScope.h"
#include "ui/LookAndFeel.h"
#include "ui/PanelLayout.h"
#include "ui/Theme.h"
#include "ui/widgets/GearButton.h"
#include "ui/widgets/GrabHandle.h"
#include "ui/widgets/HelpButton.h"
#include "ui/widgets/LevelMeter.h"
#include "ui/widgets/PowerButton.h"
#include "ui/widgets/ResetButton.h"
#include "ui/widgets/Segmented.h"
#include "ui/widgets/StepArrow.h"
#include "vosk/Opener.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class SolvarProcessor;

// The whole face of the plug-in, always laid out at 1016 x 780; the editor
// scales it. It talks to the processor only through the parameter tree, the
// published state, the grab file and the update check.
//
// The members are public: the editor, the picture tool and the tests drive the
// panel the way a user does and look at what it shows.
class SolvarPanel : public juce::Component, public juce::TooltipClient, private juce::Timer
{
public:
    explicit SolvarPanel (SolvarProcessor&);
    ~SolvarPanel() override;

    struct Knob
    {
        const juce::String* id = nullptr; // points into ids
        const char* caption = nullptr;
        juce::Slider slider;
        juce::Label label;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    };

    // A hint window that shows nothing while help is off.
    class HintWindow : public juce::TooltipWindow
    {
    public:
        explicit HintWindow (juce::Component* parent);
        bool enabled = false;
        juce::String getTipFor (juce::Component&) override;
    };

    static constexpr int numKnobs = 18;
    static constexpr int timerIntervalMs = 33;
    static constexpr int hintDelayMs = 500;

    // Window size (the editor sets the callback and the index it applied).
    std::function<void (int)> onWindowSize;
    int windowSizeIndex = 1;

    SolvarProcessor& processor;
    juce::AudioProcessorValueTreeState& tree;
    ui::Theme theme = ui::darkTheme();
    ui::VoskLookAndFeel lookAndFeel;
    juce::Image ground;
    HintWindow hints{ this };
    ui::scope::WaveCache scopeCache; // the capture's waveform pictures and the content they show
    ui::scope::Frame shownScope;     // what the scope last showed, so a still scope is not repainted
    int tick = 1;

    ui::ResetButton resetButton;
    ui::GrabHandle grabHandle;
    juce::ComboBox grabSecondsBox;
    ui::Segmented grabSecondsSelector{ grabSecondsBox };
    ui::GearButton gearButton;
    ui::HelpButton helpButton;
    ui::AboutPanel aboutPanel;
    ui::LevelMeter inputMeter, outputMeter;
    std::array<Knob, numKnobs> knobs;
    juce::ComboBox triggerBox, modeBox, textureBox, barsBox, spaceTypeBox, gatePresetBox, delayTimeBox;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment>, 7> boxAttachments;
    ui::Segmented triggerSelector{ triggerBox }, modeSelector{ modeBox }, textureSelector{ textureBox },
        barsSelector{ barsBox };
    juce::TextButton captureButton{ "Capture" };
    ui::PowerButton spacePower, gatePower, delayPower;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>, 3> powerAttachments;
    ui::StepArrow previousPattern{ false }, nextPattern{ true };
    juce::TextButton freezeButton{ "Freeze" }, syncButton{ "Sync" }, reverseButton{ "Reverse" },
        pingPongButton{ "Ping-pong" }, autoLevelButton{ "Auto level" };
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>, 5> toggleAttachments;

    // Layout (set by resized and layoutFxRow). Effects are indexed Space 0, Gate 1, Delay 2.
    juce::Rectangle<int> headerArea, titleArea, captureArea, scopeArea, grainArea, footerArea, grainWell, fxRowArea;
    std::array<juce::Rectangle<int>, 3> fxPlates, fxWells, groupBars;
    std::array<juce::Image, 4> glassCache; // the grain well, then the Space, Gate and Delay wells
    int captureDividerX = 0;
    std::vector<int> dividers;
    int fxOrder = 0;
    int draggedFx = -1;
    juce::String statusText, lengthText;

    // How the settings menu opens an address; tests replace it.
    vosk::Launcher launcher = vosk::launchDetached;
    // The seconds the scope's animations run on; pictures and tests fix it.
    std::function<double()> clock = [] { return juce::Time::getMillisecondCounterHiRes() / 1000.0; };

    // Controls and refresh.
    static void styleLitButton (juce::TextButton&, const ui::Theme&);
    void styleLitButton (juce::TextButton& button) { styleLitButton (button, theme); }
    void stepGate (int direction);
    void resetAll();
    void setHintsShown (bool shown);
    juce::String tipAt (juce::Point<int> p) const;
    juce::String getTooltip() override;
    double grabChosenSeconds() const;
    Knob* knob (const juce::String& id);
    void timerCallback() override;

    // Layout and reordering.
    void resized() override;
    void layoutFxRow();
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    // Painting.
    void paint (juce::Graphics&) override;
    void refreshGlass();
    static void drawGlass (juce::Graphics&, juce::Rectangle<int> area, const juce::Image& image, const ui::Theme&);
    void paintStaticLayer (juce::Graphics&);
    void paintScope (juce::Graphics&);
    // Repaints the scope when what it shows has changed or moves by itself.
    void refreshScope (bool anyState);
    int scopeRepaints = 0;

    // The static layer: everything paint draws but the scope's content and the readouts' values.
    juce::Image staticLayer;
    struct LayerKey
    {
        float scale = 0.0f;
        int order = -1, dragged = -2;
    } staticLayerKey;
    int staticLayerBuilds = 0;

    // The settings menu: built afresh on each click, its result handled on its own.
    enum MenuItem
    {
        aboutItem = 101,
        updateItem = 102,
        smallItem = 110,
        mediumItem = 111,
        largeItem = 112,
        keepCaptureItem = 120,
        wholeBarsItem = 121
    };
    juce::PopupMenu buildSettingsMenu();
    void showSettingsMenu();
    void handleSettingsResult (int result);
    std::function<void (int)> settingsResultCallback();

    // The area a fast tick repaints, and the area a plate drag repaints.
    juce::Rectangle<int> fxRowRepaintArea() const;

private:
    void buildControls();
    void applyTheme();
    void fullTick();
    float parameterValue (const juce::String& id, float fallback) const;
    int parameterOrder() const;
    void setParameterInGesture (const juce::String& id, float plainValue);
    void repaintClipped (juce::Rectangle<int> area);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SolvarPanel)
};
