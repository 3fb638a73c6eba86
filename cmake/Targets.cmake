# The few shapes that the targets of this project have. A folder's sources are all the .cpp files in it.

# Adds those of the given folders that have a CMakeLists.txt.
function(ovbase_add_existing_subdirectories)
    foreach(folder IN LISTS ARGN)
        file(GLOB list_file CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/CMakeLists.txt)
        if(list_file)
            add_subdirectory(${folder})
        endif()
    endforeach()
endfunction()

# Adds every folder directly below the given ones that has a CMakeLists.txt.
function(ovbase_add_subdirectories)
    foreach(parent IN LISTS ARGN)
        file(GLOB list_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${parent}/*/CMakeLists.txt)
        foreach(list_file IN LISTS list_files)
            cmake_path(GET list_file PARENT_PATH folder)
            add_subdirectory(${folder})
        endforeach()
    endforeach()
endfunction()

# A supporting library under libs/, with its own include/ and src/. It is shared, so that the core, the modules and
# the host all see one copy of its process-wide state.
function(ovbase_add_lib target)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "PUBLIC;PRIVATE")
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS src/*.cpp)
    add_library(${target} SHARED ${sources})
    target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include>)
    target_link_libraries(${target} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
endfunction()

# One area of libOrvaneBase.so: the sources directly in src/<folder>/, as the object library ovbase-<last name>.
function(ovbase_add_area folder)
    file(GLOB sources CONFIGURE_DEPENDS ${folder}/*.cpp)
    if(NOT sources)
        return()
    endif()
    cmake_path(GET folder FILENAME name)
    add_library(ovbase-${name} OBJECT ${sources})
    set_target_properties(ovbase-${name} PROPERTIES CXX_VISIBILITY_PRESET hidden)
    target_link_libraries(ovbase-${name} PRIVATE ovbase-internals)
    target_sources(OrvaneBase PRIVATE $<TARGET_OBJECTS:ovbase-${name}>)
endfunction()

# How long one test case may run before CTest counts it as hung. The sanitizers' builds run several times slower, and
# some cases draw or stream for a fixed amount of work, so they get more time; a case that hangs still fails.
if(OVBASE_SANITIZE)
    set(OVBASE_TEST_TIMEOUT 900)
else()
    set(OVBASE_TEST_TIMEOUT 300)
endif()

# The test program of the current folder, <folder>-tests, whose cases carry the folder's name as their CTest label. It
# goes into the folder of the test programs.
function(ovbase_add_tests)
    cmake_parse_arguments(PARSE_ARGV 0 ARG "" "" "LINK;NEEDS")
    cmake_path(GET CMAKE_CURRENT_SOURCE_DIR FILENAME name)
    file(GLOB sources CONFIGURE_DEPENDS *.cpp)
    add_executable(${name}-tests ${sources})
    set_target_properties(${name}-tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${OVBASE_TEST_PROGRAM_DIR})
    target_link_libraries(${name}-tests PRIVATE ovbase-test-main ${ARG_LINK})
    if(ARG_NEEDS)
        add_dependencies(${name}-tests ${ARG_NEEDS})
    endif()
    # The suppressions of the one sanitizer in use (one value, since the test properties carry no lists).
    if(OVBASE_SANITIZE MATCHES "thread")
        set(sanitizer_environment "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/thread-suppressions.txt")
    else()
        set(sanitizer_environment "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/leak-suppressions.txt")
    endif()
    gtest_discover_tests(${name}-tests
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        NO_PRETTY_VALUES
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        PROPERTIES LABELS ${name} TIMEOUT ${OVBASE_TEST_TIMEOUT}
            ENVIRONMENT "${sanitizer_environment}")
endfunction()
