# `cmake --install` puts the shipped libraries, their public headers and a package configuration
# under the prefix, so that a host application finds them with find_package(VornSDK CONFIG) and
# links Vorn::vornCore, Vorn::plovaCode and Vorn::vorn_sdk_flutter_bridge.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(vorn_shipped vornPlatform vornCore)
foreach(lib plovaCode vorn_sdk_flutter_bridge)
  if(TARGET ${lib})
    list(APPEND vorn_shipped ${lib})
  endif()
endforeach()

install(TARGETS ${vorn_shipped} EXPORT VornSDKTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The platform stand-ins are the SDK's platform: every header of theirs is public.
file(GLOB_RECURSE platform_headers RELATIVE ${CMAKE_SOURCE_DIR}/platform CONFIGURE_DEPENDS
     ${CMAKE_SOURCE_DIR}/platform/*.h)
set_property(GLOBAL PROPERTY VORN_PUBLIC_HEADERS_vornPlatform ${platform_headers})
set_property(GLOBAL PROPERTY VORN_PUBLIC_DIR_vornPlatform ${CMAKE_SOURCE_DIR}/platform)

foreach(lib ${vorn_shipped})
  get_property(headers GLOBAL PROPERTY VORN_PUBLIC_HEADERS_${lib})
  get_property(dir GLOBAL PROPERTY VORN_PUBLIC_DIR_${lib})
  foreach(h ${headers})
    get_filename_component(sub ${h} DIRECTORY)
    install(FILES ${dir}/${h} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${lib}/${sub})
  endforeach()
endforeach()

set(vorn_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/VornSDK)
install(EXPORT VornSDKTargets NAMESPACE Vorn:: DESTINATION ${vorn_cmake_dir})
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/VornSDKConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/VornSDKConfig.cmake INSTALL_DESTINATION ${vorn_cmake_dir})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/VornSDKConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/VornSDKConfig.cmake ${CMAKE_BINARY_DIR}/VornSDKConfigVersion.cmake
        DESTINATION ${vorn_cmake_dir})
