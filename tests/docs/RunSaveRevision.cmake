# Runs the host guide's saving program: once to make a project and save a note into revision 2, then in new processes
# to open revision 2, revision 1 and revision 2 again, each time with the notes it lists.
#
#   cmake -DPROGRAM=<the program> -DWORK=<scratch folder> -P RunSaveRevision.cmake

include(${CMAKE_CURRENT_LIST_DIR}/SampleHome.cmake)

set(project ${WORK}/project)
expect_printed("saved revision 2\n" ${project})
set(with_note "revision 2: 1 notes\nValve 12: The valve leaks\n")
# The first opening finds revision 2 in the project's own files; the last one copies it back from the revision.
expect_printed("${with_note}" ${project} 2)
expect_printed("revision 1: 0 notes\n" ${project} 1)
expect_printed("${with_note}" ${project} 2)
