# Runs the host guide's program that writes a project's fitted elements back into its project file: twice on the
# sample project, which must keep every element, and whose file the second save must leave as the first left it; and
# on a project whose planes a plane fitter found, which must keep them and the CAD program that its host named.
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

include(${CMAKE_CURRENT_LIST_DIR}/SampleHome.cmake)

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

# Two planes, one that a user drew and one that the plane fitter found, meant for a CAD program that the host named.
set(planes ${WORK}/planes/Top.qvprojx)
set(plane "<Element><ElementType>1</ElementType><ElementID>NUMBER</ElementID><Normal x=\"0\" y=\"0\" z=\"1\"/>
<AllPointArray type=\"outer\"><Vertex x=\"0\" y=\"0\" z=\"0\"/><Vertex x=\"1000\" y=\"0\" z=\"0\"/>
<Vertex x=\"0\" y=\"1000\" z=\"0\"/></AllPointArray></Element>")
set(groups "")
foreach(id IN ITEMS 1 2)
    string(REPLACE "NUMBER" ${id} element "${plane}")
    string(APPEND groups "<PlaneGroup><PrimitiveModelID>0</PrimitiveModelID><PrimitiveGroupID>${id}</PrimitiveGroupID>"
        "<Elements>${element}</Elements></PlaneGroup>\n")
endforeach()
file(WRITE ${planes} "<?xml version=\"1.0\" encoding=\"UTF-8\"?>
<orvane_project><primitivemodels><TargetCAD>Revit</TargetCAD><Planes>
${groups}<Structure><PrimitiveModel model_id=\"0\" name=\"Walls\" system_type=\"1\"><uuid>{walls}</uuid>
<PrimitiveGroup group_id=\"1\" IsAutoExtracted=\"no\"/><PrimitiveGroup group_id=\"2\" IsAutoExtracted=\"yes\"/>
</PrimitiveModel></Structure></Planes></primitivemodels></orvane_project>
")
run(${PROGRAM} ${planes})
if(NOT output STREQUAL "fitted elements: 2 before, 2 after\n")
    message(FATAL_ERROR "the save of the planes printed\n${output}")
endif()
file(READ ${planes} text)
if(NOT text MATCHES "<TargetCAD>Revit</TargetCAD>")
    message(FATAL_ERROR "the save of the planes lost the CAD program that the models are meant for:\n${text}")
endif()
