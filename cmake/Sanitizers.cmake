# -DSOLVAR_SANITIZERS=ON builds everything (JUCE included) with AddressSanitizer
# and UndefinedBehaviorSanitizer; any report aborts the test that caused it.
if(SOLVAR_SANITIZERS)
    set(SOLVAR_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined
        -fno-omit-frame-pointer)
    add_compile_options(${SOLVAR_SANITIZER_FLAGS})
    add_link_options(-fsanitize=address,undefined)
endif()


# ThreadSanitizer, for the tests that race the audio thread against others.
option(SOLVAR_TSAN "Build with ThreadSanitizer" OFF)
if(SOLVAR_TSAN)
    if(SOLVAR_SANITIZERS)
        message(FATAL_ERROR "ThreadSanitizer cannot be combined with AddressSanitizer")
    endif()
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()

# JUCE 7.0.5's GIF decoder reads two bytes before its buffer on its first
# block (inside its own object, so AddressSanitizer is silent); the X11
# dragging-hand cursor is such a GIF. Its bounds check is left out for the
# graphics module alone, which holds the decoder; we cannot change that code.
function(solvar_relax_juce_graphics_bounds)
    if(SOLVAR_SANITIZERS)
        set_source_files_properties("${JUCE_MODULES_DIR}/juce_graphics/juce_graphics.cpp"
            DIRECTORY "${CMAKE_SOURCE_DIR}"
            PROPERTIES COMPILE_OPTIONS "-fno-sanitize=bounds")
    endif()
endfunction()
