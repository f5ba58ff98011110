include(CMakePackageConfigHelpers)

install(TARGETS korva_free EXPORT korva_freeTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY include/korva_free DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT korva_freeTargets NAMESPACE korva_free::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/korva_free)
configure_package_config_file(cmake/korva_freeConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/korva_freeConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/korva_free)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/korva_freeConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/korva_freeConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/korva_freeConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/korva_free)
