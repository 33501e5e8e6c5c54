# Warnings and sanitizers shared by every target of the project.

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
endif()

# Shared libraries must resolve every symbol at link time, except under the sanitizers,
# whose run-time comes from the executable.
function(notar2_no_undefined target)
    if(NOT NOTAR2_SANITIZE AND NOT NOTAR2_FUZZ)
        target_link_options(${target} PRIVATE -Wl,-z,defs)
    endif()
endfunction()
