# Runs the host guide's layer program: once to make a project, change its layers, save revision 2 and draw the
# session, then in new processes to open revision 2 and revision 1, each listing its layers and drawing its picture.
#
#   cmake -DPROGRAM=<the program> -DWORK=<scratch folder> -P RunSaveLayers.cmake

function(run expected)
    execute_process(COMMAND ${PROGRAM} ${ARGN} RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE errors)
    string(REPLACE ";" " " command "${ARGN}")
    if(failed)
        message(FATAL_ERROR "save-layers ${command} failed (${failed}):\n${output}${errors}")
    endif()
    if(NOT output STREQUAL expected)
        message(FATAL_ERROR "save-layers ${command} printed\n${output}instead of\n${expected}")
    endif()
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/SampleHome.cmake)

set(project ${WORK}/project)
run("saved revision 2\n" ${project} ${WORK}/session.png)
run("layer 0 \"Ground\" shown, colour 255 0 0 255\nlayer 1 \"Layer 1\" hidden, colour 0 0 0 0\n"
    ${project} 2 ${WORK}/revision2.png)
run("layer 0 \"Layer 0\" shown, colour 0 0 0 0\nlayer 1 \"Layer 1\" shown, colour 0 0 0 0\n"
    ${project} 1 ${WORK}/revision1.png)

# The same program writes the same pixels into the same bytes.
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/session.png ${WORK}/revision2.png
    RESULT_VARIABLE differ)
if(differ)
    message(FATAL_ERROR "revision 2 opened in a new process is not drawn as the session was")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/session.png ${WORK}/revision1.png
    RESULT_VARIABLE differ)
if(NOT differ)
    message(FATAL_ERROR "the changed layers do not show: revision 1 is drawn as revision 2")
endif()
