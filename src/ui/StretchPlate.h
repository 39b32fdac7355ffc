#pragma once

#include "ui/Knob.h"
#include "ui/Plate.h"
#include "ui/widgets/Segmented.h"

#include <array>

namespace ui
{
// The stretch plate: mode and texture, the reverse, freeze, sync and auto
// level switches, and the eight grain knobs in their well, grouped under
// TIME, TEXTURE and OUTPUT.
class StretchPlate : public Plate
{
public:
    explicit StretchPlate (juce::AudioProcessorValueTreeState&);
    ~StretchPlate() override;

    // EDGE shapes only Hard grains: it greys out in Smooth.
    void showTexture (bool hard);

private:
    void paintLayer (juce::Graphics&) override;
    void themeChanged() override;
    void layout() override;

    juce::ComboBox modeBox, textureBox;
    Segmented modeSelector{ modeBox }, textureSelector{ textureBox };
    juce::TextButton reverseButton{ "Reverse" }, freezeButton{ "Freeze" }, syncButton{ "Sync" },
        autoLevelButton{ "Auto level" };
    std::array<std::unique_ptr<controls::Tree::ButtonAttachment>, 4> toggleAttachments;
    std::array<std::unique_ptr<controls::Tree::ComboBoxAttachment>, 2> boxAttachments;
    std::array<std::unique_ptr<Knob>, 8> knobs;
    juce::Image glass;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StretchPlate)
};
} // namespace ui
