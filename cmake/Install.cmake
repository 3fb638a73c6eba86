# What `cmake --install` puts under the prefix: the shared libraries with the string pool and the optional module
# beside them, the public headers, and the CMake package OrvaneBase that a host finds with find_package.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(package_folder ${CMAKE_INSTALL_LIBDIR}/cmake/OrvaneBase)
set(installed_libraries OrvanePlatform OrvaneKernel OrvaneCad OrvaneMesh OrvaneBase)

# The library finds its own libraries, the pool and the module beside itself, wherever the tree is moved.
set_target_properties(${installed_libraries} OvOptionalLib PROPERTIES INSTALL_RPATH "$ORIGIN")
# A host links the name that carries the major version, which changes only when the interface breaks.
set_target_properties(${installed_libraries} PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})

install(TARGETS ${installed_libraries} EXPORT OrvaneBaseTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS OvOptionalLib LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${CMAKE_LIBRARY_OUTPUT_DIRECTORY}/OrvaneBase.str DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(EXPORT OrvaneBaseTargets NAMESPACE OrvaneBase:: DESTINATION ${package_folder})

install(DIRECTORY include/ovbase DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} PATTERN dialogs EXCLUDE)
foreach(lib IN ITEMS platform kernel cad mesh)
    install(DIRECTORY libs/${lib}/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
endforeach()

# The dialogs are their own export set, so that a host without Qt can still use the core.
if(TARGET OrvaneBaseUi)
    set_target_properties(OrvaneBaseUi PROPERTIES INSTALL_RPATH "$ORIGIN" VERSION ${PROJECT_VERSION}
        SOVERSION ${PROJECT_VERSION_MAJOR})
    install(TARGETS OrvaneBaseUi EXPORT OrvaneBaseUiTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
    install(DIRECTORY include/ovbase/dialogs DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ovbase)
    install(EXPORT OrvaneBaseUiTargets NAMESPACE OrvaneBase:: DESTINATION ${package_folder})
endif()

configure_package_config_file(cmake/OrvaneBaseConfig.cmake.in ${PROJECT_BINARY_DIR}/OrvaneBaseConfig.cmake
    INSTALL_DESTINATION ${package_folder})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/OrvaneBaseConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/OrvaneBaseConfig.cmake ${PROJECT_BINARY_DIR}/OrvaneBaseConfigVersion.cmake
    DESTINATION ${package_folder})
