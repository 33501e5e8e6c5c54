# Warnings and sanitizers shared by every target of the project.

option(NOTAR2_TSAN "Build with ThreadSanitizer" OFF)
# ThreadSanitizer cannot share a process with AddressSanitizer, which the fuzzers use too.
if(NOTAR2_TSAN AND (NOTAR2_SANITIZE OR NOTAR2_FUZZ))
    message(FATAL_ERROR "NOTAR2_TSAN cannot be combined with NOTAR2_SANITIZE or NOTAR2_FUZZ")
endif()

add_library(notar2_options INTERFACE)
add_library(notar2::options ALIAS notar2_options)
target_compile_options(notar2_options INTERFACE
    $<$<COMPILE_LANGUAGE:C,CXX>:-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion>)

if(NOTAR2_FUZZ)
    # The fuzzers' own link adds -fsanitize=fuzzer; every other target gets the coverage only.
    set(_sanitize -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
        -fno-sanitize-recover=undefined)
    target_compile_options(notar2_options INTERFACE ${_sanitize})
    target_link_options(notar2_options INTERFACE -fsanitize=address,undefined)
elseif(NOTAR2_SANITIZE)
    set(_sanitize -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_compile_options(notar2_options INTERFACE ${_sanitize})
    target_link_options(notar2_options INTERFACE ${_sanitize})
elseif(NOTAR2_TSAN)
    set(_sanitize -fsanitize=thread -fno-omit-frame-pointer)
    target_compile_options(notar2_options INTERFACE ${_sanitize})
    # The run-time is linked into programs only, and libraries take it from the program.  Linked
    # into a library, it would also bind the library's atexit() to the run-time, which files the
    # handler for the whole process: after a dlclose the handler would be called at exit, in
    # unmapped code.
    target_link_options(notar2_options INTERFACE
        $<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:${_sanitize}>)
endif()

# Shared libraries must resolve every symbol at link time, except under the sanitizers,
# whose run-time comes from the executable.
function(notar2_no_undefined target)
    if(NOT NOTAR2_SANITIZE AND NOT NOTAR2_FUZZ AND NOT NOTAR2_TSAN)
        target_link_options(${target} PRIVATE -Wl,-z,defs)
    endif()
endfunction()
