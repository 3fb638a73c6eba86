# Installs the library into a new prefix, builds the outside host against the installed package, installs it there
# too and runs it, with a home and a temporary folder of its own.
#
#   cmake -DBUILD=<build folder> -DHOST=<source of the host> -DWORK=<scratch folder> -DCXX=<compiler>
#         [-DLAUNCHER=<compiler launcher>] [-DFLAGS=<extra compile and link flags>]
#         [-DREADME=<page that gives the host's build line too>] -P InstallAndRunHost.cmake

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(failed)
        string(REPLACE ";" " " command "${ARGN}")
        message(FATAL_ERROR "${command}\nfailed (${failed}):\n${output}")
    endif()
    set(output "${output}" PARENT_SCOPE)
endfunction()

set(prefix ${WORK}/prefix)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/home ${WORK}/tmp)

run(${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix})

# The string pool and the optional module must lie beside the library, which finds them there.
file(GLOB_RECURSE core RELATIVE ${prefix} ${prefix}/*/libOrvaneBase.so)
if(NOT core)
    message(FATAL_ERROR "libOrvaneBase.so is not installed")
endif()
cmake_path(GET core PARENT_PATH library_folder)
foreach(file IN ITEMS OrvaneBase.str libOvOptionalLib.so libOrvanePlatform.so libOrvaneKernel.so)
    if(NOT EXISTS ${prefix}/${library_folder}/${file})
        message(FATAL_ERROR "${file} is not installed beside libOrvaneBase.so")
    endif()
endforeach()
# Nothing of the sources or the build may be needed.
foreach(folder IN ITEMS ${prefix}/include/ovbase ${prefix}/include/wql ${prefix}/include/platform)
    if(NOT IS_DIRECTORY ${folder})
        message(FATAL_ERROR "${folder} is not installed")
    endif()
endforeach()

set(options -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_INSTALL_PREFIX=${prefix} -DCMAKE_CXX_COMPILER=${CXX}
    "-DCMAKE_CXX_FLAGS=-Wall -Wextra -Wshadow -Werror ${FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${FLAGS}")
if(LAUNCHER)
    list(APPEND options "-DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER}")
endif()
# The host is built by the line its CMakeLists.txt gives, as written, on a machine without make (as a bare system set
# up by scripts/setup is): the make here only says that it is not there. The compiler and its flags come through the
# variables of the environment that CMake reads, so the line stays as it is.
file(STRINGS ${HOST}/CMakeLists.txt documented REGEX "^#   cmake -S ")
string(REGEX REPLACE "^#   " "" documented "${documented}")
string(REPLACE "<where the library is installed>" "${prefix}" documented "${documented}")
if(NOT documented MATCHES "&&")
    message(FATAL_ERROR "${HOST}/CMakeLists.txt gives no build line")
endif()
# The README shows the host's program as it is, and gives the same line, with PREFIX for the folder.
if(README)
    file(READ ${README} page)
    string(FIND "${page}" "```cpp\n" start)
    math(EXPR start "${start} + 7")
    string(SUBSTRING "${page}" ${start} -1 page)
    string(FIND "${page}" "```" end)
    string(SUBSTRING "${page}" 0 ${end} shown)
    file(READ ${HOST}/main.cpp program)
    if(NOT shown STREQUAL program)
        message(FATAL_ERROR "The README's first C++ block is not ${HOST}/main.cpp as it is")
    endif()
    file(STRINGS ${README} given REGEX "^    cmake -S ")
    string(REGEX REPLACE "^    " "" given "${given}")
    string(REPLACE "_PATH=PREFIX" "_PATH=${prefix}" given "${given}")
    if(NOT given STREQUAL documented)
        message(FATAL_ERROR "The README gives the build line\n  ${given}\nand ${HOST}/CMakeLists.txt\n  ${documented}")
    endif()
endif()
file(WRITE ${WORK}/no-make/make "#!/bin/sh\necho \"make: not installed\" >&2\nexit 127\n")
file(COPY_FILE ${WORK}/no-make/make ${WORK}/no-make/gmake)
file(CHMOD ${WORK}/no-make/make ${WORK}/no-make/gmake PERMISSIONS OWNER_READ OWNER_EXECUTE)
set(environment "PATH=${WORK}/no-make:$ENV{PATH}" "CXX=${CXX}" "CXXFLAGS=-Wall -Wextra -Wshadow -Werror ${FLAGS}"
    "LDFLAGS=${FLAGS}")
if(LAUNCHER)
    list(APPEND environment "CMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER}")
endif()
function(build_host folder)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env ${environment} sh -c "${documented}" WORKING_DIRECTORY ${folder}
        RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(failed)
        message(FATAL_ERROR "The documented build line\n  ${documented}\nfailed (${failed}) in ${folder}:\n${output}")
    endif()
endfunction()

# Copies the host's own files: its CMake files and C++ sources, from no build folder (one that holds a CMake cache,
# or CMake's own files). What a user built or left beside them stays behind, so that no cache made for another folder
# comes along, which CMake refuses to build in.
function(copy_host_sources from to)
    file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${from} ${from}/*)
    foreach(file IN LISTS files)
        if(NOT file MATCHES "(^|/)CMakeLists\\.txt$|\\.(cpp|h|hpp|cmake)$" OR file MATCHES "(^|/)CMakeFiles/")
            continue()
        endif()
        set(inside_a_build FALSE)
        cmake_path(GET file PARENT_PATH folder)
        while(folder)
            if(EXISTS ${from}/${folder}/CMakeCache.txt)
                set(inside_a_build TRUE)
            endif()
            cmake_path(GET folder PARENT_PATH folder)
        endwhile()
        if(NOT inside_a_build)
            cmake_path(GET file PARENT_PATH folder)
            file(COPY ${from}/${file} DESTINATION ${to}/${folder})
        endif()
    endforeach()
endfunction()

# A user who ran the README's line in the host's folder left a build there: the test builds from a copy of the host
# that has one, as well as any other.
copy_host_sources(${HOST} ${WORK}/used-host)
build_host(${WORK}/used-host)
copy_host_sources(${WORK}/used-host ${WORK}/host)
build_host(${WORK}/host)
run(${CMAKE_COMMAND} --install ${WORK}/host/build --prefix ${prefix})

# A host that asks for the dialogs gets them, with Qt.
file(WRITE ${WORK}/ui/CMakeLists.txt "cmake_minimum_required(VERSION 3.25)
project(UiHost LANGUAGES CXX)
set(CMAKE_CXX_STANDARD 20)
find_package(OrvaneBase REQUIRED COMPONENTS Ui)
add_executable(ui-host main.cpp)
target_link_libraries(ui-host PRIVATE OrvaneBase::OrvaneBaseUi)
")
file(WRITE ${WORK}/ui/main.cpp "#include \"ovbase/dialogs/OvuQtUserInterface.h\"
int main() { return sizeof(ovbase::OvuQtUserInterface) > 0 ? 0 : 1; }
")
run(${CMAKE_COMMAND} -S ${WORK}/ui -B ${WORK}/ui/build -G Ninja ${options})
run(${CMAKE_COMMAND} --build ${WORK}/ui/build)
run(${WORK}/ui/build/ui-host)

# A host without a window makes its OpenGL context through the platform layer that the package installs.
file(WRITE ${WORK}/gl/CMakeLists.txt "cmake_minimum_required(VERSION 3.25)
project(GlHost LANGUAGES CXX)
set(CMAKE_CXX_STANDARD 20)
find_package(OrvaneBase REQUIRED)
add_executable(gl-host main.cpp)
target_link_libraries(gl-host PRIVATE OrvaneBase::OrvaneBase)
")
file(WRITE ${WORK}/gl/main.cpp "#include \"platform/GlContext.h\"
int main() {
    auto context = platform::GlContext::CreateOffscreen(64, 64);
    const bool drawable = context && context->MakeCurrent() && platform::LoadGlFunctions();
    platform::ReleaseCurrentGlContext();
    return drawable ? 0 : 1;
}
")
run(${CMAKE_COMMAND} -S ${WORK}/gl -B ${WORK}/gl/build -G Ninja ${options})
run(${CMAKE_COMMAND} --build ${WORK}/gl/build)
run(${WORK}/gl/build/gl-host)

# Each library is installed under its full version, with the name of its major version beside it, and a host
# records that name, so that it keeps running against a newer library of the same major version.
file(STRINGS ${BUILD}/CMakeCache.txt version REGEX "^CMAKE_PROJECT_VERSION:")
string(REGEX REPLACE "^[^=]*=" "" version "${version}")
string(REGEX MATCH "^[0-9]+" major "${version}")
foreach(library IN ITEMS OrvaneBase OrvanePlatform OrvaneKernel OrvaneCad OrvaneMesh OrvaneBaseUi)
    if(NOT EXISTS ${prefix}/${library_folder}/lib${library}.so.${version}
       OR NOT IS_SYMLINK ${prefix}/${library_folder}/lib${library}.so.${major})
        message(FATAL_ERROR "lib${library}.so is not installed as lib${library}.so.${version} with "
            "lib${library}.so.${major} beside it")
    endif()
endforeach()
foreach(host IN ITEMS ${prefix}/bin/minimal-host)
    run(readelf --dynamic --wide ${host})
    string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[libOrvane[A-Za-z]*\\.so[^]]*\\]" needed "${output}")
    string(REGEX MATCHALL "libOrvane[A-Za-z]*\\.so[^]]*" needed "${needed}")
    if(NOT needed)
        message(FATAL_ERROR "${host} links no library of the package:\n${output}")
    endif()
    foreach(name IN LISTS needed)
        if(NOT name MATCHES "^libOrvane[A-Za-z]*\\.so\\.${major}$")
            message(FATAL_ERROR "${host} links ${name}, not the name with the major version ${major}")
        endif()
    endforeach()
endforeach()

set(ENV{HOME} ${WORK}/home)
set(ENV{XDG_CONFIG_HOME} ${WORK}/home/.config)
set(ENV{TMPDIR} ${WORK}/tmp)
run(${prefix}/bin/minimal-host ${WORK}/project)
message("${output}")
# 132 points: 11 along each of the cube's 12 edges.
if(NOT output MATCHES "opened Cube: 132 points on \"Layer 0\" from \\(0, 0, 0\\) to \\(1000, 1000, 1000\\) mm")
    message(FATAL_ERROR "The host did not report the project it made")
endif()
