#include "BareX11.h"
#include "TempHome.h"

#include "vosk/UpdateCheck.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    TempHome home;
    createWindowManagerAtoms();
    // Processors made by tests never start the update check; its own tests run it on loopback.
    vosk::UpdateCheck::processClaim().store (true);
    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
