// The header's preset bar on a piece of the header plate, at the three window
// sizes, in each of its states: no preset, a factory preset, a user's preset,
// a changed sound, each question it asks, a failure, and its menu open with an
// unreadable file in the list.
#include "PanelPictures.h"

#include "helpers/MessagePump.h"
#include "helpers/Mouse.h"
#include "helpers/PresetBarAccess.h"
#include "ui/Drawing.h"
#include "ui/LookAndFeel.h"
#include "ui/PresetBar.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace gallery
{
namespace
{
// Lets the setups below put the bar into a state directly, without clicks or typing.
ui::PresetBarModel& modelOf (ui::PresetBar& bar)
{
    return ui::PresetBarTestAccess::model (bar);
}

// Stands in for the processor: it remembers what the bar told it.
class PictureTarget final : public ui::PresetTarget
{
public:
    Status status() override { return now; }
    // The sound is the same whatever was loaded, so a changed sound is shown by raising the flag
    // in now, not by altering values.
    presets::Values sound() override { return presets::factoryValues (0); }
    void load (const juce::String& name, const presets::Values&, bool user) override { now = { name, user, false }; }
    void saved (const juce::String& name) override { now = { name, true, false }; }
    // Unlike load and saved, which both clear the changed flag, a new name carries it over.
    void named (const juce::String& name, bool user) override { now = { name, user, now.changed }; }
    // Public so that a setup can raise the changed flag itself.
    Status now;
};

// A piece of the header: its plate, and the bar where the header holds it.
class HeaderPiece : public juce::Component
{
public:
    // The bar takes ownership of the target. The height is the caller's choice: 98 holds the plate
    // alone, 470 leaves room for an open menu below it.
    HeaderPiece (std::unique_ptr<ui::PresetTarget> target, const juce::File& folder, int height)
        : bar (std::move (target), folder)
    {
        lookAndFeel.applyTheme (theme);
        setLookAndFeel (&lookAndFeel);
        addAndMakeVisible (bar);
        setSize (460, height);
        // Sits inside the plate drawn by paint, 18 from its left and right edges: the plate spans
        // 6 to 454, the bar 24 to 436.
        bar.setBounds (24, 18, 412, 58);
    }
    // The look and feel is a member, so it is gone before the Component base is destroyed; the
    // component must let go of it first.
    ~HeaderPiece() override { setLookAndFeel (nullptr); }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (theme.background);
        ui::drawPlate (g, juce::Rectangle<float> (6.0f, 6.0f, 448.0f, 86.0f), 10.0f, theme, 0.62f);
    }

    ui::Theme theme = ui::darkTheme();
    // Declared before the bar, so it is destroyed after the bar that draws with it.
    ui::VoskLookAndFeel lookAndFeel;
    ui::PresetBar bar;
};

struct Size
{
    const char* name;
    float scale;
};
// The scale is applied to the snapshot, not the layout: a piece 460 wide comes out 391 wide at
// small and 575 at large.
constexpr Size sizes[] = { { "small", 0.85f }, { "medium", 1.0f }, { "large", 1.25f } };

// A failed save is remembered but does not stop the remaining sizes.
bool snapshot (juce::Component& c, const juce::File& folder, const juce::String& name)
{
    bool ok = true;
    for (const auto& size : sizes)
    {
        const auto image = c.createComponentSnapshot (c.getLocalBounds(), true, size.scale);
        ok &= savePng (image, folder.getChildFile ("presetbar-" + name + "-" + size.name + ".png"));
    }
    return ok;
}
} // namespace

