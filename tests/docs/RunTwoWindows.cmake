# Runs the host guide's program of two windows with a manager each on the sample project: both windows must settle on
# the picture that their frames draw on the calling thread.
#
#   cmake -DMAKE_PROJECT=<orvane-make-project> -DPROGRAM=<two-windows> -DWORK=<scratch folder> -P RunTwoWindows.cmake

include(${CMAKE_CURRENT_LIST_DIR}/SampleHome.cmake)

execute_process(COMMAND ${MAKE_PROJECT} ${WORK}/plant --points 20000 RESULT_VARIABLE failed OUTPUT_VARIABLE output
    ERROR_VARIABLE errors)
if(failed)
    message(FATAL_ERROR "the sample project could not be made (${failed}):\n${output}${errors}")
endif()
execute_process(COMMAND ${PROGRAM} ${WORK}/plant/Top.qvprojx RESULT_VARIABLE failed OUTPUT_VARIABLE output
    ERROR_VARIABLE errors)
if(failed OR NOT output STREQUAL "window 1: settled on the picture\nwindow 2: settled on the picture\n")
    message(FATAL_ERROR "two-windows failed (${failed}):\n${output}${errors}")
endif()
