# Language level, warnings, sanitizers and output folders: the same for every target.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
set(CMAKE_OPTIMIZE_DEPENDENCIES ON)

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib)

add_compile_options(-Wall -Wextra -Wshadow -fno-semantic-interposition)
if(OVBASE_WERROR)
    add_compile_options(-Werror)
endif()

# Results must not depend on whether the machine has fused multiply-add.
add_compile_options(-ffp-contract=off)

if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    # g++ 12 reports overlapping copies inside std::string's operator+ (its bug 105329).
    add_compile_options(-Wno-restrict)
endif()

if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 19)
    # The stable sorts of g++ 12's standard library call std::get_temporary_buffer, which clang 19 reports as
    # deprecated in every caller. The g++ builds keep the warning for this library's own code.
    add_compile_options(-Wno-deprecated-declarations)
endif()

if(OVBASE_SANITIZE)
    add_compile_options(-fsanitize=${OVBASE_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${OVBASE_SANITIZE})
    add_compile_definitions(_GLIBCXX_ASSERTIONS)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        # Instrumented code defeats this analysis; the release build keeps it.
        add_compile_options(-Wno-maybe-uninitialized)
    endif()
endif()

# A library that needs a symbol nobody defines fails to link, not when a program first calls it. clang leaves its
# sanitizer runtimes out of shared objects (the program brings them), so with clang's sanitizers this cannot hold.
if(NOT (OVBASE_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "Clang"))
    string(APPEND CMAKE_SHARED_LINKER_FLAGS " -Wl,--no-undefined")
endif()

# Paths are hashed relative to the checkout, so that several checkouts share one cache.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    set(CMAKE_CXX_COMPILER_LAUNCHER env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1 ${CCACHE_PROGRAM})
endif()

find_program(MOLD_PROGRAM mold)
if(MOLD_PROGRAM)
    add_link_options(-fuse-ld=mold)
endif()