bool writePresetBarPictures (const juce::File& folder)
{
    // An unused name in the temporary folder keeps these presets apart from the user's own and
    // from those of another run.
    const auto presetFolder =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("solvar-gallery", "");
    presets::savePreset ("Night Pad", presets::factoryValues (2), presets::Existing::refuse, presetFolder);
    presets::savePreset ("Glass Steps", presets::factoryValues (9), presets::Existing::refuse, presetFolder);
    // The text breaks off inside a string, so it cannot be parsed as JSON.
    presetFolder.getChildFile ("From a friend.solvarpreset").replaceWithText ("{ \"format\": 1, \"values\": { \"str");

    using Setup = std::function<void (HeaderPiece&, PictureTarget&)>;
    // Indices below factory.size() are factory presets and the files in the folder follow them:
    // the damaged file comes first, at factory.size(), and the two saved presets at + 1 and + 2.
    const std::pair<const char*, Setup> states[] = {
        { "none", [] (HeaderPiece&, PictureTarget&) {} },
        { "factory", [] (HeaderPiece& p, PictureTarget&) { modelOf (p.bar).load (0); } },
        { "user", [] (HeaderPiece& p, PictureTarget&)
          { modelOf (p.bar).load (static_cast<int> (presets::factory.size()) + 2); } },
        // The friend's damaged file chosen from the list.
        { "unreadable",
          [] (HeaderPiece& p, PictureTarget&) { modelOf (p.bar).load (static_cast<int> (presets::factory.size())); } },
        { "changed",
          [] (HeaderPiece& p, PictureTarget& t)
          {
              modelOf (p.bar).load (13);
              // Set after the load, because PictureTarget::load clears the flag.
              t.now.changed = true;
          } },
        { "hover",
          [] (HeaderPiece& p, PictureTarget&)
          {
              modelOf (p.bar).load (21);
              const auto inWell = p.bar.wellArea().getCentre();
              p.bar.mouseMove (mouseAt (p.bar, inWell, inWell));
          } },
        { "saving",
          [] (HeaderPiece& p, PictureTarget& t)
          {
              modelOf (p.bar).load (13);
              t.now.changed = true;
              modelOf (p.bar).beginSaveAs();
              // The name is typed but not confirmed, so the picture shows the entry still open.
              modelOf (p.bar).nameEdited ("Dub at dusk");
          } },
        { "replace",
          [] (HeaderPiece& p, PictureTarget&)
          {
              modelOf (p.bar).load (static_cast<int> (presets::factory.size()) + 1);
              modelOf (p.bar).beginSaveAs();
              // No name is typed here: confirm works on the name as beginSaveAs left it.
              modelOf (p.bar).confirm();
          } },
        { "cleaned",
          [] (HeaderPiece& p, PictureTarget&)
          {
              modelOf (p.bar).beginSaveAs();
              // Holds path separators and a colon, so it cannot serve as a plain file name as
              // typed.
              modelOf (p.bar).nameEdited ("../late/night: pad");
              modelOf (p.bar).confirm();
          } },
        { "delete",
          [] (HeaderPiece& p, PictureTarget&)
          {
              modelOf (p.bar).load (static_cast<int> (presets::factory.size()) + 1);
              // The question is asked but never confirmed, so the file is still there for the menu
              // pictures below.
              modelOf (p.bar).beginDelete();
          } },
    };

    bool ok = true;
    for (const auto& [name, setup] : states)
    {
        auto target = std::make_unique<PictureTarget>();
        // The reference is taken before the move, since the pointer is null afterwards; the target
        // now lives as long as the piece.
        auto& t = *target;
        HeaderPiece piece (std::move (target), presetFolder, 98);
        setup (piece, t);
        // A setup may have changed the target behind the model's back, so the model is refreshed
        // before the bar is synced with it.
        modelOf (piece.bar).refresh();
        ui::PresetBarTestAccess::sync (piece.bar);
        ok &= snapshot (piece, folder, name);
    }

    // A folder no one may write: the failure reads under the bar and the name stays in the entry.
    {
        auto target = std::make_unique<PictureTarget>();
        // Nobody can create a folder in /proc, not even root, so the save fails whoever runs the
        // gallery.
        HeaderPiece piece (std::move (target), juce::File ("/proc/no-such-place"), 98);
        modelOf (piece.bar).beginSaveAs();
        modelOf (piece.bar).nameEdited ("Night Pad");
        modelOf (piece.bar).confirm();
        ui::PresetBarTestAccess::sync (piece.bar);
        ok &= snapshot (piece, folder, "failed");
    }

    // The menu open, with a user's preset loaded and a friend's damaged file in the list; then one category.
    {
        auto target = std::make_unique<PictureTarget>();
        HeaderPiece piece (std::move (target), presetFolder, 470);
        modelOf (piece.bar).load (static_cast<int> (presets::factory.size()) + 1);
        ui::PresetBarTestAccess::sync (piece.bar);
        // The piece is passed as the parent so that the menu opens inside it; a menu in a window
        // of its own would be missing from the snapshot.
        piece.bar.showMenu (&piece);
        ok &= snapshot (piece, folder, "menu");
        juce::PopupMenu::dismissAllActiveMenus();
        // Closing a menu finishes through the message loop, so messages are pumped before going
        // on.
        pumpMessages (50);

        auto menu = modelOf (piece.bar).buildMenu();
        // The iterator visits the top level only, which is where the categories are looked for by
        // their text.
        for (juce::PopupMenu::MenuItemIterator items (menu); items.next();)
            if (items.getItem().text == "Frozen" && items.getItem().subMenu != nullptr)
            {
                // A copy, so that the look and feel can be set on it and the submenu shown as a
                // menu in its own right.
                auto sub = *items.getItem().subMenu;
                sub.setLookAndFeel (&piece.lookAndFeel);
                // The asynchronous call returns with the menu still open, which lets the snapshot
                // be taken.
                sub.showMenuAsync (juce::PopupMenu::Options()
                                       .withParentComponent (&piece)
                                       .withTargetScreenArea (piece.localAreaToGlobal (piece.bar.getBounds()))
                                       .withMinimumWidth (352));
                ok &= snapshot (piece, folder, "menu-category");
                juce::PopupMenu::dismissAllActiveMenus();
                pumpMessages (50);
            }
    }
    // Runs once every piece that used the folder has gone out of scope.
    presetFolder.deleteRecursively();
    return ok;
}
} // namespace gallery
