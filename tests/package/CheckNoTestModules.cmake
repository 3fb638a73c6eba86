# Fails when one of MODULES (names relative to a folder) lies in the folder PROGRAMS.
foreach(module IN LISTS MODULES)
    if(EXISTS ${PROGRAMS}/${module})
        message(FATAL_ERROR "The test module ${module} lies beside the programs in ${PROGRAMS}, where the library "
            "looks for the real ones. Remove it if an older build left it there.")
    endif()
endforeach()
message(STATUS "No test module in ${PROGRAMS}")
