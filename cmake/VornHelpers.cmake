# Shared build helpers of the SDK.

# Warnings every target of ours compiles with.
set(VORN_WARNINGS -Wall -Wextra -Wshadow -Wconversion -Wsign-conversion -Wpedantic -Wold-style-cast -Woverloaded-virtual -Wnon-virtual-dtor)
if(VORN_WERROR)
  list(APPEND VORN_WARNINGS -Werror)
  if(NOT VORN_SANITIZE STREQUAL "")
    # The sanitizers' instrumentation misleads GCC's flow-based diagnostics (false "may be used
    # uninitialized", bounds and overflow reports in library code); they stay warnings there and
    # are errors in the plain build.
    list(APPEND VORN_WARNINGS -Wno-error=maybe-uninitialized -Wno-error=uninitialized -Wno-error=array-bounds
         -Wno-error=stringop-overflow -Wno-error=stringop-overread -Wno-error=null-dereference -Wno-error=restrict
         -Wno-error=free-nonheap-object -Wno-error=use-after-free -Wno-error=dangling-pointer)
  endif()
endif()

function(vorn_apply_sanitizer mode)
  if(mode STREQUAL "asan")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
  elseif(mode STREQUAL "tsan")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
    # The thread sanitizer does not model stand-alone fences; asio's fenced blocks only repeat
    # the ordering its locked queues already give, so they are left out of this build.
    add_compile_definitions(ASIO_DISABLE_FENCED_BLOCK)
  elseif(NOT mode STREQUAL "")
    message(FATAL_ERROR "VORN_SANITIZE must be '', 'asan' or 'tsan', not '${mode}'")
  endif()
endfunction()

# vorn_library(NAME <name> DIR <dir> PUBLIC_HEADERS <headers...> [LINK <libs...>]
#              [API_LINK <libs...>] [SHARED_LINK <libs...>] [STATIC_LINK <libs...>]
#              [BUILDING_DEFINE <define>])
#
# Builds every .cpp below DIR once as an object library with hidden visibility, then makes from
# those objects the shipped shared library <name> (only symbols marked for export are visible)
# and a static twin <name>_static that the tests link, so tests reach internal classes too.
#
# PUBLIC_HEADERS (paths relative to DIR) is the library's API: the only headers a user of the
# shared library sees, in the build tree (staged below <build>/include/<name>/, the same relative
# paths) and once installed (<prefix>/include/<name>/). Every other header below DIR is private to
# the library and its static twin.
# LINK goes to the objects and the static twin, and privately to the shared library; API_LINK is
# what the public headers need (public everywhere). SHARED_LINK (libraries of ours the shared
# library is built on) contributes only its public headers to the objects; STATIC_LINK is their
# static twins, which the static twin links.
function(vorn_library)
  cmake_parse_arguments(V "" "NAME;DIR;BUILDING_DEFINE" "PUBLIC_HEADERS;LINK;API_LINK;SHARED_LINK;STATIC_LINK" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${V_DIR}/*.cpp)

  # The public headers, staged as links to the sources so that edits show at once.
  set(stage ${CMAKE_BINARY_DIR}/include/${V_NAME})
  file(REMOVE_RECURSE ${stage})
  foreach(h ${V_PUBLIC_HEADERS})
    if(NOT EXISTS ${V_DIR}/${h})
      message(FATAL_ERROR "${V_NAME}: public header ${h} does not exist")
    endif()
    get_filename_component(hdir ${stage}/${h} DIRECTORY)
    file(MAKE_DIRECTORY ${hdir})
    file(CREATE_LINK ${V_DIR}/${h} ${stage}/${h} SYMBOLIC)
  endforeach()
  set_property(GLOBAL APPEND PROPERTY VORN_PUBLIC_HEADER_SETS ${V_NAME})
  set_property(GLOBAL PROPERTY VORN_PUBLIC_HEADERS_${V_NAME} ${V_PUBLIC_HEADERS})
  set_property(GLOBAL PROPERTY VORN_PUBLIC_DIR_${V_NAME} ${V_DIR})

  add_library(${V_NAME}_objects OBJECT ${srcs})
  target_include_directories(${V_NAME}_objects PRIVATE ${V_DIR})
  foreach(dep ${V_SHARED_LINK})
    target_include_directories(${V_NAME}_objects PRIVATE $<TARGET_PROPERTY:${dep},INTERFACE_INCLUDE_DIRECTORIES>)
    target_compile_definitions(${V_NAME}_objects PRIVATE $<TARGET_PROPERTY:${dep},INTERFACE_COMPILE_DEFINITIONS>)
  endforeach()
  target_compile_options(${V_NAME}_objects PRIVATE ${VORN_WARNINGS})
  target_compile_definitions(${V_NAME}_objects PRIVATE ${V_BUILDING_DEFINE})
  set_target_properties(${V_NAME}_objects PROPERTIES
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_link_libraries(${V_NAME}_objects PUBLIC ${V_LINK} ${V_API_LINK})

  add_library(${V_NAME} SHARED $<TARGET_OBJECTS:${V_NAME}_objects>)
  target_include_directories(${V_NAME} PUBLIC $<BUILD_INTERFACE:${stage}> $<INSTALL_INTERFACE:include/${V_NAME}>)
  target_link_libraries(${V_NAME} PRIVATE ${V_LINK} PUBLIC ${V_API_LINK} ${V_SHARED_LINK})
  set_target_properties(${V_NAME} PROPERTIES
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
    VERSION ${PROJECT_VERSION} SOVERSION 1 INSTALL_RPATH "$ORIGIN")

  add_library(${V_NAME}_static STATIC $<TARGET_OBJECTS:${V_NAME}_objects>)
  target_include_directories(${V_NAME}_static PUBLIC ${V_DIR})
  target_link_libraries(${V_NAME}_static PUBLIC ${V_LINK} ${V_API_LINK} ${V_STATIC_LINK})
endfunction()

# vorn_test_suite(NAME <name> SOURCES <files...> LINK <libs...>)
# One test executable; every test case is registered with CTest on its own, so each runs in
# a process of its own and process-wide singletons never leak between cases. CTest names the
# cases "<name>.<Suite>.<Test>", so `ctest -R <name>` runs one suite.
function(vorn_test_suite)
  cmake_parse_arguments(V "" "NAME" "SOURCES;LINK" ${ARGN})
  add_executable(${V_NAME} ${V_SOURCES})
  target_compile_options(${V_NAME} PRIVATE ${VORN_WARNINGS})
  target_link_libraries(${V_NAME} PRIVATE ${V_LINK} GTest::gmock_main)
  gtest_discover_tests(${V_NAME}
    TEST_PREFIX "${V_NAME}."
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300 ENVIRONMENT "VORN_TEST_SUITE=${V_NAME}")
endfunction()
