# Runs the host guide's program that writes a project's fitted elements back into its project file: twice on the
# sample project, which must keep every element, and whose file the second save must leave as the first left it.
#
#   cmake -DMAKE_PROJECT=<orvane-make-project> -DPROGRAM=<save-models> -DWORK=<scratch folder> -P RunSaveModels.cmake

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE errors)
    if(failed)
        string(REPLACE ";" " " command "${ARGN}")
        message(FATAL_ERROR "${command} failed (${failed}):\n${output}${errors}")
    endif()
    set(output "${output}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/home ${WORK}/tmp)
set(ENV{HOME} ${WORK}/home)
set(ENV{XDG_CONFIG_HOME} ${WORK}/home/.config)
set(ENV{TMPDIR} ${WORK}/tmp)

run(${MAKE_PROJECT} ${WORK}/plant --points 1000)
set(file ${WORK}/plant/Top.qvprojx)
# The sample holds five pipes, a duct and three steel columns.
foreach(save IN ITEMS 1 2)
    run(${PROGRAM} ${file})
    if(NOT output STREQUAL "fitted elements: 9 before, 9 after\n")
        message(FATAL_ERROR "save ${save} printed\n${output}")
    endif()
    file(SHA256 ${file} hash${save})
endforeach()
if(NOT hash1 STREQUAL hash2)
    message(FATAL_ERROR "the second save changed what the first wrote")
endif()
file(READ ${file} text)
string(REGEX MATCHALL "<primitivemodels[ >/]" sections "${text}")
list(LENGTH sections count)
if(NOT count EQUAL 1)
    message(FATAL_ERROR "the project file holds ${count} primitive-model sections")
endif()
