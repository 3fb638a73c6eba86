# A guide's program runs as its user runs it, with a home and a temporary folder of its own under WORK, made anew.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/home ${WORK}/tmp)
set(ENV{HOME} ${WORK}/home)
set(ENV{XDG_CONFIG_HOME} ${WORK}/home/.config)
set(ENV{TMPDIR} ${WORK}/tmp)

# Runs the program with the arguments after EXPECTED, which must be what it prints.
function(expect_printed expected)
    execute_process(COMMAND ${PROGRAM} ${ARGN} RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE errors)
    cmake_path(GET PROGRAM STEM program)
    string(REPLACE ";" " " command "${ARGN}")
    if(failed)
        message(FATAL_ERROR "${program} ${command} failed (${failed}):\n${output}${errors}")
    endif()
    if(NOT output STREQUAL expected)
        message(FATAL_ERROR "${program} ${command} printed\n${output}instead of\n${expected}")
    endif()
endfunction()
