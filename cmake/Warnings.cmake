# Strict warnings, as errors, on our own sources only. JUCE's headers are
# included as system headers there, so they are held to JUCE's own rules.
get_filename_component(SOLVAR_JUCE_MODULES_DIR "/usr/share/juce/modules" ABSOLUTE)

set(SOLVAR_WARNING_FLAGS
    -Wall -Wextra -Wpedantic -Werror
    -Wshadow -Wconversion -Wsign-conversion
    -Wcast-align -Wunused -Wuninitialized
    -Woverloaded-virtual -Wnon-virtual-dtor -Wzero-as-null-pointer-constant
    -Wredundant-decls -Wswitch-enum -Wformat=2 -Wimplicit-fallthrough
    -Wmisleading-indentation -Wduplicated-cond -Wlogical-op
    -isystem "${SOLVAR_JUCE_MODULES_DIR}")

# For source files compiled inside a target that also compiles JUCE's modules.
function(solvar_strict_warnings)
    set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS "${SOLVAR_WARNING_FLAGS}")
endfunction()

# For targets made only of our own sources.
function(solvar_strict_warnings_target target)
    target_compile_options(${target} PRIVATE ${SOLVAR_WARNING_FLAGS})
endfunction()
