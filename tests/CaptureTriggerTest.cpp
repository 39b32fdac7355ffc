#include "dsp/CaptureTrigger.h"

#include <gtest/gtest.h>

#include <string>

TEST (CaptureTrigger, HostTriggerStartsOnTheNextBarLineToTheSample)
{
    const struct
    {
        double ppq, bpm, beatsPerBar;
        int block;
        int expectedBlock; // the block (counted from 0) in which the capture starts
        int expectedOffset;
    } cases[] = {
        { 3.5, 120.0, 4.0, 512, 23, 224 },    // half a beat to the bar line: 12000 samples
        { 3.5, 120.0, 4.0, 333, 36, 12 },     // the same inside an odd block
        { 0.0, 120.0, 4.0, 512, 0, 0 },       // on a bar line
        { 4.0, 120.0, 4.0, 512, 0, 0 },       // on a bar line at a block boundary
        { 3.9999999, 120.0, 4.0, 512, 0, 0 }, // a hair before counts as on it
        { 2.0, 120.0, 3.0, 480, 50, 0 },      // 6/8: three quarter notes to a bar, 24000 samples
        { 1.0, 90.0, 3.0, 256, 250, 0 },      // 3/4 at 90: 64000 samples
        { 1.0, 10.0, 4.0, 4096, 105, 1920 },  // a tempo below 20 counts as 20: 432000 samples
        { 3.99999, 120.0, 4.0, 512, 0, 0 },   // less than a sample away
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.ppq) + " ppq, block " + std::to_string (c.block));
        solvar::CaptureTrigger trigger;
        solvar::HostPosition host;
        host.tempo = c.bpm;
        host.beatsPerBar = c.beatsPerBar;
        host.ppq = c.ppq;
        host.hasPpq = host.playing = true;

        int startedIn = -1, offset = -1;
        for (int b = 0; b < 2000 && startedIn < 0; ++b)
        {
            offset = trigger.next (b == 0, false, host, 48000.0, c.block);
            if (offset >= 0)
                startedIn = b;
            else
                EXPECT_TRUE (trigger.isArmed());
            host.ppq += c.block * solvar::clampTempo (c.bpm) / (60.0 * 48000.0);
        }
        EXPECT_EQ (startedIn, c.expectedBlock);
        EXPECT_EQ (offset, c.expectedOffset);
        EXPECT_FALSE (trigger.isArmed());
    }
}

TEST (CaptureTrigger, ArmsTogglesAndWaitsForARollingPosition)
{
    solvar::CaptureTrigger trigger;
    solvar::HostPosition stopped;
    stopped.hasPpq = true;
    stopped.playing = false;

    EXPECT_EQ (trigger.next (true, false, stopped, 48000.0, 512), -1);
    EXPECT_TRUE (trigger.isArmed());
    EXPECT_EQ (trigger.next (false, false, stopped, 48000.0, 512), -1);
    EXPECT_TRUE (trigger.isArmed());
    EXPECT_EQ (trigger.next (true, false, stopped, 48000.0, 512), -1); // a second press disarms
    EXPECT_FALSE (trigger.isArmed());

    solvar::HostPosition noPpq;
    noPpq.playing = true;
    EXPECT_EQ (trigger.next (true, false, noPpq, 48000.0, 512), -1);
    EXPECT_TRUE (trigger.isArmed());
    EXPECT_EQ (trigger.next (false, true, noPpq, 48000.0, 512), -1); // Manual drops the arm
    EXPECT_FALSE (trigger.isArmed());
    EXPECT_EQ (trigger.next (true, true, stopped, 48000.0, 512), 0); // Manual starts at once, even stopped
}

TEST (CaptureTrigger, ABarLineCarriedToTheNextBlockNeedsTheTransportThere)
{
    // The bar line falls 0.3 samples before the block's end: it rounds to the
    // next block's first sample.
    const double samplesPerBeat = 24000.0; // 120 BPM at 48 kHz
    const double before = 4.0 - 511.7 / samplesPerBeat;
    const struct
    {
        bool playing;
        double nextPpq;
        int expected;
        bool stillArmed;
    } cases[] = {
        { true, before + 512.0 / samplesPerBeat, 0, false },  // rolled on: starts at once
        { false, before + 512.0 / samplesPerBeat, -1, true }, // stopped in between
        { true, 0.0, 0, false },                              // relocated onto another bar line
        { true, 1.0, -1, true },                              // relocated between bar lines
    };
    for (const auto& c : cases)
    {
        solvar::CaptureTrigger trigger;
        solvar::HostPosition host;
        host.ppq = before;
        host.hasPpq = host.playing = true;
        ASSERT_EQ (trigger.next (true, false, host, 48000.0, 512), -1);
        host.ppq = c.nextPpq;
        host.playing = c.playing;
        EXPECT_EQ (trigger.next (false, false, host, 48000.0, 512), c.expected) << c.nextPpq;
        EXPECT_EQ (trigger.isArmed(), c.stillArmed);
    }
}
