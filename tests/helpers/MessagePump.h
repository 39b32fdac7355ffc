#pragma once

#include <juce_events/juce_events.h>

// JUCE runs its dispatch loop for a while only in builds that allow modal
// loops, which a plug-in should not. Tests pump the queue with the function
// that loop is made of (defined by the framework, not declared in its headers).
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

inline void pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);
    while (juce::Time::getMillisecondCounter() < end)
        if (!juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (2);
}
