#!/usr/bin/env bash
# Builds everything and runs every test: formatting, the unit and host tests,
# the real plug-in binaries in hosts and the bounded fuzz run, then the whole
# suite again under AddressSanitizer and UndefinedBehaviorSanitizer, and the
# tests that race the audio thread against other threads under
# ThreadSanitizer.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

solvar_install_packages "${SOLVAR_BUILD_PACKAGES[@]}" "${SOLVAR_TEST_PACKAGES[@]}"

echo "== Formatting"
(cd "$SOLVAR_ROOT" && git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror)

echo "== Release build and tests"
build="$SOLVAR_ROOT/build/tests"
solvar_build "$build"
# Tests that open windows or the editor run on a virtual display, large and
# deep enough for the Large window and for screenshots in true colour.
display=(xvfb-run -a -s "-screen 0 1600x1200x24")
"${display[@]}" ctest --test-dir "$build" --output-on-failure --timeout 900

echo "== Release package from this build: portable binaries, lintian, install.sh and --uninstall"
# The proof on a clean Debian 12 root downloads a system and runs in
# scripts/release.sh itself.
bash "$SOLVAR_ROOT/scripts/release.sh" --build "$build" --no-clean-root

echo "== Benchmarks (figures only; nothing here fails on speed)"
"$build/bench/SolvarBenchmarks" --benchmark_min_time=0.2

if [ "${SOLVAR_SKIP_SANITIZERS:-0}" != "1" ]; then
    echo "== AddressSanitizer + UndefinedBehaviorSanitizer build and tests"
    asan="$SOLVAR_ROOT/build/asan"
    solvar_build "$asan" -DSOLVAR_SANITIZERS=ON -DSOLVAR_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
    ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        "${display[@]}" ctest --test-dir "$asan" --output-on-failure --timeout 1800

    echo "== ThreadSanitizer: the tests that race the audio thread against other threads"
    tsan="$SOLVAR_ROOT/build/tsan"
    cmake -S "$SOLVAR_ROOT" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSOLVAR_TSAN=ON \
        -DSOLVAR_BENCHMARKS=OFF
    cmake --build "$tsan" --parallel "$(nproc)" --target SolvarTests
    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 "$tsan/tests/SolvarTests" \
        --gtest_filter='Validator.ParameterAndStateCallsFromAnotherThreadWhileAudioRuns:WetChain.TypeChange*:GrabHistory.*:UpdateCheck.StoppingDoesNotWaitForASlowServer:SavedCapture.SavedAndRestoredWhileTheAudioRuns:SavedCapture.ASaveRacingANewCaptureIsNeverTorn:SavedCapture.SavesRestoresAndPreparesOnDifferentThreads:SpaceSlot.ANewType*:SpaceSlot.TheLastRoomAskedFor*:PresetFolder.TwoInstances*:PresetPrograms.AProgramAskedForOffTheMessageThread*:PresetPrograms.AHostRestatingTheRestoredProgram*:PresetPrograms.TheRestoredProgramLoadsAgain*:PresetPrograms.TheBarsStatusAndLoadsRace*'
fi
