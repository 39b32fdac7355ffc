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
