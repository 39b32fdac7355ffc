/*
 * Supplies the gate's rhythms as a fixed table, each row a step length and a string of steps that
 * repeats. Gate::process divides its position by the step length and takes the step modulo the
 * string's length, so neither may be zero or empty. It also clamps the row to 28, a limit that has
 * to move with the table's size.
 */
#pragma once

#include <array>

namespace solvar
{
struct GatePreset
{
    const char* name;
    // In quarter notes; times the pattern's length it gives the cycle: Tresillo's 8 steps of 1/4
    // repeat every 2 quarter notes.
    double stepBeats;
    const char* pattern; // one '0' or '1' per step
};

// Row 0 is what the gate uses while it is switched off; the parameter's
// choice k selects row k + 1.
inline constexpr std::array<GatePreset, 29> gatePresets{ {
    { "Off", 1.0, "1" },
    { "1/4", 1.0, "1" },
    { "1/8", 1.0 / 2.0, "1" },
    { "1/16", 1.0 / 4.0, "1" },
    { "1/32", 1.0 / 8.0, "1" },
    { "1/8 Offbeat", 1.0 / 2.0, "01" },
    { "1/16 Offbeat", 1.0 / 4.0, "01" },
    { "1/4 Dotted", 3.0 / 2.0, "1" },
    { "1/8 Dotted", 3.0 / 4.0, "1" },
    { "1/16 Dotted", 3.0 / 8.0, "1" },
    { "1/4 Triplet", 2.0 / 3.0, "1" },
    { "1/8 Triplet", 1.0 / 3.0, "1" },
    { "1/16 Triplet", 1.0 / 6.0, "1" },
    { "1/16 Quintuplet", 1.0 / 5.0, "1" },
    { "Triplet Skip", 1.0 / 3.0, "110" },
    { "Triplet Swing", 1.0 / 6.0, "101101" },
    { "Tresillo", 1.0 / 4.0, "10010010" },
    { "Son Clave", 1.0 / 4.0, "1001001000101000" },
    { "Rumba Clave", 1.0 / 4.0, "1001000100101000" },
    { "Bossa Nova", 1.0 / 4.0, "1001001000100100" },
    { "Charleston", 1.0 / 2.0, "10010000" },
    { "Backbeat", 1.0 / 4.0, "0000100000001000" },
    { "Syncopated A", 1.0 / 4.0, "1001011010010110" },
    { "Syncopated B", 1.0 / 4.0, "0010010100100101" },
    { "Gallop", 1.0 / 4.0, "1011" },
    { "Stutter", 1.0 / 4.0, "1111000011000000" },
    { "Trance", 1.0 / 4.0, "1010110110101101" },
    { "Twice Per Bar", 1.0 / 4.0, "1000000010000000" },
    { "Once Per Bar", 1.0 / 4.0, "1000000000000000" },
} };
} // namespace solvar
